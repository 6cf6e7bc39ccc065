// Export memo: the lines it shows and saves are those a plain-text editor gives back, it paints
// what the editor paints, and editing begins where the user presses or types (scrolling alone does
// not begin it); new lines drop the edits.
#include "shell/ExportMemo.h"

#include "platform/TextFile.h"
#include "support/QStringPrinter.h"
#include "support/TestHelpers.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("line %1\tHEADER:   12   345 %2").arg(i).arg(QString(i % 37, QLatin1Char('x')));
    return lines;
}

// The lines the wizard's memo gave back before it had a view of its own: an editor given each
// line with a line break, read back and split at the breaks.
QStringList throughAnEditor(const QStringList& lines)
{
    QPlainTextEdit editor;
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1Char('\n');
    editor.setPlainText(text);
    return splitTextLines(editor.toPlainText());
}

// The one scroll area inside the memo before editing begins: the view.
QAbstractScrollArea* viewOf(ExportMemo& memo)
{
    return memo.findChild<QAbstractScrollArea*>();
}

TEST(ExportMemo, ShowsAndSavesTheLinesAnEditorGivesBack)
{
    const struct {
        const char* what;
        QStringList lines;
    } rows[] = {
        {"none", {}},
        {"plain", {QStringLiteral("HEADER:"), QStringLiteral(""), QStringLiteral("   12   345")}},
        {"empty last", {QStringLiteral("a"), QStringLiteral("")}},
        {"breaks inside", {QStringLiteral("a\nb"), QStringLiteral("c\r\nd\re"), QStringLiteral("f\n"), QStringLiteral("\r\n")}},
        {"LF CR is two", {QStringLiteral("g\n\rh")}},
        {"separators", {QStringLiteral("i") + QChar(0x2028) + QStringLiteral("j") + QChar(0x2029) + QStringLiteral("k")}},
        {"no-break space", {QStringLiteral("Oak") + QChar(0x00A0) + QStringLiteral("12")}},
        {"frame marks", {QStringLiteral("l") + QChar(0xFDD0) + QStringLiteral("m") + QChar(0xFDD1)}},
        {"other characters stay", {QStringLiteral("\t\x01 \u20ac \u00e9 ") + QChar(0xFFFC)}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const QStringList expected = throughAnEditor(r.lines);
        EXPECT_EQ(ExportMemo::editorLines(r.lines), expected);
        ExportMemo memo;
        memo.setLines(r.lines);
        EXPECT_FALSE(memo.editing());
        EXPECT_EQ(memo.lines(), expected);
        EXPECT_EQ(splitTextLines(memo.toPlainText()), expected);
        memo.editor();
        EXPECT_TRUE(memo.editing());
        EXPECT_EQ(memo.lines(), expected) << "the editor gives the same lines";
    }
}

// The view paints the rows in view as the editor paints them, scrolled or not, so nothing moves
// when editing begins.
TEST(ExportMemo, TheViewShowsWhatTheEditorShows)
{
    const struct {
        const char* what;
        int firstLine;
        int left;
        QSize size;
    } rows[] = {
        {"top", 0, 0, {300, 200}},
        {"scrolled down", 500, 0, {300, 200}},
        {"scrolled both ways", 37, 30, {300, 200}},
        {"larger, at the end", 2000, 0, {520, 333}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ExportMemo memo;
        memo.resize(r.size);
        memo.setLines(numberedLines(1000));
        memo.show();
        testhelpers::turnEventLoop();
        QAbstractScrollArea* view = viewOf(memo);
        ASSERT_NE(view, nullptr);
        view->verticalScrollBar()->setValue(r.firstLine);
        view->horizontalScrollBar()->setValue(r.left);
        testhelpers::turnEventLoop();
        const QImage shown = view->viewport()->grab().toImage();

        QPlainTextEdit* editor = memo.editor();
        editor->setCursorWidth(0); // the one thing the view does not show
        testhelpers::turnEventLoop();
        EXPECT_EQ(editor->verticalScrollBar()->value(), qMin(r.firstLine, view->verticalScrollBar()->maximum()));
        EXPECT_EQ(editor->horizontalScrollBar()->value(), r.left);
        EXPECT_EQ(editor->verticalScrollBar()->maximum(), view->verticalScrollBar()->maximum());
        const QImage edited = editor->viewport()->grab().toImage();
        ASSERT_EQ(shown.size(), edited.size());
        int differing = 0;
        QPoint firstDiffering(-1, -1);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != edited.pixel(x, y) && differing++ == 0)
                    firstDiffering = QPoint(x, y);
        EXPECT_EQ(differing, 0) << "first at (" << firstDiffering.x() << ", " << firstDiffering.y() << ")";
    }
}

TEST(ExportMemo, APressBeginsEditingWhereItLands)
{
    ExportMemo memo;
    memo.resize(300, 200);
    const QStringList lines = numberedLines(1000);
    memo.setLines(lines);
    memo.show();
    testhelpers::turnEventLoop();
    QAbstractScrollArea* view = viewOf(memo);
    ASSERT_NE(view, nullptr);
    view->verticalScrollBar()->setValue(500);
    testhelpers::turnEventLoop();

    // The third row in view, past the "line 5" of its text.
    QTextLayout sample(QStringLiteral("X"), view->font());
    sample.beginLayout();
    QTextLine one = sample.createLine();
    one.setLeadingIncluded(true);
    sample.endLayout();
    const int row = 2;
    const QPoint at(4 + int(view->fontMetrics().horizontalAdvance(QStringLiteral("line 5")) + 1),
                    int((row + 0.5) * one.height()));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(memo.editing());
    QPlainTextEdit* editor = memo.editor();
    EXPECT_EQ(editor->verticalScrollBar()->value(), 500);
    EXPECT_EQ(editor->textCursor().blockNumber(), 500 + row);
    EXPECT_EQ(editor->textCursor().positionInBlock(), 6);

    QTest::keyClicks(editor, QStringLiteral("!"));
    QStringList expected = lines;
    expected[500 + row].insert(6, QLatin1Char('!'));
    EXPECT_EQ(memo.lines(), expected);
}

TEST(ExportMemo, ScrollKeysMoveTheViewAndOtherKeysTypeIntoTheText)
{
    ExportMemo memo;
    memo.resize(300, 200);
    const QStringList lines = numberedLines(1000);
    memo.setLines(lines);
    memo.show();
    memo.setFocus();
    testhelpers::turnEventLoop();
    QAbstractScrollArea* view = viewOf(memo);
    ASSERT_NE(view, nullptr);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int line; // first line in view after it
    } scrolling[] = {
        {Qt::Key_Down, Qt::NoModifier, 1},
        {Qt::Key_PageDown, Qt::NoModifier, 1 + view->verticalScrollBar()->pageStep()},
        {Qt::Key_Up, Qt::NoModifier, view->verticalScrollBar()->pageStep()},
        {Qt::Key_End, Qt::ControlModifier, view->verticalScrollBar()->maximum()},
        {Qt::Key_Home, Qt::ControlModifier, 0},
    };
    for (const auto& s : scrolling) {
        QTest::keyClick(view, s.key, s.modifiers);
        EXPECT_EQ(view->verticalScrollBar()->value(), s.line) << s.key;
        EXPECT_FALSE(memo.editing()) << s.key;
    }

    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_TRUE(memo.editing());
    QTest::keyClicks(memo.editor(), QStringLiteral("B"));
    QStringList expected = lines;
    expected[0] = QStringLiteral("B") + expected[0].mid(1);
    EXPECT_EQ(memo.lines(), expected);
}

TEST(ExportMemo, NewLinesDropTheEdits)
{
    ExportMemo memo;
    memo.setLines({QStringLiteral("first")});
    memo.editor()->appendPlainText(QStringLiteral("typed"));
    // Appended as the editor appends: a paragraph after the empty one below the last line.
    EXPECT_EQ(memo.lines(), (QStringList{QStringLiteral("first"), QString(), QStringLiteral("typed")}));
    memo.setLines({QStringLiteral("second")});
    EXPECT_FALSE(memo.editing());
    EXPECT_EQ(memo.lines(), QStringList{QStringLiteral("second")});
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("second\n"));
}

} // namespace
