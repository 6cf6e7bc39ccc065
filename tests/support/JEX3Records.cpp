/*
 * Builds single records of the .jex project format at fixed byte offsets, and flattens a loaded
 * path into comparable points. jex3Record fills a buffer with the filler and writes each field at
 * its place; the image, resolution and point helpers are presets of it. PrintTo lets gtest show
 * JEX3Point values in failure messages.
 */
#include "support/JEX3Records.h"

#include "project/TJEXObject.h"

#include <QDataStream>
#include <QIODevice>

#include <ostream>

namespace testhelpers {

QByteArray jex3Record(const QByteArray& text, quint8 kind, qint32 x, qint32 y, qint32 number, double fx, double fy,
                      char filler)
{
    // Layout: byte 0 the text length, bytes 1 to 255 the text, byte 256 the kind, then from 264
    // two doubles and X, Y, number (28 bytes, ending at 292); bytes 257 to 263 and 292 to 295 keep
    // the filler, and the text must fit in 255 bytes.
    QByteArray r(296, filler);
    r[0] = char(text.size());
    for (int i = 0; i < text.size(); ++i)
        r[1 + i] = text[i];
    r[256] = char(kind);
    QByteArray tail;
    QDataStream out(&tail, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    // The stream order is the record order; DoublePrecision makes each double 8 bytes and
    // LittleEndian matches the format.
    out << fx << fy << x << y << number;
    r.replace(264, tail.size(), tail);
    return r;
}

QByteArray jex3ImageRecord(const QByteArray& name, char filler)
{
    return jex3Record(name, 0, -9, -9, 0, 0.0, 0.0, filler);
}

QByteArray jex3ResolutionRecord(qint32 dpi, char filler)
{
    return jex3Record(QByteArray(), 0, -10, -10, dpi, 0.0, 0.0, filler);
}

QByteArray jex3PointRecord(quint8 kind, qint32 x, qint32 y, qint32 number, const QByteArray& comment, char filler)
{
    // The integer position is repeated in the two doubles.
    return jex3Record(comment, kind, x, y, number, x, y, filler);
}

void PrintTo(const JEX3Point& p, std::ostream* os)
{
    *os << (p.index ? "index" : "measurement") << " (" << p.pos.x() << ", " << p.pos.y() << ") \""
        << p.comment.toStdString() << '"';
}

std::vector<JEX3Point> pointsOf(const TPath& path)
{
    std::vector<JEX3Point> points;
    // Each index point is pushed as `true` and is followed by its own measurement points as
    // `false`.
    for (const auto& i : path.ObjectList) {
        points.push_back({true, i->Pos, i->Comment});
        for (const auto& m : i->ObjectList)
            points.push_back({false, m->Pos, m->Comment});
    }
    return points;
}

} // namespace testhelpers
