// Settings store: names, kinds and defaults of every value, the round trip through a fresh store,
// damaged values, reset, and what reaches and comes back from the windows.
#include "shell/SettingsStore.h"

#include "project/Settings.h"
#include "shell/RecentFiles.h"
#include "shell/TF_ErrorLog.h"
#include "shell/TF_Main.h"
#include "support/TestHelpers.h"
#include "workspace/MeasurementTreeModel.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SMDI.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMdiArea>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <variant>

namespace {

// Key path the program's values live under; every check opens it with OpenKey, and the "[General]"
// section of the store file is where its values appear, as the stray-value test shows by reading
// MColor there.
const QString kRoot = QStringLiteral("\\SOFTWARE\\LUMEK\\JEX4");

using Value = std::variant<int, bool, QString>;
using Ref = std::variant<std::monostate, int*, bool*, QString*, QStringList*>;

// The tests check each mode after a save: an R row must load but must be absent from the key when
// the save started from an empty store, while an RW row must come back with the value it held.
enum Mode {
    RW, // read and written
    R,  // read, never written
};

// One entry of the table that drives most tests: absent is both the expected loaded value on an
// empty store and the kind used to read the stored value back.
struct Row {
    QString name;
    Value absent; // what an absent value gives
    Mode mode;
    Ref variable; // the settings variable behind it; none for window values
};

// A row built here has no variable, so variableValue gives nothing and checks on the program's
// variables skip it; such values are checked through WindowValues or the store only.
Row win(const char* name, Value absent, Mode mode = RW)
{
    return Row{QString::fromLatin1(name), std::move(absent), mode, std::monostate()};
}

// Each var row is RW; the pointer type picks the Ref alternative, so only int, bool, QString and
// QStringList variables can be listed.
template <class T>
Row var(const char* name, Value absent, T* variable)
{
    return Row{QString::fromLatin1(name), std::move(absent), RW, variable};
}

// Wraps a literal in the QString alternative so the row is read with ReadString and compared as
// text.
Value text(const char* s) { return Value(QString::fromLatin1(s)); }

// Every value the store reads, with kind and default as the program documents them.
std::vector<Row> storedValues()
{
    // The two folder defaults depend on the running user's home directory, so they are computed on
    // each call, not fixed in the table.
    const QString home = QDir::homePath();
    // The position of a row in this vector is the index sampleFor receives, which keeps the
    // samples of different rows apart.
    return {
        win("RAXO4IP", text("127.0.0.1")),
        win("RAXO4TCP", 13000),
        win("MainForm_X", 0),
        win("MainForm_Y", 0),
        win("MainForm_Width", 1024),
        win("MainForm_Height", 768),
        win("MeasurementForm_X", 300),
        win("MeasurementForm_Y", 300),
        win("MeasurementForm_Width", 250),
        win("MeasurementForm_Height", 180),
        win("MeasurementForm_VSTSOHeight", 100),
        win("MeasurementForm_D1", 0),
        win("MeasurementForm_D2", 0),
        win("MeasurementForm_D3", 250),
        win("MeasurementForm_D4", 180),
        win("MeasurementForm_Col1Visible", true),
        win("MeasurementForm_Col2Visible", true),
        win("MeasurementForm_Col3Visible", true),
        win("ZoomForm_X", 100),
        win("ZoomForm_Y", 100),
        win("ZoomForm_Width", 100),
        win("ZoomForm_Height", 100),
        win("ZoomForm_CrossHairColor", 0x0000CCFF),
        win("ZoomForm_DisplayCrossHairs", true),
        win("ZoomFormVisible", false),
        win("EditNotesFontName", text("Consolas")),
        win("EditNotesFontSize", 10),
        win("EditNotesFontColor", 0),
        win("EditNotesVisible", false),
        win("EditNotesDocked", true),
        win("BirdviewFormVisible", false),
        win("BirdviewForm_X", 150),
        win("BirdviewForm_Y", 150),
        win("BirdviewForm_Width", 200),
        win("BirdviewForm_Height", 100),
        win("BirdviewForm_Thumbnailcolor", 0x0000CCFF),
        win("BirdviewForm_HighlightArea", true),
        win("FileManagerForm_X", 150),
        win("FileManagerForm_Y", 150),
        win("FileManagerForm_Width", 200),
        win("FileManagerForm_Height", 100),
        win("FileManagerFilenameWidth", 250, R),
        win("FileManagerForm_SelectedPath", home),
        win("FileManagerForm_D1", 20),
        win("FileManagerForm_D2", 20),
        win("FileManagerForm_D3", 20),
        win("FileManagerForm_D4", 20),
        win("TrackerFormVisible", false),
        win("TrackerForm_X", 250),
        win("TrackerForm_Y", 250),
        win("TrackerForm_Width", 400),
        win("TrackerFormForm_Height", 250),
        win("TrackerHMin", 0, R),
        win("TrackerHMax", 255, R),
        win("TrackerFormVZoom", 50),
        win("TrackerFormHZoom", 0),
        win("TrackerFormVShift", 255),
        win("TrackerFormLog", true),
        win("TrackerFormDisplayCross", true),
        win("TrackerFromSmooth", 0),
        win("HistogramVisible", false),
        win("Histogram_X", 300),
        win("Histogram_Y", 100),
        win("Histogram_Height", 300),
        win("ICEInitialDir", home),
        win("ClearClipboard", false),
        win("DesktopColor", 0x006F3700),
        win("CreateSeries_SelectedCamera", -1),

        var("FileManagerDisplayEverything", true, &SettingFileManagerDisplayEverything),
        var("FileManagerDisplayExtensions", text("jex,jex4,png,jpg,jpeg,bmp"), &SettingFileManagerDisplayExtensions),
        var("Path_PTOGen", text("/usr/bin/pto_gen"), &SettingPath_PTOGen),
        var("Path_CPFind", text("/usr/bin/cpfind"), &SettingPath_CPFind),
        var("MovingTransparency", 150, &SettingMovingTransparency),
        var("UseMovingTransparency", true, &SettingUseMovingTransparency),
        var("AutoCheckUpdates", true, &SettingAutoCheckUpdates),
        var("StandardDPI", 1200, &SettingStandardDPI),
        var("AutoScrollSpeed", 5, &SettingAutoScrollSpeed),
        var("ScaleRAL", false, &SettingScaleRAL),
        var("EnableAutoScroll", false, &SettingEnableAutoScroll),
        var("CADCursor", false, &SettingCADCursor),
        var("SwitchOffCursor", false, &SettingSwitchOffCursor),
        var("CADColor", 0x00FFFFFF, &SettingCADColor),
        var("FixedFontSize", true, &SettingFixedFontSize),
        var("SSize", 2, &SettingSSize),
        var("MSize", 4, &SettingMSize),
        var("ISize", 4, &SettingISize),
        var("FSize", 12, &SettingFSize),
        var("MCursor", 1, &SettingMCursor),
        var("ICursor", 1, &SettingICursor),
        var("SCursor", 3, &SettingSCursor),
        var("MColor", 0x0000CCFF, &SettingMColor),
        var("IColor", 0x0000FFFF, &SettingIColor),
        var("ILColor", 0x0000FFFF, &SettingILColor),
        var("MLColor", 0x0000CCFF, &SettingMLColor),
        var("MSColor", 0x0000FF00, &SettingMSColor),
        var("ISColor", 0x0000FF00, &SettingISColor),
        var("AreaColor", 0, &SettingAreaColor),
        var("AreaBrush", 7, &SettingAreaBrush),
        var("TextColor", 0x0000FFFF, &SettingTextColor),
        var("RALColor", 0x0000FFFF, &SettingRALColor),
        var("RALLength", 50, &SettingRALLength),
        var("RALVisible", true, &SettingRALVisible),
        var("RALWidth", 1, &SettingRALWidth),
        var("MWidth", 1, &SettingMWidth),
        var("ILWidth", 1, &SettingILWidth),
        var("TextAngle", 0, &SettingTextAngle),
        var("OVisible", true, &SettingOVisible),
        var("TVisible", true, &SettingTVisible),
        var("LVisible", true, &SettingLVisible),
        var("DynamicImages", false, &SettingDynamicImages),
        var("ResamplingAlgorithm", 1, &SettingResamplingAlgorithm),
        var("Units", 3, &SettingUnits),
        var("Digits", 2, &SettingDigits),
        var("FontName", text("Consolas"), &SettingFontName),
        var("TWAINCancel", false, &SettingTWAINCancel),
        var("EmbedImages", false, &SettingEmbedImages),
        var("ZoomWidth", 41, &SettingZoomWidth),
        var("DrawIndexLines", true, &SettingDrawIndexLines),
        var("TCPIPAutoConnect", false, &SettingTCPIPAutoConnect),
        var("FilePreview", true, &SettingFilePreview),
        var("GestureScrolling", true, &SettingGestureScrolling),
        var("AutoFocus", true, &SettingAutoFocus),
        var("ProxyServer", text(""), &SettingProxyServer),
        var("ProxyPort", 80, &SettingProxyPort),
        var("ProxyUser", text(""), &SettingProxyUser),
        var("ProxyPassword", text(""), &SettingProxyPassword),
        var("ProxyUseAuthentication", false, &SettingProxyUseAuthentication),
        var("UseProxy", false, &SettingUseProxy),
    };
}

// What the stored integers may hold. Sizes outside are cut to the nearer end; choices and colours
// (cut false) get their default.
struct Range {
    // Inclusive lower bound.
    int min;
    // Inclusive upper bound.
    int max;
    // True: a value outside is clamped to the nearer bound, e.g. SSize 6 becomes 5. False: it is
    // replaced by the row's default, e.g. RAXO4TCP 70000 becomes 13000.
    bool cut;
};

// Built once by an immediately called lambda into a function-local static. The range test requires
// every integer row except StandardDPI to have an entry here.
const QHash<QString, Range>& integerRanges()
{
    static const QHash<QString, Range> ranges = [] {
        // Three shared ranges: positions may be negative, sizes may not, and a colour is limited
        // to 0..0xFFFFFF and falls back to its default instead of being clamped.
        const Range position{-32768, 32767, true}, size{0, 32767, true}, colour{0, 0xFFFFFF, false};
        QHash<QString, Range> r;
        // Each of these forms stores X, Y, width and height under the form's name.
        for (const char* form : {"MainForm", "MeasurementForm", "ZoomForm", "BirdviewForm", "FileManagerForm", "TrackerForm"}) {
            const QString f = QString::fromLatin1(form);
            r.insert(f + "_X", position);
            r.insert(f + "_Y", position);
            r.insert(f + "_Width", size);
            // The tracker's height is stored as "TrackerFormForm_Height", as in the table, so the
            // range must use that exact name or the has-a-range check fails for it.
            r.insert(f == QLatin1String("TrackerForm") ? QStringLiteral("TrackerFormForm_Height") : f + "_Height", size);
        }
        // Adds the four D values of two forms, e.g. "MeasurementForm_D3", with the position range.
        for (const char* form : {"MeasurementForm", "FileManagerForm"})
            for (int i = 1; i <= 4; ++i)
                r.insert(QStringLiteral("%1_D%2").arg(QLatin1String(form)).arg(i), position);
        r.insert("Histogram_X", position);
        r.insert("Histogram_Y", position);
        r.insert("Histogram_Height", size);
        r.insert("MeasurementForm_VSTSOHeight", size);
        r.insert("FileManagerFilenameWidth", size);
        // Port numbers outside 1..65535 are not clamped but reset to the default.
        r.insert("RAXO4TCP", {1, 65535, false});
        r.insert("EditNotesFontSize", {1, 1000, true});
        r.insert("TrackerHMin", {0, 255, true});
        r.insert("TrackerHMax", {1, 1000, true});
        r.insert("TrackerFormVZoom", {1, 1000, true});
        r.insert("TrackerFormHZoom", {0, 1500, true});
        r.insert("TrackerFormVShift", {0, 255, true});
        r.insert("TrackerFromSmooth", {0, 255, true});
        // The default -1 is the lower bound itself, so an empty store loads without a note.
        r.insert("CreateSeries_SelectedCamera", {-1, 3, false});
        for (const char* c : {"ZoomForm_CrossHairColor", "EditNotesFontColor", "BirdviewForm_Thumbnailcolor", "DesktopColor",
                              "CADColor", "MColor", "IColor", "ILColor", "MLColor", "MSColor", "ISColor", "AreaColor",
                              "TextColor", "RALColor"})
            r.insert(QString::fromLatin1(c), colour);
        // From here on the ranges belong to values kept in the program's variables.
        r.insert("MovingTransparency", {0, 255, true});
        r.insert("AutoScrollSpeed", {2, 20, true});
        r.insert("SSize", {1, 5, true});
        r.insert("MSize", {1, 20, true});
        r.insert("ISize", {1, 20, true});
        r.insert("FSize", {1, 1000, true});
        for (const char* c : {"MCursor", "ICursor", "SCursor"})
            r.insert(QString::fromLatin1(c), {0, 5, false});
        r.insert("AreaBrush", {0, 7, false});
        r.insert("RALLength", {0, 32767, true});
        for (const char* w : {"RALWidth", "MWidth", "ILWidth"})
            r.insert(QString::fromLatin1(w), {1, 5, true});
        r.insert("TextAngle", {0, 90, true});
        r.insert("ResamplingAlgorithm", {0, 3, false});
        r.insert("Units", {0, 7, false});
        r.insert("Digits", {0, 4, true});
        // ZoomWidth's default 41 lies inside 10..100.
        r.insert("ZoomWidth", {10, 100, true});
        r.insert("ProxyPort", {1, 65535, false});
        return r;
    }();
    return ranges;
}

// Values that only a living window can tell, and the notes bounds nobody knows without one.
const char* const kWrittenOnlyWithWindows[] = {
    "MeasurementForm_Visible", "MeasurementForm_Docked", "FileManagerFormVisible", "FileManagerForm_Docked",
    "Histogram_Width", "ZoomForm_Docked", "BirdViewForm_Docked", "ZoomForm_D1", "ZoomForm_D4", "BirdviewForm_D1",
    "BirdviewForm_D4", "EditNotesX1", "EditNotesY1", "EditNotesX2", "EditNotesY2", "MainForm_DockLayout",
};

// Renders a Value for failure messages: text in double quotes, integers and Booleans through
// std::to_string, so a Boolean shows as 1 or 0.
std::string show(const Value& v)
{
    return std::visit(
        [](const auto& x) -> std::string {
            // The branch is chosen per alternative at compile time, since std::to_string has no
            // overload for QString.
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, QString>)
                return '"' + x.toStdString() + '"';
            else
                return std::to_string(x);
        },
        v);
}

// The value as the store keeps it; none when it is absent or of another kind than `like`.
std::optional<Value> storedValue(const Registry& reg, const QString& name, const Value& like)
{
    // An absent value gives nullopt, which callers read as "not written".
    if (!reg.ValueExists(name))
        return std::nullopt;
    // A read that raises ERegistryException, as a read of the wrong kind may, is reported as
    // absent too, so callers see "missing or of another kind" as one case.
    try {
        // The reader is chosen by the kind of `like`, not by what the file holds: a text row is
        // read with ReadString even where an integer was stored.
        if (std::holds_alternative<QString>(like))
            return Value(reg.ReadString(name));
        if (std::holds_alternative<bool>(like)) {
            // A Boolean row is read as an integer; 0 and 1 become false and true, and any other
            // number stays an int, so a stored 7 compares unequal to true instead of passing as a
            // Boolean.
            const int n = reg.ReadInteger(name);
            if (n != 0 && n != 1)
                return Value(n); // a Boolean is stored as 0 or 1
            return Value(n == 1);
        }
        return Value(reg.ReadInteger(name));
    } catch (const ERegistryException&) {
        return std::nullopt;
    }
}

// Writes a Value with the writer that matches its alternative; Booleans go through WriteBool,
// which storedValue reads back as 0 or 1.
void store(Registry& reg, const QString& name, const Value& v)
{
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, QString>)
                reg.WriteString(name, x);
            else if constexpr (std::is_same_v<T, bool>)
                reg.WriteBool(name, x);
            else
                reg.WriteInteger(name, x);
        },
        v);
}

// A value unlike the default of the same kind.
Value sampleFor(const Row& row, int i)
{
    // This row's variable is a list, so it gets a two-item comma-separated sample that
    // variableValue joins back into the same text.
    if (row.name == QLatin1String("FileManagerDisplayExtensions"))
        return text("tif,png");
    return std::visit(
        [&](const auto& x) -> Value {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, QString>) {
                // The index keeps each text sample distinct, and the non-ASCII letter, the
                // ampersand and the backslash make the round trip cover escaping in the file.
                return QStringLiteral("sample %1 \u00E4&\\").arg(i);
            } else if constexpr (std::is_same_v<T, bool>) {
                // The opposite of the default, so a value that silently fell back to its default
                // would be caught.
                return !x;
            } else {
                // An integer sample is default + 1000 + index when that stays under the row's
                // maximum or the row has no range, e.g. MainForm_Width at index 4 gives 1024 +
                // 1000 + 4 = 2028.
                const auto range = integerRanges().constFind(row.name);
                if (range == integerRanges().constEnd() || x + 1000 + i <= range->max)
                    return x + 1000 + i;
                // A small range: some other value inside it.
                const int span = range->max - range->min + 1;
                // Picks a value inside the range from the index, and takes the next one if it hits
                // the default: for SSize (1..5, default 2) at index 6, 1 + 6 % 5 = 2 equals the
                // default, so 1 + 7 % 5 = 3 is used.
                const int v = range->min + i % span;
                return v != x ? v : range->min + (i + 1) % span;
            }
        },
        row.absent);
}

// The variable's value in the form the store keeps it; none for window values.
std::optional<Value> variableValue(const Ref& ref)
{
    // Reads through the pointer so the check sees what LoadSettings put in the program's variable,
    // converted to the kind the store keeps.
    if (auto p = std::get_if<int*>(&ref))
        return Value(**p);
    if (auto p = std::get_if<bool*>(&ref))
        return Value(**p);
    if (auto p = std::get_if<QString*>(&ref))
        return Value(**p);
    // A list is compared as its stored text, e.g. {"tif", "png"} becomes "tif,png".
    if (auto p = std::get_if<QStringList*>(&ref))
        return Value((*p)->join(QLatin1Char(',')));
    return std::nullopt;
}

// Counts log entries of AType 0, which the tests treat as load failures, whose message holds the
// name in double quotes; the quotes make it a whole-name match, so "MColor" does not count a
// message about another value whose name contains it.
int failuresMentioning(const QString& name)
{
    int n = 0;
    for (const auto& e : TF_ErrorLog::Entries())
        if (e->AType == 0 && e->AMessage.contains(QLatin1Char('"') + name + QLatin1Char('"')))
            ++n;
    return n;
}

// All AType 0 entries in the log; SetUp clears the log, so only the current test's load is
// counted.
int failureCount()
{
    int n = 0;
    for (const auto& e : TF_ErrorLog::Entries())
        n += e->AType == 0;
    return n;
}

// Writes raw bytes past the Registry writer, so a test can place text the writer would never
// produce, after making sure the folder exists.
void writeStoreText(const QByteArray& ini)
{
    QDir().mkpath(QFileInfo(Registry::storeFileName()).absolutePath());
    testhelpers::writeFileBytes(Registry::storeFileName(), ini);
}

// The settings variables, window values and log are process-wide, so each test starts and ends by
// putting them back to their start state.
class SettingsStoreTest : public testing::Test {
protected:
    // The start values first, then a fresh window-values object, then the store state is forgotten
    // and the log cleared, so failure counts start at zero.
    void SetUp() override
    {
        InitSettingVariables();
        WindowValues() = StoredWindowValues();
        ForgetSettingsStoreState();
        TF_ErrorLog::ClearLog();
    }
    // Leaves the process-wide state as SetUp found it, so values loaded in one test cannot reach
    // the next.
    void TearDown() override
    {
        WindowValues() = StoredWindowValues();
        ForgetSettingsStoreState();
    }
};

// Loading with no store file must give every default without a failure, and the save that follows
// must write each RW value with its default and no other name.
TEST_F(SettingsStoreTest, EmptyStoreGivesEveryDefaultAndSaveWritesExactlyTheKnownValues)
{
    // Precondition: there is no store file.
    ASSERT_FALSE(QFileInfo::exists(Registry::storeFileName()));
    LoadSettings();
    EXPECT_TRUE(SettingsLoaded());
    EXPECT_EQ(failureCount(), 0);
    SaveSettings();

    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot, false));
    QSet<QString> expectedNames;
    for (const Row& row : storedValues()) {
        SCOPED_TRACE(row.name.toStdString());
        // Only rows with a program variable are compared here; window rows are checked through the
        // file below.
        if (const auto v = variableValue(row.variable)) {
            EXPECT_EQ(*v, row.absent) << show(*v);
        }
        const std::optional<Value> stored = storedValue(reg, row.name, row.absent);
        // Read-only rows are compared by absence only, so their stored value is not used.
        if (row.mode == R) {
            EXPECT_FALSE(reg.ValueExists(row.name)) << "read-only values are never written";
            continue;
        }
        expectedNames << row.name;
        ASSERT_TRUE(stored.has_value()) << "missing or of another kind";
        EXPECT_EQ(*stored, row.absent) << show(*stored);
    }
    // With no window built, the values only a window can tell must not appear.
    for (const char* name : kWrittenOnlyWithWindows)
        EXPECT_FALSE(reg.ValueExists(QString::fromLatin1(name))) << name;
    const QStringList written = reg.GetValueNames();
    // Comparing the whole set catches both a value the save left out and a name it should not have
    // written.
    EXPECT_EQ(QSet<QString>(written.begin(), written.end()), expectedNames);
}

// Values no window of the program knows (another version's, another program's) are written back
// with the program's own, every one as it was read, however many there are.
TEST_F(SettingsStoreTest, ManyStrayValuesAreWrittenBackEveryOne)
{
    // Half of the values go into the program's key and half into another window's key, so both
    // places are covered at the same size.
    constexpr int stray = 20000;
    // Five-digit zero-padded names, e.g. "Stray_00042", so no name is a prefix of another.
    const auto name = [](int i) { return QStringLiteral("Stray_%1").arg(i, 5, 10, QLatin1Char('0')); };
    const auto value = [](int i) { return QStringLiteral("value %1").arg(i); };
    {
        QDir().mkpath(QFileInfo(Registry::storeFileName()).path());
        QFile f(Registry::storeFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // MColor is stored first so that the load is shown to read the program's own value amid
        // the strays.
        QByteArray text = "[General]\nMColor=dword:00112233\n";
        for (int i = 0; i < stray; ++i) {
            if (i == stray / 2)
                text += "[Stray%20Window]\n"; // a key of a window this program does not have
            text += name(i).toLatin1() + "=sz:" + value(i).toLatin1() + "\n";
        }
        f.write(text);
    }
    LoadSettings();
    // The stored dword text loads as the integer it spells.
    EXPECT_EQ(SettingMColor, 0x00112233);
    EXPECT_EQ(failureCount(), 0);
    // A changed program value, so the save must write MColor anew and still keep every stray line.
    SettingMColor = 0x00445566;
    SaveSettings();

    // The file as written, read afresh under a name of its own.
    QTemporaryDir dir;
    // The written file is copied and read through a Registry of its own with ReadWhole, which must
    // succeed before OpenKey, so what is checked is the file text and not anything held by the
    // store in memory.
    const QString copy = dir.filePath(QStringLiteral("written.ini"));
    ASSERT_TRUE(QFile::copy(Registry::storeFileName(), copy));
    Registry written(copy);
    ASSERT_TRUE(written.ReadWhole());
    ASSERT_TRUE(written.OpenKey(kRoot, false));
    EXPECT_EQ(written.ReadInteger(QStringLiteral("MColor")), 0x00445566);
    // A stray counts as kept only if it exists and reads back with its own text.
    int kept = 0;
    for (int i = 0; i < stray / 2; ++i)
        kept += written.ValueExists(name(i)) && written.ReadString(name(i)) == value(i);
    ASSERT_TRUE(written.OpenKey(kRoot + QStringLiteral("\\Stray Window"), false));
    for (int i = stray / 2; i < stray; ++i)
        kept += written.ValueExists(name(i)) && written.ReadString(name(i)) == value(i);
    EXPECT_EQ(kept, stray);
    // The other window's key holds its 10000 values and nothing the program added.
    EXPECT_EQ(written.GetValueNames().size(), stray / 2);
}

// The file a save writes from the defaults alone, with a line of it taken out: the shapes below are
// spliced into it, so every value the program writes is already there as it will write it.
struct DefaultsFile {
    // The exact bytes SaveSettings writes for an all-default store.
    QByteArray text;
    QByteArray colourLine; // "MColor=dword:...\n", as the program writes it
};

// Produces the writer's own text by a load and a save on an empty store, then removes the file and
// resets the process-wide state so each shape starts from nothing.
DefaultsFile defaultsFile()
{
    QFile::remove(Registry::storeFileName());
    LoadSettings();
    SaveSettings();
    DefaultsFile f;
    f.text = testhelpers::fileBytes(Registry::storeFileName());
    // The search includes the leading line end, so only a line starting with "MColor=" matches and
    // no name that merely ends in it does.
    const qsizetype at = f.text.indexOf("\nMColor=");
    if (at >= 0)
        f.colourLine = f.text.mid(at + 1, f.text.indexOf('\n', at + 1) - at);
    QFile::remove(Registry::storeFileName());
    InitSettingVariables();
    WindowValues() = StoredWindowValues();
    ForgetSettingsStoreState();
    return f;
}

// The first line where two texts differ, with its number, for a failure message.
std::string firstDifference(const QByteArray& want, const QByteArray& got)
{
    // QList::value gives an empty line past the end, so a text shorter than the other still
    // reports its first missing line. Lines are counted from 1.
    const QList<QByteArray> a = want.split('\n'), b = got.split('\n');
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            return "line " + std::to_string(i + 1) + ": want \"" + a.value(i).toStdString() + "\", got \""
                + b.value(i).toStdString() + "\"";
    return "same lines";
}

// Whatever the program does not know goes back through a load and a save byte for byte and in its
// place: stray values in its own key, whole keys of other programs, duplicates, comments and the
// spellings the format allows. A value the program writes itself takes the place of its line and
// is never left twice.
TEST_F(SettingsStoreTest, WhatTheProgramDoesNotKnowGoesBackByteForByteInItsPlace)
{
    // Each shape is built from the writer's own text, so any byte that differs after the save
    // comes from the loaded text and not from formatting.
    const DefaultsFile defaults = defaultsFile();
    ASSERT_TRUE(defaults.text.startsWith("[General]\n")) << defaults.text.left(40).toStdString();
    ASSERT_FALSE(defaults.colourLine.isEmpty());
    const QByteArray& F = defaults.text;
    const QByteArray colour = defaults.colourLine;
    // The defaults without their section header, for the shape that puts a stray value ahead of
    // them.
    const QByteArray body = F.mid(int(strlen("[General]\n")));
    // Replaces every occurrence of line in a copy of the defaults; the MColor line occurs once
    // there.
    const auto with = [&](const QByteArray& line, const QByteArray& replacement) {
        QByteArray t = F;
        return t.replace(line, replacement);
    };
    // Used by the shapes that check a changed value is written where its line stood.
    const auto changeColour = [] { SettingMColor = 0x00445566; };
    // The +1 skips the leading newline, so a missing line gives -1 + 1 = 0 and fails the assertion
    // below.
    const qsizetype extAt = F.indexOf("\nFileManagerDisplayExtensions=") + 1;
    ASSERT_GT(extAt, 0);
    const QByteArray extensions = F.mid(extAt, F.indexOf('\n', extAt) + 1 - extAt);
    // The defaults with neither the MColor line nor the extensions line, as the base of the quote
    // shapes.
    const QByteArray withoutBoth = with(colour, QByteArray()).replace(extensions, QByteArray());

    struct Shape {
        const char* what;
        QByteArray before;
        QByteArray after; // empty: as before
        std::function<void()> change;
        // The expected failure count after the load.
        int damaged = 0; // values of the program that get their default
    };
    // Each shape's before is written raw and loaded, after is the whole file expected from the
    // save that follows. The shapes that change MColor expect only the value to change, keeping
    // the hand spelling "mcolor = " and the lines around it, and a duplicate program line to leave
    // a single line in the first one's place.
    const Shape shapes[] = {
        {"a stray value first in the program's key", "[General]\nStray_1=sz:kept\n" + body, {}, {}},
        {"a stray value amid the program's", with(colour, colour + "Stray_2=dword:0000002a\n"), {}, {}},
        {"stray values of every kind and none",
         with(colour, colour + "S1=hex:0a0b\nS2=plain text\nS3=\"quoted, with; marks\"\nS4=a,b,c\nS5=@Variant(x)\n"), {}, {}},
        {"a key of another window before the program's", "[Stray%20Window]\nA=sz:1\nB=dword:00000002\n\n" + F, {}, {}},
        {"a key of another window after it", F + "\n[Other]\nx=1\n[Other%2FDeep]\ny=2\n", {}, {}},
        {"comments above, inside and after", "; written by hand\n" + with(colour, "; the marks' colour\n" + colour) + ";end\n", {}, {}},
        {"a stray value twice", with(colour, colour + "Twice=sz:1\nTwice=sz:2\n"), {}, {}},
        {"a value of the program twice, the first read", with(colour, colour + colour), {}, {}},
        {"blanks around '=' and before a name", with(colour, "  " + colour.left(colour.indexOf('=')) + " = " + colour.mid(colour.indexOf('=') + 1)), {}, {}},
        {"Windows line ends on stray lines", with(colour, colour + "Crlf=sz:a\r\nCrlf2=sz:b\r\n"), {}, {}},
        {"a value continued on the next line", with(colour, colour + "Long=sz:first \\\n  second\n"), {}, {}},
        {"escaped names and non-ASCII text", with(colour, colour + "Gr%F6%DFe=sz:\xC3\xA4pfel\nSub\\Key=sz:x\n"), {}, {}},
        {"values before the first section", "Early=sz:1\n" + F, {}, {}},
        {"no line end at the end", F + "[Last]\nz=sz:end", {}, {}},
        {"a value the program changes, written in its place",
         with(colour, "Before=sz:1\n" + colour + "After=sz:2\n"),
         with(colour, "Before=sz:1\nMColor=dword:00445566\nAfter=sz:2\n"), changeColour},
        {"a value the program changes, spelt by hand",
         with(colour, "mcolor = " + colour.mid(colour.indexOf('=') + 1)),
         with(colour, "mcolor = dword:00445566\n"), changeColour},
        {"a value the program changes is not left twice",
         with(colour, colour + "Between=sz:1\n" + colour),
         with(colour, "MColor=dword:00445566\nBetween=sz:1\n"), changeColour},
        {"a value missing is added to the program's key, not to another",
         with(colour, QByteArray()) + "\n[Other]\nx=1\n",
         with(colour, QByteArray()).trimmed() + "\n" + colour + "\n[Other]\nx=1\n", {}},
        // A quote never closed ends with its line: the lines after it, and the values added after
        // it, stay values of their own. Only a value of the program's own takes its place.
        {"a stray quote never closed, a value missing after it",
         with(colour, QByteArray()) + "Stray=\"open\nNext=sz:kept\n",
         with(colour, QByteArray()) + "Stray=\"open\nNext=sz:kept\n" + colour, {}},
        {"the program's value with a quote never closed, a value missing after it",
         withoutBoth + "FileManagerDisplayExtensions=\"sz:jex,tif\nNext=sz:kept\n",
         withoutBoth + extensions + "Next=sz:kept\n" + colour, {}, 1},
        {"a stray quote never closed, the program's key missing",
         "[Other]\nStray=\"open\n", "[Other]\nStray=\"open\n\n" + F, {}},
    };
    // SetUp runs once per test, so each shape resets the variables, window values, store state and
    // log on its own before writing its text.
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        InitSettingVariables();
        WindowValues() = StoredWindowValues();
        ForgetSettingsStoreState();
        TF_ErrorLog::ClearLog();
        writeStoreText(s.before);
        LoadSettings();
        EXPECT_EQ(failureCount(), s.damaged);
        if (s.change)
            s.change();
        SaveSettings();
        // An empty after means the save must give back the file byte for byte.
        const QByteArray want = s.after.isEmpty() ? s.before : s.after;
        const QByteArray got = testhelpers::fileBytes(Registry::storeFileName());
        // EXPECT_TRUE rather than EXPECT_EQ so a failure names the first differing line instead of
        // printing two whole files.
        EXPECT_TRUE(got == want) << firstDifference(want, got);
    }
}

TEST_F(SettingsStoreTest, EveryValueSurvivesASaveAndALoadInAFreshStore)
{
    const std::vector<Row> rows = storedValues();
    std::vector<Value> samples;
    QHash<QString, Value> sampleOf;
    {
        // The samples are written through the Registry into the program's key, creating it; the
        // block closes that Registry before the load.
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kRoot, true));
        for (size_t i = 0; i < rows.size(); ++i) {
            samples.push_back(sampleFor(rows[i], int(i)));
            sampleOf.insert(rows[i].name, samples.back());
            store(reg, rows[i].name, samples.back());
        }
    }
    LoadSettings();
    // Every sample lies inside its range, so the load must log no failure.
    EXPECT_EQ(failureCount(), 0);
    for (size_t i = 0; i < rows.size(); ++i)
        if (const auto v = variableValue(rows[i].variable)) {
            EXPECT_EQ(*v, samples[i]) << rows[i].name.toStdString() << " holds " << show(*v);
        }
    // TrackerHMax is a read-only row, yet its sample still reaches the window values.
    EXPECT_EQ(WindowValues().Tracker.HMax, std::get<int>(sampleOf.value("TrackerHMax"))) << "read-only values load too";

    // Only what the program holds goes back: the read-only values do not.
    Registry().DeleteKey(kRoot);
    SaveSettings();
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kRoot, false));
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].name.toStdString());
            const std::optional<Value> stored = storedValue(reg, rows[i].name, rows[i].absent);
            if (rows[i].mode == R) {
                EXPECT_FALSE(stored.has_value());
            } else {
                ASSERT_TRUE(stored.has_value());
                EXPECT_EQ(*stored, samples[i]) << show(*stored);
            }
        }
    }

    // A restart reads them back.
    InitSettingVariables();
    WindowValues() = StoredWindowValues();
    LoadSettings();
    for (size_t i = 0; i < rows.size(); ++i)
        if (const auto v = variableValue(rows[i].variable)) {
            EXPECT_EQ(*v, samples[i]) << rows[i].name.toStdString();
        }
    // The stored X is the window's top, as in the window test below.
    EXPECT_EQ(WindowValues().MainForm.Top, std::get<int>(sampleOf.value("MainForm_X")));
    EXPECT_EQ(WindowValues().Tracker.Smooth, std::get<int>(sampleOf.value("TrackerFromSmooth")));
    EXPECT_EQ(WindowValues().FileManager.SelectedPath, std::get<QString>(sampleOf.value("FileManagerForm_SelectedPath")));
}

TEST_F(SettingsStoreTest, DamagedValuesGetTheirDefaultsAndAreLoggedWhileTheOthersLoad)
{
    // Hand-edited and mistyped values amid sound ones; the first damaged one comes early in the
    // reading order, sound ones follow it.
    writeStoreText("[General]\n"
                   "RAXO4IP=dword:0000002a\n"        // number where text belongs
                   "RAXO4TCP=dword:00001f90\n"       // sound: 8080
                   "MainForm_Width=sz:wide\n"        // text where a number belongs
                   "MainForm_Height=dword:00000258\n" // sound: 600
                   "FSize=sz:twelve\n"
                   "FontName=dword:00000007\n"
                   "TVisible=hex:000000000000f03f\n" // a float where a Boolean belongs
                   "MColor=dword:zz\n"               // garbage number
                   "StandardDPI=dword:123456789\n"   // more than 32 bits
                   "MSize=dword:00000009\n"          // sound
                   "Units=dword:00000005\n"          // sound
                   "UseProxy=dword:00000001\n"       // sound, last in the reading order
                   "TrackerFromSmooth=plain\n");     // no kind at all
    // The load must go on past each damaged value; the checks below compare each damaged value
    // with its default and the sound ones with what the file holds.
    LoadSettings();

    struct Damaged {
        const char* name;
        std::function<bool()> hasDefault;
    };
    // The eight values that are damaged. Each must hold its default and be named by exactly one
    // failure.
    const Damaged damaged[] = {
        {"RAXO4IP", [] { return WindowValues().LinkAddress == QLatin1String("127.0.0.1"); }},
        {"MainForm_Width", [] { return WindowValues().MainForm.Width == 1024; }},
        {"FSize", [] { return SettingFSize == 12; }},
        {"FontName", [] { return SettingFontName == QLatin1String("Consolas"); }},
        {"TVisible", [] { return SettingTVisible; }},
        {"MColor", [] { return SettingMColor == 0x0000CCFF; }},
        {"StandardDPI", [] { return SettingStandardDPI == 1200; }},
        {"TrackerFromSmooth", [] { return WindowValues().Tracker.Smooth == 0; }},
    };
    for (const Damaged& d : damaged) {
        EXPECT_TRUE(d.hasDefault()) << d.name;
        EXPECT_EQ(failuresMentioning(QString::fromLatin1(d.name)), 1) << d.name;
    }
    // Failures for the damaged values only: no sound or absent value adds one.
    EXPECT_EQ(failureCount(), int(std::size(damaged)));
    EXPECT_EQ(WindowValues().LinkPort, 8080);
    EXPECT_EQ(WindowValues().MainForm.Height, 600);
    EXPECT_EQ(SettingMSize, 9);
    EXPECT_EQ(SettingUnits, 5);
    EXPECT_TRUE(SettingUseProxy);
    // Everything else loaded too, so nothing of the user's is lost at exit.
    EXPECT_EQ(SettingISize, 4);
    EXPECT_EQ(SettingZoomWidth, 41);

    // The save writes the sound values as loaded and the defaults of the damaged ones, e.g. FSize
    // 12 where "twelve" stood.
    SaveSettings();
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot, false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("RAXO4TCP")), 8080);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("MSize")), 9);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Units")), 5);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("UseProxy")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("FSize")), 12);
    EXPECT_EQ(reg.ReadString(QStringLiteral("RAXO4IP")), QStringLiteral("127.0.0.1"));
}

// A quote typed by hand into one value amid the others and never closed costs that value and no
// other: it gets its default with a line in the log that names it and says why, every value after
// it loads, and the save keeps them all and puts the default in the damaged value's place.
TEST_F(SettingsStoreTest, AQuoteNeverClosedCostsOnlyItsOwnValue)
{
    // Fills the store with one valid sample per row, so every value after the damaged one has a
    // non-default value that would show any loss.
    const std::vector<Row> rows = storedValues();
    std::vector<Value> samples;
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kRoot, true));
        for (size_t i = 0; i < rows.size(); ++i) {
            samples.push_back(sampleFor(rows[i], int(i)));
            store(reg, rows[i].name, samples.back());
        }
    }
    // A text value amid the others, with many after it; its default is the same in every test.
    size_t hit = 0;
    // Path_PTOGen is a text value whose default is fixed, unlike the folder defaults that follow
    // the home directory.
    while (hit < rows.size() && rows[hit].name != QLatin1String("Path_PTOGen"))
        ++hit;
    ASSERT_LT(hit, rows.size());
    const QString damaged = rows[hit].name;
    QByteArray text = testhelpers::fileBytes(Registry::storeFileName());
    // The search includes the leading newline and "=sz:", so the quote lands at the start of this
    // value's text only.
    const QByteArray start = '\n' + damaged.toLatin1() + "=sz:";
    const qsizetype at = text.indexOf(start);
    ASSERT_GE(at, 0) << text.toStdString();
    // Opens a quote before the sample text that nothing closes.
    text.insert(at + start.size(), '"');
    // At least 30 lines follow the damaged value, so a quote that swallowed the rest of the file
    // would cost many values.
    ASSERT_GT(text.mid(at + 1).count('\n'), 30) << "values after the damaged one";
    writeStoreText(text);

    LoadSettings();
    EXPECT_EQ(failureCount(), 1);
    EXPECT_EQ(failuresMentioning(damaged), 1);
    // The failure's message must say why the value was rejected.
    for (const auto& e : TF_ErrorLog::Entries()) {
        if (e->AType == 0) {
            EXPECT_TRUE(e->AMessage.contains(QStringLiteral("never closed"))) << e->AMessage.toStdString();
        }
    }
    for (size_t i = 0; i < rows.size(); ++i)
        if (const auto v = variableValue(rows[i].variable)) {
            // The damaged row holds its default, every other row its sample.
            EXPECT_EQ(*v, i == hit ? rows[i].absent : samples[i]) << rows[i].name.toStdString() << " holds " << show(*v);
        }

    SaveSettings();
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot, false));
    // The key was not emptied before this save, so the read-only rows written with the samples
    // remain and are checked like the others.
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name.toStdString());
        const std::optional<Value> stored = storedValue(reg, rows[i].name, rows[i].absent);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(*stored, i == hit ? rows[i].absent : samples[i]) << show(*stored);
    }
}

TEST_F(SettingsStoreTest, SpecialValuesReadAndWriteByTheirRules)
{
    // One stored value, what the load must give, and what the save must write back, read with the
    // kind of writtenBack.
    struct Case {
        const char* name;
        Value stored;
        std::function<bool()> loaded;
        Value writtenBack;
    };
    const Case cases[] = {
        {"StandardDPI", 0, [] { return SettingStandardDPI == 1200; }, 1200},
        {"StandardDPI", -300, [] { return SettingStandardDPI == 1200; }, 1200},
        {"StandardDPI", 96, [] { return SettingStandardDPI == 96; }, 96},
        {"FileManagerDisplayExtensions", text(""),
         [] { return SettingFileManagerDisplayExtensions == QStringList{"jex", "jex4", "png", "jpg", "bmp"}; },
         text("jex,jex4,png,jpg,bmp")},
        {"FileManagerDisplayExtensions", text("tif"), [] { return SettingFileManagerDisplayExtensions == QStringList{"tif"}; },
         text("tif")},
        {"TVisible", 7, [] { return SettingTVisible; }, true}, // any non-zero number is true
        {"SSize", 3, [] { return SettingSSize == 3; }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + show(c.stored));
        // Each case starts from an empty key, so the store holds only the value under test.
        Registry().DeleteKey(kRoot);
        {
            Registry reg;
            ASSERT_TRUE(reg.OpenKey(kRoot, true));
            store(reg, QString::fromLatin1(c.name), c.stored);
        }
        // The variables are reset before each load, so a case cannot pass on what the previous one
        // loaded.
        InitSettingVariables();
        LoadSettings();
        EXPECT_TRUE(c.loaded());
        SaveSettings();
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kRoot, false));
        // Read with the kind of writtenBack, so a TVisible written as 1 compares equal to true.
        const auto back = storedValue(reg, QString::fromLatin1(c.name), c.writtenBack);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.writtenBack) << show(*back);
    }
}

// A hand-edited store (or another program's) must not bring a size of 2^31 into painting or a
// unit of 5000 into the exports: every integer is put back into its range, with a note each.
TEST_F(SettingsStoreTest, IntegersOutsideTheirRangeAreRepairedAndLogged)
{
    // StandardDPI is left out: as the special-value cases show, a DPI of 0 or below gives 1200 and
    // no range applies to it.
    std::vector<Row> integers;
    for (const Row& r : storedValues())
        if (std::holds_alternative<int>(r.absent) && r.name != QLatin1String("StandardDPI"))
            integers.push_back(r);
    // Each integer row must have a range, so a new integer value cannot go unchecked.
    for (const Row& r : integers)
        EXPECT_TRUE(integerRanges().contains(r.name)) << r.name.toStdString() << " has no range";

    // Four passes: below and above, each both at the int limits and one step outside the range,
    // e.g. SSize (1..5) is stored as 0 and 6.
    const bool below[] = {true, false};
    for (const bool low : below) {
        for (const bool far : {true, false}) {
            SCOPED_TRACE(std::string(low ? "below" : "above") + (far ? ", far" : ", by one"));
            Registry().DeleteKey(kRoot);
            {
                Registry reg;
                ASSERT_TRUE(reg.OpenKey(kRoot, true));
                for (const Row& r : integers) {
                    const Range range = integerRanges().value(r.name);
                    // One step outside cannot overflow here: the extreme bounds are -32768 and
                    // 65535.
                    const int value = far ? (low ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max())
                                          : (low ? range.min - 1 : range.max + 1);
                    reg.WriteInteger(r.name, value);
                }
            }
            InitSettingVariables();
            WindowValues() = StoredWindowValues();
            TF_ErrorLog::ClearLog();
            LoadSettings();
            // A value out of range is not a load failure; it is reported with one AType 3 note
            // naming it.
            EXPECT_EQ(failureCount(), 0);
            SaveSettings();
            Registry reg;
            ASSERT_TRUE(reg.OpenKey(kRoot, false));
            for (const Row& r : integers) {
                const Range range = integerRanges().value(r.name);
                // A clamped row expects the nearer bound, e.g. MSize above gives 20; the others
                // expect the default, e.g. Units above gives 3.
                const int expected = range.cut ? (low ? range.min : range.max) : std::get<int>(r.absent);
                if (const auto v = variableValue(r.variable)) {
                    EXPECT_EQ(*v, Value(expected)) << r.name.toStdString();
                }
                // Read-only rows are not checked in the file; their repair shows in the window
                // values.
                if (r.mode == RW) {
                    EXPECT_EQ(reg.ReadInteger(r.name), expected) << r.name.toStdString() << " is written repaired";
                }
                int notes = 0;
                for (const auto& e : TF_ErrorLog::Entries())
                    notes += e->AType == 3 && e->AMessage.contains(QLatin1Char('"') + r.name + QLatin1Char('"'));
                EXPECT_EQ(notes, 1) << r.name.toStdString();
            }
        }
    }
    // The last pass stored TrackerHMin as 256, one above its range, which clamps to 255.
    EXPECT_EQ(WindowValues().Tracker.HMin, 255) << "read-only values are repaired too";

    // Inside the range nothing is said.
    Registry().DeleteKey(kRoot);
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kRoot, true));
        reg.WriteInteger(QStringLiteral("MSize"), 20);
        reg.WriteInteger(QStringLiteral("Digits"), 0);
    }
    TF_ErrorLog::ClearLog();
    LoadSettings();
    EXPECT_EQ(SettingMSize, 20);
    EXPECT_EQ(SettingDigits, 0);
    EXPECT_TRUE(TF_ErrorLog::Entries().empty());
}

TEST_F(SettingsStoreTest, ResetRemovesEverythingAndNothingIsWrittenAfterIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.jex4"));
    // An empty file, so the recent list holds the name of a file that exists.
    QFile(file).open(QIODevice::WriteOnly);
    // The recent list's key lies under the program's key, as the KeyExists check below shows, so
    // removing that key removes the list too.
    THistoryList recent;
    recent.setRegPath(QStringLiteral("LUMEK\\JEX4"));
    recent.setRegKey(QStringLiteral("RecentFiles"));
    recent.setMaxItems(8);
    recent.addFilename(file, file);

    LoadSettings();
    SettingFSize = 30;
    SaveSettings();
    recent.saveToRegistry();
    ASSERT_TRUE(Registry().KeyExists(kRoot + QStringLiteral("\\RecentFiles")));

    // The reset removes the key at once and stays pending, which is what stops the writes below.
    ResetSettings();
    EXPECT_TRUE(SettingsResetPending());
    EXPECT_FALSE(Registry().KeyExists(kRoot));

    // What the program would write at exit.
    SaveSettings();
    recent.saveToRegistry();
    SaveCreateSeriesSettings(CreateSeriesValues());
    EXPECT_FALSE(Registry().KeyExists(kRoot));
    EXPECT_FALSE(QFileInfo::exists(Registry::storeFileName()));

    // The next start has all defaults and no recent files.
    ForgetSettingsStoreState();
    InitSettingVariables();
    LoadSettings();
    // The default of 12 again, not the 30 saved before the reset.
    EXPECT_EQ(SettingFSize, 12);
    THistoryList next;
    next.setRegPath(QStringLiteral("LUMEK\\JEX4"));
    next.setRegKey(QStringLiteral("RecentFiles"));
    next.setMaxItems(8);
    EXPECT_EQ(next.entryCount(), 0);
}

TEST_F(SettingsStoreTest, SaveBeforeLoadKeepsTheUsersValues)
{
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kRoot, true));
        reg.WriteInteger(QStringLiteral("FSize"), 20);
        reg.WriteString(QStringLiteral("FontName"), QStringLiteral("Mono"));
    }
    // The start values (FSize 0, no font) must never replace them.
    SaveSettings();
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot, false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("FSize")), 20);
    EXPECT_EQ(reg.ReadString(QStringLiteral("FontName")), QStringLiteral("Mono"));
    // Nothing besides the two values was written.
    EXPECT_EQ(reg.GetValueNames().size(), 2);
}

TEST_F(SettingsStoreTest, WindowsThatExistArePlacedAndReadBack)
{
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kRoot, true));
        reg.WriteInteger(QStringLiteral("MainForm_X"), 40); // top
        reg.WriteInteger(QStringLiteral("MainForm_Y"), 30); // left
        reg.WriteInteger(QStringLiteral("MainForm_Width"), 700);
        reg.WriteInteger(QStringLiteral("MainForm_Height"), 520);
        reg.WriteInteger(QStringLiteral("DesktopColor"), 0x00112233);
        reg.WriteBool(QStringLiteral("MeasurementForm_Col2Visible"), false);
        reg.WriteInteger(QStringLiteral("ZoomForm_X"), 11); // top
        reg.WriteInteger(QStringLiteral("ZoomForm_Y"), 22); // left
        reg.WriteInteger(QStringLiteral("ZoomForm_Width"), 130);
        reg.WriteInteger(QStringLiteral("ZoomForm_Height"), 140);
        reg.WriteBool(QStringLiteral("ZoomFormVisible"), true);
    }
    // readSettings finds its windows through the globals F_Main, F_Measurements and
    // WindowValues().Zoom.Form, so each is set before it runs.
    TF_Main main;
    F_Main = &main;
    auto tool = std::make_unique<TF_Measurements>();
    F_Measurements = tool.get();
    // A plain tool widget is enough to stand for the zoom window's placement and visibility.
    QWidget zoom(nullptr, Qt::Tool);
    WindowValues().Zoom.Form = &zoom;

    main.readSettings();
    // X is the top and Y the left, so the stored 40 and 30 give a position of (30, 40).
    EXPECT_EQ(main.pos(), QPoint(30, 40));
    EXPECT_EQ(main.size(), QSize(700, 520));
    // The lowest byte of the stored colour is red: 0x00112233 gives red 0x33, green 0x22, blue
    // 0x11.
    EXPECT_EQ(main.mdiArea()->background().color(), QColor(0x33, 0x22, 0x11));
    EXPECT_TRUE(main.IsDocked(tool.get()));
    EXPECT_FALSE(main.P_Dock->isVisible()) << "the main window shows the dock after loading";
    // Col1, Col2 and Col3 map to the comment, distance and coordinates columns; only Col2 was
    // stored false.
    EXPECT_FALSE(tool->VST->isColumnHidden(MeasurementTreeModel::ColComment));
    EXPECT_TRUE(tool->VST->isColumnHidden(MeasurementTreeModel::ColDistance));
    EXPECT_FALSE(tool->VST->isColumnHidden(MeasurementTreeModel::ColCoordinates));
    EXPECT_EQ(zoom.pos(), QPoint(22, 11));
    EXPECT_EQ(zoom.size(), QSize(130, 140));
    EXPECT_TRUE(zoom.isVisible());

    // Changes made after loading, which writeSettings must carry into the store.
    main.move(50, 60);
    main.mdiArea()->setBackground(QColor(0x01, 0x02, 0x03));
    tool->VST->setColumnHidden(MeasurementTreeModel::ColComment, true);
    zoom.move(5, 6);
    zoom.hide();
    main.writeSettings();

    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot, false));
    // The move to (50, 60) is stored as X 60, the top, and Y 50, the left.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("MainForm_X")), 60);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("MainForm_Y")), 50);
    // Red 1, green 2, blue 3 are written back as 0x00030201, red in the lowest byte.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("DesktopColor")), 0x00030201);
    // The comment column hidden above shows up as Col1Visible false.
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("MeasurementForm_Col1Visible")));
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("MeasurementForm_Col2Visible")));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("MeasurementForm_Col3Visible")));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("MeasurementForm_Docked")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("ZoomForm_X")), 6);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("ZoomForm_Y")), 5);
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("ZoomFormVisible")));
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("ZoomForm_Docked")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("ZoomForm_D3")), 0) << "not docked: empty rectangle";
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("BirdViewForm_Docked"))) << "no bird's-eye view exists";

    // The globals are cleared before the tool is destroyed, so nothing reaches it through
    // F_Measurements; main and the zoom widget end with the scope.
    F_Measurements = nullptr;
    tool.reset();
    F_Main = nullptr;
}

// A window the program did not build leaves its values as they were stored, also those the main
// window keeps for it (the notes window's docking at the bottom).
TEST_F(SettingsStoreTest, AWindowNotBuiltKeepsItsValues)
{
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kRoot, true));
        reg.WriteBool(QStringLiteral("EditNotesDocked"), true);
        reg.WriteBool(QStringLiteral("EditNotesVisible"), true);
        reg.WriteInteger(QStringLiteral("EditNotesX2"), 640);
    }
    // Only the main window is built, so no notes window exists while reading and writing the
    // settings.
    TF_Main main;
    F_Main = &main;
    main.readSettings();
    main.writeSettings();
    F_Main = nullptr;

    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kRoot, false));
    // The values the main window keeps for the notes window come back as they were stored.
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("EditNotesDocked")));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("EditNotesVisible")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("EditNotesX2")), 640);
}

TEST_F(SettingsStoreTest, SeriesValuesRoundTripAndAMissingFolderGivesTheDataFolder)
{
    QTemporaryDir images;
    // A global that LoadCreateSeriesSettings falls back to when the stored folder does not exist.
    DataFolder = QStringLiteral("/data/folder");
    CreateSeriesValues values;
    EXPECT_EQ(LoadCreateSeriesSettings(values), 0);
    EXPECT_EQ(values.LastPath, DataFolder) << "the default \"c:\" is no folder here";
    EXPECT_EQ(values.Placement.Top, 100);
    EXPECT_EQ(values.Placement.Width, 800);
    EXPECT_EQ(values.CrossHairsColor, 0x000080FF);
    EXPECT_TRUE(values.CrossHairsVisible);

    // Placement is top, left, width and height, as the reads below show: 12, 34, 560, 780.
    const CreateSeriesValues saved{{12, 34, 560, 780}, images.path(), 0x00123456, false};
    SaveCreateSeriesSettings(saved);
    CreateSeriesValues back;
    LoadCreateSeriesSettings(back);
    EXPECT_EQ(back.Placement.Top, 12);
    EXPECT_EQ(back.Placement.Left, 34);
    EXPECT_EQ(back.Placement.Width, 560);
    EXPECT_EQ(back.Placement.Height, 780);
    EXPECT_EQ(back.LastPath, images.path());
    EXPECT_EQ(back.CrossHairsColor, 0x00123456);
    EXPECT_FALSE(back.CrossHairsVisible);

    const QString gone = images.path();
    // Once the folder is gone, the load gives the data folder instead of the stored path.
    images.remove();
    CreateSeriesValues later;
    LoadCreateSeriesSettings(later);
    EXPECT_NE(later.LastPath, gone);
    EXPECT_EQ(later.LastPath, DataFolder);

    // Out of range: the placement is cut to what the window system holds, the colour is the default.
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(kRoot, true));
        // Width at the int maximum and X, the top, at the int minimum, beyond what the placement
        // may hold.
        reg.WriteInteger(QStringLiteral("CreateSeriesW"), std::numeric_limits<int>::max());
        reg.WriteInteger(QStringLiteral("CreateSeriesX"), std::numeric_limits<int>::min());
        reg.WriteInteger(QStringLiteral("CreateSeries_CrossHairsColor"), -16);
    }
    CreateSeriesValues repaired;
    LoadCreateSeriesSettings(repaired);
    // The width is clamped to 32767 and the top to -32768, while the colour -16 falls back to its
    // default.
    EXPECT_EQ(repaired.Placement.Width, 32767);
    EXPECT_EQ(repaired.Placement.Top, -32768);
    EXPECT_EQ(repaired.CrossHairsColor, 0x000080FF);
    // DataFolder is process-wide, so it is cleared for the tests that follow.
    DataFolder.clear();
}

} // namespace
