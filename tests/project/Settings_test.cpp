// Settings variables: start values, defaults for absent registry entries, the store's names and
// order, and the small conversions the store relies on.
#include "project/Settings.h"

#include "JexVersion.h"
#include "project/TBrushSet.h"
#include "project/TStopUhr.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

using Ref = std::variant<bool*, int*, QString*>;
using Value = std::variant<bool, int, QString>;

struct Expected {
    const char* name; // registry value name; "" for variables the store does not keep
    // Must point at a variable whose type matches the alternative held by start and absent, or
    // scrambleAwayFrom's std::get throws.
    Ref variable;
    // What InitSettingVariables must leave in the variable.
    Value start;
    Value absent; // ignored when name is ""
};

// Dereferences whichever pointer the variant holds and wraps the result in a Value, so comparing
// it with a start or absent entry checks the alternative as well as the value; an int variable
// holding 5 never equals a bool row.
Value currentValue(const Ref& ref)
{
    return std::visit([](auto* v) { return Value(*v); }, ref);
}

std::string show(const Value& v)
{
    return std::visit(
        [](const auto& x) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, QString>)
                return '"' + x.toStdString() + '"';
            else
                return std::to_string(x);
        },
        v);
}

// A named empty QString lets the string rows hold the QString alternative of Value, matching their
// QString* variable.
const QString empty;

// Stored variables in the registry store's reading order, then the run-time ones.
const Expected expectedVariables[] = {
    {"FileManagerDisplayEverything", &SettingFileManagerDisplayEverything, false, true},
    {"Path_PTOGen", &SettingPath_PTOGen, empty, QStringLiteral("/usr/bin/pto_gen")},
    {"Path_CPFind", &SettingPath_CPFind, empty, QStringLiteral("/usr/bin/cpfind")},
    {"MovingTransparency", &SettingMovingTransparency, 0, 150},
    {"UseMovingTransparency", &SettingUseMovingTransparency, false, true},
    {"AutoCheckUpdates", &SettingAutoCheckUpdates, false, true},
    {"StandardDPI", &SettingStandardDPI, 0, 1200},
    {"AutoScrollSpeed", &SettingAutoScrollSpeed, 5, 5},
    {"ScaleRAL", &SettingScaleRAL, false, false},
    {"EnableAutoScroll", &SettingEnableAutoScroll, false, false},
    {"CADCursor", &SettingCADCursor, false, false},
    {"SwitchOffCursor", &SettingSwitchOffCursor, false, false},
    {"CADColor", &SettingCADColor, 0x00FFFFFF, 0x00FFFFFF},
    {"FixedFontSize", &SettingFixedFontSize, false, true},
    {"SSize", &SettingSSize, 0, 2},
    {"MSize", &SettingMSize, 4, 4},
    {"ISize", &SettingISize, 4, 4},
    {"FSize", &SettingFSize, 0, 12},
    {"MCursor", &SettingMCursor, 0, 1},
    {"ICursor", &SettingICursor, 0, 1},
    {"SCursor", &SettingSCursor, 0, 3},
    {"MColor", &SettingMColor, 0x0000CCFF, 0x0000CCFF},
    {"IColor", &SettingIColor, 0x0000FFFF, 0x0000FFFF},
    {"ILColor", &SettingILColor, 0x0000FFFF, 0x0000FFFF},
    {"MLColor", &SettingMLColor, 0x0000CCFF, 0x0000CCFF},
    {"MSColor", &SettingMSColor, 0x0000FF00, 0x0000FF00},
    {"ISColor", &SettingISColor, 0x0000FF00, 0x0000FF00},
    {"AreaColor", &SettingAreaColor, 0, 0},
    {"AreaBrush", &SettingAreaBrush, 7, 7},
    {"TextColor", &SettingTextColor, 0, 0x0000FFFF},
    {"RALColor", &SettingRALColor, 0x0000FFFF, 0x0000FFFF},
    {"RALLength", &SettingRALLength, 50, 50},
    {"RALVisible", &SettingRALVisible, true, true},
    {"RALWidth", &SettingRALWidth, 0, 1},
    {"MWidth", &SettingMWidth, 0, 1},
    {"ILWidth", &SettingILWidth, 0, 1},
    {"TextAngle", &SettingTextAngle, 0, 0},
    {"OVisible", &SettingOVisible, true, true},
    {"TVisible", &SettingTVisible, false, true},
    {"LVisible", &SettingLVisible, false, true},
    {"DynamicImages", &SettingDynamicImages, false, false},
    {"ResamplingAlgorithm", &SettingResamplingAlgorithm, 0, 1},
    {"Units", &SettingUnits, 3, 3},
    {"Digits", &SettingDigits, 0, 2},
    {"FontName", &SettingFontName, empty, QStringLiteral("Consolas")},
    {"TWAINCancel", &SettingTWAINCancel, false, false},
    {"EmbedImages", &SettingEmbedImages, false, false},
    {"ZoomWidth", &SettingZoomWidth, 0, 41},
    {"DrawIndexLines", &SettingDrawIndexLines, false, true},
    {"TCPIPAutoConnect", &SettingTCPIPAutoConnect, false, false},
    {"FilePreview", &SettingFilePreview, false, true},
    {"GestureScrolling", &SettingGestureScrolling, false, true},
    {"AutoFocus", &SettingAutoFocus, false, true},
    {"ProxyServer", &SettingProxyServer, empty, empty},
    {"ProxyPort", &SettingProxyPort, 0, 80},
    {"ProxyUser", &SettingProxyUser, empty, empty},
    {"ProxyPassword", &SettingProxyPassword, empty, empty},
    {"ProxyUseAuthentication", &SettingProxyUseAuthentication, false, false},
    {"UseProxy", &SettingUseProxy, false, false},
    {"", &ProjectLoading, false, false},
    {"", &ImagePanning, false, false},
    {"", &TWAINSourceIndex, 0, 0},
    {"", &DataFolder, empty, empty},
};

// Puts a value unlike `target` into every variable, so a value that merely stayed from before
// cannot pass.
void scrambleAwayFrom(Value Expected::*target)
{
    // Each row is shifted away from the chosen column: bools are negated, ints get 777 added
    // (AutoScrollSpeed 5 becomes 782), and strings get "scrambled" appended (empty becomes
    // "scrambled").
    for (const Expected& e : expectedVariables)
        std::visit(
            [&](auto* v) {
                using T = std::remove_pointer_t<decltype(v)>;
                // std::get throws std::bad_variant_access if a row's value type differs from its
                // pointer type, so a mistyped table row fails loudly here.
                const T& wanted = std::get<T>(e.*target);
                if constexpr (std::is_same_v<T, bool>)
                    *v = !wanted;
                else if constexpr (std::is_same_v<T, int>)
                    *v = wanted + 777;
                else
                    *v = wanted + QStringLiteral("scrambled");
            },
            e.variable);
    // The extension list has no row in the table, so it is disturbed separately.
    SettingFileManagerDisplayExtensions = {QStringLiteral("scrambled")};
}

class SettingsTest : public testing::Test {
protected:
    // Every fixture test leaves the shared globals at their start values, whatever it scrambled or
    // set.
    void TearDown() override { InitSettingVariables(); }
};

TEST_F(SettingsTest, InitGivesEveryVariableItsStartValue)
{
    // Scrambling first means a value that was already correct before the call cannot make the
    // check pass.
    scrambleAwayFrom(&Expected::start);
    InitSettingVariables();
    for (const Expected& e : expectedVariables)
        EXPECT_EQ(currentValue(e.variable), e.start)
            << (e.name[0] ? e.name : "run-time variable") << ": " << show(currentValue(e.variable)) << " instead of "
            << show(e.start);
    // The extension list starts empty; its built-in contents only arrive with the absent defaults.
    EXPECT_TRUE(SettingFileManagerDisplayExtensions.isEmpty());
}

TEST_F(SettingsTest, AbsentDefaultsCoverEveryStoredVariableAndLeaveRunTimeValuesAlone)
{
    // Stored variables get values unlike their absent defaults, so each one must actually be
    // written.
    scrambleAwayFrom(&Expected::absent);
    // Run-time variables get values unlike their start values, so a reset to start values would be
    // caught by the checks below.
    ProjectLoading = true;
    TWAINSourceIndex = -1;
    DataFolder = QStringLiteral("/data");
    ApplyAbsentSettingDefaults();
    for (const Expected& e : expectedVariables) {
        // Rows with an empty name are run-time variables, checked separately after the loop.
        if (!e.name[0])
            continue;
        EXPECT_EQ(currentValue(e.variable), e.absent)
            << e.name << ": " << show(currentValue(e.variable)) << " instead of " << show(e.absent);
    }
    EXPECT_TRUE(ProjectLoading);
    EXPECT_EQ(TWAINSourceIndex, -1);
    EXPECT_EQ(DataFolder, QStringLiteral("/data"));
    // After an absent-defaults pass the list includes "jpeg", unlike the list an empty stored text
    // gives in FileManagerExtensionsText.
    EXPECT_EQ(SettingFileManagerDisplayExtensions,
              QStringList({"jex", "jex4", "png", "jpg", "jpeg", "bmp"}));
}

// The store reads in table order and names each value after the table; a wrong pointer behind a
// right name would store one setting under another's name.
TEST_F(SettingsTest, TableNamesPointAtTheRightVariablesInStoreOrder)
{
    const auto& table = SettingVariables();
    QStringList storedNames;
    // Only entries with Absent set count as stored; run-time variables are in the table too but
    // skipped here.
    for (const SettingVariable& v : table)
        if (v.Absent)
            storedNames << v.Name;

    QStringList expectedNames;
    for (const Expected& e : expectedVariables)
        if (e.name[0])
            expectedNames << QString::fromLatin1(e.name);
    // The extension list has no row in expectedVariables, yet the store reads it second, right
    // after FileManagerDisplayEverything.
    expectedNames.insert(1, QStringLiteral("FileManagerDisplayExtensions"));
    EXPECT_EQ(storedNames, expectedNames);

    for (const Expected& e : expectedVariables) {
        if (!e.name[0])
            continue;
        // Looked up by name rather than position, so a pointer mismatch is reported under the
        // setting's own name even if the order check above failed.
        const auto it = std::find_if(table.begin(), table.end(),
                                     [&](const SettingVariable& v) { return v.Name == QLatin1String(e.name); });
        ASSERT_NE(it, table.end()) << e.name;
        // Both variants are reduced to an untyped address so pointers of different types can be
        // compared directly.
        const void* tablePointer = std::visit([](auto* p) -> const void* { return p; }, it->Variable);
        const void* expectedPointer = std::visit([](auto* p) -> const void* { return p; }, e.variable);
        EXPECT_EQ(tablePointer, expectedPointer) << e.name;
    }
    // Every row, stored or run-time, has one table entry, plus one for the extension list: 63 rows
    // give 64 entries.
    EXPECT_EQ(table.size(), std::size(expectedVariables) + 1); // + the extension list
}

// Two phases in one test: start values first, then the absent defaults layered on top, as when the
// registry holds nothing.
TEST_F(SettingsTest, LabelsAreOffBeforeTheStoreAndOnInConsolasAfterAnEmptyRegistry)
{
    InitSettingVariables();
    EXPECT_FALSE(SettingTVisible);
    EXPECT_TRUE(SettingFontName.isEmpty());
    ApplyAbsentSettingDefaults();
    EXPECT_TRUE(SettingTVisible);
    EXPECT_EQ(SettingFontName, QStringLiteral("Consolas"));
    EXPECT_EQ(SettingFSize, 12);
    EXPECT_EQ(SettingTextColor, 0x0000FFFF);
}

TEST_F(SettingsTest, InitEmptiesTheBrushSetsAndMakesANewStopwatch)
{
    BrushSetList.push_back(std::make_unique<TBrushSet>());
    CurrentBrushSet = BrushSetList.back().get();
    // A method other than su_DateTime, so a stopwatch kept across the call would fail the last
    // check.
    Stopwatch->setMeasureMethode(su_Performance);
    InitSettingVariables();
    // The brush set pushed above must be gone and CurrentBrushSet cleared, so no pointer into the
    // emptied list survives.
    EXPECT_TRUE(BrushSetList.empty());
    EXPECT_EQ(CurrentBrushSet, nullptr);
    ASSERT_NE(Stopwatch, nullptr);
    EXPECT_EQ(Stopwatch->MeasureMethode(), su_DateTime);
}

TEST(SettingsModule, VersionNumbersComeFromTheBuild)
{
    EXPECT_EQ(VersionMajor, JexVersion::Major);
    EXPECT_EQ(VersionMinor, JexVersion::Minor);
    EXPECT_EQ(VersionBuild, JexVersion::Build);
}

TEST(SettingsModule, ResolutionOfZeroOrLessIsReplacedBy1200)
{
    const struct {
        // INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit in int before
        // negation.
        int stored, expected;
    } rows[] = {{0, 1200}, {-1, 1200}, {-2147483647 - 1, 1200}, {1, 1}, {300, 300}, {2400, 2400}};
    for (const auto& r : rows)
        EXPECT_EQ(NormalizedStandardDPI(r.stored), r.expected) << r.stored;
}

TEST(SettingsModule, FileManagerExtensionsText)
{
    const struct {
        const char* text;
        QStringList list;
    } rows[] = {
        {"", {"jex", "jex4", "png", "jpg", "bmp"}}, // an empty stored text means the built-in list
        {"jex,jex4,png,jpg,jpeg,bmp", {"jex", "jex4", "png", "jpg", "jpeg", "bmp"}},
        {"tif", {"tif"}},
        {"tif, png", {"tif", "png"}},
        {"tif,", {"tif", ""}},
        {"   ", {"jex", "jex4", "png", "jpg", "bmp"}}, // blanks alone are no list either
        {"\"a,b\",c", {"a,b", "c"}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FileManagerExtensionsFromText(QString::fromLatin1(r.text)), r.list) << r.text;

    // Entries are joined with bare commas and no spaces.
    EXPECT_EQ(FileManagerExtensionsToText({"jex", "tif", "png"}), QStringLiteral("jex,tif,png"));
    // What a hand-edited store can hold is written so that it reads back the same.
    const QStringList lists[] = {
        {"jex", "tif", "png"}, {"sz:jex,=dword:00000064"}, {"two words", "tab\there"},
        {"say \"hi\"", "\""}, {""}, {"", "tif"}, {"tif", ""}, {"", ""}, {" lead", "trail "},
    };
    for (const QStringList& list : lists)
        EXPECT_EQ(FileManagerExtensionsFromText(FileManagerExtensionsToText(list)), list)
            << qPrintable(FileManagerExtensionsToText(list));
}

TEST(SettingsModule, SaveExtensionByFilterIndex)
{
    const struct {
        int index;
        const char* extension;
    } rows[] = {{0, ""}, {1, ".bmp"}, {2, ".jpg"}, {3, ".png"}, {4, ""}, {-1, ""}};
    for (const auto& r : rows)
        EXPECT_EQ(ImageSaveExtension(r.index), QString::fromLatin1(r.extension)) << r.index;
}

TEST(SettingsModule, CursorChoicesMapToProgramCursorNumbers)
{
    const std::array<int, 6> expected = {0, -62, -53, -61, -57, -60};
    // Comparing against std::array also fixes the table at exactly six int entries.
    EXPECT_EQ(CursorChoices, expected);
}

} // namespace
