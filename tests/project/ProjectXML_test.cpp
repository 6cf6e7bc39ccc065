// Project file .jex4 on a bare document: round trips through the writer and the reader, the exact
// document, embedded pictures across repeated saves, damaged and hostile files and failed saves.
// What a window adds to a read (the progress box, the questions about missing images, the tree)
// is tested with the window, in tests/workspace/ProjectWindowIO_test.cpp.
#include "project/ProjectXML.h"

#include "image/FastJPG.h"
#include "image/TFastDIB.h"
#include "platform/Cp1252.h"
#include "platform/Delphi.h"
#include "platform/FakeDialogs.h"
#include "platform/Memory.h"
#include "project/ErrorLog.h"
#include "project/Helpers.h"
#include "project/JEX4_Objects.h"
#include "project/PathDistances.h"
#include "project/PictureDecode.h"
#include "project/ProjectDocument.h"
#include "project/ProjectIO.h"
#include "project/Settings.h"
#include "project/TJEXProject.h"
#include "project/TStitchObject.h"
#include "support/FolderTest.h"
#include "support/HeldDecode.h"
#include "support/PermissionsBind.h"
#include "support/ProjectObjects.h"
#include "support/ProjectSamples.h"
#include "support/QStringPrinter.h"
#include "support/TestHelpers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QXmlStreamWriter>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <memory>
#include <ostream>

namespace {

using testhelpers::addIndex;
using testhelpers::addMeasurement;
using testhelpers::addPath;
using testhelpers::fileBytes;
using testhelpers::fillPattern;
using testhelpers::jpegBase64;
using testhelpers::writeFileBytes;

// Gives the tests the fake dialogs object that records boxes. Precondition: the object installed
// as dialogs() must be a FakeDialogs, as the setDialogs calls in this file install. The
// static_cast does not check this.
FakeDialogs& fakeProjectXML()
{
    return static_cast<FakeDialogs&>(dialogs());
}

// Index of the first differing pixel as "row r, column c: a vs b", or empty when equal.
QString firstDifference(const TFastDIB& a, const TFastDIB& b)
{
    // Sizes are compared first, so the pixel loop below can index both pictures with a's width and
    // height. A 64 x 48 picture against a 64 x 47 one gives "sizes 64x48 vs 64x47" and never
    // reaches the loop.
    if (a.Info.Header.Width != b.Info.Header.Width || a.AbsHeight != b.AbsHeight)
        return QStringLiteral("sizes %1x%2 vs %3x%4").arg(a.Info.Header.Width).arg(a.AbsHeight).arg(b.Info.Header.Width).arg(b.AbsHeight);
    // Scans row by row, left to right, and reports only the first pixel whose blue, green or red
    // channel differs. Tests can then print one readable place instead of thousands of failures.
    for (int y = 0; y < a.AbsHeight; ++y)
        for (int x = 0; x < a.Info.Header.Width; ++x) {
            const TFColor p = a.Pixels24[y][x];
            const TFColor q = b.Pixels24[y][x];
            if (p.b != q.b || p.g != q.g || p.r != q.r)
                return QStringLiteral("row %1, column %2: (%3,%4,%5) vs (%6,%7,%8)")
                    .arg(y).arg(x).arg(p.b).arg(p.g).arg(p.r).arg(q.b).arg(q.g).arg(q.r);
        }
    // An empty string means equal pictures, so callers compare the result with QString() and see
    // the difference in the failure message.
    return QString();
}

// The Base64 text of each picture section, in document order.
QStringList pictureSections(const QByteArray& document)
{
    QStringList sections;
    // The pattern is non-greedy, so each match stops at the first "]]>" and two sections never
    // merge. DotMatchesEverythingOption lets a section that holds line breaks still match. The
    // object is static, so it is compiled only once.
    static const QRegularExpression cdata(QStringLiteral("<!\\[CDATA\\[(.*?)\\]\\]>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // The whole file is read as UTF-8 and matched left to right, so the list follows document
    // order: the first embedded image's text comes first.
    for (auto it = cdata.globalMatch(QString::fromUtf8(document)); it.hasNext();)
        sections << it.next().captured(1);
    return sections;
}

// Turns a section's Base64 back into JPEG bytes and decodes them into a new picture. A decode
// failure is only a non-fatal expectation carrying the decoder's message, and the picture is still
// returned. A later firstDifference then reports the size mismatch rather than crashing.
std::unique_ptr<TFastDIB> decodeSection(const QString& base64)
{
    auto dib = std::make_unique<TFastDIB>();
    TFastJPG jpg;
    jpg.AttachImage(dib.get());
    const QByteArray jpeg = QByteArray::fromBase64(base64.toLatin1());
    // LoadMem returns 0 on success. Any other value fails the test here with lastError's text.
    EXPECT_EQ(jpg.LoadMem(reinterpret_cast<const quint8*>(jpeg.constData()), jpeg.size()), 0) << jpg.lastError().toStdString();
    return dib;
}

// Plain hooks but for the view they name, as a window's hooks name the window: the objects drawn
// on the document read belong to it.
class ViewNamingHooks : public ProjectIOHooks {
public:
    // Returns the address of the member below. expectSameProject checks that each draw object read
    // through these hooks has its MDIForm pointing at exactly this object.
    QObject* view() override { return &shown; }
    QObject shown;
};

// Gives the position of a path in the document's list, or -1 when the pointer is null or not one
// of its paths. Draw objects of two different documents can then be compared by where their path
// stands, since the pointers themselves always differ.
int pathIndexOf(const ProjectDocument& doc, const TPath* p)
{
    for (size_t i = 0; i < doc.PathList.size(); ++i)
        if (doc.PathList[i].get() == p)
            return int(i);
    return -1;
}

// Fixture for the writer and reader on a bare document. Its base gives fresh settings for each
// test, and it supplies the file() and dir used below for files in a temporary folder.
class ProjectXMLTest : public testhelpers::FreshSettingsTest {
protected:
    // A document as a user leaves a window: without the empty path every new window starts with.
    static std::unique_ptr<ProjectDocument> newDocument() { return std::make_unique<ProjectDocument>(); }

    // The sample project from the test support, with its picture files placed under this test's
    // folder.
    std::unique_ptr<ProjectDocument> fullProject() const { return testhelpers::fullProject(dir.path()); }

    // Compares the fields a point keeps in the file. distance uses EXPECT_DOUBLE_EQ, so a value
    // written as text and read back may differ in its last bits. The name is streamed so a failure
    // says which point.
    static void expectSamePoints(const TJEXObject& a, const TJEXObject& b)
    {
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(a.Comment, b.Comment);
        EXPECT_EQ(a.Pos, b.Pos);
        EXPECT_EQ(a.SapWood, b.SapWood);
        EXPECT_DOUBLE_EQ(a.distance, b.distance) << a.Name.toStdString();
    }

    // `view`: the one the hooks that read `b` named.
    static void expectSameProject(const ProjectDocument& a, const ProjectDocument& b, const QObject* view)
    {
        EXPECT_EQ(a.DPI, b.DPI);
        EXPECT_EQ(a.Zoom, b.Zoom);
        EXPECT_EQ(a.Project->Name, b.Project->Name);
        EXPECT_EQ(a.Project->Notes, b.Project->Notes);
        // ASSERT on each list size stops the comparison before the loops below could index past
        // the shorter list.
        ASSERT_EQ(a.StitchList.size(), b.StitchList.size());
        for (size_t i = 0; i < a.StitchList.size(); ++i) {
            const TStitchObject& p = *a.StitchList[i];
            const TStitchObject& q = *b.StitchList[i];
            EXPECT_EQ(p.filename, q.filename) << i;
            EXPECT_EQ(p.x, q.x) << i;
            EXPECT_EQ(p.y, q.y) << i;
            EXPECT_EQ(p.DropBorder, q.DropBorder) << i;
            EXPECT_EQ(p.Visible, q.Visible) << i;
            EXPECT_EQ(p.Embedded, q.Embedded) << i;
        }
        ASSERT_EQ(a.PathList.size(), b.PathList.size());
        for (size_t i = 0; i < a.PathList.size(); ++i) {
            const TPath& p = *a.PathList[i];
            const TPath& q = *b.PathList[i];
            EXPECT_EQ(p.Name, q.Name);
            EXPECT_EQ(p.Comment, q.Comment);
            EXPECT_EQ(p.visible, q.visible);
            EXPECT_EQ(p.expanded, q.expanded);
            EXPECT_EQ(p.Pith, q.Pith);
            EXPECT_EQ(p.GUID, q.GUID);
            ASSERT_EQ(p.ObjectList.size(), q.ObjectList.size());
            for (size_t j = 0; j < p.ObjectList.size(); ++j) {
                const TIndex& pi = *p.ObjectList[j];
                const TIndex& qi = *q.ObjectList[j];
                expectSamePoints(pi, qi);
                // Checks the back-pointers the reader sets. Each index point must point at the
                // path that holds it, and each measurement at both its path and its index point.
                EXPECT_EQ(qi.Path.get(), &q);
                ASSERT_EQ(pi.ObjectList.size(), qi.ObjectList.size());
                for (size_t k = 0; k < pi.ObjectList.size(); ++k) {
                    expectSamePoints(*pi.ObjectList[k], *qi.ObjectList[k]);
                    EXPECT_EQ(qi.ObjectList[k]->Path.get(), &q);
                    EXPECT_EQ(qi.ObjectList[k]->Index.get(), &qi);
                }
            }
        }
        // The file keeps draw objects under their paths: they come back grouped by path.
        std::vector<const TDrawObject*> stored;
        // Builds the order the file gives. Paths form the outer loop and draw objects the inner
        // one, so objects come back grouped under their paths. Objects of a whose Path is none of
        // a's paths are left out, as the writer leaves them out.
        for (const auto& path : a.PathList)
            for (const auto& object : a.DrawList)
                if (object->Path.get() == path.get())
                    stored.push_back(object.get());
        ASSERT_EQ(stored.size(), b.DrawList.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            const TDrawObject& p = *stored[i];
            const TDrawObject& q = *b.DrawList[i];
            EXPECT_EQ(p.Name, q.Name);
            // Path pointers differ between the two documents, so the path's position in each list
            // is compared instead. For example, an object under the second path gives 1 on both
            // sides.
            EXPECT_EQ(pathIndexOf(a, p.Path), pathIndexOf(b, q.Path)) << i;
            // `view` may be nullptr when the reading hooks name no view, as in the reads away from
            // the window's thread.
            EXPECT_EQ(q.MDIForm.data(), view);
            // Only arrows and rectangles are expected. Anything else fails the ASSERT in the else
            // branch, because the rectangle cast gives null.
            if (auto* pa = dynamic_cast<const TArrow*>(&p)) {
                auto* qa = dynamic_cast<const TArrow*>(&q);
                ASSERT_TRUE(qa) << i;
                EXPECT_EQ(pa->x1, qa->x1);
                EXPECT_EQ(pa->x2, qa->x2);
                EXPECT_EQ(pa->Color, qa->Color);
                EXPECT_EQ(pa->Width, qa->Width);
                EXPECT_EQ(pa->TipWidth, qa->TipWidth);
                EXPECT_EQ(pa->BaseWidth, qa->BaseWidth);
                EXPECT_EQ(pa->TipType, qa->TipType);
                EXPECT_EQ(pa->BaseType, qa->BaseType);
                EXPECT_EQ(pa->caption, qa->caption);
            } else {
                auto* pr = dynamic_cast<const TRectangle*>(&p);
                auto* qr = dynamic_cast<const TRectangle*>(&q);
                ASSERT_TRUE(pr && qr) << i;
                EXPECT_EQ(pr->x1, qr->x1);
                EXPECT_EQ(pr->x2, qr->x2);
                EXPECT_EQ(pr->PColor, qr->PColor);
                EXPECT_EQ(pr->BColor, qr->BColor);
                EXPECT_EQ(pr->PWidth, qr->PWidth);
                EXPECT_EQ(pr->Transparent, qr->Transparent);
            }
        }
    }

    // Plain hooks with no view, used by every save and by the reads that need no window.
    ProjectIOHooks hooks;
};

// ---- round trips --------------------------------------------------------------------------------

TEST_F(ProjectXMLTest, SavedProjectReadsBackWithEveryStoredField)
{
    auto source = fullProject();
    const QString name = file(QStringLiteral("full.jex4"));
    // Set before the save so that the expectation after it shows the writer clears the unsaved
    // mark on success.
    source->Project->Changed = true;
    ASSERT_EQ(SaveProjectXML(*source, name, hooks), 0);
    EXPECT_FALSE(source->Project->Changed);

    // Cleared after the save, so that reading true back proves the file carries the setting and
    // the reader sets it program-wide.
    SettingRALVisible = false;
    auto loaded = newDocument();
    ViewNamingHooks reading;
    QStringList notes;
    // notes gathers the reader's complaints. A sound file must give none, and the message prints
    // them if it does.
    ASSERT_EQ(LoadProjectXML(*loaded, name, reading, &notes), ProjectRead) << notes.join('\n').toStdString();
    EXPECT_TRUE(notes.isEmpty());
    // No box may appear on a sound read. The message lists any box texts that were shown.
    EXPECT_TRUE(fakeProjectXML().shown().isEmpty()) << fakeProjectXML().shownTexts().join('\n').toStdString();

    expectSameProject(*source, *loaded, &reading.shown);
    EXPECT_EQ(loaded->Project->Filename, name);
    EXPECT_TRUE(SettingRALVisible);
    EXPECT_EQ(loaded->ScrollY, 300);
    EXPECT_EQ(loaded->AnchorLine->Count(), 0) << "the anchor line is not part of the file";
    // After a read, the current path is the last one read and the current index point is that
    // path's last index point.
    EXPECT_EQ(loaded->CurrentPath.get(), loaded->PathList.back().get());
    EXPECT_EQ(loaded->CurrentIndex.get(), loaded->PathList.back()->ObjectList.back().get());
    // The embedded picture came back with its size and without the drop border cut off.
    const TStitchObject& so = *loaded->StitchList[1];
    EXPECT_EQ(so.Width, 64);
    EXPECT_EQ(so.Height, 48);
    EXPECT_TRUE(so.Loaded);
}

TEST_F(ProjectXMLTest, WriterWritesTheDocumentInItsFixedForm)
{
    auto doc = newDocument();
    doc->Project->Name = QStringLiteral("P & Q");
    doc->Project->Notes = QString::fromUtf8("{\\rtf1 caf\xC3\xA9}"); // é is 0xE9 in the ANSI code page
    // Written as RALVisible="false" in the expected text below.
    SettingRALVisible = false;
    auto so = std::make_unique<TStitchObject>();
    so->filename = file(QStringLiteral("core.jpg"));
    so->x = 3;
    so->y = 4;
    so->DropBorder = 5;
    so->Visible = true;
    doc->StitchList.push_back(std::move(so));
    // The GUID is passed in fixed, so the expected document can spell it out.
    TPath* p = addPath(*doc, QStringLiteral("Path 1"), QStringLiteral("{0DDBA11C-0000-4000-8000-000000000001}"));
    p->expanded = false;
    TIndex* i = addIndex(*p, {10, 20});
    addMeasurement(*i, {13, 24}, QStringLiteral("<late>"), true);
    // countMeasurements names the points "Index 1" and "M 1". RecomputeDistances then measures the
    // measurement from the index point: (10,20) to (13,24) is 3 across and 4 down, a distance of
    // 5, which is the Distance="5" below.
    ProjectDocument::countMeasurements(p);
    RecomputeDistances(p);
    auto arrow = std::make_unique<TArrow>();
    arrow->Name = QStringLiteral("Arrow");
    arrow->x1 = {1, 2};
    arrow->x2 = {3, 4};
    arrow->Color = 65535;
    arrow->Width = 3;
    arrow->TipWidth = 10;
    arrow->BaseWidth = 10;
    arrow->TipType = 3;
    arrow->caption = QStringLiteral("a\"b");
    // Kept under the path, so it is written inside that path's element, ahead of the index points.
    arrow->Path = p;
    doc->DrawList.push_back(std::move(arrow));
    auto rect = std::make_unique<TRectangle>();
    rect->Name = QStringLiteral("Rectangle");
    rect->x1 = {5, 6};
    rect->x2 = {7, 8};
    rect->PColor = 255;
    rect->PWidth = 2;
    rect->Transparent = true;
    rect->Path = nullptr; // draw objects without a path are not stored
    doc->DrawList.push_back(std::move(rect));

    const QString name = file(QStringLiteral("small.jex4"));
    ASSERT_EQ(SaveProjectXML(*doc, name, hooks), 0);
    // The fixed form has no whitespace between elements and attributes in a set order. Name,
    // Comment and Caption carry &amp;, &lt;, &gt; and &quot; escapes. An image that is not
    // embedded closes itself with no picture section, and the document ends with one line break.
    const QString expected =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<JEX4><ProjectData Name=\"P &amp; Q\" Notes=\"e1xydGYxIGNhZul9\" Paths=\"1\" DPI=\"%1\" "
                       "Zoom=\"10\" CurXPos=\"0\" CurYPos=\"0\" RALVisible=\"false\" ImageCount=\"1\">"
                       "<Image Embedded=\"false\" FileName=\"%2\" XPos=\"3\" YPos=\"4\" DropBorder=\"5\" Visible=\"true\"/>"
                       "<Path Name=\"Path 1\" Comment=\"\" Visible=\"true\" Expanded=\"false\" Pith=\"false\" "
                       "GUID=\"{0DDBA11C-0000-4000-8000-000000000001}\">"
                       "<DrawObject Name=\"Arrow\" Type=\"1\" x1x=\"1\" x1y=\"2\" x2x=\"3\" x2y=\"4\" Color=\"65535\" "
                       "Width=\"3\" TipWidth=\"10\" BaseWidth=\"10\" TipType=\"3\" BaseType=\"0\" Caption=\"a&quot;b\"/>"
                       "<Index Name=\"Index 1\" Comment=\"\" XPOS=\"10\" YPOS=\"20\" Distance=\"0\" SW=\"false\">"
                       "<Measurement Name=\"M 1\" Comment=\"&lt;late&gt;\" XPOS=\"13\" YPOS=\"24\" Distance=\"5\" SW=\"true\"/>"
                       "</Index></Path></ProjectData></JEX4>\n")
            .arg(doc->DPI)
            .arg(file(QStringLiteral("core.jpg")));
    // The whole file is compared as one string. A single changed attribute or space fails the
    // test.
    EXPECT_EQ(QString::fromUtf8(fileBytes(name)), expected);
}

// The document as QXmlStreamWriter wrote it before the writer made its bytes itself, pictures
// embedded as the writer embeds them: kept here to hold the writer to the same bytes.
QByteArray streamWriterBytes(const ProjectDocument& doc)
{
    // Keeps only the characters XML 1.0 can carry: tab, line feed, carriage return, everything
    // from 0x20 up except U+FFFE and U+FFFF, and only whole surrogate pairs. For example "a",
    // 0x01, "b" becomes "ab", and a lone high surrogate is dropped.
    const auto text = [](const QString& s) {
        QString out;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s[i];
            // A high surrogate is kept only together with the low one right after it. The index
            // skips ahead so that the low half is not looked at again on its own.
            if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                out += c;
                out += s[++i];
            } else if (!c.isSurrogate()
                       && (c.unicode() >= 0x20 ? c.unicode() < 0xFFFE : (c == u'\t' || c == u'\n' || c == u'\r'))) {
                out += c;
            }
        }
        return out;
    };
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    const auto number = [](qint64 n) { return QString::number(n); };
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("JEX4"));
    xml.writeStartElement(QStringLiteral("ProjectData"));
    xml.writeAttribute(QStringLiteral("Name"), text(doc.Project->Name));
    // Notes are turned into ANSI code page bytes before Base64, matching what the reader decodes.
    xml.writeAttribute(QStringLiteral("Notes"), QString::fromLatin1(Cp1252::fromUnicode(doc.Project->Notes).toBase64()));
    xml.writeAttribute(QStringLiteral("Paths"), number(qint64(doc.PathList.size())));
    xml.writeAttribute(QStringLiteral("DPI"), number(doc.DPI));
    xml.writeAttribute(QStringLiteral("Zoom"), number(doc.Zoom));
    xml.writeAttribute(QStringLiteral("CurXPos"), number(doc.ScrollX));
    xml.writeAttribute(QStringLiteral("CurYPos"), number(doc.ScrollY));
    xml.writeAttribute(QStringLiteral("RALVisible"), flag(SettingRALVisible));
    xml.writeAttribute(QStringLiteral("ImageCount"), number(qint64(doc.StitchList.size())));
    for (const auto& so : doc.StitchList) {
        xml.writeStartElement(QStringLiteral("Image"));
        xml.writeAttribute(QStringLiteral("Embedded"), flag(so->Embedded));
        xml.writeAttribute(QStringLiteral("FileName"), text(so->filename));
        xml.writeAttribute(QStringLiteral("XPos"), number(so->x));
        xml.writeAttribute(QStringLiteral("YPos"), number(so->y));
        xml.writeAttribute(QStringLiteral("DropBorder"), number(so->DropBorder));
        xml.writeAttribute(QStringLiteral("Visible"), flag(so->Visible));
        if (so->Embedded) {
            // An image read from a project keeps its JPEG bytes in Kept.jpeg and writes them
            // unchanged. Only when that is empty is the picture encoded anew at quality 100, in
            // pieces, as the writer does.
            QByteArray jpeg = so->Kept.jpeg;
            if (jpeg.isEmpty()) {
                TFastJPG jpg;
                jpg.AttachImage(so->FD.get());
                jpg.Props.Quality = 100;
                EXPECT_EQ(jpg.SaveInPieces([&](const quint8* data, qint64 size) {
                    jpeg.append(reinterpret_cast<const char*>(data), size);
                    return true;
                }),
                          0);
            }
            // Writing empty characters makes the stream writer close the pending start tag with
            // '>'. The CDATA bytes written straight into the buffer next then land inside the
            // element and not within its tag.
            xml.writeCharacters(QString());
            // Written past the stream writer, so the Base64 text gets no escaping and the section
            // appears exactly as the writer lays it out.
            buffer.write("<![CDATA[" + jpeg.toBase64() + "]]>");
        }
        // An image that got a picture section ends with "</Image>". One without a section ends
        // with "/>", as in the fixed form above.
        xml.writeEndElement();
    }
    const auto point = [&](const QString& element, const TJEXObject& p) {
        xml.writeStartElement(element);
        xml.writeAttribute(QStringLiteral("Name"), text(p.Name));
        xml.writeAttribute(QStringLiteral("Comment"), text(p.Comment));
        xml.writeAttribute(QStringLiteral("XPOS"), number(p.Pos.x()));
        xml.writeAttribute(QStringLiteral("YPOS"), number(p.Pos.y()));
        // Distances use general format with 15 significant digits. A distance of 5 is written as
        // "5", as the fixed form above shows.
        xml.writeAttribute(QStringLiteral("Distance"), FloatToStrF(p.distance, ffGeneral, 15, 0));
        xml.writeAttribute(QStringLiteral("SW"), flag(p.SapWood));
    };
    const auto corners = [&](QPoint x1, QPoint x2) {
        xml.writeAttribute(QStringLiteral("x1x"), number(x1.x()));
        xml.writeAttribute(QStringLiteral("x1y"), number(x1.y()));
        xml.writeAttribute(QStringLiteral("x2x"), number(x2.x()));
        xml.writeAttribute(QStringLiteral("x2y"), number(x2.y()));
    };
    for (const auto& path : doc.PathList) {
        xml.writeStartElement(QStringLiteral("Path"));
        xml.writeAttribute(QStringLiteral("Name"), text(path->Name));
        xml.writeAttribute(QStringLiteral("Comment"), text(path->Comment));
        xml.writeAttribute(QStringLiteral("Visible"), flag(path->visible));
        xml.writeAttribute(QStringLiteral("Expanded"), flag(path->expanded));
        xml.writeAttribute(QStringLiteral("Pith"), flag(path->Pith));
        xml.writeAttribute(QStringLiteral("GUID"), text(path->GUID));
        // For each path, its draw objects are written first and then its index points. This is the
        // order the fixed form and the reader expect.
        for (const auto& object : doc.DrawList) {
            if (object->Path.get() != path.get())
                continue;
            xml.writeStartElement(QStringLiteral("DrawObject"));
            xml.writeAttribute(QStringLiteral("Name"), text(object->Name));
            if (auto* a = dynamic_cast<const TArrow*>(object.get())) {
                xml.writeAttribute(QStringLiteral("Type"), QStringLiteral("1"));
                corners(a->x1, a->x2);
                xml.writeAttribute(QStringLiteral("Color"), number(a->Color));
                xml.writeAttribute(QStringLiteral("Width"), number(a->Width));
                xml.writeAttribute(QStringLiteral("TipWidth"), number(a->TipWidth));
                xml.writeAttribute(QStringLiteral("BaseWidth"), number(a->BaseWidth));
                xml.writeAttribute(QStringLiteral("TipType"), number(a->TipType));
                xml.writeAttribute(QStringLiteral("BaseType"), number(a->BaseType));
                xml.writeAttribute(QStringLiteral("Caption"), text(a->caption));
            } else if (auto* r = dynamic_cast<const TRectangle*>(object.get())) {
                xml.writeAttribute(QStringLiteral("Type"), QStringLiteral("2"));
                corners(r->x1, r->x2);
                xml.writeAttribute(QStringLiteral("PColor"), number(r->PColor));
                xml.writeAttribute(QStringLiteral("BColor"), number(r->BColor));
                xml.writeAttribute(QStringLiteral("PWidth"), number(r->PWidth));
                xml.writeAttribute(QStringLiteral("Transparent"), flag(r->Transparent));
            }
            xml.writeEndElement();
        }
        for (const auto& index : path->ObjectList) {
            point(QStringLiteral("Index"), *index);
            // Each measurement point's element is ended right after its attributes, so it closes
            // itself. The index point's element is ended only after all of its measurements, so an
            // index point without any also closes itself.
            for (const auto& m : index->ObjectList) {
                point(QStringLiteral("Measurement"), *m);
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    // A writer error, such as writing after the document has ended, would fail here instead of
    // giving odd bytes.
    EXPECT_FALSE(xml.hasError());
    return buffer.data();
}

// Where two documents part, with the bytes around it.
std::string firstDifferingByte(const QByteArray& a, const QByteArray& b)
{
    // Walks the common prefix. The loop stops at the first differing byte or at the end of the
    // shorter document.
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    // Both documents were read to their end with no difference, so they are equal and the message
    // is empty.
    if (at == a.size() && at == b.size())
        return {};
    // Shows up to 40 bytes before the difference and 80 bytes from there, one line per document. A
    // difference at byte 100 shows bytes 60 to 139 of each.
    const qsizetype from = qMax<qsizetype>(0, at - 40);
    return "byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " / " + std::to_string(b.size()) + ":\n  "
           + a.mid(from, 80).toStdString() + "\n  " + b.mid(from, 80).toStdString();
}

// The writer makes its bytes itself; they are the bytes the toolkit's XML writer made, for every
// kind of attribute and text: escapes, line characters, letters beyond the ANSI code page and
// beyond 16 bits, characters XML cannot carry, texts longer than the writer's pieces with a pair
// of surrogates across a piece's end, extreme numbers, widths in both notations, pictures kept
// from a read and compressed anew, and paths and index points without points.
TEST_F(ProjectXMLTest, WrittenBytesAreThoseOfTheStreamWriter)
{
    // Gathers every awkward case in one text. It holds a low control character, the markup
    // characters, tab and line characters, a lone high surrogate followed by a letter and then a
    // lone low surrogate, the two noncharacters, DEL, the replacement character, a four-byte
    // letter, Cyrillic letters and é.
    const QString odd = QStringLiteral("a\x01<b>&\"c'\t\n\r") + QChar(0xD800) + QStringLiteral("d") + QChar(0xDC00)
                        + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0x7F) + QChar(0xFFFD) + QString::fromUtf8("\xF0\x9F\x8C\xB2 Дуб é ");
    // A pair of surrogates straddling every place the writer may cut a long text.
    QString longText;
    // The four-byte letter is added at every 997th step, so its pairs fall at shifting offsets
    // along the 70000 or so code units. Some pair then straddles wherever the writer cuts the
    // text.
    for (int i = 0; i < 70000; ++i)
        longText += i % 997 == 0 ? QString::fromUtf8("\xF0\x9F\x8C\xB2") : QStringLiteral("x");
    // A plain text of 300000 letters, far longer than one of the writer's pieces.
    const QString longAscii(300000, QLatin1Char('n'));

    auto full = fullProject();
    // Saved and read back: the embedded picture is kept as it was read.
    const QString first = file(QStringLiteral("first.jex4"));
    // Saved and read back first, so that the second image holds the JPEG it was read with and the
    // writer takes its kept-bytes path.
    ASSERT_EQ(SaveProjectXML(*full, first, hooks), 0);
    auto doc = newDocument();
    ASSERT_EQ(LoadProjectXML(*doc, first, hooks), ProjectRead);
    ASSERT_FALSE(doc->StitchList[1]->Kept.jpeg.isEmpty());
    // A picture of new pixels, compressed anew.
    auto fresh = std::make_unique<TStitchObject>();
    fresh->filename = QStringLiteral("pasted ") + odd;
    fresh->Embedded = true;
    fresh->Loaded = true;
    fillPattern(*fresh->FD, 24, 16);
    // The extreme coordinates test the sign and all ten digits of the number writing.
    fresh->x = std::numeric_limits<int>::min();
    fresh->y = std::numeric_limits<int>::max();
    doc->StitchList.push_back(std::move(fresh));
    doc->Project->Name = odd + longAscii;
    doc->ScrollX = -7;

    // Both the name and the GUID hold the awkward characters, so the GUID goes through the same
    // character filter.
    TPath* p = addPath(*doc, odd, odd);
    p->Comment = longText;
    TIndex* i1 = addIndex(*p, {std::numeric_limits<int>::min(), -1}, longText);
    addMeasurement(*i1, {0, 0}, odd);
    addMeasurement(*i1, {3, 4});
    addMeasurement(*i1, {1000000, 1});
    addMeasurement(*i1, {1000001, 1000000}, QString(), true);
    // An index point with no measurement points, which closes itself in the file.
    addIndex(*p, {std::numeric_limits<int>::max(), 0}); // no measurement points
    TIndex* i3 = addIndex(*p, {1, 1});
    addMeasurement(*i3, {2, 1});
    ProjectDocument::countMeasurements(p);
    RecomputeDistances(p);
    // Overwritten after RecomputeDistances, so the Distance texts must take the exponent forms of
    // very large and very small numbers.
    i3->ObjectList[0]->distance = 1e20;
    i3->distance = 1.5e-7;
    // A path without any points, and with an empty name and GUID.
    addPath(*doc, QString(), QString()); // no points at all
    auto arrow = std::make_unique<TArrow>();
    arrow->Name = odd;
    arrow->caption = longText;
    arrow->x1 = {std::numeric_limits<int>::min(), 2};
    // Negative colours and a TipType of 255 check that the numbers are written as signed values,
    // just as given.
    arrow->Color = -1;
    arrow->TipType = 255;
    arrow->Path = p;
    doc->DrawList.push_back(std::move(arrow));
    auto rect = std::make_unique<TRectangle>();
    rect->BColor = std::numeric_limits<int>::min();
    rect->Path = p;
    doc->DrawList.push_back(std::move(rect));

    const QString second = file(QStringLiteral("second.jex4"));
    ASSERT_EQ(SaveProjectXML(*doc, second, hooks), 0);
    const QByteArray written = fileBytes(second);
    // The reference is built from the same document after the save, so both sides see the same
    // kept JPEG and flags.
    const QByteArray expected = streamWriterBytes(*doc);
    // Sizes are compared first because a size mismatch is the quickest sign. The byte comparison
    // then shows where the two documents part.
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << firstDifferingByte(written, expected);

    // An empty project: no images, no paths.
    auto empty = newDocument();
    const QString third = file(QStringLiteral("third.jex4"));
    ASSERT_EQ(SaveProjectXML(*empty, third, hooks), 0);
    // The smallest document: the project data with no images and no paths.
    EXPECT_TRUE(fileBytes(third) == streamWriterBytes(*empty)) << firstDifferingByte(fileBytes(third), streamWriterBytes(*empty));
}

TEST_F(ProjectXMLTest, EmbeddedPictureSurvivesRepeatedSavesUnchanged)
{
    // Three generations of the same project: written by the sample, re-saved after a read, and
    // read again.
    auto first = fullProject();
    const QString a = file(QStringLiteral("a.jex4"));
    const QString b = file(QStringLiteral("b.jex4"));
    ASSERT_EQ(SaveProjectXML(*first, a, hooks), 0);
    auto second = newDocument();
    ASSERT_EQ(LoadProjectXML(*second, a, hooks), ProjectRead);
    ASSERT_EQ(SaveProjectXML(*second, b, hooks), 0);
    auto third = newDocument();
    ASSERT_EQ(LoadProjectXML(*third, b, hooks), ProjectRead);

    const QStringList sa = pictureSections(fileBytes(a));
    const QStringList sb = pictureSections(fileBytes(b));
    ASSERT_EQ(sa.size(), 1) << "only the embedded image carries a picture";
    ASSERT_EQ(sb.size(), 1);
    auto pa = decodeSection(sa[0]);
    auto pb = decodeSection(sb[0]);
    // The decoded pixels of the first and second files must match exactly, not merely the texts.
    EXPECT_EQ(firstDifference(*pa, *pb), QString());
    EXPECT_EQ(sa[0], sb[0]) << "the encoder is deterministic";
    // What the reader holds is exactly what the file holds.
    EXPECT_EQ(firstDifference(*second->StitchList[1]->FD, *pa), QString());
    EXPECT_EQ(firstDifference(*third->StitchList[1]->FD, *pa), QString());
    EXPECT_EQ(firstDifference(*third->StitchList[1]->FT, *pa), QString()) << "the tracker's copy";

    // Changed pixels are compressed anew, not replaced by the text they were read with.
    TFastDIB& fd = *third->StitchList[1]->FD;
    // Rows 16 to 31 across the whole 64-pixel width are one full row of 16 x 16 blocks, so the
    // change shows clearly after JPEG compression.
    for (int y = 16; y < 32; ++y) // one whole row of 16 x 16 blocks
        for (int x = 0; x < 64; ++x)
            fd.Pixels24[y][x] = TFColor{0, 0, 0};
    const QString c = file(QStringLiteral("c.jex4"));
    ASSERT_EQ(SaveProjectXML(*third, c, hooks), 0);
    const QStringList sc = pictureSections(fileBytes(c));
    ASSERT_EQ(sc.size(), 1);
    // The kept text is not reused once the pixels have changed, so the section must differ.
    EXPECT_NE(sc[0], sa[0]);
    auto pc = decodeSection(sc[0]);
    // Pixel (24, 30) lies inside the blackened band. A red value under 20 leaves room for JPEG
    // loss and still shows the change.
    EXPECT_LT(pc->Pixels24[24][30].r, 20) << "the saved picture shows the change";
}

// Picture files and embedded pictures share one size limit (made small here): whatever the file
// road admits, embedded, reads back with its pixels; a gray file counts at the 24 bits it becomes.
TEST_F(ProjectXMLTest, PictureFilesAndEmbeddedPicturesShareOneSizeLimit)
{
    // Restores the default limit of 0 at scope exit, even when an ASSERT leaves the test early.
    struct Limit {
        ~Limit() { SetMaxPictureBytes(0); }
    } restore;
    const int width = 40; // rows of 120 bytes
    // The limit is 3600 bytes, which is 30 rows of 40 pixels at 3 bytes each. A 31st row gives
    // 3720 and is refused. Gray counts at 24 bits: 30 gray rows make 1200 bytes at 8 bits but 3600
    // at 24 bits, so they are admitted. 60 gray rows make 7200 at 24 bits and are refused.
    SetMaxPictureBytes(120 * 30);
    struct Row {
        const char* name;
        int height;
        QImage::Format format;
        bool admitted;
    } rows[] = {
        {"colour at the limit", 30, QImage::Format_RGB32, true},
        {"colour one row over", 31, QImage::Format_RGB32, false},
        {"gray, a third of the limit at 8 bits", 30, QImage::Format_Grayscale8, true},
        {"gray, over the limit at 24 bits", 60, QImage::Format_Grayscale8, false},
    };
    // With the setting on, the save below embeds the pixels read from the file.
    SettingEmbedImages = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QImage picture(width, row.height, row.format);
        for (int y = 0; y < row.height; ++y)
            for (int x = 0; x < width; ++x)
                picture.setPixel(x, y, row.format == QImage::Format_Grayscale8 ? qRgb(x * 6, x * 6, x * 6) : qRgb(x * 6, y * 4, 90));
        const QString png = file(QStringLiteral("limit.png"));
        ASSERT_TRUE(picture.save(png));

        TFastDIB read;
        std::optional<std::string> refused;
        // A picture over the limit is refused by throwing EInvalidGraphic, and its message must
        // say "too large".
        try {
            EXPECT_EQ(LoadPictureToDIB(read, png), 0);
        } catch (const EInvalidGraphic& e) {
            refused = e.what();
        }
        // A thrown refusal must happen exactly for the rows that are not admitted.
        EXPECT_EQ(!refused, row.admitted);
        if (!row.admitted) {
            EXPECT_NE(refused.value_or("").find("too large"), std::string::npos) << refused.value_or("");
            continue;
        }

        auto doc = newDocument();
        auto so = std::make_unique<TStitchObject>();
        so->filename = png;
        so->DropBorder = 0;
        doc->StitchList.push_back(std::move(so));
        // Reads the file's pixels into the image, as the file road does, before the save embeds
        // them.
        ReadImagePixels(*doc->StitchList[0]);
        ASSERT_EQ(doc->StitchList[0]->FD->Info.Header.Width, width);
        const QString project = file(QStringLiteral("limit.jex4"));
        ASSERT_EQ(SaveProjectXML(*doc, project, hooks), 0);
        ASSERT_TRUE(QFile::remove(png)) << "the pixels must come from the project";

        auto back = newDocument();
        QStringList notes;
        // The round trip must read the embedded picture without notes. The limit still applies to
        // it, and the admitted sizes pass.
        EXPECT_EQ(LoadProjectXML(*back, project, hooks, &notes), ProjectRead) << notes.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(back->StitchList.size(), 1u);
        EXPECT_EQ(back->StitchList[0]->FD->Info.Header.Width, width);
        EXPECT_EQ(back->StitchList[0]->FD->AbsHeight, row.height);
    }
}

TEST_F(ProjectXMLTest, PictureSectionsAreTheToolkitsBase64OfTheJpeg)
{
    // Pictures of several sizes give JPEGs of every length modulo 3: each section must be exactly
    // what the toolkit's Base64 makes of the JPEG bytes.
    auto doc = newDocument();
    // Pictures of 1 x 3 up to 6 x 13 pixels give JPEGs of different lengths, so their lengths
    // cover all three remainders modulo 3.
    for (int i = 1; i <= 6; ++i) {
        auto so = std::make_unique<TStitchObject>();
        so->x = i * 10;
        fillPattern(*so->FD, i, 2 * i + 1);
        so->Width = i;
        so->Height = 2 * i + 1;
        so->Loaded = true;
        so->Embedded = true;
        doc->StitchList.push_back(std::move(so));
    }
    // And a picture of noise whose JPEG the encoder hands out in several pieces, each ending
    // anywhere in a group of three bytes.
    auto noisy = std::make_unique<TStitchObject>();
    noisy->FD->SetSize(800, 600, 24);
    quint32 seed = 3;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            // A linear congruential generator. Each pixel takes three of the state's high bytes,
            // so the picture is noise that JPEG cannot shrink much, and its encoder output comes
            // in several pieces.
            seed = seed * 1664525u + 1013904223u;
            noisy->FD->Pixels24[y][x] = TFColor{quint8(seed >> 24), quint8(seed >> 16), quint8(seed >> 8)};
        }
    noisy->Width = 800;
    noisy->Height = 600;
    noisy->Loaded = true;
    noisy->Embedded = true;
    doc->StitchList.push_back(std::move(noisy));
    const QString name = file(QStringLiteral("b64.jex4"));
    ASSERT_EQ(SaveProjectXML(*doc, name, hooks), 0);
    const QStringList sections = pictureSections(fileBytes(name));
    ASSERT_EQ(sections.size(), 7);
    // 1 << 20 letters is one MiB of Base64, which proves the noisy picture's JPEG really was
    // handed out in many pieces.
    EXPECT_GT(sections.last().size(), 1 << 20);
    QSet<int> remainders;
    for (const QString& section : sections) {
        const QByteArray jpeg = QByteArray::fromBase64(section.toLatin1());
        // The JPEG length modulo 3 decides the padding: remainder 0 gives none, 1 gives "==" and 2
        // gives "=".
        remainders.insert(int(jpeg.size() % 3));
        // Each section must match the toolkit's Base64 of the same bytes, so a writer that encodes
        // piece by piece carries its leftover bytes over to the next piece correctly.
        EXPECT_EQ(section.toLatin1(), jpeg.toBase64());
    }
    EXPECT_EQ(remainders.size(), 3) << "every padding is tried";
}

TEST_F(ProjectXMLTest, PictureSectionsReadAlikeInEveryBase64Layout)
{
    // The JPEG with 0, 1 or 2 bytes after its end marker, so the text ends with no, two or one
    // padding letters; then laid out with line breaks, without padding, and damaged.
    TFastDIB dib;
    fillPattern(dib, 9, 7);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_EQ(SaveJPGStream(&dib, &buffer, 90), 0);
    // The pixels every readable layout below must give.
    auto expected = decodeSection(QString::fromLatin1(jpeg.toBase64()));
    for (int tail = 0; tail < 3; ++tail) {
        // Zero bytes after the JPEG's end marker change the length modulo 3, and with it the
        // padding, without changing the decoded pixels.
        const QByteArray plain = (jpeg + QByteArray(tail, '\0')).toBase64();
        QByteArray broken = plain;
        // A '*' in the middle is no Base64 letter, so this text cannot be read.
        broken[broken.size() / 2] = '*';
        QByteArray lines;
        // Lines of 76 letters ending in CRLF, the common layout for Base64 in mail.
        for (qsizetype at = 0; at < plain.size(); at += 76)
            lines += plain.mid(at, 76) + "\r\n";
        QByteArray unpadded = plain;
        while (unpadded.endsWith('='))
            unpadded.chop(1);
        // Plain for its first hundred groups of four letters, and a multiple of four long.
        const QByteArray oneBreak = plain.left(400) + "\r\n" + plain.mid(400) + "\r\n";
        // The split above assumes the text is longer than 400 letters.
        ASSERT_GT(plain.size(), 400);
        const struct {
            const char* name;
            QByteArray text;
            bool readable;
        } rows[] = {{"plain", plain, true},       {"line breaks", lines, true}, {"unpadded", unpadded, true},
                    {"one line break", oneBreak, true}, {"damaged", broken, false}};
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message() << r.name << ", " << tail << " bytes after the end marker");
            auto doc = newDocument();
            // A document with no XML declaration and an empty project data element, holding just
            // the one embedded image.
            const QByteArray document = "<JEX4><ProjectData/><Image Embedded=\"true\" FileName=\"x.jpg\"><![CDATA[" + r.text
                                        + "]]></Image></JEX4>";
            QStringList notes;
            // The status is not checked here. The notes and pixels below tell a sound read from a
            // damaged one.
            LoadProjectXMLData(*doc, document, file(QStringLiteral("b64.jex4")), hooks, &notes);
            ASSERT_EQ(doc->StitchList.size(), 1u);
            if (r.readable) {
                EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char('\n')).toStdString();
                EXPECT_EQ(firstDifference(*doc->StitchList[0]->FD, *expected), QString());
            } else {
                // A text that cannot be read leaves the image without pixels and gives exactly one
                // note.
                EXPECT_EQ(doc->StitchList[0]->FD->Bits, nullptr);
                EXPECT_EQ(notes.size(), 1);
            }
            // Saved again: the same JPEG in our own layout, or a text that is no Base64 as it came.
            const QString again = file(QStringLiteral("again.jex4"));
            ASSERT_EQ(SaveProjectXML(*doc, again, hooks), 0);
            const QStringList sections = pictureSections(fileBytes(again));
            ASSERT_EQ(sections.size(), 1);
            // A readable section is written back as the plain toolkit Base64 of the bytes it held,
            // trailing zero bytes included. Text that could not be read is written back byte for
            // byte, so nothing of it is lost.
            EXPECT_EQ(sections[0].toLatin1(), r.readable ? plain : r.text);
        }
    }
}

// The reader takes a picture section's text by memory search, in reads of ProjectReadChunk bytes:
// sections whose start, end or text straddle those reads give the same pixels.
TEST_F(ProjectXMLTest, PictureSectionsReadAcrossTheReadersBuffers)
{
    // The small picture's Base64, short enough to fit inside one read.
    const QByteArray small = jpegBase64(9, 7);
    // A picture of noise whose text spans more than two reads.
    TFastDIB noise;
    noise.SetSize(1200, 800, 24);
    quint32 seed = 7;
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1200; ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.Pixels24[y][x] = TFColor{quint8(seed >> 24), quint8(seed >> 16), quint8(seed >> 8)};
        }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_EQ(SaveJPGStream(&noise, &buffer, 100), 0);
    const QByteArray large = jpeg.toBase64();
    // The large text must span more than two of the reader's reads.
    ASSERT_GT(large.size(), 2 * ProjectReadChunk);

    // The project name's padding letters push the section start to exactly the byte the row asks
    // for.
    const QByteArray head = "<JEX4><ProjectData Name=\"";
    const QByteArray tail = "\"/><Image Embedded=\"true\" FileName=\"x.jpg\">";
    const qint64 chunk = ProjectReadChunk;
    const struct {
        const char* name;
        const QByteArray& text;
        qint64 at; // where the section start "<![CDATA[" begins
    } rows[] = {
        {"start ends just before a read", small, chunk - 9},
        {"start cut after one letter", small, chunk - 1},
        {"start cut in the middle", small, chunk - 5},
        {"start at a read", small, chunk},
        {"end cut after one letter", small, chunk - 9 - small.size() - 1},
        {"end cut after two letters", small, chunk - 9 - small.size() - 2},
        {"end at a read", small, chunk - 9 - small.size()},
        {"text over three reads", large, 100},
        {"text over three reads, starting at a cut", large, chunk - 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Subtracting the fixed head and tail leaves the number of padding letters needed. An
        // ASSERT guards against a row placed too early for them.
        const qint64 padding = r.at - head.size() - tail.size();
        ASSERT_GE(padding, 0);
        const QByteArray document = head + QByteArray(padding, 'n') + tail + "<![CDATA[" + r.text
                                    + "]]></Image><Path Name=\"after\"/></JEX4>";
        // Checks the layout before reading, so a wrong padding fails here and not as a puzzling
        // read result.
        ASSERT_EQ(document.indexOf("<![CDATA["), r.at);
        auto doc = newDocument();
        QStringList notes;
        EXPECT_EQ(LoadProjectXMLData(*doc, document, file(QStringLiteral("cut.jex4")), hooks, &notes), ProjectRead)
            << notes.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(doc->StitchList.size(), 1u);
        EXPECT_EQ(firstDifference(*doc->StitchList[0]->FD, *decodeSection(QString::fromLatin1(r.text))), QString());
        ASSERT_EQ(doc->PathList.size(), 1u);
        // The path after the image proves reading went on correctly past the section's end.
        EXPECT_EQ(doc->PathList[0]->Name, QStringLiteral("after"));
        // The name read back is as long as the padding, so the reader kept the attribute whole
        // across the read's edge too.
        EXPECT_EQ(doc->Project->Name.size(), padding);
    }
}

// Past the read it began in, a picture's text is read in pieces of ProjectPictureReadChunk bytes
// and decoded as it comes: the padding, the section's end, a line break or a damaged letter cut
// at any place by the first or second piece's edge give the same pixels, and the text that is no
// plain Base64 is saved again exactly as it came.
TEST_F(ProjectXMLTest, PictureTextsCutByThePiecesReadAlike)
{
    TFastDIB noise;
    noise.SetSize(600, 400, 24);
    quint32 seed = 11;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.Pixels24[y][x] = TFColor{quint8(seed >> 24), quint8(seed >> 16), quint8(seed >> 8)};
        }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_EQ(SaveJPGStream(&noise, &buffer, 100), 0);
    const std::unique_ptr<TFastDIB> expected = decodeSection(QString::fromLatin1(jpeg.toBase64()));

    const QByteArray head = "<JEX4><ProjectData Name=\"";
    const QByteArray tail = "\"/><Image Embedded=\"true\" FileName=\"x.jpg\">";
    // The first edge is the end of the first read. The second is the end of the first picture
    // piece read after it.
    const qint64 edges[] = {ProjectReadChunk, ProjectReadChunk + ProjectPictureReadChunk};
    // The document with the section's text beginning at `textAt`.
    auto document = [&](const QByteArray& text, qint64 textAt) {
        // The 9 bytes of "<![CDATA[" come before the text, so the padding is smaller by that much
        // as well.
        const qint64 padding = textAt - 9 - head.size() - tail.size();
        EXPECT_GE(padding, 0);
        return head + QByteArray(qMax<qint64>(0, padding), 'n') + tail + "<![CDATA[" + text
               + "]]></Image><Path Name=\"after\"/></JEX4>";
    };
    for (int after = 0; after < 3; ++after) {
        // No, two or one padding letters.
        const QByteArray plain = (jpeg + QByteArray(after, '\0')).toBase64();
        // The text is longer than one picture piece, yet its section begins in the first read.
        // This is the case where reading moves to pieces.
        ASSERT_GT(plain.size(), ProjectPictureReadChunk + 100);
        ASSERT_LT(plain.size(), ProjectReadChunk - 100) << "the section begins in the first read";
        QByteArray unpadded = plain;
        while (unpadded.endsWith('='))
            unpadded.chop(1);
        // Texts that run on past the second edge, cut there or at the first.
        const qint64 runsOnAt = edges[1] + 1000 - plain.size();
        struct Row {
            QString name;
            QByteArray text;
            qint64 textAt;
            bool readable;
        };
        std::vector<Row> rows;
        for (const qint64 edge : edges)
            for (int before = 0; before <= 5; ++before) {
                const QString where = QStringLiteral(" %1 before edge %2, %3 bytes after the end marker")
                                          .arg(before).arg(edge).arg(after);
                rows.push_back({QStringLiteral("end") + where, plain, edge - before - plain.size(), true});
                rows.push_back({QStringLiteral("unpadded end") + where, unpadded, edge - before - unpadded.size(), true});
                // Cuts and damage only need the places 0 to 3 bytes before each edge.
                if (before > 3)
                    continue;
                // The text begins at runsOnAt, so the byte lying `before` bytes ahead of the edge
                // is at offset edge - before - runsOnAt within the text.
                const qsizetype cut = qsizetype(edge - before - runsOnAt);
                QByteArray broken = plain;
                broken[cut] = '*';
                // A CRLF inserted right at the cut makes the text 2 bytes longer, but it must
                // still read as the same picture.
                rows.push_back({QStringLiteral("line break") + where, plain.left(cut) + "\r\n" + plain.mid(cut), runsOnAt, true});
                rows.push_back({QStringLiteral("damaged") + where, broken, runsOnAt, false});
            }
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name.toStdString());
            const QByteArray doc = document(r.text, r.textAt);
            ASSERT_EQ(doc.indexOf("<![CDATA[") + 9, r.textAt);
            auto read = newDocument();
            QStringList notes;
            EXPECT_EQ(LoadProjectXMLData(*read, doc, file(QStringLiteral("pieces.jex4")), hooks, &notes),
                      r.readable ? ProjectRead : ProjectReadDamaged);
            ASSERT_EQ(read->StitchList.size(), 1u);
            ASSERT_EQ(read->PathList.size(), 1u);
            EXPECT_EQ(read->PathList[0]->Name, QStringLiteral("after"));
            if (r.readable) {
                EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char('\n')).toStdString();
                EXPECT_EQ(firstDifference(*read->StitchList[0]->FD, *expected), QString());
            } else {
                EXPECT_EQ(read->StitchList[0]->FD->Bits, nullptr);
                EXPECT_EQ(notes.size(), 1);
            }
            const QString again = file(QStringLiteral("again.jex4"));
            ASSERT_EQ(SaveProjectXML(*read, again, hooks), 0);
            const QByteArray saved = fileBytes(again);
            // The saved section's text runs from just after the 9-byte section start up to the
            // first "]]>".
            const qsizetype open = saved.indexOf("<![CDATA[") + 9;
            EXPECT_TRUE(saved.mid(open, saved.indexOf("]]>", open) - open) == (r.readable ? plain : r.text));
        }
    }
}

// Tokens of megabytes reach expat in pieces that grow with them: comments and attributes read
// whole, a picture after a long start tag still reads, and section starts inside a comment,
// however many, are text.
TEST_F(ProjectXMLTest, TokensOfMegabytesReadWhole)
{
    const QByteArray picture = jpegBase64(9, 7);
    // 3 MiB, so each token is far longer than any fixed piece.
    const qsizetype megabytes = 3 * (qsizetype(1) << 20);
    QByteArray starts;
    // 3 MiB of ten-byte repeats of a section start followed by a letter. Inside a comment, each of
    // them is only text.
    for (qsizetype i = 0; i < megabytes / 10; ++i)
        starts += "<![CDATA[x";
    const struct {
        const char* name;
        QByteArray project;  // the project's name
        QByteArray between;  // after the project data
        QByteArray fileName; // of the picture's image
    } rows[] = {
        {"long comment", "p", "<!--" + QByteArray(megabytes, 'c') + "-->", "x.jpg"},
        {"long project name", QByteArray(megabytes, 'n'), {}, "x.jpg"},
        {"comment of section starts", "p", "<!--" + starts + "-->", "x.jpg"},
        {"long file name", "p", {}, QByteArray(megabytes, 'f') + ".jpg"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QByteArray document = "<JEX4><ProjectData Name=\"" + r.project + "\"/>" + r.between
                                    + "<Image Embedded=\"true\" FileName=\"" + r.fileName + "\"><![CDATA[" + picture
                                    + "]]></Image><Path Name=\"after\"/></JEX4>";
        auto doc = newDocument();
        QStringList notes;
        EXPECT_EQ(LoadProjectXMLData(*doc, document, file(QStringLiteral("long.jex4")), hooks, &notes), ProjectRead)
            << notes.join(QLatin1Char('\n')).toStdString();
        // The project name is compared as UTF-8 bytes, since the row gives it in bytes.
        EXPECT_EQ(doc->Project->Name.toUtf8(), r.project);
        ASSERT_EQ(doc->StitchList.size(), 1u);
        // The file name's length is compared rather than its text, to keep the failure message
        // short.
        EXPECT_EQ(doc->StitchList[0]->filename.size(), r.fileName.size());
        EXPECT_EQ(firstDifference(*doc->StitchList[0]->FD, *decodeSection(QString::fromLatin1(picture))), QString());
        ASSERT_EQ(doc->PathList.size(), 1u);
        EXPECT_EQ(doc->PathList[0]->Name, QStringLiteral("after"));
    }
}

// A long comment reaches expat in pieces at least as long as what it holds of it, so its rescans
// add no more than what was fed, and one last rescan when the comment's end comes: what expat
// scans stays under three times the file, where pieces of fixed length cost the square. Section
// starts inside it may end a piece early, but the piece after is long again: one more rescan at
// most for each, under four times the file. Topped up only once fewer bytes than a section start
// are left, the reader gave expat a short piece at every section start near a read's end.
TEST_F(ProjectXMLTest, ALongCommentIsScannedByExpatInLinearWork)
{
    // 16 MiB inside a comment, large enough that pieces of fixed length would cost far more than
    // the bound below.
    const qsizetype length = qsizetype(16) << 20;
    QByteArray starts;
    starts.reserve(length);
    // Repeats the ten bytes until at least 16 MiB are there.
    while (starts.size() < length)
        starts += "<![CDATA[x";
    const struct {
        const char* what;
        QByteArray inside;
        int times; // of the file, at most
    } rows[] = {
        {"letters", QByteArray(length, 'c'), 3},
        {"section starts", starts, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QByteArray document = "<JEX4><ProjectData Name=\"p\"/><!--" + row.inside + "--><Path Name=\"after\"/></JEX4>";
        auto doc = newDocument();
        QStringList notes;
        ASSERT_EQ(LoadProjectXMLData(*doc, document, file(QStringLiteral("comment.jex4")), hooks, &notes), ProjectRead)
            << notes.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(doc->PathList.size(), 1u);
        const ProjectReadStatistics& read = LastProjectReadStatistics();
        // Every byte of the document reaches expat exactly once.
        EXPECT_EQ(read.fed, document.size());
        // The rescans are bounded by the row's factor. For 16 MiB of letters, expat may scan less
        // than three times the document's size.
        EXPECT_LT(read.scanned, row.times * document.size());
    }
}

// Plain Base64 is taken without expat seeing it; the position of a later error is still the
// file's, as for text expat reads (here Base64 without its padding).
TEST_F(ProjectXMLTest, ErrorAfterAPictureNamesTheColumnInTheFile)
{
    QByteArray unpadded = jpegBase64(9, 7);
    // The unpadded row is only a different case when the picture's text needs padding.
    ASSERT_TRUE(unpadded.endsWith('=')) << "the picture must need padding";
    QByteArray plain = unpadded;
    while (unpadded.endsWith('='))
        unpadded.chop(1);
    for (const QByteArray& text : {plain, unpadded}) {
        // Two pictures come first, so the skipped Base64 adds to the offset of the later error.
        // The "</JEX4>" ends the element while Path is still open.
        const QByteArray document = "<JEX4><Image Embedded=\"true\"><![CDATA[" + text + "]]></Image><Image Embedded=\"true\"><![CDATA["
                                    + text + "]]></Image><Path Name=\"x\"></JEX4>";
        auto doc = newDocument();
        QStringList notes;
        EXPECT_EQ(LoadProjectXMLData(*doc, document, file(QStringLiteral("bad.jex4")), hooks, &notes), ProjectReadFailed);
        // Expat points at the name of the end tag that does not match.
        const QString column = QStringLiteral("(line 1, column %1)").arg(document.lastIndexOf("JEX4>") + 1);
        EXPECT_TRUE(notes.join('\n').contains(column)) << notes.join('\n').toStdString() << " lacks " << column.toStdString();
    }
}

TEST_F(ProjectXMLTest, PixelsThatExistNowhereElseAreEmbeddedWithoutTheSetting)
{
    struct Row {
        const char* name;
        bool embeddedFlag;
        bool fileExists;
        bool settingOn;
        bool expectEmbedded;
    } rows[] = {
        {"file image, setting off", false, true, false, false},
        {"file image, setting on", false, true, true, true},
        {"pasted image without a file", false, false, false, true},
        {"image read from a project", true, true, false, true},
    };
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(file(QStringLiteral("there.png"))));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row sets the setting, because an earlier row may have changed it.
        SettingEmbedImages = row.settingOn;
        auto doc = newDocument();
        auto so = std::make_unique<TStitchObject>();
        so->filename = row.fileExists ? file(QStringLiteral("there.png")) : QString();
        so->Embedded = row.embeddedFlag;
        so->Loaded = true;
        fillPattern(*so->FD, 16, 8);
        doc->StitchList.push_back(std::move(so));
        const QString name = file(QStringLiteral("embed.jex4"));
        ASSERT_EQ(SaveProjectXML(*doc, name, hooks), 0);
        const QByteArray document = fileBytes(name);
        EXPECT_EQ(document.contains("Embedded=\"true\""), row.expectEmbedded);
        EXPECT_EQ(pictureSections(document).size(), row.expectEmbedded ? 1 : 0);
        // The save also sets the image's Embedded flag to what it wrote.
        EXPECT_EQ(doc->StitchList[0]->Embedded, row.expectEmbedded);
    }
}

TEST_F(ProjectXMLTest, TextsXmlCannotCarryLoseOnlyTheBadCharacters)
{
    auto doc = newDocument();
    // The name holds a low control character and a lone high surrogate. Both are dropped, so "abc"
    // comes back.
    TPath* p = addPath(*doc, QStringLiteral("a") + QChar(0x01) + QStringLiteral("b") + QChar(0xD800) + QStringLiteral("c"),
                       QStringLiteral("{G}"));
    // The bell character is dropped, while "&" and the four-byte letter come back whole.
    p->Comment = QStringLiteral("bell") + QChar(0x07) + QStringLiteral(" & emoji ") + QString::fromUtf8("\xF0\x9F\x8C\xB2");
    const QString name = file(QStringLiteral("odd.jex4"));
    ASSERT_EQ(SaveProjectXML(*doc, name, hooks), 0);
    auto loaded = newDocument();
    ASSERT_EQ(LoadProjectXML(*loaded, name, hooks), ProjectRead);
    ASSERT_EQ(loaded->PathList.size(), 1u);
    EXPECT_EQ(loaded->PathList[0]->Name, QStringLiteral("abc"));
    EXPECT_EQ(loaded->PathList[0]->Comment, QStringLiteral("bell & emoji ") + QString::fromUtf8("\xF0\x9F\x8C\xB2"));
}

// ---- reading rules ------------------------------------------------------------------------------

TEST_F(ProjectXMLTest, ReaderFollowsTheElementRules)
{
    struct Row {
        const char* name;
        std::string document;
        std::function<void(ProjectDocument&)> check;
    } rows[] = {
        {"element names ignore case, attribute names do not",
         R"(<jex4><projectDATA DPI="300" dpi="5" Name="n" name="x"/>)"
         R"(<pAtH Name="a" name="b" Visible="tRuE" visible="false" Pith="yes" Expanded="1"/>)"
         R"(<INDEX XPOS="7" xpos="9" SW="-1"/><measurement XPOS="8" SW="FALSE"/><Measurement XPOS="9" SW="x"/></jex4>)",
         [](ProjectDocument& doc) {
             EXPECT_EQ(doc.DPI, 300);
             EXPECT_EQ(doc.Project->Name, QStringLiteral("n"));
             ASSERT_EQ(doc.PathList.size(), 1u);
             const TPath& p = *doc.PathList[0];
             EXPECT_EQ(p.Name, QStringLiteral("a"));
             EXPECT_TRUE(p.visible);
             EXPECT_FALSE(p.Pith) << "only TRUE is true";
             EXPECT_FALSE(p.expanded);
             ASSERT_EQ(p.ObjectList.size(), 1u);
             // YPOS is absent, so y takes 0.
             EXPECT_EQ(p.ObjectList[0]->Pos, QPoint(7, 0));
             // SW is read as a flag that also takes numbers, so -1 is true. "FALSE" and "x" give
             // false.
             EXPECT_TRUE(p.ObjectList[0]->SapWood) << "SW takes numbers";
             ASSERT_EQ(p.ObjectList[0]->ObjectList.size(), 2u);
             EXPECT_FALSE(p.ObjectList[0]->ObjectList[0]->SapWood);
             EXPECT_FALSE(p.ObjectList[0]->ObjectList[1]->SapWood);
         }},
        {"points and pictures out of place are ignored; draw objects before a path have none",
         R"(<JEX4><DrawObject Type="1" Name="free"/><Index XPOS="1"/><Measurement XPOS="2"/><![CDATA[AAAA]]>)"
         R"(<DrawObject Type="7"/><DrawObject Name="untyped"/>)"
         R"(<Path Name="p1"/><Index XPOS="3"/><Measurement XPOS="4"/><Path Name="p2"/><Measurement XPOS="5"/></JEX4>)",
         [](ProjectDocument& doc) {
             ASSERT_EQ(doc.DrawList.size(), 1u);
             EXPECT_EQ(doc.DrawList[0]->Name, QStringLiteral("free"));
             EXPECT_EQ(doc.DrawList[0]->Path.get(), nullptr);
             EXPECT_TRUE(doc.StitchList.empty());
             ASSERT_EQ(doc.PathList.size(), 2u);
             ASSERT_EQ(doc.PathList[0]->ObjectList.size(), 1u);
             EXPECT_EQ(doc.PathList[0]->ObjectList[0]->ObjectList.size(), 1u)
                 << "the measurement after the second path must not join the first";
             EXPECT_TRUE(doc.PathList[1]->ObjectList.empty());
             EXPECT_EQ(doc.CurrentPath.get(), doc.PathList[1].get());
             // The second path has no index point, so its stray measurement has nowhere to go, and
             // the read leaves no current index.
             EXPECT_EQ(doc.CurrentIndex.get(), nullptr);
         }},
        {"absent attributes take their defaults",
         R"(<JEX4><ProjectData/><Image Embedded="TRUE"><![CDATA[)" + jpegBase64(6, 4).toStdString()
             + R"(]]></Image><Path/><Index/><Measurement/><DrawObject Type="1"/><DrawObject Type="2"/></JEX4>)",
         [](ProjectDocument& doc) {
             EXPECT_EQ(doc.DPI, 1200);
             EXPECT_EQ(doc.Zoom, 10);
             ASSERT_EQ(doc.StitchList.size(), 1u);
             EXPECT_EQ(doc.StitchList[0]->DropBorder, 5);
             EXPECT_FALSE(doc.StitchList[0]->Visible);
             EXPECT_EQ(doc.StitchList[0]->Width, 6) << "embedded pictures are not cropped";
             ASSERT_EQ(doc.PathList.size(), 1u);
             EXPECT_EQ(doc.PathList[0]->Name, QString());
             EXPECT_FALSE(doc.PathList[0]->visible);
             EXPECT_EQ(doc.PathList[0]->GUID.size(), 38);
             ASSERT_EQ(doc.DrawList.size(), 2u);
             auto* a = dynamic_cast<TArrow*>(doc.DrawList[0].get());
             ASSERT_TRUE(a);
             EXPECT_EQ(a->Width, 3);
             EXPECT_EQ(a->TipWidth, 10);
             EXPECT_EQ(a->BaseWidth, 10);
             auto* r = dynamic_cast<TRectangle*>(doc.DrawList[1].get());
             ASSERT_TRUE(r);
             EXPECT_EQ(r->PWidth, 1);
             EXPECT_FALSE(r->Transparent);
         }},
        {"names are renumbered and widths recomputed from the positions",
         R"(<JEX4><Path Name="p"><Index Name="zz" XPOS="0" Distance="99"><Measurement Name="q" XPOS="3" YPOS="4" Distance="1"/>)"
         R"(<Measurement Name="r" XPOS="3" YPOS="10"/></Index><Index Name="y" XPOS="3" YPOS="22"/></Path></JEX4>)",
         [](ProjectDocument& doc) {
             ASSERT_EQ(doc.PathList.size(), 1u);
             const TPath& p = *doc.PathList[0];
             ASSERT_EQ(p.ObjectList.size(), 2u);
             EXPECT_EQ(p.ObjectList[0]->Name, QStringLiteral("Index 1"));
             EXPECT_EQ(p.ObjectList[1]->Name, QStringLiteral("Index 2"));
             EXPECT_EQ(p.ObjectList[0]->ObjectList[1]->Name, QStringLiteral("M 2"));
             EXPECT_EQ(p.ObjectList[0]->distance, 0.0);
             EXPECT_DOUBLE_EQ(p.ObjectList[0]->ObjectList[0]->distance, 5.0);
             EXPECT_DOUBLE_EQ(p.ObjectList[0]->ObjectList[1]->distance, 6.0);
             EXPECT_DOUBLE_EQ(p.ObjectList[1]->distance, 12.0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = newDocument();
        QStringList notes;
        EXPECT_EQ(LoadProjectXMLData(*doc, QByteArray(row.document.c_str()), file(QStringLiteral("rules.jex4")), hooks, &notes),
                  ProjectRead)
            << notes.join('\n').toStdString();
        row.check(*doc);
    }
}

// ---- damaged and hostile files ------------------------------------------------------------------

TEST_F(ProjectXMLTest, DamagedFilesFailOrLoadWhatIsSoundAndSaySo)
{
    // A small sound JPEG as Base64 text, used by the picture rows below. Its raw bytes are cut for
    // the truncated row.
    const std::string jpeg = jpegBase64(8, 6).toStdString();
    const QByteArray jpegBytes = QByteArray::fromBase64(QByteArray::fromStdString(jpeg));
    // A sound project saved by the writer, to cut short.
    auto sound = fullProject();
    ASSERT_EQ(SaveProjectXML(*sound, file(QStringLiteral("sound.jex4")), hooks), 0);
    const QByteArray soundBytes = fileBytes(file(QStringLiteral("sound.jex4")));
    // Ten levels of ten references each: 10^10 characters when expanded.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE JEX4 [<!ENTITY a \"aaaaaaaaaa\">";
    for (char c = 'b'; c <= 'j'; ++c) {
        std::string refs;
        for (int i = 0; i < 10; ++i)
            refs += std::string("&") + char(c - 1) + ";";
        laughs += std::string("<!ENTITY ") + c + " \"" + refs + "\">";
    }
    // The name refers to the top entity, so expanding it would mean 10 to the 10th characters.
    laughs += "]><JEX4><ProjectData Name=\"&j;\"/></JEX4>";
    // Attribute defaults: every element without the attribute would get a copy of the text.
    const std::string defaults = "<!DOCTYPE JEX4 [<!ATTLIST Path Name CDATA \"" + std::string(100000, 'x') + "\">]><JEX4>"
        + [] { std::string paths; for (int i = 0; i < 2000; ++i) paths += "<Path/>"; return paths; }() + "</JEX4>";
    // 100000 nested elements unknown to the reader, with the path after them. The read must get
    // through without giving up.
    std::string deep = "<JEX4>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    deep += "<Path Name=\"deep\"/></JEX4>";

    struct Row {
        const char* name;
        std::optional<QByteArray> content; // none: no file at all
        int expected;
        const char* noteMentions;
        std::function<void(ProjectDocument&)> check;
    } rows[] = {
        {"missing file", std::nullopt, ProjectReadFailed, "does not exist", nullptr},
        {"empty file", QByteArray(), ProjectReadFailed, "well-formed", nullptr},
        {"truncated", soundBytes.left(soundBytes.size() / 2), ProjectReadFailed, "well-formed", nullptr},
        {"malformed XML", QByteArray(R"(<JEX4><ProjectData DPI="300"><Path Name="x"></JEX4>)"), ProjectReadFailed,
         "mismatched tag", nullptr},
        {"another document", QByteArray(R"(<html><Path Name="x"/></html>)"), ProjectReadFailed, "not a JEX4", nullptr},
        {"entity expansion", QByteArray::fromStdString(laughs), ProjectReadFailed, "entities", nullptr},
        {"attribute defaults", QByteArray::fromStdString(defaults), ProjectReadFailed, "document type", nullptr},
        {"harmless document type", QByteArray(R"(<?xml version="1.0"?><!DOCTYPE JEX4><JEX4><Path Name="p"/></JEX4>)"),
         ProjectReadFailed, "document type", nullptr},
        {"binary garbage", QByteArray("\x00\xFF\xFE<J\x01", 6), ProjectReadFailed, "well-formed", nullptr},
        {"huge numbers", QByteArray(R"(<JEX4><ProjectData DPI="99999999999"/><Path Name="p"><Index XPOS="1e9" YPOS="-2147483649"/></Path></JEX4>)"),
         ProjectReadDamaged, "XPOS",
         [](ProjectDocument& doc) {
             EXPECT_EQ(doc.DPI, 1200);
             ASSERT_EQ(doc.PathList.size(), 1u);
             ASSERT_EQ(doc.PathList[0]->ObjectList.size(), 1u);
             EXPECT_EQ(doc.PathList[0]->ObjectList[0]->Pos, QPoint(0, 0));
         }},
        {"bad Base64", QByteArray(R"(<JEX4><Image Embedded="true" FileName="x.jpg"><![CDATA[/9j/4AAQ*!!]]></Image><Path Name="kept"/></JEX4>)"),
         ProjectReadDamaged, "Base64",
         [](ProjectDocument& doc) {
             ASSERT_EQ(doc.StitchList.size(), 1u) << "the image is kept";
             EXPECT_TRUE(doc.StitchList[0]->Embedded);
             EXPECT_EQ(doc.StitchList[0]->Width, 0);
             EXPECT_EQ(doc.PathList.size(), 1u);
         }},
        {"broken JPEG", QByteArray(R"(<JEX4><Image Embedded="true"><![CDATA[)") + QByteArray("not a picture").toBase64() + "]]></Image></JEX4>",
         ProjectReadDamaged, "JPEG",
         [](ProjectDocument& doc) {
             ASSERT_EQ(doc.StitchList.size(), 1u);
             EXPECT_EQ(doc.StitchList[0]->Width, 0);
         }},
        {"truncated JPEG", QByteArray(R"(<JEX4><Image Embedded="true"><![CDATA[)") + jpegBytes.left(jpegBytes.size() / 2).toBase64() + "]]></Image></JEX4>",
         ProjectReadDamaged, "JPEG",
         [](ProjectDocument& doc) { ASSERT_EQ(doc.StitchList.size(), 1u); }},
        {"section start in a comment", QByteArray(R"(<JEX4><Image Embedded="true" FileName="x.jpg"><!--<![CDATA[)") + QByteArray::fromStdString(jpeg)
                                           + "]]>--></Image><Path Name=\"kept\"/></JEX4>",
         ProjectReadDamaged, "holds no picture",
         [](ProjectDocument& doc) {
             ASSERT_EQ(doc.StitchList.size(), 1u);
             EXPECT_EQ(doc.StitchList[0]->Width, 0);
             EXPECT_EQ(doc.PathList.size(), 1u);
         }},
        {"embedded without a picture", QByteArray(R"(<JEX4><Image Embedded="true" FileName="lost.jpg"/></JEX4>)"),
         ProjectReadDamaged, "holds no picture",
         [](ProjectDocument& doc) { ASSERT_EQ(doc.StitchList.size(), 1u); }},
        {"bad notes", QByteArray(R"(<JEX4><ProjectData Name="n" Notes="@@@"/></JEX4>)"), ProjectReadDamaged, "notes",
         [](ProjectDocument& doc) {
             EXPECT_EQ(doc.Project->Name, QStringLiteral("n"));
             EXPECT_EQ(doc.Project->Notes, QString());
         }},
        {"negative drop border", QByteArray(R"(<JEX4><Image Embedded="true" DropBorder="-3"><![CDATA[)") + QByteArray::fromStdString(jpeg) + "]]></Image></JEX4>",
         ProjectReadDamaged, "drop border",
         [](ProjectDocument& doc) {
             ASSERT_EQ(doc.StitchList.size(), 1u);
             EXPECT_EQ(doc.StitchList[0]->DropBorder, 0);
             EXPECT_EQ(doc.StitchList[0]->Width, 8);
         }},
        {"0 dpi", QByteArray(R"(<JEX4><ProjectData DPI="0"/></JEX4>)"), ProjectRead, nullptr,
         [](ProjectDocument& doc) { EXPECT_EQ(doc.DPI, 1200); }},
        {"negative dpi", QByteArray(R"(<JEX4><ProjectData DPI="-300"/></JEX4>)"), ProjectRead, nullptr,
         [](ProjectDocument& doc) { EXPECT_EQ(doc.DPI, 1200); }},
        {"deep nesting", QByteArray::fromStdString(deep), ProjectRead, nullptr,
         [](ProjectDocument& doc) {
             ASSERT_EQ(doc.PathList.size(), 1u);
             EXPECT_EQ(doc.PathList[0]->Name, QStringLiteral("deep"));
         }},
    };

    const QString name = file(QStringLiteral("damaged.jex4"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the previous row's file, so the missing-file row really has none.
        QFile::remove(name);
        if (row.content) {
            ASSERT_NO_FATAL_FAILURE(writeFileBytes(name, *row.content));
        }
        // A fresh log and fresh dialogs per row, so each row counts only its own boxes and log
        // entries.
        ErrorLog::ClearLog();
        setDialogs(std::make_unique<FakeDialogs>());
        auto doc = newDocument();
        QStringList notes;
        const int result = LoadProjectXML(*doc, name, hooks, &notes);
        EXPECT_EQ(result, row.expected) << notes.join('\n').toStdString();
        if (row.noteMentions) {
            EXPECT_TRUE(notes.join('\n').contains(QLatin1String(row.noteMentions), Qt::CaseInsensitive))
                << notes.join('\n').toStdString();
        }
        // The file is compared with what was written, or "<missing>" when there was none. The read
        // must change no byte and create no file.
        EXPECT_EQ(fileBytes(name, "<missing>"), row.content ? *row.content : QByteArray("<missing>")) << "the reader never writes";
        // Only a repaired read counts as unsaved: closing offers to save the repair.
        EXPECT_EQ(doc->Project->Changed, result == ProjectReadDamaged);

        const auto& log = ErrorLog::Entries();
        const QStringList boxes = fakeProjectXML().shownTexts();
        // A failed read leaves the document empty and without a file name. It shows one error box
        // whose text starts with the fixed sentence, and it logs at least one entry.
        if (result == ProjectReadFailed) {
            EXPECT_TRUE(doc->StitchList.empty());
            EXPECT_TRUE(doc->PathList.empty());
            EXPECT_TRUE(doc->DrawList.empty());
            EXPECT_EQ(doc->Project->Filename, QString()) << "a failed read leaves the document without the file's name";
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("The project file ") + name + QStringLiteral(" could not be read.")))
                << boxes[0].toStdString();
            EXPECT_EQ(fakeProjectXML().shown()[0].type, mtError);
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.front()->AType, 0);
        } else if (result == ProjectReadDamaged) {
            EXPECT_EQ(doc->Project->Filename, name);
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].contains(QLatin1String("is damaged"))) << boxes[0].toStdString();
            EXPECT_EQ(fakeProjectXML().shown()[0].type, mtWarning);
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.front()->AType, 3);
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        }
        // The row's extra checks run only on results not below zero, and never for rows that gave
        // none.
        if (row.check && result >= 0)
            row.check(*doc);
    }
}

// A project name that is no regular file is never opened (a pipe would block the read), and the
// box says what the name is instead of calling an existing file missing.
TEST_F(ProjectXMLTest, ProjectNamesThatAreNoFileSayWhatTheyAreWithoutReadingThem)
{
    const QString folder = file(QStringLiteral("folder.jex4"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = file(QStringLiteral("pipe.jex4"));
    // A named pipe, created with mode 0600 directly through the system.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A project under a name that is no UTF-8: the toolkit reads it with U+FFFD in place of the byte.
    const QByteArray rawName = QFile::encodeName(dir.path()) + "/core\xFF.jex4";
    struct RemoveRaw { // the toolkit cannot remove what it cannot name
        QByteArray name;
        ~RemoveRaw() { ::unlink(name.constData()); }
    } removeRaw{rawName};
    // The project is written through the system calls with the raw bytes of the name, since no
    // QString names it. O_EXCL fails rather than reusing an existing file.
    const int fd = ::open(rawName.constData(), O_CREAT | O_WRONLY | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray project = R"(<JEX4><Path Name="p"/></JEX4>)";
    ASSERT_EQ(::write(fd, project.constData(), size_t(project.size())), ssize_t(project.size()));
    ::close(fd);
    const QString undecodable = QFile::decodeName(rawName);
    // The decoded name holds the replacement character, so opening by it cannot reach the file on
    // disk.
    ASSERT_TRUE(undecodable.contains(QChar(QChar::ReplacementCharacter)));

    struct Row {
        const char* what;
        QString name;
        QString reason;
    } rows[] = {
        {"missing", file(QStringLiteral("gone.jex4")), QStringLiteral("The file does not exist.")},
        {"folder", folder, QStringLiteral("It is a folder, not a project file.")},
        {"pipe", pipe, QStringLiteral("It is a pipe, not a project file.")},
        {"device", QStringLiteral("/dev/zero"), QStringLiteral("It is a device, not a project file.")},
        {"name not UTF-8", undecodable,
         QStringLiteral("The file's name holds bytes that are not UTF-8 text, and this program cannot use such a name. "
                        "Rename the file and open it again.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ErrorLog::ClearLog();
        setDialogs(std::make_unique<FakeDialogs>());
        auto doc = newDocument();
        EXPECT_EQ(LoadProjectXML(*doc, row.name, hooks), ProjectReadFailed);
        // The box's text is exact: the fixed opening with the name, two CRLF pairs, then the
        // reason.
        EXPECT_EQ(fakeProjectXML().shownTexts(),
                  QStringList{QStringLiteral("The project file ") + row.name + QStringLiteral(" could not be read.\r\n\r\n") + row.reason});
    }
}

// Pixels whose file went away after the read are kept inside the project at the next save, as
// nothing may be lost; the log says why the project file grew.
TEST_F(ProjectXMLTest, AnImageWhoseFileWentIsEmbeddedAndTheLogSaysSo)
{
    const QString picture = file(QStringLiteral("core.png"));
    QImage pixels(8, 8, QImage::Format_RGB32);
    pixels.fill(Qt::gray);
    ASSERT_TRUE(pixels.save(picture));
    auto doc = newDocument();
    auto so = std::make_unique<TStitchObject>();
    so->filename = picture;
    so->Loaded = true;
    fillPattern(*so->FD, 8, 8);
    doc->StitchList.push_back(std::move(so));
    const QString name = file(QStringLiteral("core.jex4"));
    // The log line expected when the picture's file has gone and the save embeds it. "Image 1"
    // counts the images from one.
    const QString line = QStringLiteral("Project ") + name + QStringLiteral(": the file of Image 1 (") + picture
                         + QStringLiteral(") is gone, so its picture is now kept inside the project.");
    // Counts log lines holding that text. filter matches substrings.
    const auto lines = [&line] { return ErrorLog::LogLines().filter(line).size(); };

    ASSERT_EQ(SaveProjectXML(*doc, name, hooks), 0);
    // While the file exists and the setting is off, the image stays out of the project.
    EXPECT_FALSE(fileBytes(name).contains("Embedded=\"true\""));
    EXPECT_EQ(lines(), 0) << "the file is there";

    ASSERT_TRUE(QFile::remove(picture));
    ASSERT_EQ(SaveProjectXML(*doc, name, hooks), 0);
    // Once the file is removed, the next save embeds the pixels held in memory.
    EXPECT_EQ(pictureSections(fileBytes(name)).size(), 1) << "nothing is lost";
    EXPECT_EQ(lines(), 1) << ErrorLog::LogLines().join('\n').toStdString();

    ASSERT_EQ(SaveProjectXML(*doc, name, hooks), 0);
    EXPECT_EQ(lines(), 1) << "said once: the picture is the project's now";
}

TEST_F(ProjectXMLTest, ResolutionOfZeroIsLoggedAsReadAs1200)
{
    auto doc = newDocument();
    ASSERT_EQ(LoadProjectXMLData(*doc, R"(<JEX4><ProjectData DPI="0"/></JEX4>)", file(QStringLiteral("dpi.jex4")), hooks),
              ProjectRead);
    // A DPI of 0 is read as 1200 and logged as one entry. The read still counts as sound.
    EXPECT_EQ(doc->DPI, 1200);
    ASSERT_EQ(ErrorLog::Entries().size(), 1u);
    EXPECT_TRUE(ErrorLog::Entries()[0]->AMessage.contains(QLatin1String("0 dpi was read as 1200 dpi")))
        << ErrorLog::Entries()[0]->AMessage.toStdString();
}

TEST_F(ProjectXMLTest, DropBorderIsClampedToThePicture)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(file(QStringLiteral("small.png"))));
    struct Row {
        int stored;
        int expected;
    } rows[] = {{5, 5}, {14, 14}, {15, 14}, {100000, 14}, {-1, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        // Fresh dialogs per row, so a box from a clamped row does not carry over.
        setDialogs(std::make_unique<FakeDialogs>());
        auto doc = newDocument();
        const QByteArray document = QStringLiteral("<JEX4><Image FileName=\"%1\" DropBorder=\"%2\"/></JEX4>")
                                        .arg(file(QStringLiteral("small.png")))
                                        .arg(row.stored)
                                        .toUtf8();
        const int result = LoadProjectXMLData(*doc, document, file(QStringLiteral("b.jex4")), hooks);
        EXPECT_EQ(result, row.stored == row.expected ? ProjectRead : ProjectReadDamaged);
        ASSERT_EQ(doc->StitchList.size(), 1u);
        EXPECT_EQ(doc->StitchList[0]->DropBorder, row.expected);
    }
}

// ---- failed saves -------------------------------------------------------------------------------

TEST_F(ProjectXMLTest, FailedSaveKeepsTheOldFileAndTellsWhy)
{
    struct Row {
        const char* name;
        QString target;
        bool wideImage; // wider than JPEG can hold, to embed
        bool readOnlyFolder;
        QString boxMentions;
    } rows[] = {
        {"folder missing", file(QStringLiteral("no/such/folder/p.jex4")), false, false, "write permissions"},
        {"target is a folder", dir.path(), false, false, "An error occured while saving to"},
        {"picture cannot be embedded", file(QStringLiteral("old.jex4")), true, false, "at most 65500 pixels wide and high"},
        // The file may be written, but its folder takes no new file to put in its place.
        {"read-only folder", file(QStringLiteral("old.jex4")), false, true,
         QStringLiteral("The folder ") + dir.path() + QStringLiteral(" is not writable")},
    };
    const QByteArray old("<JEX4>old content</JEX4>");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setDialogs(std::make_unique<FakeDialogs>());
        ASSERT_NO_FATAL_FAILURE(writeFileBytes(file(QStringLiteral("old.jex4")), old));
        // The file list before the save. After it, there must be no leftover file from a partly
        // written save.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        // For the wide image the setting is on, so the save must embed a picture wider than JPEG
        // allows.
        SettingEmbedImages = row.wideImage;
        auto doc = newDocument();
        if (row.wideImage) {
            auto so = std::make_unique<TStitchObject>();
            // 70000 pixels is wider than JPEG can hold.
            so->FD->SetSize(70000, 1, 24);
            so->Loaded = true;
            doc->StitchList.push_back(std::move(so));
        }
        // Set before the save so that a failed save is seen to leave the project unsaved.
        doc->Project->Changed = true;
        int rc = 0;
        if (row.readOnlyFolder) {
            // Read and search only, so no new file can be made in the folder, though old.jex4
            // itself could still be written.
            QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            testhelpers::PermissionsBind bind; // as root too
            ASSERT_TRUE(bind.active());
            rc = SaveProjectXML(*doc, row.target, hooks);
        } else {
            rc = SaveProjectXML(*doc, row.target, hooks);
        }
        // Restored before the checks, so a failing ASSERT below does not leave the folder
        // read-only for the rows after.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // SaveProjectXML returns -1 on each of these failures and 0 on success.
        EXPECT_EQ(rc, -1);
        EXPECT_TRUE(doc->Project->Changed);
        // The old file's content must be untouched by every failed save.
        EXPECT_EQ(fileBytes(file(QStringLiteral("old.jex4"))), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before) << "no file left behind";
        if (row.wideImage) {
            EXPECT_FALSE(doc->StitchList[0]->Embedded) << "found before anything was written";
        }
        ASSERT_EQ(fakeProjectXML().shownTexts().size(), 1);
        EXPECT_TRUE(fakeProjectXML().shownTexts()[0].contains(row.boxMentions)) << fakeProjectXML().shownTexts()[0].toStdString();
    }
}

// The reader takes the numbers and flags our writer writes without a text object each; every
// other text still reads as the platform's routines read it, and what they refuse is a note.
TEST_F(ProjectXMLTest, NumberAndFlagTextsReadAsThePlatformReadsThem)
{
    // Covers signs, leading zeros and spaces, hex forms, each side of the int range, texts that
    // are no number, a decimal and a non-ASCII text.
    const char* const numbers[] = {"0", "7", "-7", "-0", "007", "+5", " 12", "$1F", "0x10", "123456789",
                                   "1234567890", "2147483647", "-2147483648", "2147483648", "-2147483649",
                                   "99999999999", "12a", "-", "--1", "1.5", "\xd9\xa3"};
    const char* const flags[] = {"true", "false", "TRUE", "True", "tRuE", "FALSE", "1", "0", "-1", "2.5", "yes",
                                 "true ", " true", "tru", "truee", "t", "\xc5\xbfrue"};
    std::string document = R"(<JEX4><Path Name="p"><Index XPOS="0">)";
    // All the number rows become measurement points of the one index point. The flag rows follow
    // them in the same index.
    for (const char* n : numbers)
        document += std::string(R"(<Measurement XPOS=")") + n + R"(" YPOS="3"/>)";
    for (const char* f : flags)
        document += std::string(R"(<Measurement SW=")") + f + R"("/>)";
    document += "</Index></Path>";
    // One path per flag, so Visible is read with each text.
    for (const char* f : flags)
        document += std::string(R"(<Path Visible=")") + f + R"("/>)";
    document += "</JEX4>";

    auto doc = newDocument();
    QStringList notes;
    LoadProjectXMLData(*doc, QByteArray::fromStdString(document), file(QStringLiteral("numbers.jex4")), hooks, &notes);
    // The first path holds the points. One more path follows for each flag.
    ASSERT_EQ(doc->PathList.size(), 1 + std::size(flags));
    const auto& points = doc->PathList[0]->ObjectList[0]->ObjectList;
    ASSERT_EQ(points.size(), std::size(numbers) + std::size(flags));
    int refused = 0;
    for (size_t i = 0; i < std::size(numbers); ++i) {
        // The expected value is whatever TryStrToInt gives for the text, or 0 when it refuses.
        // Each refusal is counted for the check on notes below.
        int expected = 0;
        if (!TryStrToInt(QString::fromUtf8(numbers[i]), expected)) {
            expected = 0;
            ++refused;
        }
        EXPECT_EQ(points[i]->Pos, QPoint(expected, 3)) << numbers[i];
    }
    for (size_t i = 0; i < std::size(flags); ++i) {
        bool sw = false;
        // SW is true only when TryStrToBool accepts the text and gives true.
        const bool expected = TryStrToBool(QString::fromUtf8(flags[i]), sw) && sw;
        EXPECT_EQ(points[std::size(numbers) + i]->SapWood, expected) << "SW=" << flags[i];
        // Visible follows IsTrueText, a stricter rule than SW's.
        EXPECT_EQ(doc->PathList[1 + i]->visible, IsTrueText(QString::fromUtf8(flags[i]))) << "Visible=" << flags[i];
    }
    // One "is not a whole number" note for each refused number.
    EXPECT_EQ(notes.filter(QStringLiteral("is not a whole number")).size(), refused) << notes.join('\n').toStdString();
    // Points are counted in path order with the index point as point 1. "2147483648", the 14th
    // number, is therefore point 15.
    EXPECT_TRUE(notes.filter(QStringLiteral("Path 1, point 15: \"XPOS\" \"2147483648\" is not a whole number")).size() == 1)
        << notes.join('\n').toStdString();
}

// ---- pictures that cannot be read ----------------------------------------------------------------

// A picture file the project names that is damaged, too large or no picture at all is a fault of
// that file, not of the project: the project is read, the image is kept without pixels (named
// still, so a save keeps it), the box and the log name it with its own reason, and the project is
// marked changed, as a repair; nothing calls the project damaged.
TEST_F(ProjectXMLTest, APictureFileThatCannotBeReadKeepsItsImageWithoutPixelsAndTheProjectIsNotDamaged)
{
    const QString sound = file(QStringLiteral("sound.png"));
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(QColor(120, 90, 60));
    ASSERT_TRUE(picture.save(sound, "PNG"));
    const QByteArray soundBytes = fileBytes(sound);
    // Restores the real free memory at scope exit, even when an ASSERT leaves early.
    struct Restore {
        ~Restore() { SetAvailableMemoryBytes(0); }
    } restore;
    struct Row {
        const char* what;
        QByteArray bytes;
        qint64 memory; // bytes the machine has free; 0 as it is
        const char* reason;
    } rows[] = {
        {"damaged", soundBytes.left(soundBytes.size() / 3), 0, "too short for a picture of 600 x 400 pixels"},
        {"too large", soundBytes, 800'000, "600 x 400 pixels needs 1 MB of memory"},
        {"no picture", QByteArray("This is a letter, not a picture."), 0, "no PNG picture"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ErrorLog::ClearLog();
        setDialogs(std::make_unique<FakeDialogs>());
        const QString image = file(QStringLiteral("bad.png"));
        ASSERT_NO_FATAL_FAILURE(writeFileBytes(image, row.bytes));
        // Set only for the read, and reset right after it, so the checks and the next rows run
        // with real memory.
        SetAvailableMemoryBytes(row.memory);
        const QByteArray document = QStringLiteral("<JEX4><Image FileName=\"%1\" DropBorder=\"0\"/><Image FileName=\"%2\" "
                                                   "DropBorder=\"0\"/><Path Name=\"kept\"><Index XPOS=\"4\"/></Path></JEX4>")
                                        .arg(sound, image)
                                        .toUtf8();
        auto doc = newDocument();
        QStringList notes;
        EXPECT_EQ(LoadProjectXMLData(*doc, document, file(QStringLiteral("p.jex4")), hooks, &notes), ProjectRead)
            << notes.join('\n').toStdString();
        SetAvailableMemoryBytes(0);
        // A picture file's fault gives no note about the project.
        EXPECT_TRUE(notes.isEmpty()) << notes.join('\n').toStdString();
        ASSERT_EQ(doc->StitchList.size(), 2u);
        // With the memory limit set, the first image too stays without pixels. Otherwise it is
        // read at its 600 pixels.
        EXPECT_EQ(doc->StitchList[0]->Width, row.memory ? 0 : 600) << "a picture that fits is read";
        EXPECT_EQ(doc->StitchList[1]->filename, image) << "still named, so a save keeps it";
        // The failed image keeps its name but has no pixels.
        EXPECT_EQ(doc->StitchList[1]->FD->Info.Header.Width, 0);
        EXPECT_EQ(doc->PathList.size(), 1u) << "the rest of the project is read";
        EXPECT_TRUE(doc->Project->Changed) << "a repair is no saved project";

        const QStringList boxes = fakeProjectXML().shownTexts();
        ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
        const QString box = boxes.join('\n');
        // One box names the failed image by its number from one and by its file.
        EXPECT_TRUE(box.contains(QStringLiteral("Image 2 (") + image + QStringLiteral(") could not be read: "))) << box.toStdString();
        EXPECT_TRUE(box.contains(QLatin1String(row.reason))) << box.toStdString();
        EXPECT_FALSE(box.contains(QStringLiteral("damaged"))) << box.toStdString();
        const QString log = ErrorLog::LogLines().join('\n');
        EXPECT_TRUE(log.contains(QStringLiteral("Image 2 (") + image + QStringLiteral(") could not be read: "))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("damaged"))) << log.toStdString();
    }
}

// ---- the read away from the window's thread -----------------------------------------------------

class ProjectReadAwayTest : public ProjectXMLTest {
protected:
    // A path of `count` index points, each with a measurement point, saved by the writer.
    std::unique_ptr<ProjectDocument> manyPoints(const QString& name, int count)
    {
        // Each of the `count` index points gets one measurement point one pixel to its right,
        // giving 2 x count points in the path.
        auto doc = newDocument();
        TPath* path = addPath(*doc, QStringLiteral("long"), QStringLiteral("{L}"));
        for (int i = 0; i < count; ++i)
            addMeasurement(*addIndex(*path, QPoint(10 + i, 20)), QPoint(11 + i, 20));
        // Named and measured as a read names and measures them.
        ProjectDocument::countMeasurements(path);
        RecomputeDistances(path);
        EXPECT_EQ(SaveProjectXML(*doc, name, hooks), 0);
        return doc;
    }
};

// The read waits on its worker until this thread has run its timer a few times: had it run here,
// no timer would have run, and the fuse would have let it go.
TEST_F(ProjectReadAwayTest, TheDocumentFillsOnAWorkerWhileThisThreadRunsItsEvents)
{
    const QString name = file(QStringLiteral("points.jex4"));
    const auto source = manyPoints(name, 5000);
    // Atomic because the hold's predicate runs on the worker while the timer counts here.
    std::atomic<int> ticks{0};
    QTimer timer;
    // A 10 ms timer. It can only tick while this thread runs its events.
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    std::atomic<int> heldAt{-1};
    // The first call records the tick count when the worker is held. The worker is then let go
    // only after three more ticks.
    testhelpers::HeldDecode hold(
        [&](const PictureDecodeControl&) {
            int unset = -1;
            heldAt.compare_exchange_strong(unset, ticks.load());
            return ticks >= heldAt + 3;
        },
        [&name](const PictureDecodeControl& control) { return control.name() == name; });
    auto doc = newDocument();
    ASSERT_EQ(ReadProjectXMLAway(*doc, name, hooks), ProjectRead);
    EXPECT_TRUE(hold.held());
    // released() becomes true only after this thread has ticked three times while waiting.
    EXPECT_TRUE(hold.released()) << "this thread ran no timer while the read waited on its worker";
    // Plain hooks name no view, so the draw objects are checked against nullptr.
    expectSameProject(*source, *doc, nullptr);
    // 5000 index points and 5000 measurement points.
    EXPECT_EQ(ProjectDocument::pointCount(doc->PathList[0].get()), 10000) << "every point arrives";
}

// Questions, boxes and what the read says in the log reach this thread, in the order they came.
TEST_F(ProjectReadAwayTest, ItsQuestionsBoxesAndLogLinesComeOnThisThread)
{
    class Hooks : public ProjectIOHooks {
    public:
        // Records each question and checks it runs on the application's thread. Returning an empty
        // Located leaves the image unfound.
        Located locateImage(const QString& fileName, const QString&) override
        {
            asked << fileName;
            onThisThread = onThisThread && QThread::currentThread() == qApp->thread();
            return {};
        }
        // The end of the read must also be reported on the application's thread.
        void end() override { onThisThread = onThisThread && QThread::currentThread() == qApp->thread(); }
        QStringList asked;
        bool onThisThread = true;
    } asking;
    const QString name = file(QStringLiteral("asks.jex4"));
    ASSERT_NO_FATAL_FAILURE(writeFileBytes(
        name, R"(<JEX4><ProjectData DPI="0" Notes="@@@"/><Image FileName="/gone/a.png"/><Path Name="p"/></JEX4>)"));
    auto doc = newDocument();
    // The damage comes from the bad notes.
    EXPECT_EQ(ReadProjectXMLAway(*doc, name, asking), ProjectReadDamaged);
    EXPECT_EQ(asking.asked, QStringList{QStringLiteral("/gone/a.png")});
    EXPECT_TRUE(asking.onThisThread);
    ASSERT_EQ(fakeProjectXML().shownTexts().size(), 1);
    EXPECT_TRUE(fakeProjectXML().shownTexts()[0].contains(QStringLiteral("notes"))) << "the damaged box, shown here";
    // The worker's line is in the log before the read returns, ahead of the lines said here.
    const QString log = ErrorLog::LogLines().join('\n');
    // The DPI line is logged on the worker during the read. The notes line comes later, so its
    // position in the log must be after the DPI line's.
    const qsizetype dpi = log.indexOf(QStringLiteral("0 dpi was read as 1200 dpi"));
    const qsizetype notes = log.indexOf(QStringLiteral("notes are not valid Base64"));
    EXPECT_GE(dpi, 0) << log.toStdString();
    EXPECT_GT(notes, dpi) << log.toStdString();
}

// A read stopped on its worker gives nothing to keep: the program-wide setting the file carries is
// not taken either. A read that is kept takes it.
TEST_F(ProjectReadAwayTest, AStoppedReadSetsNoProgramWideSetting)
{
    // Stops the read once it waits on its worker.
    class StopWhenHeld : public PictureDecodeView {
    public:
        explicit StopWhenHeld(const testhelpers::HeldDecode& hold)
            : m_hold(hold)
        {
        }
        // Reports true once the hold has the worker waiting, as the comment above says.
        bool step(int) override { return m_hold.held(); }

    private:
        const testhelpers::HeldDecode& m_hold;
    };
    const QString name = file(QStringLiteral("ral.jex4"));
    ASSERT_NO_FATAL_FAILURE(writeFileBytes(name, R"(<JEX4><ProjectData RALVisible="true"/><Path Name="p"/></JEX4>)"));
    // Cleared first, so a stopped read that took the file's true would show.
    SettingRALVisible = false;
    {
        // The worker is held until a stop is asked for, and only for this file.
        testhelpers::HeldDecode hold([](const PictureDecodeControl& control) { return control.stopRequested(); },
                                     [&name](const PictureDecodeControl& control) { return control.name() == name; });
        StopWhenHeld view(hold);
        auto doc = newDocument();
        // The stopped read gives ProjectCancelled and leaves the program-wide setting as it was.
        EXPECT_EQ(ReadProjectXMLAway(*doc, name, hooks), ProjectCancelled);
        EXPECT_TRUE(hold.released());
        EXPECT_FALSE(SettingRALVisible);
    }
    auto doc = newDocument();
    // A read that finishes takes RALVisible="true" from the file.
    EXPECT_EQ(ReadProjectXMLAway(*doc, name, hooks), ProjectRead);
    EXPECT_TRUE(SettingRALVisible);
}

TEST(IsTrueText, OnlyTrueInAnyCase)
{
    struct Row {
        const char* text;
        bool expected;
    } rows[] = {{"TRUE", true}, {"true", true}, {"tRuE", true}, {"True ", false}, {"1", false}, {"", false}, {"yes", false}};
    for (const Row& row : rows)
        EXPECT_EQ(IsTrueText(QString::fromLatin1(row.text)), row.expected) << row.text;
}

} // namespace
