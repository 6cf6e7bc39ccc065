// Rich-text editor: tool bar and text area kept in step, RTF in and out, pictures, links and the
// popup's clipboard, file and print commands.
#include "workspace/TRichTextEditor.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/Rtf.h"
#include "platform/ShellOpen.h"
#include "project/ErrorLog.h"
#include "controls/TColorPickerButton.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Larger files are no notes: reading them would only hold the program up.
constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

// Shared by every editor in the process and raised before each use, so pasted and loaded pictures
// get the names notesimage:1, notesimage:2 and so on, and no resource name is handed out twice.
int pictureCounter = 0;

// The faces the stored settings name, as this desktop has them.
QString mapFace(const QString& face)
{
    // Compared without regard to case, so "tahoma" also becomes "DejaVu Sans"; any face not named
    // here comes back unchanged.
    if (face.compare(QLatin1String("Tahoma"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("DejaVu Sans");
    if (face.compare(QLatin1String("Consolas"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("DejaVu Sans Mono");
    return face;
}

// Tries UTF-8 first; if any byte sequence is invalid, the whole file is decoded again as code page
// 1252 instead, so a single stray byte switches the reading of all of it.
QString textOfFile(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? Cp1252::toUnicode(bytes) : text;
}

} // namespace

// ---- the text area ----

TRichEdit::TRichEdit(QWidget* parent)
    : QTextEdit(parent)
{
    // Tracking on both the widget and its viewport delivers mouse moves without a button held,
    // which mouseMoveEvent needs to swap the cursor over links.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

QString TRichEdit::urlAt(QPoint viewportPos) const
{
    // Formatted links win: an anchor under the point is returned as it stands, with no scheme
    // added.
    const QString anchor = anchorAt(viewportPos);
    if (!anchor.isEmpty())
        return anchor;
    // Addresses written in the text count as links too.
    const QTextCursor at = cursorForPosition(viewportPos);
    const QString line = at.block().text();
    // The column is compared with a half-open match range, so the character just after an address
    // no longer counts as part of it.
    const int column = at.positionInBlock();
    // The pattern ends an address at whitespace, angle brackets or a double quote; being static,
    // it is compiled once for all editors.
    static const QRegularExpression address(QStringLiteral(R"((?:https?://|www\.)[^\s<>"]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (auto it = address.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (column >= m.capturedStart() && column < m.capturedEnd()) {
            QString url = m.captured();
            if (url.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
                url.prepend(QStringLiteral("http://"));
            return url;
        }
    }
    // An empty string means no link, which callers test for.
    return {};
}

void TRichEdit::wheelEvent(QWheelEvent* event)
{
    // With Ctrl held, the wheel's angle delta is added to m_zoom, bounded to 10..500, and every 10
    // of change is one zoom step. Example: m_zoom 100 and one notch up gives next 220 and
    // zoomIn(12); from 450 the bound gives 500 and only 5 steps.
    if (event->modifiers() & Qt::ControlModifier) {
        // 120 per notch, added to the zoom percentage.
        const int next = qBound(10, m_zoom + event->angleDelta().y(), 500);
        const int steps = (next - m_zoom) / 10;
        if (steps > 0)
            zoomIn(steps);
        else if (steps < 0)
            zoomOut(-steps);
        m_zoom = next;
        // Accepting the event and returning keeps the text from scrolling while zooming.
        event->accept();
        return;
    }
    QTextEdit::wheelEvent(event);
}

void TRichEdit::mouseMoveEvent(QMouseEvent* event)
{
    // Hovering an enabled editor takes the focus, so typing goes here without a click first.
    if (!hasFocus() && isEnabled())
        setFocus(Qt::MouseFocusReason);
    viewport()->setCursor(urlAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    QTextEdit::mouseMoveEvent(event);
}

void TRichEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first so the selection is settled; a drag that selected text, or any
    // other button, then opens nothing.
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || textCursor().hasSelection())
        return;
    const QString url = urlAt(event->position().toPoint());
    if (!url.isEmpty())
        ShellOpenUrl(QUrl(url)); // only web addresses are handed over
}

void TRichEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The owner's menu is used only when the parent is a TRichTextEditor; its items are refreshed
    // first so their enabled states match this moment.
    if (auto* owner = qobject_cast<TRichTextEditor*>(parentWidget())) {
        owner->UpdatePopupItems();
        owner->PM->popup(event->globalPos());
        return;
    }
    QTextEdit::contextMenuEvent(event);
}

bool TRichEdit::canInsertFromMimeData(const QMimeData* source) const
{
    // Saying yes to images is what lets a pasted or dropped picture reach insertFromMimeData.
    return source->hasImage() || QTextEdit::canInsertFromMimeData(source);
}

void TRichEdit::insertFromMimeData(const QMimeData* source)
{
    // The picture lives only as a resource of this document under a fresh name, and the text
    // refers to it by that name; no size is set, so it shows at its own pixel size.
    if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (!image.isNull()) {
            const QString name = QStringLiteral("notesimage:%1").arg(++pictureCounter);
            document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
            QTextImageFormat f;
            f.setName(name);
            textCursor().insertImage(f);
            return;
        }
    }
    // A null image falls back to the base behaviour, as does anything without an image.
    QTextEdit::insertFromMimeData(source);
}

// ---- the editor ----

TRichTextEditor::TRichTextEditor(QWidget* parent)
    : QWidget(parent)
{
    resize(300, 200);

    // Only the buttons are children of TopPanel; the font box, size field and spin box are
    // children of the editor widget itself, placed over the panel by fixed geometry.
    TopPanel = new QWidget(this);
    TopPanel->setFixedHeight(25);
    CB_FontName = new QComboBox(this);
    CB_FontName->setGeometry(5, 2, 125, 21);
    E_FontSize = new QLineEdit(this);
    E_FontSize->setGeometry(135, 2, 30, 21);
    UpDown = new QSpinBox(this);
    UpDown->setGeometry(167, 2, 15, 21);
    // The spin box mirrors the size field; its text is made transparent so only the arrows show,
    // and its range is narrower than the sizes the field accepts.
    UpDown->setRange(6, 100);
    UpDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    UpDown->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; }"));

    B_Color = new TColorPickerButton(TopPanel);
    B_Color->setGeometry(185, 0, 45, 23);
    B_Color->setToolTip(QStringLiteral("Select color"));
    B_Color->setAutoRaise(true);

    // Every button is shifted 5 pixels right of the given left edge and is checkable unless
    // changed after creation.
    auto button = [this](int left, const QString& glyph, const QString& hint) {
        auto* b = new QToolButton(TopPanel);
        b->setGeometry(left + 5, 0, 25, 23);
        b->setText(glyph);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setCheckable(true);
        return b;
    };
    B_Italic = button(230, QStringLiteral("I"), QStringLiteral("Italic"));
    B_Bold = button(255, QStringLiteral("B"), QStringLiteral("Bold"));
    B_Underline = button(280, QStringLiteral("U"), QStringLiteral("Underline"));
    B_Left = button(310, QStringLiteral("\u2261L"), QStringLiteral("Left align"));
    B_Center = button(335, QStringLiteral("\u2261C"), QStringLiteral("Center align"));
    B_Right = button(360, QStringLiteral("\u2261R"), QStringLiteral("Right align"));
    B_Block = button(385, QStringLiteral("\u2261J"), QStringLiteral("Justify align"));
    B_Bullet = button(420, QStringLiteral("\u2022"), QStringLiteral("Bullets"));
    B_Image = button(450, QString(), QStringLiteral("Load image"));
    B_Image->setCheckable(false);
    B_Image->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    B_Link = button(480, QStringLiteral("\u21AA"), QStringLiteral("Set/reset hypertext link"));
    QFont f = B_Italic->font();
    f.setItalic(true);
    B_Italic->setFont(f);
    f = B_Bold->font();
    f.setBold(true);
    B_Bold->setFont(f);
    f = B_Underline->font();
    f.setUnderline(true);
    B_Underline->setFont(f);
    // The buttons pass themselves, so one handler can tell which format to change.
    for (QToolButton* b : {B_Italic, B_Bold, B_Underline, B_Left, B_Center, B_Right, B_Block, B_Bullet})
        connect(b, &QToolButton::clicked, this, [this, b] { FormatButtonClick(b); });
    connect(B_Link, &QToolButton::clicked, this, &TRichTextEditor::LinkButtonClick);
    connect(B_Image, &QToolButton::clicked, this, &TRichTextEditor::InsertImageClick);

    Editor = new TRichEdit(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TopPanel);
    auto* area = new QVBoxLayout;
    area->setContentsMargins(5, 5, 5, 5);
    area->addWidget(Editor);
    layout->addLayout(area, 1);
    // Raised above the layout-managed panel, which would otherwise be stacked over them.
    for (QWidget* w : std::initializer_list<QWidget*>{CB_FontName, E_FontSize, UpDown})
        w->raise();

    PM = new QMenu(this);
    // The tag picks the branch in PopupItemClick; Print is wired straight to its own method
    // instead.
    auto item = [this](const QString& caption, int tag) {
        QAction* a = PM->addAction(caption);
        connect(a, &QAction::triggered, this, [this, tag] { PopupItemClick(tag); });
        return a;
    };
    PM_Copy = item(QStringLiteral("Copy"), 1);
    PM_Paste = item(QStringLiteral("Paste"), 2);
    PM->addSeparator();
    PM_SelectAll = item(QStringLiteral("Select All"), 3);
    PM_Clear = item(QStringLiteral("Clear"), 4);
    PM->addSeparator();
    PM_Load = item(QStringLiteral("Load"), 5);
    PM_Save = item(QStringLiteral("Save"), 6);
    PM_Print = PM->addAction(QStringLiteral("Print"), this, &TRichTextEditor::PrintContent);

    connect(CB_FontName, &QComboBox::activated, this, [this] {
        // Each handler here returns while fUpdating is set, which happens while SelectionChanged
        // or SelectFont write the text's format into the controls, so showing a format never
        // writes it back into the text.
        if (fUpdating)
            return;
        FontName = CB_FontName->currentText();
        QTextCharFormat fmt;
        fmt.setFontFamilies(QStringList{FontName});
        mergeCurrent(fmt);
    });
    connect(B_Color, &TColorPickerButton::colorChanged, this, [this](int color) {
        if (fUpdating)
            return;
        FontColor = color;
        QTextCharFormat fmt;
        fmt.setForeground(TColorPickerButton::toQColor(color));
        mergeCurrent(fmt);
    });
    // A spin box change goes through the size field and applySizeText, the same path as typing a
    // size.
    connect(UpDown, &QSpinBox::valueChanged, this, [this](int v) {
        if (fUpdating)
            return;
        E_FontSize->setText(QString::number(v));
        applySizeText();
    });
    connect(E_FontSize, &QLineEdit::editingFinished, this, &TRichTextEditor::applySizeText);
    // Both a cursor move and a format change at the cursor refresh the tool bar.
    connect(Editor, &QTextEdit::cursorPositionChanged, this, &TRichTextEditor::SelectionChanged);
    connect(Editor, &QTextEdit::currentCharFormatChanged, this, &TRichTextEditor::SelectionChanged);
    connect(Editor->document(), &QTextDocument::contentsChanged, this, &TRichTextEditor::ContentChanged);
}

void TRichTextEditor::Initialize(bool SetFocus)
{
    // The font list is filled before SetContent, whose closing SelectionChanged looks families up
    // in it.
    GetFontNames();
    SetContent(QString());
    // Once the document has been set, the cursor is put back at its start.
    UpDown->setValue(FontSize);
    Editor->setTextCursor(QTextCursor(Editor->document()));
    if (SetFocus)
        Editor->setFocus();
}

void TRichTextEditor::GetFontNames()
{
    // Signals are held back while the list is cleared and refilled, so no handler sees the passing
    // selections; the families are sorted without regard to case.
    const QSignalBlocker block(CB_FontName);
    CB_FontName->clear();
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    CB_FontName->addItems(families);
}

QString TRichTextEditor::GetContent() const
{
    const QTextDocument* doc = Editor->document();
    // Notes nobody edited go back byte for byte: whatever the editor cannot hold stays in them.
    if (!m_readContent.isEmpty() && !doc->isModified())
        return m_readContent;
    // An empty document gives an empty string rather than the RTF of an empty document.
    if (doc->isEmpty())
        return QString();
    return QString::fromLatin1(Rtf::write(*doc));
}

void TRichTextEditor::SetContent(const QString& s)
{
    // m_loading keeps ContentChanged quiet while the document is filled, and the loss state of
    // earlier notes is reset.
    m_loading = true;
    m_readContent = s;
    m_lost.clear();
    m_divided = false;
    m_lossTold = false;
    Editor->setPlaceholderText(QString());
    QTextDocument* doc = Editor->document();
    if (s.isEmpty()) {
        clearText();
    } else {
        // Notes are stored as code-page text; RTF itself is ASCII with escapes.
        const QByteArray bytes = Cp1252::fromUnicode(s);
        const QTextCharFormat look = Editor->currentCharFormat();
        // The editor's cursor is set aside while the notes go in: the filling would carry it to
        // their end, and showing where it had been would lay all of them out before the first
        // screen, which the document otherwise lays out first and the rest in the background.
        Editor->setTextCursor(QTextCursor());
        // Plain text takes the current character format, so it looks like freshly typed text.
        const Rtf::ReadResult r = Rtf::looksLikeRtf(bytes) ? Rtf::read(bytes, *doc) : Rtf::readPlain(s, *doc, look);
        Editor->setTextCursor(QTextCursor(doc));
        m_lost = r.lost;
        m_divided = r.divided;
        // On failure the text is cleared, but m_readContent still holds the notes, so GetContent
        // returns them unchanged until something is typed.
        if (!r.ok) {
            clearText();
            const QString why = QStringLiteral("The project notes cannot be shown: ") + r.error
                                + QStringLiteral(" They are kept unchanged as long as nothing is typed.");
            Editor->setPlaceholderText(why);
            ErrorLog::AddLog(0, why);
        }
    }
    // Cleared only after filling and clearing, both of which mark the document modified.
    doc->setModified(false);
    Editor->moveCursor(QTextCursor::Start);
    Editor->ensureCursorVisible();
    m_loading = false;
    // Run after m_loading is cleared so the tool bar shows the format at the start.
    SelectionChanged();
}

void TRichTextEditor::SelectFont(const QString& Name, int Size, int Color)
{
    FontName = Name;
    // The size is stored bounded to 1..1000; the spin box then shows at most 100 while the field
    // shows the stored size: a size of 150 shows 100 and "150".
    FontSize = qBound(1, Size, 1000);
    FontColor = Color;
    const QString face = mapFace(Name);
    QTextCharFormat fmt;
    fmt.setFontFamilies(QStringList{face});
    fmt.setFontPointSize(FontSize);
    fmt.setForeground(TColorPickerButton::toQColor(Color));
    // Merged into the typing format, and the default font covers text carrying no face or size of
    // its own.
    Editor->mergeCurrentCharFormat(fmt);
    QFont font(face);
    font.setPointSize(FontSize);
    Editor->document()->setDefaultFont(font);
    fUpdating = true;
    // The mapped face is looked up but, when it is missing, the stored name is what the box is
    // given.
    const int at = CB_FontName->findText(face, Qt::MatchFixedString);
    if (at >= 0)
        CB_FontName->setCurrentIndex(at);
    else
        CB_FontName->setEditText(Name);
    B_Color->setColor(Color);
    UpDown->setValue(qBound(6, FontSize, 100));
    E_FontSize->setText(QString::number(FontSize));
    fUpdating = false;
}

bool TRichTextEditor::LoadImage(const QString& AFilename)
{
    // Only the suffixes BMP and JPG, in any case, are accepted; anything else, ".jpeg" included,
    // returns false without a message.
    const QString ext = QFileInfo(AFilename).suffix().toUpper();
    if (ext != QStringLiteral("BMP") && ext != QStringLiteral("JPG"))
        return false;
    QImage image;
    if (!image.load(AFilename, ext == QStringLiteral("BMP") ? "BMP" : "JPG")) {
        ShowMessage(QStringLiteral("The picture ") + AFilename + QStringLiteral(" cannot be read."));
        return false;
    }
    const QString name = QStringLiteral("notesimage:%1").arg(++pictureCounter);
    Editor->document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    // The size is set from the image's pixels, unlike pictures that come in through the clipboard.
    f.setWidth(image.width());
    f.setHeight(image.height());
    Editor->textCursor().insertImage(f);
    return true;
}

int TRichTextEditor::LoadFromFile(const QString& AFilename)
{
    QFile file(AFilename);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessage(QStringLiteral("The file ") + AFilename + QStringLiteral(" cannot be opened: ") + file.errorString());
        return -1;
    }
    // Files over MaxFileBytes (64 MiB) are refused before anything is read.
    if (file.size() > MaxFileBytes) {
        ShowMessage(QStringLiteral("The file ") + AFilename + QStringLiteral(" is too large for notes."));
        return -1;
    }
    const QByteArray bytes = file.readAll();
    if (Rtf::looksLikeRtf(bytes)) {
        // The RTF is parsed into a scratch document first, so a file that fails leaves the
        // editor's text untouched.
        QTextDocument read;
        const Rtf::ReadResult r = Rtf::read(bytes, read);
        if (!r.ok) {
            ShowMessage(QStringLiteral("The file ") + AFilename + QStringLiteral(" cannot be read: ") + r.error);
            return -1;
        }
        // Through the editor's own document, so the change counts as one the user made.
        m_readContent.clear();
        // The loss flags come from the scratch read; the second read into the editor uses the same
        // bytes.
        m_lost = r.lost;
        m_divided = r.divided;
        m_lossTold = false;
        Rtf::read(bytes, *Editor->document());
    } else {
        m_readContent.clear();
        m_lost.clear();
        m_lossTold = false;
        m_divided = Rtf::readPlain(textOfFile(bytes), *Editor->document(), Editor->currentCharFormat()).divided;
    }
    // Marked modified and with no stored copy, so the loaded text is what GetContent writes, and
    // any losses are told at once.
    Editor->document()->setModified(true);
    tellWhatIsLost();
    return 0;
}

int TRichTextEditor::SaveToFile(const QString& AFilename)
{
    QString error;
    // Any nonzero return counts as failure; the message carries the error text and -1 is returned.
    if (writeFileAtomically(AFilename, Rtf::write(*Editor->document()), &error) != 0) {
        ShowMessage(QStringLiteral("The file ") + AFilename + QStringLiteral(" cannot be written: ") + error);
        return -1;
    }
    return 0;
}

void TRichTextEditor::Load()
{
    const QString name = dialogs().openFile(QStringLiteral("Load text"), QStringLiteral("Text files|*.txt; *.rtf"));
    // An empty name means the dialog was cancelled.
    if (!name.isEmpty())
        LoadFromFile(name);
}

void TRichTextEditor::Save()
{
    const QString name = dialogs().saveFile(QStringLiteral("Save text"), QStringLiteral("Rich Text files|*.rtf"),
                                            QStringLiteral("rtf"));
    if (!name.isEmpty())
        SaveToFile(name);
}

void TRichTextEditor::Clear()
{
    // Only a Yes answer clears; the stored copy and the losses go too, so nothing of the old notes
    // can come back through GetContent.
    if (MessageDlg(QStringLiteral("Clear text?"), mtConfirmation, mbYesNo) == mrYes) {
        m_readContent.clear();
        m_lost.clear(); // the user asked for everything to go
        m_divided = false;
        clearText();
        Editor->document()->setModified(true);
    }
}

void TRichTextEditor::clearText()
{
    // After clearing, the document's wrap mode is set back to the editor's, undoing the wrap
    // anywhere that an earlier read may have set.
    Editor->clear();
    // Notes with a word too long to wrap between words had their lines wrapped anywhere. The
    // reader sets that on the document, which is what the layout follows.
    QTextDocument* doc = Editor->document();
    QTextOption option = doc->defaultTextOption();
    if (option.wrapMode() != Editor->wordWrapMode()) {
        option.setWrapMode(Editor->wordWrapMode());
        doc->setDefaultTextOption(option);
    }
}

QTextCursor TRichTextEditor::CurrText() const
{
    QTextCursor c = Editor->textCursor();
    // With no selection the word under the cursor is taken; when the cursor touches no word, the
    // cursor returned still selects nothing.
    if (!c.hasSelection())
        c.select(QTextCursor::WordUnderCursor);
    return c;
}

// Formats the selection, or else the word under the cursor, and with no selection also the typing
// format. Example: caret inside "hello" and Bold gives a bold "hello" and bold text typed next.
void TRichTextEditor::mergeCurrent(const QTextCharFormat& format)
{
    QTextCursor c = CurrText();
    if (c.hasSelection())
        c.mergeCharFormat(format);
    // What is typed next looks the same.
    if (!Editor->textCursor().hasSelection()) {
        QTextCharFormat typing = Editor->currentCharFormat();
        typing.merge(format);
        Editor->setCurrentCharFormat(typing);
    }
}

void TRichTextEditor::applySizeText()
{
    if (fUpdating)
        return;
    bool ok = false;
    int size = E_FontSize->text().trimmed().toInt(&ok);
    // Text that is not a whole number counts as 10: "abc" gives size 10.
    if (!ok)
        size = 10;
    FontSize = size;
    QTextCharFormat fmt;
    // FontSize keeps the number as typed; only the size applied is bounded to 1..1638.
    fmt.setFontPointSize(qBound(1, size, 1638));
    mergeCurrent(fmt);
}

void TRichTextEditor::FormatButtonClick(QToolButton* button)
{
    if (fUpdating || !button)
        return;
    QList<QToolButton*> aligns{B_Left, B_Center, B_Right, B_Block};
    // The clicked button's checked state has already toggled; clicking the checked one again
    // leaves none checked, and the text becomes left-aligned.
    if (aligns.contains(button)) {
        // One of the four at most is down.
        for (QToolButton* b : aligns)
            if (b != button)
                b->setChecked(false);
        Qt::Alignment align = Qt::AlignLeft;
        if (B_Center->isChecked())
            align = Qt::AlignHCenter;
        else if (B_Right->isChecked())
            align = Qt::AlignRight;
        else if (B_Block->isChecked())
            align = Qt::AlignJustify;
        Editor->setAlignment(align);
        return;
    }
    QTextCharFormat fmt;
    if (button == B_Underline)
        fmt.setFontUnderline(B_Underline->isChecked());
    else if (button == B_Italic)
        fmt.setFontItalic(B_Italic->isChecked());
    else if (button == B_Bold)
        fmt.setFontWeight(B_Bold->isChecked() ? QFont::Bold : QFont::Normal);
    // Bullets change the block, not characters, so this branch returns before the character format
    // is merged.
    if (button == B_Bullet) {
        QTextCursor c = Editor->textCursor();
        // A block already in a list is not given a second one.
        if (B_Bullet->isChecked()) {
            if (!c.currentList())
                c.createList(QTextListFormat::ListDisc);
        } else if (QTextList* list = c.currentList()) {
            // Taking the block out of the list leaves its indentation, so the indent is reset by
            // hand.
            list->remove(c.block());
            QTextBlockFormat plain = c.blockFormat();
            plain.setIndent(0);
            c.setBlockFormat(plain);
        }
        return;
    }
    mergeCurrent(fmt);
}

void TRichTextEditor::LinkButtonClick()
{
    if (fUpdating)
        return;
    QTextCursor c = CurrText();
    QTextCharFormat fmt;
    if (B_Link->isChecked()) {
        QString target = c.selectedText().trimmed();
        if (target.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
            target.prepend(QStringLiteral("http://"));
        fmt.setAnchor(true);
        fmt.setAnchorHref(target);
        fmt.setFontUnderline(true);
        fmt.setForeground(QColor(0, 0, 255));
    } else {
        fmt.setAnchor(false);
        fmt.setAnchorHref(QString());
        fmt.setFontUnderline(false);
        fmt.clearForeground();
    }
    // With neither a selection nor a word under the cursor, nothing changes, and the typing format
    // is left as it is.
    if (c.hasSelection()) {
        if (!B_Link->isChecked()) {
            // Clearing means taking the link's look away, not merging an empty one.
            QTextCharFormat cleared = c.charFormat();
            cleared.setAnchor(false);
            cleared.clearProperty(QTextFormat::AnchorHref);
            cleared.setFontUnderline(false);
            cleared.clearForeground();
            c.setCharFormat(cleared);
        } else {
            c.mergeCharFormat(fmt);
        }
    }
}

void TRichTextEditor::InsertImageClick()
{
    const QString name = dialogs().openFile(QStringLiteral("Load image"), QStringLiteral("Image files|*.bmp; *.jpg"));
    if (!name.isEmpty())
        LoadImage(name);
}

void TRichTextEditor::SelectionChanged()
{
    // fUpdating is held for the whole refresh so the controls' handlers ignore the values written
    // into them.
    fUpdating = true;
    const QTextCharFormat f = Editor->currentCharFormat();
    B_Bold->setChecked(f.fontWeight() >= QFont::Bold);
    B_Italic->setChecked(f.fontItalic());
    B_Underline->setChecked(f.fontUnderline());
    B_Bullet->setChecked(Editor->textCursor().currentList() != nullptr);
    B_Link->setChecked(f.isAnchor());
    // Text with no size of its own shows FontSize; the spin box is bounded to 6..100 while the
    // field shows the real size.
    const int size = f.fontPointSize() > 0 ? qRound(f.fontPointSize()) : FontSize;
    E_FontSize->setText(QString::number(size));
    UpDown->setValue(qBound(6, size, 100));
    const QStringList families = f.fontFamilies().toStringList();
    // With no family in the format, the mapped stored face is shown; a family missing from the
    // list leaves the box as it was.
    const QString family = families.isEmpty() ? mapFace(FontName) : families.first();
    const int at = CB_FontName->findText(family, Qt::MatchFixedString);
    if (at >= 0)
        CB_FontName->setCurrentIndex(at);
    // A format without a foreground brush shows FontColor.
    B_Color->setColor(f.foreground().style() != Qt::NoBrush ? TColorPickerButton::fromQColor(f.foreground().color())
                                                            : FontColor);
    // Justified text leaves the alignment buttons as they are.
    const Qt::Alignment align = Editor->alignment() & Qt::AlignHorizontal_Mask;
    if (align != Qt::AlignJustify) {
        // Leading and trailing alignment count as left and right; B_Block is only ever unchecked
        // here, so a justified block keeps the state its click left.
        B_Left->setChecked(align == Qt::AlignLeft || align == Qt::AlignLeading);
        B_Center->setChecked(align == Qt::AlignHCenter);
        B_Right->setChecked(align == Qt::AlignRight || align == Qt::AlignTrailing);
        B_Block->setChecked(false);
    }
    fUpdating = false;
}

void TRichTextEditor::UpdatePopupItems()
{
    const bool readOnly = Editor->isReadOnly();
    const bool hasText = !Editor->document()->isEmpty();
    // Paste needs text on the clipboard and a writable editor; Copy needs a selection.
    const QMimeData* clip = QApplication::clipboard() ? QApplication::clipboard()->mimeData() : nullptr;
    PM_Copy->setEnabled(Editor->textCursor().hasSelection());
    PM_Paste->setEnabled(clip && clip->hasText() && !readOnly);
    PM_SelectAll->setEnabled(hasText);
    PM_Print->setEnabled(hasText);
    for (QAction* a : {PM_Clear, PM_Load, PM_Save})
        a->setEnabled(!readOnly);
}

void TRichTextEditor::PopupItemClick(int tag)
{
    // The tags are those given to the menu items in the constructor; any other tag does nothing.
    switch (tag) {
    case 1:
        Editor->copy();
        break;
    case 2:
        Editor->paste();
        break;
    case 3:
        Editor->selectAll();
        break;
    case 4:
        Clear();
        break;
    case 5:
        Load();
        break;
    case 6:
        Save();
        break;
    default:
        break;
    }
}

void TRichTextEditor::PrintContent()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    // Only an accepted dialog prints, on the printer it set up.
    if (dialog.exec() == QDialog::Accepted)
        Editor->document()->print(&printer);
}

bool TRichTextEditor::ShowControls() const
{
    // True unless the panel itself was hidden, even while the editor is not yet shown.
    return TopPanel->isVisibleTo(const_cast<TRichTextEditor*>(this)) || !TopPanel->isHidden();
}

void TRichTextEditor::setShowControls(bool show)
{
    // The three overlaid controls are not children of TopPanel, so each is shown or hidden on its
    // own.
    for (QWidget* w : std::initializer_list<QWidget*>{TopPanel, CB_FontName, E_FontSize, UpDown})
        w->setVisible(show);
}

void TRichTextEditor::ContentChanged()
{
    // Changes made while loading are not reported; after that, every change is passed on through
    // OnContentChanged.
    if (m_loading)
        return;
    // Losses are told only once the document differs from what was read.
    if (Editor->document()->isModified())
        tellWhatIsLost();
    emit OnContentChanged();
}

// Once the notes change they are saved as the editor writes them; what it could not take goes
// then, and the user hears of it at the first change rather than finding it gone.
void TRichTextEditor::tellWhatIsLost()
{
    // Nothing to tell, or told already for these notes, returns at once; m_lossTold is reset only
    // when new notes are set or a file is loaded.
    if ((m_lost.isEmpty() && !m_divided) || m_lossTold)
        return;
    m_lossTold = true;
    QStringList told;
    if (!m_lost.isEmpty())
        told << QStringLiteral("These notes contain ") + m_lost.join(QStringLiteral(", "))
                    + QStringLiteral(", which the editor cannot show. They will be left out when the changed notes are saved.");
    if (m_divided)
        told << QStringLiteral("Paragraphs of these notes longer than %1 characters are shown divided into shorter "
                               "ones, and the changed notes will be saved so.")
                    .arg(Rtf::MaxShownParagraph);
    // Both findings, when present, go out as one message, joined by a space.
    ShowMessage(told.join(QLatin1Char(' ')));
}
