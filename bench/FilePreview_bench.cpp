// The file manager's preview of a hostile run-length BMP: 118 bytes, 16 colours and no pixel data,
// whose header claims 8 x 16,322,560 pixels. Beside it the preview of the same file claiming one
// row, which is all such a file can show. Each preview runs on the window's thread beside a 10 ms
// timer, in a fresh process, so its peak memory (maxrss) and the longest wait of the timer are its
// own; the two alternate, and the figures are medians.
#include "ChildMeasure.h"
#include "Quick.h"
#include "project/Settings.h"
#include "workspace/TF_Preview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstdio>
#include <vector>

namespace {

constexpr quint32 HostileRows = 16'322'560;
const int Runs = bench::repetitions(7);

QString bmpFile(quint32 rows)
{
    return QDir::temp().filePath(QStringLiteral("jex4-bench-preview-rle4-%1.bmp").arg(rows));
}

// A 4-bit run-length BMP of 8 columns: the headers and the colour table, then nothing.
bool makeBmp(const QString& name, quint32 rows)
{
    QByteArray b(14 + 40 + 16 * 4, '\0');
    auto* p = reinterpret_cast<uchar*>(b.data());
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(quint32(b.size()), p + 2);
    qToLittleEndian<quint32>(quint32(b.size()), p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(8, p + 18);
    qToLittleEndian<qint32>(qint32(rows), p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(4, p + 28);
    qToLittleEndian<quint32>(2, p + 30); // run-length at 4 bits
    for (int i = 0; i < 16; ++i)
        p[54 + 4 * i] = p[55 + 4 * i] = p[56 + 4 * i] = uchar(i * 17);
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

int measure(QApplication& app, const QString& name)
{
    return bench::measureOnWindowThread(app, 10, [&] {
        TF_Preview preview;
        preview.ApplyFilename(name);
        return true; // shown or not: the wait is what counts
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
        return measure(app, args[3]);

    const QString hostile = bmpFile(HostileRows), oneRow = bmpFile(1);
    if (!makeBmp(hostile, HostileRows) || !makeBmp(oneRow, 1))
        return 1;
    std::printf("preview of a 118-byte 4-bit run-length BMP claiming 8 x %u pixels, beside the same file claiming "
                "one row; %d runs each, alternating, medians\n",
                HostileRows, Runs);
    std::vector<double> seconds, peaks, waits, refSeconds, refPeaks, ratios;
    for (int i = 0; i < Runs; ++i) {
        const bench::Figures claimed = bench::once(args[0], QStringLiteral("preview"), hostile);
        const bench::Figures one = bench::once(args[0], QStringLiteral("preview"), oneRow);
        if (claimed.seconds <= 0 || one.seconds <= 0)
            return 1;
        seconds.push_back(claimed.seconds);
        peaks.push_back(claimed.peakBytes);
        waits.push_back(claimed.longestMs);
        refSeconds.push_back(one.seconds);
        refPeaks.push_back(one.peakBytes);
        ratios.push_back(claimed.seconds / one.seconds);
    }
    std::printf("%-46s %9.4f s   peak %8.1f MiB   longest wait of a 10 ms timer %.0f ms\n",
                "preview of the file claiming 16 million rows", bench::median(seconds), bench::median(peaks) / (1 << 20),
                bench::median(waits));
    std::printf("%-46s %9.4f s   peak %8.1f MiB\n", "preview of the file claiming one row (reference)",
                bench::median(refSeconds), bench::median(refPeaks) / (1 << 20));
    std::printf("ratio preview claiming 16 million rows / claiming one row = %.2fx\n", bench::median(ratios));
    return 0;
}
