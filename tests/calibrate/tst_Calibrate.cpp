// Calibration from a reference, without a window: the reference reader, the
// pairing, the solver on synthetic references, and the record.

#include "calibrate/StepGaugeSpread.h"
#include "calibrate/SyntheticReference.h"
#include "microstage/calibrate/CalibrationRecord.h"
#include "microstage/calibrate/FieldText.h"
#include "microstage/calibrate/Model.h"
#include "microstage/calibrate/Pairing.h"
#include "microstage/calibrate/ReferenceFile.h"
#include "microstage/calibrate/Solver.h"
#include "microstage/files/TextFileCodec.h"

#include <QTemporaryDir>
#include <QTest>
#include <limits>

using namespace Calibrate;
using Eigen::Vector3d;

// Registering these two types lets the data functions below declare them as QTest columns and lets
// the test functions QFETCH them.
Q_DECLARE_METATYPE(CalibrationParameters)
Q_DECLARE_METATYPE(std::vector<Calibrate::TableRow>)

namespace {

// Every parameter is away from its neutral value (factors not 1, angles not 0), so each one shifts
// the readings and has to be recovered. The same values are the truth used by the step-gauge
// spread helper.
const CalibrationParameters AllSix{1.0005f, 0.9993f, 1.0008f, 0.02f, -0.015f, 0.03f};

// 3 * 3 * 3 = 27 points over 100 x 80 x 40 mm, with ids P1 to P27. Each call builds the same list,
// so the reference text and the recorded positions always describe the same points.
std::vector<Synthetic::NominalPoint> box() {
    return Synthetic::grid(3, 3, 3, {100, 80, 40});
}

// A reference, its raw recording and the default pairing, resolved.
Observations observe(const QStringList& referenceLines, const std::vector<TableRow>& rows) {
    // Any refusal here ends the whole test binary through qFatal, because the synthetic inputs are
    // meant to be accepted every time. Tests that expect a refusal call ParseReference or
    // ResolvePairing themselves.
    const ReferenceReadResult read = ParseReference(referenceLines);
    if (!read.reference)
        qFatal("synthetic reference refused: %s", qPrintable(read.error.Message()));
    // The default pairing (point n to row n, as pairsByDefaultRowN shows) is resolved against the
    // same rows it was built from.
    const PairingResult paired =
        ResolvePairing(*read.reference, DefaultPairing(*read.reference, rows), rows);
    if (!paired.observations)
        qFatal("synthetic pairing refused: %s", qPrintable(paired.error));
    return *paired.observations;
}

} // namespace

// QTest runs the private slots as tests. Each name_data slot fills the rows that the slot called
// name fetches.
class TestCalibrate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // This pair is declared here and defined after the class body.
    void refusesWhatItCannotSolve_data();
    void refusesWhatItCannotSolve();
    // ---- the reference file ----

    void readsBothForms_data() {
        QTest::addColumn<QStringList>("lines");
        // The form is carried as an int and compared as an int, which keeps the enum out of the
        // column types.
        QTest::addColumn<int>("form");
        QTest::addColumn<QStringList>("ids");
        // This case covers a comment line, a blank line, a header, spaces around cells and an
        // exponent: " A2 ,10.5,0,-1e-3" must still give the id A2.
        QTest::newRow("coordinates with header and comments")
            << QStringList{"# grid plate 123",  "",         "ID, x, y, z", "A1, 0, 0, 0",
                           " A2 ,10.5,0,-1e-3", "A3,0,10,0"}
            << int(ReferenceForm::Coordinates) << QStringList{"A1", "A2", "A3"};
        // The carriage return stays in the data because readsBothForms strips it before parsing.
        // What this row checks is that the coordinate form is recognised without a header.
        QTest::newRow("coordinates without header, CR LF")
            << QStringList{"1,0,0,0\r", "2,1,2,3"} << int(ReferenceForm::Coordinates)
            << QStringList{"1", "2"};
        // S3 first appears in the id1 column of the last line, so it comes last. S1 and S2 keep
        // the places where they first appeared.
        QTest::newRow("distances: ids in order of first mention")
            << QStringList{"id1,id2,length", "S0,S1,20", "S0,S2,40.000", "S3,S1,40"}
            << int(ReferenceForm::Distances) << QStringList{"S0", "S1", "S2", "S3"};
    }
    void readsBothForms() {
        QFETCH(QStringList, lines);
        QFETCH(int, form);
        QFETCH(QStringList, ids);
        // Removing '\r' here does the job a line reader would do on CR LF text, so ParseReference
        // only ever sees clean lines.
        for (QString& line : lines)
            line.remove(u'\r');
        const ReferenceReadResult read = ParseReference(lines);
        QVERIFY2(read.reference, qPrintable(read.error.Message()));
        QCOMPARE(int(read.reference->form), form);
        QCOMPARE(read.reference->PointIds(), ids);
    }

    void refusesMalformedReference_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QStringList{"# nothing", ""} << 0 << "holds no reference data";
        QTest::newRow("two cells") << QStringList{"P1, 3"} << 1 << "2 cells";
        QTest::newRow("five cells") << QStringList{"P1,1,2,3", "P2,1,2,3,4"} << 2 << "5 cells";
        QTest::newRow("forms mixed")
            << QStringList{"P1,1,2,3", "P1,P2,4"} << 2 << "this file lists coordinates";
        // The quoted "1,5" gives an unexpected number of cells, so the refusal speaks of cells and
        // not of a bad number.
        QTest::newRow("decimal comma")
            << QStringList{"id,X,Y,Z", "P1,1,2,3", "P2,\"1,5\",2,3"} << 3 << "cells";
        QTest::newRow("not a number") << QStringList{"P1,1,2,3", "", "P2,1,2mm,3"} << 3
                                      << "\"2mm\" in column Y is not a number";
        QTest::newRow("empty cell") << QStringList{"P1,1,,3"} << 1 << "\"\" in column Y";
        QTest::newRow("empty id") << QStringList{" ,1,2,3"} << 1 << "id cell is empty";
        QTest::newRow("duplicate id")
            << QStringList{"P1,1,2,3", "P1,4,5,6"} << 2 << "already listed on line 1";
        QTest::newRow("same point twice") << QStringList{"A,A,5"} << 1 << "two different points";
        QTest::newRow("length zero") << QStringList{"A,B,0"} << 1 << "not greater than 0";
        QTest::newRow("pair repeated reversed")
            << QStringList{"A,B,5", "B,A,5"} << 2 << "already listed on line 1";
        // 1e999 overflows a double and is reported as not a number. 1e300 (next row) parses but
        // exceeds the stage limit, which gives a different message.
        QTest::newRow("out of range") << QStringList{"P1,1e999,2,3"} << 1 << "not a number";
        QTest::newRow("beyond a stage") << QStringList{"P1,1,2,3", "P2,1e300,2,3"} << 2
                                        << "\"1e300\" in column X is beyond what a stage can";
        QTest::newRow("length beyond a stage")
            << QStringList{"A,B,2000000"} << 1 << "\"2000000\" in column length is beyond";
        // QStringLiteral keeps the embedded NUL because the literal's length includes it. The
        // message must show it escaped as \x00 rather than end the text there.
        QTest::newRow("NUL shown, not cut")
            << QStringList{QStringLiteral("P1,1,2\0x,3")} << 1 << "\"2\\x00x\" in column Y";
        // A header with no data rows is a whole-file error, so the expected line is 0.
        QTest::newRow("header only") << QStringList{"id1,id2,length"} << 0 << "no reference data";
    }
    void refusesMalformedReference() {
        QFETCH(QStringList, lines);
        QFETCH(int, line);
        QFETCH(QString, reason);
        const ReferenceReadResult read = ParseReference(lines);
        QVERIFY(!read.reference);
        QCOMPARE(read.error.line, line);
        QVERIFY2(read.error.Message().contains(reason), qPrintable(read.error.Message()));
        // Only errors tied to a line carry the "Line N: " prefix.
        if (line > 0)
            QVERIFY(read.error.Message().startsWith(QStringLiteral("Line %1: ").arg(line)));
    }

    void readsFileWithWindows1252Id() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ref.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The literal is split because a C++ hex escape takes every hex digit that follows it:
        // written as "\xB51" it would become a single, out-of-range escape instead of 0xB5
        // followed by '1'.
        file.write("\xB5"
                   "1,0,0,0\r\nB,1,0,0\r\n"); // "µ1" written by an 8-bit program
        file.close();
        // A lone 0xB5 byte is not valid UTF-8. The test expects ReadReference to read it through
        // an 8-bit code page and give the id µ1.
        const ReferenceReadResult read = ReadReference(path);
        QVERIFY2(read.reference, qPrintable(read.error.Message()));
        QCOMPARE(read.reference->PointIds().first(), QStringLiteral("µ1"));
        const ReferenceReadResult missing = ReadReference(dir.filePath(QStringLiteral("no.csv")));
        QVERIFY(!missing.reference);
        QCOMPARE(missing.error.line, 0);
        QVERIFY(!missing.error.reason.isEmpty());
    }

    // ---- pairing ----

    void pairsByDefaultRowN() {
        const Reference reference = *ParseReference({"a,0,0,0", "b,1,0,0", "c,2,0,0"}).reference;
        // Row 2 is absent from the table, so point b finds no row of its own number and stays
        // unpaired.
        const std::vector<TableRow> rows{{1, "1", "0.000", "0.000", "0.000"},
                                         {3, "3", "2.000", "0.000", "0.000"}};
        const std::vector<PairingEntry> pairing = DefaultPairing(reference, rows);
        QCOMPARE(pairing.size(), std::size_t(3));
        QCOMPARE(pairing[0].row, QStringLiteral("1"));
        QCOMPARE(pairing[1].row, QString()); // row 2 is empty: left out
        QCOMPARE(pairing[2].row, QStringLiteral("3"));
        const PairingResult result = ResolvePairing(reference, pairing, rows);
        QVERIFY(result.observations);
        // Only a and c resolve, so the second observation is c with its nominal position (2, 0,
        // 0).
        QCOMPARE(result.observations->points.size(), std::size_t(2));
        QCOMPARE(result.observations->points[1].nominal, Vector3d(2, 0, 0));
    }

    void refusesBadPairing_data() {
        QTest::addColumn<QStringList>("rowTexts"); // for points a, b, c
        QTest::addColumn<QString>("error");
        // Each row text is paired with a, b and c in turn. Row 4 exists but holds "x" in Y, and
        // row 7 does not exist.
        QTest::newRow("not a row number") << QStringList{"1", "two", ""} << "\"two\" is not a row";
        QTest::newRow("row without a point") << QStringList{"1", "7", ""} << "row 7";
        QTest::newRow("row paired twice") << QStringList{"1", "1", ""} << "both a and b";
        QTest::newRow("row not three numbers")
            << QStringList{"1", "4", ""} << "does not hold three numbers";
        QTest::newRow("nothing paired") << QStringList{"", "", ""} << "No point";
    }
    void refusesBadPairing() {
        QFETCH(QStringList, rowTexts);
        QFETCH(QString, error);
        const Reference reference = *ParseReference({"a,0,0,0", "b,1,0,0", "c,2,0,0"}).reference;
        const std::vector<TableRow> rows{{1, "1", "0.000", "0.000", "0.000"},
                                         {2, "2", "1.000", "0.000", "0.000"},
                                         {4, "4", "1.000", "x", "0.000"}};
        std::vector<PairingEntry> pairing;
        // QChar(u'a' + i) gives the ids a, b and c in the same order as rowTexts.
        for (int i = 0; i < 3; ++i)
            pairing.push_back({QString(QChar(u'a' + i)), rowTexts[i]});
        const PairingResult result = ResolvePairing(reference, pairing, rows);
        QVERIFY(!result.observations);
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
    }

    void distancesNeedBothEndsPaired() {
        const Reference reference = *ParseReference({"a,b,5", "b,c,5"}).reference;
        const std::vector<TableRow> rows{{1, "1", "0.000", "0.000", "0.000"},
                                         {2, "2", "5.000", "0.000", "0.000"}};
        // c is unpaired, so b - c loses an end and is dropped, while a - b stays.
        PairingResult result = ResolvePairing(reference, {{"a", "1"}, {"b", "2"}, {"c", ""}}, rows);
        QVERIFY(result.observations);
        QCOMPARE(result.observations->distances.size(), std::size_t(1)); // b - c left out
        // With b unpaired, both distances lose an end. An empty distance list is refused, unlike a
        // partial one.
        result = ResolvePairing(reference, {{"a", "1"}, {"b", ""}, {"c", "2"}}, rows);
        QVERIFY(!result.observations);
        QVERIFY(result.error.contains(QStringLiteral("No distance")));
    }

    // ---- the model ----

    void modelIsApplyCalibration() {
        // The fixed seed makes any failing case number reproducible across runs.
        std::mt19937 generator(7);
        std::uniform_real_distribution<double> position(-100, 100);
        std::uniform_real_distribution<double> scale(0.98, 1.02);
        std::uniform_real_distribution<double> angle(-2, 2);
        for (int i = 0; i < 500; ++i) {
            const CalibrationParameters p{float(scale(generator)), float(scale(generator)),
                                          float(scale(generator)), float(angle(generator)),
                                          float(angle(generator)), float(angle(generator))};
            // The raw point is rounded through float so that the double model and the float
            // ApplyCalibration start from the same input.
            const Vector3d raw(float(position(generator)), float(position(generator)),
                               float(position(generator)));
            float x = float(raw.x()), y = float(raw.y()), z = float(raw.z());
            ApplyCalibration(x, y, z, p);
            // The array follows the order AlphaX to ThetaZ that the model's parameter vector uses.
            const std::array<double, 6> values{p.AlphaX, p.AlphaY, p.AlphaZ,
                                               p.ThetaX, p.ThetaY, p.ThetaZ};
            // This is the model the solver fits. The loop checks that it matches the float
            // ApplyCalibration to 5e-5 mm over 500 random parameter sets and points.
            const Vector3d model = CalibratedPoint<double>(raw, values);
            // Single-precision rounding of a few stored steps at 100 mm.
            QVERIFY2((model - Vector3d(x, y, z)).norm() < 5e-5,
                     qPrintable(QStringLiteral("case %1").arg(i)));
        }
    }

    void fieldTextReadsBackExactly_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1.0f << "1";
        QTest::newRow("scale") << 1.000234f << "1.000234";
        QTest::newRow("small angle") << -0.0000123f << "-0.0000123";
        QTest::newRow("zero") << 0.0f << "0";
        // -0.0f must print as "0". Reading "0" back gives +0, which compares equal to -0 as a
        // float.
        QTest::newRow("negative zero") << -0.0f << "0";
    }
    void fieldTextReadsBackExactly() {
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(FieldText(value), text);
        // FieldText must give text that parses back to the very same float, so a value written to
        // a field and read again does not drift.
        QCOMPARE(float(*NumberText::parse(FieldText(value))), value);
    }

    // ---- the solver on synthetic references ----

    void recoversParameters_data() {
        QTest::addColumn<QStringList>("reference");
        QTest::addColumn<std::vector<TableRow>>("rows");
        QTest::addColumn<CalibrationParameters>("truth");
        QTest::addColumn<QStringList>("undetermined");
        QTest::addColumn<QString>("outlier");
        QTest::addColumn<QString>("warning");

        // A 12° turn about a slanted axis, plus a shift, mixes the stage axes. A single factor or
        // angle then shows in more than one coordinate.
        const Eigen::Affine3d onStage =
            Synthetic::placement(12, {0.2, 0.3, 1}, {-40, 25, -10}); // placed askew
        // Each box case gets its own noise seed and expects every parameter determined, no outlier
        // and no warning.
        auto boxCase = [&](const char* name, const CalibrationParameters& truth, unsigned seed) {
            QTest::newRow(name) << Synthetic::coordinateLines(box())
                                << Synthetic::recordRaw(Synthetic::placed(box(), onStage), truth,
                                                        seed)
                                << truth << QStringList() << QString() << QString();
        };
        // Each of these six cases changes one parameter from neutral, so a wrong sign or a swapped
        // axis in the model shows up on its own.
        boxCase("scale X", {1.0005f, 1, 1, 0, 0, 0}, 1);
        boxCase("scale Y", {1, 0.9994f, 1, 0, 0, 0}, 2);
        boxCase("scale Z", {1, 1, 1.0007f, 0, 0, 0}, 3);
        boxCase("ThetaX", {1, 1, 1, 0.03f, 0, 0}, 4);
        boxCase("ThetaY", {1, 1, 1, 0, -0.025f, 0}, 5);
        boxCase("ThetaZ", {1, 1, 1, 0, 0, 0.04f}, 6);
        boxCase("all six", AllSix, 7);

        // A grid plate lying flat on the stage shows neither the tilt of Z
        // nor the scale of Z.
        const auto plate = Synthetic::grid(5, 5, 1, {100, 100, 0});
        // The rotation is about Z only, so the plate stays flat at z 3.5. AlphaZ, ThetaX and
        // ThetaY must stay undetermined and a "one plane" warning must appear.
        QTest::newRow("planar grid")
            << Synthetic::coordinateLines(plate)
            << Synthetic::recordRaw(
                   Synthetic::placed(plate, Synthetic::placement(8, {0, 0, 1}, {-50, -50, 3.5})),
                   AllSix, 8)
            << AllSix << QStringList{"AlphaZ", "ThetaX", "ThetaY"} << QString() << "one plane";

        // Eleven points 10 mm apart along X, with no rotation. Only AlphaX can show in them.
        const auto line = Synthetic::grid(11, 1, 1, {100, 0, 0});
        QTest::newRow("points on one line")
            << Synthetic::coordinateLines(line)
            << Synthetic::recordRaw(
                   Synthetic::placed(line, Synthetic::placement(0, {0, 0, 1}, {-50, 10, 3})),
                   AllSix, 9)
            << AllSix << QStringList{"AlphaY", "AlphaZ", "ThetaX", "ThetaY", "ThetaZ"} << QString()
            << "one line";

        // Seven directions, 5 steps, 20 mm pitch: 6 faces per direction, so 42 stage positions and
        // 7 * 5 = 35 lengths from each face 0.
        const Synthetic::StepGauge gauge = Synthetic::stepGauge(
            {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, -1, 1}}, 5, 20);
        QTest::newRow("step gauge, seven orientations")
            << gauge.lines << Synthetic::recordRaw(gauge.stage, AllSix, 10) << AllSix
            << QStringList() << QString() << QString();

        // A fresh seed gives a fresh recording of the box, and one of its rows is then made into
        // an outlier.
        std::vector<TableRow> rows =
            Synthetic::recordRaw(Synthetic::placed(box(), onStage), AllSix, 11);
        // rows[13] is table row 14, which the default pairing gives to P14. Its Y is raised by
        // 0.030 mm, 30 times the 1 µm noise.
        rows[13].y = NumberText::formatFixed3(*NumberText::parse(rows[13].y) + 0.030);
        QTest::newRow("one outlier")
            << Synthetic::coordinateLines(box()) << rows << AllSix << QStringList() << "P14"
            << "P14 stands out";
    }
    void recoversParameters() {
        QFETCH(QStringList, reference);
        QFETCH(std::vector<TableRow>, rows);
        QFETCH(CalibrationParameters, truth);
        QFETCH(QStringList, undetermined);
        QFETCH(QString, outlier);
        QFETCH(QString, warning);

        const CalibrationParameters present; // factors 1, angles 0
        // Every case starts the solve from neutral values, so each recovered parameter has to move
        // away from its start.
        const Observations observations = observe(reference, rows);
        const SolveResult result = Solve(observations, present);
        QVERIFY2(result.solution, qPrintable(result.error));
        const Solution& s = *result.solution;

        const auto solved = ParameterArray(s.parameters);
        const auto expected = ParameterArray(truth);
        const auto before = ParameterArray(present);
        QStringList notDetermined;
        for (int i = 0; i < ParameterCount; ++i) {
            const auto k = std::size_t(i);
            // An undetermined parameter must come back unchanged. Determined ones must lie within
            // 3u of the truth, and each u must be below 1e-4 for the three factors (i < 3) and
            // 1e-2 for the angles.
            if (!s.determined[k]) {
                notDetermined << ParameterName(i);
                QCOMPARE(solved[k], before[k]); // kept as it was
                continue;
            }
            QVERIFY2(s.uncertainties[k] > 0, qPrintable(ParameterName(i)));
            QVERIFY2(std::abs(double(solved[k]) - double(expected[k])) <= 3 * s.uncertainties[k],
                     qPrintable(QStringLiteral("%1: %2, expected %3 +- 3 * %4")
                                    .arg(ParameterName(i))
                                    .arg(double(solved[k]), 0, 'g', 9)
                                    .arg(double(expected[k]), 0, 'g', 9)
                                    .arg(s.uncertainties[k])));
            // 1 µm noise on a reference of about 100 mm.
            QVERIFY2(s.uncertainties[k] < (i < 3 ? 1e-4 : 1e-2), qPrintable(ParameterName(i)));
        }
        // notDetermined is built in parameter order, so the expected lists in the data must use
        // that order too.
        QCOMPARE(notDetermined, undetermined);

        QCOMPARE(s.Outliers(), outlier.isEmpty() ? QStringList() : QStringList{outlier});
        // The RMS bound applies only without an outlier, because the 30 µm shift lifts the RMS.
        if (outlier.isEmpty())
            QVERIFY2(s.rmsAfter < 3, qPrintable(QString::number(s.rmsAfter))); // µm
        // The fit must cut the RMS residual at least threefold from the present parameters.
        // largestAfter can never be below the RMS.
        QVERIFY(s.rmsBefore > 3 * s.rmsAfter);
        QVERIFY(s.largestAfter >= s.rmsAfter);
        // There is one residual per point in the coordinate form and one per distance in the
        // distance form.
        QCOMPARE(s.residuals.size(), observations.form == ReferenceForm::Coordinates
                                         ? observations.points.size()
                                         : observations.distances.size());
        if (warning.isEmpty())
            QVERIFY2(s.warnings.isEmpty(), qPrintable(s.warnings.join(u'\n')));
        else
            QVERIFY2(s.warnings.join(u'\n').contains(warning), qPrintable(s.warnings.join(u'\n')));
    }

    // What the data show only jointly or only weakly is said in words and
    // not written: the values stay the present ones (not ticked).
    void jointAndWeakParametersAreKept_data() {
        QTest::addColumn<QStringList>("reference");
        QTest::addColumn<std::vector<TableRow>>("rows");
        QTest::addColumn<QStringList>("kept"); // neither determined nor joint-free
        QTest::addColumn<QStringList>("weak");
        QTest::addColumn<QString>("warning");

        // Noise-free points on a 45° line in X-Y: only the scale along the
        // line is shown, which AlphaX, AlphaY and ThetaZ all change.
        const CalibrationParameters scaled{0.9996f, 0.9996f, 1, 0, 0, 0};
        std::vector<Synthetic::NominalPoint> diagonal;
        // D0 to D10 sit 7 mm apart on each axis, so the line runs 70 mm in X and in Y, about 99 mm
        // in all.
        for (int i = 0; i <= 10; ++i)
            diagonal.push_back({QStringLiteral("D%1").arg(i), Vector3d(7.0 * i, 7.0 * i, 0)});
        QTest::newRow("points on a 45 degree line")
            << Synthetic::coordinateLines(diagonal)
            << Synthetic::recordRaw(
                   Synthetic::placed(diagonal, Synthetic::placement(0, {0, 0, 1}, {-30, -30, 2})),
                   scaled, 1, 0)
            << QStringList{"AlphaX", "AlphaY", "AlphaZ", "ThetaX", "ThetaY", "ThetaZ"}
            << QStringList() << "scale along the direction (0.707, 0.707, 0): 0.99960";

        // An 80 x 80 mm grid only 0.5 mm high: the tilts and the Z scale are
        // determined in name only.
        const auto flat = Synthetic::grid(5, 5, 2, {80, 80, 0.5});
        // 5 * 5 * 2 = 50 points spread over 80 x 80 mm but only 0.5 mm in Z. The tilts barely
        // change the readings there.
        QTest::newRow("grid 0.5 mm high")
            << Synthetic::coordinateLines(flat)
            << Synthetic::recordRaw(
                   Synthetic::placed(flat, Synthetic::placement(3, {0, 0, 1}, {-40, -40, 1})),
                   AllSix, 2)
            << QStringList{"ThetaX", "ThetaY"} << QStringList{"ThetaX", "ThetaY"}
            << "ThetaX is weakly determined";
    }
    void jointAndWeakParametersAreKept() {
        QFETCH(QStringList, reference);
        QFETCH(std::vector<TableRow>, rows);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, weak);
        QFETCH(QString, warning);
        const CalibrationParameters present; // factors 1, angles 0
        const SolveResult result = Solve(observe(reference, rows), present);
        QVERIFY2(result.solution, qPrintable(result.error));
        const Solution& s = *result.solution;
        const QString warnings = s.warnings.join(u'\n');
        QVERIFY2(warnings.contains(warning), qPrintable(warnings));

        QStringList weakNames;
        QStringList written;
        // A weak parameter must also count as determined. Only determined ones that are not weak
        // count as written, and undetermined ones must equal their present values.
        for (int i = 0; i < ParameterCount; ++i) {
            const auto k = std::size_t(i);
            if (s.weak[k]) {
                QVERIFY(s.determined[k]);
                weakNames << ParameterName(i);
            }
            if (s.determined[k] && !s.weak[k])
                written << ParameterName(i);
            else if (!s.determined[k])
                QCOMPARE(ParameterArray(s.parameters)[k], ParameterArray(present)[k]);
        }
        QCOMPARE(weakNames, weak);
        // On the 45° line all six are expected to be kept, so none of them may count as written.
        for (const QString& name : kept)
            QVERIFY2(!written.contains(name), qPrintable(name));
    }

    // A short, fixed-seed run of the Monte Carlo beside tst_calibrate_spread:
    // lengths sharing face 0 treated as independent give about half the
    // spread.
    void stepGaugeUncertaintyFollowsTheSpread() {
        // The run uses seeds 1 to 40. Each ratio is the mean reported u over the observed standard
        // deviation, and 0.75 to 1.3 allows for the scatter of a 40-run estimate.
        const auto ratios = Synthetic::stepGaugeSpread(40);
        QVERIFY(ratios);
        for (int i = 0; i < ParameterCount; ++i)
            QVERIFY2((*ratios)[std::size_t(i)] >= 0.75 && (*ratios)[std::size_t(i)] <= 1.3,
                     qPrintable(QStringLiteral("%1: u / spread %2")
                                    .arg(ParameterName(i))
                                    .arg((*ratios)[std::size_t(i)])));
    }

    // The certificate's uncertainty of the nominal coordinates, carried into
    // the parameters: against the spread of solves whose nominal values are
    // drawn from it (readings without noise, so the certificate is all there is).
    void certificateReachesTheParameters() {
        const auto stage = Synthetic::placed(box(), Synthetic::placement(5, {0, 0, 1}, {1, 2, 3}));
        // The noise argument 0 makes the readings noise-free, so any spread between solves comes
        // from the drawn nominal values alone.
        const Observations observations =
            observe(Synthetic::coordinateLines(box()), Synthetic::recordRaw(stage, AllSix, 1, 0));
        const Certificate certificate{0.004, 2e-5}; // U = 4 µm + 20 µm/m, far above the counts
        // With the same observations, only the certificate argument differs between these two
        // solves.
        const Solution plain = *Solve(observations, AllSix).solution;
        const Solution with = *Solve(observations, AllSix, certificate).solution;
        QVERIFY(!plain.certificateIncluded);
        QVERIFY(with.certificateIncluded);
        std::mt19937_64 generator(7);
        std::normal_distribution<double> normal;
        constexpr int Runs = 300;
        std::array<double, ParameterCount> sum{}, sumSquares{};
        for (int run = 0; run < Runs; ++run) {
            // Each run copies the observations and shifts every nominal point by an independent
            // normal draw per axis. The readings stay fixed.
            Observations drawn = observations;
            for (PointObservation& p : drawn.points) {
                // U is expanded (k = 2), so half of it is the standard uncertainty. At 100 mm from
                // the origin this gives (0.004 + 2e-5 * 100) / 2 = 0.003 mm.
                const double u = (certificate.a + certificate.b * p.nominal.norm()) / 2;
                p.nominal +=
                    u * Eigen::Vector3d(normal(generator), normal(generator), normal(generator));
            }
            const auto values = ParameterArray(Solve(drawn, AllSix).solution->parameters);
            for (std::size_t k = 0; k < ParameterCount; ++k) {
                sum[k] += values[k];
                sumSquares[k] += double(values[k]) * values[k];
            }
        }
        for (std::size_t k = 0; k < ParameterCount; ++k) {
            const double mean = sum[k] / Runs;
            // This is the sample standard deviation from the running sums, divided by n - 1.
            const double spread = std::sqrt((sumSquares[k] - Runs * mean * mean) / (Runs - 1));
            // 300 runs: the spread itself is known to about 4 %.
            const double ratio = with.uncertainties[k] / spread;
            QVERIFY2(ratio > 0.85 && ratio < 1.15, qPrintable(QStringLiteral("%1: u %2, spread %3")
                                                                  .arg(ParameterName(int(k)))
                                                                  .arg(with.uncertainties[k])
                                                                  .arg(spread)));
            // With noise-free readings, the plain uncertainties must stay under 30 % of those that
            // carry the certificate, which shows the certificate is what drives them.
            QVERIFY(plain.uncertainties[k] < 0.3 * with.uncertainties[k]);
        }
    }

    // The residuals the dialog reports are those ApplyCalibration gives: with
    // the true parameters they are the noise alone.
    void residualsUseApplyCalibration() {
        // A 30° turn about X puts the box well askew in Y and Z.
        const auto stage = Synthetic::placed(box(), Synthetic::placement(30, {1, 0, 0}, {5, 5, 5}));
        const Observations noiseFree =
            observe(Synthetic::coordinateLines(box()), Synthetic::recordRaw(stage, AllSix, 1, 0));
        // The readings carry no noise, but formatFixed3 rounds them to 0.001 mm, so residuals stay
        // below 1 µm.
        for (double r : Residuals(noiseFree, AllSix))
            QVERIFY2(r < 1.0, qPrintable(QString::number(r))); // text rounding to 1 µm only
        double largest = 0;
        for (double r : Residuals(noiseFree, CalibrationParameters{}))
            largest = std::max(largest, r);
        // With neutral parameters the errors show: AlphaX of 1.0005 alone moves a point 100 mm
        // along X by 50 µm.
        QVERIFY(largest > 20);
    }

    void refusesWhatCannotBeSolved_data() {
        QTest::addColumn<QStringList>("reference");
        QTest::addColumn<std::vector<TableRow>>("rows");
        QTest::addColumn<QString>("error");
        const auto four = Synthetic::grid(2, 2, 1, {50, 50, 0});
        auto corner = four;
        // Moving the fourth corner to 50 mm height keeps the four points off one plane. The
        // refusal then comes from the count alone: 4 * 3 = 12 coordinates.
        corner[3].position = {0, 0, 50};
        const auto stage = Synthetic::placed(corner, Synthetic::placement(0, {0, 0, 1}, {0, 0, 0}));
        QTest::newRow("four points, twelve unknowns")
            << Synthetic::coordinateLines(corner) << Synthetic::recordRaw(stage, AllSix, 1)
            << "Too few observations: 12 coordinates for 12 unknowns";
        // All four rows read the same values. Their row number 0 is renumbered to 1..4 in the test
        // function, so the pairing succeeds and the solver sees every point at one place.
        QTest::newRow("all rows one place")
            << Synthetic::coordinateLines(four)
            << std::vector<TableRow>(4, {0, "1", "1.000", "2.000", "3.000"}) << "at one place";
        // One step per direction gives three lengths in total.
        const Synthetic::StepGauge gauge =
            Synthetic::stepGauge({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1, 50);
        QTest::newRow("three distances")
            << gauge.lines << Synthetic::recordRaw(gauge.stage, AllSix, 2)
            << "Too few observations: 3 distances for 3 unknowns";
    }
    void refusesWhatCannotBeSolved() {
        QFETCH(QStringList, reference);
        QFETCH(std::vector<TableRow>, rows);
        QFETCH(QString, error);
        // Renumbering the rows 1..n lets the default pairing give point n row n whatever row
        // numbers the data carried.
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].row = int(i) + 1;
        const SolveResult result = Solve(observe(reference, rows), CalibrationParameters{});
        QVERIFY(!result.solution);
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
    }

    // ---- the record ----

    void recordHoldsWhatWasSolved() {
        const QStringList reference = Synthetic::coordinateLines(box());
        const auto rows = Synthetic::recordRaw(
            Synthetic::placed(box(), Synthetic::placement(5, {0, 0, 1}, {1, 2, 3})), AllSix, 3);
        const Observations observations = observe(reference, rows);
        const Solution solution = *Solve(observations, CalibrationParameters{}).solution;
        RecordInput input;
        // A fixed date and time make the Date line predictable.
        input.date = QDateTime(QDate(2026, 3, 7), QTime(14, 25, 3));
        input.referenceFile = QStringLiteral("/data/plate 12.csv");
        input.observations = observations;
        input.present = CalibrationParameters{};
        input.solution = solution;
        const QStringList lines = RecordLines(input);
        QCOMPARE(lines.first(), QStringLiteral("Calibration record"));
        QVERIFY(lines.contains(QStringLiteral("Date,2026-03-07 14:25:03")));
        QVERIFY(lines.contains(QStringLiteral("Reference file,\"/data/plate 12.csv\"")));
        // This checks that the last point appears with its id, its row number and its row text.
        QVERIFY(lines.contains(QStringLiteral("P27,27,27")));
        const QString alpha = lines.filter(QStringLiteral("AlphaX,")).first();
        // The line starts with "yes" because AlphaX is determined, followed by the value as
        // FieldText writes it.
        QVERIFY2(
            alpha.startsWith(QStringLiteral("AlphaX,yes,") + FieldText(solution.parameters.AlphaX)),
            qPrintable(alpha));
        QVERIFY(lines.filter(QStringLiteral("RMS,")).size() == 1);
        // U (k=2) as the parameter's effect reads, and the full covariance.
        QVERIFY2(alpha.endsWith(
                     QStringLiteral("%1 µm/m,").arg(2e6 * solution.uncertainties[0], 0, 'f', 2)),
                 qPrintable(alpha));
        QVERIFY(lines.filter(QStringLiteral("ThetaZ,yes,"))
                    .first()
                    .contains(QStringLiteral(" arcsec,")));
        // No certificate was passed to Solve, so the record has to say so.
        QVERIFY(lines.contains(QStringLiteral("Certificate uncertainty,not given")));
        const qsizetype covariance =
            lines.indexOf(QStringLiteral("Covariance (scale factors: none; angles: degrees)"));
        QVERIFY(covariance > 0);
        // The covariance table follows its title line directly: a header in parameter order, then
        // one row per parameter, each cell with 6 significant digits.
        QCOMPARE(lines[covariance + 1],
                 QStringLiteral("name,AlphaX,AlphaY,AlphaZ,ThetaX,ThetaY,ThetaZ"));
        QVERIFY(lines[covariance + 2].startsWith(
            QStringLiteral("AlphaX,") + QString::number(solution.covariance(0, 0), 'g', 6) + u','));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("record.csv"));
        QString error;
        QVERIFY(WriteRecord(path, input, error));
        QStringList back;
        QVERIFY(TextFileCodec::ReadLines(path, back, error));
        // The written file must read back line for line as RecordLines gave it.
        QCOMPARE(back, lines);
        // A folder that does not exist makes the write fail and fills in the error text.
        QVERIFY(!WriteRecord(dir.filePath(QStringLiteral("missing/record.csv")), input, error));
        QVERIFY(!error.isEmpty());
    }
};

// A reference in the wrong unit or a broken table must not come back as
// "solved" with infinite uncertainties: no solution, a message instead.
void TestCalibrate::refusesWhatItCannotSolve_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("rawX");
    QTest::addColumn<bool>("distances");
    // Rows with empty words must solve. The others must fail, with those words in the error.
    QTest::addColumn<QString>("words"); // empty: a solution is expected
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("plain cube solves") << 1.0 << 0.0 << false << QString();
    // Multiplying every corner by 1e300 keeps the cube's shape but gives values that the solver
    // must refuse outright.
    QTest::newRow("values times 1e300") << 1e300 << 0.0 << false << "not finite or beyond";
    QTest::newRow("distances times 1e300") << 1e300 << 0.0 << true << "not finite or beyond";
    QTest::newRow("a raw value not a number") << 1.0 << nan << false << "not finite or beyond";
    // The 2e6 offset is large but finite, so it reaches the stage-limit message and not the
    // non-finite one.
    QTest::newRow("just beyond a stage") << 1.0 << 2e6 << true << "beyond what a stage";
}

void TestCalibrate::refusesWhatItCannotSolve() {
    QFETCH(double, scale);
    QFETCH(double, rawX);
    QFETCH(bool, distances);
    QFETCH(QString, words);
    Observations observations;
    observations.form = distances ? ReferenceForm::Distances : ReferenceForm::Coordinates;
    std::vector<Eigen::Vector3d> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(10.0 * (i & 1) * scale, 10.0 * ((i >> 1) & 1) * scale,
                             10.0 * ((i >> 2) & 1) * scale);
    corners[1].x() += rawX;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const QString id = QString::number(i);
        observations.points.push_back({id, int(i) + 1, id, corners[i], corners[i]});
        // Pairs are added only for j < i, so the 8 corners give 28 distances, each once.
        for (std::size_t j = 0; j < i && distances; ++j)
            observations.distances.push_back(
                {QString::number(j), id, corners[j], corners[i], (corners[i] - corners[j]).norm()});
    }
    const SolveResult result = Solve(observations, CalibrationParameters{});
    if (words.isEmpty()) {
        QVERIFY2(result.solution.has_value(), qPrintable(result.error));
        return;
    }
    QVERIFY(!result.solution);
    QVERIFY2(result.error.contains(words), qPrintable(result.error));
}

// The test runs without a GUI. Including the moc file is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestCalibrate)
#include "tst_Calibrate.moc"
