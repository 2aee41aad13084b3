// The project model without widgets: its tables, point counter, name and
// calibration, and the signals the grids and fields follow.

#include "microstage/model/TProject.h"

#include <QSignalSpy>
#include <QTest>

// TProject is checked without a window, so the test runs under QTEST_GUILESS_MAIN.
class TestProject : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tablesByKind() {
        TProject project;
        // Table(kind) returns the same object as the named accessor, not a copy.
        QCOMPARE(&project.Table(TableKind::Coordinates), &project.Coordinates());
        QCOMPARE(&project.Table(TableKind::Distances), &project.Distances());
        QCOMPARE(&project.Table(TableKind::Angles), &project.Angles());
        QCOMPARE(project.Coordinates().ColCount(), 4);
        QCOMPARE(project.Distances().ColCount(), 6);
        QCOMPARE(project.Angles().ColCount(), 7);
    }

    // Advancing the counter through its record sends nothing. The signal comes when column 0 of a
    // row is written, carrying the value 1. Writing column 1 does not send it again, but each
    // write sends TablesChanged, two in all.
    void counterAdvancedInPlaceIsToldWithItsRow() {
        TProject project;
        project.Coordinates().SetRowCount(TTextTable::DefaultRowCount);
        QSignalSpy counter(&project, &TProject::PointCounterChanged);
        QSignalSpy tables(&project, &TProject::TablesChanged);
        ++project.PointCounterRecord();
        QCOMPARE(counter.size(), 0);
        project.Coordinates().SetCell(0, 1, QStringLiteral("1"));
        QCOMPARE(counter.size(), 1);
        QCOMPARE(counter.at(0).at(0).toInt(), 1);
        project.Coordinates().SetCell(1, 1, QStringLiteral("2.000"));
        QCOMPARE(counter.size(), 1);
        QCOMPARE(tables.size(), 2);
        QVERIFY(project.HasRecordedPoints());

        project.Coordinates().ClearRows();
        // The counter falls from 1 to 0 once, which gives one more signal. The second call with
        // the same value sends nothing.
        project.SetPointCounter(0);
        project.SetPointCounter(0);
        QCOMPARE(counter.size(), 2);
        QCOMPARE(project.PointCounter(), 0);
        QVERIFY(!project.HasRecordedPoints());
    }

    // Each setter signals only when the value differs. The first SetCalibration matches what is
    // stored, so it sends nothing.
    void nameAndCalibrationTellOnlyChanges() {
        TProject project;
        QSignalSpy name(&project, &TProject::NameChanged);
        QSignalSpy calibration(&project, &TProject::CalibrationChanged);
        project.SetName(QStringLiteral("Bracket"));
        project.SetName(QStringLiteral("Bracket"));
        QCOMPARE(name.size(), 1);
        QCOMPARE(project.Name(), QStringLiteral("Bracket"));

        project.SetCalibration({});
        QCOMPARE(calibration.size(), 0);
        // A direct edit through the record is announced by CalibrationEdited, once. The repeated
        // call finds nothing new.
        project.CalibrationRecord().ThetaZ = 2;
        project.CalibrationEdited();
        project.CalibrationEdited();
        QCOMPARE(calibration.size(), 1);
        // These values equal the edited calibration (ThetaZ 2), so no signal.
        project.SetCalibration({1, 1, 1, 0, 0, 2});
        QCOMPARE(calibration.size(), 1);
        QCOMPARE(project.Calibration().ThetaZ, 2.0f);
    }

    void pointsAsNumbers_data() {
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<bool>("valid");
        QTest::newRow("recorded") << QStringList{"7", "-1.000", "2.500", "0.000"} << true;
        QTest::newRow("loaded with blanks stripped") << QStringList{"3", "1", "2", "3"} << true;
        QTest::newRow("unused row") << QStringList{"", "1", "2", "3"} << false;
        QTest::newRow("point is no number") << QStringList{"P7", "1", "2", "3"} << false;
        QTest::newRow("coordinate is no number") << QStringList{"7", "1", "NAN", "3"} << false;
        QTest::newRow("coordinate missing") << QStringList{"7", "1", "2", ""} << false;
    }
    // The row is written into row 1 of a three-row table. Point(1) gives a point only when all
    // four cells parse as numbers. Row 0, the blank row 2 and row 3 past the end give none.
    void pointsAsNumbers() {
        QFETCH(QStringList, row);
        QFETCH(bool, valid);
        TProject project;
        project.Coordinates().SetRowCount(3);
        for (int col = 0; col < 4; ++col)
            project.Coordinates().SetCell(col, 1, row[col]);
        const auto point = project.Point(1);
        QCOMPARE(point.has_value(), valid);
        if (valid)
            QCOMPARE(*point, (TRecordedPoint{row[0].toInt(), row[1].toFloat(), row[2].toFloat(),
                                             row[3].toFloat()}));
        QVERIFY(!project.Point(0));
        QVERIFY(!project.Point(2));
        QVERIFY(!project.Point(3));
    }
};

QTEST_GUILESS_MAIN(TestProject)
#include "tst_project.moc"
