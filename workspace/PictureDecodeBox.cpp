// Progress box and Cancel over a picture decode.
#include "workspace/PictureDecodeBox.h"

#include "controls/TF_Progress.h"
#include "platform/Delphi.h"
#include "platform/ShownText.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

PictureDecodeBox::PictureDecodeBox(QWidget* window, const QString& fileName)
    : m_window(window)
    , m_fileName(fileName)
{
    if (window)
        window->installEventFilter(this);
}

PictureDecodeBox::~PictureDecodeBox()
{
    if (m_window)
        m_window->removeEventFilter(this);
    // A close stops the load the picture belongs to as well, at its next look at the box.
    if (m_closeAsked) {
        TF_Progress* box = m_box ? m_box.data() : F_Progress.data();
        if (box && box->isVisible())
            box->Tag = TF_Progress::TagCancelled;
    }
    if (m_box) {
        m_box->PB->setRange(m_minimum, m_maximum);
        m_box->PB->setValue(m_value);
        m_box->L_1->setText(m_title);
        m_box->L_2->setText(m_text);
        m_box->B_Cancel->setEnabled(m_cancelEnabled);
        m_box->B_Cancel->setVisible(m_cancelShown);
        // A Cancel that stopped this picture is used up; a running load goes on with the next
        // part. One pressed before, or a close, still stops the load.
        if (m_stopAsked && !m_closeAsked && m_tagBefore != TF_Progress::TagCancelled)
            m_box->Tag = 0;
        if (!m_wasVisible)
            m_box->hide();
    }
    if (m_closeAsked && m_window) {
        QPointer<QWidget> window = m_window;
        QTimer::singleShot(0, window, [window] {
            if (window)
                window->close();
        });
    }
}

void PictureDecodeBox::takeBox()
{
    if (!F_Progress)
        return;
    m_box = F_Progress;
    m_wasVisible = m_box->isVisible();
    m_title = m_box->L_1->text();
    m_text = m_box->L_2->text();
    m_minimum = m_box->PB->minimum();
    m_maximum = m_box->PB->maximum();
    m_value = m_box->PB->value();
    m_cancelShown = !m_box->B_Cancel->isHidden();
    m_cancelEnabled = m_box->B_Cancel->isEnabled();
    if (!m_wasVisible)
        m_box->L_1->setText(QStringLiteral("Loading..."));
    m_box->L_2->setText(QStringLiteral("Reading image ") + ShownText(ExtractFileName(m_fileName)));
    m_box->PB->setRange(0, PictureDecodeControl::Steps);
    m_box->PB->setValue(0);
    m_box->B_Cancel->setEnabled(true);
    m_box->B_Cancel->show();
    if (!m_wasVisible)
        m_box->show(); // clears the flag
    m_tagBefore = m_box->Tag;
}

bool PictureDecodeBox::step(int progress)
{
    if (!m_box)
        takeBox();
    if (m_box)
        m_box->PB->setValue(progress);
    if (m_closeAsked || (m_box && m_box->Tag == TF_Progress::TagCancelled))
        m_stopAsked = true;
    return m_stopAsked;
}

bool PictureDecodeBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // The window's pixels are being filled: it goes when the decode has stopped.
        event->ignore();
        m_closeAsked = true;
        return true;
    }
    return QObject::eventFilter(watched, event);
}
