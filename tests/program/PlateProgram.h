#pragma once
// The plate the part-program tests and benchmarks measure: 80 x 50 mm, 5 mm
// thick, with holes of 10 and 12.5 mm at (20, 25) and (60, 25), as the stage
// simulator lays it on its stage and as a program measures it.

#include "microstage/features/TFeatureOperations.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cmath>
#include <numbers>

// The simulator's part file; the first hole's centre at `hole1X`.
inline QByteArray PlatePartText(double hole1X = 20) {
    return "part 1\nplane 5\nedge 0 0 80 0\nedge 0 0 0 50\nedge 80 0 80 50\nedge 0 50 80 50\n"
           "hole " +
           QByteArray::number(hole1X, 'f', 3) + " 25 10\nhole 60 25 12.5\n";
}

// A program of the plate: `edgePoints` points by hand on each datum edge
// (the lower one, then the left one), the two lines and an alignment on
// them, `holePoints` points evenly round each hole driven to, the circles C3
// and C4, then `characteristics` (their texts).
inline QString PlateProgramText(int edgePoints, int holePoints,
                                const QStringList& characteristics) {
    QString text = QStringLiteral("microstage-program 1\nname \"Plate\"\n");
    int point = 0;
    while (point < 2 * edgePoints)
        text += QStringLiteral("point %1 manual\n").arg(++point);
    text += QStringLiteral("fit L1 line 1-%1 LS\nfit L2 line %2-%3 LS\n"
                           "alignment A,2D,X-Y,L1,L1 L2,\n")
                .arg(edgePoints)
                .arg(edgePoints + 1)
                .arg(2 * edgePoints);
    for (const auto& [x, r] : {std::pair{20.0, 5.0}, std::pair{60.0, 6.25}})
        for (int k = 0; k < holePoints; ++k) {
            const double angle = 2 * std::numbers::pi * k / holePoints;
            text += QStringLiteral("point %1 at %2 %3 5\n")
                        .arg(++point)
                        .arg(x + r * std::cos(angle), 0, 'f', 4)
                        .arg(25 + r * std::sin(angle), 0, 'f', 4);
        }
    const int first = 2 * edgePoints + 1;
    text += QStringLiteral("fit C3 circle XY %1-%2 LS\nfit C4 circle XY %3-%4 LS\n")
                .arg(first)
                .arg(first + holePoints - 1)
                .arg(first + holePoints)
                .arg(first + 2 * holePoints - 1);
    for (const QString& characteristic : characteristics)
        text += QStringLiteral("characteristic ") + characteristic + u'\n';
    return text;
}

// Features fitted without views to draw them in.
class TNoDrawing : public IFeatureDrawing {
public:
    void Draw(const TFeature&) override {}
    void Erase(int) override {}
};
