// The Image menu's commands on an image window, with their dialogs. Each command asks its gates and
// its dialog, runs the window's operation (TF_SMDI_ImageOps.cpp), then makes the zoomed copies anew
// and repaints. A cancelled dialog leaves the images as they were.
#include "workspace/ImageCommands.h"

#include "workspace/TF_SMDI.h"

#include "image/TFastDIB.h"
#include "platform/Dialogs.h"
#include "project/TStitchObject.h"
#include "controls/TColorPickerButton.h"
#include "controls/TFloatEdit.h"
#include "workspace/ActiveImageWindow.h"
#include "controls/TThinTrackBar.h"
#include "workspace/OperationProgress.h"
#include "workspace/TF_AddBorder.h"
#include "workspace/TF_Contrast.h"
#include "workspace/TF_Grayscale.h"
#include "workspace/TF_Resample.h"
#include "workspace/TF_Rotate.h"
#include "workspace/TF_SelectAmount.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>

const QString SingleImagesText = QStringLiteral("This operation can only be performed on single images!");
const QString AspectChangeText =
    QStringLiteral("The new size changes the aspect ratio of the image.\r\n"
                   "Distances will then depend on their direction, and only horizontal ones will be true.\r\n"
                   "Resample anyway?");
const QString EmptyProjectText =
    QStringLiteral("This operation can only be performed on empty projects that do not contain measurement or index points!");

namespace {

// Dialogs that live for the whole run float over the main window; without one (tests, a window
// standing alone) over the image window's own top level.
QWidget* dialogOwner(TF_SMDI* w)
{
    QWidget* main = ActiveImageWindow::instance().mainWindow;
    return main ? main : w->window();
}

template <typename D>
D* theDialog(QPointer<D>& global, TF_SMDI* w)
{
    if (!global)
        global = new D(dialogOwner(w));
    return global;
}

// The gates of the first-image commands that move pixels under the points: false, with the
// message shown, when the window holds several images or measurements.
bool singleEmptyImage(const TF_SMDI& w)
{
    if (w.StitchList.size() > 1) {
        ShowMessage(SingleImagesText);
        return false;
    }
    if (w.HasMeasurements()) {
        ShowMessage(EmptyProjectText);
        return false;
    }
    return true;
}

// One resolution serves both directions: a size whose sides do not keep the first image's ratio
// (beyond the pixel that rounding costs) makes distances depend on their direction.
bool changesAspect(const TF_SMDI& w, int x1, int y1)
{
    if (w.StitchList.empty())
        return false;
    const TStitchObject& so = *w.StitchList.front();
    if (so.Width <= 0 || so.Height <= 0)
        return false;
    const double heightKept = double(x1) * so.Height / so.Width;
    const double widthKept = double(y1) * so.Width / so.Height;
    return std::abs(y1 - heightKept) > 1.0 && std::abs(x1 - widthKept) > 1.0;
}

qint64 pixelsOf(const TF_SMDI& w)
{
    qint64 n = 0;
    for (const auto& so : w.StitchList)
        n += qint64(so->Width) * so->Height;
    return n;
}

// A neighbourhood filter `times` times over every image, the box stepping once per pass.
void repeatFilter(TF_SMDI& w, const QString& caption, int times, void (TF_SMDI::*filter)())
{
    const qint64 pixels = pixelsOf(w) * times;
    OperationProgress progress(caption, times, pixels);
    for (int i = 0; i < times; ++i) {
        (w.*filter)();
        progress.step(QStringLiteral("Pass %1 of %2").arg(i + 1).arg(times));
    }
}

} // namespace

void SharpenCommand(TF_SMDI& w)
{
    QPointer<TF_SMDI> self(&w);
    TF_SelectAmount* d = theDialog(F_SelectAmount, &w);
    if (d->exec() != QDialog::Accepted || !self)
        return;
    repeatFilter(w, QStringLiteral("Sharpening..."), d->TB_Amount->value(), &TF_SMDI::DoSharpen);
    w.RebuildImages();
}

void SoftenCommand(TF_SMDI& w)
{
    QPointer<TF_SMDI> self(&w);
    TF_SelectAmount* d = theDialog(F_SelectAmount, &w);
    if (d->exec() != QDialog::Accepted || !self)
        return;
    repeatFilter(w, QStringLiteral("Softening..."), d->TB_Amount->value(), &TF_SMDI::DoSoften);
    w.RebuildImages();
}

void AddBorderCommand(TF_SMDI& w)
{
    if (!singleEmptyImage(w))
        return;
    QPointer<TF_SMDI> self(&w);
    TF_AddBorder* d = theDialog(F_AddBorder, &w);
    if (d->exec() != QDialog::Accepted || !self)
        return;
    w.AddBorder(d->SE_Left->value(), d->SE_Top->value(), d->SE_Right->value(), d->SE_Bottom->value(),
              d->CB_Symmetric->isChecked(), uint32_t(d->CPB->color()));
    w.RebuildImages();
}

void ResampleCommand(TF_SMDI& w)
{
    if (!singleEmptyImage(w))
        return;
    QPointer<TF_SMDI> self(&w);
    TF_Resample* d = theDialog(F_Resample, &w);
    d->f = &w;
    if (d->exec() != QDialog::Accepted || !self)
        return;
    if (changesAspect(w, d->resultX, d->resultY)
        && (MessageDlg(AspectChangeText, mtConfirmation, mbYesNo) != mrYes || !self))
        return;
    w.Resample(d->resultX, d->resultY);
    w.RebuildImages();
}

void RotateCommand(TF_SMDI& w)
{
    if (!singleEmptyImage(w))
        return;
    QPointer<TF_SMDI> self(&w);
    TF_Rotate d(dialogOwner(&w));
    const bool ok = d.exec() == QDialog::Accepted;
    if (!self)
        return;
    if (ok) {
        const bool clockwise = d.CB_Clockwise->isChecked();
        // RotateFree turns clockwise; the other way round is the rest of the full turn.
        if (d.RB_90->isChecked())
            w.Rotate90(clockwise);
        else if (d.RB_180->isChecked())
            w.RotateFree(180, true);
        else if (d.RB_270->isChecked())
            w.RotateFree(clockwise ? 270 : 90, true);
        else if (d.RB_Free->isChecked())
            w.RotateFree(clockwise ? d.FE_Angle->Value() : 360 - d.FE_Angle->Value(), true);
    }
    if (self)
        w.RebuildImages();
}

void AdjustImagesCommand(TF_SMDI& w)
{
    if (w.StitchList.empty())
        return;
    TF_Contrast* d = theDialog(F_Contrast, &w);
    d->MDI = &w;
    d->exec();
}

void GrayscaleCommand(TF_SMDI& w)
{
    if (w.StitchList.empty())
        return;
    TF_Grayscale* d = theDialog(F_Grayscale, &w);
    d->MDI = &w;
    w.SmoothDraw(true);
    d->exec();
}
