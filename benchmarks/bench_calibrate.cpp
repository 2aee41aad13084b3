// Solving the six calibration parameters and the placement of a reference of
// 100 points (a 5 x 5 x 4 grid over 100 x 100 x 60 mm, 1 µm noise). Target:
// under 50 ms.

#include "calibrate/SyntheticReference.h"
#include "microstage/calibrate/Solver.h"

#include <QTest>

// Times Calibrate::Solve alone: the reference, the pairing and the synthetic readings are all
// built once, before QBENCHMARK, so only the solve itself is repeated.
class BenchCalibrate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void solveHundredPoints_data() {
        // Two rows: a reference given as point coordinates, or as distances measured on a step
        // gauge.
        QTest::addColumn<bool>("distances");
        QTest::newRow("coordinates") << false;
        QTest::newRow("distances") << true;
    }
    void solveHundredPoints() {
        QFETCH(bool, distances);
        // The parameters the synthetic readings are recorded with, while every solve starts from
        // default parameters, so the solver has to recover these values from the readings.
        const CalibrationParameters truth{1.0005f, 0.9993f, 1.0008f, 0.02f, -0.015f, 0.03f};
        QStringList lines;
        std::vector<Calibrate::TableRow> rows;
        if (distances) {
            // A step gauge of 10 faces in 11 orientations: 99 distances.
            const Synthetic::StepGauge gauge = Synthetic::stepGauge({{1, 0, 0},
                                                                     {0, 1, 0},
                                                                     {0, 0, 1},
                                                                     {1, 1, 0},
                                                                     {1, 0, 1},
                                                                     {0, 1, 1},
                                                                     {1, -1, 0},
                                                                     {1, 0, -1},
                                                                     {0, 1, -1},
                                                                     {1, 1, 1},
                                                                     {1, -1, 1}},
                                                                    9, 10);
            lines = gauge.lines;
            rows = Synthetic::recordRaw(gauge.stage, truth, 1);
        } else {
            // A 5 x 5 x 4 grid gives the 100 reference points, spread over 100 x 100 x 60 mm.
            const auto points = Synthetic::grid(5, 5, 4, {100, 100, 60});
            lines = Synthetic::coordinateLines(points);
            // The grid is moved by a placement before it is recorded, so the solve also has to
            // find where the reference sits.
            rows = Synthetic::recordRaw(
                Synthetic::placed(points, Synthetic::placement(10, {0.2, 0.1, 1}, {-50, -40, -20})),
                truth, 1);
        }
        const auto reference = *Calibrate::ParseReference(lines).reference;
        // Observations come from the default pairing that DefaultPairing proposes for these rows,
        // then resolved against the reference.
        const Calibrate::Observations observations =
            *Calibrate::ResolvePairing(reference, Calibrate::DefaultPairing(reference, rows), rows)
                 .observations;
        Calibrate::SolveResult result;
        // Each iteration starts again from CalibrationParameters{}, so all repetitions do the same
        // work.
        QBENCHMARK {
            result = Calibrate::Solve(observations, CalibrationParameters{});
        }
        // Only checks that a solution was found, not how close it comes to the truth.
        QVERIFY(result.solution);
    }
};

QTEST_GUILESS_MAIN(BenchCalibrate)
#include "bench_calibrate.moc"
