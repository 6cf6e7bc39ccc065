// The real dialogs on Qt widgets, the shared button and filter rules, and the global accessor.
// File dialogs are Qt's own (not the desktop's) so filters, the preset type and the type-change
// hook behave the same on every desktop.
#include "platform/Dialogs.h"

#include "platform/ShownText.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include <map>

namespace {

// A function-local static holds the one Dialogs object. It starts empty, and dialogs() and
// setDialogs() both read and replace it through this reference.
std::unique_ptr<Dialogs>& current()
{
    static std::unique_ptr<Dialogs> instance;
    return instance;
}

// This property marks windows handed to giveWayToQuestions(). It keeps a second call from adding
// another filter, and dialogParent() skips windows that carry it.
constexpr char kGivesWay[] = "jex4GivesWayToQuestions";

// Drops and restores a window's stay-on-top state as modal windows come and go. Qt tells every
// window a modal one blocks, also one shown while it is up, and tells it again when it is free.
class GiveWay : public QObject {
public:
    using QObject::QObject;

protected:
    // Only the native window's flag changes. The widget's windowFlags() keep the stay-on-top wish,
    // so on WindowUnblocked the flag comes back only for windows that asked for it. Windows
    // without the hint stay plain on both events.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool blocked = event->type() == QEvent::WindowBlocked;
        if (blocked || event->type() == QEvent::WindowUnblocked) {
            auto* w = static_cast<QWidget*>(watched);
            // A widget with no native window yet has no handle, and nothing is changed.
            if (QWindow* handle = w->windowHandle())
                handle->setFlag(Qt::WindowStaysOnTopHint, !blocked && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        }
        // Returning false lets the widget still receive the blocked and unblocked events.
        return false;
    }
};

// A modal widget comes first, so a question asked from inside a dialog stacks above that dialog.
// Without one, the active window is the parent, and null gives an unparented dialog.
QWidget* dialogParent()
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    // A give-way window is replaced by its parent's top-level window. For example, a log window
    // owned by the main window yields the main window, and one without a parent yields null.
    while (w && w->property(kGivesWay).toBool())
        w = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    return w;
}

QString applicationTitle()
{
    return QGuiApplication::applicationDisplayName();
}

// Buttons are added to a box in this order, and defaultButtonOf() falls back through it.
constexpr TMsgDlgBtn kAllButtons[] = {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll};

QString buttonCaption(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return QStringLiteral("&Yes");
    case mbNo: return QStringLiteral("&No");
    case mbOK: return QStringLiteral("OK");
    case mbCancel: return QStringLiteral("Cancel");
    case mbAbort: return QStringLiteral("&Abort");
    case mbRetry: return QStringLiteral("&Retry");
    case mbIgnore: return QStringLiteral("&Ignore");
    case mbAll: return QStringLiteral("&All");
    case mbNoToAll: return QStringLiteral("N&o to All");
    case mbYesToAll: return QStringLiteral("Yes to &All");
    }
    // Reached only for values outside the enumeration; such a button gets an empty caption.
    return QString();
}

// QMessageBox places buttons by role in the platform's layout. Yes, All and Yes to All share
// YesRole, and Cancel and Abort are the rejecting ones.
QMessageBox::ButtonRole buttonRole(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes:
    case mbAll:
    case mbYesToAll: return QMessageBox::YesRole;
    case mbNo:
    case mbNoToAll: return QMessageBox::NoRole;
    case mbCancel:
    case mbAbort: return QMessageBox::RejectRole;
    case mbOK:
    case mbRetry:
    case mbIgnore: return QMessageBox::AcceptRole;
    }
    return QMessageBox::AcceptRole;
}

QMessageBox::Icon iconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

} // namespace

// Example: {mbNo, mbCancel} has none of OK, Yes and Retry, so the loop over kAllButtons returns
// mbNo. An empty set gives mbOK, the button messageDlgWithDefault adds to an empty box.
TMsgDlgBtn defaultButtonOf(TMsgDlgButtons buttons)
{
    for (TMsgDlgBtn b : {mbOK, mbYes, mbRetry}) {
        if (buttons.contains(b))
            return b;
    }
    for (TMsgDlgBtn b : kAllButtons) {
        if (buttons.contains(b))
            return b;
    }
    return mbOK;
}

namespace {

// Shared set-up for the open and save dialogs. Callers set the accept and file modes afterwards.
void prepareFileDialog(QFileDialog& dlg, const FileDialogRequest& request)
{
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setWindowTitle(request.title);
    if (!request.initialDir.isEmpty())
        dlg.setDirectory(request.initialDir);
    const QStringList filters = qtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // filterIndex counts from 1. An index out of range, such as 0, or 3 with two filters,
        // selects the first filter.
        dlg.selectNameFilter(filters.value(request.filterIndex - 1, filters.first()));
    }
    if (!request.fileName.isEmpty())
        dlg.selectFile(request.fileName);
}

FileDialogAnswer runFileDialog(QFileDialog& dlg)
{
    FileDialogAnswer answer;
    // An accepted dialog with no selected file counts as cancelled, so an accepted answer always
    // holds at least one name.
    answer.accepted = dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty();
    if (answer.accepted) {
        answer.fileNames = dlg.selectedFiles();
        // indexOf gives -1 when the selected filter is not in the list, which becomes 0 and is
        // then raised to 1.
        answer.filterIndex = std::max(1, static_cast<int>(dlg.nameFilters().indexOf(dlg.selectedNameFilter())) + 1);
    }
    return answer;
}

} // namespace

int modalResultOf(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    }
    return mrNone;
}

// Example: mbYesNo gives mrNo. mbAbortRetryIgnore gives mrCancel, which none of its buttons
// returns.
int escapeResultOf(TMsgDlgButtons buttons)
{
    if (buttons.contains(mbCancel))
        return mrCancel;
    if (buttons.contains(mbNo))
        return mrNo;
    if (buttons.contains(mbOK))
        return mrOk;
    return mrCancel;
}

QString messageDlgCaption(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    case mtCustom: break;
    }
    return applicationTitle();
}

// Parts alternate name and patterns. "Images|*.png; *.jpg|All|*.*" gives {"Images (*.png *.jpg)",
// "All (*)"}.
QStringList qtNameFilters(const QString& delphiFilter)
{
    QStringList result;
    const QStringList parts = delphiFilter.split(QLatin1Char('|'));
    // A blank filter gives no name filters, and prepareFileDialog then leaves the dialog's own
    // filters in place.
    if (delphiFilter.trimmed().isEmpty())
        return result;
    // Stepping by two visits each name. With an odd part count, the last name has no patterns and
    // gets "*".
    for (int i = 0; i < parts.size(); i += 2) {
        QStringList patterns;
        if (i + 1 < parts.size()) {
            for (const QString& p : parts[i + 1].split(QLatin1Char(';'))) {
                const QString pattern = p.trimmed();
                if (pattern.isEmpty())
                    continue;
                patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
            }
        }
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        result << QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), patterns.join(QLatin1Char(' ')));
    }
    return result;
}

QString filterExtension(const QString& delphiFilter, int filterIndex)
{
    const QStringList parts = delphiFilter.split(QLatin1Char('|'));
    // The patterns of filter n sit at part 2n-1. For filterIndex 2, at is 3.
    const qsizetype at = 2 * qsizetype(filterIndex - 1) + 1;
    if (filterIndex < 1 || at >= parts.size())
        return QString();
    const QStringList patterns = parts[at].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Several patterns, as "*.htm;*.html", name no single extension.
    if (patterns.size() != 1)
        return QString();
    const QString pattern = patterns.first().trimmed();
    if (!pattern.startsWith(QLatin1String("*.")))
        return QString();
    const QString ext = pattern.mid(2);
    // "*.*" leaves "*" and is rejected, while "*.tar.gz" gives "tar.gz".
    const bool plain = !ext.isEmpty() && !ext.contains(QLatin1Char('*')) && !ext.contains(QLatin1Char('?'))
                       && !ext.contains(QLatin1Char('['));
    return plain ? ext : QString();
}

// Example: filter "Jex|*.jex|Text|*.txt|All|*.*", defaultExt "jex" and a hook. Index 2 gives
// "txt", and index 3 finds no plain extension and gives "jex". Without a default extension nothing
// is appended, whatever the filter.
QString saveSuffix(const FileDialogRequest& request, int filterIndex)
{
    if (request.defaultExt.isEmpty() || !request.onTypeChange)
        return request.defaultExt;
    const QString ext = filterExtension(request.filter, filterIndex);
    return ext.isEmpty() ? request.defaultExt : ext;
}

// fileName() is empty when cancelled, since the answer then holds no names.
QString Dialogs::openFile(const QString& title, const QString& filter, const QString& initialDir)
{
    FileDialogRequest request;
    request.title = title;
    request.filter = filter;
    request.initialDir = initialDir;
    return openFile(request).fileName();
}

QStringList Dialogs::openFiles(const QString& title, const QString& filter, const QString& initialDir)
{
    FileDialogRequest request;
    request.title = title;
    request.filter = filter;
    request.initialDir = initialDir;
    const FileDialogAnswer answer = openFiles(request);
    return answer.accepted ? answer.fileNames : QStringList();
}

QString Dialogs::saveFile(const QString& title, const QString& filter, const QString& defaultExt,
                          const QString& initialName, int* filterIndex)
{
    FileDialogRequest request;
    request.title = title;
    request.filter = filter;
    request.defaultExt = defaultExt;
    request.fileName = initialName;
    const FileDialogAnswer answer = saveFile(request);
    // The caller's filterIndex is left as it was when the dialog is cancelled.
    if (answer.accepted && filterIndex)
        *filterIndex = answer.filterIndex;
    return answer.accepted ? answer.fileName() : QString();
}

// Made on first use, and again after setDialogs(nullptr) has emptied the slot.
Dialogs& dialogs()
{
    auto& instance = current();
    if (!instance)
        instance = std::make_unique<WidgetDialogs>();
    return *instance;
}

// The caller owns what comes back. A reference taken earlier from dialogs() refers to the returned
// object and lives only as long as the caller keeps it.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> replacement)
{
    std::unique_ptr<Dialogs> previous = std::move(current());
    current() = std::move(replacement);
    return previous;
}

// --- WidgetDialogs ----------------------------------------------------------------------------

int WidgetDialogs::messageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx)
{
    return messageDlgWithDefault(text, type, buttons, helpCtx, defaultButtonOf(buttons));
}

int WidgetDialogs::messageDlgWithDefault(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpCtx*/,
                                         TMsgDlgBtn defaultButton)
{
    // The fallback is chosen before empty buttons become OK. With no buttons it yields mbOK, which
    // then matches the only button.
    if (!buttons.contains(defaultButton))
        defaultButton = defaultButtonOf(buttons);
    if (buttons.isEmpty())
        buttons = TMsgDlgButtons{mbOK};
    QMessageBox box(dialogParent());
    box.setWindowTitle(messageDlgCaption(type));
    box.setIcon(iconOf(type));
    // File names in messages must never be read as markup, nor hold the box up by their length.
    box.setTextFormat(Qt::PlainText);
    box.setText(ShownText(text, ShownMessageMax));
    // Maps each added button to its modal result, so the clicked button can be looked up after
    // exec().
    std::map<QAbstractButton*, int> results;
    const int escape = escapeResultOf(buttons);
    for (TMsgDlgBtn b : kAllButtons) {
        if (!buttons.contains(b))
            continue;
        QPushButton* button = box.addButton(buttonCaption(b), buttonRole(b));
        results[button] = modalResultOf(b);
        if (b == defaultButton)
            box.setDefaultButton(button);
        // Without a button returning escapeResultOf's answer, as with Abort/Retry/Ignore, no
        // escape button is set here.
        if (modalResultOf(b) == escape)
            box.setEscapeButton(button);
    }
    box.exec();
    const auto it = results.find(box.clickedButton());
    // A close that leaves no clicked button of this box, such as a null one, answers with the
    // escape result.
    return it == results.end() ? escape : it->second;
}

void WidgetDialogs::showMessage(const QString& text)
{
    QMessageBox box(dialogParent());
    box.setWindowTitle(applicationTitle());
    box.setTextFormat(Qt::PlainText);
    box.setText(ShownText(text, ShownMessageMax));
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool WidgetDialogs::inputQuery(const QString& caption, const QString& prompt, QString& value)
{
    QInputDialog dlg(dialogParent());
    dlg.setWindowTitle(caption);
    dlg.setLabelText(ShownText(prompt, ShownMessageMax));
    dlg.setTextValue(value);
    // On Cancel, value keeps what the caller passed.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    value = dlg.textValue();
    return true;
}

int WidgetDialogs::messageDlgWithCheckBox(const QString& caption, const QString& text, const QString& checkText,
                                          bool& checked)
{
    QMessageBox box(dialogParent());
    box.setWindowTitle(caption);
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(ShownText(text, ShownMessageMax));
    QPushButton* yes = box.addButton(buttonCaption(mbYes), QMessageBox::YesRole);
    QPushButton* no = box.addButton(buttonCaption(mbNo), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    // The box is the check box's parent and owns it. It is read after exec() while the box still
    // exists.
    auto* check = new QCheckBox(checkText, &box);
    check->setChecked(checked);
    box.setCheckBox(check);
    box.exec();
    checked = check->isChecked();
    // Any close other than Yes, including Esc and the close box, answers mrNo.
    return box.clickedButton() == yes ? mrYes : mrNo;
}

FileDialogAnswer WidgetDialogs::openFile(const FileDialogRequest& request)
{
    QFileDialog dlg(dialogParent());
    prepareFileDialog(dlg, request);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    return runFileDialog(dlg);
}

FileDialogAnswer WidgetDialogs::openFiles(const FileDialogRequest& request)
{
    QFileDialog dlg(dialogParent());
    prepareFileDialog(dlg, request);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    return runFileDialog(dlg);
}

FileDialogAnswer WidgetDialogs::saveFile(const FileDialogRequest& request)
{
    QFileDialog dlg(dialogParent());
    prepareFileDialog(dlg, request);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // The first suffix follows request.filterIndex, the filter prepareFileDialog preselected.
    dlg.setDefaultSuffix(saveSuffix(request, request.filterIndex));
    // overwritePrompt true keeps Qt's question before replacing an existing file.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    if (request.onTypeChange) {
        // The lambda holds dlg and request by reference. Both live until runFileDialog returns,
        // and the connection ends with dlg.
        QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, &request](const QString& filter) {
            // A filter missing from the list gives index 0, for which saveSuffix falls back to
            // defaultExt.
            const int index = static_cast<int>(dlg.nameFilters().indexOf(filter)) + 1;
            // Before the overwrite question, which asks about the name with this suffix.
            dlg.setDefaultSuffix(saveSuffix(request, index));
            // The current name is the first selected file, or empty when none is selected.
            const QString name = request.onTypeChange(index, dlg.selectedFiles().value(0));
            if (name.isEmpty())
                return;
            // selectFile() leaves the name field alone while it has the focus.
            if (auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(QFileInfo(name).fileName());
            else
                dlg.selectFile(name);
        });
    }
    // The answer's filterIndex reflects the filter chosen last, after any type changes.
    return runFileDialog(dlg);
}

// Built apart from prepareFileDialog, since a folder choice uses no filters, preset name or
// suffix.
QString WidgetDialogs::selectDirectory(const QString& title, const QString& initialDir)
{
    QFileDialog dlg(dialogParent());
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setWindowTitle(title);
    if (!initialDir.isEmpty())
        dlg.setDirectory(initialDir);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

// The property check makes repeated calls install a single filter. The filter is the window's
// child and is deleted with it.
void giveWayToQuestions(QWidget* window)
{
    if (!window || window->property(kGivesWay).toBool())
        return;
    window->setProperty(kGivesWay, true);
    window->installEventFilter(new GiveWay(window));
}

// --- Delphi-named entry points ----------------------------------------------------------------

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx)
{
    // Each entry point asks whatever dialogs() holds, so a replacement set by setDialogs answers
    // these calls.
    return dialogs().messageDlg(text, type, buttons, helpCtx);
}

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx, TMsgDlgBtn defaultButton)
{
    return dialogs().messageDlgWithDefault(text, type, buttons, helpCtx, defaultButton);
}

void ShowMessage(const QString& text)
{
    dialogs().showMessage(text);
}

bool InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    return dialogs().inputQuery(caption, prompt, value);
}

QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue)
{
    // InputQuery changes value only on OK, so a cancel returns defaultValue.
    QString value = defaultValue;
    return InputQuery(caption, prompt, value) ? value : defaultValue;
}
