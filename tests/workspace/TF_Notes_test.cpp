// Project notes: the editor following the active image window and keeping each project's notes,
// the project changed by typing only, notes it cannot read kept as they were, saving the editor's
// text with the project, and the tool bar and popup commands.
#include "workspace/TF_Notes.h"

#include "platform/Rtf.h"
#include "platform/ShellOpen.h"
#include "project/ProjectXML.h"
#include "workspace/ProjectWindowIO.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "shell/TF_ErrorLog.h"
#include "workspace/TRichTextEditor.h"
#include "workspace/TF_SMDI.h"

#include "support/ImageWindowTest.h"
#include "support/SmallDisk.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The text of RTF notes as the editor would show it.
QString textOfNotes(const QString& notes)
{
    // Parses the stored notes into a throwaway document so tests compare the shown text instead of
    // RTF bytes; a failed read returns a marker string that no expectation here matches, so broken
    // notes fail the test rather than passing as empty.
    QTextDocument doc;
    if (!Rtf::read(notes.toLatin1(), doc).ok)
        return QStringLiteral("<unreadable>");
    return doc.toPlainText();
}

// Each test gets a fresh notes window and the image window w from the base fixture; other is a
// second image window that only some tests create.
class Notes : public testhelpers::ImageWindowTest {
protected:
    void SetUp() override
    {
        // Absent settings get their defaults before the base fixture builds its window.
        ApplyAbsentSettingDefaults();
        ImageWindowTest::SetUp();
        notes = new TF_Notes;
        // Code that reaches the notes window through F_Notes finds this one; for example,
        // w->FormActivate() binds this editor in the activation test.
        F_Notes = notes;
        notes->show();
        editor = notes->RTFEditor;
        // Lets the show and layout events run before a test types or reads the editor.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // Both are QPointers, so a window already gone, as w may be after close(), gives null and
        // the delete does nothing.
        delete other.data();
        delete notes.data();
        // Reset here because a failed ASSERT can leave a test between setting ProjectLoading and
        // clearing it, which would leak into the next test.
        ProjectLoading = false;
        ImageWindowTest::TearDown();
    }
    void type(const QString& text)
    {
        // Focus is given first so the keys reach the editor as a user's would and its typing
        // handling runs.
        editor->Editor->setFocus();
        QTest::keyClicks(editor->Editor, text);
    }
    // This is the editor's text, not the project's; the two differ until the editor is unbound or
    // bound again.
    QString shown() const { return editor->Editor->toPlainText(); }

    QPointer<TF_Notes> notes;
    TRichTextEditor* editor = nullptr;
    QPointer<TF_SMDI> other;
};

// Typing stores nothing in the project until the editor is bound to another object; Changed is
// cleared after typing so the checks below see only what switching windows does.
TEST_F(Notes, EachProjectKeepsItsOwnNotesWhileTheWindowsTakeTurns)
{
    other = new TF_SMDI;
    other->Project->Notes = QString::fromLatin1(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Other project: {\\b bold}\\par}");
    notes->setEditObject(w);
    EXPECT_TRUE(editor->isEnabled());
    type(QStringLiteral("Sample from tree 7"));
    w->Project->Changed = false;

    // Switching stores w's editor text back into w's notes and loads the other project's notes,
    // whose bold group shows as plain "bold".
    notes->setEditObject(other);
    EXPECT_EQ(shown(), QStringLiteral("Other project: bold"));
    EXPECT_EQ(textOfNotes(w->Project->Notes), QStringLiteral("Sample from tree 7")) << "stored back on leaving";
    EXPECT_FALSE(w->Project->Changed) << "storing back is no change";
    EXPECT_FALSE(other->Project->Changed) << "showing is no change";

    notes->setEditObject(w);
    EXPECT_EQ(shown(), QStringLiteral("Sample from tree 7"));
    EXPECT_EQ(textOfNotes(other->Project->Notes), QStringLiteral("Other project: bold"));
}

TEST_F(Notes, LongNotesOpenAtTheirTopWithTheCaretThereWhateverTheNotesBeforeLeft)
{
    // Long notes are laid out a screen first and the rest later; the editor's caret is set aside
    // while they go in, and must come back usable, at their top.
    QString longNotes = QStringLiteral("{\\rtf1\\ansi ");
    // Each of the 400 lines carries a bold run, so the notes are long enough to be laid out in
    // parts.
    for (int i = 0; i < 400; ++i)
        longNotes += QStringLiteral("ring %1 \\b wide\\b0\\par ").arg(i);
    longNotes += QLatin1Char('}');
    other = new TF_SMDI;
    other->Project->Notes = longNotes;
    w->Project->Notes = longNotes;
    notes->setEditObject(w);
    QCoreApplication::processEvents();
    // Leaves a selection running to the end of the first notes, so the check below shows that the
    // next notes do not inherit it.
    editor->Editor->moveCursor(QTextCursor::End, QTextCursor::KeepAnchor); // all of them selected

    notes->setEditObject(other);
    const QTextCursor caret = editor->Editor->textCursor();
    ASSERT_FALSE(caret.isNull());
    EXPECT_EQ(caret.position(), 0);
    EXPECT_FALSE(caret.hasSelection());
    // Scroll value 0 together with caret position 0 means the new notes open at their top.
    EXPECT_EQ(editor->Editor->verticalScrollBar()->value(), 0);
    type(QStringLiteral("x"));
    // The typed "x" lands before "ring 0", proving the caret really sits at position 0 and accepts
    // input.
    EXPECT_TRUE(shown().startsWith(QStringLiteral("xring 0 wide\nring 1 wide"))) << shown().left(40).toStdString();
    EXPECT_TRUE(shown().endsWith(QStringLiteral("ring 399 wide")));
    EXPECT_TRUE(other->Project->Changed);
}

// Ctrl+Z right after notes were shown has nothing to undo: it once emptied them and marked them
// changed, so they were lost with the next save.
TEST_F(Notes, UndoRightAfterNotesWereShownKeepsThem)
{
    // One RTF row and one plain-text row; both must survive the undo byte for byte.
    const QString rows[] = {
        QStringLiteral("{\\rtf1\\ansi Ring 1907 {\\b frost}\\par}"),
        QStringLiteral("plain notes of ring 1907"),
    };
    for (const QString& kept : rows) {
        SCOPED_TRACE(kept.toStdString());
        // Unbinding first lets the previous row store back before kept is assigned; binding w
        // again while it is bound would store the editor's text over kept.
        notes->setEditObject(nullptr);
        w->Project->Notes = kept;
        w->Project->Changed = false;
        notes->setEditObject(w);
        const QString shownBefore = shown();
        EXPECT_FALSE(editor->Editor->document()->isUndoAvailable());
        editor->Editor->setFocus();
        QTest::keyClick(editor->Editor, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(shown(), shownBefore);
        // Binding the same object again stores the editor's text back; an exact match with kept
        // shows that nothing was rewritten.
        notes->setEditObject(w);
        EXPECT_EQ(w->Project->Notes, kept);
        EXPECT_FALSE(w->Project->Changed);

        type(QStringLiteral("x")); // what the user types can still be undone
        QTest::keyClick(editor->Editor, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(shown(), shownBefore);
    }
}

// Binding and unbinding with no typing in between.
TEST_F(Notes, ViewingEmptyNotesLeavesThemEmpty)
{
    // An editor that was only looked at gives no RTF header: the project stays without notes.
    notes->setEditObject(w);
    notes->setEditObject(nullptr);
    EXPECT_TRUE(w->Project->Notes.isEmpty());
    EXPECT_FALSE(w->Project->Changed);
}

TEST_F(Notes, WhileAProjectLoadsUnbindingStillStoresTheText)
{
    notes->setEditObject(w);
    type(QStringLiteral("typed"));
    // The unbind happens while ProjectLoading is set, yet the typed text must still reach the
    // project and the editor must end up unbound.
    ProjectLoading = true;
    notes->setEditObject(nullptr); // the window goes while a project file is read
    ProjectLoading = false;
    EXPECT_EQ(textOfNotes(w->Project->Notes), QStringLiteral("typed"));
    EXPECT_EQ(notes->EditObject(), nullptr);
}

TEST_F(Notes, TypingMarksTheProjectChanged)
{
    notes->setEditObject(w);
    w->Project->Changed = false;
    type(QStringLiteral("x"));
    EXPECT_TRUE(w->Project->Changed);
}

// Activating the window binds the editor to it and shows its notes; closing the only image window
// must unbind, empty and disable the editor.
TEST_F(Notes, ImageWindowsBindTheEditorAndTheLastOneClosingEmptiesIt)
{
    w->Project->Notes = QString::fromLatin1("{\\rtf1 first}");
    w->FormActivate();
    EXPECT_EQ(notes->EditObject(), w.data());
    EXPECT_EQ(shown(), QStringLiteral("first"));

    w->Project->Changed = false;
    w->close();
    // Lets the work queued by the close run before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(notes->EditObject(), nullptr);
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_FALSE(editor->isEnabled());
}

TEST_F(Notes, WhileAProjectLoadsBindingMovesNoText)
{
    notes->setEditObject(w);
    type(QStringLiteral("kept"));
    other = new TF_SMDI;
    other->Project->Notes = QString::fromLatin1("{\\rtf1 not yet}");
    // While loading, binding to another window is refused: the editor keeps w and its typed text,
    // and other's notes are only shown once loading is over.
    ProjectLoading = true;
    notes->setEditObject(other);
    EXPECT_EQ(shown(), QStringLiteral("kept"));
    EXPECT_EQ(notes->EditObject(), w.data());
    ProjectLoading = false;
    notes->setEditObject(other);
    EXPECT_EQ(shown(), QStringLiteral("not yet"));
    EXPECT_EQ(textOfNotes(w->Project->Notes), QStringLiteral("kept"));
}

TEST_F(Notes, NotesThatCannotBeReadAreKeptUntilTheUserTypes)
{
    // 5000 nested groups around one letter make the read fail with a nesting error, so nothing is
    // shown and a placeholder explains why.
    const QString hostile = QStringLiteral("{\\rtf1 ") + QString(5000, QLatin1Char('{')) + QStringLiteral("x")
                            + QString(5000, QLatin1Char('}')) + QStringLiteral("}");
    w->Project->Notes = hostile;
    notes->setEditObject(w);
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(editor->Editor->placeholderText().startsWith(QStringLiteral("The project notes cannot be shown:")));
    EXPECT_TRUE(TF_ErrorLog::LogLines().join(QLatin1Char('\n')).contains(QStringLiteral("nested more than")));
    // Untouched unreadable notes go back to the project exactly as they came.
    notes->setEditObject(w); // stored back as they came
    EXPECT_EQ(w->Project->Notes, hostile);

    // Once the user types, the editor's text replaces the unreadable notes.
    type(QStringLiteral("new"));
    notes->setEditObject(w);
    EXPECT_EQ(textOfNotes(w->Project->Notes), QStringLiteral("new")) << "what the user typed replaces them";
}

// Notes with parts the editor cannot show (a metafile picture, a table): left alone they are saved
// byte for byte; the first change tells the user, once, what will go.
TEST_F(Notes, UneditedNotesAreSavedAsReadAndAnEditSaysWhatGoes)
{
    // A metafile picture and a table, which the editor cannot show; the shown text starts with
    // "Site A".
    const QString rich = QStringLiteral(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Site A {\\pict\\wmetafile8\\picw100\\pich100 0100090000}"
        "\\par\\trowd\\cellx1000\\cellx2000\\pard\\intbl 1901\\cell 0.52\\cell\\row\\pard end\\par}");
    w->Project->Notes = rich;
    notes->setEditObject(w);
    EXPECT_TRUE(shown().startsWith(QStringLiteral("Site A")));
    notes->setEditObject(w);
    EXPECT_EQ(w->Project->Notes, rich);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.jex4"));
    // Save returns 0 and load returns a non-negative value when they succeed; the round trip must
    // give back the same RTF with no dialog shown.
    ASSERT_EQ(SaveProjectXML(w, file, false), 0);
    other = new TF_SMDI;
    ASSERT_GE(LoadProjectXML(other, file), 0);
    EXPECT_EQ(other->Project->Notes, rich) << "saved as they were read";
    EXPECT_TRUE(dialogs->shownTexts().isEmpty());

    type(QStringLiteral("x"));
    // The first keystroke on such notes shows exactly one message naming both the tables and the
    // pictures.
    ASSERT_EQ(dialogs->shownTexts().size(), 1);
    const QString told = dialogs->shownTexts()[0];
    EXPECT_TRUE(told.contains(QStringLiteral("tables")) && told.contains(QStringLiteral("pictures the editor cannot show")))
        << told.toStdString();
    // Further typing brings no second message.
    type(QStringLiteral("yz"));
    EXPECT_EQ(dialogs->shownTexts().size(), 1) << "said once";
    notes->setEditObject(w);
    EXPECT_NE(w->Project->Notes, rich);
    EXPECT_TRUE(textOfNotes(w->Project->Notes).contains(QStringLiteral("xyz")));

    // Other notes carry nothing to lose: no word about it.
    w->Project->Notes = QStringLiteral("{\\rtf1 plain\\par}");
    notes->setEditObject(nullptr);
    notes->setEditObject(w);
    type(QStringLiteral("more"));
    EXPECT_EQ(dialogs->shownTexts().size(), 1);
}

// A paragraph too long for the editor to lay out at once is shown divided; the notes are saved as
// read until the user changes them, and the first change says that they will then be saved so.
TEST_F(Notes, LongParagraphsAreShownDividedAndTheFirstEditSaysTheyWillBeSavedSo)
{
    // The paragraph exceeds twice the limit, so it must be split into at least three blocks; with
    // a limit of 10000, as the message text says, 11-character pieces are added until the length
    // reaches 20100 or more, which gives three pieces.
    QString paragraph;
    while (paragraph.size() < 2 * Rtf::MaxShownParagraph + 100)
        paragraph += QStringLiteral("ring width ");
    struct Row {
        const char* name;
        QString notes;
        const char* alsoTold; // besides the division
    };
    const Row rows[] = {
        {"RTF", QStringLiteral("{\\rtf1\\ansi ") + paragraph + QStringLiteral("\\par}"), nullptr},
        {"plain text", paragraph, nullptr},
        {"RTF with a table", QStringLiteral("{\\rtf1\\ansi ") + paragraph + QStringLiteral("\\par\\trowd\\cellx900\\pard\\intbl a\\cell\\row}"),
         "These notes contain tables, which the editor cannot show."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        notes->setEditObject(nullptr);
        w->Project->Notes = row.notes;
        notes->setEditObject(w);
        const QTextDocument* doc = editor->Editor->document();
        EXPECT_GE(doc->blockCount(), 3);
        // QTextBlock::length counts the block separator, hence the minus one.
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            EXPECT_LE(b.length() - 1, Rtf::MaxShownParagraph);
        notes->setEditObject(w);
        EXPECT_EQ(w->Project->Notes, row.notes) << "saved as read while untouched";

        // Counting earlier dialogs lets each row check for exactly one new message of its own.
        const qsizetype told = dialogs->shownTexts().size();
        type(QStringLiteral("x"));
        ASSERT_EQ(dialogs->shownTexts().size(), told + 1);
        const QString message = dialogs->shownTexts().last();
        EXPECT_TRUE(message.contains(QStringLiteral("longer than 10000 characters are shown divided")))
            << message.toStdString();
        if (row.alsoTold) {
            // For notes that also have a table, the table notice comes before the one about
            // division.
            EXPECT_TRUE(message.startsWith(QString::fromLatin1(row.alsoTold))) << message.toStdString();
        }
        type(QStringLiteral("y"));
        EXPECT_EQ(dialogs->shownTexts().size(), told + 1) << "said once";

        notes->setEditObject(w);
        // Joining the saved lines without separators rebuilds the paragraph, and the typed "xy" at
        // the start shows that the caret opened at the top and no character was lost.
        const QStringList saved = textOfNotes(w->Project->Notes).split(QLatin1Char('\n'));
        EXPECT_GE(saved.size(), 3);
        EXPECT_TRUE(saved.join(QString()).startsWith(QStringLiteral("xy") + paragraph)) << "every character kept";
    }
}

TEST_F(Notes, NotesWithAWordTooLongToWrapWrapAnywhereUntilOthersAreShown)
{
    // One character longer than the limit, so a wrap at word boundaries alone cannot fit this
    // word.
    const QString word(Rtf::MaxWrappedWord + 1, QLatin1Char('w'));
    auto wrapping = [this] { return editor->Editor->document()->defaultTextOption().wrapMode(); };
    struct Row {
        const char* name;
        QString notes;
        QTextOption::WrapMode wrap;
    };
    const Row rows[] = {
        {"RTF with a long word", QStringLiteral("{\\rtf1 ") + word + QStringLiteral("}"), QTextOption::WrapAnywhere},
        {"no notes", QString(), QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"plain text with a long word", QStringLiteral("a ") + word, QTextOption::WrapAnywhere},
        {"RTF in words", QStringLiteral("{\\rtf1 ring width}"), QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"RTF with a long word again", QStringLiteral("{\\rtf1 ") + word + QStringLiteral("}"), QTextOption::WrapAnywhere},
        {"unreadable notes", QStringLiteral("{\\rtf1 ") + QString(500, QLatin1Char('{')), QTextOption::WrapAtWordBoundaryOrAnywhere},
    };
    // One after the other into the same editor.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        notes->setEditObject(nullptr);
        w->Project->Notes = row.notes;
        notes->setEditObject(w);
        EXPECT_EQ(wrapping(), row.wrap);
    }
    w->Project->Notes = QStringLiteral("{\\rtf1 ") + word + QStringLiteral("}");
    notes->setEditObject(nullptr);
    notes->setEditObject(w);
    // Queues a Yes for the clear confirmation; clearing the notes must restore word wrapping.
    dialogs->answerMessage(mrYes);
    editor->PM_Clear->trigger();
    EXPECT_EQ(wrapping(), QTextOption::WrapAtWordBoundaryOrAnywhere) << "cleared";
}

TEST_F(Notes, SavingToAFullDiskKeepsTheOldFileAndSaysSo)
{
    testhelpers::SmallDisk disk;
    // The test is skipped where a small disk cannot be set up.
    SKIP_WITHOUT_SMALL_DISK(disk);
    const QString name = disk.path(QStringLiteral("notes.rtf"));
    const QByteArray old(2000, 'o');
    ASSERT_NO_FATAL_FAILURE(testhelpers::writeFileBytes(name, old));
    notes->setEditObject(w);
    type(QStringLiteral("Ring 1901 frost"));
    // Both with no free bytes and with one page free, the write must fail.
    for (const qint64 freeBytes : {qint64(0), qint64(4096)}) {
        SCOPED_TRACE(freeBytes);
        disk.empty();
        // 20000 more characters make the notes larger than 4096 free bytes.
        editor->Editor->insertPlainText(QString(20000, QLatin1Char('w'))); // beyond the free pages
        ASSERT_TRUE(disk.fillLeaving(freeBytes));
        const qsizetype before = dialogs->shownTexts().size();
        // -1 marks a failed save, which must show one "cannot be written" message.
        EXPECT_EQ(editor->SaveToFile(name), -1);
        ASSERT_EQ(dialogs->shownTexts().size(), before + 1);
        EXPECT_TRUE(dialogs->shownTexts().last().contains(QStringLiteral("cannot be written")));
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old);
        // The old file keeps its 2000 bytes and no other file is left in the directory.
        EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("notes.rtf")});
    }
}

TEST_F(Notes, PlainTextNotesShowAsTheyAre)
{
    // Text that does not start as RTF is shown as is, braces included.
    w->Project->Notes = QStringLiteral("plain words {not rtf}");
    notes->setEditObject(w);
    EXPECT_EQ(shown(), QStringLiteral("plain words {not rtf}"));
}

TEST_F(Notes, SavingTheProjectTakesTheEditorsTextFirst)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.jex4"));
    notes->setEditObject(w);
    type(QStringLiteral("Ring 1901 frost "));
    // An en dash cannot be typed with QTest keys, so it is inserted directly.
    editor->Editor->insertPlainText(QString::fromUtf8("– ok")); // keys cannot type every character
    // The editor stays bound during the save, so the saved project must already hold the editor's
    // latest text.
    ASSERT_EQ(SaveProjectXML(w, file, false), 0);

    notes->setEditObject(nullptr);
    other = new TF_SMDI;
    ASSERT_GE(LoadProjectXML(other, file), 0);
    EXPECT_EQ(textOfNotes(other->Project->Notes), QString::fromUtf8("Ring 1901 frost – ok"));
}

TEST_F(Notes, ToolBarActsOnTheSelectionOrTheWordAtTheCaret)
{
    notes->setEditObject(w);
    type(QStringLiteral("alpha beta"));
    QTextCursor c = editor->Editor->textCursor();
    // In "alpha beta", position 7 is the "e" of "beta"; with no selection, Bold must apply to that
    // whole word only.
    c.setPosition(7); // inside "beta", nothing selected
    editor->Editor->setTextCursor(c);
    editor->B_Bold->click();
    // A cursor's charFormat is the format of the character before its position, so pos + 1 reads
    // the character at pos.
    auto formatAt = [this](int pos) {
        QTextCursor at(editor->Editor->document());
        at.setPosition(pos + 1);
        return at.charFormat();
    };
    EXPECT_EQ(formatAt(7).fontWeight(), QFont::Bold) << "the word at the caret";
    EXPECT_EQ(formatAt(1).fontWeight(), QFont::Normal);

    c.setPosition(0);
    // Selects "alpha", positions 0 to 5, so italic covers it and not "beta".
    c.setPosition(5, QTextCursor::KeepAnchor);
    editor->Editor->setTextCursor(c);
    editor->B_Italic->click();
    EXPECT_TRUE(formatAt(2).fontItalic());
    EXPECT_FALSE(formatAt(7).fontItalic());

    // A size that is not a number falls back to 10, both in the text and in FontSize.
    editor->E_FontSize->setText(QStringLiteral("eleven"));
    emit editor->E_FontSize->editingFinished();
    EXPECT_EQ(formatAt(2).fontPointSize(), 10) << "a size that is no number gives 10";
    EXPECT_EQ(editor->FontSize, 10);
    editor->E_FontSize->setText(QStringLiteral("18"));
    emit editor->E_FontSize->editingFinished();
    EXPECT_EQ(formatAt(2).fontPointSize(), 18);

    editor->B_Center->click();
    EXPECT_EQ(editor->Editor->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    editor->B_Right->click();
    // Alignment buttons act as one group: checking Right unchecks Center.
    EXPECT_FALSE(editor->B_Center->isChecked()) << "one alignment at a time";
    EXPECT_EQ(editor->Editor->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // The bullet button toggles: a first click puts the paragraph in a list, a second click
    // removes it.
    editor->B_Bullet->click();
    EXPECT_NE(editor->Editor->textCursor().currentList(), nullptr);
    editor->B_Bullet->click();
    EXPECT_EQ(editor->Editor->textCursor().currentList(), nullptr);
}

TEST_F(Notes, PicturesOfTheTwoKindsAreInsertedOthersIgnored)
{
    QTemporaryDir dir;
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString bmp = dir.filePath(QStringLiteral("p.bmp")), png = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(picture.save(bmp, "BMP"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    notes->setEditObject(w);
    // Loading a PNG is refused and leaves the notes empty, while a BMP chosen through the dialog
    // is inserted.
    EXPECT_FALSE(editor->LoadImage(png));
    EXPECT_TRUE(shown().isEmpty());
    dialogs->answerFile(bmp);
    editor->B_Image->click();
    // An inserted image shows as the object replacement character U+FFFC.
    EXPECT_EQ(shown(), QString(QChar(0xFFFC)));
    notes->setEditObject(w);
    QTextDocument back;
    // Reading the stored notes gives the same character back, so the picture is saved in the RTF.
    ASSERT_TRUE(Rtf::read(w->Project->Notes.toLatin1(), back).ok);
    EXPECT_EQ(back.toPlainText(), QString(QChar(0xFFFC))) << "the picture goes into the notes";
}

TEST_F(Notes, PopupLoadsSavesAndClears)
{
    QTemporaryDir dir;
    const QString rtf = dir.filePath(QStringLiteral("n.rtf")), txt = dir.filePath(QStringLiteral("n.txt"));
    notes->setEditObject(w);
    type(QStringLiteral("to file"));
    dialogs->answerFile(rtf);
    editor->PM_Save->trigger();
    QFile saved(rtf);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The popup save writes RTF, which the loads below read back.
    EXPECT_TRUE(Rtf::looksLikeRtf(saved.readAll()));

    QFile text(txt);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // Byte 0xE9 is not valid UTF-8; it is read through the code page as "é".
    text.write("caf\xe9 plain"); // not UTF-8: the code page
    text.close();
    dialogs->answerFile(txt);
    editor->PM_Load->trigger();
    EXPECT_EQ(shown(), QString::fromUtf8("café plain"));
    dialogs->answerFile(rtf);
    editor->PM_Load->trigger();
    EXPECT_EQ(shown(), QStringLiteral("to file"));

    QFile broken(dir.filePath(QStringLiteral("b.rtf")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // 1000 opening braces make the file unreadable: LoadFromFile returns -1, shows a dialog and
    // leaves the text as it was.
    broken.write("{\\rtf1 " + QByteArray(1000, '{'));
    broken.close();
    EXPECT_EQ(editor->LoadFromFile(broken.fileName()), -1);
    EXPECT_EQ(shown(), QStringLiteral("to file")) << "a file that cannot be read changes nothing";
    ASSERT_FALSE(dialogs->shown().isEmpty());

    // Clear asks first: No keeps the text, Yes empties it, and the question asked is "Clear
    // text?".
    dialogs->answerMessage(mrNo);
    editor->PM_Clear->trigger();
    EXPECT_EQ(shown(), QStringLiteral("to file"));
    dialogs->answerMessage(mrYes);
    editor->PM_Clear->trigger();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(dialogs->shownTexts().last(), QStringLiteral("Clear text?"));
}

TEST_F(Notes, PopupItemsFollowTheText)
{
    notes->setEditObject(w);
    // With empty notes there is nothing to copy, select or print, so those items are disabled.
    editor->UpdatePopupItems();
    EXPECT_FALSE(editor->PM_Copy->isEnabled());
    EXPECT_FALSE(editor->PM_SelectAll->isEnabled());
    EXPECT_FALSE(editor->PM_Print->isEnabled());
    type(QStringLiteral("some"));
    editor->Editor->selectAll();
    editor->UpdatePopupItems();
    EXPECT_TRUE(editor->PM_Copy->isEnabled());
    EXPECT_TRUE(editor->PM_SelectAll->isEnabled());
    EXPECT_TRUE(editor->PM_Print->isEnabled());
    // A read-only editor disables Clear and Paste.
    editor->Editor->setReadOnly(true);
    editor->UpdatePopupItems();
    EXPECT_FALSE(editor->PM_Clear->isEnabled());
    EXPECT_FALSE(editor->PM_Paste->isEnabled());
}

TEST_F(Notes, AClickOnALinkOpensItsWebAddress)
{
    QList<QUrl> opened;
    // The test's opener records the URLs instead of opening them and is put back before the
    // ASSERT, so a failure cannot leave it in place.
    const UrlOpener before = setUrlOpener([&opened](const QUrl& u) {
        opened << u;
        return true;
    });
    notes->resize(500, 200);
    w->Project->Notes = QString::fromLatin1(
        "{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/rings\"}}{\\fldrslt{the site}}} or www.example.com now}");
    notes->setEditObject(w);
    QCoreApplication::processEvents();
    auto clickOn = [this](const QString& word) {
        // Two characters into the word puts the click inside it rather than at its edge.
        const int at = int(shown().indexOf(word)) + 2;
        QTextCursor c(editor->Editor->document());
        c.setPosition(at);
        const QPoint p = editor->Editor->cursorRect(c).center();
        QTest::mouseClick(editor->Editor->viewport(), Qt::LeftButton, {}, p);
    };
    clickOn(QStringLiteral("the site"));
    clickOn(QStringLiteral("www.example"));
    // "now" is not a link, so only two URLs may be opened.
    clickOn(QStringLiteral("now"));
    setUrlOpener(before);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/rings")));
    EXPECT_EQ(opened[1], QUrl(QStringLiteral("http://www.example.com")));
}

} // namespace
