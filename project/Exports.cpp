// Text of the ring-width and coordinate exports.
#include "project/Exports.h"

#include "platform/Delphi.h"
#include "project/Helpers.h"
#include "project/PathDistances.h"
#include "project/TJEXObject.h"
#include "project/TMeasurementData.h"

#include <memory>
#include <vector>

namespace {

// One shared space string, used as the default separator and twice between the Tucson identifier
// and the ring number.
const QString kSpace = QStringLiteral(" ");

// The number, filled on the left up to the width; a longer one is written whole, so the field
// only ever grows. Appended in place: an export writes hundreds of thousands of them.
void appendRightAligned(QString& out, int value, int width, QChar fill = QLatin1Char(' '))
{
    // Twelve slots fit the longest int text: ten digits plus a minus sign.
    char16_t digits[12];
    int count = 0;
    // Negating in unsigned arithmetic keeps the most negative int exact: -2147483648 gives a
    // magnitude of 2147483648 instead of overflowing.
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        // Digits are collected lowest first and written back in reverse by the last loop.
        digits[count++] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        digits[count++] = u'-'; // the fill goes before the sign, as rightJustified puts it
    // Example: value -42, width 5, fill '0' collects "2", "4", "-" (count 3), adds two '0', then
    // writes "00-42".
    for (int i = count; i < width; ++i)
        out += fill;
    while (count > 0)
        out += QChar(digits[--count]);
}

QString rightAligned(int value, int width, QChar fill = QLatin1Char(' '))
{
    QString text;
    // Eleven characters hold any int, so the append does not reallocate even when width is small.
    text.reserve(qMax(width, 11));
    appendRightAligned(text, value, width, fill);
    return text;
}

} // namespace

// Pairs each measurement record with the measurement point at the same position. The guard stops
// at the record count, so any points beyond it get no exact value, and records without a point
// keep 0.0.
QVector<RingValue> ringValues(const TPath& path, int units, int dpi)
{
    std::vector<std::unique_ptr<TMeasurementData>> records;
    CollectMeasurementData(path, records, [units, dpi](double pixels) { return PixelsToUnit(pixels, units, dpi); });
    QVector<RingValue> values;
    values.reserve(qsizetype(records.size()));
    for (const auto& r : records)
        values.append(RingValue{r->UnitDistance, r->Info, 0.0});
    // The records hold rounded values only; walk the points in the same order for the exact ones.
    qsizetype i = 0;
    for (const auto& index : path.ObjectList)
        for (const auto& point : index->ObjectList)
            if (i < values.size())
                values[i++].exact = PixelsToUnit(point->distance, units, dpi);
    return values;
}

// Copies the rounded widths in order.
QVector<int> widthsOf(const QVector<RingValue>& values)
{
    QVector<int> widths;
    widths.reserve(values.size());
    for (const RingValue& v : values)
        widths.append(v.width);
    return widths;
}

QVector<double> exactWidthsOf(const QVector<RingValue>& values)
{
    QVector<double> widths;
    widths.reserve(values.size());
    for (const RingValue& v : values)
        widths.append(v.exact);
    return widths;
}

// Species, Location and Comment lines appear only when their field is non-empty. Data goes in
// blocks of ten: a block where any value has info gets one line per value, with ";;" and the info,
// and is not padded. Any other block is a single line of ten values, padded with 0. Example: 23
// plain values give lines of 10, 10 and 3 values plus seven 0; no values at all gives one line of
// ten 0.
QStringList heidelbergLines(const HeidelbergHeader& header, const QVector<RingValue>& values)
{
    QStringList lines;
    lines << QStringLiteral("HEADER:");
    lines << QStringLiteral("Keycode=") + header.keycode;
    if (!header.species.isEmpty())
        lines << QStringLiteral("Species=") + header.species;
    if (!header.location.isEmpty())
        lines << QStringLiteral("Location=") + header.location;
    if (!header.comment.isEmpty())
        lines << QStringLiteral("Comment=") + header.comment;
    const qsizetype n = values.size();
    lines << QStringLiteral("Length=") + QString::number(n);
    lines << QStringLiteral("DATA:Tree");

    // `a <= n`, not `a < n`: a count that is a multiple of ten gets a closing line of ten 0.
    for (qsizetype a = 0; a <= n; a += 10) {
        const qsizetype end = qMin(a + 10, n);
        bool commented = false;
        for (qsizetype i = a; i < end; ++i)
            commented = commented || !values[i].info.isEmpty();
        if (commented) {
            for (qsizetype i = a; i < end; ++i) {
                QString line = QStringLiteral("   ") + rightAligned(values[i].width, 3);
                if (!values[i].info.isEmpty())
                    line += QStringLiteral(";;") + values[i].info;
                lines << line;
            }
        } else {
            QString line;
            line.reserve(60);
            // Runs to a + 10, not end, so a short last block is filled out with zeros.
            for (qsizetype i = a; i < a + 10; ++i) {
                line += QLatin1String("   ");
                appendRightAligned(line, i < n ? values[i].width : 0, 3);
            }
            lines << line;
        }
    }
    return lines;
}

// The number keeps all its digits; the prefix is cut or padded with '0' to fill the rest of six
// characters. Example: "AB" and 12 give room 4, so "AB00" + "12" = "AB0012"; for 1234567 the room
// is 0 and the result is just "1234567".
QString tucsonIdentifier(const QString& prefix, int k)
{
    const QString number = QString::number(k);
    const qsizetype room = qMax<qsizetype>(0, 6 - number.size());
    return prefix.left(room).leftJustified(room, QLatin1Char('0')) + number;
}

// Each line is the identifier, two spaces, the first ring index zero-padded to four, then up to
// ten widths in six-character fields. The "   999" marker closes the data. Example: 23 widths give
// lines starting 0000, 0010 and 0020, and the last line holds three widths and the marker. With 20
// widths, a separate "0020   999" line follows.
QStringList tucsonLines(const QString& identifier, const QVector<int>& widths)
{
    const QString marker = QStringLiteral("   999");
    auto lineStart = [&identifier](qsizetype firstRing) {
        return identifier + kSpace + kSpace + rightAligned(int(firstRing), 4, QLatin1Char('0'));
    };
    QStringList lines;
    const qsizetype n = widths.size();
    for (qsizetype a = 0; a < n; a += 10) {
        QString line = lineStart(a);
        line.reserve(line.size() + 66);
        const qsizetype end = qMin(a + 10, n);
        for (qsizetype i = a; i < end; ++i)
            appendRightAligned(line, widths[i], 6);
        if (end == n && end - a < 10)
            line += marker;
        lines << line;
    }
    // A full last line (or no values at all) leaves the marker for a line of its own.
    if (n % 10 == 0)
        lines << lineStart(n) + marker;
    return lines;
}

int asciiDecimals(int units)
{
    // Unit codes outside 0 to 7 get no decimals.
    static constexpr int decimals[8] = {3, 2, 1, 0, 4, 3, 2, 0}; // cm, mm, 1/10 mm, 1/100 mm, inch, ...
    return units >= 0 && units < 8 ? decimals[units] : 0;
}

QString asciiNumber(double value, int decimals)
{
    // Zero or negative decimals write the value rounded to a whole number with Round.
    if (decimals <= 0)
        return QString::number(Round(value));
    // QString::number ignores the locale: always a point.
    return QString::number(value, 'f', decimals);
}

QStringList asciiLines(const QString& name, const QVector<double>& widths, const AsciiOptions& options)
{
    QStringList lines;
    lines << name;
    // A valuesPerLine below 1 is treated as 1, which also avoids an endless empty line count.
    const int perLine = qMax(1, options.valuesPerLine);
    QString line;
    int onLine = 0;
    for (double w : widths) {
        const QString number = asciiNumber(w, options.decimals);
        // rightJustified only pads, so a number longer than fillLength is kept whole.
        line += options.fillLength > 0 ? number.rightJustified(options.fillLength, options.fill) : number;
        // With several values per line, the separator follows every value, the line's last one
        // included. With one value per line, no separator is written.
        if (perLine > 1)
            line += options.separator;
        if (++onLine == perLine) {
            lines << line;
            line.clear();
            onLine = 0;
        }
    }
    // Writes the final partial line. Example: seven values at three per line give lines of 3, 3
    // and 1 after the name line.
    if (onLine > 0)
        lines << line;
    return lines;
}

QString coordinateHeaderLine(const QString& separator)
{
    const QString& s = separator;
    return QStringLiteral("Type") + s + QStringLiteral("X") + s + QStringLiteral("Y") + s + QStringLiteral("Comment");
}

QStringList coordinateLines(const TPath& path, const CoordinateOptions& options)
{
    const QString& s = options.separator;
    auto pointLine = [&s](const char* type, const TJEXObject& o) {
        return QLatin1String(type) + s + QString::number(o.Pos.x()) + s + QString::number(o.Pos.y()) + s + o.Comment;
    };
    QStringList lines;
    // The first line is written even when empty, so the point lines start at the same line either
    // way.
    lines << (options.includePathName ? path.Name : QString());
    for (const auto& index : path.ObjectList) {
        if (options.indexPoints)
            lines << pointLine("I", *index);
        if (options.measurementPoints)
            for (const auto& m : index->ObjectList)
                lines << pointLine("M", *m);
    }
    return lines;
}

// The order matches the indices that separatorOf maps: tab, space, comma, empty.
QStringList separatorEntries()
{
    return {QStringLiteral("TAB (ASCII Code 9)"), QStringLiteral("SPC (ASCII Code 32)"),
            QStringLiteral("COMMA (ASCII Code 44)"), QStringLiteral("NULLSTRING")};
}

QString separatorOf(int entryIndex)
{
    switch (entryIndex) {
    case 0:
        return QStringLiteral("\t");
    case 2:
        return QStringLiteral(",");
    case 3:
        return QString();
    // Index 1 and any unknown index give a space.
    default:
        return kSpace;
    }
}

QStringList fillEntries()
{
    return {QStringLiteral("SPC (ASCII Code 32)"), QStringLiteral("ZERO (ASCII Code 48)")};
}

QChar fillOf(int entryIndex)
{
    // Index 1 gives a zero; index 0 and any other index give a space.
    return entryIndex == 1 ? QLatin1Char('0') : QLatin1Char(' ');
}

QStringList speciesCodes()
{
    // The string has no leading, trailing or doubled spaces, so the split yields no empty entries.
    return QStringLiteral(
               "ABAL ABAM ABBO ABCE ABCO ABLA ABMA ABNO ABPI ABPN ABPR ABSB ABSP ACSH ADHO ADUS AGAU ARAR ATCU "
               "ATSE AUCH CDBR CDLI CEAN CESP CMJA DABI DACO FAGR FICU FREX FRNI JGAU JUOC JUSC JUSP JUVI LADE "
               "LAGM LALA LALY LAOC LASI LIBI NOBE NODO NOGU NOME NOPB NOPD NOPU NOSO PCAB PCEN PCEX PCGL PCMA "
               "PCOM PCOR PCPU PCRU PCSI PHAL PHAS PHGL PHTR PIAL PIAR PIBA PIBN PIBR PICE PICM PICO PIEC PIED "
               "PIFL PIHA PIJE PILA PILE PILO PIMO PIMU PINI PIPE PIPI PIPN PIPO PIRE PIRI PISF PISP PIST PISY "
               "PLUV PSMA PSME QUAL QULY QUMA QUPE QUPR QURO QURU QUSP QUST QUVE TADI THOC THPL TSCA TSCR TSHE "
               "TSME WICE")
        .split(QLatin1Char(' '));
}
