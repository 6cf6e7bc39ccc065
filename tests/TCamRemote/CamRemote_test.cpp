// The camera component's own logic against recording back-ends: the order of its checks, the
// dispatch rule between the three back-ends, its states, the SDK start and its waits.
#include "CamRemoteFakes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

namespace {

// Answers the operating system's version for one test.
class OSVersionScopeCamRemote {
public:
    // Saves whatever OS-version hook is in place and installs one that answers `major`;
    // std::nullopt stands for a version that cannot be detected. The destructor puts the saved
    // hook back, so the override ends with the scope even when an assertion leaves the test early.
    explicit OSVersionScopeCamRemote(std::optional<int> major) : m_saved(TCamRemote::OSMajorVersion)
    {
        TCamRemote::OSMajorVersion = [major] { return major; };
    }
    ~OSVersionScopeCamRemote() { TCamRemote::OSMajorVersion = m_saved; }

private:
    // The hook that was in place before this scope; the destructor restores it.
    std::function<std::optional<int>()> m_saved;
};

// Runs `operation` and turns what it raises into text: an ECamException gives its message, any
// other std::exception gives "other: " plus what(), and a run that raises nothing gives an empty
// string. Tests therefore compare with QString() to assert success. Exceptions of other types are
// not caught here.
QString messageOfCamRemote(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const ECamException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return QString();
}

// The steps enter() can build, each on top of the one before: a Remote state is connected and
// RemoteStart has run, and a LiveView state also has the viewfinder started.
enum class State { Nothing, PowerShot, EOS, PowerShotRemote, EOSRemote, PowerShotLiveView, EOSLiveView };

// Gives each fake back-end one camera, then walks the component up step by step: scan, connect to
// camera 0 of the chosen kind, RemoteStart, and the viewfinder last. For State::Nothing only the
// camera lists are set and no call is made. A step that raises stops enter() with that exception.
void enter(FakeCamera& f, State state)
{
    f.cd->cameras = {QStringLiteral("PowerShot A")};
    f.ed->cameras = {QStringLiteral("EOS B")};
    if (state == State::Nothing)
        return;
    f.cam->OpenCameraEnumeration();
    // Only the three EOS states connect an EOS camera; every other state past Nothing connects a
    // PowerShot.
    const bool eos = state == State::EOS || state == State::EOSRemote || state == State::EOSLiveView;
    f.cam->Connect(eos ? CamModEOS : CamModPowerShot, 0);
    if (state == State::PowerShot || state == State::EOS)
        return;
    // Both thumbnail and picture are asked for here; the later steps depend only on RemoteStart
    // having run, not on this kind.
    f.cam->RemoteStart(ReleaseModeOnlyToPC, ReleaseDataKingTakeBothThumbAndPic, false, QString());
    if (state == State::PowerShotLiveView || state == State::EOSLiveView)
        f.cam->RemoteStartViewfinder(true);
}

// Whole messages for the four common check failures; the cases compare full strings, so any change
// of wording must be made here too.
const QString kRemote = QStringLiteral("Camera not in remote mode");
const QString kViewfinder = QStringLiteral("Camera not in viewfinder mode");
const QString kCamera = QStringLiteral("No camera is connected");
const QString kPowerShot = QStringLiteral("Not supported by PowerShot cameras");

} // namespace

// Each check raises before anything reaches a back-end; the first failing check of the operation's
// list names the error.
TEST(CamRemote, ChecksComeInTheirOrderAndStopBeforeTheBackEnd)
{
    // One operation run on a component brought to `state`, with the exact message its first
    // failing check must raise.
    struct Case {
        const char* what;
        State state;
        std::function<void(TCamRemote&)> operation;
        QString expected;
    };
    // The pairs pin the order of the checks. A picture with nothing connected gets the remote-mode
    // message, so remote mode is checked before the camera. A PowerShot in live view gets the
    // PowerShot message on zoom, while one without live view gets the viewfinder message, so the
    // viewfinder check comes before the PowerShot check.
    const Case cases[] = {
        {"take picture, nothing connected", State::Nothing, [](TCamRemote& c) { c.RemoteTakePicture(); }, kRemote},
        {"take picture before RemoteStart", State::EOS, [](TCamRemote& c) { c.RemoteTakePicture(); }, kRemote},
        {"owner name without camera", State::Nothing, [](TCamRemote& c) { c.SetOwnerName("x"); }, kCamera},
        {"body id without camera", State::Nothing, [](TCamRemote& c) { c.GetBodyID(); }, kCamera},
        {"zoom, PowerShot in live view", State::PowerShotLiveView,
         [](TCamRemote& c) { c.RemoteSetViewfinderZoom(RemoteViewFinderZoomx5); }, kPowerShot},
        {"zoom, PowerShot without live view", State::PowerShotRemote,
         [](TCamRemote& c) { c.RemoteSetViewfinderZoom(RemoteViewFinderZoomx5); }, kViewfinder},
        {"zoom, EOS without live view", State::EOSRemote,
         [](TCamRemote& c) { c.RemoteSetViewfinderZoom(RemoteViewFinderZoomx5); }, kViewfinder},
        {"zoom, nothing at all", State::Nothing,
         [](TCamRemote& c) { c.RemoteSetViewfinderZoom(RemoteViewFinderZoomx5); }, kViewfinder},
        {"viewfinder output, nothing at all", State::Nothing,
         [](TCamRemote& c) { c.RemoteSetViewfinderOutput(RemoteViewFinderOutputLCD); }, kViewfinder},
        {"shutter, PowerShot", State::PowerShot,
         [](TCamRemote& c) { c.RemotePressShutter(RemoteShutterButtonHalfPressed); }, kPowerShot},
        {"shutter, nothing connected", State::Nothing,
         [](TCamRemote& c) { c.RemotePressShutter(RemoteShutterButtonHalfPressed); }, kCamera},
        {"movie download, PowerShot in remote mode", State::PowerShotRemote,
         [](TCamRemote& c) { c.RemoteGetMovie("m.mov", false); }, kPowerShot},
        {"movie download, EOS before RemoteStart", State::EOS,
         [](TCamRemote& c) { c.RemoteGetMovie("m.mov", false); }, kRemote},
        {"live view before RemoteStart", State::EOS, [](TCamRemote& c) { c.RemoteStartViewfinder(true); }, kRemote},
        {"remote params before RemoteStart", State::PowerShot, [](TCamRemote& c) { c.RemoteGetRemoteParams(); }, kRemote},
        {"end recording that never started", State::EOSRemote, [](TCamRemote& c) { c.RemoteEndMovieRecording(); },
         QStringLiteral("Camera not in movie recording mode")},
        {"second connect", State::EOS, [](TCamRemote& c) { c.Connect(CamModPowerShot, 7); },
         QStringLiteral("Camera already connected.")},
        {"card collection without camera", State::Nothing,
         [](TCamRemote& c) { c.OpenCameraCollection(QString(), false); }, kCamera},
    };
    // Each case gets a fresh FakeCamera, so no state and no logged call carries over from the case
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCamera f;
        enter(f, c.state);
        // Log length after setup; only the calls the operation itself makes, counted from here,
        // must stay empty.
        const int before = f.log.calls.size();
        EXPECT_EQ(messageOfCamRemote([&] { c.operation(*f.cam); }), c.expected);
        // An empty tail proves the check raised before any back-end was called.
        EXPECT_EQ(f.log.calls.mid(before), QStringList()) << "a back-end was reached";
    }
}

TEST(CamRemote, ConnectBeforeAnyScanFailsWithTheEOSBackEndsMessage)
{
    FakeCamera f;
    // No scan has run, yet the EOS back-end's own text comes through, and the component stays at
    // CamModNone.
    const QString message = messageOfCamRemote([&] { f.cam->Connect(CamModEOS, 0); });
    EXPECT_TRUE(message.startsWith("There seems to be no connected EOS cameras connected.")) << message.toStdString();
    EXPECT_EQ(f.cam->CameraInfo().CameraModel, CamModNone);
    // The failure left the connect flag clear: the next connect runs.
    f.ed->cameras = {QStringLiteral("EOS B")};
    // Once the fake lists a camera, the same connect succeeds without a scan, which shows the
    // failed attempt left nothing set.
    EXPECT_EQ(f.cam->Connect(CamModEOS, 0).CameraModel, CamModEOS);
}

// Older-PowerShot cameras come first in the PowerShot list; a number at or beyond their count
// belongs to the newer-PowerShot SDK, which runs only before Vista.
TEST(CamRemote, PowerShotNumbersGoToTheBackEndOfTheirPartOfTheList)
{
    // `number` indexes the combined PowerShot list; `connectCall` is the log entry expected from
    // the back-end that takes it, and it is empty where no back-end should connect.
    struct Case {
        std::optional<int> osMajor;
        int number;
        QString connectCall;
        CamModType model;
    };
    // With A and B from the older SDK and C from the newer one: on version 5 the list is A, B, C
    // and number 2 reaches the newer back-end as "PR.Connect 2". On 6 or later the list is A, B
    // only, and number 2 connects nothing and raises nothing.
    const Case cases[] = {
        {5, 0, "CD.Connect 0", CamModPowerShot},
        {5, 1, "CD.Connect 1", CamModPowerShot},
        {5, 2, "PR.Connect 2", CamModPowerShot},
        {6, 1, "CD.Connect 1", CamModPowerShot},
        {6, 2, QString(), CamModNone}, // no newer-PowerShot SDK on Vista and later
        {10, 2, QString(), CamModNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Every case gives a version, so the dereference is valid here.
        SCOPED_TRACE(*c.osMajor);
        OSVersionScopeCamRemote os(c.osMajor);
        FakeCamera f;
        f.cd->cameras = {QStringLiteral("A"), QStringLiteral("B")};
        f.pr->cameras = {QStringLiteral("C")};
        const CameraConnectedType names = f.cam->OpenCameraEnumeration();
        // Versions up to 5 also start the newer-PowerShot SDK and list its cameras after the older
        // ones.
        const bool older = *c.osMajor <= 5;
        EXPECT_EQ(names.PowerShotCameras, older ? QStringList({"A", "B", "C"}) : QStringList({"A", "B"}));
        EXPECT_EQ(f.log.has("PR.InitCommunications"), older);
        // Connect is not wrapped: a number beyond the list returns CamModNone rather than raising.
        EXPECT_EQ(f.cam->Connect(CamModPowerShot, c.number).CameraModel, c.model);
        if (!c.connectCall.isEmpty())
            EXPECT_TRUE(f.log.has(c.connectCall)) << f.log.calls.join(", ").toStdString();
        else
            EXPECT_FALSE(f.log.has("PR.Connect 2"));
        if (c.model == CamModNone) {
            // With no camera connected, even a plain query raises the camera message.
            EXPECT_EQ(messageOfCamRemote([&] { f.cam->RemoteSupported(); }), kCamera);
            continue;
        }
        f.cam->RemoteStart(ReleaseModeOnlyToPC, ReleaseDataKindTakeOnlyPicture, false, QString());
        f.cam->RemoteTakePicture();
        // left(2) gives the back-end prefix, "CD" or "PR", so the picture must go to the back-end
        // that connected.
        EXPECT_TRUE(f.log.has(c.connectCall.left(2) + ".RemoteTakePicture"));
    }
}

TEST(CamRemote, ScanStartsTheSdksOnceAndClosingFinishesThem)
{
    // Version 6 keeps the newer-PowerShot SDK out, so only the two expected back-ends are logged.
    OSVersionScopeCamRemote os(6);
    FakeCamera f;
    f.cd->cameras = {QStringLiteral("A")};
    f.ed->cameras = {QStringLiteral("E1"), QStringLiteral("E2")};
    const CameraConnectedType first = f.cam->OpenCameraEnumeration();
    EXPECT_EQ(first.EOSCameras, QStringList({"E1", "E2"}));
    EXPECT_EQ(first.PowerShotCameras, QStringList({"A"}));
    f.cam->OpenCameraEnumeration();
    // A second scan enumerates again but starts no SDK again: each InitCommunications is counted
    // once.
    EXPECT_EQ(f.log.count("CD.InitCommunications"), 1);
    EXPECT_EQ(f.log.count("ED.InitCommunications"), 1);
    EXPECT_EQ(f.log.count("ED.EnumerateCameras"), 2);
    ASSERT_NE(f.cam->NotifyTimer(), nullptr);
    // The notify timer polls every 25 ms once a scan has run.
    EXPECT_EQ(f.cam->NotifyTimer()->interval(), 25);
    EXPECT_TRUE(f.cam->NotifyTimer()->isActive());

    f.cam->CloseCameraEnumeration();
    // Closing finishes the older-PowerShot SDK before the EOS SDK, as the last two calls, and
    // deletes the notify timer.
    EXPECT_EQ(f.log.calls.mid(f.log.calls.size() - 2), QStringList({"CD.FinilizeCommunications", "ED.FinilizeCommunications"}));
    EXPECT_EQ(f.cam->NotifyTimer(), nullptr);
    // Closing twice, and disconnecting without a camera, do nothing and raise nothing.
    const int before = f.log.calls.size();
    EXPECT_EQ(messageOfCamRemote([&] {
        f.cam->CloseCameraEnumeration();
        f.cam->Disconnect();
    }), QString());
    // The log did not grow, so the second close and the camera-less disconnect reached no
    // back-end.
    EXPECT_EQ(f.log.calls.size(), before);
}

TEST(CamRemote, FailedSdkStartIsTriedAgainFromTheFirstSdk)
{
    FakeCamera f;
    f.cd->failInit = true;
    // The first SDK's failure is raised under the SDK-start name, and the EOS SDK is never
    // started.
    EXPECT_EQ(messageOfCamRemote([&] { f.cam->OpenCameraEnumeration(); }), "CDStartSDK errorcode 0x00000080, Device not found");
    EXPECT_FALSE(f.log.has("ED.InitCommunications"));
    f.cd->failInit = false;
    f.cam->OpenCameraEnumeration();
    // The next scan starts again from the first SDK, which now runs twice in all, while the EOS
    // SDK starts once.
    EXPECT_EQ(f.log.count("CD.InitCommunications"), 2);
    EXPECT_EQ(f.log.count("ED.InitCommunications"), 1);
}

TEST(CamRemote, UnknownSystemVersionRefusesTheScan)
{
    OSVersionScopeCamRemote os(std::nullopt);
    FakeCamera f;
    // An unknown version raises a plain std::exception, hence the "other: " prefix, and it does so
    // before any back-end call.
    EXPECT_EQ(messageOfCamRemote([&] { f.cam->OpenCameraEnumeration(); }),
              "other: Could not detect windows version, which is required for EOS-support (StartTheSDKs)");
    EXPECT_TRUE(f.log.calls.isEmpty());
}

TEST(CamRemote, BodyIdAndZoomDependOnTheCameraKind)
{
    {
        FakeCamera f;
        enter(f, State::PowerShotRemote);
        EXPECT_EQ(f.cam->GetBodyID(), QString());
        // A PowerShot has no body ID, and its zoom capability is the one the fake reports.
        EXPECT_EQ(f.cam->RemoteGetZoomPos(), (RemoteZoomCapabilityType{3, 4, 12}));
        f.cam->RemoteSetZoomPos(2);
        EXPECT_TRUE(f.log.has("CD.RemoteSetZoomPos"));
    }
    {
        FakeCamera f;
        enter(f, State::EOSRemote);
        EXPECT_EQ(f.cam->GetBodyID(), "0123456789");
        // An EOS camera reports a default zoom capability, and setting the zoom is dropped without
        // a call and without an error.
        EXPECT_EQ(f.cam->RemoteGetZoomPos(), RemoteZoomCapabilityType{});
        const int before = f.log.calls.size();
        f.cam->RemoteSetZoomPos(2);
        EXPECT_EQ(f.log.calls.size(), before);
    }
}

TEST(CamRemote, LiveViewStopsOnceAndThenRefusesItsOperations)
{
    FakeCamera f;
    // Stopping a viewfinder that is off reaches no back-end.
    f.cam->RemoteStopViewfinder(); // off: nothing happens
    EXPECT_TRUE(f.log.calls.isEmpty());
    enter(f, State::EOSLiveView);
    EXPECT_TRUE(f.cam->TimerEOSViewfinder->isActive());
    // EOS live view polls for pictures every 50 ms.
    EXPECT_EQ(f.cam->TimerEOSViewfinder->interval(), 50);
    f.cam->RemoteSetViewfinderZoom(RemoteViewFinderZoomx10);
    EXPECT_TRUE(f.log.has("ED.RemoteSetViewfinderZoom"));
    f.cam->RemoteStopViewfinder();
    f.cam->RemoteStopViewfinder();
    // Only the first stop reaches the back-end; it also stops the polling timer.
    EXPECT_EQ(f.log.count("ED.RemoteStopViewfinder"), 1);
    EXPECT_FALSE(f.cam->TimerEOSViewfinder->isActive());
    EXPECT_EQ(messageOfCamRemote([&] { f.cam->RemoteSetViewfinderZoom(RemoteViewFinderZoomFit); }), kViewfinder);
    // After the stop, viewfinder operations fail the viewfinder check.
    EXPECT_EQ(messageOfCamRemote([&] { f.cam->RemoteActivateViewfinderAuto(false); }), kViewfinder);
}

TEST(CamRemote, SingleLiveViewPicturesAreAskedForOneAtATime)
{
    FakeCamera f;
    // A refresh interval of 0 turns polling off, so pictures come only when asked for one at a
    // time.
    f.cam->setEOSViewfinderRefreshInterval(0);
    // With no camera there is nothing to ask for, and the call returns true.
    EXPECT_TRUE(f.cam->RemoteGetViewfinderImage()); // no camera: nothing to ask
    enter(f, State::EOSLiveView);
    EXPECT_FALSE(f.cam->TimerEOSViewfinder->isActive()); // no polling
    EXPECT_FALSE(f.cam->RemoteGetViewfinderImage());
    EXPECT_TRUE(f.cam->TimerEOSViewfinder->isActive());
    // Asking arms the timer with 50 ms even though the refresh interval is 0.
    EXPECT_EQ(f.cam->TimerEOSViewfinder->interval(), 50);
    f.cam->TimerEOSViewfinder->stop();
    // While a request is pending, asking again does not arm the timer again.
    EXPECT_FALSE(f.cam->RemoteGetViewfinderImage()); // still pending: not armed again
    EXPECT_FALSE(f.cam->TimerEOSViewfinder->isActive());
    // The tick ends the request (no handler: nothing fetched) and is a single shot.
    f.cam->TimerEOSViewfinder->start();
    // The tick ends the pending request and leaves the timer stopped, so the next request arms it
    // anew.
    f.cam->TimerEOSViewfinderTimer();
    EXPECT_FALSE(f.cam->TimerEOSViewfinder->isActive());
    EXPECT_FALSE(f.cam->RemoteGetViewfinderImage());
    EXPECT_TRUE(f.cam->TimerEOSViewfinder->isActive());
}

TEST(CamRemote, MovieRecordingStatesFollowTheCameraKind)
{
    {
        FakeCamera f;
        enter(f, State::EOSRemote);
        f.cam->RemoteStartMovieRecording();
        // The EOS recording state refuses a second start.
        EXPECT_EQ(messageOfCamRemote([&] { f.cam->RemoteStartMovieRecording(); }), "Camera already in recording mode");
        // A new RemoteStart with an EOS camera ends the recording state.
        f.cam->RemoteStart(ReleaseModeOnlyToPC, ReleaseDataKindTakeOnlyPicture, false, QString());
        f.cam->RemoteStartMovieRecording();
        f.cam->RemoteEndMovieRecording();
        // RemoteStart cleared the recording state, so the second start reached the back-end and
        // the count is two.
        EXPECT_EQ(f.log.count("ED.RemoteStartMovieRecording"), 2);
        EXPECT_EQ(f.log.count("ED.RemoteEndMovieRecording"), 1);
    }
    {
        FakeCamera f;
        enter(f, State::PowerShotRemote);
        f.cam->RemoteStartMovieRecording();
        f.cam->RemoteStartMovieRecording(); // no state was set
        // A PowerShot start never sets the recording state, so two starts pass and an end is
        // refused.
        EXPECT_EQ(messageOfCamRemote([&] { f.cam->RemoteEndMovieRecording(); }), "Camera not in movie recording mode");
    }
}

TEST(CamRemote, RemoteModeAndLiveViewOutliveDisconnect)
{
    FakeCamera f;
    enter(f, State::EOSLiveView);
    f.cam->Disconnect();
    // The back-end disconnects, but the component's remote-mode and live-view flags stay set.
    EXPECT_TRUE(f.log.has("ED.Disconnect"));
    EXPECT_EQ(f.cam->CameraInfo().CameraModel, CamModNone);
    // Remote mode and live view are still set: the camera check is the one that fails.
    EXPECT_EQ(messageOfCamRemote([&] { f.cam->RemoteTakePicture(); }), kCamera);
    EXPECT_EQ(messageOfCamRemote([&] { f.cam->RemoteSetViewfinderZoom(RemoteViewFinderZoomFit); }), kCamera);
    // The polling timer keeps running after the disconnect.
    EXPECT_TRUE(f.cam->TimerEOSViewfinder->isActive());
    f.cam->TimerEOSViewfinderTimer(); // ticks without a camera do nothing
    // RemoteEnd without a camera leaves remote mode set.
    f.cam->RemoteEnd();
    f.cam->Connect(CamModEOS, 0);
    // RemoteStart is not run again: remote mode survived the disconnect, so this reaches the EOS
    // back-end once a camera is connected.
    f.cam->RemoteTakePicture();
    EXPECT_TRUE(f.log.has("ED.RemoteTakePicture"));
}

TEST(CamRemote, RemoteStartRecordsTheReleaseSettingsEvenWhenItFails)
{
    FakeCamera f;
    EXPECT_EQ(messageOfCamRemote([&] {
        f.cam->RemoteStart(ReleaseModeOnlyToCamera, ReleaseDataKingTakeBothThumbAndPic, false, QString());
    }), kCamera);
    // Release mode and data kind are stored before the camera check raises.
    EXPECT_EQ(f.cam->ReleaseMode(), ReleaseModeOnlyToCamera);
    EXPECT_EQ(f.cam->ReleaseDataKind(), ReleaseDataKingTakeBothThumbAndPic);
}

TEST(CamRemote, ConnectWaitsThroughTheCameraClockWhileAnotherConnectRuns)
{
    FakeCamClock clock;
    CamClockScope scope(clock);
    FakeCamera f;
    // Only the fake camera lists are set; the scan comes on the next line.
    enter(f, State::Nothing);
    f.cam->OpenCameraEnumeration();
    CamRemoteConnectBusy = true;
    // The connect in progress waits through the fake clock; the third sleep clears the busy flag,
    // ending the wait.
    clock.onSleep = [&](int) {
        if (clock.sleepCount() == 3)
            CamRemoteConnectBusy = false; // the other connect ends
    };
    EXPECT_EQ(f.cam->Connect(CamModEOS, 0).CameraModel, CamModEOS);
    // Three sleeps, 150 ms in all: the wait went through the camera clock, not real time.
    EXPECT_EQ(clock.sleptMs(), 150);
    // Connect leaves the shared busy flag clear when it is done.
    EXPECT_FALSE(CamRemoteConnectBusy);
}

TEST(CamRemote, InstancesKeepTheirSlotsAndTheLastOneFreesTheLists)
{
    auto first = std::make_unique<FakeCamera>();
    auto second = std::make_unique<FakeCamera>();
    // Each new instance takes the next slot number.
    EXPECT_EQ(second->cam->InstanceNumber(), first->cam->InstanceNumber() + 1);
    // The EOS fake keeps the number as uint32_t, hence the cast.
    EXPECT_EQ(second->ed->mInstanceNumber, uint32_t(second->cam->InstanceNumber()));
    EXPECT_EQ(second->cd->mInstanceNumber, second->cam->InstanceNumber());
    second->cd->cameras = {QStringLiteral("A"), QStringLiteral("B")};
    second->cam->OpenCameraEnumeration();
    const int slotCount = CamRemoteSlotCount();
    first.reset();
    EXPECT_EQ(CamRemoteSlotCount(), slotCount); // slots are not reused or compacted
    // The older-PowerShot camera list is shared by all instances and still holds the second one's
    // cameras.
    EXPECT_EQ(CDCameraList().size(), 2u);
    second.reset();
    // When the last instance is destroyed the slots and the shared list are freed, so the next
    // instance starts at slot 0 again.
    EXPECT_EQ(CamRemoteSlotCount(), 0);
    EXPECT_TRUE(CDCameraList().empty());
    FakeCamera third;
    EXPECT_EQ(third.cam->InstanceNumber(), 0);
}

TEST(CamRemote, ReleaseParametersGoThroughTheCameraParameterFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("studio.cam"));
    FakeCamera f;
    enter(f, State::EOS);
    // Saving before RemoteStart raises the remote-mode message and writes no file.
    EXPECT_EQ(messageOfCamRemote([&] { f.cam->RemoteSaveCameraRemoteParams(file); }), kRemote);
    EXPECT_FALSE(QFile::exists(file));

    f.cam->RemoteStart(ReleaseModeOnlyToPC, ReleaseDataKindTakeOnlyPicture, false, QString());
    f.ed->params.ISO = RemoteFormatISO400;
    f.ed->params.Av = RemoteFormatAV5_6;
    f.ed->params.WhiteBalanceSetting = RemoteFormatWBKelvin;
    f.ed->params.WhiteBalanceKelvin = 5200;
    const RemoteReleaseParametersType saved = f.ed->params;
    f.cam->RemoteSaveCameraRemoteParams(file);
    // Clearing the fake's parameters makes the comparison below prove that the load wrote them
    // back.
    f.ed->params = {};
    f.cam->RemoteLoadCameraRemoteParams(file);
    EXPECT_EQ(f.ed->params, saved);

    // A damaged file reaches no camera.
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a parameter file");
    damaged.close();
    const int before = f.log.calls.size();
    // Only that some error is raised is checked, not its wording; the empty log tail shows that no
    // camera was touched.
    EXPECT_FALSE(messageOfCamRemote([&] { f.cam->RemoteLoadCameraRemoteParams(file); }).isEmpty());
    EXPECT_EQ(f.log.calls.mid(before), QStringList());
}
