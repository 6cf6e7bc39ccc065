// A project that fills every field the project file keeps, and pictures with detail for JPEG to
// lose, for the tests of the project file and of the windows that read it.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class ProjectDocument;
class TFastDIB;

namespace testhelpers {

// A 24-bit picture with detail in every channel, so JPEG has something to lose.
void fillPattern(TFastDIB& dib, int w, int h);

// Base64 of a small JPEG of that pattern, for hand-written project files.
QByteArray jpegBase64(int w, int h);

// Two images (scan.png, written into `folder`, and an embedded picture whose file is gone), two
// paths with points, sapwood and comments, arrows and rectangles on both paths, an anchor line,
// notes, a resolution and a view (zoom 20, scrolled 300 down), with texts XML must escape and
// letters outside the ANSI code page. Turns SettingRALVisible on, which the file keeps too.
std::unique_ptr<ProjectDocument> fullProject(const QString& folder);

} // namespace testhelpers
