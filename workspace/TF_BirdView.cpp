// Bird's-eye view: framing and showing the image window's overview, and moving and zooming that
// window from it.
#include "workspace/TF_BirdView.h"

#include "image/GrayFilters.h"
#include "platform/Delphi.h"
#include "platform/DeviceContext.h"
#include "project/ObjectDrawing.h"
#include "project/TArea.h"
#include "workspace/ActiveImageWindow.h"
#include "workspace/TF_SMDI.h"
#include "workspace/ToolWindows.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

// Guarded pointer to the one bird view; it turns null when the view is deleted.
QPointer<TF_BirdView> F_BirdView;

namespace {

const QString kEmptyText = QStringLiteral("No bird view available");
const QString kBirdViewFontFace = QStringLiteral("DejaVu Sans");
constexpr COLORREF clGray = 0x808080;

} // namespace

TF_BirdView::TF_BirdView(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Bird view"));
    setObjectName(QStringLiteral("F_BirdView"));
    setMinimumSize(50, MinimumHeight);
    SetDockedMinimumHeight(this, DockedHeight);
    resize(286, 62);
    // paintEvent covers every pixel itself, so Qt skips filling the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves with no button held still pass through FormMouseMove, which keeps mx and my current,
    // so a drag's first step starts from the last seen position.
    setMouseTracking(true);

    PM_Birdview = new QMenu(this);
    PM_Setup = PM_Birdview->addAction(QStringLiteral("&Setup"), this, &TF_BirdView::PM_SetupClick);
    PM_Birdview->setDefaultAction(PM_Setup);

    if (parent) {
        const QRect owner = parent->window()->frameGeometry();
        move(owner.center() - rect().center());
    }

    ActiveImageWindow& windows = ActiveImageWindow::instance();
    connect(&windows, &ActiveImageWindow::activated, this, [this](TF_SMDI* w) {
        // A newly activated window starts from the empty view and rebuilds its overview at once.
        ClearBird();
        w->UpdateBird(true);
    });
    // The window builds the overview at the size this view shows it; this view frames it.
    connect(&windows, &ActiveImageWindow::birdChanged, this, [this](TF_SMDI* w, bool imageChanged) {
        // A change that moved only the frame counts just for the window this view shows; a changed
        // image from any window is framed.
        if (!imageChanged && MDIForm != w)
            return;
        const int z = w->BirdZoom(width());
        // A bird zoom of zero or less gives no overview, and the view is left as it was.
        if (z <= 0)
            return;
        setClientHeight(w->ScaleBird(w->Area->height(), z));
        // The view's own size: docked or at its minimum it may not take the height asked for.
        if (w->RenderBird(size(), z, imageChanged))
            UpdateBird(w, z);
    });
    connect(&windows, &ActiveImageWindow::closing, this, [this] { UpdateBird(nullptr, 0); });
}

QImage& TF_BirdView::canvas()
{
    // The image is at least 1 by 1, so a view with no size still has something to paint into; it
    // is remade, white, only when the size changes.
    const QSize size(qMax(1, width()), qMax(1, height()));
    if (m_view.size() != size) {
        m_view = QImage(size, QImage::Format_RGB32);
        m_view.fill(Qt::white);
    }
    return m_view;
}

int TF_BirdView::EmptyTextSize(int clientWidth)
{
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter painter(&probe);
    DeviceContext dc(&painter);
    // Starts at 36 and shrinks by one until the text with a space on each side fits the width,
    // stopping at 1; a view that fits the text at 20 tries 17 sizes.
    int size = 36;
    for (;;) {
        CanvasFont(&dc, kBirdViewFontFace, size, clGray);
        if (size <= 1 || dc.GetTextExtent(QLatin1Char(' ') + kEmptyText + QLatin1Char(' ')).cx <= clientWidth)
            break;
        --size;
    }
    ReleaseCanvasTools(&dc);
    return size;
}

void TF_BirdView::ClearBird()
{
    QImage& image = canvas();
    const int size = EmptyTextSize(image.width());
    {
        QPainter painter(&image);
        DeviceContext dc(&painter);
        CanvasPen(&dc, 0xFFFFFF, 1);
        CanvasBrush(&dc, 0xFFFFFF, bsSolid);
        dc.Rectangle(0, 0, image.width(), image.height());
        CanvasBrush(&dc, 0xFFFFFF, bsClear);
        CanvasFont(&dc, kBirdViewFontFace, size, clGray);
        RECT r{0, 0, image.width(), image.height()};
        dc.DrawText(kEmptyText, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ReleaseCanvasTools(&dc);
    }
    update();
}

QRect TF_BirdView::FrameRect(const TF_SMDI& a, int z)
{
    const double bird = a.GetZoomDiv(z);
    const double view = a.GetZoomDiv(a.zoom());
    // Scroll positions are canvas pixels, so they are divided by the bird's divisor; the frame's
    // size is the window's size times its own divisor over the bird's. With bird 8, view 1, SB_H
    // at 800 and a width of 640, the frame starts at x 100 and is 80 wide.
    return QRect(Round(a.SB_H->value() / bird), Round(a.SB_V->value() / bird), Round(view * a.width() / bird),
                 Round(view * a.height() / bird));
}

void TF_BirdView::UpdateBird(TF_SMDI* a, int z)
{
    // While hidden neither Zoom nor MDIForm follows; FormShow rebuilds when the view shows again.
    if (!isVisible())
        return;
    Zoom = z;
    MDIForm = a;
    if (!a) {
        ClearBird();
        return;
    }
    QImage& image = canvas();
    const QRect frame = FrameRect(*a, z);
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    if (!BirdHighLight) {
        painter.drawImage(0, 0, a->B_Bird);
    } else {
        // Highlighting darkens a copy of the whole overview by 30, then copies the framed part
        // back from the original.
        BG = a->B_Bird.copy();
        BrightenBitmap(BG, -30);
        // Only the framed part keeps its brightness.
        QPainter bg(&BG);
        // Source mode replaces the darkened pixels rather than blending over them.
        bg.setCompositionMode(QPainter::CompositionMode_Source);
        bg.drawImage(frame.topLeft(), a->B_Bird, frame);
        bg.end();
        painter.drawImage(0, 0, BG);
    }
    DeviceContext dc(&painter);
    CanvasPen(&dc, COLORREF(Thumbnailcolor), 1);
    CanvasBrush(&dc, COLORREF(Thumbnailcolor), bsClear);
    dc.Rectangle(frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height());
    ReleaseCanvasTools(&dc);
    painter.end();
    update();
}

void TF_BirdView::FormShow()
{
    MDIForm = ActiveImageChild();
    // The overview is built afresh: while the view was hidden its bird zoom did not follow.
    if (MDIForm)
        MDIForm->UpdateBird(true);
    else
        ClearBird();
}

void TF_BirdView::FormResize()
{
    if (MDIForm)
        MDIForm->UpdateBird(true);
    else
        ClearBird();
}

void TF_BirdView::FormMouseDown(int X, int Y)
{
    mx = X;
    my = Y;
}

void TF_BirdView::FormMouseMove(Qt::MouseButtons Buttons, int X, int Y)
{
    TF_SMDI* w = MDIForm;
    if (!w)
        return;
    // Only the left button held alone drags; with another button also down the frame does not
    // move.
    if (Buttons == Qt::LeftButton) {
        // The frame follows the mouse: an overview pixel is GetZoomDiv(Zoom) canvas pixels.
        const double div = w->GetZoomDiv(Zoom);
        // With a divisor of 4, a mouse step of 3 pixels to the right scrolls the window 12 canvas
        // pixels.
        const int dx = Round(div * (X - mx)), dy = Round(div * (Y - my));
        // Setting a scroll bar runs the window's own code, which may delete it before the vertical
        // bar is set.
        QPointer<TF_SMDI> guard(w);
        w->SB_H->setValue(w->SB_H->value() + dx);
        if (guard)
            w->SB_V->setValue(w->SB_V->value() + dy);
    }
    mx = X;
    my = Y;
}

void TF_BirdView::wheelZoom(int step)
{
    TF_SMDI* w = MDIForm;
    if (!w)
        return;
    w->Drawing = true;
    w->setZoom(w->zoom() + step);
    w->Drawing = false;
    w->SetCaption();
    w->SmoothDraw(true);
}

void TF_BirdView::FormMouseWheelDown()
{
    // The wheel steps the window's zoom by one in either direction, and the window then redraws
    // smoothly.
    wheelZoom(+1);
}

void TF_BirdView::FormMouseWheelUp()
{
    wheelZoom(-1);
}

void TF_BirdView::PM_SetupClick()
{
    emit ActiveImageWindow::instance().setupRequested(3); // "Helper windows"
    if (MDIForm)
        MDIForm->UpdateBird(false);
}

void TF_BirdView::FormEndDock()
{
    emit ActiveImageWindow::instance().dockUpdateRequested();
}

void TF_BirdView::FormClose()
{
    emit ActiveImageWindow::instance().dockUpdateRequested();
}

void TF_BirdView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // After a resize the stored image may be smaller than the widget until it is rebuilt; with
    // opaque painting, the uncovered part would otherwise show stale pixels.
    if (m_view.size() != size())
        painter.fillRect(rect(), Qt::white);
    painter.drawImage(0, 0, m_view);
}

void TF_BirdView::setClientHeight(int height)
{
    // Among the docked windows the overview takes the top and the canvas colour fills the rest;
    // the others may not squeeze it either.
    QDockWidget* dock = CarrierOf(this);
    const bool docked = dock && !dock->isFloating();
    setMinimumHeight(docked ? DockedHeight : MinimumHeight);
    if (docked)
        height = qMax(height, DockedHeight);
    // The flag keeps the resize this causes from calling FormResize, which would ask the window
    // for a new overview and set the height again.
    m_sizing = true;
    SetClientHeight(this, height);
    m_sizing = false;
}

void TF_BirdView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the user's resizing rebuilds; the height set for a window's overview must not start another.
    if (isVisible() && !m_sizing)
        FormResize();
}

void TF_BirdView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TF_BirdView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only a hide the program made, such as closing the view, updates the docking; a spontaneous
    // hide from the window system does not.
    if (!event->spontaneous())
        FormClose();
}

void TF_BirdView::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    FormMouseDown(p.x(), p.y());
}

void TF_BirdView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    FormMouseMove(event->buttons(), p.x(), p.y());
}

void TF_BirdView::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    if (dy < 0)
        FormMouseWheelDown();
    else if (dy > 0)
        FormMouseWheelUp();
    // The wheel event is taken even when it has no vertical delta, so it never reaches the view's
    // parent.
    event->accept();
}

void TF_BirdView::contextMenuEvent(QContextMenuEvent* event)
{
    PM_Birdview->popup(event->globalPos());
}
