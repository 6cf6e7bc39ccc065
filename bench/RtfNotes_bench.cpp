// Project notes opened into the shown notes editor, as opening a project or switching windows does
// (TRichTextEditor::SetContent and the events that follow, until the editor shows them). Three kinds:
// - words that toggle bold n times (1,000 to 120,000 toggles, 13 KB to 2 MB of RTF), either in one
//   paragraph or in paragraphs of twenty toggles. Reference: the toolkit's own QTextEdit::setHtml of
//   the same text with the same bold runs into the same editor;
// - a bulleted list of 2,000 to 20,000 items, each in the markup Rtf::write gives a bullet.
//   Reference: setHtml of the same items as plain paragraphs (the toolkit's own list import is as
//   slow as the reader's was);
// - one paragraph whose look changes at every character (bold, italic, underline on and off), 50 KB
//   to 2 MB of RTF, in words or as one word. Reference: setPlainText of the same characters in lines
//   of 80.
// A ratio that stays flat as the notes grow means the reader is linear in their size, and so does a
// flat us_per_item (microseconds per list item or per character). Besides the time, the editor then
// lays out the rest in the background (a screen first, the rest as the program idles): the toggle
// rows give its time forced at once (rest_ms), the list and look rows the longest the program is held
// by one of its steps (step_ms). The list and look rows start from empty notes, with no scroll bar,
// as when a project opens after one without notes.
#include "workspace/TRichTextEditor.h"

#include "LongNotes.h"
#include "MedianRatio.h"

#include "platform/Cp1252.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace {

constexpr int WordsPerParagraph = 20;

QByteArray rtfNotes(int toggles, bool paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int i = 0; i < toggles; ++i) {
        rtf += "\\b ring\\b0  wide ";
        if (paragraphs && i % WordsPerParagraph == WordsPerParagraph - 1)
            rtf += "\\par ";
    }
    rtf += "\\par}";
    return rtf;
}

QString htmlNotes(int toggles, bool paragraphs)
{
    QString html = QStringLiteral("<p style=\"font-family:Arial; font-size:10pt\">");
    for (int i = 0; i < toggles; ++i) {
        html += QStringLiteral("<b>ring</b> wide ");
        if (paragraphs && i % WordsPerParagraph == WordsPerParagraph - 1)
            html += QStringLiteral("</p><p style=\"font-family:Arial; font-size:10pt\">");
    }
    html += QStringLiteral("</p>");
    return html;
}

QString htmlListAsParagraphs(int items)
{
    QString html;
    for (int i = 0; i < items; ++i)
        html += QStringLiteral("<p style=\"font-family:Arial; font-size:10pt\">") + bench::listItemText(i)
                + QStringLiteral("</p>");
    return html;
}

QString plainLines(int characters, bool words)
{
    QString text;
    text.reserve(characters + characters / 80);
    for (int i = 0; i < characters; ++i) {
        text += QLatin1Char(bench::lookChar(i, words));
        if (i % 80 == 79)
            text += QLatin1Char('\n');
    }
    return text;
}

TRichTextEditor& editor()
{
    static TRichTextEditor* e = [] {
        auto* edit = new TRichTextEditor;
        edit->resize(800, 300);
        edit->show();
        // Fonts looked up and the scroll bar shown once, as for every row after the first.
        edit->SetContent(Cp1252::toUnicode(rtfNotes(1000, false)));
        QApplication::processEvents();
        return edit;
    }();
    return *e;
}

// The layout the editor leaves for later, forced now and timed apart.
double restOfLayoutMs()
{
    QElapsedTimer t;
    t.start();
    editor().Editor->document()->documentLayout()->documentSize();
    return t.nsecsElapsed() / 1e6;
}

// The editor then lays out the rest as the program idles, a step at a time on a timer: runs the
// event loop until it has been idle for a while, and gives the longest the loop was held at once.
double longestLayoutStepMs()
{
    double longest = 0;
    QElapsedTimer sinceBusy;
    sinceBusy.start();
    while (sinceBusy.elapsed() < 300) {
        QElapsedTimer t;
        t.start();
        QApplication::processEvents();
        const double ms = t.nsecsElapsed() / 1e6;
        longest = std::max(longest, ms);
        if (ms > 1)
            sinceBusy.restart();
        QThread::msleep(1);
    }
    return longest;
}

// Each iteration fills the editor, lets it show what it was given and reports that time; items
// are what the row counts its work in.
void measureShowing(benchmark::State& state, const std::function<void(TRichTextEditor&)>& show, int items,
                    int expectedCharacters, bool fromEmpty = true)
{
    TRichTextEditor& e = editor(); // made before the clock runs
    double rest = 0;
    double shown = 0;
    double step = 0;
    for (auto _ : state) {
        if (fromEmpty) {
            e.SetContent(QString());
            QApplication::processEvents();
        }
        QElapsedTimer t;
        t.start();
        show(e);
        QApplication::processEvents(); // the editor shows what it was given
        const double seconds = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        shown += seconds;
        if (e.Editor->document()->characterCount() < expectedCharacters) {
            state.SkipWithError("the notes were not shown");
            return;
        }
        if (fromEmpty)
            step = std::max(step, longestLayoutStepMs());
        else
            rest += restOfLayoutMs();
    }
    const double n = double(state.iterations());
    if (fromEmpty)
        state.counters["step_ms"] = step;
    else
        state.counters["rest_ms"] = rest / n;
    state.counters["us_per_item"] = shown * 1e6 / n / items;
}

void BM_Notes_SetContent(benchmark::State& state)
{
    const QByteArray rtf = rtfNotes(int(state.range(0)), state.range(1) != 0);
    const QString notes = Cp1252::toUnicode(rtf); // as the project keeps them
    measureShowing(state, [&](TRichTextEditor& e) { e.SetContent(notes); }, int(state.range(0)), int(rtf.size() / 4),
                   false);
    state.counters["rtf_KB"] = rtf.size() / 1024.0;
}

void BM_Reference_SetHtml(benchmark::State& state)
{
    const QString html = htmlNotes(int(state.range(0)), state.range(1) != 0);
    measureShowing(
        state,
        [&](TRichTextEditor& e) {
            e.Editor->setHtml(html);
            e.Editor->moveCursor(QTextCursor::Start);
        },
        int(state.range(0)), 0, false);
}

void BM_Notes_List(benchmark::State& state)
{
    const int items = int(state.range(0));
    const QByteArray rtf = bench::rtfList(items);
    const QString notes = Cp1252::toUnicode(rtf);
    measureShowing(state, [&](TRichTextEditor& e) { e.SetContent(notes); }, items, items * 20);
    state.counters["rtf_KB"] = rtf.size() / 1024.0;
}

void BM_Reference_ListAsParagraphs(benchmark::State& state)
{
    const int items = int(state.range(0));
    const QString html = htmlListAsParagraphs(items);
    measureShowing(
        state,
        [&](TRichTextEditor& e) {
            e.Editor->setHtml(html);
            e.Editor->moveCursor(QTextCursor::Start);
        },
        items, items * 20);
}

void BM_Notes_Looks(benchmark::State& state)
{
    int characters = 0;
    const QByteArray rtf = bench::rtfLooks(int(state.range(0)), state.range(1) != 0, &characters);
    const QString notes = Cp1252::toUnicode(rtf);
    measureShowing(state, [&](TRichTextEditor& e) { e.SetContent(notes); }, characters, characters);
}

void BM_Reference_LooksAsPlainLines(benchmark::State& state)
{
    int characters = 0;
    bench::rtfLooks(int(state.range(0)), state.range(1) != 0, &characters);
    const QString text = plainLines(characters, state.range(1) != 0);
    measureShowing(
        state,
        [&](TRichTextEditor& e) {
            e.Editor->setPlainText(text);
            e.Editor->moveCursor(QTextCursor::Start);
        },
        characters, characters);
}

const std::vector<int64_t>& toggleCounts()
{
    static const std::vector<int64_t> counts = bench::sizes({1000, 4000, 16000, 120000});
    return counts;
}

const std::vector<int64_t>& listItems()
{
    static const std::vector<int64_t> counts = bench::sizes({2000, 5000, 20000});
    return counts;
}

const std::vector<int64_t>& looksKilobytes()
{
    static const std::vector<int64_t> sizes = bench::sizes({50, 200, 2000});
    return sizes;
}

// Both sides of a pair run the same rows, each alone, five times.
void timedOnce(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(bench::repetitions(5))
        ->ReportAggregatesOnly(true);
}

void notesRows(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({toggleCounts(), {0, 1}})->ArgNames({"toggles", "paragraphs"});
    timedOnce(b);
}

void listRows(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({listItems()})->ArgNames({"items"});
    timedOnce(b);
}

void looksRows(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({looksKilobytes(), {1, 0}})->ArgNames({"KB", "words"});
    timedOnce(b);
}

BENCHMARK(BM_Notes_SetContent)->Apply(notesRows);
BENCHMARK(BM_Reference_SetHtml)->Apply(notesRows);
BENCHMARK(BM_Notes_List)->Apply(listRows);
BENCHMARK(BM_Reference_ListAsParagraphs)->Apply(listRows);
BENCHMARK(BM_Notes_Looks)->Apply(looksRows);
BENCHMARK(BM_Reference_LooksAsPlainLines)->Apply(looksRows);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char*> args = bench::quickArgs(argc, argv);
    if (!bench::initialize(args))
        return 1;
    std::vector<std::pair<std::string, std::string>> pairs;
    auto pair = [&](const char* measured, const char* reference, const std::string& args) {
        pairs.emplace_back(measured + args + "/manual_time", reference + args + "/manual_time");
    };
    for (int64_t n : toggleCounts())
        for (const char* p : {"0", "1"})
            pair("BM_Notes_SetContent", "BM_Reference_SetHtml", "/toggles:" + std::to_string(n) + "/paragraphs:" + p);
    for (int64_t n : listItems())
        pair("BM_Notes_List", "BM_Reference_ListAsParagraphs", "/items:" + std::to_string(n));
    for (int64_t kb : looksKilobytes())
        for (const char* w : {"1", "0"})
            pair("BM_Notes_Looks", "BM_Reference_LooksAsPlainLines", "/KB:" + std::to_string(kb) + "/words:" + w);
    bench::MedianRatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
