/*
 * Tests a settings store addressed by backslash key paths under a fixed root and kept as an INI
 * file under XDG_CONFIG_HOME. Each Registry instance opens a key, reads and writes typed values
 * (integer, bool, float, bytes, text), and writes the file when its key is closed or the instance
 * ends. Most tests therefore write through one instance and check through a fresh one. They also
 * check that QSettings and the store read the file alike, that a second writer's changes survive,
 * that keys and names match without regard to case, and that bad reads throw ERegistryException.
 */
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

// Every absolute key the tests open lies under this root; keys outside it neither exist nor can be
// created.
const QString kRoot = QStringLiteral("\\SOFTWARE\\LUMEK\\JEX4");

// The store's file path is taken from XDG_CONFIG_HOME when an instance is built. Pointing the
// variable at an empty folder hides the value, and restoring the variable brings it back.
TEST(Registry, StoreFileFollowsTheConfigFolderAtEachConstruction)
{
    // The saved value is put back before the last read; this test assumes the variable is set,
    // since it builds the expected path from it.
    const QByteArray original = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir other;
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kRoot, true));
        reg.WriteInteger(QStringLiteral("Here"), 1);
    }
    EXPECT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(original) + QStringLiteral("/LUMEK/JEX4.ini")));
    EXPECT_EQ(Registry::storeFileName(), QString::fromLocal8Bit(original) + QStringLiteral("/LUMEK/JEX4.ini"));

    qputenv("XDG_CONFIG_HOME", other.path().toLocal8Bit());
    {
        Registry reg;
        EXPECT_FALSE(reg.KeyExists(kRoot));
        // Without the create flag, opening an absent key fails rather than making it.
        EXPECT_FALSE(reg.OpenKey(kRoot, false));
    }
    qputenv("XDG_CONFIG_HOME", original);
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot, false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Here")), 1);
}

TEST(Registry, EveryKindSurvivesAFreshInstance)
{
    // Each row writes one value through a Registry and checks it through a const Registry in a
    // fresh instance. Booleans are stored as integers: true reads back as integer 1, and integer 7
    // reads as true. Floats and bytes are stored as binary data.
    struct Row { const char* name; std::function<void(Registry&)> write; std::function<void(const Registry&)> check; TRegDataType type; };
    const QString tricky[] = {
        QString(), QStringLiteral("127.0.0.1"), QStringLiteral("jex,jex4,png,jpg,jpeg,bmp"), QStringLiteral("c:\\"),
        QStringLiteral("  padded  "), QStringLiteral("\"quoted\""), QStringLiteral("a=b;c#d"), QStringLiteral("@Variant(x)"),
        QStringLiteral("line1\nline2\r\n"), QStringLiteral(u"\u00C4pfel \u20AC \u4E2D"), QString(3000, QLatin1Char('x')),
        QStringLiteral("sz:dword:00000001"),
    };
    std::vector<Row> rows = {
        {"zero", [](Registry& r) { r.WriteInteger("zero", 0); }, [](const Registry& r) { EXPECT_EQ(r.ReadInteger("zero"), 0); }, rdInteger},
        {"minus", [](Registry& r) { r.WriteInteger("minus", -1); }, [](const Registry& r) { EXPECT_EQ(r.ReadInteger("minus"), -1); }, rdInteger},
        {"min", [](Registry& r) { r.WriteInteger("min", INT_MIN); }, [](const Registry& r) { EXPECT_EQ(r.ReadInteger("min"), INT_MIN); }, rdInteger},
        {"max", [](Registry& r) { r.WriteInteger("max", INT_MAX); }, [](const Registry& r) { EXPECT_EQ(r.ReadInteger("max"), INT_MAX); }, rdInteger},
        {"colour", [](Registry& r) { r.WriteInteger("colour", 0x0000CCFF); }, [](const Registry& r) { EXPECT_EQ(r.ReadInteger("colour"), 0x0000CCFF); }, rdInteger},
        {"yes", [](Registry& r) { r.WriteBool("yes", true); },
         [](const Registry& r) { EXPECT_TRUE(r.ReadBool("yes")); EXPECT_EQ(r.ReadInteger("yes"), 1); }, rdInteger},
        {"no", [](Registry& r) { r.WriteBool("no", false); }, [](const Registry& r) { EXPECT_FALSE(r.ReadBool("no")); }, rdInteger},
        {"seven", [](Registry& r) { r.WriteInteger("seven", 7); }, [](const Registry& r) { EXPECT_TRUE(r.ReadBool("seven")); }, rdInteger},
        {"float", [](Registry& r) { r.WriteFloat("float", 0.1); }, [](const Registry& r) { EXPECT_EQ(r.ReadFloat("float"), 0.1); }, rdBinary},
        {"huge", [](Registry& r) { r.WriteFloat("huge", -1e300); }, [](const Registry& r) { EXPECT_EQ(r.ReadFloat("huge"), -1e300); }, rdBinary},
        {"nan", [](Registry& r) { r.WriteFloat("nan", std::nan("")); }, [](const Registry& r) { EXPECT_TRUE(std::isnan(r.ReadFloat("nan"))); }, rdBinary},
        {"bytes",
         [](Registry& r) { unsigned char b[256]; for (int i = 0; i < 256; ++i) b[i] = static_cast<unsigned char>(i); r.WriteBinaryData("bytes", b, 256); },
         [](const Registry& r) {
             // The buffer is larger than the data: the read returns the stored size (256), not the
             // buffer's. A buffer smaller than the data throws instead, as the exception test
             // shows with three bytes for four.
             unsigned char b[300] = {};
             ASSERT_EQ(r.ReadBinaryData("bytes", b, sizeof b), 256);
             for (int i = 0; i < 256; ++i)
                 ASSERT_EQ(b[i], i);
             EXPECT_EQ(r.GetDataSize("bytes"), 256);
         }, rdBinary},
        {"nobytes", [](Registry& r) { r.WriteBinaryData("nobytes", nullptr, 0); },
         [](const Registry& r) { char b[1]; EXPECT_EQ(r.ReadBinaryData("nobytes", b, 0), 0); }, rdBinary},
    };
    // Each tricky text gets a name of its own, from text0 to text11.
    for (int i = 0; i < int(std::size(tricky)); ++i) {
        const QString name = QStringLiteral("text%1").arg(i);
        const QString value = tricky[i];
        rows.push_back({"text", [name, value](Registry& r) { r.WriteString(name, value); },
                        [name, value](const Registry& r) { EXPECT_EQ(r.ReadString(name), value) << name.toStdString(); }, rdString});
    }
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kRoot, true));
        for (const Row& r : rows)
            r.write(reg);
    }
    // Read from a copy under another config folder, so the values come from the file itself and not
    // from anything kept in memory for the old path.
    QTemporaryDir copy;
    QDir(copy.path()).mkpath(QStringLiteral("LUMEK"));
    ASSERT_TRUE(QFile::copy(Registry::storeFileName(), copy.path() + QStringLiteral("/LUMEK/JEX4.ini")));
    const QByteArray original = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", copy.path().toLocal8Bit());
    // Puts the variable back however the test leaves; an ASSERT that fails returns from the
    // function early.
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("XDG_CONFIG_HOME", value); }
    } restore{original};
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot, false));
    for (const Row& r : rows)
        r.check(reg);
    // Every stored name has a known type, and the count matches the rows, so nothing beyond the
    // written values reached the file.
    for (const QString& name : reg.GetValueNames())
        EXPECT_NE(reg.GetDataType(name), rdUnknown) << name.toStdString();
    EXPECT_EQ(reg.GetDataType(QStringLiteral("colour")), rdInteger);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("float")), rdBinary);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("text1")), rdString);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("absent")), rdUnknown);
    EXPECT_EQ(reg.GetValueNames().size(), int(rows.size()));
}

// Texts of the characters that steer the writing and the reading, in every order: blanks and tabs
// at either end, quotes, escapes and the digits after them, line breaks, list commas, UTF-8.
std::vector<QString> randomTexts(int count)
{
    // The pieces include NUL, control characters and non-ASCII letters. The fixed seed yields the
    // same texts on every run, and a length of 0 gives empty texts too.
    static const char16_t pieces[] = {u' ', u'\t', u'\n', u'\r', u'"', u'\\', u',', u';', u'=', u'#', u'@', u'a',
                                      u'0', u'7', u'f', u'x', u'\0', u'\x01', u'\x1f', u'\u00E9', u'\u20AC'};
    std::mt19937 random(7919u);
    std::uniform_int_distribution<int> length(0, 8);
    std::uniform_int_distribution<int> piece(0, int(std::size(pieces)) - 1);
    std::vector<QString> texts;
    for (int i = 0; i < count; ++i) {
        QString text;
        for (int n = length(random); n > 0; --n)
            text += QChar(pieces[piece(random)]);
        texts.push_back(text);
    }
    return texts;
}

// The file stays one that QSettings reads as this store does: what QSettings wrote (as earlier
// versions of the program did) reads here, and what is written here reads there, for texts that
// need quotes, escapes or UTF-8 and for names that need escapes.
TEST(Registry, TheFileReadsTheSameHereAndThroughQSettings)
{
    std::vector<QString> texts = {
        QString(), QStringLiteral("127.0.0.1"), QStringLiteral("jex,jex4,png"), QStringLiteral("c:\\dir\\"),
        QStringLiteral("  padded  "), QStringLiteral("\"quoted\""), QStringLiteral("a=b;c#d"), QStringLiteral("@Variant(x)"),
        QStringLiteral("line1\nline2\r\n\ttab"), QStringLiteral(u"\u00C4pfel \u20AC \u4E2D \U0001F332"), QString(3000, QLatin1Char('x')),
        QStringLiteral("\x01" "1f\x7f"), QStringLiteral("back\\slash at the end\\"),
        QStringLiteral("ends in a tab\t"), QStringLiteral("blanks before a tab  \t"), QStringLiteral("\t"),
        QStringLiteral(" \t "), QStringLiteral("tabs\t\t"), QStringLiteral("a line break\n"), QStringLiteral("x\x01"),
    };
    const std::vector<QString> random = randomTexts(2000);
    texts.insert(texts.end(), random.begin(), random.end());
    const QString names[] = {QStringLiteral("plain"), QStringLiteral("with space"), QStringLiteral(u"Gr\u00F6\u00DFe"),
                             QStringLiteral("dots.and-dash_"), QStringLiteral(u"\u4E2D")};
    // Cycles the five names and adds the index: index 7 gives names[7 % 5], that is names[2],
    // followed by "7".
    const auto nameOf = [&](int i) { return names[i % std::size(names)] + QString::number(i); };
    // QSettings writes the file before any Registry has run here, so the folder must exist first.
    QDir().mkpath(QFileInfo(Registry::storeFileName()).absolutePath());
    {
        // QSettings writes the group "Old" with each text behind the store's "sz:" text tag. The
        // store reads the file's top level as the root key, so that group is opened as kRoot\Old.
        QSettings settings(Registry::storeFileName(), QSettings::IniFormat);
        for (int i = 0; i < int(texts.size()); ++i)
            settings.setValue(QStringLiteral("Old/") + nameOf(i), QStringLiteral("sz:") + texts[i]);
    }
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kRoot + QStringLiteral("\\Old"), false));
        for (int i = 0; i < int(texts.size()); ++i)
            EXPECT_EQ(reg.ReadString(nameOf(i)), texts[i]) << nameOf(i).toStdString();
        ASSERT_TRUE(reg.OpenKey(kRoot + QStringLiteral("\\New"), true));
        for (int i = 0; i < int(texts.size()); ++i)
            reg.WriteString(nameOf(i), texts[i]);
    }
    // Read after the Registry has rewritten the file: the new texts must match, and the old ones
    // must survive the rewrite unchanged.
    QSettings settings(Registry::storeFileName(), QSettings::IniFormat);
    EXPECT_EQ(settings.status(), QSettings::NoError);
    for (int i = 0; i < int(texts.size()); ++i) {
        EXPECT_EQ(settings.value(QStringLiteral("New/") + nameOf(i)).toString(), QStringLiteral("sz:") + texts[i])
            << nameOf(i).toStdString();
        EXPECT_EQ(settings.value(QStringLiteral("Old/") + nameOf(i)).toString(), QStringLiteral("sz:") + texts[i])
            << "kept: " << nameOf(i).toStdString();
    }
}

// Returns the fallback for a missing value instead of letting the read throw.
int integerOr(const Registry& reg, const char* name, int missing = -1)
{
    return reg.ValueExists(QString::fromLatin1(name)) ? reg.ReadInteger(QString::fromLatin1(name)) : missing;
}

// Returns "(missing)" for an absent value, so a failed check shows that instead of throwing.
QString textOr(const Registry& reg, const char* name)
{
    return reg.ValueExists(QString::fromLatin1(name)) ? reg.ReadString(QString::fromLatin1(name)) : QStringLiteral("(missing)");
}

// Two writers of one settings file (two running programs; the settings and the recent files of
// one): A reads, B writes, then A writes. A's write is laid over the file as B left it, so what B
// wrote stays beside what A wrote, also when B's change left the file's size as it was.
TEST(Registry, AWriteKeepsWhatAnotherWriterWroteSinceTheRead)
{
    struct Row {
        const char* what;
        std::function<void(Registry&)> byB;
        std::function<void(const Registry&)> check;
    };
    const Row rows[] = {
        {"B adds a value", [](Registry& b) { b.WriteInteger(QStringLiteral("X"), 7); },
         [](const Registry& r) { EXPECT_EQ(integerOr(r, "X"), 7); }},
        {"B changes a value, the file's size stays", [](Registry& b) { b.WriteString(QStringLiteral("Shared"), QStringLiteral("bbbb")); },
         [](const Registry& r) { EXPECT_EQ(textOr(r, "Shared"), QStringLiteral("bbbb")); }},
        {"B deletes a value", [](Registry& b) { EXPECT_TRUE(b.DeleteValue(QStringLiteral("Shared"))); },
         [](const Registry& r) { EXPECT_FALSE(r.ValueExists(QStringLiteral("Shared"))); }},
        {"B adds a key", [](Registry& b) { ASSERT_TRUE(b.OpenKey(QStringLiteral("RecentFiles"), true)); b.WriteString(QStringLiteral("File0"), QStringLiteral("/a.jex4")); },
         [](const Registry& r) { EXPECT_TRUE(r.KeyExists(kRoot + QStringLiteral("\\RecentFiles"))); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from a file holding only the seed's two values.
        QFile::remove(Registry::storeFileName());
        {
            Registry seed;
            ASSERT_TRUE(seed.OpenKey(kRoot, true));
            seed.WriteString(QStringLiteral("Shared"), QStringLiteral("aaaa"));
            seed.WriteInteger(QStringLiteral("Kept"), 1);
        }
        Registry a;
        ASSERT_TRUE(a.OpenKey(kRoot, false));
        ASSERT_EQ(a.ReadString(QStringLiteral("Shared")), QStringLiteral("aaaa")); // A has read the file
        {
            Registry b;
            ASSERT_TRUE(b.OpenKey(kRoot, false));
            row.byB(b);
            ASSERT_TRUE(b.CloseKey());
        }
        // A writes after B has closed, while A still holds what it read before B's change.
        a.WriteInteger(QStringLiteral("Y"), 2);
        // Closing A's key must lay A's write over the file as B left it.
        ASSERT_TRUE(a.CloseKey()) << a.errorString().toStdString();

        Registry after;
        ASSERT_TRUE(after.OpenKey(kRoot, false));
        row.check(after);
        EXPECT_EQ(integerOr(after, "Y"), 2);
        EXPECT_EQ(integerOr(after, "Kept"), 1);
    }
}

// Reads never convert between kinds: a text of digits is not an integer, and an integer is not a
// float. A mismatch and a missing name each throw with their own message.
TEST(Registry, ReadsOfMissingOrOtherKindsThrow)
{
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot, true));
    reg.WriteString(QStringLiteral("Text"), QStringLiteral("12"));
    reg.WriteInteger(QStringLiteral("Number"), 12);
    reg.WriteFloat(QStringLiteral("Float"), 1.5);
    const char four[4] = {1, 2, 3, 4};
    // Four bytes are neither a float nor fit a three-byte buffer, so both of those reads throw a
    // type error.
    reg.WriteBinaryData(QStringLiteral("Four"), four, 4);

    struct Row { const char* what; std::function<void()> read; const char* message; };
    const Row rows[] = {
        {"integer of a text", [&] { reg.ReadInteger("Text"); }, "Invalid data type for 'Text'"},
        {"bool of a text", [&] { reg.ReadBool("Text"); }, "Invalid data type for 'Text'"},
        {"float of a text", [&] { reg.ReadFloat("Text"); }, "Invalid data type for 'Text'"},
        {"text of a number", [&] { reg.ReadString("Number"); }, "Invalid data type for 'Number'"},
        {"float of a number", [&] { reg.ReadFloat("Number"); }, "Invalid data type for 'Number'"},
        {"integer of a float", [&] { reg.ReadInteger("Float"); }, "Invalid data type for 'Float'"},
        {"float of four bytes", [&] { reg.ReadFloat("Four"); }, "Invalid data type for 'Four'"},
        {"bytes beyond the buffer", [&] { char b[3]; reg.ReadBinaryData("Four", b, 3); }, "Invalid data type for 'Four'"},
        {"missing integer", [&] { reg.ReadInteger("Nothing"); }, "Failed to get data for 'Nothing'"},
        {"missing text", [&] { reg.ReadString("Nothing"); }, "Failed to get data for 'Nothing'"},
        {"missing bool", [&] { reg.ReadBool("Nothing"); }, "Failed to get data for 'Nothing'"},
        {"missing float", [&] { reg.ReadFloat("Nothing"); }, "Failed to get data for 'Nothing'"},
    };
    for (const Row& r : rows) {
        try {
            r.read();
            ADD_FAILURE() << r.what << ": no exception";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(r.message)) << r.what;
        }
    }
    reg.CloseKey();
    // With no key open, reads and writes throw rather than fall back to a default key.
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("Number")), ERegistryException) << "no key open";
    EXPECT_THROW(reg.WriteInteger(QStringLiteral("Number"), 1), ERegistryException) << "no key open";
    EXPECT_THROW(reg.WriteString(QStringLiteral("Text"), QString()), ERegistryException) << "no key open";
}

// Keys match without regard to case. CurrentPath keeps the stored spelling, the root as kRoot and
// the child as first written. A trailing backslash still names the key, and a path without a
// leading backslash is relative to the root while no key is open. The root's parent, other
// branches and the empty path do not exist.
TEST(Registry, KeysResolveWithoutRegardToCaseAndStayInsideTheStore)
{
    Registry reg;
    EXPECT_FALSE(reg.KeyExists(kRoot));
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\Software\\LUMEK\\JEX4\\RecentFiles"), false));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\LUMEK\\JEX4\\RecentFiles"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("\\SOFTWARE\\LUMEK\\JEX4\\RecentFiles"));
    reg.WriteString(QStringLiteral("File0"), QStringLiteral("/data/a.jex4"));
    reg.CloseKey();

    struct Row { const char* key; bool exists; };
    const Row rows[] = {
        {"\\SOFTWARE\\LUMEK\\JEX4", true}, {"\\software\\lumek\\jex4", true}, {"\\SOFTWARE\\LUMEK\\JEX4\\", true},
        {"\\SOFTWARE\\LUMEK\\JEX4\\RecentFiles", true}, {"\\SOFTWARE\\lumek\\JEX4\\recentfiles", true},
        {"SOFTWARE\\LUMEK\\JEX4\\RECENTFILES", true}, // relative to the root while no key is open
        {"\\SOFTWARE\\LUMEK\\JEX4\\Other", false}, {"\\SOFTWARE\\LUMEK", false}, {"\\SOFTWARE\\Other\\JEX4", false},
        {"\\Software\\Classes\\.jex4", false}, {"", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(reg.KeyExists(QString::fromLatin1(r.key)), r.exists) << r.key;
    // The create flag cannot make a key outside the root.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\Software\\Classes\\.jex4"), true)) << "outside the store";

    ASSERT_TRUE(reg.OpenKey(kRoot, false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("RecentFiles")});
    // A path without a leading backslash is taken relative to the open key.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("recentfiles"), false)) << "relative to the open key";
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("\\SOFTWARE\\LUMEK\\JEX4\\RecentFiles"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("FILE0")), QStringLiteral("/data/a.jex4"));
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("file0")));

    // Another spelling of a value name writes the same value.
    reg.WriteString(QStringLiteral("FILE0"), QStringLiteral("/data/b.jex4"));
    // Writing under another spelling updates the existing value and keeps its first spelling.
    EXPECT_EQ(reg.GetValueNames(), QStringList{QStringLiteral("File0")});
    EXPECT_EQ(reg.ReadString(QStringLiteral("File0")), QStringLiteral("/data/b.jex4"));

    // A failed open keeps the open key.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("Missing"), false));
    // A failed open leaves the earlier key open, so reads go on from it.
    EXPECT_EQ(reg.ReadString(QStringLiteral("File0")), QStringLiteral("/data/b.jex4"));
}

// Value names holding '/', '\\', '%', '@', the empty default name, "%2F" and "General" are all
// stored and read back under their own names. The key "Sub/Key" stays a single child, not split at
// its '/'.
TEST(Registry, NamesWithSeparatorsAndTheDefaultValueRoundTrip)
{
    const QString names[] = {QStringLiteral("a/b"), QStringLiteral("c\\d"), QStringLiteral("50%"), QStringLiteral("@"),
                             QString(), QStringLiteral("%2F"), QStringLiteral("General"), QStringLiteral(u"Gr\u00F6\u00DFe")};
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kRoot + QStringLiteral("\\Sub/Key"), true));
        for (int i = 0; i < int(std::size(names)); ++i)
            reg.WriteInteger(names[i], i);
    }
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot, false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Sub/Key")});
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Sub/Key"), false));
    QStringList got = reg.GetValueNames();
    QStringList want(std::begin(names), std::end(names));
    // Both lists are sorted because the order of the names is not part of the check.
    got.sort();
    want.sort();
    EXPECT_EQ(got, want);
    for (int i = 0; i < int(std::size(names)); ++i)
        EXPECT_EQ(reg.ReadInteger(names[i]), i) << names[i].toStdString();
}

// DeleteValue matches without regard to case, and a second delete of the same value returns false.
// Deleting A removes B and C below it as well. Because the open key lay inside, it is closed, and
// a later write throws rather than bringing it back. The root itself stays.
TEST(Registry, DeleteKeyIsRecursiveAndClosesWhatItRemoves)
{
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot + QStringLiteral("\\A\\B\\C"), true));
    reg.WriteInteger(QStringLiteral("deep"), 3);
    ASSERT_TRUE(reg.OpenKey(kRoot + QStringLiteral("\\A"), false));
    reg.WriteInteger(QStringLiteral("top"), 1);
    ASSERT_TRUE(reg.OpenKey(kRoot, false));
    reg.WriteInteger(QStringLiteral("MColor"), 255);

    EXPECT_TRUE(reg.DeleteValue(QStringLiteral("mcolor")));
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("mcolor")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("MColor")));

    ASSERT_TRUE(reg.OpenKey(QStringLiteral("A\\B"), false));
    EXPECT_TRUE(reg.DeleteKey(kRoot + QStringLiteral("\\a")));
    EXPECT_FALSE(reg.KeyExists(kRoot + QStringLiteral("\\A\\B\\C")));
    EXPECT_FALSE(reg.KeyExists(kRoot + QStringLiteral("\\A")));
    EXPECT_FALSE(reg.DeleteKey(kRoot + QStringLiteral("\\A")));
    EXPECT_TRUE(reg.CurrentPath().isEmpty()) << "the open key was inside the deleted one";
    EXPECT_THROW(reg.WriteInteger(QStringLiteral("revived"), 1), ERegistryException);
    EXPECT_TRUE(reg.KeyExists(kRoot));
}

TEST(Registry, DeletingTheRootRemovesEverything)
{
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kRoot + QStringLiteral("\\RecentFiles"), true));
        reg.WriteString(QStringLiteral("File0"), QStringLiteral("/x.jex4"));
        ASSERT_TRUE(reg.OpenKey(kRoot, true));
        reg.WriteInteger(QStringLiteral("StandardDPI"), 1200);
    }
    {
        Registry reg;
        // Deleting the root removes the whole file, not just its contents.
        ASSERT_TRUE(reg.DeleteKey(kRoot));
        EXPECT_FALSE(QFileInfo::exists(Registry::storeFileName()));
    }
    Registry reg;
    EXPECT_FALSE(reg.KeyExists(kRoot));
    EXPECT_FALSE(reg.KeyExists(kRoot + QStringLiteral("\\RecentFiles")));
    // Opening with the create flag writes a new, empty file.
    ASSERT_TRUE(reg.OpenKey(kRoot, true)) << "an absent key is created empty";
    EXPECT_TRUE(QFileInfo::exists(Registry::storeFileName()));
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
    EXPECT_TRUE(reg.GetKeyNames().isEmpty());
}

TEST(Registry, CloseKeyWritesTheFile)
{
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot, true));
    // 13000 is 0x32c8, stored as "dword:" followed by eight lowercase hex digits.
    reg.WriteInteger(QStringLiteral("RAXO4TCP"), 13000);
    reg.CloseKey();
    QFile file(Registry::storeFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("RAXO4TCP=dword:000032c8"));
}

// None of these hand-written entries is a value the store can read. "plain" has no type tag.
// "dword:zz" and "hex:zz" hold no hex. "longnumber" has more digits than the eight that "good"
// has. "hex:abc" has an odd count of digits. "sz:a,b" would read as a comma list in QSettings, not
// one text. "dword:" is empty. Each one reads as unknown, its reads throw, and its size is -1.
TEST(Registry, HandEditedValuesReadAsUnknownAndNeverCrash)
{
    QDir().mkpath(QFileInfo(Registry::storeFileName()).absolutePath());
    QFile file(Registry::storeFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\n"
               "plain=5\n"
               "badnumber=dword:zz\n"
               "longnumber=dword:123456789\n"
               "oddhex=hex:abc\n"
               "badhex=hex:zz\n"
               "list=sz:a,b\n"
               "emptynumber=dword:\n"
               "good=dword:0000002a\n"
               "[Broken\n"
               "x=\n");
    file.close();

    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot, false));
    for (const char* name : {"plain", "badnumber", "longnumber", "oddhex", "badhex", "list", "emptynumber"}) {
        EXPECT_EQ(reg.GetDataType(QString::fromLatin1(name)), rdUnknown) << name;
        EXPECT_THROW(reg.ReadInteger(QString::fromLatin1(name)), ERegistryException) << name;
        EXPECT_THROW(reg.ReadString(QString::fromLatin1(name)), ERegistryException) << name;
        EXPECT_THROW(reg.ReadFloat(QString::fromLatin1(name)), ERegistryException) << name;
        EXPECT_EQ(reg.GetDataSize(QString::fromLatin1(name)), -1) << name;
    }
    // An unclosed section line after it does not stop "good" (0x2a, that is 42) from being read.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("good")), 42);
}

// One open key sees its own writes and deletions at once, whichever spelling they use, and names
// that differ only in case (a hand-edited file) resolve to the first of them in the store's order.
TEST(Registry, LookupsFollowWritesAndDeletionsInsideOneOpenKey)
{
    QDir().mkpath(QFileInfo(Registry::storeFileName()).absolutePath());
    QFile file(Registry::storeFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Twice]\n"
               "Colour=dword:00000001\n"
               "COLOUR=dword:00000002\n"
               "colour=dword:00000003\n");
    file.close();

    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot + QStringLiteral("\\twice"), false));
    const QStringList stored = reg.GetValueNames();
    ASSERT_EQ(stored.size(), 3);
    // The store's order of the three spellings is not fixed by the test. The expected value is
    // taken from whichever spelling comes first, and any spelling then reads that value.
    const int first = stored.first() == QStringLiteral("COLOUR") ? 2 : stored.first() == QStringLiteral("Colour") ? 1 : 3;
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("cOLOUR")), first);
    // Deleting removes only the first spelling, and the next one in the store's order then answers
    // lookups.
    EXPECT_TRUE(reg.DeleteValue(QStringLiteral("colour")));
    EXPECT_EQ(reg.GetValueNames(), stored.mid(1));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Colour")), stored[1] == QStringLiteral("COLOUR") ? 2 : stored[1] == QStringLiteral("Colour") ? 1 : 3);

    // A new key comes into being with its first value and is found at once.
    ASSERT_TRUE(reg.OpenKey(kRoot + QStringLiteral("\\Fresh"), true));
    // Opening with the create flag alone does not make the key visible; it appears with its first
    // value.
    EXPECT_FALSE(reg.KeyExists(kRoot + QStringLiteral("\\FRESH")));
    for (int i = 0; i < 50; ++i)
        reg.WriteInteger(QStringLiteral("Name%1").arg(49 - i), i);
    EXPECT_TRUE(reg.KeyExists(kRoot + QStringLiteral("\\FRESH")));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("NAME%1").arg(49 - i)), i);
        // Rewriting under the lowercase spelling replaces the value and adds no name. Name7 is
        // written at i = 42, so it ends at -42.
        reg.WriteInteger(QStringLiteral("name%1").arg(49 - i), -i); // the same value, not another
    }
    EXPECT_EQ(reg.GetValueNames().size(), 50);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Name7")), -42);
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(reg.DeleteValue(QStringLiteral("NAME%1").arg(i)));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Name7")));
    // With its last value deleted the key no longer exists, and a later write brings it back.
    EXPECT_FALSE(reg.KeyExists(kRoot + QStringLiteral("\\Fresh"))) << "gone with its last value";
    reg.WriteInteger(QStringLiteral("Name7"), 7);
    EXPECT_TRUE(reg.KeyExists(kRoot + QStringLiteral("\\fresh")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("NAME7")), 7);
}

} // namespace
