// The live half of the image-series window: the shade outside the frame, live camera pictures
// (and the one dropped while another is shown), the frame dragged with the right button, the
// crosshair placed with the left one, and the wheel zoom with its panel.
#include "acquisition/TF_CreateSeries.h"

#include "acquisition/ImageView32.h"
#include "image/FastJPG.h"
#include "image/TFastDIB.h"
#include "image/ToolkitBitmap.h"
#include "platform/FakeDialogs.h"
#include "shell/SettingsStore.h"
#include "controls/TColorPickerButton.h"
#include "shell/TF_ErrorLog.h"

#include "AcquisitionTest.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Encodes the picture as the JPEG bytes a camera would deliver: it is converted to 24-bit RGB,
// wrapped in a DIB and saved at quality 95. If a step fails, the failure is recorded but whatever
// bytes the buffer holds are still returned.
QByteArray jpegBytes(const QImage& picture)
{
    TFastDIB dib;
    EXPECT_TRUE(BitmapToDIB(picture.convertToFormat(QImage::Format_RGB888), dib));
    TFastJPG jpg;
    jpg.AttachImage(&dib);
    jpg.Props.Quality = 95;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(jpg.SaveStream(&buffer), 0);
    return buffer.data();
}

// A one-colour picture, so every pixel a test reads has a known value.
QImage plain(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// Fixture with a shown image-series window for the live-view tests; `w` is rebuilt for each test.
class LiveView : public acquisitiontest::AcquisitionTest {
protected:
    // The settings are saved before the window is built so that it reads them: the last path
    // points into this test's temporary folder, and crosshairs start switched on.
    void SetUp() override
    {
        AcquisitionTest::SetUp();
        // A fatal failure in the base SetUp means no window is made; TearDown still runs and copes
        // with a null `w`.
        if (HasFatalFailure())
            return;
        CreateSeriesValues values;
        values.LastPath = root.path();
        values.CrossHairsVisible = true;
        SaveCreateSeriesSettings(values);
        w = new TF_CreateSeries;
        w->resize(1000, 700);
        w->show();
        // Lets the show and layout events run, so viewport sizes are real before any event is
        // sent.
        QCoreApplication::processEvents();
        w->E_Fileprefix->setText(QStringLiteral("L_"));
    }
    // Flushing deferred deletes makes objects queued with deleteLater go now, so nothing from this
    // window outlives the test.
    void TearDown() override
    {
        AcquisitionTest::TearDown();
        delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Switches the window to source `type` and runs the queued work that follows. Tests use 1 for
    // the camera, 3 for video and -1 for no source.
    void useSource(int type)
    {
        w->ActiveCameraType = type;
        w->SetCameraType();
        QCoreApplication::processEvents();
    }
    // Sends the mouse event synchronously, so its effect can be checked as soon as this returns.
    // `button` is the button that changed; `held` is the buttons down after the event.
    void send(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
    // 120 units of angle delta make one wheel notch, so positive `notches` turn the wheel forward
    // that many steps, all at control point (5, 5).
    void wheel(QWidget* target, int notches)
    {
        const QPointF at(5, 5);
        QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    }
    // The view's control point showing picture pixel p.
    QPoint controlOf(TImgView32* view, const QPoint& p) const
    {
        // Example: with origin (20, 10) and scale 1.5, pixel (100, 50) maps to (170, 85), rounded
        // to whole points.
        return (view->pictureOrigin() + QPointF(p) * view->effectiveScale()).toPoint();
    }

    // A guarded pointer: it reads null once the window is gone, which keeps `delete w.data()`
    // harmless.
    QPointer<TF_CreateSeries> w;
};

} // namespace

// Each row is consistent with averaging the pixel with the shade colour (0, 64, 128), halves
// rounding up. White gives 255/2 = 127.5 → 128, (255+64)/2 → 160 and (255+128)/2 → 192. The shade
// colour maps to itself.
TEST(LiveViewShade, BlendsTheShadeColourAtHalfAlpha)
{
    const struct {
        QRgb under, expected;
    } rows[] = {
        {qRgb(0, 0, 0), qRgb(0, 32, 64)},
        {qRgb(255, 255, 255), qRgb(128, 160, 192)},
        {qRgb(0, 64, 128), qRgb(0, 64, 128)}, // the shade colour itself
        {qRgb(200, 10, 90), qRgb(100, 37, 109)},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ShadePixel(r.under), r.expected) << std::hex << r.under;
}

// The frame is clipped to the 10×8 picture. (-5,-5,8,7) spans x -5..2 and y -5..1, which leaves
// (0,0,3,2) clear. An empty frame, or one outside the picture, shades everything.
TEST(LiveViewShade, FourFillsAroundTheFrameLeaveItClear)
{
    const QRgb white = qRgb(255, 255, 255);
    const QRgb shaded = ShadePixel(white);
    const struct {
        QRect frame;
        QRect clear; // the part left as it was
    } rows[] = {
        {QRect(2, 1, 4, 3), QRect(2, 1, 4, 3)},
        {QRect(0, 0, 10, 8), QRect(0, 0, 10, 8)},   // the whole picture
        {QRect(-5, -5, 8, 7), QRect(0, 0, 3, 2)},    // over the top left corner
        {QRect(7, 6, 20, 20), QRect(7, 6, 3, 2)},    // over the bottom right corner
        {QRect(3, 3, 0, 0), QRect()},               // empty: all shaded
        {QRect(50, 50, 5, 5), QRect()},             // outside: all shaded
    };
    for (const auto& r : rows) {
        QImage img = plain(10, 8, white);
        ShadeOutsideFrame(img, r.frame);
        // Only RGB is compared, because the alpha byte is masked off on both sides.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(img.pixel(x, y) & 0xFFFFFF, (r.clear.contains(x, y) ? white : shaded) & 0xFFFFFF)
                    << "pixel " << x << "," << y << " frame " << r.frame.x() << "," << r.frame.y();
    }
}

// The frame is set before the switch is ticked, so the first picture shows that a stored frame
// alone shades nothing. Shaded white has red 128 (under 140). The frame spans x 100..199, so (250,
// 100) lies outside it and (150, 100) inside.
TEST_F(LiveView, CameraPictureShownAndShadedOnlyWithTheFrame)
{
    useSource(1);
    const QByteArray jpeg = jpegBytes(plain(320, 200, qRgb(255, 255, 255)));
    w->Frame = QRect(100, 50, 100, 80);
    w->CamRemoteViewfinderEvent(jpeg, ViewfinderPositionType{});
    const QImage off = w->EOS_IMG->bitmap();
    ASSERT_EQ(off.size(), QSize(320, 200));
    EXPECT_EQ(w->EOSViewSize, QSize(320, 200));
    EXPECT_GT(qRed(off.pixel(5, 5)), 250) << "without the frame nothing is shaded";

    w->CB_Frame->setChecked(true);
    EXPECT_EQ(w->SB_EOS_Panel1->text(), QStringLiteral("Right click in the image and drag a frame"));
    EXPECT_EQ(w->SB_VFW_Panel1->text(), QStringLiteral("Right click in the image and drag a frame"));
    w->CamRemoteViewfinderEvent(jpeg, ViewfinderPositionType{});
    const QImage on = w->EOS_IMG->bitmap();
    EXPECT_LT(qRed(on.pixel(5, 5)), 140) << "outside shaded";
    EXPECT_LT(qRed(on.pixel(250, 100)), 140);
    EXPECT_GT(qRed(on.pixel(150, 100)), 250) << "the frame stays clear";
    w->CB_Frame->setChecked(false);
    EXPECT_TRUE(w->SB_EOS_Panel1->text().isEmpty());
    EXPECT_EQ(w->Frame, QRect(100, 50, 100, 80)) << "the frame stays while switched off";
}

// Only the bottom-right quarter is blue. A vertical flip would make (60, 4) blue, and swapped red
// and blue channels would invert every check. The loose thresholds allow for JPEG loss.
TEST_F(LiveView, CameraPictureShowsUprightInItsColours)
{
    useSource(1);
    QImage picture = plain(64, 48, qRgb(230, 20, 20));
    for (int y = 24; y < 48; ++y)
        for (int x = 32; x < 64; ++x)
            picture.setPixel(x, y, qRgb(20, 20, 230));
    w->CamRemoteViewfinderEvent(jpegBytes(picture), ViewfinderPositionType{});
    const QImage shown = w->EOS_IMG->bitmap();
    ASSERT_EQ(shown.size(), QSize(64, 48));
    EXPECT_GT(qRed(shown.pixel(4, 4)), 200);
    EXPECT_LT(qBlue(shown.pixel(4, 4)), 60);
    EXPECT_GT(qBlue(shown.pixel(60, 44)), 200) << "the bottom right stays at the bottom right";
    EXPECT_LT(qRed(shown.pixel(60, 44)), 60);
    EXPECT_GT(qRed(shown.pixel(60, 4)), 200);
}

// The queued call can only run while the event loop turns during the first picture's display. Its
// "broken" bytes would add a log entry if decoded, so an empty log shows it was dropped.
TEST_F(LiveView, PictureArrivingWhileOneIsShownIsDropped)
{
    useSource(1);
    // A damaged picture would be logged if it were decoded; it comes while the first is shown.
    QTimer::singleShot(0, w, [this] { w->CamRemoteViewfinderEvent(QByteArray("broken"), ViewfinderPositionType{}); });
    w->CamRemoteViewfinderEvent(jpegBytes(plain(64, 48, qRgb(9, 9, 9))), ViewfinderPositionType{});
    EXPECT_EQ(w->EOS_IMG->bitmap().size(), QSize(64, 48));
    EXPECT_TRUE(TF_ErrorLog::Entries().empty()) << "the second picture was decoded";
    // Once shown, the next picture is taken; a damaged one is logged and the last stays.
    w->CamRemoteViewfinderEvent(QByteArray("broken"), ViewfinderPositionType{});
    EXPECT_EQ(TF_ErrorLog::Entries().size(), 1u);
    EXPECT_EQ(w->EOS_IMG->bitmap().size(), QSize(64, 48));
}

// Scale 1.0 is checked first, so control points and picture pixels match one to one.
TEST_F(LiveView, RightDragDrawsAnOrderedFrameFromThePressedCorner)
{
    useSource(1);
    w->CamRemoteViewfinderEvent(jpegBytes(plain(400, 300, qRgb(200, 200, 200))), ViewfinderPositionType{});
    TImgView32* view = w->EOS_IMG;
    QWidget* vp = view->viewport();
    ASSERT_DOUBLE_EQ(view->effectiveScale(), 1.0);

    // Without the frame switch the right button changes nothing.
    send(vp, QEvent::MouseButtonPress, controlOf(view, {10, 10}), Qt::RightButton, Qt::RightButton);
    send(vp, QEvent::MouseMove, controlOf(view, {20, 30}), Qt::NoButton, Qt::RightButton);
    EXPECT_TRUE(w->Frame.isNull());

    w->CB_Frame->setChecked(true);
    // From (300, 200) to (100, 50), passing points on the way.
    send(vp, QEvent::MouseButtonPress, controlOf(view, {300, 200}), Qt::RightButton, Qt::RightButton);
    // The path goes past x 310 on the way, but only the pressed and final corners decide the
    // frame.
    for (const QPoint p : {QPoint(250, 180), QPoint(310, 120), QPoint(160, 90), QPoint(100, 50)})
        send(vp, QEvent::MouseMove, controlOf(view, p), Qt::NoButton, Qt::RightButton);
    send(vp, QEvent::MouseButtonRelease, controlOf(view, {100, 50}), Qt::RightButton, Qt::NoButton);
    // Pressed at (300, 200) and released at (100, 50), the frame is reordered so its top left is
    // (100, 50) with size 200×150.
    EXPECT_EQ(w->Frame, QRect(QPoint(100, 50), QSize(200, 150))); // Left 100, Top 50, Right 300, Bottom 200
    // The first status panel shows the frame's top-left corner as "x/y".
    EXPECT_EQ(w->SB_EOS_Panel0->text(), QStringLiteral("100/50"));

    // Moves with no button or with both buttons leave the frame.
    send(vp, QEvent::MouseMove, controlOf(view, {5, 5}), Qt::NoButton, Qt::NoButton);
    send(vp, QEvent::MouseMove, controlOf(view, {6, 6}), Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(w->Frame, QRect(QPoint(100, 50), QSize(200, 150)));
}

TEST_F(LiveView, LeftClickPlacesTheCrosshairWhichKeepsItsPlaceWhenZooming)
{
    useSource(1);
    w->CamRemoteViewfinderEvent(jpegBytes(plain(200, 100, qRgb(50, 50, 50))), ViewfinderPositionType{});
    QWidget* vp = w->EOS_IMG->viewport();
    ASSERT_TRUE(w->CB_Crosshairs->isChecked());
    EXPECT_TRUE(w->EOS_S_H->isVisible());
    // Before any click the crosshair point is the viewport centre.
    EXPECT_EQ(w->EOS_CP, QPoint(vp->width() / 2, vp->height() / 2)) << "the centre of the view at first";

    send(vp, QEvent::MouseMove, QPoint(50, 40), Qt::NoButton, Qt::NoButton);
    send(vp, QEvent::MouseButtonPress, QPoint(50, 40), Qt::LeftButton, Qt::LeftButton);
    send(vp, QEvent::MouseButtonRelease, QPoint(50, 40), Qt::LeftButton, Qt::NoButton);
    // The lines are 2 points thick and span the whole viewport, placed at the clicked control
    // point (50, 40).
    EXPECT_EQ(w->EOS_S_H->geometry(), QRect(0, 40, vp->width(), 2));
    EXPECT_EQ(w->EOS_S_V->geometry(), QRect(50, 0, 2, vp->height()));

    // Five notches take the zoom from 100 to 105; after the next picture the lines keep their
    // control coordinates rather than following the picture.
    for (int i = 0; i < 5; ++i)
        wheel(vp, 1);
    EXPECT_EQ(w->EOS_Zoom, 105);
    w->CamRemoteViewfinderEvent(jpegBytes(plain(200, 100, qRgb(50, 50, 50))), ViewfinderPositionType{});
    EXPECT_EQ(w->EOS_S_H->geometry().top(), 40);
    EXPECT_EQ(w->EOS_S_V->geometry().left(), 50);

    // The colour button colours every line; unticking hides them.
    w->CPB_Crosshairs->setColor(0x0000FF); // red as $00BBGGRR
    // (10, 40) lies on the horizontal line and (51, 5) on the vertical one, which covers x 50..51.
    const QImage shown = vp->grab().toImage();
    EXPECT_EQ(shown.pixelColor(10, 40), QColor(255, 0, 0)) << "the horizontal line is painted red";
    EXPECT_EQ(shown.pixelColor(51, 5), QColor(255, 0, 0)) << "the vertical line is painted red";
    EXPECT_EQ(w->P_IS_V->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(w->CrossHairsColor, 0x0000FF);
    w->CB_Crosshairs->setChecked(false);
    EXPECT_FALSE(w->EOS_S_H->isVisible());
    EXPECT_FALSE(w->EOS_S_V->isVisible());
}

// One notch changes the zoom by exactly one percent, so ten give 110 and a view scale of 1.1.
// While the zoom is not 100 the 100 % marker is white.
TEST_F(LiveView, WheelZoomsByOnePercentWithinTenAndTwoHundred)
{
    useSource(1);
    QWidget* vp = w->EOS_IMG->viewport();
    for (int i = 0; i < 10; ++i)
        wheel(vp, 1);
    EXPECT_EQ(w->EOS_Zoom, 110);
    EXPECT_DOUBLE_EQ(w->EOS_IMG->scale(), 1.1);
    EXPECT_TRUE(w->P_Zoom->isVisible());
    EXPECT_TRUE(w->T_Zoom->isActive());
    EXPECT_EQ(w->S_100->styleSheet(), QStringLiteral("background: white"));

    // The panel goes at the eleventh tick after the last change.
    for (int i = 0; i < 10; ++i)
        w->T_ZoomTimer();
    EXPECT_TRUE(w->P_Zoom->isVisible());
    w->T_ZoomTimer();
    EXPECT_FALSE(w->P_Zoom->isVisible());

    // From 110, a hundred notches would reach 210, but the zoom stops at 200; 250 notches back
    // stop at 10.
    for (int i = 0; i < 100; ++i)
        wheel(vp, 1);
    EXPECT_EQ(w->EOS_Zoom, 200);
    for (int i = 0; i < 250; ++i)
        wheel(vp, -1);
    EXPECT_EQ(w->EOS_Zoom, 10);

    // A double-click on the 100 % mark goes back to 100.
    QTest::mouseDClick(w->L_100, Qt::LeftButton);
    QTest::mouseRelease(w->L_100, Qt::LeftButton); // the test library's double click leaves it held
    EXPECT_EQ(w->EOS_Zoom, 100);
    // At exactly 100 % the marker turns green.
    EXPECT_EQ(w->S_100->styleSheet(), QStringLiteral("background: #00FF00"));

    // With the list focused the wheel scrolls the list, not the picture.
    w->VST->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->VST->hasFocus());
    // With the list focused the wheel scrolls the list, so three notches leave the zoom at 100.
    wheel(vp, 3);
    EXPECT_EQ(w->EOS_Zoom, 100);

    // Without a source nothing zooms.
    useSource(-1);
    w->setFocus();
    // With no source the wheel handler returns false, so nothing zooms.
    EXPECT_FALSE(w->FormMouseWheel(120));
}

// With source 3 the video frame is displayed, but its crosshair lines stay hidden even though the
// crosshair box is ticked.
TEST_F(LiveView, VideoCrosshairHiddenWhileNoVideoRuns)
{
    useSource(3);
    w->ShowVideoFrame(plain(160, 120, qRgb(1, 2, 3)));
    EXPECT_EQ(w->VFW_IMG->bitmap().size(), QSize(160, 120));
    EXPECT_TRUE(w->CB_Crosshairs->isChecked());
    EXPECT_FALSE(w->VFW_S_H->isVisible());
    EXPECT_FALSE(w->VFW_S_V->isVisible());
}
