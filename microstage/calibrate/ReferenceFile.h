#pragma once
// The nominal data of a calibration reference, read from a comma-separated
// file in one of two forms (lengths and coordinates in millimetres):
//
//   id, X, Y, Z          nominal coordinates of the reference's points
//   id1, id2, length     nominal distances between pairs of points
//
// Blank lines and lines starting with "#" are skipped. The first other line
// may name the columns of either form ("id, X, Y, Z" or "id1, id2, length",
// in any case); otherwise the number of cells of the first data line decides
// the form, and every later line must have the same form. Numbers use a point
// as decimal separator. Ids are texts; an id names one point.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace Calibrate {

enum class ReferenceForm { Coordinates, Distances };

struct NominalPoint {
    QString id;
    double x = 0, y = 0, z = 0;
    int line = 0; // line of the file, from 1
};

struct NominalDistance {
    QString id1, id2;
    double length = 0;
    int line = 0;
};

struct Reference {
    ReferenceForm form = ReferenceForm::Coordinates;
    std::vector<NominalPoint> points;       // the coordinates form
    std::vector<NominalDistance> distances; // the distances form

    // The ids of the reference's points in file order: the points of the
    // coordinates form, or the ids of the distances in order of first mention.
    QStringList PointIds() const;
    // Index into `points` of the point `id`, or -1.
    int PointIndex(const QString& id) const;
};

// Why a reference file was refused: the line (from 1; 0 for the file as a
// whole) and the reason.
struct ReferenceError {
    int line = 0;
    QString reason;
    // "Line 5: ..." or the reason alone for line 0.
    QString Message() const;
};

struct ReferenceReadResult {
    std::optional<Reference> reference;
    ReferenceError error; // when reference is empty
};

// Reads the lines of a reference file.
ReferenceReadResult ParseReference(const QStringList& lines);

// Reads the file `path` (UTF-8, or Windows-1252 for bytes that are not UTF-8).
ReferenceReadResult ReadReference(const QString& path);

} // namespace Calibrate
