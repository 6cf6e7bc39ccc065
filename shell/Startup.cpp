// The program's own life: the order in which its windows come into being, and the one place
// where the event loop runs. The main window's close handler writes what must be kept; the loop
// ends once that window has closed.
#include "shell/Startup.h"

#include "project/Settings.h"
#include "shell/SettingsStore.h"
#include "shell/TF_AdjustDPI.h"
#include "shell/TF_CheckForUpdates.h"
#include "shell/TF_CloseManager.h"
#include "shell/TF_ErrorLog.h"
#include "shell/TF_Export.h"
#include "shell/TF_Main.h"
#include "controls/TF_Progress.h"
#include "shell/TF_Setup.h"
#include "shell/TF_Splash.h"
#include "shell/TOneInstance.h"
#include "workspace/TF_ImageInfo.h"
#include "workspace/TF_EditDrawObject.h"
#include "workspace/TF_Measurements.h"
#include "workspace/TF_Monitor.h"
#include "workspace/TF_PathInfo.h"
#include "workspace/TF_Preview.h"
#include "workspace/TF_SelectOrientation.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

namespace {

bool g_halted = false;
int g_haltStatus = 0;
HandOverRoute* g_route = nullptr; // the running program's, which a halt stops too

// Ends the loop once the main window has passed its close query and gone.
class MainWindowWatcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched == F_Main && F_Main->Closing)
            QCoreApplication::exit(0);
        return QObject::eventFilter(watched, event);
    }
};

void reportStartupFailure(const QString& what)
{
    std::fprintf(stderr, "JEX4: start-up failed: %s\n", what.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

QList<StartupWindow> StartupWindows()
{
    return StartupWindows(ToolWindowKinds());
}

QList<StartupWindow> StartupWindows(const QList<ToolWindowKind>& toolWindows)
{
    // The tool windows float over the main window, which therefore owns them. Windows the program
    // does not have yet join at their places in the order: the amount dialog between the log and
    // the path information; the series preview and the camera settings before the update check;
    // the camera wizard (with the series window), contrast and grayscale after the export wizard;
    // the border and resample windows before the monitor. The tool windows join right after the
    // window their row names (ToolWindowKinds).
    QList<StartupWindow> windows = {
        {QStringLiteral("F_ErrorLog"), [] { F_ErrorLog = new TF_ErrorLog(F_Main); }, &F_ErrorLog},
        {QStringLiteral("F_PathInfo"), [] { F_PathInfo = new TF_PathInfo(F_Main); }, &F_PathInfo},
        {QStringLiteral("F_ImageInfo"), [] { F_ImageInfo = new TF_ImageInfo(F_Main); }, &F_ImageInfo},
        {QStringLiteral("F_CheckForUpdates"), [] { F_CheckForUpdates = new TF_CheckForUpdates(F_Main); }, &F_CheckForUpdates},
        {QStringLiteral("F_CloseManager"), [] { F_CloseManager = new TF_CloseManager(F_Main); }, &F_CloseManager},
        {QStringLiteral("F_SelectOrientation"), [] { F_SelectOrientation = new TF_SelectOrientation(F_Main); }, &F_SelectOrientation},
        {QStringLiteral("F_Preview"), [] { F_Preview = new TF_Preview(F_Main); }, &F_Preview},
        {QStringLiteral("F_Export"), [] { F_Export = new TF_Export(F_Main); }, &F_Export},
        {QStringLiteral("F_Monitor"), [] { F_Monitor = new TF_Monitor(F_Main); }, &F_Monitor},
        {QStringLiteral("F_Setup"), [] { F_Setup = new TF_Setup(F_Main); }, &F_Setup},
        {QStringLiteral("F_AdjustDPI"), [] { F_AdjustDPI = new TF_AdjustDPI(F_Main); }, &F_AdjustDPI},
        {QStringLiteral("F_EditDrawObject"), [] { F_EditDrawObject = new TF_EditDrawObject(F_Main); }, &F_EditDrawObject},
        {QStringLiteral("F_Progress"), [] { F_Progress = new TF_Progress(F_Main); }, &F_Progress},
    };
    QList<const ToolWindowKind*> waiting;
    for (const ToolWindowKind& k : toolWindows)
        waiting.append(&k);
    // A row may follow another tool window: each round places those whose window is placed.
    for (bool placed = true; placed && !waiting.isEmpty();) {
        placed = false;
        for (qsizetype i = 0; i < waiting.size(); ++i) {
            const ToolWindowKind* k = waiting[i];
            const auto after = std::find_if(windows.begin(), windows.end(),
                                            [k](const StartupWindow& w) { return w.Global == k->MadeAfter; });
            if (after == windows.end())
                continue;
            windows.insert(after + 1, StartupWindow{k->Name, [make = k->Make] { make(F_Main); }, k->Global});
            waiting.remove(i--);
            placed = true;
        }
    }
    if (!waiting.isEmpty())
        throw std::logic_error("the tool window " + waiting.first()->Name.toStdString()
                               + " follows no window of the start-up");
    return windows;
}

void CreateStartupWindows(const QStringList& arguments, const QList<StartupWindow>& windows)
{
    F_Splash = new TF_Splash;
    F_Splash->Tag = 0;
    // With a file to open the splash is made and stepped but never shown.
    if (arguments.value(0).isEmpty()) {
        F_Splash->show();
        F_Splash->repaint();
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    QGuiApplication::setApplicationDisplayName(QStringLiteral("JEX4"));

    F_Main = new TF_Main;
    F_Main->setCommandLineArguments(arguments);
    for (const StartupWindow& w : windows) {
        w.Create();
        StepSplash();
    }
}

void ShowMainWindow()
{
    QCoreApplication::processEvents();
    if (F_Main)
        F_Main->show();
}

void DestroyStartupWindows()
{
    delete F_Splash.data();
    // The main window takes the windows it owns along; their globals clear themselves.
    delete F_Main;
    F_Main = nullptr;
    F_Measurements = nullptr;
    F_ErrorLog = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int RunProgram(const QStringList& arguments, const QList<StartupWindow>& windows, const std::function<void()>& running)
{
    g_halted = false;
    g_haltStatus = 0;
    InitSettingVariables();
    ForgetSettingsStoreState();
    // Only the main window's closing ends the program, not the splash going or a dialog closing.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // A second start hands its file to the first and ends before any window of its own. The name
    // goes over as an absolute path: the first instance works in another folder.
    TOneInstance instance;
    const QString fileName = TF_Main::CommandLineFileName(arguments);
    const QStringList handOver = fileName.isEmpty() ? QStringList() : QStringList{QFileInfo(fileName).absoluteFilePath()};
    switch (instance.Start(handOver)) {
    case TOneInstance::Role::HandedOver:
        return 0;
    case TOneInstance::Role::Alone:
        ErrorLog::AddLog(0, QStringLiteral("Could not hand over to the running program; this one opens ")
                                   + (handOver.isEmpty() ? QStringLiteral("nothing") : handOver.first())
                                   + QStringLiteral(" itself"));
        break;
    case TOneInstance::Role::First:
        break;
    }
    HandOverRoute route(instance);
    g_route = &route;
    struct ForgetRoute {
        ~ForgetRoute() { g_route = nullptr; }
    } forgetRoute;

    try {
        CreateStartupWindows(arguments, windows);
        route.mainWindowMade();
        ShowMainWindow();
    } catch (const std::exception& e) {
        reportStartupFailure(QString::fromLocal8Bit(e.what()));
        DestroyStartupWindows();
        return 1;
    } catch (...) {
        reportStartupFailure(QStringLiteral("unknown exception"));
        DestroyStartupWindows();
        return 1;
    }

    int status = g_haltStatus;
    if (F_Main && F_Main->isVisible() && !g_halted) {
        MainWindowWatcher watcher;
        F_Main->installEventFilter(&watcher);
        if (running)
            QTimer::singleShot(0, qApp, running);
        status = QApplication::exec();
        if (F_Main)
            F_Main->removeEventFilter(&watcher);
    }
    route.mainWindowClosing();
    DestroyStartupWindows();
    return status;
}

HandOverRoute::HandOverRoute(TOneInstance& instance)
    : m_instance(instance)
{
    // Taken from the start: one that comes while the splash shows waits for the main window.
    m_instance.setTakingHandOvers(true);
    QObject::connect(&m_instance, &TOneInstance::OnNewInstanceLoad, &m_instance, [this](const QStringList& handed) {
        if (!F_Main)
            m_beforeMain << handed;
        else if (!F_Main->Closing)
            F_Main->OneInstanceNewInstanceLoad(handed);
        else // taken in the moment before the close query passed: its second start has ended
            ErrorLog::Error(QStringLiteral("The file ") + handed.join(QLatin1Char(' '))
                                + QStringLiteral(" handed over by a second start was not opened: the program was ending."),
                            true);
    });
}

void HandOverRoute::mainWindowMade()
{
    if (!F_Main)
        return;
    // Once the close query has passed nothing is opened any more: a second start from then on is
    // told so, waits until this program has gone, and becomes the program with its file.
    QObject::connect(F_Main, &TF_Main::closeQueryPassed, &m_instance, [this] { mainWindowClosing(); });
    // What is taken during a read opens only after it: should the program end first, it would
    // never open, and its second start would have ended believing it did.
    QObject::connect(F_Main, &TF_Main::readingProjectChanged, &m_instance, [this](bool reading) {
        m_reading = reading;
        updateTaking();
    });
    for (const QStringList& handed : std::exchange(m_beforeMain, {}))
        F_Main->OneInstanceNewInstanceLoad(handed);
}

void HandOverRoute::mainWindowClosing()
{
    m_ending = true;
    updateTaking();
}

void HandOverRoute::updateTaking()
{
    m_instance.setTakingHandOvers(!m_ending && !m_reading);
}

void Halt(int status)
{
    // Nothing opens any more: a second start waits for the end and becomes the program.
    if (g_route)
        g_route->mainWindowClosing();
    g_halted = true;
    g_haltStatus = status;
    QCoreApplication::exit(status);
}

bool Halted()
{
    return g_halted;
}
