// Sending the stage to a program's point: the calibration undone, the travel
// limits kept, and arrival told from the live position.

#include "microstage/program/Motion.h"
#include "microstage/program/TProgramRun.h"
#include "microstage/stage/StageProtocol.h"
#include "platform/IniFile.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace Program;

// Registers CalibrationParameters with Qt's meta-type system so that QTest::addColumn can carry it
// as a data column.
Q_DECLARE_METATYPE(CalibrationParameters)

class TestProgramMotion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void calibrationUndone_data();
    void calibrationUndone();
    void calibrationThatCannotBeUndone();
    void goToWithinAndBeyondTheLimits_data();
    void goToWithinAndBeyondTheLimits();
    void travelLimitsKeptInTheSetupFile();
    void arrival_data();
    void arrival();
};

// Each row is a calibrated target that the reading must map back to. By the row names: no
// calibration, then the first three fields alone, then the last three alone, then all six at once.
void TestProgramMotion::calibrationUndone_data() {
    QTest::addColumn<CalibrationParameters>("parameters");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    QTest::newRow("none") << CalibrationParameters{} << 12.5 << -7.25 << 3.0;
    QTest::newRow("scales") << CalibrationParameters{1.0005f, 0.9996f, 1.002f, 0, 0, 0} << 80.0
                            << -60.0 << 20.0;
    QTest::newRow("squareness") << CalibrationParameters{1, 1, 1, 0.02f, -0.015f, 0.03f} << -95.0
                                << 95.0 << 45.0;
    QTest::newRow("everything") << CalibrationParameters{1.0004f, 0.9998f, 1.001f,
                                                         0.5f,    -0.3f,   1.5f}
                                << 33.3 << 44.4 << -22.2;
}

// Round trip: UncalibratedReading inverts the calibration for the target, then ApplyCalibration
// runs the forward transform on that reading, and the result must land back on the target.
void TestProgramMotion::calibrationUndone() {
    QFETCH(CalibrationParameters, parameters);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    // The reading is optional-like: it is empty when the calibration cannot be inverted (see
    // calibrationThatCannotBeUndone), so it is checked before being dereferenced.
    const auto reading = UncalibratedReading({x, y, z}, parameters);
    QVERIFY(reading);
    // ApplyCalibration changes cx, cy and cz in place, so the reading is first copied into
    // single-precision locals.
    float cx = float(reading->x), cy = float(reading->y), cz = float(reading->z);
    ApplyCalibration(cx, cy, cz, parameters);
    // The forward transform rounds to single precision: a few tenths of a
    // micrometre at 100 mm.
    QVERIFY2(std::abs(cx - x) < 2e-5 && std::abs(cy - y) < 2e-5 && std::abs(cz - z) < 2e-5,
             qPrintable(QStringLiteral("%1 %2 %3").arg(cx).arg(cy).arg(cz)));
}

// Three sets with no inverse each give an empty reading: a zero in the first field, 60 in both the
// fourth and fifth, or 90 in the sixth. PlanGoTo then sends nothing and quotes the target to three
// decimals.
void TestProgramMotion::calibrationThatCannotBeUndone() {
    QVERIFY(!UncalibratedReading({1, 2, 3}, {0, 1, 1, 0, 0, 0}));
    QVERIFY(!UncalibratedReading({1, 2, 3}, {1, 1, 1, 60, 60, 0}));
    QVERIFY(!UncalibratedReading({1, 2, 3}, {1, 1, 1, 0, 0, 90}));
    // The empty third argument plans against the default travel limits.
    const GoTo plan = PlanGoTo({1, 2, 3}, {0, 1, 1, 0, 0, 0}, {});
    QVERIFY(plan.command.isEmpty());
    QCOMPARE(plan.refusal, QStringLiteral("The stage cannot be sent to (1.000, 2.000, 3.000) mm: "
                                          "the calibration in force cannot be undone for it. "
                                          "Check the calibration parameters."));
}

// In every row exactly one of command and refusal is empty. The refusal texts show the default
// limits as ±100 mm on X and ±50 mm on Z. The command takes whole millimetres truncated toward
// zero: 12.7, -3.2 and 0.5 become 12, -3 and 0.
void TestProgramMotion::goToWithinAndBeyondTheLimits_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("inside") << 12.7 << -3.2 << 0.5 << BuildGoToCommand(12, -3, 0) << QString();
    // Truncation toward zero takes 100.9 to the limit itself.
    QTest::newRow("on the limit") << 100.9 << -100.0 << 50.0 << BuildGoToCommand(100, -100, 50)
                                  << QString();
    // 101.0 truncates to 101, which is above 100, so it is refused. The refusal quotes the
    // untruncated target, 101.000. The same holds below Z: -51.5 truncates to -51, which is under
    // -50.
    QTest::newRow("beyond X") << 101.0 << 0.0 << 0.0 << QString()
                              << "The stage was not moved: the target X = 101.000 mm lies outside "
                                 "the travel limits (-100.000 to 100.000 mm). Check the program's "
                                 "nominal or the alignment, or set the travel limits.";
    QTest::newRow("below Z") << 0.0 << 0.0 << -51.5 << QString()
                             << "The stage was not moved: the target Z = -51.500 mm lies outside "
                                "the travel limits (-50.000 to 50.000 mm). Check the program's "
                                "nominal or the alignment, or set the travel limits.";
    // A NaN coordinate is refused with the calibration message, not the travel-limit one, and
    // prints as "nan".
    QTest::newRow("not a number") << std::nan("") << 0.0 << 0.0 << QString()
                                  << "The stage cannot be sent to (nan, 0.000, 0.000) mm: the "
                                     "calibration in force cannot be undone for it. Check the "
                                     "calibration parameters.";
}

// Plans each row with the default calibration and the default limits, and compares both outcomes,
// so a row may not yield a command and a refusal together.
void TestProgramMotion::goToWithinAndBeyondTheLimits() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    QFETCH(QString, command);
    QFETCH(QString, refusal);
    const GoTo plan = PlanGoTo({x, y, z}, {}, {});
    QCOMPARE(plan.command, command);
    QCOMPARE(plan.refusal, refusal);
}

// A setup file that does not exist yet reads as default TravelLimits. Written limits, fractional
// ones included, read back equal. The temporary directory and its file go away when the test
// returns.
void TestProgramMotion::travelLimitsKeptInTheSetupFile() {
    QTemporaryDir dir;
    const QString setup = dir.filePath(QStringLiteral("setup.ini"));
    QCOMPARE(ReadTravelLimits(setup), TravelLimits{});
    TravelLimits limits;
    limits.lowest = {0, -25.5, -10};
    limits.highest = {300, 25.5, 0.125};
    WriteTravelLimits(setup, limits);
    QCOMPARE(ReadTravelLimits(setup), limits);

    // An inverted pair is not a range: that axis keeps its defaults.
    platform::TIniFile(setup).WriteString(TravelSection, QStringLiteral("Y lowest"),
                                          QStringLiteral("5"));
    // With Y lowest already at 5, this makes Y's pair inverted.
    platform::TIniFile(setup).WriteString(TravelSection, QStringLiteral("Y highest"),
                                          QStringLiteral("-5"));
    // The fallback is per axis: Y reads its defaults while X's written 300 still comes through.
    const TravelLimits read = ReadTravelLimits(setup);
    QCOMPARE(read.lowest[1], TravelLimits{}.lowest[1]);
    QCOMPARE(read.highest[1], TravelLimits{}.highest[1]);
    QCOMPARE(read.highest[0], 300.0);

    // When the stage counts as arrived: in the same section, defaults otherwise.
    QCOMPARE(ReadRunSettings(setup).settleTolerance, RunSettings{}.settleTolerance);
    // The settle tolerance and settle time are read from TravelSection as well; while their keys
    // are missing they take RunSettings' defaults.
    QCOMPARE(ReadRunSettings(setup).settleMs, RunSettings{}.settleMs);
    // Opens the setup file anew on each write, so every ReadRunSettings call below sees the
    // previous writes.
    const auto write = [&](const char* key, const char* value) {
        platform::TIniFile(setup).WriteString(TravelSection, QLatin1String(key),
                                              QLatin1String(value));
    };
    write("Arrival tolerance", "0.005");
    write("Settle time", "500");
    QCOMPARE(ReadRunSettings(setup).settleTolerance, 0.005);
    QCOMPARE(ReadRunSettings(setup).settleMs, qint64(500));
    // RunSettings also carries the travel limits read from the same section.
    QCOMPARE(ReadRunSettings(setup).limits.highest[0], 300.0);
    // A zero tolerance and a negative settle time are not accepted; each falls back to its
    // default.
    write("Arrival tolerance", "0");
    write("Settle time", "-1");
    QCOMPARE(ReadRunSettings(setup).settleTolerance, RunSettings{}.settleTolerance);
    QCOMPARE(ReadRunSettings(setup).settleMs, RunSettings{}.settleMs);
}

// How each row resolves. "travels, then stands": readings from 400 to 700 ms stay within 0.002 of
// 10, which is 300 ms. "not settled": 200 to 450 ms is only 250. "creeping": each 0.003 step
// exceeds the tolerance. "far away": the stage is still but 30 mm from the target. "already
// there": 0.4 mm off counts. "gap": the 800 ms pause leaves only 100 ms. "jolt": 200 to 400 ms is
// only 200.
void TestProgramMotion::arrival_data() {
    // Readings as "ms:x" (y and z stay 0); sent to X = 10 mm, tolerance 2 µm,
    // settled after 300 ms, within 1.5 mm counts as there.
    QTest::addColumn<QStringList>("readings");
    QTest::addColumn<bool>("arrived");
    QTest::newRow("travels, then stands")
        << QStringList{"0:0", "100:1", "200:2", "300:9", "400:10", "500:10", "700:10.001"} << true;
    QTest::newRow("not settled long enough")
        << QStringList{"0:0", "100:5", "200:10", "300:10", "450:10"} << false;
    QTest::newRow("creeping beyond the tolerance")
        << QStringList{"0:0", "100:10", "200:10.003", "300:10.006", "400:10.009", "500:10.012"}
        << false;
    QTest::newRow("not yet started, far away")
        << QStringList{"0:-20", "200:-20", "400:-20", "600:-20"} << false;
    QTest::newRow("already there") << QStringList{"0:10.4", "200:10.4", "400:10.4"} << true;
    QTest::newRow("a gap in the readings starts again")
        << QStringList{"0:10", "100:10", "900:10", "1000:10"} << false;
    QTest::newRow("a jolt inside the run")
        << QStringList{"0:10", "100:10.5", "200:10", "300:10", "400:10"} << false;
}

// The watch is fed the X value after the colon and the timestamp before it. Arrived() is asked
// only once every reading has been fed.
void TestProgramMotion::arrival() {
    QFETCH(QStringList, readings);
    QFETCH(bool, arrived);
    ArrivalWatch watch({10, 0, 0}, 0.002, 300, 1.5);
    for (const QString& reading : readings) {
        const QStringList parts = reading.split(QLatin1Char(':'));
        watch.Feed({parts[1].toDouble(), 0, 0}, parts[0].toLongLong());
    }
    QCOMPARE(watch.Arrived(), arrived);
}

// Runs with a core application only, since no widget is used.
QTEST_GUILESS_MAIN(TestProgramMotion)
#include "tst_ProgramMotion.moc"
