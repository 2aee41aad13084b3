#pragma once
// Shared text and maths functions of the measuring system.

#include <QString>
#include <cstdint>

// Number of occurrences of Sequence in Text, overlapping ones included
// ("aa" occurs twice in "aaa"). An empty Sequence is never found.
std::int32_t CountOccurrences(QString Sequence, QString Text);

// Text with every occurrence of Sequence deleted, repeating until none is left
// (so an occurrence formed by a deletion goes too). An empty Sequence leaves
// Text unchanged.
QString RemoveOccurrences(QString Sequence, QString Text);

// Distance between two points; the squares are added in x, y, z order.
double PointDistance(double x1, double y1, double z1, double x2, double y2, double z2);

// Dot product of the arms leaving the middle point b towards a and towards c.
double VertexDotProduct(double ax, double ay, double az, double bx, double by, double bz, double cx,
                        double cy, double cz);

// Takes the next Separator-delimited field off the front of Source.
// Returns false (and an empty Field) when Source held nothing but blanks.
bool ExtractField(QString& Source, QString& Field, QChar Separator);
