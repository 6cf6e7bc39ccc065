// Adjust image properties dialog.
#include "workspace/TF_Contrast.h"

#include "controls/TFloatEdit.h"
#include "image/TFastDIB.h"
#include "platform/Delphi.h"
#include "project/TStitchObject.h"
#include "workspace/ActiveImageWindow.h"
#include "workspace/AdjustPreview.h"
#include "workspace/OperationProgress.h"
#include "workspace/TF_Histogram.h"
#include "workspace/TF_SMDI.h"
#include "workspace/WaitCursor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

QPointer<TF_Contrast> F_Contrast;

namespace {

// Slider for one setting: whole steps over -255..255, with page steps of 16 for clicks beside the
// handle.
QScrollBar* amountBar(QWidget* parent, int value)
{
    auto* b = new QScrollBar(Qt::Horizontal, parent);
    b->setRange(-255, 255);
    b->setSingleStep(1);
    b->setPageStep(16);
    b->setValue(value);
    b->setMinimumWidth(160);
    return b;
}

// Number box with the same -255..255 range as the sliders, no decimals, kept narrow enough to sit
// beside its slider in one grid row.
TFloatEdit* amountEdit(QWidget* parent)
{
    auto* e = new TFloatEdit(parent);
    e->setMin(-255);
    e->setMax(255);
    e->setDigits(0);
    e->setErrorMessage(TFloatEdit::NoText);
    e->setFixedWidth(48);
    return e;
}

// A 14-pixel square filled with the bias colour, drawn by a style sheet, that stands before its
// slider.
QFrame* colourShape(QWidget* parent, QColor colour)
{
    auto* f = new QFrame(parent);
    f->setFixedSize(14, 14);
    f->setFrameStyle(QFrame::Box | QFrame::Plain);
    f->setStyleSheet(QStringLiteral("background: %1; border: 1px solid black;").arg(colour.name()));
    return f;
}

} // namespace

TF_Contrast::TF_Contrast(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , ContrastPreviewDIB(std::make_unique<TFastDIB>())
{
    setWindowTitle(QStringLiteral("Adjust image properties"));
    setSizeGripEnabled(true);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    setFont(font);

    auto* left = new QWidget(this);
    auto* grid = new QGridLayout(left);
    int row = 0;
    // Each call takes two grid rows, because row is captured by reference: the caption over both
    // columns, then the slider and its number box side by side.
    auto addAmount = [&](const QString& caption, QScrollBar*& bar, TFloatEdit*& edit, int value) {
        grid->addWidget(new QLabel(caption, left), row++, 0, 1, 2);
        bar = amountBar(left, value);
        edit = amountEdit(left);
        grid->addWidget(bar, row, 0);
        grid->addWidget(edit, row++, 1);
    };
    addAmount(QStringLiteral("Contrast"), SB_Contrast, FE_Contrast, 0);
    addAmount(QStringLiteral("Brightness"), SB_Lightness, FE_Lightness, 0);
    addAmount(QStringLiteral("Color Saturation"), SB_Saturation, FE_Saturation, 255);

    auto* bias = new QGroupBox(QStringLiteral("Color Bias"), left);
    auto* biasGrid = new QGridLayout(bias);
    const QColor shapes[] = {Qt::red, Qt::green, QColor(0, 0, 128)};
    QScrollBar** bars[] = {&SB_Red, &SB_green, &SB_Blue};
    QLabel** labels[] = {&L_Red, &L_Green, &L_Blue};
    for (int i = 0; i < 3; ++i) {
        *bars[i] = amountBar(bias, 0);
        *labels[i] = new QLabel(QStringLiteral("0"), bias);
        (*labels[i])->setFixedWidth(32);
        biasGrid->addWidget(colourShape(bias, shapes[i]), i, 0);
        biasGrid->addWidget(*bars[i], i, 1);
        biasGrid->addWidget(*labels[i], i, 2);
    }
    grid->addWidget(bias, row++, 0, 1, 2);

    B_reset = new QPushButton(QStringLiteral("&Reset"), left);
    BitBtn1 = new QPushButton(QStringLiteral("Histogram"), left);
    auto* leftButtons = new QHBoxLayout;
    leftButtons->addWidget(B_reset);
    leftButtons->addWidget(BitBtn1);
    grid->addLayout(leftButtons, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);
    left->setFixedWidth(290);

    // The image list, apply-all box, preview and OK/Cancel come from the shared layout, so they
    // must be taken from parts before any connect below uses them.
    const ImageDialogParts parts = LayOutImageDialog(this, left);
    CB_PreviewImage = parts.images;
    CB_ApplyAll = parts.applyAll;
    PB_Contrast = parts.preview;
    B_Ok = parts.ok;
    B_Cancel = parts.cancel;
    B_Cancel->setDefault(true); // default and cancel button
    B_Cancel->setAutoDefault(true);
    B_Ok->setAutoDefault(false);

    // Shows the first view a quarter second after BeginImageEdit builds it; a single shot,
    // restarted on each new image.
    Timer1 = new QTimer(this);
    Timer1->setInterval(250);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TF_Contrast::RefreshView);
    // A zero interval runs after the events already queued, so several slider moves in one pass of
    // the event loop give one rebuild, which reads the sliders as they are then.
    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(0);
    connect(m_refresh, &QTimer::timeout, this, [this] {
        BuildPreview();
        RefreshView();
    });

    // All six sliders go to one slot, which refreshes every box and label rather than just the one
    // that moved.
    for (QScrollBar* b : {SB_Contrast, SB_Lightness, SB_Saturation, SB_Red, SB_green, SB_Blue})
        connect(b, &QScrollBar::valueChanged, this, &TF_Contrast::sliderMoved);
    const std::pair<TFloatEdit*, QScrollBar*> pairs[] = {
        {FE_Contrast, SB_Contrast}, {FE_Lightness, SB_Lightness}, {FE_Saturation, SB_Saturation}};
    for (const auto& [edit, bar] : pairs) {
        connect(edit, &TFloatEdit::OnEnterPress, this, [this, edit = edit, bar = bar] { enterPressed(edit, bar); });
        // Leaving a field by Tab or a click counts as much as Enter. Queued: the box puts a
        // refused number back first.
        connect(
            edit, &QLineEdit::editingFinished, this, [edit = edit, bar = bar] { bar->setValue(Round(edit->Value())); },
            Qt::QueuedConnection);
    }
    connect(B_reset, &QPushButton::clicked, this, &TF_Contrast::B_resetClick);
    // With a main form present the histogram is toggled through its signal; otherwise the
    // histogram window's visibility is flipped directly.
    connect(BitBtn1, &QPushButton::clicked, this, [] {
        if (ActiveImageWindow::instance().mainFormNow())
            emit ActiveImageWindow::instance().histogramToggled();
        else if (F_Histogram)
            F_Histogram->setVisible(!F_Histogram->isVisible());
    });
    connect(CB_PreviewImage, &QComboBox::activated, this, [this] {
        // Focus leaves the list so that later wheel turns zoom the preview instead of changing the
        // chosen image (see wheelEvent).
        B_reset->setFocus();
        BeginImageEdit();
    });
    connect(B_Ok, &QPushButton::clicked, this, &TF_Contrast::B_OkClick);
    connect(B_Cancel, &QPushButton::clicked, this, &TF_Contrast::B_CancelClick);
    // A drag only moves the preview's offset; the reduced copy is still right, so it is repainted,
    // not rebuilt.
    PB_Contrast->onPan = [this](QPoint delta) {
        BW_X += delta.x();
        BW_Y += delta.y();
        RefreshView();
    };
    // Fills the number boxes and labels from the starting slider values (Saturation 255). The
    // timers and labels must exist first, as sliderMoved uses them.
    sliderMoved();
    // The rebuild that sliderMoved queued is dropped: no image is chosen yet, and showing the
    // dialog builds the preview.
    m_refresh->stop();
    resize(820, 480);

    // The dialog working on a window goes with it, before its pixels do.
    connect(&ActiveImageWindow::instance(), &ActiveImageWindow::closing, this, [this](TF_SMDI* w) {
        if (isVisible() && MDI == w)
            reject();
    });
}

TF_Contrast::~TF_Contrast() = default;

ImageAdjustments TF_Contrast::Settings() const
{
    ImageAdjustments a;
    a.Contrast = SB_Contrast->value();
    a.Lightness = SB_Lightness->value();
    a.Saturation = SB_Saturation->value();
    a.Red = SB_Red->value();
    a.Green = SB_green->value();
    a.Blue = SB_Blue->value();
    return a;
}

// Only a show made by the program, not one the window system replays (such as a restore), centres
// the dialog on its owner and reloads the image list.
void TF_Contrast::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
            move(owner->geometry().center() - rect().center());
        FormShow();
    }
}

void TF_Contrast::FormShow()
{
    ListImages(CB_PreviewImage, MDI);
    BeginImageEdit();
}

// The list index is taken as an index into the window's StitchList; with no window, no selection
// (-1) or an index past the end, PIC is null and the preview is cleared.
void TF_Contrast::BeginImageEdit()
{
    const int i = CB_PreviewImage->currentIndex();
    // Each new image starts at reduction 5 with the preview at offset 1,1.
    PIC = MDI && i >= 0 && size_t(i) < MDI->StitchList.size() ? MDI->StitchList[size_t(i)]->FD.get() : nullptr;
    Timer1->stop();
    // No backup of the full picture is taken: the picture changes only on OK, and Reset's
    // neutral settings leave it as it is, so the preview reads the picture itself.
    ContrastSize = 5;
    BW_X = BW_Y = 1;
    BuildPreview();
    Timer1->start();
}

// Each rebuild starts again from the full picture, so settings never stack: moving Contrast from
// 10 to 20 gives 20, not 30.
void TF_Contrast::BuildPreview()
{
    if (!PIC) {
        ContrastPreviewDIB->PreDestroy();
        return;
    }
    ReducedCopy(*PIC, *ContrastPreviewDIB, ContrastSize);
    ApplyAdjustments(*ContrastPreviewDIB, Settings());
}

void TF_Contrast::RefreshView()
{
    // With no preview bits (after PreDestroy) the paint box gets no picture rather than a stale
    // one.
    L_Red->setText(QString::number(SB_Red->value()));
    L_Green->setText(QString::number(SB_green->value()));
    L_Blue->setText(QString::number(SB_Blue->value()));
    PB_Contrast->setPicture(ContrastPreviewDIB->Bits ? ContrastPreviewDIB.get() : nullptr, QPoint(BW_X, BW_Y));
}

// Setting the number boxes from the sliders does not loop back: the boxes feed the sliders only on
// Enter or when editing finishes.
void TF_Contrast::sliderMoved()
{
    FE_Contrast->setValue(SB_Contrast->value());
    FE_Lightness->setValue(SB_Lightness->value());
    FE_Saturation->setValue(SB_Saturation->value());
    L_Red->setText(QString::number(SB_Red->value()));
    L_Green->setText(QString::number(SB_green->value()));
    L_Blue->setText(QString::number(SB_Blue->value()));
    scheduleRefresh();
}

void TF_Contrast::scheduleRefresh()
{
    // While the slider is dragged the moves come faster than a preview is made: the last wins.
    if (!m_refresh->isActive())
        m_refresh->start();
}

// Setting the slider fires valueChanged, so sliderMoved rebuilds the preview; selecting all lets
// the next number typed replace the old one.
void TF_Contrast::enterPressed(TFloatEdit* edit, QScrollBar* bar)
{
    bar->setValue(Round(edit->Value()));
    edit->selectAll();
}

void TF_Contrast::ZoomBy(int delta)
{
    // A sideways wheel step has no vertical part: it is no step in or out.
    if (delta == 0)
        return;
    // Only the sign counts: one notch (120) or a fast flick (480) is a single step. From 5, in
    // gives 4 and out gives 6; the factor stays within 1..61.
    ContrastSize = delta > 0 ? std::max(ContrastSize - 1, 1) : std::min(ContrastSize + 1, 61);
    BuildPreview();
    RefreshView();
}

void TF_Contrast::wheelEvent(QWheelEvent* event)
{
    // The wheel is always taken here so it does not reach the parent window.
    event->accept();
    if (event->angleDelta().y() == 0)
        return;
    // A turn while the list has focus only moves focus to Reset, so the list is not scrolled and
    // the zoom starts with the next turn.
    const bool listHadFocus = CB_PreviewImage->hasFocus();
    B_reset->setFocus();
    if (!listHadFocus)
        ZoomBy(event->angleDelta().y());
}

void TF_Contrast::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // OK and Cancel are placed again from the new width; the preview is rebuilt only while shown,
    // since before showing no image is chosen.
    PlaceOkCancel(B_Ok, B_Cancel, width());
    if (isVisible()) {
        BuildPreview();
        RefreshView();
    }
}

// Without a window nothing is rebuilt; the histogram follows only when its window exists.
void TF_Contrast::afterImageChange()
{
    if (!MDI)
        return;
    MDI->RebuildImages();
    if (F_Histogram)
        F_Histogram->UpdateHistogram(MDI);
}

void TF_Contrast::B_PreviewClick(const std::vector<TStitchObject*>& images)
{
    if (!MDI)
        return;
    if (!images.empty()) {
        const ImageAdjustments a = Settings();
        // The total pixel count weights the progress box, so a large picture moves the bar further
        // than a small one.
        qint64 pixels = 0;
        for (const TStitchObject* so : images)
            pixels += qint64(so->Width) * so->Height;
        WaitCursor wait;
        // Each picture in bands of rows, so that the box moves on a big one; every pixel
        // depends on itself only, so the bands together are the whole.
        constexpr int Bands = 16;
        // The step count is images times Bands, since every band steps even when it is empty.
        OperationProgress progress(QStringLiteral("Adjusting images..."), int(images.size()) * Bands, pixels);
        for (TStitchObject* so : images) {
            // Marked before the pixels change.
            MDI->MarkImageChanged(so);
            so->FD->detach(); // the tracker's copy may share the pixels: each is adjusted once
            const int w = so->FD->Info.Header.Width, h = so->FD->AbsHeight;
            for (int i = 0; i < Bands; ++i) {
                // 64-bit products keep h*(i+1) from overflowing on tall pictures. With h = 100:
                // band 0 is rows 0..6, band 1 rows 6..12; with h = 10 band 0 is 0..0 and is
                // skipped.
                const int top = int(qint64(h) * i / Bands), bottom = int(qint64(h) * (i + 1) / Bands);
                if (bottom > top) {
                    TFastDIB band;
                    band.SetSubset(*so->FD, 0, top, w, bottom - top);
                    ApplyAdjustments(band, a);
                }
                progress.step(ExtractFileName(so->filename));
            }
            // The tracker's copy shows what the picture shows.
            if (so->FT->Bits)
                ApplyAdjustments(*so->FT, a);
        }
    }
    afterImageChange();
}

void TF_Contrast::B_resetClick()
{
    // Reset returns the preview to offset 1,1 but keeps the current zoom.
    BW_X = BW_Y = 1;
    // The blockers stop each of the six setValue calls from running sliderMoved; one explicit call
    // follows, and they stay blocked until the method returns.
    const QSignalBlocker blocks[] = {QSignalBlocker(SB_Contrast), QSignalBlocker(SB_Lightness),
                                     QSignalBlocker(SB_Saturation), QSignalBlocker(SB_Red),
                                     QSignalBlocker(SB_green), QSignalBlocker(SB_Blue)};
    const ImageAdjustments neutral;
    SB_Contrast->setValue(neutral.Contrast);
    SB_Lightness->setValue(neutral.Lightness);
    SB_Saturation->setValue(neutral.Saturation);
    SB_Red->setValue(neutral.Red);
    SB_green->setValue(neutral.Green);
    SB_Blue->setValue(neutral.Blue);
    sliderMoved();
    // The queued rebuild is dropped because the preview is rebuilt and shown at once below.
    m_refresh->stop();
    BuildPreview();
    RefreshView();
    // The neutral settings change no pixel: the picture is shown as it is.
    B_PreviewClick({});
}

void TF_Contrast::B_OkClick()
{
    if (MDI) {
        qint64 pixels = 0;
        // ChosenImages picks the current image, or all of them when apply-all is checked; the
        // pixel count it fills is not read here.
        B_PreviewClick(ChosenImages(*MDI, CB_PreviewImage->currentIndex(), CB_ApplyAll->isChecked(), &pixels));
    }
    // accept ends in done, so the preview is freed after the pictures have changed.
    accept();
}

void TF_Contrast::B_CancelClick()
{
    reject();
}

void TF_Contrast::reject()
{
    // Cancel leaves the pictures as they are: the window is redrawn and the histogram refreshed
    // from them.
    if (MDI) {
        MDI->SmoothDraw(true);
        if (F_Histogram)
            F_Histogram->UpdateHistogram(MDI);
    }
    QDialog::reject();
}

// Frees the preview and forgets the picture, so no pointer to an image's pixels outlives the
// dialog's session.
void TF_Contrast::FormClose()
{
    ContrastPreviewDIB->PreDestroy();
    PIC = nullptr;
    PB_Contrast->setPicture(nullptr, QPoint(BW_X, BW_Y));
}

// accept and reject both pass through done, so every way of closing runs FormClose once.
void TF_Contrast::done(int result)
{
    FormClose();
    QDialog::done(result);
}
