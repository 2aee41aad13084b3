#pragma once
// The sectioned project file: a [General] block with the project name and the
// time of filing, then the coordinate, distance and angle rows each under its
// marker and fixed header line, closed by [End].

#include "microstage/files/TableFiles.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <optional>

namespace ProjectFile {

inline constexpr int NameStart = 15; // characters of "Project Name = "
inline constexpr int NameLength = 99;

// The lines of a project file; `rows` holds the row lines of the coordinate,
// distance and angle tables in that order.
QStringList Lines(const QString& name, const QString& timestamp,
                  const std::array<QStringList, 3>& rows);

// Why `name` cannot name a project file inside the data folder (a path
// separator, a character that file names do not allow, ".." as the whole
// name, or a device name), or nothing when it can.
std::optional<QString> NameProblem(const QString& name);

// Whether the text begins like a project file: "[General]" on line 1 and
// "[Coordinates]" on line 4, trailing blanks aside.
bool LooksLikeProject(QStringView text);

struct Content {
    QString name;
    std::array<QStringList, 3> rows;     // coordinate, distance and angle row lines
    std::array<int, 3> leftOut{0, 0, 0}; // row lines beyond a table's capacity
    // The marker the file ended without ("[Distances]", "[Angles]" or
    // "[End]") when it ended early; empty when it reached "[End]".
    QString missingMarker;
    // The text after the "[End]" line, where readers of the plain project
    // format stop: the sections this program adds there (features).
    QString afterEnd;
};

// The name and row lines of a project file's text. Each section is read up to its
// closing marker, so a section longer than its table resynchronises at the
// marker instead of spilling into the next table; lines beyond `capacity`
// are counted in leftOut. A file that ends early gives the rows read so far
// and names the marker it lacks.
Content Parse(QStringView text, const std::array<int, 3>& capacity);

} // namespace ProjectFile
