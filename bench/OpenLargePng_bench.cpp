// Opening a 20000 x 20000 gray PNG (a whole core scanned in gray) into a new project while a 10 ms
// timer runs on the window's thread: the longest wait of that timer (the window answers within
// 100 ms, or not), the time beside the toolkit's own decode of the same file, and the peak memory
// beside the 24-bit pixels; and the same picture arriving from the scanner (in memory, as the
// scanner layer delivers a gray scan) added to a project the same way. Each measurement runs in a
// fresh process, so its peak memory (maxrss) is its own; program and reference alternate, and the
// figures are medians. The file is made on first use and kept in the temporary folder. Quick mode
// opens a 2500 x 2500 picture, once.
#include "BenchSupport.h"
#include "ChildMeasure.h"
#include "Quick.h"
#include "project/Settings.h"
#include "project/TStitchObject.h"
#include "workspace/TF_SMDI.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int Side = bench::quick() ? 2500 : 20000;
const int Runs = bench::repetitions(5);
constexpr int TickMs = 10;
constexpr int GoalMs = 100;

QString pngFile()
{
    return QDir::temp().filePath(QStringLiteral("jex4-bench-gray-%1.png").arg(Side));
}

qint64 pixelBytes()
{
    return qint64((Side * 24 + 31) / 32 * 4) * Side;
}

// Growth rings in gray: bands of slowly changing width, as on a sanded core.
QImage grayRings()
{
    QImage picture(Side, Side, QImage::Format_Grayscale8);
    if (picture.isNull())
        return picture;
    for (int y = 0; y < Side; ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < Side; ++x)
            row[x] = uchar(((x / (40 + x / 2000)) & 1) ? 90 : 170);
    }
    return picture;
}

bool makePng(const QString& name)
{
    if (QFileInfo(name).size() > 0)
        return true;
    const QImage picture = grayRings();
    if (picture.isNull())
        return false;
    QImageWriter writer(name, "png");
    writer.setQuality(0); // the smallest file
    return writer.write(picture);
}

// One measurement in this process, on the window's thread beside a 10 ms timer.
int measure(QApplication& app, const QString& mode, const QString& name)
{
    // A scan is in memory before it reaches the project: made before the measurement starts.
    const QImage scan = mode == QLatin1String("scan") ? grayRings() : QImage();
    return bench::measureOnWindowThread(app, TickMs, [&] {
        if (mode == QLatin1String("project")) {
            // The open command's road: a new window, the image read into it, fitted to the view.
            auto* w = new TF_SMDI;
            w->resize(1200, 800);
            if (w->LoadImage(name, true) != 0 || w->StitchList.empty() || w->StitchList[0]->Width != Side)
                return false;
            w->SmoothDraw(true); // the first showing builds the zoomed copy
            return true;
        }
        if (mode == QLatin1String("scan")) {
            // The scan command's road into a new project: the scan added, fitted, shown.
            auto* w = new TF_SMDI;
            w->resize(1200, 800);
            if (scan.isNull() || w->LoadImageFromHandle(scan) != 1 || w->StitchList[0]->Width != Side)
                return false;
            w->FitToScreen();
            w->SmoothDraw(true);
            return true;
        }
        if (mode == QLatin1String("toolkit"))
            return !QImageReader(name, "png").read().isNull();
        return false;
    });
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::numbersInC(); // the measuring child prints its figures for this process to read
    ApplyAbsentSettingDefaults();
    QImageReader::setAllocationLimit(0);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--measure"))
        return measure(app, args[2], args[3]);
    if (args.size() == 3 && args[1] == QLatin1String("--make"))
        return makePng(args[2]) ? 0 : 1;

    const QString name = pngFile();
    if (!bench::madeByChild(args[0], name))
        return 1;
    std::printf("%d x %d gray PNG, %.2f MB, %.2f GB of 24-bit pixels; %d runs each, alternating, medians\n", Side,
                Side, QFileInfo(name).size() / 1e6, pixelBytes() / 1e9, Runs);
    std::vector<double> seconds, peaks, waits, ratios, toolkitSeconds, scanSeconds, scanPeaks, scanWaits;
    for (int i = 0; i < Runs; ++i) {
        const bench::Figures project = bench::once(args[0], QStringLiteral("project"), name);
        const bench::Figures toolkit = bench::once(args[0], QStringLiteral("toolkit"), name);
        const bench::Figures scan = bench::once(args[0], QStringLiteral("scan"), name);
        if (project.seconds <= 0 || toolkit.seconds <= 0 || scan.seconds <= 0)
            return 1;
        scanSeconds.push_back(scan.seconds);
        scanPeaks.push_back(scan.peakBytes);
        scanWaits.push_back(scan.longestMs);
        seconds.push_back(project.seconds);
        peaks.push_back(project.peakBytes);
        waits.push_back(project.longestMs);
        toolkitSeconds.push_back(toolkit.seconds);
        ratios.push_back(project.seconds / toolkit.seconds);
    }
    std::printf("%-44s %10.3f s   longest wait of a %d ms timer %7.0f ms   peak %6.2f GiB\n", "open into a project",
                bench::median(seconds), TickMs, bench::median(waits), bench::median(peaks) / (1 << 30));
    std::printf("%-44s %10.3f s   longest wait of a %d ms timer %7.0f ms   peak %6.2f GiB\n",
                "the same picture scanned into a project", bench::median(scanSeconds), TickMs, bench::median(scanWaits),
                bench::median(scanPeaks) / (1 << 30));
    std::printf("%-44s %10.3f s\n", "the toolkit's decode to 8-bit gray (reference)", bench::median(toolkitSeconds));
    std::printf("ratio longest timer wait / %d ms goal = %.2fx\n", GoalMs, bench::median(waits) / GoalMs);
    std::printf("ratio peak memory / 24-bit pixels = %.2fx\n", bench::median(peaks) / pixelBytes());
    std::printf("ratio scan's longest timer wait / %d ms goal = %.2fx\n", GoalMs, bench::median(scanWaits) / GoalMs);
    std::printf("ratio scan's peak memory beyond the scan / 24-bit pixels = %.2fx\n", bench::median(scanPeaks) / pixelBytes());
    std::printf("ratio open into a project / toolkit decode = %.2fx\n", bench::median(ratios));
    return 0;
}
