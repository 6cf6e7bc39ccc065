// Project notes opened into the shown notes editor, as opening a project or switching windows does
// (TRichTextEditor::SetContent and the events that follow, until the editor shows them): words that
// toggle bold n times (1,000 to 120,000 toggles, 13 KB to 2 MB of RTF), either in one paragraph or
// in paragraphs of twenty toggles. Reference: the toolkit's own QTextEdit::setHtml of the same text
// with the same bold runs into the same editor. A ratio that stays flat as the notes grow means the
// reader is linear in their size. Besides the time, rest_ms is what the editor then lays out in
// the background (notes in paragraphs are laid out a screen first, the rest as the program idles).
#include "workspace/TRichTextEditor.h"

#include "MedianRatio.h"

#include "platform/Cp1252.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTextDocument>

#include <benchmark/benchmark.h>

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

void BM_Notes_SetContent(benchmark::State& state)
{
    const QByteArray rtf = rtfNotes(int(state.range(0)), state.range(1) != 0);
    const QString notes = Cp1252::toUnicode(rtf); // as the project keeps them
    TRichTextEditor& e = editor(); // made before the clock runs
    double rest = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        e.SetContent(notes);
        QApplication::processEvents(); // the editor shows what it was given
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        if (e.Editor->document()->characterCount() < rtf.size() / 4) {
            state.SkipWithError("the notes were not shown");
            break;
        }
        rest += restOfLayoutMs();
    }
    state.counters["rtf_KB"] = rtf.size() / 1024.0;
    state.counters["rest_ms"] = rest / double(state.iterations());
}

void BM_Reference_SetHtml(benchmark::State& state)
{
    const QString html = htmlNotes(int(state.range(0)), state.range(1) != 0);
    TRichTextEditor& e = editor();
    double rest = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        e.Editor->setHtml(html);
        e.Editor->moveCursor(QTextCursor::Start);
        QApplication::processEvents();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        rest += restOfLayoutMs();
    }
    state.counters["rest_ms"] = rest / double(state.iterations());
}

const std::vector<int64_t>& toggleCounts()
{
    static const std::vector<int64_t> counts = bench::sizes({1000, 4000, 16000, 120000});
    return counts;
}

// Both sides run the same rows, each alone, five times.
void notesRows(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({toggleCounts(), {0, 1}})
        ->ArgNames({"toggles", "paragraphs"})
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(bench::repetitions(5))
        ->ReportAggregatesOnly(true);
}
BENCHMARK(BM_Notes_SetContent)->Apply(notesRows);
BENCHMARK(BM_Reference_SetHtml)->Apply(notesRows);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char*> args = bench::quickArgs(argc, argv);
    if (!bench::initialize(args))
        return 1;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int64_t n : toggleCounts())
        for (const char* p : {"0", "1"}) {
            const std::string args = "/toggles:" + std::to_string(n) + "/paragraphs:" + p + "/manual_time";
            pairs.emplace_back("BM_Notes_SetContent" + args, "BM_Reference_SetHtml" + args);
        }
    bench::MedianRatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
