// The table, pick and geometry rules that need no widget.

#include "microstage/measure/Geometry.h"
#include "microstage/measure/TPickState.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/measure/TableRules.h"

#include <QTest>
#include <cmath>
#include <numbers>

namespace {

// Builds a picked point from its number and three coordinate texts, the form in which the rules
// receive grid cells.
PickedPoint Point(const QString& pt, const QString& x, const QString& y, const QString& z) {
    return {pt, x, y, z};
}

// Every column of one table row, number column included.
QStringList RowTexts(const TTextTable& table, int row) {
    QStringList texts;
    for (int col = 0; col < table.ColCount(); ++col)
        texts << table.Cell(col, row);
    return texts;
}

// A coordinate table with the given (x, y, z) texts in rows 1, 2, ...
void Fill(TTextTable& table, const QList<QStringList>& rows) {
    // Column 0 gets the 1-based row number and columns 1 to 3 get the given texts; row 0 is left
    // for the headers.
    for (int r = 0; r < rows.size(); ++r) {
        table.SetCell(0, r + 1, QString::number(r + 1));
        for (int c = 0; c < 3; ++c)
            table.SetCell(c + 1, r + 1, rows[r][c]);
    }
}

} // namespace

// Checks the rules behind the measurement without any widget: distance and angle computation and
// their table rows, pick slot order, recording and deleting rows, top-row arithmetic, point
// matching, delete questions and file names.
class TestMeasureRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void distance_data();
    void distance();
    void angles_data();
    void angles();
    void anglePrecision_data();
    void anglePrecision();
    void textThatIsNotANumber();
    void calibrationIsAppliedToEachPoint();
    void angleSlotsFillInOrder();
    void recordingFollowsTheLastRowInUse();
    void fullTablesRefuseAndKeepEverything();
    void topRows_data();
    void topRows();
    void matchByTexts();
    void deleteQuestion_data();
    void deleteQuestion();
    void deletionMovesRowsUp();
    void projectName_data();
    void projectName();
    void timestampName_data();
    void timestampName();
};

// Expected rows hold the X, Y and Z differences, second point minus first, and the distance R,
// each with three decimals.
void TestMeasureRules::distance_data() {
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("expected"); // delta X, Y, Z, R
    const QStringList a{"1.000", "2.000", "3.000"};
    const QStringList b{"4.000", "6.000", "3.000"};
    QTest::newRow("3-4-5") << a << b << QStringList{"3.000", "4.000", "0.000", "5.000"};
    QTest::newRow("reversed") << b << a << QStringList{"-3.000", "-4.000", "0.000", "5.000"};
    QTest::newRow("same point") << a << a << QStringList{"0.000", "0.000", "0.000", "0.000"};
    // Leading blanks and exponent notation are read here: 1e1 is 10, so Z differs by 2 and R is 2.
    QTest::newRow("loaded texts") << QStringList{" 1.5", "-2", "1e1"}
                                  << QStringList{"1.5", "-2", "12"}
                                  << QStringList{"0.000", "0.000", "2.000", "2.000"};
}

void TestMeasureRules::distance() {
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, expected);
    // ComputeDistance fills the picks, and TabulateDistanceRow with true writes them into the
    // first free row, returned as 1.
    TDistancePicks picks;
    picks.First = Point("1", first[0], first[1], first[2]);
    picks.Second = Point("2", second[0], second[1], second[2]);
    QVERIFY(ComputeDistance(picks));
    // Six columns: two point numbers, three differences and R.
    TTextTable table(6);
    QCOMPARE(TabulateDistanceRow(table, picks, true), 1);
    QCOMPARE(RowTexts(table, 1), (QStringList{"1", "2"} + expected));
}

void TestMeasureRules::angles_data() {
    QTest::addColumn<QList<float>>("points");  // P1, vertex, P3
    QTest::addColumn<QStringList>("expected"); // theta3D, XY, XZ, YZ
    // A projected angle is undetermined when an outer point lands on the vertex. In the right
    // angle, P3 projects onto the vertex in X-Z and P1 does so in Y-Z.
    const QString none = UndeterminedText;
    QTest::newRow("right angle") << QList<float>{1, 0, 0, 0, 0, 0, 0, 1, 0}
                                 << QStringList{"90.000", "90.000", none, none};
    QTest::newRow("straight") << QList<float>{-1, 0, 0, 0, 0, 0, 1, 0, 0}
                              << QStringList{"180.000", "180.000", "180.000", none};
    QTest::newRow("folded back") << QList<float>{1, 0, 0, 0, 0, 0, 2, 0, 0}
                                 << QStringList{"0.000", "0.000", "0.000", none};
    QTest::newRow("one point thrice")
        << QList<float>{5, 5, 5, 5, 5, 5, 5, 5, 5} << QStringList{none, none, none, none};
    // Arms (1, 0, 1) and (0, 1, 1) have dot product 1 and lengths √2, so cos θ = 1/2 and θ = 60.
    // Their X-Y pairs are at 90, their X-Z pairs (1, 1) and (0, 1) at 45, and their Y-Z pairs (0,
    // 1) and (1, 1) at 45.
    QTest::newRow("tilted") << QList<float>{1, 0, 1, 0, 0, 0, 0, 1, 1}
                            << QStringList{"60.000", "90.000", "45.000", "45.000"};
}

void TestMeasureRules::angles() {
    QFETCH(QList<float>, points);
    QFETCH(QStringList, expected);
    TAnglePicks picks;
    // The nine values fill P1, the vertex and P3 in order, numbered 1 to 3.
    PickedPoint* places[3] = {&picks.First, &picks.Second, &picks.Third};
    for (int i = 0; i < 3; ++i)
        *places[i] = Point(QString::number(i + 1), QString::number(points[3 * i]),
                           QString::number(points[3 * i + 1]), QString::number(points[3 * i + 2]));
    QVERIFY(ComputeAngles(picks));
    // Seven columns: three point numbers, then the 3D, X-Y, X-Z and Y-Z angles.
    TTextTable table(7);
    QCOMPARE(TabulateAnglesRow(table, picks, true), 1);
    QCOMPARE(RowTexts(table, 1), (QStringList{"1", "2", "3"} + expected));
}

// Eleven angles in each of four planes give 44 rows. Most of the angles sit close to 0 or 180
// degrees, where an arccosine of a dot product is poorly conditioned.
void TestMeasureRules::anglePrecision_data() {
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("arm"); // mm
    QTest::addColumn<int>("plane");  // 0 X-Y, 1 X-Z, 2 Y-Z, 3 oblique
    for (const double degrees :
         {0.001, 0.057, 0.5, 1.0, 45.0, 90.0, 135.0, 179.0, 179.5, 179.943, 179.999}) {
        for (int plane = 0; plane < 4; ++plane) {
            // The oblique plane uses a shorter arm than the three axis planes.
            const double arm = plane == 3 ? 7.5 : 50.0;
            QTest::addRow("%.3f deg, plane %d", degrees, plane) << degrees << arm << plane;
        }
    }
}

void TestMeasureRules::anglePrecision() {
    // Angles near 0 and 180 degrees must show at the three decimals of the
    // table, not snap to 0.000 or 180.000.
    QFETCH(double, degrees);
    QFETCH(double, arm);
    QFETCH(int, plane);

    // Two unit vectors spanning the plane, and a vertex away from the origin.
    const double r = 1 / std::sqrt(2.0);
    // r = 1/√2 makes (r, r, 0) a unit vector, so the fourth plane is tilted to the X and Y axes
    // while still being spanned by unit vectors.
    const double spans[4][2][3] = {{{1, 0, 0}, {0, 1, 0}},
                                   {{1, 0, 0}, {0, 0, 1}},
                                   {{0, 1, 0}, {0, 0, 1}},
                                   {{r, r, 0}, {0, 0, 1}}};
    const auto& [e1, e2] = spans[plane];
    const double vertex[3] = {12.5, -37.25, 4.75};
    // P1 lies along e1 and P3 lies at the given angle from it towards e2, both one arm from a
    // vertex away from the origin. As a result the coordinates are not small exact numbers.
    const double angle = degrees * std::numbers::pi / 180;
    double p[3][3];
    for (int i = 0; i < 3; ++i) {
        p[0][i] = vertex[i] + arm * e1[i];
        p[1][i] = vertex[i];
        p[2][i] = vertex[i] + arm * (std::cos(angle) * e1[i] + std::sin(angle) * e2[i]);
    }
    TAnglePicks picks;
    PickedPoint* places[3] = {&picks.First, &picks.Second, &picks.Third};
    // Twelve significant digits keep each text close to its double, so the program's float reading
    // is the main rounding step.
    for (int k = 0; k < 3; ++k)
        *places[k] = Point(QString::number(k + 1), QString::number(p[k][0], 'g', 12),
                           QString::number(p[k][1], 'g', 12), QString::number(p[k][2], 'g', 12));
    QVERIFY(ComputeAngles(picks));

    // Independently: Kahan's half-angle form in long double, from the points
    // as the program reads them (single precision).
    long double u[3], v[3];
    // Each coordinate is first rounded to float as the program reads it. The differences are then
    // formed in long double, so the reference carries more precision than the computation it
    // checks.
    for (int i = 0; i < 3; ++i) {
        u[i] = static_cast<float>(p[0][i]) - static_cast<long double>(static_cast<float>(p[1][i]));
        v[i] = static_cast<float>(p[2][i]) - static_cast<long double>(static_cast<float>(p[1][i]));
    }
    const auto norm = [](const long double* w) {
        return std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    };
    long double a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        // With a = ‖v‖u − ‖u‖v and b = ‖v‖u + ‖u‖v, the angle is 2·atan2(‖a‖, ‖b‖). Both lengths
        // stay well scaled near 0 and 180 degrees, where a cosine near ±1 would not.
        a[i] = norm(v) * u[i] - norm(u) * v[i];
        b[i] = norm(v) * u[i] + norm(u) * v[i];
    }
    const double expected =
        double(2 * std::atan2(norm(a), norm(b)) * 180 / std::numbers::pi_v<long double>);

    // For an axis plane, both the 3D angle and that plane's projected angle are checked. For the
    // oblique plane, the 3D angle is simply checked twice.
    const float planAngles[3] = {picks.ThetaXY, picks.ThetaXZ, picks.ThetaYZ};
    const float computed[2] = {picks.Theta3D, plane < 3 ? planAngles[plane] : picks.Theta3D};
    for (const float theta : computed) {
        QVERIFY2(
            std::abs(theta - expected) < 2e-5,
            qPrintable(
                QStringLiteral("%1 against %2").arg(theta, 0, 'f', 6).arg(expected, 0, 'f', 6)));
        // The text must equal the nominal angle, so 179.999 must not round to 180.000 and 0.001
        // must not become 0.000.
        QCOMPARE(AngleText(theta), QString::number(degrees, 'f', 3));
    }
}

void TestMeasureRules::textThatIsNotANumber() {
    // A row loaded from a file may hold any text. The results of the previous
    // pick must not be shown as this pick's.
    TDistancePicks distance;
    // A first pair computes R = 5, so a later failure can be told apart from a fresh result.
    distance.First = Point("1", "0", "0", "0");
    distance.Second = Point("2", "3", "4", "0");
    QVERIFY(ComputeDistance(distance));
    // "abc" cannot be read, so ComputeDistance returns false and leaves the earlier results in the
    // fields.
    distance.Second = Point("7", "3", "abc", "0");
    QVERIFY(!ComputeDistance(distance));
    QCOMPARE(distance.DeltaR, 5.0f); // the fields keep their values
    TTextTable distances(6);
    // Passing false writes the undetermined text into all four result cells, while the point
    // numbers 1 and 7 are still written.
    QCOMPARE(TabulateDistanceRow(distances, distance, false), 1);
    QCOMPARE(RowTexts(distances, 1),
             (QStringList{"1", "7", "***.***", "***.***", "***.***", "***.***"}));

    TAnglePicks angle;
    angle.First = Point("1", "1", "0", "0");
    // An empty coordinate text fails the same way for angles.
    angle.Second = Point("2", "", "0", "0");
    angle.Third = Point("3", "0", "1", "0");
    QVERIFY(!ComputeAngles(angle));
    TTextTable angles(7);
    QCOMPARE(TabulateAnglesRow(angles, angle, false), 1);
    QCOMPARE(RowTexts(angles, 1).mid(3), QStringList(4, UndeterminedText));
}

void TestMeasureRules::calibrationIsAppliedToEachPoint() {
    TDistancePicks picks;
    picks.First = Point("1", "1", "1", "1");
    picks.Second = Point("2", "4", "5", "1");
    int calls = 0;
    // The callback runs once per point and here doubles only x and y. The points become (2, 2, 1)
    // and (8, 10, 1), giving an X difference of 6, a Y difference of 8 and R 10.
    QVERIFY(ComputeDistance(picks, [&calls](float& x, float& y, float&) {
        ++calls;
        x *= 2;
        y *= 2;
    }));
    QCOMPARE(calls, 2);
    QCOMPARE(picks.DeltaX, 6.0f);
    QCOMPARE(picks.DeltaR, 10.0f);
}

void TestMeasureRules::angleSlotsFillInOrder() {
    TPickState state;
    const PickedPoint p = Point("4", "1", "2", "3");
    QList<int> indices;
    QList<bool> starts;
    QList<bool> completes;
    for (int i = 0; i < 4; ++i) {
        const TPickState::TStep step = state.PickAnglePoint(p);
        indices << state.AnglePickIndex;
        starts << step.startsNew;
        completes << step.complete;
    }
    // AnglePickIndex reads 0, 1 and 2 after the first three picks and −1 after the fourth. Only
    // the first pick starts a new angle, and the third and fourth both report it complete.
    QCOMPARE(indices, (QList<int>{0, 1, 2, -1}));
    QCOMPARE(starts, (QList<bool>{true, false, false, false}));
    QCOMPARE(completes, (QList<bool>{false, false, true, true}));

    // A half-made distance waits through anything but a reset.
    QVERIFY(state.PickDistancePoint(p).startsNew);
    // The second distance pick completes the distance without starting another.
    QVERIFY(!state.PickDistancePoint(p).startsNew);
    state.ResetPicks();
    // ResetPicks frees the distance and angle points but leaves AnglePickIndex as it was.
    QVERIFY(state.DistancePicks.First.IsFree() && state.AnglePicks.Third.IsFree());
    QCOMPARE(state.AnglePickIndex, -1); // untouched by the reset
}

void TestMeasureRules::recordingFollowsTheLastRowInUse() {
    TTextTable table(4);
    int counter = 0;
    // Coordinates are written with three decimals, so −12.34567 becomes −12.346; the return value
    // is the row written.
    QCOMPARE(RecordPointRow(table, counter, 1.5f, -12.34567f, 0.0f), 1);
    QCOMPARE(RowTexts(table, 1), (QStringList{"1", "1.500", "-12.346", "0.000"}));
    QCOMPARE(RecordPointRow(table, counter, 2, 2, 2), 2);
    QCOMPARE(RecordPointRow(table, counter, 3, 3, 3), 3);
    // Deleting point 2 closes the gap; point 4 goes straight below point 3,
    // so a saved table (which stops at the first empty row) keeps it.
    table.DeleteRow(2);
    // After row 2 is deleted, rows 1 and 2 are in use, so point 4 goes into row 3 and takes its
    // number from the counter.
    QCOMPARE(RecordPointRow(table, counter, 4, 4, 4), 3);
    QCOMPARE(counter, 4);
    QCOMPARE(table.Cell(0, 3), QStringLiteral("4"));
    QCOMPARE(table.FirstFreeRow(), 4);

    // Loaded back, the counter is the number of rows read (3) while the
    // numbers run to 4: the next point must not repeat number 4.
    counter = 3;
    // The new row is 4, and numbering continues at 5 instead of taking the counter's next value of
    // 4.
    QCOMPARE(RecordPointRow(table, counter, 5, 5, 5), 4);
    QCOMPARE(table.Cell(0, 4), QStringLiteral("5"));
    QCOMPARE(counter, 5);
}

void TestMeasureRules::fullTablesRefuseAndKeepEverything() {
    TTextTable data(4);
    // With 998 rows filled and the counter at 998, one more point fits, in row 999.
    int counter = 998;
    Fill(data, QList<QStringList>(998, {"1.000", "2.000", "3.000"}));
    QCOMPARE(RecordPointRow(data, counter, 9, 9, 9), 999);
    QCOMPARE(counter, 999);
    // A refused point returns −1 and leaves both the counter and row 999 unchanged.
    QCOMPARE(RecordPointRow(data, counter, 8, 8, 8), -1);
    QCOMPARE(counter, 999);
    QCOMPARE(data.Cell(1, 999), QStringLiteral("9.000"));

    TTextTable distances(6);
    // Every row after the header is marked as used, so TabulateDistanceRow finds no free row and
    // returns −1 without writing.
    for (int row = 1; row < distances.RowCount(); ++row)
        distances.SetCell(0, row, QStringLiteral("1"));
    TDistancePicks picks;
    picks.First = Point("5", "0", "0", "0");
    picks.Second = Point("6", "0", "0", "0");
    QCOMPARE(TabulateDistanceRow(distances, picks, true), -1);
    QCOMPARE(distances.Cell(1, 999), QString());
}

void TestMeasureRules::topRows_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("distanceLayout");
    QTest::addColumn<int>("recordTop");
    // In the distance layout the top row stays 1 through row 13 and is row − 12 after that. In the
    // other layout it stays 1 through row 28 and is row − 27 after that, so row 999 gives 972.
    // ResultTopRow is row − 9 from row 10 and 1 below it.
    QTest::newRow("1") << 1 << true << 1;
    QTest::newRow("13 distance") << 13 << true << 1;
    QTest::newRow("14 distance") << 14 << true << 2;
    QTest::newRow("20 distance") << 20 << true << 8;
    QTest::newRow("28") << 28 << false << 1;
    QTest::newRow("29") << 29 << false << 2;
    QTest::newRow("999") << 999 << false << 972;
}

void TestMeasureRules::topRows() {
    QFETCH(int, row);
    QFETCH(bool, distanceLayout);
    QFETCH(int, recordTop);
    QCOMPARE(RecordTopRow(row, distanceLayout), recordTop);
    QCOMPARE(ResultTopRow(row), row >= 10 ? row - 9 : 1);
}

void TestMeasureRules::matchByTexts() {
    TTextTable data(4);
    Fill(data,
         {{"1.000", "2.000", "3.000"}, {"1.000", "2.000", "7.000"}, {"1.5", "2.000", "3.000"}});
    // Rows 1 and 2 share X 1.000 and Y 2.000, so matching on X and Y counts 2 and reports the last
    // match, row 2. X 1.000 together with Z 7.000 fits only row 2.
    const TColumnText xy[] = {{DataCol::X, "1.000"}, {DataCol::Y, "2.000"}};
    const TColumnText xz[] = {{DataCol::X, "1.000"}, {DataCol::Z, "7.000"}};
    const TColumnText loose[] = {{DataCol::X, "1.500"}, {DataCol::Y, "2.000"}};
    const TRowMatch both = MatchRows(data, xy);
    QCOMPARE(both.count, 2);
    QCOMPARE(both.lastRow, 2);
    QCOMPARE(MatchRows(data, xz).lastRow, 2);
    QCOMPARE(MatchRows(data, xz).count, 1);
    // Texts are compared exactly: "1.5" is not "1.500".
    QCOMPARE(MatchRows(data, loose).count, 0);
    // An empty row never fits, even for empty texts.
    const TColumnText empty[] = {{DataCol::X, QString()}};
    // The empty-text probe counts 0 because the rows beyond the three filled ones never match.
    QCOMPARE(MatchRows(data, empty).count, 0);
}

void TestMeasureRules::deleteQuestion_data() {
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QString>("question");
    // The question is the prefix, then each cell followed by a comma and a blank, then a blank and
    // a question mark; an empty row still yields a question.
    QTest::newRow("entry") << QStringList{"3", "1.234", "5.678", "9.012"}
                           << "Delete Coordinate 3, 1.234, 5.678, 9.012,  ?";
    QTest::newRow("empty row") << QStringList{"", "", "", ""} << "Delete Coordinate , , , ,  ?";
}

void TestMeasureRules::deleteQuestion() {
    QFETCH(QStringList, row);
    QFETCH(QString, question);
    TTextTable data(4);
    for (int col = 0; col < 4; ++col)
        data.SetCell(col, 5, row[col]);
    // Only row 5 is filled, so the question depends on that row's cells alone.
    QCOMPARE(DeleteQuestion("Delete Coordinate ", data, 5), question);
}

void TestMeasureRules::deletionMovesRowsUp() {
    TTextTable data(4);
    Fill(data,
         {{"1.000", "1.000", "1.000"}, {"2.000", "2.000", "2.000"}, {"3.000", "3.000", "3.000"}});
    // Deleting row 1 moves rows 2 and 3 up and frees row 3.
    data.DeleteRow(1);
    QCOMPARE(RowTexts(data, 1), (QStringList{"2", "2.000", "2.000", "2.000"}));
    QCOMPARE(RowTexts(data, 2), (QStringList{"3", "3.000", "3.000", "3.000"}));
    QVERIFY(!data.RowInUse(3));

    QList<QStringList> full;
    // Fill puts each row's number text into column 1 as well as column 0, so column 1 shows which
    // original row each row now holds.
    for (int i = 1; i <= 999; ++i)
        full << QStringList{QString::number(i), "0.000", "0.000"};
    Fill(data, full);
    // Deleting the last row of a full table only frees it.
    data.DeleteRow(999);
    QVERIFY(!data.RowInUse(999));
    QCOMPARE(data.Cell(1, 998), QStringLiteral("998"));
    Fill(data, full);
    // Deleting row 500 moves rows 501 to 999 up by one, so row 998 now holds what was in row 999
    // and row 999 is free.
    data.DeleteRow(500);
    QVERIFY(!data.RowInUse(999));
    QCOMPARE(data.Cell(1, 998), QStringLiteral("999"));
}

void TestMeasureRules::projectName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("present");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blanks") << "   " << false;
    // Only text other than blanks and control characters counts as a project name.
    QTest::newRow("controls") << "\t\r\n \x01" << false;
    QTest::newRow("name") << "  Bracket 4 " << true;
}

void TestMeasureRules::projectName() {
    QFETCH(QString, name);
    QFETCH(bool, present);
    QCOMPARE(ProjectNamePresent(name), present);
}

void TestMeasureRules::timestampName_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("name");
    // The name is the four-digit year, the locale's short month name, the two-digit day, an
    // underscore and the time as six digits.
    const QDateTime march(QDate(2006, 3, 7), QTime(14, 25, 3));
    const QDateTime december(QDate(2026, 12, 17), QTime(0, 0, 9));
    QTest::newRow("English") << QLocale(QLocale::English) << march << "2006Mar07_142503";
    QTest::newRow("English December")
        << QLocale(QLocale::English) << december << "2026Dec17_000009";
    // Abbreviations with a trailing dot lose the dot, nothing else.
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << december
                            << "2026Dez17_000009";
    QTest::newRow("Russian") << QLocale(QLocale::Russian) << december
                             << QString::fromUtf8("2026дек17_000009");
    QTest::newRow("French") << QLocale(QLocale::French, QLocale::France) << december
                            << QString::fromUtf8("2026déc17_000009");
    // Numbered months keep their number.
    QTest::newRow("Chinese") << QLocale(QLocale::Chinese, QLocale::China) << december
                             << QString::fromUtf8("202612月17_000009");
}

void TestMeasureRules::timestampName() {
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, when);
    QFETCH(QString, name);
    QCOMPARE(MakeTimestampName(when, locale), name);
}

QTEST_GUILESS_MAIN(TestMeasureRules)
#include "tst_MeasureRules.moc"
