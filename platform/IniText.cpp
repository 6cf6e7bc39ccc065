// Lines are split as QSettings splits them (';' starts a comment, '\' at a line's end continues it),
// so what it reads as one value is one value here too; only a quote never closed ends with its line.
#include "platform/IniText.h"

#include "platform/HexDigit.h"

#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The characters that end a run of plain text in a line, as a table: the scan visits every byte.
struct SpecialTable {
    bool special[256] = {};
    constexpr SpecialTable()
    {
        for (char c : {'=', '\n', '\r', '\\', '"', ';'})
            special[uchar(c)] = true;
    }
};
constexpr SpecialTable kSpecial;

bool isSpecial(char c)
{
    return kSpecial.special[uchar(c)];
}

bool isPlainKeyChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// FNV-1a over UTF-16 units: the same for a plain name's bytes and for its text.
quint32 hashUnits(const QString& s)
{
    quint32 h = 2166136261u;
    for (QChar c : s) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

bool isUnder(const QString& group, const QString& top)
{
    return top.isEmpty() || group == top || (group.startsWith(top) && group.at(top.size()) == QLatin1Char('/'));
}

int fromHex(char c)
{
    return HexDigitValue(uchar(c));
}

void chopTrailingSpaces(QString& s, qsizetype limit)
{
    qsizetype n = s.size();
    while (n > limit && (s.at(n - 1) == QLatin1Char(' ') || s.at(n - 1) == QLatin1Char('\t')))
        --n;
    s.truncate(n);
}

// A value's text as QSettings reads it; false when it is a list (an unquoted ',').
bool unescapeValue(QByteArrayView str, QString& result)
{
    static const char codes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                                    {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    bool inQuotes = false;
    bool quoted = false;
    qsizetype i = 0;
    const qsizetype n = str.size();
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    while (i < n && (str[i] == ' ' || str[i] == '\t'))
        ++i;
    qsizetype chopLimit = 0;
    while (i < n) {
        const char ch = str[i];
        if (ch == '\\') {
            if (++i >= n)
                break;
            const char e = str[i++];
            const auto* code = std::find_if(std::begin(codes), std::end(codes), [e](const char* c) { return c[0] == e; });
            if (code != std::end(codes)) {
                result += QLatin1Char((*code)[1]);
            } else if (e == 'x' || (e >= '0' && e <= '7')) {
                const int base = e == 'x' ? 16 : 8;
                char16_t v = e == 'x' ? 0 : char16_t(e - '0');
                bool digits = e != 'x'; // "\x" without a digit gives nothing
                while (i < n) {
                    const int d = base == 16 ? fromHex(str[i]) : (str[i] >= '0' && str[i] <= '7' ? str[i] - '0' : -1);
                    if (d < 0)
                        break;
                    v = char16_t(v * base + d);
                    digits = true;
                    ++i;
                }
                if (digits)
                    result += QChar(v);
            } else if (e == '\n' || e == '\r') {
                if (i < n && (str[i] == '\n' || str[i] == '\r') && str[i] != e)
                    ++i;
            }
            // What an escape gave is never trimmed, a "\t" at the end included.
            chopLimit = result.size();
        } else if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                while (i < n && (str[i] == ' ' || str[i] == '\t'))
                    ++i;
            chopLimit = result.size();
        } else if (ch == ',' && !inQuotes) {
            return false;
        } else {
            qsizetype j = i + 1;
            while (j < n && str[j] != '\\' && str[j] != '"' && str[j] != ',')
                ++j;
            result += fromUtf8(str.sliced(i, j - i));
            i = j;
        }
    }
    if (!quoted)
        chopTrailingSpaces(result, chopLimit);
    return true;
}

// A value's text as QSettings gives it: unescaped, and of its "@" forms the ones that are texts.
// False for a list and for a value of another kind (bytes, a rectangle, a serialised variant).
bool readText(QByteArrayView raw, QString& text)
{
    if (!unescapeValue(raw, text))
        return false;
    if (!text.startsWith(QLatin1Char('@')))
        return true;
    if (text.endsWith(QLatin1Char(')'))) {
        if (text.startsWith(QLatin1String("@String("))) {
            text = text.sliced(8).chopped(1);
            return true;
        }
        for (const char* other : {"@ByteArray(", "@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point("})
            if (text.startsWith(QLatin1String(other)))
                return false;
        if (text == QLatin1String("@Invalid()"))
            return false;
    }
    // Any other "@" text is itself, "@@" standing for one '@'.
    if (text.startsWith(QLatin1String("@@")))
        text.remove(0, 1);
    return true;
}

} // namespace

// The section a line starting at `start` belongs to.
static const auto sectionAt = [](const auto& sections, qsizetype start) {
    return std::prev(std::upper_bound(sections.begin(), sections.end(), start,
                                      [](qsizetype p, const auto& s) { return p < s.body; }));
};

struct IniText::Index {
    std::vector<quint32> places; // 1 + where a line starts; 0 is free
};

IniText::IniText(Fold fold)
    : m_fold(fold)
{
}

void IniText::setText(QByteArray text)
{
    m_text = std::move(text);
    m_edits.clear();
    parse();
}

QString IniText::unescapeKey(const char* data, qsizetype size)
{
    const QString decoded = QString::fromUtf8(data, size);
    // Most names hold neither escape nor level: they are their text (one allocation, not two).
    if (size == 0 || (!std::memchr(data, '%', size_t(size)) && !std::memchr(data, '\\', size_t(size))))
        return decoded;
    QString result;
    result.reserve(decoded.size());
    const qsizetype n = decoded.size();
    for (qsizetype i = 0; i < n;) {
        const QChar ch = decoded.at(i);
        if (ch == QLatin1Char('\\')) {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != QLatin1Char('%') || i == n - 1) {
            result += ch;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (decoded.at(first) == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const ushort code = first + digits <= n ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

QByteArray IniText::escapeKey(const QString& key)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (QChar qc : key) {
        const ushort ch = qc.unicode();
        if (ch == '/') {
            out += '\\';
        } else if (ch < 0x80 && isPlainKeyChar(char(ch))) {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += hex[ch / 16];
            out += hex[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(ch >> shift) & 0xF];
        }
    }
    return out;
}

// As QSettings writes a text: escapes, UTF-8, quotes around texts that need them.
QByteArray IniText::escapeValue(const QString& text)
{
    const QString str = text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    QByteArray out;
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    for (QChar qc : str) {
        const ushort ch = qc.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        if (escapeNextIfDigit && ch < 0x80 && fromHex(char(ch)) >= 0) {
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0': out += "\\0"; escapeNextIfDigit = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F) {
                out += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else if (ch < 0x80) {
                out += char(ch);
            } else {
                out += toUtf8(QStringView(&qc, 1));
            }
        }
    }
    if (needsQuotes || (!out.isEmpty() && (out.front() == ' ' || out.back() == ' ')))
        out = '"' + out + '"';
    return out;
}

bool IniText::nextLine(qsizetype& pos, qsizetype end, Line& line) const
{
    const char* d = m_text.constData();
    bool inQuotes = false;
    line.equals = -1;
    qsizetype start = pos;
    while (start < end && isSpace(d[start]))
        ++start;
    qsizetype i = start;
    while (i < end) {
        const char ch = d[i];
        if (!isSpecial(ch)) {
            ++i;
            continue;
        }
        ++i;
        if (ch == '=') {
            if (!inQuotes && line.equals == -1)
                line.equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else {
                // QSettings runs a quote on into the next lines; the files it and this store write
                // hold none there (both escape line breaks), so one there was typed by hand, and a
                // quote never closed would take every later line with it. It ends with its line.
                --i;
                break;
            }
        } else if (ch == '\\') {
            if (i < end) {
                const char c = d[i++];
                if (i < end && ((c == '\n' && d[i] == '\r') || (c == '\r' && d[i] == '\n')))
                    ++i;
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (i == start + 1) { // ';' opening a line: a comment
            while (i < end && d[i] != '\n' && d[i] != '\r')
                ++i;
            while (i < end && isSpace(d[i]))
                ++i;
            start = i;
        } else if (!inQuotes) {
            --i;
            break;
        }
    }
    pos = i;
    line.start = start;
    line.end = i;
    line.open = inQuotes;
    return i > start;
}

void IniText::parse()
{
    m_sections.clear();
    m_indexes.clear();
    m_wellFormed = true;
    const char* d = m_text.constData();
    const qsizetype n = m_text.size();
    // Room for every line that may open a section, so that millions of them are not moved again
    // and again as the list grows.
    qsizetype headers = 1 + (n > 0 && d[0] == '[');
    for (const char* p = d; (p = static_cast<const char*>(std::memchr(p, '[', size_t(d + n - p)))); ++p)
        headers += p > d && (p[-1] == '\n' || p[-1] == '\r');
    m_sections.reserve(size_t(headers));
    Section current;
    QByteArrayView previousName = "general";
    QString previousGroup;
    qsizetype pos = 0;
    Line line;
    while (nextLine(pos, n, line)) {
        if (d[line.start] != '[') {
            if (line.equals < 0)
                m_wellFormed = false;
            else if (std::memchr(d + line.start, '\\', size_t(line.equals - line.start)))
                current.nested = true;
            continue;
        }
        qsizetype header = line.start;
        while (header > 0 && d[header - 1] != '\n' && d[header - 1] != '\r')
            --header;
        current.end = header;
        m_sections.push_back(std::move(current));
        const QByteArrayView text(d + line.start, line.end - line.start);
        const qsizetype close = text.indexOf(']');
        if (close < 0)
            m_wellFormed = false;
        const QByteArrayView name = text.sliced(1, (close < 0 ? text.size() : close) - 1).trimmed();
        current = Section();
        current.hasHeader = true;
        current.header = header;
        current.body = pos;
        // A header repeated shares its group's text with the one before it.
        if (name == previousName)
            current.group = previousGroup;
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            current.group.clear();
        else if (name.compare("%general", Qt::CaseInsensitive) == 0)
            current.group = QString::fromLatin1(name.sliced(1));
        else
            current.group = unescapeKey(name.data(), name.size());
        previousName = name;
        previousGroup = current.group;
    }
    current.end = n;
    m_sections.push_back(std::move(current));
}

bool IniText::nameOf(const Section& s, const Line& line, QString& group, QString& stored) const
{
    if (line.equals < 0)
        return false;
    qsizetype keyEnd = line.equals;
    const char* d = m_text.constData();
    while (keyEnd > line.start && (d[keyEnd - 1] == ' ' || d[keyEnd - 1] == '\t'))
        --keyEnd;
    const QString key = unescapeKey(d + line.start, keyEnd - line.start);
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        group = s.group;
        stored = key;
    } else {
        group = s.group.isEmpty() ? key.left(slash) : s.group + QLatin1Char('/') + key.left(slash);
        stored = key.mid(slash + 1);
    }
    return !stored.isEmpty();
}

// Calls visit(line, group, name) for each value line of `group` (and below it, with `below`), in
// the file's order, until visit returns false; name() decodes the line's stored name. Lines of a
// section without nested names are not decoded to find their group.
template <class Visit>
void IniText::forEachValue(const QString& group, bool below, Visit visit) const
{
    QString lineGroup, stored;
    const char* d = m_text.constData();
    for (const Section& s : m_sections) {
        const bool inside = below ? isUnder(s.group, group) : s.group == group;
        if (!inside && !(s.nested && isUnder(group, s.group)))
            continue;
        qsizetype pos = s.body;
        Line line;
        while (nextLine(pos, s.end, line)) {
            if (line.equals < 0 || line.equals == line.start)
                continue;
            bool decoded = false;
            if (s.nested && std::memchr(d + line.start, '\\', size_t(line.equals - line.start))) {
                if (!nameOf(s, line, lineGroup, stored))
                    continue;
                decoded = true;
                if (below ? !isUnder(lineGroup, group) : lineGroup != group)
                    continue;
            } else if (!inside) {
                continue;
            }
            const auto name = [&]() -> const QString& {
                if (!decoded) {
                    nameOf(s, line, lineGroup, stored);
                    decoded = true;
                }
                return stored;
            };
            if (!visit(line, decoded ? lineGroup : s.group, name))
                return;
        }
    }
}

namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The hash of a plain name's folded text, from its bytes: the same as hashUnits of that text.
quint32 plainHash(const char* key, qsizetype length)
{
    quint32 h = 2166136261u;
    for (qsizetype i = 0; i < length; ++i) {
        h ^= uchar(lowerAscii(key[i]));
        h *= 16777619u;
    }
    return h;
}

bool isPlainKey(const char* key, qsizetype length)
{
    return length > 0 && std::all_of(key, key + length, isPlainKeyChar);
}

// The hash of a value line's folded name; plain names are folded from their bytes, without a
// text of their own (the store may hold millions of them).
template <class Stored>
quint32 lineHash(const char* d, qsizetype start, qsizetype keyEnd, Stored stored, IniText::Fold fold)
{
    const qsizetype length = keyEnd - start;
    return isPlainKey(d + start, length) ? plainHash(d + start, length) : hashUnits(fold(stored()));
}

} // namespace

// Where the plain name of a value line starting at `start` ends; -1 when its name is not plain.
qsizetype IniText::plainKeyEnd(qsizetype start) const
{
    const char* d = m_text.constData();
    const qsizetype n = m_text.size();
    qsizetype end = start;
    while (end < n && isPlainKeyChar(d[end]))
        ++end;
    qsizetype i = end;
    while (i < n && (d[i] == ' ' || d[i] == '\t'))
        ++i;
    return end > start && i < n && d[i] == '=' ? end : -1;
}

// The stored name of the value line starting at `start`.
QString IniText::nameAt(qsizetype start) const
{
    const Section& s = *sectionAt(m_sections, start);
    qsizetype pos = start;
    Line line;
    QString lineGroup, stored;
    if (nextLine(pos, s.end, line))
        nameOf(s, line, lineGroup, stored);
    return stored;
}

// Whether the value line at `other` has a name that folds as `key` does (plain: its bytes;
// otherwise `folded`). Two plain names are told apart by their bytes alone.
bool IniText::sameFold(qsizetype other, const char* key, qsizetype length, const QString& folded) const
{
    const char* d = m_text.constData();
    const qsizetype otherEnd = plainKeyEnd(other);
    if (otherEnd >= 0) {
        if (key) {
            if (otherEnd - other != length)
                return false;
            for (qsizetype i = 0; i < length; ++i)
                if (lowerAscii(d[other + i]) != lowerAscii(key[i]))
                    return false;
            return true;
        }
        if (folded.size() != otherEnd - other)
            return false;
        for (qsizetype i = 0; i < folded.size(); ++i)
            if (folded.at(i).unicode() != uchar(lowerAscii(d[other + i])))
                return false;
        return true;
    }
    const QString otherFolded = m_fold(nameAt(other));
    if (!key)
        return otherFolded == folded;
    if (otherFolded.size() != length)
        return false;
    for (qsizetype i = 0; i < length; ++i)
        if (otherFolded.at(i).unicode() != uchar(lowerAscii(key[i])))
            return false;
    return true;
}

const IniText::Index& IniText::indexOf(const QString& group) const
{
    auto at = m_indexes.find(group);
    if (at != m_indexes.end())
        return *at->second;
    auto index = std::make_shared<Index>();
    // Counted first, so the table takes what its lines need and no more: 6 bytes a value line.
    qsizetype count = 0;
    forEachValue(group, false, [&](const Line&, const QString&, const auto&) {
        ++count;
        return true;
    });
    index->places.assign(size_t(count + count / 2 + 1), 0);
    const char* d = m_text.constData();
    const quint64 size = index->places.size();
    forEachValue(group, false, [&](const Line& line, const QString&, const auto& stored) {
        qsizetype keyEnd = line.equals;
        while (keyEnd > line.start && (d[keyEnd - 1] == ' ' || d[keyEnd - 1] == '\t'))
            --keyEnd;
        const qsizetype length = keyEnd - line.start;
        const bool plain = isPlainKey(d + line.start, length);
        const QString folded = plain ? QString() : m_fold(stored());
        const quint32 h = plain ? plainHash(d + line.start, length) : hashUnits(folded);
        // Only the first line of each folded name is kept: a later spelling of it (the same, or in
        // other letter case) is found by a walk through the lines when the first is removed.
        // Thousands of spellings of one name thus never pile up in one run of the table.
        size_t slot = size_t((quint64(h) * size) >> 32);
        for (; index->places[slot]; slot = (slot + 1) % size)
            if (sameFold(qsizetype(index->places[slot]) - 1, plain ? d + line.start : nullptr, length, folded))
                return true;
        index->places[slot] = quint32(line.start + 1);
        return true;
    });
    return *m_indexes.emplace(group, std::move(index)).first->second;
}

// The first line of `group` whose name folds to `folded`, or -1.
qsizetype IniText::indexed(const QString& group, const QString& folded) const
{
    const Index& index = indexOf(group);
    const quint64 size = index.places.size();
    for (size_t slot = size_t((quint64(hashUnits(folded)) * size) >> 32); index.places[slot]; slot = (slot + 1) % size) {
        const qsizetype start = qsizetype(index.places[slot]) - 1;
        if (sameFold(start, nullptr, 0, folded))
            return start;
    }
    return -1;
}

IniText::Fate IniText::fate(const QString& group, const QString& stored) const
{
    for (int i = int(m_edits.size()) - 1; i >= 0; --i) {
        const Edit& e = m_edits[size_t(i)];
        if (e.kind == Edit::RemoveGroup) {
            if (isUnder(group, e.group))
                return {Fate::Removed, i};
        } else if (e.group == group && e.stored == stored) {
            return {e.kind == Edit::Set ? Fate::Set : Fate::Removed, i};
        }
    }
    return {};
}

QString IniText::findName(const QString& group, const QString& folded) const
{
    const qsizetype first = indexed(group, folded);
    if (first >= 0) {
        const QString stored = nameAt(first);
        if (fate(group, stored).kind != Fate::Removed)
            return stored;
        // Removed: another spelling of the name may follow it.
        QString found;
        forEachValue(group, false, [&](const Line&, const QString&, const auto& name) {
            const QString& other = name();
            if (m_fold(other) == folded && fate(group, other).kind != Fate::Removed)
                found = other;
            return found.isEmpty();
        });
        if (!found.isEmpty())
            return found;
    }
    for (const Edit& e : m_edits)
        if (e.kind == Edit::Set && e.group == group && m_fold(e.stored) == folded && fate(group, e.stored).kind == Fate::Set)
            return e.stored;
    return QString();
}

IniText::Value IniText::value(const QString& group, const QString& stored) const
{
    Value v;
    const Fate f = fate(group, stored);
    if (f.kind == Fate::Removed)
        return v;
    if (f.kind == Fate::Set) {
        v.exists = v.isText = true;
        v.text = m_edits[size_t(f.edit)].value;
        return v;
    }
    qsizetype first = indexed(group, m_fold(stored));
    if (first >= 0 && nameAt(first) != stored) {
        // The name's first spelling is another: its own first line is looked for.
        first = -1;
        forEachValue(group, false, [&](const Line& line, const QString&, const auto& name) {
            if (name() == stored)
                first = line.start;
            return first < 0;
        });
    }
    if (first < 0)
        return v;
    const Section& s = *sectionAt(m_sections, first);
    qsizetype pos = first;
    Line line;
    nextLine(pos, s.end, line);
    v.exists = true;
    v.unclosed = line.open;
    if (line.open)
        return v;
    const QByteArrayView raw(m_text.constData() + line.equals + 1, line.end - line.equals - 1);
    v.isText = readText(raw, v.text);
    if (!v.isText)
        v.text.clear();
    return v;
}

QStringList IniText::keys(const QString& group) const
{
    QStringList names;
    QSet<QString> seen;
    forEachValue(group, false, [&](const Line&, const QString&, const auto& name) {
        const QString& stored = name();
        if (!seen.contains(stored) && fate(group, stored).kind != Fate::Removed) {
            seen.insert(stored);
            names << stored;
        }
        return true;
    });
    for (const Edit& e : m_edits)
        if (e.kind == Edit::Set && e.group == group && !seen.contains(e.stored) && fate(group, e.stored).kind == Fate::Set) {
            seen.insert(e.stored);
            names << e.stored;
        }
    return names;
}

QStringList IniText::groups(const QString& group) const
{
    return childGroups(group, [](const QString&) { return true; });
}

QString IniText::findChild(const QString& group, const QString& folded) const
{
    // A plain name folds to its lower case (the fold's promise), so it is compared without a text
    // of its own: a key may have millions of children.
    return childGroups(group, [&](const QString& child) {
               const bool plain = !child.isEmpty() && std::all_of(child.begin(), child.end(), [](QChar c) {
                   return c.unicode() < 0x80 && isPlainKeyChar(char(c.unicode()));
               });
               return plain ? child.compare(folded, Qt::CaseInsensitive) == 0 : m_fold(child) == folded;
           })
        .value(0);
}

// One pass over the sections, their lines and the edits, whatever their number: each child that
// `wanted` accepts named once, in the order first met, and kept when a value lives in it or below
// it. Children not wanted cost no more than a look at their names.
template <class Wanted>
QStringList IniText::childGroups(const QString& group, Wanted wanted) const
{
    QStringList order;
    QHash<QString, bool> content; // child -> a value lives in it or below it
    const qsizetype from = group.isEmpty() ? 0 : group.size() + 1;
    // The child of `group` that `g` lies in; none for `group` itself, for groups elsewhere and for
    // children not wanted.
    const auto offer = [&](const QString& g) -> bool* {
        if (g == group || !isUnder(g, group))
            return nullptr;
        const qsizetype slash = g.indexOf(QLatin1Char('/'), from);
        const QString child = g.mid(from, slash < 0 ? -1 : slash - from);
        auto at = content.find(child);
        if (at == content.end()) {
            if (!wanted(child))
                return nullptr;
            order << child;
            at = content.insert(child, false);
        }
        return &at.value();
    };
    // Without a removal every value line counts, and none need be decoded to tell.
    const bool removals = std::any_of(m_edits.begin(), m_edits.end(), [](const Edit& e) { return e.kind != Edit::Set; });
    const char* d = m_text.constData();
    QString lineGroup, stored;
    for (const Section& s : m_sections) {
        bool* own = offer(s.group);
        if (!own && !(s.nested && isUnder(group, s.group)))
            continue;
        if (!s.nested && *own)
            continue; // known to hold a value already
        qsizetype pos = s.body;
        Line line;
        while (nextLine(pos, s.end, line)) {
            if (line.equals < 0)
                continue;
            // A nested section names each line's group; its names are decoded to find them.
            const bool named = s.nested && nameOf(s, line, lineGroup, stored);
            if (named)
                offer(lineGroup);
            if (line.equals == line.start)
                continue;
            const bool deeper = s.nested && std::memchr(d + line.start, '\\', size_t(line.equals - line.start));
            if (deeper && !named)
                continue;
            bool* has = deeper ? offer(lineGroup) : own;
            if (!has || *has)
                continue;
            if (!removals) {
                *has = true;
            } else {
                if (!named)
                    nameOf(s, line, lineGroup, stored);
                *has = fate(deeper ? lineGroup : s.group, stored).kind != Fate::Removed;
            }
            if (*has && !s.nested)
                break;
        }
    }
    for (const Edit& e : m_edits)
        if (e.kind == Edit::Set) {
            bool* has = offer(e.group);
            if (has && !*has)
                *has = fate(e.group, e.stored).kind == Fate::Set;
        }
    QStringList result;
    for (const QString& child : std::as_const(order))
        if (content.value(child))
            result << child;
    return result;
}

bool IniText::hasContent(const QString& group) const
{
    bool found = false;
    forEachValue(group, true, [&](const Line&, const QString& lineGroup, const auto& name) {
        found = fate(lineGroup, name()).kind != Fate::Removed;
        return !found;
    });
    for (size_t i = 0; !found && i < m_edits.size(); ++i) {
        const Edit& e = m_edits[i];
        found = e.kind == Edit::Set && isUnder(e.group, group) && fate(e.group, e.stored).kind == Fate::Set;
    }
    return found;
}

void IniText::setValue(const QString& group, const QString& stored, const QString& value)
{
    m_edits.push_back({Edit::Set, group, stored, value});
}

void IniText::removeValue(const QString& group, const QString& stored)
{
    m_edits.push_back({Edit::Remove, group, stored, QString()});
}

void IniText::removeGroup(const QString& group)
{
    m_edits.push_back({Edit::RemoveGroup, group, QString(), QString()});
}

void IniText::replayOnto(IniText& other) const
{
    other.m_edits.insert(other.m_edits.end(), m_edits.begin(), m_edits.end());
}

// The writer lays the edits over the text as it was read and writes nothing else anew. The bytes
// read go out in runs, as they were; only a value the program changed is written, in the place of
// its first line, and only a value it has nowhere yet is added, after its key's last line. So the
// user's hand edits, comments, blanks, line ends, the spelling and order of names, duplicates and
// every value no version of the program knows come back exactly: the file is the user's and other
// programs', and a save of unchanged settings leaves it the same file.
struct IniText::Writer {
    Writer(const IniText& ini, QIODevice& out);

    // Planning: what the edits will touch, before a byte is written.
    void plan();
    bool dropped(const Section& s) const;
    bool mayChange(const Section& s, const Line& line, qsizetype keyEnd);

    // The pass over the text, section by section.
    void writeSection(size_t i);
    // A value line an edit may concern; false when it is dropped (its line end goes with it).
    bool writeValueLine(const Section& s, const Line& line);
    void appendPending(const Section& s, size_t i, qsizetype last);
    void appendNewSections();

    // Output: runs of the text, and new bytes.
    void copyTo(qsizetype to);
    void skipTo(qsizetype to) { copied = std::max(copied, to); }
    void put(const QByteArray& bytes);
    void startLine(); // new lines start on a line of their own, also after a last line without a break
    qsizetype lineEnd(qsizetype end) const;
    QByteArray newLine(const QString& group, const QString& stored) const;
    static QString idOf(const QString& group, const QString& stored) { return group + QLatin1Char('\n') + stored; }

    const IniText& ini;
    QIODevice& out;
    const char* d;
    bool ok = true;
    qsizetype copied = 0; // the text before it is written
    bool atLineStart = true;

    QSet<quint32> touched; // hashes of the folded names the edits set or remove
    bool groupsRemoved = false;
    std::vector<QString> removedGroups;
    // Values set by the edits, each once, in the order first set; those written are `placed`.
    std::vector<std::pair<QString, QString>> pending;
    QSet<QString> pendingIds;
    QSet<QString> pendingGroups;
    QHash<QString, size_t> target; // the section that takes a group's new values: its last one written
    QSet<QString> placed;          // idOf(group, stored)
    QSet<QString> unchanged;       // of those, the ones whose first line already holds the value
    QString lineGroup, stored;
};

IniText::Writer::Writer(const IniText& ini, QIODevice& out)
    : ini(ini)
    , out(out)
    , d(ini.m_text.constData())
{
}

void IniText::Writer::plan()
{
    // Only lines whose folded name hashes as an edited one's does may change.
    for (const Edit& e : ini.m_edits) {
        if (e.kind == Edit::RemoveGroup) {
            groupsRemoved = true;
            removedGroups.push_back(e.group);
        } else {
            touched.insert(hashUnits(ini.m_fold(e.stored)));
        }
    }
    for (const Edit& e : ini.m_edits)
        if (e.kind == Edit::Set && ini.fate(e.group, e.stored).kind == Fate::Set && !pendingIds.contains(idOf(e.group, e.stored))) {
            pendingIds.insert(idOf(e.group, e.stored));
            pending.emplace_back(e.group, e.stored);
            pendingGroups.insert(e.group);
        }
    for (size_t i = 0; !pendingGroups.isEmpty() && i < ini.m_sections.size(); ++i) {
        const Section& s = ini.m_sections[i];
        if (!dropped(s) && (s.hasHeader || s.end > s.body) && pendingGroups.contains(s.group))
            target[s.group] = i;
    }
}

bool IniText::Writer::dropped(const Section& s) const
{
    return std::any_of(removedGroups.begin(), removedGroups.end(), [&](const QString& g) { return isUnder(s.group, g); });
}

bool IniText::Writer::mayChange(const Section& s, const Line& line, qsizetype keyEnd)
{
    if (s.nested && groupsRemoved)
        return true;
    if (touched.isEmpty())
        return false;
    const auto name = [&] {
        ini.nameOf(s, line, lineGroup, stored);
        return stored;
    };
    return touched.contains(lineHash(d, line.start, keyEnd, name, ini.m_fold));
}

void IniText::Writer::writeSection(size_t i)
{
    const Section& s = ini.m_sections[i];
    if (dropped(s)) {
        copyTo(s.hasHeader ? s.header : s.body);
        skipTo(s.end);
        return;
    }
    qsizetype last = s.body; // where new values go: after the section's last line
    if (s.hasHeader)
        last = lineEnd(s.body);
    qsizetype pos = s.body;
    Line line;
    while (ini.nextLine(pos, s.end, line)) {
        if (line.equals >= 0 && !writeValueLine(s, line))
            continue;
        last = lineEnd(line.end);
    }
    appendPending(s, i, last);
}

bool IniText::Writer::writeValueLine(const Section& s, const Line& line)
{
    qsizetype keyEnd = line.equals;
    while (keyEnd > line.start && (d[keyEnd - 1] == ' ' || d[keyEnd - 1] == '\t'))
        --keyEnd;
    if (!mayChange(s, line, keyEnd) || !ini.nameOf(s, line, lineGroup, stored))
        return true;
    const Fate f = ini.fate(lineGroup, stored);
    const QString id = idOf(lineGroup, stored);
    qsizetype begin = line.start;
    while (begin > 0 && (d[begin - 1] == ' ' || d[begin - 1] == '\t'))
        --begin;
    // A value written as it was read leaves its lines as they are, a duplicate included; a new
    // value takes the first line's place, and the others go.
    if (f.kind == Fate::Removed || (f.kind == Fate::Set && placed.contains(id) && !unchanged.contains(id))) {
        copyTo(begin);
        skipTo(lineEnd(line.end));
        return false;
    }
    if (f.kind != Fate::Set || placed.contains(id))
        return true;
    placed.insert(id);
    const QString& now = ini.m_edits[size_t(f.edit)].value;
    QString was;
    // A quote never closed leaves the line no value to keep: the new one takes its place.
    const bool same = !line.open && readText(QByteArrayView(d + line.equals + 1, line.end - line.equals - 1), was) && was == now;
    if (same) {
        unchanged.insert(id);
        return true;
    }
    qsizetype valueStart = line.equals + 1;
    while (valueStart < line.end && (d[valueStart] == ' ' || d[valueStart] == '\t'))
        ++valueStart;
    copyTo(valueStart);
    put(escapeValue(now));
    skipTo(line.end);
    return true;
}

// The group's values that no line of it took, after the last line of its last section.
void IniText::Writer::appendPending(const Section& s, size_t i, qsizetype last)
{
    if (!pendingGroups.contains(s.group))
        return;
    const auto t = target.find(s.group);
    if (t == target.end() || t.value() != i)
        return;
    QByteArray added;
    for (const auto& [group, name] : pending)
        if (group == s.group && !placed.contains(idOf(group, name))) {
            placed.insert(idOf(group, name));
            added += newLine(group, name);
        }
    if (added.isEmpty())
        return;
    copyTo(last);
    startLine();
    put(added);
}

// Groups without a section of their own get one at the end, in the order first set.
void IniText::Writer::appendNewSections()
{
    bool first = std::all_of(ini.m_text.begin(), ini.m_text.end(), isSpace);
    std::vector<QString> order;
    for (const auto& [group, name] : pending)
        if (!placed.contains(idOf(group, name)) && std::find(order.begin(), order.end(), group) == order.end())
            order.push_back(group);
    for (const QString& group : order) {
        QByteArray header = escapeKey(group);
        if (group.isEmpty())
            header = "General";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            header.prepend('%');
        startLine();
        QByteArray block;
        if (!first)
            block += '\n';
        block += '[' + header + "]\n";
        for (const auto& [g, name] : pending)
            if (g == group && !placed.contains(idOf(g, name))) {
                placed.insert(idOf(g, name));
                block += newLine(g, name);
            }
        put(block);
        first = false;
    }
}

void IniText::Writer::copyTo(qsizetype to)
{
    if (to > copied) {
        ok = ok && out.write(d + copied, to - copied) == to - copied;
        atLineStart = d[to - 1] == '\n' || d[to - 1] == '\r';
    }
    copied = std::max(copied, to);
}

void IniText::Writer::put(const QByteArray& bytes)
{
    ok = ok && out.write(bytes) == bytes.size();
    if (!bytes.isEmpty())
        atLineStart = bytes.back() == '\n' || bytes.back() == '\r';
}

void IniText::Writer::startLine()
{
    if (!atLineStart)
        put("\n");
}

qsizetype IniText::Writer::lineEnd(qsizetype end) const
{
    if (end < ini.m_text.size() && d[end] == '\r')
        ++end;
    if (end < ini.m_text.size() && d[end] == '\n')
        ++end;
    return end;
}

QByteArray IniText::Writer::newLine(const QString& group, const QString& stored) const
{
    return escapeKey(stored) + '=' + escapeValue(ini.m_edits[size_t(ini.fate(group, stored).edit)].value) + '\n';
}

bool IniText::write(QIODevice& out) const
{
    Writer writer(*this, out);
    writer.plan();
    for (size_t i = 0; i < m_sections.size(); ++i)
        writer.writeSection(i);
    writer.copyTo(m_text.size());
    writer.appendNewSections();
    return writer.ok;
}
