#pragma once
// Rules of the three record tables that need no widget: where a recorded
// point or a result goes, how a clicked point is found again by its texts,
// what the deletion question lists, and the project name helpers.

#include "microstage/measure/Geometry.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <span>

class TTextTable;

// Columns of the three tables.
namespace DataCol {
inline constexpr int Pt = 0, X = 1, Y = 2, Z = 3;
}
namespace DistanceCol {
inline constexpr int Pt1 = 0, Pt2 = 1, DeltaX = 2, DeltaY = 3, DeltaZ = 4, DeltaR = 5;
}
namespace AngleCol {
inline constexpr int Pt1 = 0, Pt2 = 1, Pt3 = 2, Theta3D = 3, ThetaXY = 4, ThetaXZ = 5, ThetaYZ = 6;
}

QStringList DataHeaders();
QStringList DistanceHeaders();
QStringList AngleHeaders();

// Records a point: its number is counter + 1, its row the one after the last
// row in use, so that a gap left by a deletion never ends the table early (the
// table files stop at the first empty row). Returns the row, or -1 when the
// table has no row left; then nothing changes, the counter included.
int RecordPointRow(TTextTable& table, int& counter, float x, float y, float z);

// The top row that keeps a freshly written row in view: the coordinate table
// shows 12 rows under the shortened layout (Distance mode), 27 otherwise; the
// results tables show 9.
int RecordTopRow(int row, bool distanceLayout);
int ResultTopRow(int row);

// Writes a finished distance or angle into the first free row of its table and
// returns that row, or -1 when the table is full (nothing is written then).
// When `computed` is false the picked texts were not all numbers: the row
// names the picked points and shows UndeterminedText for every value, never
// the results of an earlier pick.
int TabulateDistanceRow(TTextTable& table, const TDistancePicks& picks, bool computed);
int TabulateAnglesRow(TTextTable& table, const TAnglePicks& picks, bool computed);

// A coordinate row picked into a pick slot.
PickedPoint PickedRow(const TTextTable& data, int row);

// One compared column of a click: the column and the text it must hold.
struct TColumnText {
    int col;
    QString text;
};
struct TRowMatch {
    int count = 0;   // rows that fit
    int lastRow = 0; // the fitting row with the highest number
};
// Rows in use whose texts equal all given texts, by exact text comparison.
TRowMatch MatchRows(const TTextTable& table, std::span<const TColumnText> columns);

// "Delete Coordinate 3, 1.234, 5.678, 9.012,  ?": the prefix, every cell of the
// row followed by ", ", then " ?".
QString DeleteQuestion(const QString& prefix, const TTextTable& table, int row);

// True when the name holds something besides blanks and control characters.
bool ProjectNamePresent(const QString& name);

// "yyyymmmdd_hhnnss" with the locale's abbreviated month name, for example
// 2006Mar07_142503; only the letters and digits of the month name are kept
// (2026Dez17_..., not 2026Dez.17_...).
QString MakeTimestampName(const QDateTime& when, const QLocale& locale);
