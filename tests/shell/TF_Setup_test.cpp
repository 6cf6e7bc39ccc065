// The settings dialog against a real main window: every control shows its variable when the
// dialog shows and "&Apply" writes it back; "&Close" keeps the old values; ranges clamp; Apply
// repaints open image windows, recolours the desktop and moves, starts and stops the link to a
// loopback RAXO; the brush-set editor names, refuses, stores and deletes presets.
#include "shell/TF_Setup.h"

#include "controls/TColorPickerButton.h"
#include "controls/TF_Progress2.h"
#include "controls/TFloatEdit.h"
#include "controls/TPageControlEx.h"
#include "controls/TThinTrackBar.h"
#include "platform/FakeDialogs.h"
#include "platform/ShellOpen.h"
#include "project/Settings.h"
#include "platform/ShownText.h"
#include "project/TBrushSet.h"
#include "project/TJEXProject.h"
#include "shell/HelpViewer.h"
#include "shell/RAXOLink.h"
#include "shell/SettingsStore.h"
#include "shell/TF_ErrorLog.h"
#include "shell/TF_FileManager.h"
#include "shell/TF_Main.h"
#include "support/FakeRaxo.h"
#include "support/ImageWindowTest.h"
#include "support/MainWindowTest.h"
#include "support/ModalDialogs.h"
#include "workspace/FileListModel.h"
#include "workspace/TF_EditBrushName.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_SMDI.h"
#include "workspace/TF_Zoom.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QTcpSocket>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testhelpers::FakeRaxo;
using testhelpers::waitFor;
using testhelpers::whenShown;

// Fixture that builds a real main window for each test, with the measurement and setup dialogs
// given that window as parent. The stored window values are reset from a fresh StoredWindowValues
// both before and after each test, so changes one test makes to the store cannot reach the next.
class SetupDialog : public testhelpers::MainWindowTest {
protected:
    void SetUp() override
    {
        // The base setup runs first. If it failed fatally, return before createMain builds a
        // window on a half-made environment.
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // The store is reset before createMain so that the main window is built from default
        // window values.
        WindowValues() = StoredWindowValues();
        createMain();
        F_Measurements = new TF_Measurements(main.get());
        F_Setup = new TF_Setup(main.get());
    }
    void TearDown() override
    {
        // The base teardown runs first, then every hook a test may install is put back. These are
        // the stored window values, the URL opener (set by the Hugin and ShellOpen tests) and the
        // colour chooser (set by the colour button test). Without this, a later test could call a
        // lambda whose captured locals are gone.
        MainWindowTest::TearDown();
        WindowValues() = StoredWindowValues();
        setUrlOpener(nullptr);
        TColorPickerButton::chooser() = nullptr;
    }

    // Shows the dialog on the page `tag` without running a modal loop.
    TF_Setup* show(int tag = 0)
    {
        // Tag chooses the page the dialog opens on. PagesFollowTheTreeWithHeaderAndHelpContext
        // shows that Tag 2 gives page 2, with its header and help context.
        F_Setup->Tag = tag;
        // show() rather than a modal exec, so the test keeps control and can work the controls
        // directly. processEvents lets the show handling fill the controls from the variables
        // before anything is read.
        F_Setup->show();
        QCoreApplication::processEvents();
        return F_Setup;
    }
    void closeDialog()
    {
        // B_Cancel is the dialog's Close button. Its hide is processed before the next show, so
        // the following show() starts from a hidden dialog and reloads the controls.
        F_Setup->B_Cancel->click();
        QCoreApplication::processEvents();
    }
};

// One control: puts a value into the control different from the variable's, and reads back
// both what the control shows and what the variable holds, as text.
struct ControlCase {
    // Label added to each failing expectation so the failing setting can be told apart.
    const char* name;
    std::function<void()> setVariable;    // a first value into the variable
    std::function<QString(TF_Setup*)> shown; // what the control shows
    std::function<void(TF_Setup*)> change; // a second value into the control
    std::function<QString()> variable;    // what the variable holds
    // Expected text of both the shown control and the variable once setVariable has run, and again
    // after Close.
    QString first;
    // Expected text of the variable after change and Apply. It must differ from `first`, or Apply
    // and Close could not be told apart.
    QString second;
};

// Every case compares text, so booleans, numbers, colours and strings share one ControlCase shape.
QString num(int v) { return QString::number(v); }
// on/off instead of true/false keeps failure output readable next to the case name.
QString flag(bool b) { return b ? QStringLiteral("on") : QStringLiteral("off"); }

// One case per dialog control backed by a setting variable. Each case holds a pointer to the
// global variable and a pointer-to-member for the control. This lets the list be built before any
// dialog exists, with the member resolved against whichever dialog pointer the case is later
// given.
std::vector<ControlCase> controlCases()
{
    // Boolean case: the variable starts true and the control is unchecked, so the expected texts
    // are "on" then "off".
    auto boolCase = [](const char* name, bool* var, QCheckBox* TF_Setup::*box) {
        return ControlCase{name,
                           [var] { *var = true; },
                           [box](TF_Setup* d) { return flag((d->*box)->isChecked()); },
                           [box](TF_Setup* d) { (d->*box)->setChecked(false); },
                           [var] { return flag(*var); },
                           flag(true),
                           flag(false)};
    };
    // Spin-box case. Both a and b must lie inside the box's range, or clamping would change them
    // and the comparison would fail. For example, FSize uses 999, just under the 1000 the clamp
    // test reaches.
    auto spinCase = [](const char* name, int* var, QSpinBox* TF_Setup::*box, int a, int b) {
        return ControlCase{name,
                           [var, a] { *var = a; },
                           [box](TF_Setup* d) { return num((d->*box)->value()); },
                           [box, b](TF_Setup* d) { (d->*box)->setValue(b); },
                           [var] { return num(*var); },
                           num(a),
                           num(b)};
    };
    // Colour case: two fixed colours that differ in each byte, so a mixed-up channel would show as
    // a mismatch.
    auto colorCase = [](const char* name, int* var, TColorPickerButton* TF_Setup::*box) {
        return ControlCase{name,
                           [var] { *var = 0x00123456; },
                           [box](TF_Setup* d) { return num((d->*box)->color()); },
                           [box](TF_Setup* d) { (d->*box)->setColor(0x00ABCDEF); },
                           [var] { return num(*var); },
                           num(0x00123456),
                           num(0x00ABCDEF)};
    };
    // Combo case compares the current index. Both a and b must be valid indices of the box, since
    // an index outside it shows as -1 (see the clamp test).
    auto comboCase = [](const char* name, int* var, QComboBox* TF_Setup::*box, int a, int b) {
        return ControlCase{name,
                           [var, a] { *var = a; },
                           [box](TF_Setup* d) { return num((d->*box)->currentIndex()); },
                           [box, b](TF_Setup* d) { (d->*box)->setCurrentIndex(b); },
                           [var] { return num(*var); },
                           num(a),
                           num(b)};
    };
    // Text case: the two literals differ, so an edit that is not written back keeps "first".
    auto textCase = [](const char* name, QString* var, QLineEdit* TF_Setup::*box) {
        return ControlCase{name,
                           [var] { *var = QStringLiteral("first"); },
                           [box](TF_Setup* d) { return (d->*box)->text(); },
                           [box](TF_Setup* d) { (d->*box)->setText(QStringLiteral("second")); },
                           [var] { return *var; },
                           QStringLiteral("first"),
                           QStringLiteral("second")};
    };
    using S = TF_Setup;
    // The order here is also the order in which the variables are set and the controls changed. No
    // case relies on another, so the order does not affect the result.
    return {
        boolCase("EnableAutoScroll", &SettingEnableAutoScroll, &S::CB_AutoScroll),
        spinCase("AutoScrollSpeed", &SettingAutoScrollSpeed, &S::SE_AutoScrollSpeed, 7, 19),
        boolCase("GestureScrolling", &SettingGestureScrolling, &S::CB_Gesture),
        boolCase("TWAINCancel", &SettingTWAINCancel, &S::CB_TWAINCancel),
        boolCase("DynamicImages", &SettingDynamicImages, &S::CB_DynamicEnable),
        boolCase("EmbedImages", &SettingEmbedImages, &S::CB_EmbedImages),
        boolCase("AutoFocus", &SettingAutoFocus, &S::CB_Autofocus),
        boolCase("AutoCheckUpdates", &SettingAutoCheckUpdates, &S::CB_AutoCheckUpdates),
        colorCase("AreaColor", &SettingAreaColor, &S::CPB_AreaColor),
        comboCase("AreaBrush", &SettingAreaBrush, &S::CB_AreaBrush, 3, 6),
        colorCase("TextColor", &SettingTextColor, &S::CPB_TColor),
        spinCase("FSize", &SettingFSize, &S::SE_FontSize, 14, 999),
        spinCase("TextAngle", &SettingTextAngle, &S::SE_Angle, 45, 90),
        boolCase("FixedFontSize", &SettingFixedFontSize, &S::CB_FixedFontSize),
        spinCase("Digits", &SettingDigits, &S::SE_RoundDigits, 1, 4),
        comboCase("ResamplingAlgorithm", &SettingResamplingAlgorithm, &S::CB_ResampleAlgorithm, 2, 3),
        boolCase("UseMovingTransparency", &SettingUseMovingTransparency, &S::CB_MovingTransparency),
        ControlCase{"MovingTransparency",
                    [] { SettingMovingTransparency = 40; },
                    [](S* d) { return num(d->TB_MovingTransparency->value()); },
                    [](S* d) { d->TB_MovingTransparency->setValue(255); },
                    [] { return num(SettingMovingTransparency); },
                    num(40),
                    num(255)},
        colorCase("IColor", &SettingIColor, &S::CPB_IColor),
        spinCase("ISize", &SettingISize, &S::SE_ISize, 3, 20),
        colorCase("ILColor", &SettingILColor, &S::CPB_ILColor),
        boolCase("DrawIndexLines", &SettingDrawIndexLines, &S::CB_DrawIndexLines),
        spinCase("ILWidth", &SettingILWidth, &S::SE_ILWidth, 2, 5),
        colorCase("MColor", &SettingMColor, &S::CPB_MColor),
        spinCase("MSize", &SettingMSize, &S::SE_MSize, 3, 1),
        colorCase("MLColor", &SettingMLColor, &S::CPB_MLColor),
        spinCase("MWidth", &SettingMWidth, &S::SE_Mwidth, 2, 4),
        colorCase("RALColor", &SettingRALColor, &S::CPB_RAL),
        spinCase("RALLength", &SettingRALLength, &S::SE_RALLength, 50, 12345),
        spinCase("RALWidth", &SettingRALWidth, &S::SE_RALWidth, 2, 3),
        boolCase("ScaleRAL", &SettingScaleRAL, &S::CB_ScaleRAL),
        colorCase("MSColor", &SettingMSColor, &S::CPB_SelColor),
        spinCase("SSize", &SettingSSize, &S::SE_EnlargeSelected, 2, 5),
        spinCase("ZoomWidth", &SettingZoomWidth, &S::SE_ZoomArea, 41, 99),
        boolCase("FilePreview", &SettingFilePreview, &S::CB_DisplayFilePreview),
        ControlCase{"FileManagerDisplayEverything (negated)",
                    [] { SettingFileManagerDisplayEverything = true; },
                    [](S* d) { return flag(!d->CB_FileManagerExtensions->isChecked()); },
                    [](S* d) { d->CB_FileManagerExtensions->setChecked(true); },
                    [] { return flag(SettingFileManagerDisplayEverything); },
                    flag(true),
                    flag(false)},
        ControlCase{"FileManagerDisplayExtensions",
                    [] { SettingFileManagerDisplayExtensions = {QStringLiteral("jex"), QStringLiteral("jpg")}; },
                    [](S* d) { return d->E_FileManagerAllowExtensions->text(); },
                    [](S* d) { d->E_FileManagerAllowExtensions->setText(QStringLiteral("tif,png,jex4")); },
                    [] { return SettingFileManagerDisplayExtensions.join(QLatin1Char(',')); },
                    QStringLiteral("jex,jpg"),
                    QStringLiteral("tif,png,jex4")},
        comboCase("MCursor", &SettingMCursor, &S::CB_MCursor, 1, 5),
        comboCase("ICursor", &SettingICursor, &S::CB_ICursor, 2, 0),
        comboCase("SCursor", &SettingSCursor, &S::CB_SCursor, 3, 4),
        colorCase("CADColor", &SettingCADColor, &S::CPB_CADColor),
        boolCase("CADCursor", &SettingCADCursor, &S::CB_CADVisible),
        boolCase("SwitchOffCursor", &SettingSwitchOffCursor, &S::CB_SwitchOffCursor),
        boolCase("TCPIPAutoConnect", &SettingTCPIPAutoConnect, &S::CB_CheckTCPConnection),
        textCase("Path_PTOGen", &SettingPath_PTOGen, &S::E_PTOGen),
        textCase("Path_CPFind", &SettingPath_CPFind, &S::E_CPFind),
        textCase("ProxyServer", &SettingProxyServer, &S::E_ProxyServer),
        ControlCase{"ProxyPort",
                    [] { SettingProxyPort = 8080; },
                    [](S* d) { return num(qRound(d->E_ProxyPort->Value())); },
                    [](S* d) { d->E_ProxyPort->setValue(3128); },
                    [] { return num(SettingProxyPort); },
                    num(8080),
                    num(3128)},
        textCase("ProxyUser", &SettingProxyUser, &S::E_ProxyUsername),
        textCase("ProxyPassword", &SettingProxyPassword, &S::E_ProxyPassword),
        boolCase("ProxyUseAuthentication", &SettingProxyUseAuthentication, &S::CB_ProxyAuthentication),
        boolCase("UseProxy", &SettingUseProxy, &S::CB_UseProxy),
    };
}

TEST_F(SetupDialog, EveryControlShowsItsVariableApplyWritesItAndCloseKeepsIt)
{
    // Steps in order: set every variable, show, and compare; change every control and Close; show
    // again and compare; change again and Apply.
    const std::vector<ControlCase> cases = controlCases();
    for (const ControlCase& c : cases)
        c.setVariable();
    TF_Setup* d = show();
    for (const ControlCase& c : cases)
        EXPECT_EQ(c.shown(d), c.first) << c.name << " shown";

    // Closing without Apply: every variable keeps its value, and the next showing shows it again.
    for (const ControlCase& c : cases)
        c.change(d);
    closeDialog();
    for (const ControlCase& c : cases)
        EXPECT_EQ(c.variable(), c.first) << c.name << " after Close";
    // Showing again must reload the controls from the variables and not keep the values from the
    // closed showing.
    d = show();
    for (const ControlCase& c : cases)
        EXPECT_EQ(c.shown(d), c.first) << c.name << " shown again";

    // The controls are changed a second time because the new showing put the first values back
    // into them.
    for (const ControlCase& c : cases)
        c.change(d);
    d->B_Apply->click();
    for (const ControlCase& c : cases)
        EXPECT_EQ(c.variable(), c.second) << c.name << " after Apply";
    // Apply writes the values but leaves the dialog up, so the test closes it itself.
    EXPECT_TRUE(d->isVisible()) << "Apply does not close";
    closeDialog();
}

TEST_F(SetupDialog, PagesFollowTheTreeWithHeaderAndHelpContext)
{
    // Tag 2 opens on page 2 directly. The tree and header follow it without any click.
    TF_Setup* d = show(2); // as the Brush Sets command opens it
    EXPECT_EQ(d->PCE->currentIndex(), 2);
    EXPECT_EQ(d->P_Top->text(), QStringLiteral(" Object display parameters"));
    EXPECT_EQ(d->HelpContext, 5034);
    // The tabs of the page control are hidden, so the tree is the only way to change pages.
    for (int i = 0; i < d->PCE->count(); ++i)
        EXPECT_FALSE(d->PCE->isTabVisible(i)) << "page " << i;

    const struct {
        int node;
        const char* header;
        int help;
    } rows[] = {{0, " System", 5036},          {1, " General display parameters", 5031},
                {3, " Helper windows", 5032},  {4, " Cursors", 5030},
                {5, " RAXO link", 5035},       {6, " Image alignment", 5033},
                {7, " Network settings", 5033}}; // node 7 keeps the help context before it
    for (const auto& r : rows) {
        d->TV_Select->setCurrentItem(d->TV_Select->topLevelItem(r.node));
        EXPECT_EQ(d->PCE->currentIndex(), r.node);
        EXPECT_EQ(d->P_Top->text(), QString::fromLatin1(r.header));
        EXPECT_EQ(d->HelpContext, r.help) << "node " << r.node;
    }
    // The current node no longer selected: the first page.
    d->TV_Select->clearSelection();
    d->UpdateSetup();
    EXPECT_EQ(d->PCE->currentIndex(), 0);
    EXPECT_EQ(d->P_Top->text(), QStringLiteral(" System"));
    closeDialog();

    // A new showing with Tag 0 must open on page 0, even though the last showing ended on another
    // page.
    d = show(0);
    EXPECT_EQ(d->PCE->currentIndex(), 0);
    EXPECT_EQ(d->HelpContext, 5036);
    closeDialog();
}

TEST_F(SetupDialog, CommandsOpenTheDialogOnTheirPage)
{
    // A_BrushSets is enabled only while a set exists. AMUpdate refreshes the main window's action
    // states so the trigger below is not ignored.
    BrushSetList.push_back(std::make_unique<TBrushSet>()); // the Brush Sets button needs one
    main->AMUpdate();
    const struct {
        QAction* TF_Main::*action;
        int page;
    } rows[] = {{&TF_Main::A_Setup, 0}, {&TF_Main::A_BrushSets, 2}};
    for (const auto& r : rows) {
        // page stays -1 if the dialog never shows, so a command that opens nothing fails with -1
        // rather than passing.
        int page = -1;
        // whenShown is registered before the trigger because the command runs the dialog modally.
        // The handler records the page, then clicks Close so the modal loop returns to the test.
        whenShown<TF_Setup>([&page](TF_Setup* d) {
            page = d->PCE->currentIndex();
            d->B_Cancel->click();
        });
        (main.get()->*r.action)->trigger();
        EXPECT_EQ(page, r.page);
    }

    // The image window's popup opens it on "General display parameters".
    main->A_NewProject->trigger();
    TF_SMDI* w = main->ActiveMDIChild();
    ASSERT_NE(w, nullptr);
    w->UpdateDOState();
    ASSERT_TRUE(w->A_Setup->isEnabled());
    int page = -1;
    whenShown<TF_Setup>([&page](TF_Setup* d) {
        page = d->PCE->currentIndex();
        d->B_Cancel->click();
    });
    w->A_Setup->trigger();
    EXPECT_EQ(page, 1);
}

TEST_F(SetupDialog, ValuesOutsideAControlsRangeAreClamped)
{
    // Each value lies outside its control's range, as the comment beside it shows.
    SettingISize = 50;        // 1 to 20
    SettingAutoScrollSpeed = 1; // 2 to 20
    SettingDigits = 9;        // 0 to 4
    SettingTextAngle = -5;    // 0 to 90
    SettingAreaBrush = 8;     // 0 to 7
    SettingSCursor = 6;       // 0 to 5
    TF_Setup* d = show();
    // Spin boxes clamp to the nearer bound: 50 becomes 20, 1 becomes 2, 9 becomes 4, and -5
    // becomes 0.
    EXPECT_EQ(d->SE_ISize->value(), 20);
    EXPECT_EQ(d->SE_AutoScrollSpeed->value(), 2);
    EXPECT_EQ(d->SE_RoundDigits->value(), 4);
    EXPECT_EQ(d->SE_Angle->value(), 0);
    // Combo boxes do not clamp. An index past the end shows nothing (-1).
    EXPECT_EQ(d->CB_AreaBrush->currentIndex(), -1) << "no such brush: none is shown";
    EXPECT_EQ(d->CB_SCursor->currentIndex(), -1);

    // Values outside range typed into the controls are clamped on the way in: 5000 becomes 1000, 3
    // becomes 10, and a port of 70000 becomes 65535, which then reaches the link's port.
    d->SE_FontSize->setValue(5000);
    d->SE_ZoomArea->setValue(3);
    d->FE_Port->setValue(70000);
    d->B_Apply->click();
    EXPECT_EQ(SettingISize, 20);
    EXPECT_EQ(SettingFSize, 1000);
    EXPECT_EQ(SettingZoomWidth, 10);
    EXPECT_EQ(main->Link->Port(), 65535);
    // A combo with no selection applies index 0, so an out-of-range setting becomes the first
    // entry after Apply.
    EXPECT_EQ(SettingAreaBrush, 0) << "none shown is applied as the first";
    EXPECT_EQ(SettingSCursor, 0);
    closeDialog();
}

TEST_F(SetupDialog, MissingFontShowsNoSelectionAndAppliesAnEmptyName)
{
    // A name unlikely to be any installed font, so the combo cannot find it.
    SettingFontName = QStringLiteral("No Such Font 9c1e");
    TF_Setup* d = show(1);
    EXPECT_EQ(d->CB_Font->currentIndex(), -1);
    d->B_Apply->click();
    // No selection is applied as an empty font name rather than keeping the missing one.
    EXPECT_EQ(SettingFontName, QString());
    closeDialog();

    // The second half runs only when the font box has entries. It uses the first listed font so
    // that the name is known to exist.
    if (d->CB_Font->count() > 0) {
        const QString installed = d->CB_Font->itemText(0);
        SettingFontName = installed;
        d = show(1);
        EXPECT_EQ(d->CB_Font->currentText(), installed);
        d->B_Apply->click();
        EXPECT_EQ(SettingFontName, installed);
        closeDialog();
    }
}

TEST_F(SetupDialog, ClipboardOptionTakesEffectAtOnce)
{
    WindowValues().ClearClipboard = false;
    TF_Setup* d = show();
    // This checkbox writes the store as soon as it changes, without Apply. Close therefore has no
    // earlier value to restore.
    d->CB_ClearClipboard->setChecked(true);
    EXPECT_TRUE(WindowValues().ClearClipboard);
    closeDialog();
    EXPECT_TRUE(WindowValues().ClearClipboard) << "Close keeps it";
}

TEST_F(SetupDialog, HelperWindowValuesGoToTheStore)
{
    TF_Setup* d = show(3);
    d->CB_ZoomDisplayCrosshairs->setChecked(false);
    d->CPB_ZoomCrosshairsColor->setColor(0x00102030);
    d->CPB_BirdThumbnailcolor->setColor(0x00405060);
    d->CB_BirdHighlight->setChecked(false);
    d->B_Apply->click();
    const StoredWindowValues& v = WindowValues();
    EXPECT_FALSE(v.Zoom.DisplayCrossHairs);
    EXPECT_EQ(v.Zoom.CrossHairColor, 0x00102030);
    EXPECT_EQ(v.BirdView.Thumbnailcolor, 0x00405060);
    EXPECT_FALSE(v.BirdView.HighlightArea);
    closeDialog();
}

TEST_F(SetupDialog, ApplyRepaintsOpenWindowsAndTheDesktop)
{
    main->show();
    QCoreApplication::processEvents();
    main->A_NewProject->trigger();
    QCoreApplication::processEvents();
    TF_SMDI* w = main->ActiveMDIChild();
    ASSERT_NE(w, nullptr);
    // A wide picture fitted to the window leaves the surrounding area below it.
    ASSERT_EQ(w->LoadImageFromHandle(testhelpers::patterned(200, 10)), 1);
    w->FitToScreen();
    // SmoothDraw renders B_Foreground now, so the corner can be read before the dialog opens.
    w->SmoothDraw(true);
    ASSERT_FALSE(w->B_Foreground.isNull());
    const QPoint corner(w->B_Foreground.width() - 1, w->B_Foreground.height() - 1);
    const QRgb before = w->B_Foreground.pixel(corner);

    TF_Setup* d = show(1);
    d->CPB_AreaColor->setColor(0x000000FF); // red, $00BBGGRR
    d->CB_AreaBrush->setCurrentIndex(0);    // solid
    d->CPB_Desktop->setColor(0x0000FF00);
    d->SE_Mwidth->setValue(3);
    // Changing controls alone must not repaint. The corner keeps its old colour until Apply.
    EXPECT_EQ(w->B_Foreground.pixel(corner), before) << "nothing changes before Apply";
    d->B_Apply->click();
    // 0x000000FF in $00BBGGRR form is red, so after Apply the corner must be qRgb(255, 0, 0).
    EXPECT_EQ(w->B_Foreground.pixel(corner), qRgb(255, 0, 0));
    // The busy box shown while windows repaint must be destroyed, and its pointer cleared, by the
    // time Apply returns.
    EXPECT_EQ(F_Progress2, nullptr) << "the busy box is gone";
    // The desktop colour reaches both the MDI area background and the store. 0x0000FF00 is green
    // in either byte order.
    EXPECT_EQ(main->mdiArea()->background().color(), QColor(0, 255, 0));
    EXPECT_EQ(WindowValues().DesktopColor, 0x0000FF00);
    closeDialog();
}

// The magnifier's picture carries its crosshairs: Apply draws it anew in the new colour.
TEST_F(SetupDialog, ApplyRepaintsTheMagnifier)
{
    main->show();
    QCoreApplication::processEvents();
    main->A_NewProject->trigger();
    QCoreApplication::processEvents();
    TF_SMDI* w = main->ActiveMDIChild();
    ASSERT_NE(w, nullptr);
    QImage gray(200, 100, QImage::Format_RGB888);
    // Grey 128 equals neither crosshair colour, so any red or green pixel counted must come from
    // the crosshairs.
    gray.fill(QColor(128, 128, 128)); // neither colour of the crosshairs
    ASSERT_EQ(w->LoadImageFromHandle(gray), 1);
    w->SmoothDraw(true);
    F_Zoom = new TF_Zoom(main.get());
    F_Zoom->resize(120, 120);
    F_Zoom->show();
    // The magnifier is given crosshairs and a colour directly, so its view has red pixels before
    // the dialog is involved.
    F_Zoom->drawcrosshairs = true;
    F_Zoom->crosshaircolor = 0x000000FF; // red, $00BBGGRR
    F_Zoom->UpdateZoom(w);
    // Counts the pixels exactly equal to a colour. Blended edge pixels are not counted, so only a
    // count of zero or more than zero is relied on.
    auto pixelsOf = [](const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == colour ? 1 : 0;
        return n;
    };
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0);
    // These two checks fix the starting state. Without them, the later checks could pass on a view
    // that never drew crosshairs.
    ASSERT_GT(pixelsOf(F_Zoom->view(), red), 0);
    ASSERT_EQ(pixelsOf(F_Zoom->view(), green), 0);

    TF_Setup* d = show(3);
    d->CPB_ZoomCrosshairsColor->setColor(0x0000FF00);
    d->B_Apply->click();
    EXPECT_GT(pixelsOf(F_Zoom->view(), green), 0) << "the crosshairs show the new colour at once";
    EXPECT_EQ(pixelsOf(F_Zoom->view(), red), 0);
    // Switching crosshairs off must remove them on Apply, leaving no green pixels.
    d->CB_ZoomDisplayCrosshairs->setChecked(false);
    d->B_Apply->click();
    EXPECT_EQ(pixelsOf(F_Zoom->view(), green), 0) << "switched off, they go at once";
    closeDialog();
    // The project's changed flag is cleared before teardown, so the project is not left marked as
    // changed.
    w->Project->Changed = false;
}

// F1 on a page opens the help where that page is described.
TEST_F(SetupDialog, F1OpensTheHelpAtThePagesTopic)
{
    TF_Setup* d = show(0);
    // F1 is delivered as a key to the tree, which needs the dialog to be the active window.
    QApplication::setActiveWindow(d);
    // The help index is read once from resources, then rewound for each row.
    QFile file(QStringLiteral(":/help/index.html"));
    const struct {
        int node;
        const char* topic;
    } rows[] = {{0, "setup-system"},  {1, "setup-display"}, {2, "setup-objects"},  {3, "setup-helpers"},
                {4, "setup-cursors"}, {5, "setup-link"},    {6, "setup-alignment"}};
    // For each page, F1 must open the help viewer at the fragment named for that page. The anchor
    // check then shows that the fragment exists in the help text.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.topic);
        d->TV_Select->setCurrentItem(d->TV_Select->topLevelItem(r.node));
        d->TV_Select->setFocus();
        QTest::keyClick(d->TV_Select, Qt::Key_F1);
        ASSERT_NE(F_Help, nullptr);
        EXPECT_TRUE(F_Help->isVisible());
        EXPECT_EQ(F_Help->browser()->source().fragment(), QString::fromLatin1(r.topic));
        // Opened only on the first pass. seek(0) at the end of each pass lets readAll return the
        // whole file again.
        if (!file.isOpen()) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        }
        EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("<a name=\"%1\">").arg(QLatin1String(r.topic))));
        file.seek(0);
        // Hidden so the next row's F1 must show the viewer again, and not find it already visible.
        F_Help->hide();
    }
    closeDialog();
}

TEST_F(SetupDialog, CadCursorApplyChecksTheMainWindowsAction)
{
    TF_Setup* d = show(4);
    // Applying the CAD cursor setting must also check the main window's toggle action, keeping
    // menu and setting in step.
    d->CB_CADVisible->setChecked(true);
    d->B_Apply->click();
    EXPECT_TRUE(SettingCADCursor);
    EXPECT_TRUE(main->A_CADCursor->isChecked());
    closeDialog();
}

class SetupLink : public SetupDialog {
protected:
    void SetUp() override
    {
        SetupDialog::SetUp();
        if (HasFatalFailure())
            return;
        // Both servers listen before the link is aimed at one, so their ports are known and a
        // connection attempt finds them.
        ASSERT_TRUE(first.listen());
        ASSERT_TRUE(second.listen());
        SettingTCPIPAutoConnect = true;
        main->Link->SetAddress(QStringLiteral("127.0.0.1"));
        main->Link->SetPort(first.port());
        // The reconnect timer's handler is called directly to start the connection now, instead of
        // waiting for the timer.
        main->Link->T_TCPTimer();
        // accept must follow the tick: the attempt exists only after T_TCPTimer has run.
        ASSERT_TRUE(first.accept());
        ASSERT_TRUE(waitFor([this] { return main->Link->Connected(); }));
    }

    FakeRaxo first;
    FakeRaxo second;
};

TEST_F(SetupLink, ChangedPortReconnectsToTheNewPlace)
{
    // Page 5 shows the link's current address and port, which are the ones set in SetUp.
    TF_Setup* d = show(5);
    EXPECT_EQ(d->E_IP->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(qRound(d->FE_Port->Value()), first.port());
    // Only the port changes. Apply must drop the first server's connection, connect to the second,
    // and leave the reconnect timer running.
    d->FE_Port->setValue(second.port());
    d->B_Apply->click();
    ASSERT_TRUE(second.accept());
    EXPECT_TRUE(waitFor([this] { return main->Link->Connected(); }));
    EXPECT_EQ(main->Link->Port(), second.port());
    // The old peer counts as ended if it is gone or no longer connected.
    EXPECT_TRUE(waitFor([this] { return !first.peer || first.peer->state() != QAbstractSocket::ConnectedState; }))
        << "the old connection ends";
    EXPECT_TRUE(main->Link->T_TCP->isActive());
    closeDialog();
}

TEST_F(SetupLink, UnchangedPlaceKeepsTheConnection)
{
    TF_Setup* d = show(5);
    // Apply with the same address and port must not reconnect. A request sent afterwards must
    // therefore arrive at the first server, and the second must have no pending connection.
    d->B_Apply->click();
    ASSERT_TRUE(main->Link->RequestR5Update());
    EXPECT_TRUE(first.expect(RAXOLink::UpdateRequest())) << "the same connection carries it";
    EXPECT_TRUE(main->Link->Connected());
    EXPECT_EQ(second.server.hasPendingConnections(), false);
    closeDialog();
}

TEST_F(SetupLink, AutoConnectOffStopsTheLinkAndOnStartsIt)
{
    TF_Setup* d = show(5);
    // Turning auto connect off must disconnect and clear the setting. The next check shows that a
    // timer tick then starts no attempt.
    d->CB_CheckTCPConnection->setChecked(false);
    d->B_Apply->click();
    EXPECT_TRUE(waitFor([this] { return main->Link->TCP->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(SettingTCPIPAutoConnect);
    // The reconnect timer's tick, driven here rather than waited for, tries nothing.
    main->Link->T_TCPTimer();
    EXPECT_EQ(main->Link->TCP->state(), QAbstractSocket::UnconnectedState) << "no new attempt while auto connect is off";
    EXPECT_FALSE(first.server.hasPendingConnections());

    // Turning it back on must connect again, to the first server, which is still the link's port.
    d->CB_CheckTCPConnection->setChecked(true);
    d->B_Apply->click();
    ASSERT_TRUE(first.accept());
    EXPECT_TRUE(waitFor([this] { return main->Link->Connected(); }));
    closeDialog();
}

// ---- brush sets ----

class SetupBrushSets : public SetupDialog {
protected:
    // Appends a set with only its name given. Its other fields keep TBrushSet's defaults, which
    // StoreWritesTheControlsIntoTheChosenSet relies on when it expects 0.
    void addSet(const QString& name)
    {
        auto set = std::make_unique<TBrushSet>();
        set->BName = name;
        BrushSetList.push_back(std::move(set));
    }
    // Presses a button that opens the name dialog and answers it with `name` (empty: Cancel).
    void answerName(QToolButton* button, const QString& name)
    {
        // The handler is registered before the click because the button opens the name dialog
        // modally. An empty name answers Cancel, and any other name is typed and confirmed.
        whenShown<TF_EditBrushName>([name](TF_EditBrushName* n) {
            if (name.isEmpty()) {
                n->B_Cancel->click();
                return;
            }
            n->E_BrushName->setText(name);
            n->B_Ok->click();
        });
        button->click();
    }
    QStringList names() const
    {
        // The names in list order, so a check covers both which sets exist and their order.
        QStringList out;
        for (const auto& s : BrushSetList)
            out << s->BName;
        return out;
    }
};

TEST_F(SetupBrushSets, AddCutsNamesRefusesDuplicatesAndTakesTheDialogsValues)
{
    addSet(QStringLiteral("Dark"));
    TF_Setup* d = show(2);
    // The controls are changed but not applied. A new set must take the controls' values, while
    // the Setting globals stay as they were.
    d->CPB_MColor->setColor(0x00112233); // not applied: the set takes the control's value
    d->SE_ISize->setValue(9);
    // 30 characters. The new set keeps only the first 24, "abcdefghijklmnopqrstuvwx".
    const QString longName = QStringLiteral("abcdefghijklmnopqrstuvwxyz1234");
    answerName(d->BB_AddBrushSet, longName);
    ASSERT_EQ(BrushSetList.size(), 2u);
    EXPECT_EQ(BrushSetList[1]->BName, longName.left(24));
    EXPECT_EQ(BrushSetList[1]->MColor, 0x00112233);
    EXPECT_EQ(BrushSetList[1]->ISize, 9);
    EXPECT_NE(SettingMColor, 0x00112233);
    // The new set becomes the combo's choice, but CurrentBrushSet stays null.
    EXPECT_EQ(d->CB_BrushSet->currentIndex(), 1);
    EXPECT_EQ(CurrentBrushSet, nullptr) << "a new set does not become current";

    // A name already in the list is refused with a message, and no set is added.
    answerName(d->BB_AddBrushSet, QStringLiteral("Dark"));
    EXPECT_EQ(BrushSetList.size(), 2u);
    ASSERT_FALSE(fake->shown().isEmpty());
    EXPECT_EQ(fake->shown().last().text,
              QStringLiteral("A Brush set with this name already exists!\r\nPlease use a different name."));

    // "dark" is added although "Dark" exists, so the duplicate check is case-sensitive.
    answerName(d->BB_AddBrushSet, QStringLiteral("dark")); // another letter case is another name
    EXPECT_EQ(names(), QStringList({QStringLiteral("Dark"), longName.left(24), QStringLiteral("dark")}));

    answerName(d->BB_AddBrushSet, QString()); // cancelled
    EXPECT_EQ(BrushSetList.size(), 3u);
    // After the cancelled add there are still 3 sets. The main menu then has the placeholder plus
    // one entry per set, 1 + 3 = 4.
    EXPECT_EQ(main->M_BrushSets->actions().size(), 4) << "the placeholder and one entry per set";
    closeDialog();
}

TEST_F(SetupBrushSets, EditRenamesTheCurrentSetAndRefusesItsOwnName)
{
    addSet(QStringLiteral("One"));
    addSet(QStringLiteral("Two"));
    // CurrentBrushSet, not the combo's entry, is the set Edit renames.
    CurrentBrushSet = BrushSetList[1].get();
    TF_Setup* d = show(2);
    EXPECT_EQ(d->CB_BrushSet->currentText(), QStringLiteral("Two"));
    // Renaming a set to its own name counts as a duplicate. The list is unchanged and one message
    // is shown.
    answerName(d->BB_RenameBrushSet, QStringLiteral("Two"));
    EXPECT_EQ(names(), QStringList({QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_EQ(fake->shown().size(), 1);

    // The combo is moved to "One", yet Edit still renames "Two", the current set.
    d->CB_BrushSet->setCurrentIndex(0); // the box's entry is not what Edit renames
    answerName(d->BB_RenameBrushSet, QStringLiteral("Three"));
    EXPECT_EQ(names(), QStringList({QStringLiteral("One"), QStringLiteral("Three")}));
    // Placeholder plus two sets. Entry 2 is the second set, which must carry the new name.
    ASSERT_EQ(main->M_BrushSets->actions().size(), 3);
    EXPECT_EQ(main->M_BrushSets->actions()[2]->text(), QStringLiteral("Three")) << "the main menu has the new name";
    closeDialog();
}

TEST_F(SetupBrushSets, DeleteAsksAndForgetsTheCurrentSet)
{
    addSet(QStringLiteral("Only"));
    CurrentBrushSet = BrushSetList[0].get();
    TF_Setup* d = show(2);
    // The fake answers No, so the set must stay, and the question names the set.
    fake->answerMessage(mrNo);
    d->BB_RemoveBrushSet->click();
    EXPECT_EQ(BrushSetList.size(), 1u);
    EXPECT_EQ(fake->shown().last().text, QStringLiteral("Remove brush set Only?"));

    // Yes removes it. The current set is forgotten, the combo is emptied, the buttons that need a
    // chosen set are disabled, and the menu keeps only its placeholder.
    fake->answerMessage(mrYes);
    d->BB_RemoveBrushSet->click();
    EXPECT_TRUE(BrushSetList.empty());
    EXPECT_EQ(CurrentBrushSet, nullptr);
    EXPECT_EQ(d->CB_BrushSet->count(), 0);
    EXPECT_EQ(d->CB_BrushSet->currentIndex(), -1);
    EXPECT_FALSE(d->BB_RemoveBrushSet->isEnabled());
    EXPECT_FALSE(d->BB_RenameBrushSet->isEnabled());
    EXPECT_EQ(main->M_BrushSets->actions().size(), 1) << "only the placeholder is left";
    closeDialog();
}

TEST_F(SetupBrushSets, DeletingOneOfSeveralChoosesTheLastLeft)
{
    addSet(QStringLiteral("A"));
    addSet(QStringLiteral("B"));
    addSet(QStringLiteral("C"));
    TF_Setup* d = show(2);
    // With no current set, the combo starts with no entry chosen.
    ASSERT_EQ(d->CB_BrushSet->currentIndex(), -1) << "no set is current";
    // States of Edit, Store and Delete, read together so that one check covers all three.
    auto enabled = [d] {
        return QList<bool>({d->BB_RenameBrushSet->isEnabled(), d->BB_UseCurrentSettings->isEnabled(),
                            d->BB_RemoveBrushSet->isEnabled()});
    };
    EXPECT_EQ(enabled(), QList<bool>({false, false, false})) << "Edit, Store and Delete need a chosen set";

    // "A" is chosen in the combo and deleted.
    d->CB_BrushSet->setCurrentIndex(0);
    fake->answerMessage(mrYes);
    d->BB_RemoveBrushSet->click();
    EXPECT_EQ(names(), QStringList({QStringLiteral("B"), QStringLiteral("C")}));
    // After deleting, the combo chooses the last set left, "C", and not "B", which took A's place.
    // The three buttons are enabled again.
    EXPECT_EQ(d->CB_BrushSet->currentText(), QStringLiteral("C"));
    EXPECT_EQ(enabled(), QList<bool>({true, true, true}));
    closeDialog();
}

TEST_F(SetupBrushSets, StoreWritesTheControlsIntoTheChosenSet)
{
    addSet(QStringLiteral("A"));
    addSet(QStringLiteral("B"));
    // Display toggles are stored from the settings, since the dialog is not used for them here.
    // LVisible must come out true.
    SettingLVisible = true;
    TF_Setup* d = show(2);
    // Store writes into the set chosen in the combo (index 1, "B"). No set is current.
    d->CB_BrushSet->setCurrentIndex(1);
    d->SE_RALLength->setValue(77);
    d->CB_MCursor->setCurrentIndex(4);
    d->CPB_SelColor->setColor(0x00010203);
    d->BB_UseCurrentSettings->click();
    const TBrushSet& b = *BrushSetList[1];
    EXPECT_EQ(b.RALLength, 77);
    EXPECT_EQ(b.MCursor, 4);
    EXPECT_EQ(b.MSColor, 0x00010203);
    // The one selection colour control fills both MSColor and ISColor.
    EXPECT_EQ(b.ISColor, 0x00010203);
    EXPECT_TRUE(b.LVisible);
    // A new set's RALLength is 0, so 0 here shows that "A" was not written.
    EXPECT_EQ(BrushSetList[0]->RALLength, 0) << "the other set is untouched";
    closeDialog();
}

// Every control a set holds goes into it, each with a value of its own.
TEST_F(SetupBrushSets, StoreTakesEveryControlOfTheSet)
{
    addSet(QStringLiteral("A"));
    TF_Setup* d = show(2);
    d->CB_BrushSet->setCurrentIndex(0);
    // Each row sets one control and reads one field. Every value differs from the others, so a
    // control stored into the wrong field fails its row.
    const struct {
        const char* name;
        std::function<void(TF_Setup*)> set;
        std::function<int(const TBrushSet&)> stored;
        int value;
    } rows[] = {
        {"CAD colour", [](TF_Setup* s) { s->CPB_CADColor->setColor(0x00000101); },
         [](const TBrushSet& b) { return b.CadColor; }, 0x00000101},
        {"measure colour", [](TF_Setup* s) { s->CPB_MColor->setColor(0x00000202); },
         [](const TBrushSet& b) { return b.MColor; }, 0x00000202},
        {"index colour", [](TF_Setup* s) { s->CPB_IColor->setColor(0x00000303); },
         [](const TBrushSet& b) { return b.IColor; }, 0x00000303},
        {"index line colour", [](TF_Setup* s) { s->CPB_ILColor->setColor(0x00000404); },
         [](const TBrushSet& b) { return b.ILColor; }, 0x00000404},
        {"measure line colour", [](TF_Setup* s) { s->CPB_MLColor->setColor(0x00000505); },
         [](const TBrushSet& b) { return b.MLColor; }, 0x00000505},
        {"RAL colour", [](TF_Setup* s) { s->CPB_RAL->setColor(0x00000606); },
         [](const TBrushSet& b) { return b.RALColor; }, 0x00000606},
        {"index size", [](TF_Setup* s) { s->SE_ISize->setValue(17); }, [](const TBrushSet& b) { return b.ISize; }, 17},
        {"measure size", [](TF_Setup* s) { s->SE_MSize->setValue(2); }, [](const TBrushSet& b) { return b.MSize; }, 2},
        {"RAL length", [](TF_Setup* s) { s->SE_RALLength->setValue(321); },
         [](const TBrushSet& b) { return b.RALLength; }, 321},
        {"index line width", [](TF_Setup* s) { s->SE_ILWidth->setValue(5); },
         [](const TBrushSet& b) { return b.ILWidth; }, 5},
        {"measure line width", [](TF_Setup* s) { s->SE_Mwidth->setValue(4); },
         [](const TBrushSet& b) { return b.MWidth; }, 4},
        {"RAL width", [](TF_Setup* s) { s->SE_RALWidth->setValue(3); },
         [](const TBrushSet& b) { return b.RALWidth; }, 3},
        {"RAL scaled", [](TF_Setup* s) { s->CB_ScaleRAL->setChecked(true); },
         [](const TBrushSet& b) { return int(b.ScaleRAL); }, 1},
        {"measure cursor", [](TF_Setup* s) { s->CB_MCursor->setCurrentIndex(5); },
         [](const TBrushSet& b) { return b.MCursor; }, 5},
        {"index cursor", [](TF_Setup* s) { s->CB_ICursor->setCurrentIndex(3); },
         [](const TBrushSet& b) { return b.ICursor; }, 3},
        {"select cursor", [](TF_Setup* s) { s->CB_SCursor->setCurrentIndex(4); },
         [](const TBrushSet& b) { return b.SCursor; }, 4},
    };
    for (const auto& r : rows)
        r.set(d);
    // One Store after all controls are set. Each row is then checked against the same set.
    d->BB_UseCurrentSettings->click();
    for (const auto& r : rows)
        EXPECT_EQ(r.stored(*BrushSetList[0]), r.value) << r.name;
    closeDialog();
}

TEST_F(SetupBrushSets, ChoosingAPresetInTheMainWindowCopiesItIntoTheSettings)
{
    addSet(QStringLiteral("Bright"));
    // A set whose values differ from the settings, so copying can be seen.
    BrushSetList[0]->MColor = 0x00FFEEDD;
    BrushSetList[0]->ISize = 11;
    // Each display toggle unlike its neighbour, so that a crossed wire shows.
    BrushSetList[0]->LVisible = false;
    // The four display toggles alternate, so a toggle wired to its neighbour's action fails.
    BrushSetList[0]->RALVisible = true;
    BrushSetList[0]->OVisible = false;
    BrushSetList[0]->TVisible = true;
    // SetBrushSets rebuilds the main menu from BrushSetList. Entry 0 is the placeholder, so entry
    // 1 is "Bright".
    main->SetBrushSets();
    const QList<QAction*> entries = main->M_BrushSets->actions();
    ASSERT_EQ(entries.size(), 2);
    // Triggering the entry makes it the current set and copies its values into the settings and
    // its toggles into the main window's actions.
    entries[1]->trigger();
    EXPECT_EQ(CurrentBrushSet, BrushSetList[0].get());
    EXPECT_EQ(SettingMColor, 0x00FFEEDD);
    EXPECT_EQ(SettingISize, 11);
    EXPECT_EQ(QList<bool>({main->A_LengthToggle->isChecked(), main->A_RALToggle->isChecked(),
                           main->A_ObjectToggle->isChecked(), main->A_TextToggle->isChecked()}),
              QList<bool>({false, true, false, true}));
}

// A name of any length from the brush-set file is shown bounded, in the dialog's box and in the
// main window's menu, and kept whole.
TEST_F(SetupBrushSets, ALongNameFromTheFileIsShownBoundedAndKeptWhole)
{
    // A name of 200008 characters, far beyond what the menu or combo show.
    const QString longName = QStringLiteral("head") + QString(200000, QLatin1Char('b')) + QStringLiteral("tail");
    addSet(QStringLiteral("Dark"));
    addSet(longName);
    main->SetBrushSets();
    const QList<QAction*> entries = main->M_BrushSets->actions();
    ASSERT_EQ(entries.size(), 3);
    // The menu shows ShownText of the name instead of the name itself.
    EXPECT_EQ(entries[2]->text(), ShownText(longName));
    TF_Setup* d = show(2);
    ASSERT_EQ(d->CB_BrushSet->count(), 2);
    EXPECT_EQ(d->CB_BrushSet->itemText(0), QStringLiteral("Dark"));
    EXPECT_EQ(d->CB_BrushSet->itemText(1), ShownText(longName));
    // The combo entry is bounded by ShownTextMax characters, while the list still holds the whole
    // name.
    EXPECT_LE(d->CB_BrushSet->itemText(1).size(), ShownTextMax);
    d->CB_BrushSet->setCurrentIndex(1);
    // Choosing the shortened entry still chooses the set, so Delete is enabled.
    EXPECT_TRUE(d->BB_RemoveBrushSet->isEnabled());
    EXPECT_EQ(names(), QStringList({QStringLiteral("Dark"), longName}));
    closeDialog();
}

// ---- tool paths and the Hugin page ----

TEST_F(SetupDialog, ApplyListsTheFileManagersFolderWithTheNewExtensions)
{
    // Three empty files in the temporary folder, with extensions that fall on either side of the
    // filter.
    for (const char* name : {"a.jpg", "b.png", "c.tif"}) {
        QFile f(path(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Only jpg files are listed at first, so the listing shows just a.jpg.
    SettingFileManagerDisplayEverything = false;
    SettingFileManagerDisplayExtensions = {QStringLiteral("jpg")};
    F_FileManager = new TF_FileManager(main.get());
    auto listed = [] {
        QStringList names;
        for (int r = 0; r < F_FileManager->Files->rowCount(); ++r)
            names << F_FileManager->Files->index(r, 0).data().toString();
        return names;
    };
    // BrowseTo fills the model without blocking, so the listing is waited for and not read at
    // once.
    F_FileManager->BrowseTo(dir.path());
    ASSERT_TRUE(waitFor([&] { return listed() == QStringList{QStringLiteral("a.jpg")}; }));
    TF_Setup* d = show();
    d->E_FileManagerAllowExtensions->setText(QStringLiteral("png,tif"));
    d->B_Apply->click();
    // Apply must list the folder again with the new extensions. The message shows what was listed
    // if the wait times out.
    EXPECT_TRUE(waitFor([&] { return listed() == QStringList({QStringLiteral("b.png"), QStringLiteral("c.tif")}); }))
        << listed().join(QLatin1Char(',')).toStdString();
    closeDialog();
    // The extension list set above is cleared so that later tests start without it.
    SettingFileManagerDisplayExtensions.clear();
}

TEST_F(SetupDialog, ToolPathButtonsTakeAnExistingFile)
{
    // The tool file must exist, since the fake file dialog's answer is taken as an existing file.
    const QString tool = dir.path() + QStringLiteral("/pto_gen");
    QFile f(tool);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TF_Setup* d = show(6);
    // The fake answers the next file dialog with the tool path, and records the request for the
    // checks below.
    fake->answerFile(tool);
    d->B_PTOGen->click();
    EXPECT_EQ(d->E_PTOGen->text(), tool);
    ASSERT_FALSE(fake->shown().isEmpty());
    EXPECT_EQ(fake->shown().last().request.title, QStringLiteral("Select file"));
    EXPECT_EQ(fake->shown().last().request.filter, QStringLiteral("PTOGen Executable|pto_gen"));

    // The next dialog starts in the folder of the path shown.
    d->E_CPFind->setText(tool);
    // The CPFind dialog is cancelled: its edit keeps the path it had. The request starts in that
    // path's folder.
    fake->cancelFile();
    d->Button1->click();
    EXPECT_EQ(d->E_CPFind->text(), tool);
    EXPECT_EQ(fake->shown().last().request.initialDir, dir.path());
    closeDialog();
}

TEST_F(SetupDialog, HuginLabelOpensItsWebPage)
{
    // The opener hook records the URL instead of opening anything, and reports success.
    QList<QUrl> opened;
    setUrlOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    TF_Setup* d = show(6);
    // Clicking the Hugin label must pass a single https address to the opener.
    d->Label6Click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    closeDialog();
}

TEST_F(SetupDialog, ColourButtonTakesTheChosenColourAndKeepsItOnCancel)
{
    TF_Setup* d = show(1);
    d->CPB_TColor->setColor(0x00000010);
    // The chooser hook replaces the colour dialog. QColor(1, 2, 3) in $00BBGGRR form is
    // 0x00030201.
    TColorPickerButton::chooser() = [](const QColor&, QWidget*) -> std::optional<QColor> { return QColor(1, 2, 3); };
    d->CPB_TColor->click();
    EXPECT_EQ(d->CPB_TColor->color(), 0x00030201);
    // A chooser that returns nothing stands for Cancel. The button keeps the colour chosen before.
    TColorPickerButton::chooser() = [](const QColor&, QWidget*) -> std::optional<QColor> { return std::nullopt; };
    d->CPB_TColor->click();
    EXPECT_EQ(d->CPB_TColor->color(), 0x00030201);
    closeDialog();
}

TEST(ShellOpen, OnlyWebAddressesReachTheDesktop)
{
    QList<QUrl> opened;
    // No fixture, so the opener is installed here and removed at the end.
    setUrlOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    const struct {
        const char* url;
        bool opens;
    } rows[] = {{"http://example.org/info.html", true},
                {"HTTPS://example.org/", true},
                {"file:///usr/bin/xterm", false},
                {"/usr/bin/xterm", false},
                {"javascript:alert(1)", false},
                {"ftp://example.org/setup.exe", false},
                {"http://", false},
                {"", false}};
    for (const auto& r : rows)
        EXPECT_EQ(ShellOpenUrl(QUrl(QString::fromLatin1(r.url))), r.opens) << r.url;
    // The two accepted rows are the only calls that reached the opener.
    EXPECT_EQ(opened.size(), 2);
    setUrlOpener(nullptr);
}

} // namespace
