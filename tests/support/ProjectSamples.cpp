// The sample project and pictures of the project-file tests.
#include "support/ProjectSamples.h"

#include "image/FastJPG.h"
#include "image/TFastDIB.h"
#include "project/JEX4_Objects.h"
#include "project/PathDistances.h"
#include "project/ProjectDocument.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "support/ProjectObjects.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace testhelpers {

// Each pixel's three TFColor components, in TFColor's order, are x*4+y, the low byte of x*y, and
// 255-y*3, all wrapped to a byte. For example, x=10, y=5 gives 45, 50, 240, and y=90 wraps the
// last one to 241.
void fillPattern(TFastDIB& dib, int w, int h)
{
    dib.SetSize(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dib.Pixels24[y][x] = TFColor{quint8(x * 4 + y), quint8((x * y) & 0xFF), quint8(255 - y * 3)};
}

// The JPEG is written at quality 90 into a buffer over `jpeg`. A nonzero result fails the test
// without stopping it, and the Base64 of whatever was written is still returned.
QByteArray jpegBase64(int w, int h)
{
    TFastDIB dib;
    fillPattern(dib, w, h);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(SaveJPGStream(&dib, &buffer, 90), 0);
    return jpeg.toBase64();
}

std::unique_ptr<ProjectDocument> fullProject(const QString& folder)
{
    const QDir dir(folder);
    auto doc = std::make_unique<ProjectDocument>();
    doc->setStartResolution(2400);
    doc->Project->Name = QStringLiteral("Core & <\"oak\"> Дуб");
    doc->Project->Notes = QStringLiteral("{\\rtf1 caf\\'e9 notes}");
    SettingRALVisible = true;

    // scan.png is a single colour, and saving it is checked, so the first image's file really
    // exists in `folder`.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 150, 100));
    EXPECT_TRUE(picture.save(dir.filePath(QStringLiteral("scan.png"))));
    auto onFile = std::make_unique<TStitchObject>();
    onFile->filename = dir.filePath(QStringLiteral("scan.png"));
    onFile->x = 64;
    onFile->y = 1000;
    onFile->DropBorder = 2;
    onFile->Visible = true;
    doc->StitchList.push_back(std::move(onFile));

    // Its file name points at nothing. Its pixels exist only in FD, at the 64 x 48 that Width and
    // Height repeat.
    auto embedded = std::make_unique<TStitchObject>();
    embedded->filename = dir.filePath(QStringLiteral("gone.jpg")); // no such file
    embedded->Embedded = true;
    embedded->Loaded = true;
    embedded->Visible = false;
    embedded->DropBorder = 7;
    fillPattern(*embedded->FD, 64, 48);
    embedded->Width = 64;
    embedded->Height = 48;
    doc->StitchList.push_back(std::move(embedded));

    // The names and comments mix letters outside Latin-1 with &, <, > and quotes. The first
    // comment also holds a CR LF and a tab.
    TPath* p1 = addPath(*doc, QStringLiteral("Пробa & <1>"), QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    p1->Comment = QStringLiteral("said \"no\" & left\r\nsecond line\tend");
    p1->visible = true;
    p1->expanded = false;
    p1->Pith = true;
    // The first index point gets two measurements, one of them sapwood, and the second gets one.
    // This gives the path points with and without comments and sapwood.
    TIndex* i1 = addIndex(*p1, {10, 20}, QStringLiteral("start"));
    addMeasurement(*i1, {30, 20}, QStringLiteral("late"), true);
    addMeasurement(*i1, {50, 21});
    TIndex* i2 = addIndex(*p1, {100, 22}, QString(), true);
    addMeasurement(*i2, {120, 22}, QStringLiteral("crack <x>"));

    TPath* p2 = addPath(*doc, QStringLiteral("Second"), QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"));
    p2->visible = false;
    p2->expanded = true;
    TIndex* j1 = addIndex(*p2, {5, 5});
    addMeasurement(*j1, {15, 6}, QString(), true);

    auto arrow = std::make_unique<TArrow>();
    arrow->Name = QStringLiteral("Arrow & co");
    arrow->x1 = {1, 2};
    // A negative x and a large y together with the small x1.
    arrow->x2 = {-3, 40000};
    arrow->Color = 0x00FFFF;
    arrow->Width = 4;
    arrow->TipWidth = 12;
    arrow->BaseWidth = 9;
    arrow->TipType = 3;
    arrow->BaseType = 1;
    arrow->caption = QStringLiteral("крack \"here\"");
    // The drawings are split between the paths: the arrow and the hollow rectangle go on p1, and
    // the filled rectangle on p2.
    arrow->Path = p1;
    doc->DrawList.push_back(std::move(arrow));
    auto filled = std::make_unique<TRectangle>();
    filled->Name = QStringLiteral("Rectangle");
    filled->x1 = {7, 8};
    filled->x2 = {70, 80};
    filled->PColor = 0x0000FF;
    filled->BColor = 0x123456;
    filled->PWidth = 3;
    filled->Transparent = false;
    filled->Path = p2;
    doc->DrawList.push_back(std::move(filled));
    auto hollow = std::make_unique<TRectangle>();
    hollow->Name = QStringLiteral("Hollow");
    // x1 is left at its default, so only x2 is set.
    hollow->x2 = {5, 5};
    hollow->Transparent = true;
    hollow->PWidth = 1;
    hollow->Path = p1;
    doc->DrawList.push_back(std::move(hollow));

    // The anchor point links back to the line the document owns, as the list it goes into.
    auto anchor = std::make_unique<TAnchorPoint>();
    anchor->Pos = {3, 3};
    anchor->AnchorLine = doc->AnchorLine.get();
    doc->AnchorLine->AnchorPoints.push_back(std::move(anchor));

    // Once every point is in place, each path's measurements are counted and its distances
    // recomputed over the whole path. This goes beyond the per-point work done as the points were
    // added.
    for (const auto& p : doc->PathList) {
        ProjectDocument::countMeasurements(p.get());
        RecomputeDistances(p.get());
    }
    // p2 becomes the current path. Zoom and scroll give the view that the header promises.
    doc->setCurrentPath(p2);
    doc->Zoom = 20;
    doc->ScrollY = 300;
    return doc;
}

} // namespace testhelpers
