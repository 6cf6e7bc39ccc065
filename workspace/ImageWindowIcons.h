// The pictures of the image windows' commands and of the link's reference and sample marks, drawn
// in code so that every window has them without the main window.
#pragma once

#include <QIcon>
#include <QList>

// The picture at `index` of the image windows' image list; none for a place without one.
QIcon ImageWindowGlyph(int index);
// The whole list, 16 places.
const QList<QIcon>& ImageWindowIcons();
