/*
 * A frameless, always-on-top tool window at fixed pixel positions, with an icon, a bold operation
 * line, an item line, an eight-step bar and Cancel. A loop on the GUI thread shows the box, calls
 * DoStep once per item and polls Tag. Cancel or Escape sets Tag to TagCancelled. Each show made by
 * the program resets Tag to 0 and centres the box over the main window. F_Progress holds the box
 * the program uses.
 */
#include "controls/TF_Progress.h"

#include "platform/Dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

// A QPointer, so the global becomes null if the box is deleted.
QPointer<TF_Progress> F_Progress;

TF_Progress::TF_Progress(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    giveWayToQuestions(this);
    setFixedSize(498, 100);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    I_JEX = new QLabel(this);
    I_JEX->setGeometry(12, 12, 32, 32);
    QIcon icon = QApplication::windowIcon();
    // Without an application icon, the style's computer icon is shown instead.
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    I_JEX->setPixmap(icon.pixmap(32, 32));

    L_1 = new QLabel(this);
    L_1->setGeometry(56, 10, 430, 18);
    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setPixelSize(11);
    bold.setBold(true);
    L_1->setFont(bold);

    L_2 = new QLabel(this);
    L_2->setGeometry(56, 30, 430, 18);
    QFont plain(QStringLiteral("DejaVu Sans"));
    plain.setPixelSize(11);
    L_2->setFont(plain);

    PB = new QProgressBar(this);
    PB->setGeometry(12, 52, 474, 14);
    PB->setTextVisible(false);
    // Smooth bar, gradient from $C08000 to sky blue ($F0CAA6).
    PB->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid #A0A0A0; background: white; }"
        "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
        " stop:0 #0080C0, stop:1 #A6CAF0); }"));
    // The bar starts one step in, so it is never empty while shown; seven DoStep calls fill it.
    PB->setRange(0, 8);
    PB->setValue(1);

    B_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    B_Cancel->setGeometry(411, 72, 75, 23);
    B_Cancel->setFont(plain);
    connect(B_Cancel, &QPushButton::clicked, this, &TF_Progress::B_CancelClick);
}

void TF_Progress::DoStep()
{
    // A bar already at its end stays there.
    PB->setValue(PB->value() + 1);
    QCoreApplication::processEvents();
}

void TF_Progress::B_CancelClick()
{
    // Only the flag is set: the box stays shown, and the loop decides when to stop and hide it.
    Tag = TagCancelled;
}

void TF_Progress::showEvent(QShowEvent* event)
{
    // A window manager restoring the box is no new run.
    if (!event->spontaneous()) {
        // Clears a Cancel left over from the previous run, which would otherwise stop the next run
        // at its first poll.
        Tag = 0;
        placeOverMainWindow();
    }
    QWidget::showEvent(event);
}

void TF_Progress::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape goes through the button, so it reaches B_CancelClick the same way a click does;
        // Escape with any modifier is passed on.
        B_Cancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TF_Progress::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TF_Progress::placeOverMainWindow()
{
    // The box is made for the main window; without one it centres on the active window.
    QWidget* over = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    QRect area;
    // A hidden window, or none, falls back to the primary screen's free area; with no screen at
    // all, the box stays where it is.
    if (over && over->isVisible())
        area = over->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    else
        return;
    // For example, an area 1920 wide starting at x 0 puts the box's left edge at 960 - 249 = 711.
    move(area.center() - QPoint(width() / 2, height() / 2));
}
