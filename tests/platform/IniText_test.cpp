// The settings text read against QSettings, the reference of its dialect: value lines as a hand may
// write them read here as they read there. Where the two part on purpose (a quote never closed
// stays in its own line), the later lines read as they stand.
#include "platform/IniText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace {

QString foldCase(const QString& stored)
{
    return stored.toCaseFolded();
}

// Whether a value's raw text leaves a quote open at its line's end, as a line splitter sees it: a
// '\' hides the next character, a ';' outside quotes starts a comment.
bool leavesQuoteOpen(const QByteArray& raw)
{
    bool inQuotes = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\')
            ++i;
        else if (raw[i] == '"')
            inQuotes = !inQuotes;
        else if (raw[i] == ';' && !inQuotes)
            break;
    }
    return inQuotes;
}

// Value texts of the characters that steer the reading: blanks, tabs, quotes, escapes and their
// digits, list commas, comments, '@' forms, UTF-8. A ';' opening the value starts a comment.
std::vector<QByteArray> randomRawValues(int count)
{
    static const char* const pieces[] = {" ",  "\t", "\"", "\\", ",", ";", "=", "a",  "t", "n",  "x",     "0",
                                         "7",  "8",  "f",  "G",  "@", "(", ")", "\\t", "\\x", "\\0", "\xC3\xA9",
                                         "@@", "\\\"", "\\\\", "\\ ", "\\\t", "#", "\xC3", "\xA9", "\xE2\x82"};
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<int> length(0, 10);
    std::uniform_int_distribution<int> piece(0, int(std::size(pieces)) - 1);
    std::vector<QByteArray> raws;
    for (int i = 0; i < count; ++i) {
        QByteArray raw;
        for (int n = length(random); n > 0; --n)
            raw += pieces[piece(random)];
        // A '\' ending the value would join the next line to it: both readers do, but then the next
        // line is no longer the witness it is here.
        if (raw.endsWith('\\') && !raw.endsWith("\\\\"))
            raw.chop(1);
        raws.push_back(raw);
    }
    return raws;
}

TEST(IniText, ValueLinesReadAsQSettingsReadsThem)
{
    std::vector<QByteArray> raws = {
        "tab at the end\\t", "blanks then a tab  \\t", "\\t", " \\t ", "a\\t\\t", "a \\t  ", "\\n", "x\\r ",
        "\\x41 ", "\\x", "\\xg", "\\x4g", "\\101\\1012", "\\8", "\\q", "a\\ ", "\"a\" b", " \"a\"  ", "\"\"", "\"a\",b",
        "a,", ",", "@x", "@@x", "@String(t)", "@Invalid()", "@ByteArray(b)", "a;b", "\"a;b\"", "a=b", "  lead",
    };
    const std::vector<QByteArray> random = randomRawValues(3000);
    raws.insert(raws.end(), random.begin(), random.end());

    QTemporaryDir dir;
    int compared = 0;
    for (size_t i = 0; i < raws.size(); ++i) {
        const QByteArray& raw = raws[i];
        if (leavesQuoteOpen(raw))
            continue; // QSettings runs such a quote into the next lines; below it stays in its own
        const QByteArray text = "[General]\nk=" + raw + "\nafter=1\n";
        // A file of its own for each: QSettings keeps what it read of a file name.
        const QString name = dir.filePath(QStringLiteral("r%1.ini").arg(i));
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        QSettings settings(name, QSettings::IniFormat);
        const QVariant reference = settings.value(QStringLiteral("k"));

        IniText ini(&foldCase);
        ini.setText(text);
        const IniText::Value got = ini.value(QString(), QStringLiteral("k"));
        const std::string what = "value text [" + raw.toStdString() + "]";
        EXPECT_TRUE(ini.wellFormed()) << what;
        EXPECT_EQ(got.exists, settings.contains(QStringLiteral("k"))) << what;
        if (reference.typeId() == QMetaType::QString) {
            EXPECT_TRUE(got.isText) << what;
            EXPECT_EQ(got.text, reference.toString()) << what;
        } else {
            EXPECT_FALSE(got.isText) << what << " reads as " << reference.typeName();
        }
        EXPECT_EQ(ini.value(QString(), QStringLiteral("after")).text, settings.value(QStringLiteral("after")).toString())
            << what;
        ++compared;
    }
    EXPECT_GT(compared, int(raws.size()) / 2);
}

// A quote never closed in a hand-edited file damages its own value and no other: the lines after
// it read as they stand, and what nobody writes goes back byte for byte. Each text holds A, B, C in
// the root and D in "Sub".
TEST(IniText, AQuoteNeverClosedStaysInItsLine)
{
    struct Row {
        const char* what;
        QByteArray text;
        const char* damaged;
    };
    const Row rows[] = {
        {"in the root, values after it", "[General]\nA=sz:\"open\nB=sz:b\nC=dword:00000001\n[Sub]\nD=sz:d\n", "A"},
        {"closed by a quote lines later", "[General]\nA=sz:\"open\nB=sz:b\nC=sz:\"c\"\n[Sub]\nD=sz:d\n", "A"},
        {"two of them", "[General]\nA=sz:\"open\nB=sz:b\nC=sz:c\"\n[Sub]\nD=sz:d\n", "AC"},
        {"at the end of the text", "[General]\nA=sz:a\nB=sz:b\nC=sz:c\n[Sub]\nD=sz:\"open", "D"},
        {"after an escaped quote", "[General]\nA=sz:\\\"x\"open\r\nB=sz:b\r\nC=sz:c\r\n[Sub]\r\nD=sz:d\r\n", "A"},
        {"in a value that goes on in the next line", "[General]\nA=sz:\"open\\\nB=sz:b\nC=sz:c\n[Sub]\nD=sz:d\n", "A"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto check = [&](const IniText& ini) {
            EXPECT_TRUE(ini.wellFormed());
            for (const char* name : {"A", "B", "C", "D"}) {
                const QString group = *name == 'D' ? QStringLiteral("Sub") : QString();
                const IniText::Value v = ini.value(group, QString::fromLatin1(name));
                const bool damaged = std::strchr(r.damaged, *name) != nullptr;
                // A line joined to the damaged one by a '\' at its end is part of it.
                if (!damaged && *name == 'B' && r.text.contains("open\\\n"))
                    continue;
                EXPECT_TRUE(v.exists) << name;
                EXPECT_EQ(v.isText, !damaged) << name << " read as " << v.text.toStdString();
            }
            EXPECT_EQ(ini.keys(QStringLiteral("Sub")), QStringList{QStringLiteral("D")});
            EXPECT_EQ(ini.groups(QString()), QStringList{QStringLiteral("Sub")});
        };
        IniText ini(&foldCase);
        ini.setText(r.text);
        check(ini);

        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(ini.write(out));
        EXPECT_EQ(out.data(), r.text) << "nothing written: the text as it was";

        // A new value after the damaged one reads back, and the damaged one stays as it was.
        ini.setValue(QStringLiteral("Sub"), QStringLiteral("E"), QStringLiteral("sz:e"));
        ini.setValue(QString(), QStringLiteral("F"), QStringLiteral("sz:f"));
        QBuffer again;
        again.open(QIODevice::WriteOnly);
        ASSERT_TRUE(ini.write(again));
        IniText back(&foldCase);
        back.setText(again.data());
        SCOPED_TRACE(again.data().toStdString());
        EXPECT_EQ(back.value(QStringLiteral("Sub"), QStringLiteral("E")).text, QStringLiteral("sz:e"));
        EXPECT_EQ(back.value(QString(), QStringLiteral("F")).text, QStringLiteral("sz:f"));
        back.removeValue(QStringLiteral("Sub"), QStringLiteral("E"));
        back.removeValue(QString(), QStringLiteral("F"));
        check(back);
    }
}

// The subkeys of a key: every child that holds a value in it or below it, in the order the text
// first names it (a section, a name with '\\', a value written since), whatever was removed.
TEST(IniText, GroupsAreTheChildrenThatHoldAValueInTheOrderFirstMet)
{
    const QByteArray text = "[General]\nb\\x=1\nplain=1\n"
                            "[Empty]\n"
                            "[a]\nv=1\n"
                            "[c%2Fd]\nv=1\n"
                            "[a]\nw=1\n"
                            "[Gone]\nv=1\n"
                            "[Deep\\er]\nv=1\n"
                            "[a\\sub]\nv=1\n";
    struct Row {
        const char* what;
        std::function<void(IniText&)> edit;
        QString group;
        QStringList children;
    };
    const Row rows[] = {
        {"as read", {}, QString(), {"b", "a", "c", "Gone", "Deep"}},
        {"below a child", {}, QStringLiteral("a"), {"sub"}},
        {"a name's last value removed", [](IniText& t) { t.removeValue(QStringLiteral("Gone"), QStringLiteral("v")); },
         QString(), {"b", "a", "c", "Deep"}},
        {"a nested name's value removed", [](IniText& t) { t.removeValue(QStringLiteral("b"), QStringLiteral("x")); },
         QString(), {"a", "c", "Gone", "Deep"}},
        {"one of two sections of a key emptied",
         [](IniText& t) { t.removeValue(QStringLiteral("a"), QStringLiteral("v")); }, QString(), {"b", "a", "c", "Gone", "Deep"}},
        {"a key removed with its subkeys", [](IniText& t) { t.removeGroup(QStringLiteral("a")); }, QString(), {"b", "c", "Gone", "Deep"}},
        {"a value written in a new key and in an empty one",
         [](IniText& t) {
             t.setValue(QStringLiteral("New/Deeper"), QStringLiteral("v"), QStringLiteral("1"));
             t.setValue(QStringLiteral("Empty"), QStringLiteral("v"), QStringLiteral("1"));
         },
         QString(), {"b", "Empty", "a", "c", "Gone", "Deep", "New"}},
        {"removed, then written again",
         [](IniText& t) {
             t.removeGroup(QStringLiteral("Gone"));
             t.setValue(QStringLiteral("Gone"), QStringLiteral("v"), QStringLiteral("2"));
         },
         QString(), {"b", "a", "c", "Gone", "Deep"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        IniText ini(&foldCase);
        ini.setText(text);
        if (r.edit)
            r.edit(ini);
        EXPECT_EQ(ini.groups(r.group), r.children);
    }
}

// A name spelt several ways (letter case, escapes) is the first spelling in the file's order; once
// that is removed, the next one; each spelling reads its own first line.
TEST(IniText, ANameSpeltSeveralWaysIsFoundInTheFilesOrder)
{
    struct Row {
        const char* what;
        QByteArray text;
        QStringList order; // the spellings as they come, each removed in turn
    };
    const Row rows[] = {
        {"plain first", "[General]\nabc=1\n%41BC=2\nab=0\naBc=3\nabc=4\n", {"abc", "ABC", "aBc"}},
        {"escaped first", "[General]\n%61bc=1\nABC=2\nabcd=0\n", {"abc", "ABC"}},
        {"in two sections", "[K]\nAbc=1\n[L]\nabc=9\n[K]\nABC=2\n", {"Abc", "ABC"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        IniText ini(&foldCase);
        ini.setText(r.text);
        const QString group = r.text.contains("[K]") ? QStringLiteral("K") : QString();
        for (int i = 0; i < r.order.size(); ++i)
            EXPECT_EQ(ini.value(group, r.order[i]).text, QString::number(i + 1)) << r.order[i].toStdString();
        for (const QString& spelling : r.order) {
            EXPECT_EQ(ini.findName(group, QStringLiteral("abc")), spelling);
            ini.removeValue(group, spelling);
            EXPECT_FALSE(ini.value(group, spelling).exists);
        }
        EXPECT_TRUE(ini.findName(group, QStringLiteral("abc")).isEmpty());
        const QString other = r.text.contains("\nab=") ? QStringLiteral("ab") : QStringLiteral("abcd");
        EXPECT_EQ(ini.value(QString(), other).text, group.isEmpty() ? QStringLiteral("0") : QString());
    }
}

} // namespace
