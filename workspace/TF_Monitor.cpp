// Repaint monitor.
#include "workspace/TF_Monitor.h"

#include "platform/Dialogs.h"
#include "workspace/ActiveImageWindow.h"

#include <QLabel>

// Global handle to the monitor; the QPointer reads null once the window is destroyed.
QPointer<TF_Monitor> F_Monitor;

TF_Monitor::TF_Monitor(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("F_Monitor"));
    giveWayToQuestions(this);
    resize(254, 169);
    L_SmoothDraw = new QLabel(QStringLiteral("***"), this);
    L_SmoothDraw->setGeometry(8, 8, 238, 16);
    L_FillMeasurements = new QLabel(QStringLiteral("***"), this);
    L_FillMeasurements->setGeometry(8, 32, 238, 16);

    // Each viewChanged notice from the active image window counts as one smooth draw.
    connect(&ActiveImageWindow::instance(), &ActiveImageWindow::viewChanged, this, [this] { SmoothDraw(); });
}

void TF_Monitor::SmoothDraw()
{
    // The running count is shown after the label, such as "SmoothDraw3" after three notices.
    ++iSmoothDraw;
    L_SmoothDraw->setText(QStringLiteral("SmoothDraw") + QString::number(iSmoothDraw));
}
