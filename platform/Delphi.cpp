// Number texts are built from a decimal digit string (value = 0.d1d2... x 10^exponent) so that
// rounding happens on decimal digits, half away from zero, as the program's texts expect.
#include "platform/Delphi.h"

#include "platform/HexDigit.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The message reaches what() as UTF-8, through QString::toStdString.
EConvertError::EConvertError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// --- Integer arithmetic -----------------------------------------------------------------------

namespace {

// Converts a rounded or truncated double to T without an overflowing cast: NaN gives 0, and
// anything at or beyond a limit gives that limit, so saturate<int>(3e9) is 2147483647.
template <typename T>
T saturate(double value)
{
    if (std::isnan(value))
        return 0;
    // Both limits are exact as doubles for int; for 64 bits the upper one rounds up to 2^63.
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (value <= lo)
        return std::numeric_limits<T>::min();
    // For qint64 hi is 2^63 itself, so a value of exactly 2^63 stops here and never reaches a cast
    // it would overflow.
    if (value >= hi)
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

} // namespace

// nearbyint follows the current rounding mode, by default ties to even: Round(2.5) is 2 and
// Round(3.5) is 4.
int Round(double value)
{
    return saturate<int>(std::nearbyint(value));
}

qint64 Round64(double value)
{
    return saturate<qint64>(std::nearbyint(value));
}

// Toward zero: Trunc(-2.7) is -2.
int Trunc(double value)
{
    return saturate<int>(std::trunc(value));
}

qint64 Trunc64(double value)
{
    return saturate<qint64>(std::trunc(value));
}

double Int(double value)
{
    return std::trunc(value);
}

// The fraction keeps the value's sign: Frac(-2.75) is -0.75.
double Frac(double value)
{
    return value - std::trunc(value);
}

// a * b / c with the product in 64 bits, so MulDiv(100000, 100000, 1000) gives 10000000 without
// overflow; a zero divisor and a result outside ±2147483647 both give -1.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    qint64 product = static_cast<qint64>(a) * b;
    qint64 divisor = c;
    // A negative divisor moves its sign to the product, so the rounding below always sees a
    // positive divisor.
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    // Adding half the divisor before the truncating division rounds halves away from zero.
    const qint64 half = divisor / 2;
    // Example: 7 / 2 becomes (7 + 1) / 2 = 4, and -7 / 2 becomes (-7 - 1) / 2 = -4.
    const qint64 result = (product >= 0 ? product + half : product - half) / divisor;
    if (result > 2147483647 || result < -2147483647)
        return -1;
    return static_cast<int>(result);
}

// --- Decimal digits -----------------------------------------------------------------------------

namespace {

// A finite value as sign, significant digits and exponent: 123.45 is digits "12345" with exponent
// 3, and 0.005 is "5" with exponent -2.
struct Decimal {
    bool negative = false;
    QByteArray digits; // no leading or trailing zeros; empty for zero
    int exponent = 0;  // value = 0.digits x 10^exponent
    bool isZero() const { return digits.isEmpty(); }
};

void stripTrailingZeros(Decimal& d)
{
    while (!d.digits.isEmpty() && d.digits.back() == '0')
        d.digits.chop(1);
}

// The value with `significant` (1..17) digits, correctly rounded. Not printf: its decimal mark
// follows the process's locale, and under a decimal comma the comma would end up among the digits.
Decimal toDecimal(double value, int significant)
{
    Decimal d;
    d.negative = std::signbit(value);
    // to_chars writes "d.ddd...e±XX" with `significant` digits and is given one byte less so the
    // terminator fits; 123.45 at 15 digits gives "1.23450000000000e+02".
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific,
                                         significant - 1);
    Q_ASSERT(ec == std::errc());
    *end = '\0';
    const char* e = std::strchr(buf, 'e');
    // The dot is dropped to keep only digits; the scientific exponent is one below Decimal's,
    // hence the + 1 further down (e+02 becomes 3).
    for (const char* p = buf; p < e; ++p) {
        if (*p != '.')
            d.digits.append(*p);
    }
    d.exponent = std::atoi(e + 1) + 1;
    // Zero strips down to no digits, the isZero form; a negative zero keeps negative set, which
    // withSign ignores.
    stripTrailingZeros(d);
    if (d.digits.startsWith('0')) // only for zero: "0.000e+00"
        d.digits.clear();
    return d;
}

// The digits the conversion starts from: 15 hide the binary noise of a double (2.675 stays
// 2.67500...), more are used only when the caller asks for them.
int baseDigits(int precision)
{
    // Example: precision 16 asks for 16 digits, and 18 is capped at 17, the most a double needs to
    // round-trip.
    return precision <= 15 ? 15 : std::min(precision, 17);
}

// Keeps `count` significant digits, rounding half away from zero; count <= 0 rounds at (or above)
// the first digit.
void roundDigits(Decimal& d, int count)
{
    // Nothing to do for zero or when the digits already fit.
    if (d.isZero() || count >= d.digits.size())
        return;
    // A negative count rounds above the first digit's place, which gives zero in every case.
    if (count < 0) {
        d.digits.clear();
        return;
    }
    // Example: "12995" to 3 digits sees '9' at index 3, cuts to "129", carries through the 9 to
    // "130" and strips that to "13", the exponent unchanged.
    const bool up = d.digits[count] >= '5';
    d.digits.truncate(count);
    if (up) {
        int i = count - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            d.digits[i] = static_cast<char>(d.digits[i] + 1);
        } else {
            d.digits = "1";
            ++d.exponent;
        }
    }
    stripTrailingZeros(d);
}

// Positions past the digits, or before them, read as '0': digits "12" with exponent 4 read out as
// 1200.
QChar digitAt(const Decimal& d, int index)
{
    return index >= 0 && index < d.digits.size() ? QChar::fromLatin1(d.digits[index]) : QLatin1Char('0');
}

// Example: (-5, false, 2) gives "-05" and (3, true, 0) gives "+3".
QString exponentText(int exponent, bool alwaysSign, int minDigits)
{
    QString s = QString::number(std::abs(exponent));
    if (s.size() < minDigits)
        s.prepend(QString(minDigits - s.size(), QLatin1Char('0')));
    if (exponent < 0)
        s.prepend(QLatin1Char('-'));
    else if (alwaysSign)
        s.prepend(QLatin1Char('+'));
    return s;
}

// A zero result never gets a minus, so -0.0 or a value rounded away prints as plain zero.
QString withSign(const Decimal& d, QString text)
{
    if (d.negative && !d.isZero())
        text.prepend(QLatin1Char('-'));
    return text;
}

// Digits already rounded to the wanted precision; trailing zeros are not shown.
QString generalText(const Decimal& d, int precision, int expDigits)
{
    if (d.isZero())
        return QStringLiteral("0");
    QString s;
    // Scientific once the exponent leaves -3..precision: at precision 5, 1234567 rounds to "12346"
    // with exponent 7 and prints 1.2346E6; 0.0001 stays 0.0001, but 0.00001 prints 1E-5.
    if (d.exponent > precision || d.exponent < -3) {
        s += QChar::fromLatin1(d.digits[0]);
        if (d.digits.size() > 1)
            s += QLatin1Char('.') + QString::fromLatin1(d.digits.mid(1));
        s += QLatin1Char('E') + exponentText(d.exponent - 1, false, expDigits);
    } else if (d.exponent <= 0) {
        // At exponent 0 or below, zeros fill between the point and the first digit: exponent -2
        // gives "0.00" and then the digits.
        s = QStringLiteral("0.") + QString(-d.exponent, QLatin1Char('0')) + QString::fromLatin1(d.digits);
    } else {
        // When the exponent reaches past the digits, digitAt pads with zeros: "12" at exponent 4
        // gives 1200 and no point.
        for (int i = 0; i < d.exponent; ++i)
            s += digitAt(d, i);
        if (d.digits.size() > d.exponent)
            s += QLatin1Char('.') + QString::fromLatin1(d.digits.mid(d.exponent));
    }
    return withSign(d, s);
}

// Puts a comma before each group of three digits counted from the right: "1234567" becomes
// "1,234,567".
QString groupThousands(const QString& integer)
{
    QString s;
    const int n = integer.size();
    for (int i = 0; i < n; ++i) {
        s += integer[i];
        const int left = n - 1 - i;
        if (left > 0 && left % 3 == 0)
            s += QLatin1Char(',');
    }
    return s;
}

QString fixedText(const Decimal& d, int decimals, bool thousands)
{
    QString integer;
    // Values below 1 show a single 0 before the point.
    if (d.isZero() || d.exponent <= 0) {
        integer = QStringLiteral("0");
    } else {
        for (int i = 0; i < d.exponent; ++i)
            integer += digitAt(d, i);
    }
    QString s = thousands ? groupThousands(integer) : integer;
    if (decimals > 0) {
        s += QLatin1Char('.');
        // Fraction digits are read from the exponent onward; for 0.05 (digits "5", exponent -1),
        // index -1 gives '0' and index 0 gives '5'.
        for (int i = 0; i < decimals; ++i)
            s += d.isZero() ? QLatin1Char('0') : digitAt(d, d.exponent + i);
    }
    return withSign(d, s);
}

// Always `precision` digits and a signed exponent: 1234.5 at precision 3 with 2 exponent digits
// gives 1.23E+03, and zero gives 0.00E+00.
QString exponentFormText(const Decimal& d, int precision, int expDigits)
{
    QString s;
    s += d.isZero() ? QLatin1Char('0') : digitAt(d, 0);
    if (precision > 1) {
        s += QLatin1Char('.');
        for (int i = 1; i < precision; ++i)
            s += digitAt(d, i);
    }
    s += QLatin1Char('E') + exponentText(d.isZero() ? 0 : d.exponent - 1, true, expDigits);
    return withSign(d, s);
}

} // namespace

// --- Numbers to text --------------------------------------------------------------------------

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    // NaN and infinities are answered here, since Decimal has no form for them.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    precision = std::clamp(precision, 1, 18);
    // The digits start at 15 or more before rounding to precision, so 2.675 at precision 3 rounds
    // from 2.67500... to 2.68.
    Decimal d = toDecimal(value, baseDigits(precision));
    switch (format) {
    case ffGeneral:
        roundDigits(d, precision);
        return generalText(d, precision, std::clamp(digits, 0, 4));
    case ffExponent:
        roundDigits(d, precision);
        return exponentFormText(d, precision, std::clamp(digits, 0, 4));
    case ffFixed:
    case ffNumber:
        digits = std::clamp(digits, 0, 18);
        // Rounds at `digits` places after the point but keeps no more than `precision` significant
        // digits: 3.14159 with 2 digits keeps "314" and prints 3.14.
        roundDigits(d, std::min(precision, d.exponent + digits));
        // More integer digits than precision allows: 1e20 at precision 15 falls back to the
        // general form, 1E20.
        if (!d.isZero() && d.exponent > precision)
            return generalText(d, precision, 0);
        return fixedText(d, digits, format == ffNumber);
    }
    return QString();
}

// Writes into `out` with no terminator and returns the count of characters, laid out as
// generalText lays out precision 15 with no minimum exponent digits.
int FloatToStrBytes(double value, char* out)
{
    const auto put = [out](const char* text) {
        const int n = int(std::strlen(text));
        std::memcpy(out, text, size_t(n));
        return n;
    };
    if (std::isnan(value))
        return put("NAN");
    if (std::isinf(value))
        return put(value < 0 ? "-INF" : "INF");
    // Fifteen significant digits, as toDecimal takes them: "d.dddddddddddddde+xx".
    char buf[40];
    // Fourteen digits after the point make fifteen significant digits, which digits[16] holds.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    Q_ASSERT(ec == std::errc());
    const char* e = static_cast<const char*>(std::memchr(buf, 'e', size_t(end - buf)));
    char digits[16];
    int count = 0;
    for (const char* p = buf; p < e; ++p)
        if (*p != '.')
            digits[count++] = *p;
    while (count > 0 && digits[count - 1] == '0')
        --count;
    // All zeros, for 0.0 and -0.0 alike, give "0" with no sign.
    if (count == 0)
        return put("0");
    int exponent = 0; // value = 0.digits x 10^exponent, as in Decimal
    // The exponent's digits start after 'e' and its sign; the + 1 turns d.ddd × 10^n into 0.dddd ×
    // 10^(n+1).
    for (const char* p = e + 2; p < end; ++p)
        exponent = exponent * 10 + (*p - '0');
    exponent = (e[1] == '-' ? -exponent : exponent) + 1;

    char* o = out;
    if (std::signbit(value))
        *o++ = '-';
    if (exponent > 15 || exponent < -3) {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            std::memcpy(o, digits + 1, size_t(count - 1));
            o += count - 1;
        }
        *o++ = 'E';
        const int shown = exponent - 1;
        if (shown < 0)
            *o++ = '-';
        // The exponent has no '+' and no leading zeros: 1e20 gives 1E20, 1e-5 gives 1E-5.
        o = std::to_chars(o, o + 8, std::abs(shown)).ptr;
    } else if (exponent <= 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -exponent; ++i)
            *o++ = '0';
        std::memcpy(o, digits, size_t(count));
        o += count;
    } else {
        // Digits run out before the point for values like 1200 ("12", exponent 4), and zeros fill
        // the rest.
        for (int i = 0; i < exponent; ++i)
            *o++ = i < count ? digits[i] : '0';
        if (count > exponent) {
            *o++ = '.';
            std::memcpy(o, digits + exponent, size_t(count - exponent));
            o += count - exponent;
        }
    }
    return int(o - out);
}

QString FloatToStr(double value)
{
    char text[FloatToStrChars];
    return QString::fromLatin1(text, FloatToStrBytes(value, text));
}

namespace {

// One section of a FormatFloat picture, as far as the digits are concerned.
struct FloatPicture {
    int placeholders = 0;  // '0' and '#' outside the exponent
    int decimalIndex = -1; // placeholders before the first '.'
    int firstZero = -1;    // index of the first '0' placeholder
    int lastZeroEnd = 0;   // index after the last '0' placeholder
    bool thousands = false;
    bool scientific = false;
};

// Index after a quoted run starting at i (the quote itself at i).
int skipQuoted(const QString& s, int i)
{
    // A quote that is never closed runs to the end: for 'abc the result is the string's size.
    const QChar quote = s[i];
    ++i;
    while (i < s.size() && s[i] != quote)
        ++i;
    return std::min<int>(i + 1, s.size());
}

// Splits at each ';' outside quotes: "0.00;(0.00);'zero'" gives three sections, and a trailing ';'
// leaves an empty last one.
QStringList splitSections(const QString& format)
{
    QStringList sections;
    int start = 0;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            i = skipQuoted(format, i);
        } else if (c == QLatin1Char(';')) {
            sections << format.mid(start, i - start);
            start = ++i;
        } else {
            ++i;
        }
    }
    sections << format.mid(start);
    return sections;
}

// An E counts as an exponent only when a sign follows it; a bare E is literal text.
bool isExponentAt(const QString& s, int i)
{
    return (s[i] == QLatin1Char('E') || s[i] == QLatin1Char('e')) && i + 1 < s.size()
        && (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'));
}

// Example: "#,##0.00" gives 6 placeholders, decimalIndex 4, firstZero 3, lastZeroEnd 6 and
// thousands set.
FloatPicture parsePicture(const QString& s)
{
    FloatPicture p;
    for (int i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            i = skipQuoted(s, i);
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (c == QLatin1Char('0')) {
                if (p.firstZero < 0)
                    p.firstZero = p.placeholders;
                p.lastZeroEnd = p.placeholders + 1;
            }
            ++p.placeholders;
        } else if (c == QLatin1Char('.')) {
            // Only the first '.' is the point; later ones are passed over here.
            if (p.decimalIndex < 0)
                p.decimalIndex = p.placeholders;
        } else if (c == QLatin1Char(',')) {
            p.thousands = true;
        } else if (isExponentAt(s, i)) {
            p.scientific = true;
            // Skips the sign and the exponent's zeros so they are not counted as digit
            // placeholders.
            i += 2;
            while (i < s.size() && s[i] == QLatin1Char('0'))
                ++i;
            continue;
        }
        ++i;
    }
    // With no point, every placeholder is an integer one.
    if (p.decimalIndex < 0)
        p.decimalIndex = p.placeholders;
    return p;
}

QString formatSection(const QString& section, double magnitude, bool minus)
{
    const FloatPicture p = parsePicture(section);
    // For "#,##0.00": at least 1 integer digit, up to 2 fraction digits, and both of those always
    // shown.
    const int minInt = p.firstZero >= 0 && p.firstZero < p.decimalIndex ? p.decimalIndex - p.firstZero : 0;
    const int maxFrac = p.placeholders - p.decimalIndex;
    const int minFrac = std::max(0, p.lastZeroEnd - p.decimalIndex);

    QString intDigits;
    QString fracDigits;
    int exponent = 0;
    // Scientific: the placeholders give the significant digits and decimalIndex of them go before
    // the point, so "0.00E+00" with 1234.5 gives 1.23 and exponent 3.
    if (p.scientific) {
        const int precision = std::clamp(p.placeholders, 1, 18);
        Decimal d = toDecimal(magnitude, baseDigits(precision));
        roundDigits(d, precision);
        if (d.isZero()) {
            intDigits = QStringLiteral("0");
            fracDigits = QString(maxFrac, QLatin1Char('0'));
        } else {
            exponent = d.exponent - p.decimalIndex;
            for (int i = 0; i < p.decimalIndex; ++i)
                intDigits += digitAt(d, i);
            for (int i = 0; i < maxFrac; ++i)
                fracDigits += digitAt(d, p.decimalIndex + i);
        }
    } else {
        // Fixed: rounded to maxFrac places after the point; the integer part takes every digit it
        // has, however few placeholders there are.
        Decimal d = toDecimal(magnitude, 15);
        roundDigits(d, d.exponent + maxFrac);
        for (int i = 0; !d.isZero() && i < d.exponent; ++i)
            intDigits += digitAt(d, i);
        for (int i = 0; i < maxFrac; ++i)
            fracDigits += d.isZero() ? QLatin1Char('0') : digitAt(d, d.exponent + i);
    }
    if (intDigits.size() < minInt)
        intDigits.prepend(QString(minInt - intDigits.size(), QLatin1Char('0')));
    // Fraction zeros beyond the '0' placeholders are dropped: "0.##" with 1.5 leaves fraction "5",
    // and with 1.0 none, so no point is written either.
    while (fracDigits.size() > minFrac && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);

    const bool group = p.thousands && !p.scientific;
    QString out;
    // An integer digit at `pos` places left of the point, with the group separator after it.
    auto putIntDigit = [&](int pos) {
        // A '#' with no digit at its position prints nothing; minInt has already padded wherever a
        // '0' needs a digit.
        if (pos > intDigits.size())
            return;
        out += intDigits[intDigits.size() - pos];
        // Example: with "1234", the digit at pos 4 is followed by a comma, which gives 1,234.
        if (group && pos > 1 && (pos - 1) % 3 == 0)
            out += QLatin1Char(',');
    };
    int placeholder = 0;
    bool pointDone = false;
    for (int i = 0; i < section.size();) {
        const QChar c = section[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = skipQuoted(section, i);
            // Without a closing quote the literal runs to the section's end.
            const int closing = (end - 1 > i && section[end - 1] == c) ? end - 1 : end;
            out += section.mid(i + 1, closing - i - 1);
            i = end;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (placeholder < p.decimalIndex) {
                const int pos = p.decimalIndex - placeholder;
                // The first placeholder also writes the digits that have no placeholder of their
                // own: 12345 in "00" prints all five.
                if (placeholder == 0) {
                    for (int extra = intDigits.size(); extra > pos; --extra)
                        putIntDigit(extra);
                }
                putIntDigit(pos);
            } else {
                const int j = placeholder - p.decimalIndex;
                if (j < fracDigits.size())
                    out += fracDigits[j];
            }
            ++placeholder;
        } else if (c == QLatin1Char('.')) {
            // The point is written once, and only when fraction digits remain.
            if (!pointDone && !fracDigits.isEmpty())
                out += QLatin1Char('.');
            pointDone = true;
        } else if (c == QLatin1Char(',')) {
            // a flag, not a character of the result
        } else if (p.scientific && isExponentAt(section, i)) {
            // E+ always signs the exponent, E- only when it is negative; the zeros after it set
            // the exponent's minimum digit count.
            const bool plus = section[i + 1] == QLatin1Char('+');
            out += c;
            i += 2;
            int zeros = 0;
            while (i < section.size() && section[i] == QLatin1Char('0')) {
                ++zeros;
                ++i;
            }
            out += exponentText(exponent, plus, zeros);
            continue;
        } else {
            out += c;
        }
        ++i;
    }
    // The minus goes in front of everything, literal text included.
    if (minus)
        out.prepend(QLatin1Char('-'));
    return out;
}

// Uses formatSection's own rounding, so 0.4 under "0" counts as zero; a scientific section counts
// only an exact zero.
bool roundsToZero(const QString& section, double magnitude)
{
    const FloatPicture p = parsePicture(section);
    if (p.scientific)
        return magnitude == 0.0;
    Decimal d = toDecimal(magnitude, 15);
    roundDigits(d, d.exponent + p.placeholders - p.decimalIndex);
    return d.isZero();
}

} // namespace

QString FormatFloat(const QString& format, double value)
{
    if (format.isEmpty() || std::isnan(value) || std::isinf(value))
        return FloatToStr(value);
    const QStringList sections = splitSections(format);
    // A missing section reads as empty, and an empty section counts as not given: "0;;zero" leaves
    // negatives to section 0.
    auto section = [&](int i) { return i < sections.size() ? sections[i] : QString(); };
    const double magnitude = std::fabs(value);

    // The zero section also takes values that round to zero, and those never carry a sign.
    if (value == 0.0 || roundsToZero(section(value < 0 && !section(1).isEmpty() ? 1 : 0), magnitude)) {
        // A zero section that is given wins; otherwise section 0 formats a plain zero, with no
        // minus even for a negative value.
        if (!section(2).isEmpty())
            return formatSection(section(2), 0.0, false);
        return formatSection(section(0), 0.0, false);
    }
    // Beyond 18 integer digits the picture cannot hold the number.
    if (magnitude >= 1e18 && !parsePicture(section(0)).scientific)
        return FloatToStr(value);
    // A negative section shows no minus of its own; any sign comes from its literal text, as in
    // "0;(0)".
    if (value < 0) {
        if (!section(1).isEmpty())
            return formatSection(section(1), magnitude, false);
        return formatSection(section(0), magnitude, true);
    }
    return formatSection(section(0), magnitude, false);
}

QString BoolToStr(bool value, bool useBoolStrs)
{
    // Without the words, true is "-1" and false is "0".
    if (useBoolStrs)
        return value ? QStringLiteral("True") : QStringLiteral("False");
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// --- Text to numbers --------------------------------------------------------------------------

namespace {

int hexDigitValue(QChar c)
{
    return HexDigitValue(c.unicode());
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

bool TryStrToInt(const QString& text, int& value)
{
    int i = 0;
    const int n = text.size();
    // Only spaces and tabs are skipped, and only in front; any trailing character fails the parse.
    while (i < n && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    // A '$' or 0x prefix after the sign switches to hexadecimal.
    if (i < n && text[i] == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with no digits after it is no number.
    if (i >= n)
        return false;
    quint64 magnitude = 0;
    // Decimal allows 2147483648 only with a minus, for -2147483648, while hexadecimal allows any
    // 32-bit pattern; checking after each digit keeps the magnitude far from 64-bit overflow.
    const quint64 limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    for (; i < n; ++i) {
        // A negative value is taken as no digit, and in decimal A to F fail too.
        const int digit = hexDigitValue(text[i]);
        if (digit < 0 || (!hex && digit > 9))
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + digit;
        if (magnitude > limit)
            return false;
    }
    // Hexadecimal gives the 32-bit pattern: "$FFFFFFFF" is -1.
    const auto bits = static_cast<quint32>(magnitude);
    // The minus applies modulo 2^32: "-2147483648" gives 0x80000000 and "-$1" gives -1.
    const quint32 result = negative ? 0u - bits : bits;
    value = static_cast<int>(result);
    return true;
}

int StrToIntDef(const QString& text, int defaultValue)
{
    int value;
    return TryStrToInt(text, value) ? value : defaultValue;
}

int StrToInt(const QString& text)
{
    int value;
    if (!TryStrToInt(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

bool TryStrToFloat(const QString& text, double& value)
{
    // White space at either end is ignored; the check below then accepts only a sign, digits, one
    // point and an exponent, so "5." and ".5" pass but "inf", "1,5" and "0x1" do not.
    const QString t = text.trimmed();
    int i = 0;
    const int n = t.size();
    auto isDigit = [&](int k) { return k < n && t[k] >= QLatin1Char('0') && t[k] <= QLatin1Char('9'); };
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    int mantissaDigits = 0;
    while (isDigit(i)) {
        ++i;
        ++mantissaDigits;
    }
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        while (isDigit(i)) {
            ++i;
            ++mantissaDigits;
        }
    }
    // At least one digit, before or after the point.
    if (mantissaDigits == 0)
        return false;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            ++i;
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            ++i;
    }
    if (i != n)
        return false;
    QByteArray bytes = t.toLatin1();
    // from_chars takes no leading '+', so it is removed; it reads '.' as the point whatever the
    // locale.
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    double parsed = 0;
    const auto [end, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), parsed);
    // A value out of range, such as 1e400, fails and leaves value as it was.
    if (ec != std::errc() || end != bytes.constData() + bytes.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

double StrToFloatDef(const QString& text, double defaultValue)
{
    double value;
    return TryStrToFloat(text, value) ? value : defaultValue;
}

double StrToFloat(const QString& text)
{
    double value;
    if (!TryStrToFloat(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

bool TryStrToBool(const QString& text, bool& value)
{
    double number;
    // Any number counts, "0" false and "2.5" true; then True and False in any case, but not with
    // the spaces a number may have around it.
    if (TryStrToFloat(text, number)) {
        value = number != 0.0;
        return true;
    }
    if (SameText(text, QStringLiteral("True"))) {
        value = true;
        return true;
    }
    if (SameText(text, QStringLiteral("False"))) {
        value = false;
        return true;
    }
    return false;
}

bool StrToBoolDef(const QString& text, bool defaultValue)
{
    bool value;
    return TryStrToBool(text, value) ? value : defaultValue;
}

bool StrToBool(const QString& text)
{
    bool value;
    if (!TryStrToBool(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    return value;
}

// --- File names -------------------------------------------------------------------------------

namespace {

// Both separators count, so Windows and Unix names split alike.
bool isDelimiter(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

int lastDelimiter(const QString& s)
{
    for (int i = s.size() - 1; i >= 0; --i) {
        if (isDelimiter(s[i]))
            return i;
    }
    return -1;
}

// Index of the extension's dot, or -1.
int extensionDot(const QString& s)
{
    // Only a dot after the last delimiter counts: "a.b/c" has none, ".profile" has one at index 0.
    for (int i = s.size() - 1; i >= 0; --i) {
        if (s[i] == QLatin1Char('.'))
            return i;
        if (isDelimiter(s[i]))
            return -1;
    }
    return -1;
}

} // namespace

QString ExtractFileName(const QString& fileName)
{
    // "C:\a\b.txt" gives "b.txt"; a name without delimiters comes back whole.
    return fileName.mid(lastDelimiter(fileName) + 1);
}

QString ExtractFilePath(const QString& fileName)
{
    // The delimiter stays: "C:\a\b.txt" gives "C:\a\", and a name without one gives an empty
    // string.
    return fileName.left(lastDelimiter(fileName) + 1);
}

QString ExtractFileDir(const QString& fileName)
{
    const int i = lastDelimiter(fileName);
    if (i < 0)
        return QString();
    // A root keeps its delimiter: "/", "C:\".
    if (i == 0 || isDelimiter(fileName[i - 1]) || fileName[i - 1] == QLatin1Char(':'))
        return fileName.left(i + 1);
    // "/a/b" gives "/a", while "/b" and "C:\b" keep their root as "/" and "C:\".
    return fileName.left(i);
}

QString ExtractFileExt(const QString& fileName)
{
    const int dot = extensionDot(fileName);
    // The extension includes its dot: "a.txt" gives ".txt".
    return dot < 0 ? QString() : fileName.mid(dot);
}

QString ChangeFileExt(const QString& fileName, const QString& extension)
{
    const int dot = extensionDot(fileName);
    // `extension` is appended as given, dot included: ("a.txt", ".bak") gives "a.bak", and a name
    // with no extension just gets it added.
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

QString IncludeTrailingPathDelimiter(const QString& path)
{
    if (!path.isEmpty() && isDelimiter(path.back()))
        return path;
    // An empty path becomes "/".
    return path + QLatin1Char('/');
}

QString ExcludeTrailingPathDelimiter(const QString& path)
{
    // Removes one delimiter only.
    if (!path.isEmpty() && isDelimiter(path.back()))
        return path.left(path.size() - 1);
    return path;
}

bool SameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
