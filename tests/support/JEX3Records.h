// Records of the older project file .jex laid out by hand from the format's table (296 bytes,
// little-endian), without the program's encoder, so tests can build files record by record and
// check the writer against them.
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QtGlobal>

#include <iosfwd>
#include <vector>

class TPath;

namespace testhelpers {

// The text's length byte and bytes, the kind, the two doubles, X, Y and the number; every other
// byte is `filler`, which a reader must not take for data.
QByteArray jex3Record(const QByteArray& text, quint8 kind, qint32 x, qint32 y, qint32 number, double fx = 0.0,
                      double fy = 0.0, char filler = 0);
// X = Y = -9, the image's file name.
QByteArray jex3ImageRecord(const QByteArray& name, char filler = 0);
// X = Y = -10, the resolution in the number.
QByteArray jex3ResolutionRecord(qint32 dpi, char filler = 0);
// A point (kind 0 index, other measurement) with its position also in the doubles.
QByteArray jex3PointRecord(quint8 kind, qint32 x, qint32 y, qint32 number, const QByteArray& comment = {},
                           char filler = 0);

// Everything the import reads into a point, for comparing.
struct JEX3Point {
    bool index;
    QPoint pos;
    QString comment;
    bool operator==(const JEX3Point&) const = default;
};

void PrintTo(const JEX3Point& p, std::ostream* os);

// The points of the path in order, each index point before its measurement points.
std::vector<JEX3Point> pointsOf(const TPath& path);

} // namespace testhelpers
