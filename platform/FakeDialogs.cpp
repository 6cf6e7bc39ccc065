// The fake mirrors what the real dialogs can answer, so a script that the real dialog could not
// produce (Yes from an OK box, two files from a single-file dialog) shows up as an error.
#include "platform/FakeDialogs.h"

#include "platform/Delphi.h"

#include <QtDebug>

namespace {

// Gives the name of a dialog kind for error texts; "?" is returned for a value outside the enum.
const char* kindName(FakeDialogs::Kind kind)
{
    switch (kind) {
    case FakeDialogs::Kind::MessageDlg: return "MessageDlg";
    case FakeDialogs::Kind::ShowMessage: return "ShowMessage";
    case FakeDialogs::Kind::InputQuery: return "InputQuery";
    case FakeDialogs::Kind::MessageDlgWithCheckBox: return "MessageDlgWithCheckBox";
    case FakeDialogs::Kind::OpenFile: return "OpenFile";
    case FakeDialogs::Kind::OpenFiles: return "OpenFiles";
    case FakeDialogs::Kind::SaveFile: return "SaveFile";
    case FakeDialogs::Kind::SelectDirectory: return "SelectDirectory";
    }
    return "?";
}

// The one answer a box with a single button (or none, which shows OK) can give.
int onlyAnswer(TMsgDlgButtons buttons)
{
    // Scans the buttons in enum order from mbYes to mbYesToAll and returns the modal result of the
    // first one present, which is the only one when the box has a single button.
    for (int b = mbYes; b <= mbYesToAll; ++b) {
        if (buttons.contains(static_cast<TMsgDlgBtn>(b)))
            return modalResultOf(static_cast<TMsgDlgBtn>(b));
    }
    // An empty button set reaches here: the box shows OK, so OK is its answer.
    return mrOk;
}

// Whether `result` is an answer the user could give to a box with these buttons.
bool offers(TMsgDlgButtons buttons, int result)
{
    if (buttons.isEmpty())
        return result == mrOk;
    // The escape result is accepted even when no button maps to it, since pressing Esc can give
    // it.
    if (result == escapeResultOf(buttons))
        return true;
    for (int b = mbYes; b <= mbYesToAll; ++b) {
        if (buttons.contains(static_cast<TMsgDlgBtn>(b)) && modalResultOf(static_cast<TMsgDlgBtn>(b)) == result)
            return true;
    }
    return false;
}

} // namespace

// Each script call appends to its kind's queue, and the matching dialog call takes answers from
// the front, so answers are used in the order they were scripted.
void FakeDialogs::answerMessage(int modalResult)
{
    m_messages.push_back(modalResult);
}

void FakeDialogs::answerInput(const QString& value)
{
    m_inputs.push_back({true, value});
}

void FakeDialogs::cancelInput()
{
    m_inputs.push_back({false, QString()});
}

void FakeDialogs::answerCheckBox(int modalResult, bool checked)
{
    m_checks.push_back({modalResult, checked});
}

void FakeDialogs::answerFile(const QStringList& fileNames, int filterIndex)
{
    FileDialogAnswer answer;
    // An empty list is stored as not accepted, so fileDialog treats it as a cancel.
    answer.accepted = !fileNames.isEmpty();
    answer.fileNames = fileNames;
    answer.filterIndex = filterIndex;
    m_files.push_back(answer);
}

void FakeDialogs::cancelFile()
{
    // The default answer, the same value fileDialog returns for cancelled and unscripted calls.
    m_files.push_back(FileDialogAnswer());
}

void FakeDialogs::answerDirectory(const QString& folder)
{
    m_folders.push_back(folder);
}

void FakeDialogs::cancelCall(int n)
{
    // A set, so naming the same call twice has no extra effect; n is compared with the 1-based
    // count kept in beginCall, so n <= 0 never matches.
    m_cancelled.insert(n);
}

QStringList FakeDialogs::shownTexts() const
{
    QStringList texts;
    for (const Shown& s : m_shown)
        texts << s.text;
    return texts;
}

int FakeDialogs::unusedAnswers() const
{
    // Counts only queued answers; cancelCall entries are not included.
    return static_cast<int>(m_messages.size() + m_inputs.size() + m_checks.size() + m_files.size() + m_folders.size());
}

bool FakeDialogs::beginCall(const Shown& shown)
{
    // Recorded before any check, so shown() also lists cancelled and unscripted calls.
    m_shown << shown;
    ++m_calls;
    // The count is raised first, so the first call of any kind is number 1.
    return m_cancelled.count(m_calls) > 0;
}

void FakeDialogs::complain(const QString& what)
{
    m_errors << what;
    // Also logged, so the error is visible even when a test never checks errors().
    qWarning().noquote() << "FakeDialogs:" << what;
}

int FakeDialogs::messageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx)
{
    return messageDlgWithDefault(text, type, buttons, helpCtx, defaultButtonOf(buttons));
}

int FakeDialogs::messageDlgWithDefault(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx,
                                       TMsgDlgBtn defaultButton)
{
    Shown s{Kind::MessageDlg, messageDlgCaption(type), text, QString(), type, buttons, helpCtx, {}, defaultButton};
    // Checked before cancel or script are looked at, so a bad default is reported on every call;
    // an empty button set has no buttons to check against.
    if (!buttons.isEmpty() && !buttons.contains(defaultButton))
        complain(QStringLiteral("MessageDlg's default button is none of its buttons: %1").arg(text));
    // A cancelled call leaves m_messages untouched: the next scripted answer goes to the next
    // MessageDlg.
    if (beginCall(s))
        return escapeResultOf(buttons);
    if (m_messages.empty()) {
        // A box with at most one button needs no script: for buttons {mbOK} this returns
        // modalResultOf(mbOK) and records no error.
        if (buttons.count() <= 1)
            return onlyAnswer(buttons);
        complain(QStringLiteral("unscripted MessageDlg: %1").arg(text));
        return escapeResultOf(buttons);
    }
    const int result = m_messages.front();
    m_messages.pop_front();
    // An answer that is not offered is still returned after the complaint, so the test keeps
    // running.
    if (!offers(buttons, result))
        complain(QStringLiteral("MessageDlg answered %1, which its buttons do not offer: %2").arg(result).arg(text));
    return result;
}

void FakeDialogs::showMessage(const QString& text)
{
    // Takes no answer; it is still recorded and counted, so it uses up a number in cancelCall's
    // counting.
    beginCall({Kind::ShowMessage, messageDlgCaption(mtCustom), text, QString(), mtCustom, TMsgDlgButtons{mbOK}, 0, {}});
}

bool FakeDialogs::inputQuery(const QString& caption, const QString& prompt, QString& value)
{
    // The incoming value is recorded as detail, and cancelling returns false with value unchanged.
    if (beginCall({Kind::InputQuery, caption, prompt, value, mtCustom, mbOKCancel, 0, {}}))
        return false;
    if (m_inputs.empty()) {
        complain(QStringLiteral("unscripted InputQuery: %1").arg(prompt));
        return false;
    }
    const InputAnswer answer = m_inputs.front();
    m_inputs.pop_front();
    // Cancel leaves the caller's value as it was.
    if (answer.ok)
        value = answer.value;
    return answer.ok;
}

int FakeDialogs::messageDlgWithCheckBox(const QString& caption, const QString& text, const QString& checkText,
                                        bool& checked)
{
    // A cancelled or unscripted call returns No and leaves `checked` unchanged.
    if (beginCall({Kind::MessageDlgWithCheckBox, caption, text, checkText, mtWarning, mbYesNo, 0, {}}))
        return mrNo;
    if (m_checks.empty()) {
        complain(QStringLiteral("unscripted MessageDlgWithCheckBox: %1").arg(text));
        return mrNo;
    }
    const CheckAnswer answer = m_checks.front();
    m_checks.pop_front();
    // A result other than Yes or No is reported but still returned, with `checked` set.
    if (answer.result != mrYes && answer.result != mrNo)
        complain(QStringLiteral("MessageDlgWithCheckBox answered %1, not Yes or No: %2").arg(answer.result).arg(text));
    checked = answer.checked;
    return answer.result;
}

FileDialogAnswer FakeDialogs::fileDialog(Kind kind, const FileDialogRequest& request)
{
    // The title serves as both caption and text, and the filter as detail.
    if (beginCall({kind, request.title, request.title, request.filter, mtCustom, TMsgDlgButtons{}, 0, request}))
        return FileDialogAnswer();
    if (m_files.empty()) {
        complain(QStringLiteral("unscripted %1: %2").arg(QLatin1String(kindName(kind)), request.title));
        return FileDialogAnswer();
    }
    FileDialogAnswer answer = m_files.front();
    m_files.pop_front();
    // An unaccepted answer is replaced by the default, so its names and filter index are dropped
    // and no further checks run.
    if (!answer.accepted)
        return FileDialogAnswer();
    // Several names from OpenFile or SaveFile are reported but still returned.
    if (kind != Kind::OpenFiles && answer.fileNames.size() > 1)
        complain(QStringLiteral("%1 answered with %2 files: %3").arg(QLatin1String(kindName(kind))).arg(answer.fileNames.size()).arg(request.title));
    const int filters = static_cast<int>(qtNameFilters(request.filter).size());
    // Filter indexes are 1-based: with 3 filters, 0 or 4 is reported. When the filter yields none,
    // 1 is still allowed.
    if (answer.filterIndex < 1 || answer.filterIndex > std::max(1, filters))
        complain(QStringLiteral("%1 answered filter %2 of %3: %4").arg(QLatin1String(kindName(kind))).arg(answer.filterIndex).arg(filters).arg(request.title));
    // The real save dialog appends the default extension to a name that has none.
    if (kind == Kind::SaveFile && !request.defaultExt.isEmpty()) {
        // Only names whose ExtractFileExt is empty get the suffix: with ext "txt", "report"
        // becomes "report.txt" and "report.csv" stays as it is.
        const QString ext = saveSuffix(request, answer.filterIndex);
        for (QString& name : answer.fileNames) {
            if (ExtractFileExt(name).isEmpty())
                name += QLatin1Char('.') + ext;
        }
    }
    return answer;
}

FileDialogAnswer FakeDialogs::openFile(const FileDialogRequest& request)
{
    return fileDialog(Kind::OpenFile, request);
}

FileDialogAnswer FakeDialogs::openFiles(const FileDialogRequest& request)
{
    return fileDialog(Kind::OpenFiles, request);
}

FileDialogAnswer FakeDialogs::saveFile(const FileDialogRequest& request)
{
    return fileDialog(Kind::SaveFile, request);
}

QString FakeDialogs::selectDirectory(const QString& title, const QString& initialDir)
{
    if (beginCall({Kind::SelectDirectory, title, title, initialDir, mtCustom, TMsgDlgButtons{}, 0, {}}))
        return QString();
    if (m_folders.empty()) {
        complain(QStringLiteral("unscripted SelectDirectory: %1").arg(title));
        return QString();
    }
    const QString folder = m_folders.front();
    m_folders.pop_front();
    // A scripted empty folder comes back empty, the same result a cancel gives.
    return folder;
}
