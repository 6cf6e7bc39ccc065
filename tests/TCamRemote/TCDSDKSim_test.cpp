// The older-PowerShot back-end against the simulated camera of the CDSDK.DLL stand-in, loaded
// through the binding: the road from start to a downloaded picture, the probe of a camera that
// cannot list its shutter speeds, the card, and SDK failures with their texts.
#include "TCamRemote/Sources/TCDSDK.h"

#include "TCamRemote/Sources/CDAPI.h"
#include "TCamRemote/Sources/CamNotify.h"

#include "simcam_control.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The component's callbacks; slot 3 belongs to no component, so they only return.
void* const kEvents = reinterpret_cast<void*>(&CDEventCallback);
void* const kRelease = reinterpret_cast<void*>(&SDKRemoteEventCallback);
void* const kProgress = reinterpret_cast<void*>(&TakePictureProgress);

// The simulated camera's control functions, found in the library the binding loaded.
struct SimCam {
    pfn_SimCam_Reset Reset = nullptr;
    pfn_SimCam_SetCameras SetCameras = nullptr;
    pfn_SimCam_FailNext FailNext = nullptr;
    pfn_SimCam_WaitIdle WaitIdle = nullptr;
    pfn_SimCam_SetCard SetCard = nullptr;

    // Resolved once per process through the function-local static. dlopen with RTLD_NOLOAD only
    // returns a library that is already loaded, so the first get() must follow LoadCDSDK in
    // SetUpTestSuite; each missing symbol is reported by name.
    static SimCam& get()
    {
        static SimCam sim = [] {
            SimCam s;
            void* handle = dlopen(JEX4_SDK_BIN_DIR "/CDSDK.DLL", RTLD_NOW | RTLD_NOLOAD);
            EXPECT_NE(handle, nullptr);
            auto find = [&](auto& fn, const char* name) {
                // decltype(fn) is a reference to the pointer member; removing the reference gives
                // the pointer type the dlsym result is cast to.
                fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
                EXPECT_NE(fn, nullptr) << name;
            };
            find(s.Reset, "SimCam_Reset");
            find(s.SetCameras, "SimCam_SetCameras");
            find(s.FailNext, "SimCam_FailNext");
            find(s.WaitIdle, "SimCam_WaitIdle");
            find(s.SetCard, "SimCam_SetCard");
            return s;
        }();
        return sim;
    }
};

// The back-end with its probe's progress kept.
class RecordingCDSDK : public TCDSDK {
public:
    // Each percentage the probe reports, in order; the parameter test reads the first and last.
    std::vector<int> progress;
    void ReportProbeProgress(int Percentage) override { progress.push_back(Percentage); }
};

class TCDSDKSimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Set before LoadCDSDK so the path is in place when the library is loaded, once for the
        // whole suite.
        qputenv("JEX4_CAMERA_SDK_PATH", JEX4_SDK_BIN_DIR);
        LoadCDSDK();
    }

    void SetUp() override
    {
        // Reset first so failures or cards left by another test do not carry over, then plug in
        // the two cameras whose names the first test expects, in that order.
        SimCam::get().Reset();
        SimCam::get().SetCameras("ps-old,ps-both");
        // EnumerateCameras needs the SDK started; it fills names and the list Connect indexes by
        // number.
        cd.InitCommunications();
        cd.EnumerateCameras(names);
    }

    void TearDown() override
    {
        // The reverse of SetUp: disconnect first, then end communications.
        cd.Disconnect();
        cd.FinilizeCommunications();
        SimCam::get().Reset(); // the next user of the stand-in plugs in the environment's cameras
    }

    RecordingCDSDK cd;
    QStringList names;
};

TEST_F(TCDSDKSimTest, ConnectsAndDownloadsAReleasedPicture)
{
    ASSERT_EQ(names, (QStringList{"PowerShot SimCam O", "PowerShot SimCam Twin"}));
    // Camera 0 with callback context 3, the same context every later call with a callback passes.
    const ConnectInfoType info = cd.Connect(kEvents, 0, 3);
    EXPECT_EQ(info.CameraModel, CamModPowerShot);
    EXPECT_EQ(info.CameraModelName, QStringLiteral("PowerShot SimCam O"));
    EXPECT_EQ(info.Battery, (BatteryType{BatterySourceLitium, BatteryStatusNormal}));

    // The owner name is kept by the camera, so a fresh Connect after Disconnect reads it back.
    cd.SetOwnerName(QStringLiteral("Dendro lab"));
    cd.Disconnect();
    EXPECT_EQ(cd.Connect(kEvents, 0, 3).OwnerName, QStringLiteral("Dendro lab"));

    const RemoteFuncType func = cd.RemoteStart(ReleaseModeOnlyToPC, ReleaseDataKindTakeOnlyPicture, false, QString(),
                                               kRelease, 3);
    EXPECT_TRUE(func.DoSupportShootingPara);
    EXPECT_TRUE(cd.RemoteSupported());
    // The wait keeps RemoteGetPicture from running before the simulated release has finished.
    cd.RemoteTakePicture(kProgress, 3);
    ASSERT_TRUE(SimCam::get().WaitIdle(30000)); // the picture is made and announced
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shot.jpg"));
    cd.RemoteGetPicture(file, kProgress, 3);
    QImage picture(file);
    EXPECT_EQ(picture.size(), QSize(2048, 1536));
    cd.RemoteEnd();
}

TEST_F(TCDSDKSimTest, ParametersRoundTripAndTheProbeTriesTheShutterSpeeds)
{
    cd.Connect(kEvents, 0, 3);
    // true asks for the probe of shooting parameters, whose progress is recorded from its first to
    // its last report.
    const RemoteFuncType func = cd.RemoteStart(ReleaseModeOnlyToPC, ReleaseDataKindTakeOnlyPicture, true, QString(),
                                               kRelease, 3);
    const RemoteReleaseAvailParametersType& a = func.RemoteParamSupported;
    EXPECT_FALSE(a.Tv[RemoteFormatTVNotUsed]) << "shutter speeds found by trying them in manual mode";
    EXPECT_GT(std::count(a.Tv.begin(), a.Tv.end(), true), 10);
    EXPECT_FALSE(a.ImageMode[RemoteFormatShootingModeNotUsed]);
    EXPECT_FALSE(a.CompQuality[RemoteFormatQualityNotUsed]);
    EXPECT_TRUE(a.DriveMode[RemoteFormatDriveModeNotUsed]);
    ASSERT_FALSE(cd.progress.empty());
    EXPECT_EQ(cd.progress.front(), 6);
    EXPECT_EQ(cd.progress.back(), 100);

    RemoteReleaseParametersType p = cd.RemoteGetRemoteParams();
    EXPECT_NE(p.ImageMode, RemoteFormatShootingModeNotUsed);
    // Every value the probe found can be written and reads back.
    for (int v = 1; v < CamEnumCount<RemoteFormatWBType>; ++v) {
        // The loop starts at 1 and writes only values the probe flagged, each into an otherwise
        // unchanged parameter set.
        if (!a.WhiteBalanceSetting[std::size_t(v)])
            continue;
        p.WhiteBalanceSetting = RemoteFormatWBType(v);
        cd.RemoteSetRemoteParams(p);
        EXPECT_EQ(cd.RemoteGetRemoteParams().WhiteBalanceSetting, v);
    }
    cd.RemoteEnd();
}

TEST_F(TCDSDKSimTest, CardPicturesAndFailures)
{
    cd.Connect(kEvents, 0, 3);
    QTemporaryDir dir;
    // true asks for thumbnails; the simulated card holds four items, one of them a movie.
    ImageListType list = cd.OpenCameraCollection(dir.path(), true);
    ASSERT_EQ(list.size(), 4);
    for (const ImageDataType& picture : list) {
        // Pictures come with their thumbnail, the movie without one.
        EXPECT_EQ(picture.Thumbnail.isNull(), picture.NameOfImage.endsWith(QLatin1String(".AVI")))
            << picture.NameOfImage.toStdString();
    }
    EXPECT_EQ(list[0].NameOfImage, QStringLiteral("IMG_0001.JPG"));
    const QString file = dir.filePath(QStringLiteral("card.jpg"));
    cd.GetPicture(0, file, kProgress, 3);
    EXPECT_FALSE(QImage(file).isNull());
    const qsizetype before = list.size();
    // DeletePicture takes the caller's list and removes the deleted entry from it.
    cd.DeletePicture(list, 0);
    EXPECT_EQ(list.size(), before - 1);
    cd.CloseCameraCollection(list);

    // The next CDGetNumAvailableShot answers 0x81; the text joins the call name, the code as eight
    // hex digits and the SDK's text.
    SimCam::get().FailNext("CDGetNumAvailableShot", 0x81, 1);
    try {
        cd.RemoteGetNumberOfAvailableShots();
        ADD_FAILURE() << "nothing raised";
    } catch (const ECamException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("CDGetNumAvailableShot errorcode 0x00000081, Device busy"));
    }

    // With the card set to 0 and 0, formatting the card raises.
    SimCam::get().SetCard(0, 0);
    EXPECT_THROW(cd.FormatCameraCard(), ECamException);
}

} // namespace
