// The progress box over a picture that decodes for an image window, with its Cancel. The window
// cannot close under the decode: closing it cancels the decode and closes it once that has ended.
#pragma once

#include "project/PictureDecode.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class TF_Progress;

class PictureDecodeBox : public QObject, public PictureDecodeView {
public:
    // For decodes on this thread while it lives; `window` is the one the picture goes to.
    PictureDecodeBox(QWidget* window, const QString& fileName);
    ~PictureDecodeBox() override;

    bool step(int progress) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeBox();

    QPointer<QWidget> m_window;
    QString m_fileName;
    QPointer<TF_Progress> m_box; // set once the box shows this decode
    // What the box showed before, given back afterwards.
    bool m_wasVisible = false;
    QString m_title, m_text;
    int m_minimum = 0, m_maximum = 0, m_value = 0;
    bool m_cancelShown = true, m_cancelEnabled = true;
    int m_tagBefore = 0;

    bool m_closeAsked = false;
    bool m_stopAsked = false;
};
