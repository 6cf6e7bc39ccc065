/*
 * Shows one image of a series in a tool window that deletes itself on close. Reload decodes a JPEG
 * file into the scrollable view behind a busy box and titles the window with the file name and
 * pixel size. Two overlay buttons move the selection in the series window's list by one row and
 * let that window's double-click handler load the new image. An event filter on the view's
 * viewport turns the wheel into percent zoom and left-button drags into scrolling.
 */
#include "acquisition/TF_SeriesPreview.h"

#include "acquisition/ImageView32.h"
#include "acquisition/TF_CreateSeries.h"
#include "image/FastJPG.h"
#include "image/TFastDIB.h"
#include "image/ToolkitBitmap.h"
#include "platform/Delphi.h"
#include "project/ErrorLog.h"
#include "controls/TF_Progress2.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

// Global handle that turns null when the window deletes itself on close.
QPointer<TF_SeriesPreview> F_SeriesPreview;

TF_SeriesPreview::TF_SeriesPreview(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose); // the close action is "free"
    setSizeGripEnabled(true);
    resize(658, 486);

    IV_Preview = new TImgView32(this);
    IV_Preview->setScaleMode(TImgView32::ScaleMode::Optimal);
    IV_Preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    IV_Preview->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Filtering the viewport, not the view, catches wheel and mouse events before the view's own
    // scrolling handles them.
    IV_Preview->viewport()->installEventFilter(this);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(16);
    auto button = [this, &font](const QString& caption) {
        auto* b = new QPushButton(caption, this);
        // The buttons float over the image, so they are borderless and transparent, never take
        // focus and never act as the default button.
        b->setFixedSize(40, 32);
        b->setFont(font);
        b->setFlat(true);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { color: #FF8000; background: transparent; border: none; }"));
        return b;
    };
    B_Previous = button(QStringLiteral("<"));
    B_Next = button(QStringLiteral(">"));
    connect(B_Previous, &QPushButton::clicked, this, &TF_SeriesPreview::B_PreviousClick);
    connect(B_Next, &QPushButton::clicked, this, &TF_SeriesPreview::B_NextClick);
    // Places the view and buttons once before any resize event arrives.
    FormResize();
}

TF_SeriesPreview::~TF_SeriesPreview() = default;

void TF_SeriesPreview::Reload(const QString& AFilename)
{
    QPointer<TF_SeriesPreview> self(this);
    // The box goes in every case; its Cancel could not stop one decoding.
    std::unique_ptr<TF_Progress2> busy(new TF_Progress2(this));
    F_Progress2 = busy.get();
    busy->L_Info->setText(QStringLiteral("Loading image..."));
    busy->Button1->hide();
    busy->show();
    QCoreApplication::processEvents();
    // The event processing above may have destroyed this window; the box is a child of it, so it
    // is already gone.
    if (!self) {
        busy.release(); // went with its owner
        return;
    }

    TFastDIB dib;
    TFastJPG jpg;
    jpg.AttachImage(&dib);
    QImage picture;
    QString error;
    // A nonzero result from LoadFile counts as failure. The picture then stays a null QImage, so
    // the view is cleared and the title shows 0 x 0.
    if (jpg.LoadFile(AFilename) != 0)
        error = jpg.lastError();
    else
        DIBToBitmap(dib, picture);
    // The busy box goes before the error is logged and shown.
    busy.reset();

    // A picture that could not be read leaves the view empty rather than showing the one before
    // under the new name.
    IV_Preview->setScaleMode(TImgView32::ScaleMode::Optimal);
    IV_Preview->setBitmap(picture);
    Filename = AFilename;
    setWindowTitle(ExtractFileName(AFilename) + QStringLiteral(" (") + QString::number(picture.width())
                   + QStringLiteral(" x ") + QString::number(picture.height()) + QLatin1Char(')'));
    if (!error.isEmpty())
        ErrorLog::Error(QStringLiteral("Error loading image ") + AFilename + QStringLiteral("!\r\n\r\n") + error, true);
}

void TF_SeriesPreview::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_SeriesPreview::FormShow()
{
    // Every show the program requests resets the wheel's counter to 100 percent and the scale to
    // 1.0.
    zoom = 100;
    IV_Preview->setScale(1.0);
}

void TF_SeriesPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TF_SeriesPreview::FormResize()
{
    // The view fills the window. The buttons sit 80 pixels above the bottom edge, 10 pixels either
    // side of the centre, and raise keeps them above the view.
    IV_Preview->setGeometry(rect());
    B_Previous->move(width() / 2 - B_Previous->width() - 10, height() - 80);
    B_Next->move(width() / 2 + 10, height() - 80);
    B_Previous->raise();
    B_Next->raise();
}

void TF_SeriesPreview::B_NextClick()
{
    step(+1);
}

void TF_SeriesPreview::B_PreviousClick()
{
    step(-1);
}

void TF_SeriesPreview::step(int direction)
{
    // Moves from the first selected top-level row by direction rows, then lets the series window
    // open the new row as on a double click.
    if (!F_CreateSeries)
        return;
    QTreeWidget* list = F_CreateSeries->VST;
    QTreeWidgetItem* first = nullptr;
    for (int i = 0; i < list->topLevelItemCount() && !first; ++i)
        if (list->topLevelItem(i)->isSelected())
            first = list->topLevelItem(i);
    if (!first)
        return;
    // At either end the index is out of range and topLevelItem returns null, so nothing changes;
    // nothing changes either when no row is selected.
    QTreeWidgetItem* target = list->topLevelItem(list->indexOfTopLevelItem(first) + direction);
    if (!target)
        return;
    list->clearSelection();
    target->setSelected(true);
    // NoUpdate moves the current item without touching the selection just set.
    list->setCurrentItem(target, 0, QItemSelectionModel::NoUpdate);
    list->scrollToItem(target);
    F_CreateSeries->VSTDblClick();
}

void TF_SeriesPreview::wheel(int delta, Qt::KeyboardModifiers modifiers)
{
    if (delta == 0)
        return;
    // Zooming starts from what the view shows, fitted or not.
    if (IV_Preview->scaleMode() == TImgView32::ScaleMode::Optimal) {
        // A fitted view at effective scale 0.437, for example, gives zoom 44; the max keeps the
        // zoom at least 1 percent.
        zoom = std::max(1, Round(IV_Preview->effectiveScale() * 100));
        IV_Preview->setScaleMode(TImgView32::ScaleMode::Scale);
    }
    // Each wheel event is one step whatever its size: 1 percent, or 10 with Ctrl. From 44 a Ctrl
    // step up gives 54, and steps down stop at 1.
    const int stepSize = modifiers & Qt::ControlModifier ? 10 : 1;
    zoom = std::max(1, zoom + (delta > 0 ? stepSize : -stepSize));
    IV_Preview->setScale(zoom / 100.0);
}

bool TF_SeriesPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == IV_Preview->viewport()) {
        switch (event->type()) {
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(event);
            wheel(e->angleDelta().y(), e->modifiers());
            // Returning true consumes the wheel, so the view does not also scroll.
            return true;
        }
        case QEvent::MouseButtonPress:
            P_M = static_cast<QMouseEvent*>(event)->position().toPoint();
            break;
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Only a drag with the left button alone scrolls, by the pointer's travel since the
            // last event. Dragging 5 pixels right passes -5 horizontally to scrollByPixels.
            if (e->buttons() == Qt::LeftButton) {
                const QPoint at = e->position().toPoint();
                IV_Preview->scrollByPixels(P_M - at);
                P_M = at;
            }
            break;
        }
        default:
            break;
        }
    }
    // Presses and moves are passed on, so the view still receives them.
    return QDialog::eventFilter(watched, event);
}
