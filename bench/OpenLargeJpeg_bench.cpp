// Opening a 47244 x 9449 JPEG (a whole core scanned at high resolution) into a new project, beside
// libjpeg-turbo's own decode of the same file, while a 10 ms timer runs on the window's thread.
// Each measurement runs in a fresh process, so its peak memory (maxrss) is that measurement's
// alone; program and reference alternate, five runs of each, and the figures are medians (the
// ratio is the median of each pair's). The file is made by the benchmark on first use and kept in
// the temporary folder. Quick mode opens one eighth of the width and height, once.
#include "BenchSupport.h"
#include "ChildMeasure.h"
#include "Quick.h"
#include "image/FastJPG.h"
#include "image/TFastDIB.h"
#include "project/Helpers.h"
#include "project/Settings.h"
#include "project/TStitchObject.h"
#include "workspace/TF_SMDI.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const int Width = bench::quick() ? 47244 / 8 : 47244;
const int Height = bench::quick() ? 9449 / 8 : 9449;
constexpr int Quality = 90;
const int Runs = bench::repetitions(5);

QString jpegFile()
{
    return QDir::temp().filePath(QStringLiteral("jex4-bench-%1x%2-q%3.jpg").arg(Width).arg(Height).arg(Quality));
}

qint64 pixelBytes()
{
    return qint64((Width * 24 + 31) / 32 * 4) * Height;
}

bool makeJpeg(const QString& name)
{
    if (QFileInfo(name).size() > 0)
        return true;
    TFastDIB image;
    image.UseGDI = false;
    image.SetSize(Width, Height, 24);
    if (!image.Bits)
        return false;
    bench::fillScan(image, Width, Height, 3);
    TFastJPG jpg;
    jpg.AttachImage(&image);
    jpg.Props.Quality = Quality;
    return jpg.SaveFile(name) == 0;
}

// One measurement in this process, on the window's thread beside a 10 ms timer.
int measure(QApplication& app, const QString& mode, const QString& name)
{
    return bench::measureOnWindowThread(app, 10, [&] {
        if (mode == QLatin1String("project")) {
            // The open command's road: a new window, the image read into it, fitted to the view.
            auto* w = new TF_SMDI;
            w->resize(1200, 800);
            if (w->LoadImage(name, true) != 0 || w->StitchList.empty() || w->StitchList[0]->Width != Width)
                return false;
            w->SmoothDraw(true); // the first showing builds the zoomed copy
            return true;
        }
        if (mode == QLatin1String("libjpeg")) {
            QFile f(name);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            bench::referenceDecode(f.readAll());
            return true;
        }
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
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--measure"))
        return measure(app, args[2], args[3]);
    if (args.size() == 3 && args[1] == QLatin1String("--make"))
        return makeJpeg(args[2]) ? 0 : 1;

    const QString name = jpegFile();
    if (!bench::madeByChild(args[0], name))
        return 1;
    std::printf("%d x %d JPEG, %.1f MB, %.2f GB of 24-bit pixels; %d runs each, alternating, medians\n", Width, Height,
                QFileInfo(name).size() / 1e6, pixelBytes() / 1e9, Runs);
    std::vector<double> seconds, peaks, waits, refSeconds, refPeaks, ratios;
    for (int i = 0; i < Runs; ++i) {
        const bench::Figures project = bench::once(args[0], QStringLiteral("project"), name);
        const bench::Figures libjpeg = bench::once(args[0], QStringLiteral("libjpeg"), name);
        if (project.seconds <= 0 || libjpeg.seconds <= 0)
            return 1;
        seconds.push_back(project.seconds);
        peaks.push_back(project.peakBytes);
        waits.push_back(project.longestMs);
        refSeconds.push_back(libjpeg.seconds);
        refPeaks.push_back(libjpeg.peakBytes);
        ratios.push_back(project.seconds / libjpeg.seconds);
    }
    std::printf("%-40s %10.3f s   peak %6.2f GiB = %.2f bytes per pixel byte   longest wait of a 10 ms timer %.0f ms\n",
                "open into a project", bench::median(seconds), bench::median(peaks) / (1 << 30), bench::median(peaks) / pixelBytes(),
                bench::median(waits));
    std::printf("%-40s %10.3f s   peak %6.2f GiB = %.2f bytes per pixel byte\n", "libjpeg-turbo decode (reference)",
                bench::median(refSeconds), bench::median(refPeaks) / (1 << 30), bench::median(refPeaks) / pixelBytes());
    std::printf("ratio open into a project / libjpeg-turbo decode = %.2fx\n", bench::median(ratios));
    return 0;
}
