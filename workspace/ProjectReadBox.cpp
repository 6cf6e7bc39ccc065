// Progress box and Cancel over a project file's read.
#include "workspace/ProjectReadBox.h"

#include "controls/TF_Progress.h"
#include "platform/Delphi.h"
#include "platform/ShownText.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <utility>

namespace {

// A picture that decodes this long shows instead of the read: a box that switched for every
// small picture would only flicker.
constexpr qint64 PictureQuietMs = 200;

} // namespace

ProjectReadBox::ProjectReadBox(const QString& title, const QString& fileName, std::function<bool()> gone)
    : m_title(title)
    , m_fileName(fileName)
    , m_gone(std::move(gone))
{
}

ProjectReadBox::~ProjectReadBox()
{
    hide();
}

void ProjectReadBox::takeBox()
{
    if (m_box || m_ended || !F_Progress)
        return;
    m_box = F_Progress;
    m_wasVisible = m_box->isVisible();
    m_box->L_1->setText(m_title);
    m_box->L_2->clear();
    m_box->PB->setRange(0, PictureDecodeControl::Steps);
    m_box->PB->setValue(0);
    m_box->B_Cancel->setEnabled(true);
    m_box->B_Cancel->show();
    m_box->Tag = 0; // a box already on screen gets no show event to clear an old cancel
    m_box->show();
}

void ProjectReadBox::showNow()
{
    takeBox();
}

void ProjectReadBox::hide()
{
    m_ended = true;
    if (m_box && !m_wasVisible)
        m_box->hide();
    m_box = nullptr;
}

bool ProjectReadBox::step(int)
{
    return m_gone && m_gone();
}

bool ProjectReadBox::look(PictureDecodeControl& control)
{
    if (m_gone && m_gone())
        return true;
    // A decode of this thread's own that has no box of its own is not this read's.
    if (control.name() != m_fileName || m_ended)
        return false;
    takeBox();
    if (!m_box)
        return false;
    const PictureDecodeControl::Inner picture = control.inner();
    if (picture.serial != m_picture) {
        m_picture = picture.serial;
        m_pictureSince.start();
    }
    const bool showsPicture = picture.serial != 0 && m_pictureSince.elapsed() >= PictureQuietMs;
    if (showsPicture) {
        m_box->L_2->setText(QStringLiteral("Reading image ") + ShownText(ExtractFileName(picture.name)));
        m_box->PB->setValue(picture.progress);
    } else {
        m_box->L_2->setText(ShownText(control.text()));
        m_box->PB->setValue(control.progress());
    }
    if (m_box->Tag != TF_Progress::TagCancelled)
        return false;
    if (!showsPicture)
        return true;
    // A Cancel while a picture shows stops that picture: it is left out as a repair, and the read
    // goes on with the next part.
    control.stopInner(picture.serial);
    m_box->Tag = 0;
    return false;
}
