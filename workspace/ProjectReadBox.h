// The progress box over a project file read away from the window's thread (a .jex4 read, a .jex
// import), with its Cancel. After a moment it shows how far the read is through the file; while
// one of the project's pictures takes a moment itself, it shows that picture, and Cancel then
// stops the picture alone.
#pragma once

#include "project/PictureDecode.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <functional>

class TF_Progress;

class ProjectReadBox : public PictureDecodeView {
public:
    // For the read of `fileName` on this thread while it lives, `title` the box's first line.
    // `gone`, when given, says that the read is no longer wanted (what it was for went, or the
    // program closes): the read stops.
    ProjectReadBox(const QString& title, const QString& fileName, std::function<bool()> gone = {});
    ~ProjectReadBox() override;

    bool step(int progress) override;
    bool look(PictureDecodeControl& control) override;

    // The read is about to ask the user something: the box shows at once, below the question.
    void showNow();
    // The read has ended: the box goes, and what is said next stands alone.
    void hide();

private:
    void takeBox();

    QString m_title;
    QString m_fileName;
    std::function<bool()> m_gone;
    QPointer<TF_Progress> m_box; // set once the box shows this read
    bool m_wasVisible = false;
    bool m_ended = false;
    quint64 m_picture = 0;    // the inner decode last seen, 0 none
    QElapsedTimer m_pictureSince;
};
