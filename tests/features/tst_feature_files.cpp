// Feature rows as texts, the feature section after a project's "[End]" and
// the feature table file, and the operations on features: fitting listed
// points, distances and angles into the results tables, deletion.

#include "GlobalProcedures/NumberText.h"
#include "microstage/features/FeatureFile.h"
#include "microstage/features/FeatureReport.h"
#include "microstage/features/TFeatureOperations.h"
#include "microstage/files/ProjectFile.h"
#include "microstage/files/TextFileCodec.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/measure/TableRules.h"
#include "testing/TScriptedPrompts.h"

#include <Eigen/Geometry>
#include <QTest>
#include <cmath>
#include <numbers>

namespace {

// Records the numbers of the features on display: Draw appends a number and Erase removes it, so
// tests can check what is shown after each operation.
class TFakeDrawing : public IFeatureDrawing {
public:
    void Draw(const TFeature& feature) override { drawn.append(feature.number); }
    void Erase(int number) override { drawn.removeAll(number); }
    QList<int> drawn;
};

// A circle of diameter 10 about (5, 5, 1) as points 1-8, a line along X as
// points 9-12, a second line at 36.87 degrees to it as 13-14, and a stray
// point 15.
void FillCoordinates(TTextTable& data) {
    // Rows are filled from 1 and rows past 15 stay empty, so point 99 or 77 is missing from the
    // table.
    data.SetRowCount(TTextTable::DefaultRowCount);
    // Points 1 to 8 lie 5 from (5, 5) at z = 1; for example (8, 9) is 3 and 4 away. Points 13 and
    // 14 rise 3 over 4, which is atan(0.75), about 36.87 degrees from the X line. Point 15 sits 3
    // above the circle's plane.
    const QStringList rows = {
        "1,10.000,5.000,1.000",   "2,8.000,9.000,1.000",    "3,5.000,10.000,1.000",
        "4,1.000,8.000,1.000",    "5,0.000,5.000,1.000",    "6,2.000,1.000,1.000",
        "7,5.000,0.000,1.000",    "8,9.000,2.000,1.000",    "9,0.000,20.000,0.000",
        "10,10.000,20.000,0.000", "11,20.000,20.000,0.000", "12,30.000,20.000,0.000",
        "13,0.000,30.000,0.000",  "14,4.000,33.000,0.000",  "15,5.000,5.000,4.000"};
    int row = 1;
    for (const QString& line : rows) {
        const QStringList cells = line.split(u',');
        for (int col = 0; col < cells.size(); ++col)
            data.SetCell(col, row, cells.at(col));
        ++row;
    }
}

// Collects every column of one row, so a whole row can be compared against an expected list.
QStringList Row(const TTextTable& table, int row) {
    QStringList cells;
    for (int col = 0; col < table.ColCount(); ++col)
        cells.append(table.Cell(col, row));
    return cells;
}

// The text of a file holding these lines, as a load reads it.
QString FileText(const QStringList& lines) {
    // Encodes and then decodes, so the parsers get the text exactly as a load from disk would give
    // it.
    return TextFileCodec::Decode(TextFileCodec::Encode(lines));
}

} // namespace

class TestFeatureFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void pointLists_data();
    void pointLists();
    void rowsRoundTrip();
    void fullPrecisionRoundTrip();
    void earlierRowsStillRead();
    void badRowsAreRefused_data();
    void badRowsAreRefused();

    void fitListedPoints();
    void reportRows();
    void fitProblemsLeaveNoRow_data();
    void fitProblemsLeaveNoRow();
    void deleteKeepsNumbers();
    void distancesBetweenFeatures_data();
    void distancesBetweenFeatures();
    void anglesBetweenFeatures();
    void relationProblems_data();
    void relationProblems();

    void projectSection();
    void projectReadUpToEndAsBefore();
    void sectionWithBadRows();
    void refusedRows_data();
    void refusedRows();
    void tableFile();

private:
    // Fixtures are rebuilt by init before each test function, so no test sees another's features,
    // messages or drawings.
    TTextTable features_{FeatureCol::Count};
    TTextTable data_{4};
    TTextTable distances_{6};
    TTextTable angles_{7};
    TFakeDrawing drawing_;
    platform::TScriptedPrompts prompts_;
    std::unique_ptr<TFeatureOperations> operations_;
};

// QTest calls this before every test function. Tables are cleared, the coordinates refilled and a
// fresh TFeatureOperations built without a project.
void TestFeatureFiles::init() {
    features_.SetHeaders(FeatureHeaders());
    features_.SetRowCount(TFeatureList::Capacity + 1);
    features_.ClearRows();
    FillCoordinates(data_);
    distances_.SetRowCount(TTextTable::DefaultRowCount);
    distances_.ClearRows();
    angles_.SetRowCount(TTextTable::DefaultRowCount);
    angles_.ClearRows();
    drawing_.drawn.clear();
    prompts_.clear();
    // Only four tables are given, so the operations keep their own feature list.
    operations_ = std::make_unique<TFeatureOperations>(
        TFeatureTables{&features_, &data_, &distances_, &angles_}, drawing_, prompts_);
}

// Separators may be commas, semicolons or spaces. Output is sorted, with repeats removed and runs
// merged. A list may name at most 999 points, while a single number may have up to six digits.
void TestFeatureFiles::pointLists_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("formatted");
    QTest::newRow("single") << "7" << true << "7";
    // Points 9, 1, 2, 3, 5, 6, 7 and 4 sort to 1 to 7 and 9, so the text is "1-7 9".
    QTest::newRow("runs and order") << "9, 1 2;3  5-7 4" << true << "1-7 9";
    QTest::newRow("repeats once") << "3 3 2-4" << true << "2-4";
    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("letter") << "1 a" << false << "";
    QTest::newRow("backwards run") << "5-3" << false << "";
    QTest::newRow("negative") << "-2" << false << "";
    QTest::newRow("decimal") << "1.5" << false << "";
    QTest::newRow("a full table") << "1-999" << true << "1-999";
    QTest::newRow("six digits") << "999999 1" << true << "1 999999";
    QTest::newRow("seven digits") << "1000000" << false << "";
    QTest::newRow("a run beyond a table") << "1-1000" << false << "";
    // Each run is within range on its own, but together they give 1000 points, one more than a
    // full table.
    QTest::newRow("runs beyond a table together") << "1-500 501-1000" << false << "";
    QTest::newRow("one run over and over")
        << "1-99999 1-99999 1-99999 1-99999 1-99999" << false << "";
    QTest::newRow("run without end") << "3-" << false << "";
}

void TestFeatureFiles::pointLists() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, formatted);
    const auto points = ParsePointList(text);
    QCOMPARE(points.has_value(), valid);
    // Invalid rows expect no list, so only a parsed list is formatted.
    if (valid)
        QCOMPARE(FormatPointList(*points), formatted);
}

void TestFeatureFiles::rowsRoundTrip() {
    TFitted circle;
    circle.type = TFeatureType::Circle;
    circle.plane = TCirclePlane::XZ;
    circle.point = {1.23456, -0.0001, 1000.5};
    circle.direction = {0, 1, 0};
    circle.diameter = 5.0004;
    circle.rms = 0.00049;
    circle.maxDeviation = 0.0021;
    circle.count = 8;
    TFeatureList list;
    const TFeature& added = AddFeature(list, circle, QStringLiteral("1-8"));
    // Table cells round coordinates, diameter and errors to 3 decimals and direction cosines to 6.
    // As a result -0.0001 shows as "0.000" and 5.0004 as "5.000". A circle has no length cell, and
    // the last three cells are form, fit ("LS") and made-from.
    QCOMPARE(
        FeatureCells(added),
        QStringList({"C1", "Circle X-Z", "1-8", "1.235", "0.000", "1000.500", "0.000000",
                     "1.000000", "0.000000", "5.000", "", "0.000", "0.002", "8", "0.0", "LS", ""}));
    // Kept in full: the files hold every bit of it.
    QCOMPARE(added.fit.diameter, 5.0004);
    QCOMPARE(added.fit.point, circle.point);
    const auto back = FeatureFromCells(FeatureCells(added));
    QVERIFY(back);
    QCOMPARE(FeatureCells(*back), FeatureCells(added));

    TFitted line;
    line.type = TFeatureType::Line;
    line.direction = Eigen::Vector3d(1, 1, 0).normalized();
    line.length = 12.5;
    line.count = 2;
    const TFeature& second = AddFeature(list, line, QStringLiteral("3 9"));
    // Numbers follow the order of adding across types, so the second feature is L2 even though the
    // first is a circle.
    QCOMPARE(FeatureReference(second), QStringLiteral("L2"));
    QCOMPARE(FeatureCells(second).mid(FeatureCol::I, 5),
             QStringList({"0.707107", "0.707107", "0.000000", "", "12.500"}));
    // Lookup ignores surrounding spaces and letter case, but the letter must match the feature's
    // type.
    QCOMPARE(list.FindReference(QStringLiteral(" l2 ")), &second);
    QCOMPARE(list.FindReference(QStringLiteral("C2")), nullptr); // wrong letter
    QCOMPARE(list.FindReference(QStringLiteral("L3")), nullptr);
}

namespace {

// The bits of every number of a feature, so a comparison is exact.
QByteArray Bits(const TFeature& feature) {
    const TFitted& f = feature.fit;
    QByteArray bits;
    const auto add = [&](const double& value) {
        bits.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    for (int axis = 0; axis < 3; ++axis) {
        add(f.point(axis));
        add(f.direction(axis));
    }
    for (const double* value : {&f.diameter, &f.length, &f.rms, &f.maxDeviation, &f.form})
        add(*value);
    return bits + feature.points.toUtf8() + feature.madeFrom.toUtf8() +
           FitReferenceName(f.reference).toUtf8() + QByteArray::number(f.count);
}

} // namespace

// Every value of a saved feature reads back bit for bit, so the angle between
// two lines 0.00001 degrees apart is the same after a reload.
void TestFeatureFiles::fullPrecisionRoundTrip() {
    TFitted line;
    line.type = TFeatureType::Line;
    // Values such as 1/3 and 1e4/3 cannot be written in 3 or 6 decimals, so only full-precision
    // text can bring them back exactly.
    line.point = {1.0 / 3, -2.0 / 7, 1e4 / 3};
    line.direction = Eigen::Vector3d(1, 1e-3, 0).normalized();
    line.length = 10.0 / 3;
    line.rms = 1e-7 / 3;
    line.maxDeviation = 2e-7 / 3;
    line.form = 0.1 / 3;
    line.count = 5;
    TFitted tilted = line;
    const double angle = 1e-5 * std::numbers::pi / 180;
    // Rotating about Z by 1e-5 degrees gives a second line whose angle to the first survives only
    // if the direction keeps every bit.
    tilted.direction = Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitZ()) * line.direction;
    TFitted circle;
    circle.type = TFeatureType::Circle;
    // 0.1 + 0.2 is not exactly 0.3, and -0.0 keeps its sign only in the bytes; both test that the
    // writer does not round or normalise.
    circle.point = {-1e4 / 7, 0.1 + 0.2, -0.0};
    circle.direction = Eigen::Vector3d(0.3, -0.5, 0.81).normalized();
    circle.diameter = 5.0004 + 1e-13;
    circle.reference = TFitReference::MinimumZone;
    circle.form = 0.0012345678901234;
    circle.count = 8;
    TFitted point;
    point.type = TFeatureType::Point;
    point.point = (line.point + tilted.point) / 3;
    point.count = 2;
    TFeatureList list;
    AddFeature(list, line, "1-5");
    AddFeature(list, tilted, "6-10");
    AddFeature(list, circle, "1-8");
    // The constructed midpoint has no point list, so its made-from text is written and read
    // through the section too.
    AddFeature(list, point, QString(), "Midpoint L1 L2");
    QCOMPARE(list.Features()[2].fit.diameter, circle.diameter); // kept in full in memory

    const QStringList section = FeatureFile::SectionLines(list);
    const FeatureFile::TRead read = FeatureFile::ParseSection(FileText(section));
    QCOMPARE(read.badLineCount, 0);
    QCOMPARE(read.features.size(), list.Features().size());
    for (size_t i = 0; i < read.features.size(); ++i)
        QCOMPARE(Bits(read.features[i]), Bits(list.Features()[i]));
    // atan2 of the cross and dot products keeps precision for tiny angles, where the arccosine of
    // a dot product near 1 would not.
    const auto angleOf = [](const std::vector<TFeature>& features) {
        return std::atan2(features[0].fit.direction.cross(features[1].fit.direction).norm(),
                          features[0].fit.direction.dot(features[1].fit.direction));
    };
    QCOMPARE(angleOf(read.features), angleOf(list.Features()));
    QVERIFY(std::abs(angleOf(read.features) - angle) < 1e-15);
    // Written again, the section is the same text.
    TFeatureList again;
    again.Replace(read.features);
    // Writing the read features again must give the same section text, so a load and save leaves
    // the file unchanged.
    QCOMPARE(FeatureFile::SectionLines(again), section);
}

// Rows and headers written before the form, fit and made-from columns.
void TestFeatureFiles::earlierRowsStillRead() {
    // A row from before the Form, Fit and Made-from columns has 14 cells and must still load.
    const QStringList earlier = {
        "[Features]", "Feature, Type, Points, X, Y, Z, I, J, K, Diameter, Length, RMS, Max, N",
        "C1,Circle X-Y,1-8,5.000,5.000,1.000,0.000000,0.000000,1.000000,10.000,,0.000,0.002,8",
        "[End Features]"};
    const FeatureFile::TRead read = FeatureFile::ParseSection(FileText(earlier));
    QCOMPARE(read.badLineCount, 0);
    QCOMPARE(read.features.size(), size_t(1));
    // With no fit column, the reference defaults to least squares.
    QCOMPARE(read.features[0].fit.reference, TFitReference::LeastSquares);
    QCOMPARE(read.features[0].fit.maxDeviation, 0.002);
    const FeatureFile::TRead table = FeatureFile::ParseTable(FileText(earlier.mid(1, 2)));
    QCOMPARE(table.badLineCount, 0);
    QCOMPARE(table.features.size(), size_t(1));
}

void TestFeatureFiles::badRowsAreRefused_data() {
    QTest::addColumn<QString>("line");
    // Checked first that it is accepted, so each variant below is refused for its one change only.
    const QString good = "S4,Sphere,1-4,1.000,2.000,3.000,,,,10.000,,0.001,0.002,4";
    QVERIFY(FeatureFromCells(good.split(u',')));
    QTest::newRow("letter of another type") << QString(good).replace("S4", "C4");
    QTest::newRow("no number") << QString(good).replace("S4", "S");
    QTest::newRow("unknown type") << QString(good).replace("Sphere", "Cone");
    QTest::newRow("circle in no view") << QString(good).replace("S4,Sphere", "C4,Circle Z-X");
    // The comma splits the cell in two, shifting the later columns and giving 15 cells.
    QTest::newRow("coordinate not a number") << QString(good).replace("2.000", "2,0");
    // N drops from 4 to 3, too few points for a sphere.
    QTest::newRow("too few points for it") << good.left(good.size() - 1) + "3";
    QTest::newRow("bad point list") << QString(good).replace("1-4", "1-x");
    QTest::newRow("cut short") << good.left(30);
    QTest::newRow("unknown fit") << good + ",1.5,XX,";
    QTest::newRow("minimum-zone sphere") << good + ",1.5,MZ,";
    QTest::newRow("negative form") << good + ",-1.5,LS,";
    QTest::newRow("made of nothing known") << good + ",1.5,LS,Union S1 S2";
    // Adding form and fit but no made-from gives 16 cells, between the two accepted widths.
    QTest::newRow("form and fit without made-from") << good + ",1.5,LS";
    QTest::newRow("line without direction")
        << "L1,Line,1 2,1.000,2.000,3.000,0.000000,0.000000,0.000000,,5.000,0.000,0.000,2";
}

void TestFeatureFiles::badRowsAreRefused() {
    QFETCH(QString, line);
    QVERIFY(!FeatureFromCells(line.split(u',')));
}

void TestFeatureFiles::fitListedPoints() {
    // The circle through points 1 to 8 comes out at centre (5, 5, 1) with diameter 10 and normal
    // +Z. With the Points plane the type shows as plain "Circle", without a view.
    QCOMPARE(operations_->Fit(TFeatureType::Circle, TCirclePlane::Points, "1-8"), 1);
    QCOMPARE(Row(features_, 1).mid(0, 10),
             QStringList({"C1", "Circle", "1-8", "5.000", "5.000", "1.000", "0.000000", "0.000000",
                          "1.000000", "10.000"}));
    QCOMPARE(features_.Cell(FeatureCol::N, 1), QStringLiteral("8"));
    // The list is written sorted as "9-12". The line's point is the middle (15, 20, 0), its length
    // is the 30 spanned by the points, and both errors are 0 because the points are collinear.
    QCOMPARE(operations_->Fit(TFeatureType::Line, TCirclePlane::Points, "12 11,10;9"), 2);
    QCOMPARE(Row(features_, 2),
             QStringList({"L2", "Line", "9-12", "15.000", "20.000", "0.000", "1.000000", "0.000000",
                          "0.000000", "", "30.000", "0.000", "0.000", "4", "0.0", "LS", ""}));
    QCOMPARE(operations_->Fit(TFeatureType::Plane, TCirclePlane::Points, "1 3 5 15"), 3);
    QCOMPARE(features_.Cell(FeatureCol::Feature, 3), QStringLiteral("P3"));
    QCOMPARE(operations_->Fit(TFeatureType::Sphere, TCirclePlane::Points, "1 3 5 7 15"), 4);
    QCOMPARE(features_.Cell(FeatureCol::Feature, 4), QStringLiteral("S4"));
    // Each successful fit draws its feature once, in order.
    QCOMPARE(drawing_.drawn, (QList<int>{1, 2, 3, 4}));
    QVERIFY(prompts_.messages().isEmpty());
}

void TestFeatureFiles::reportRows() {
    // Circle as C1 in the X-Y view and minimum zone, line as L2, midpoint as T3.
    operations_->Fit(TFeatureType::Circle, TCirclePlane::XY, "1-8", TFitReference::MinimumZone);
    operations_->Fit(TFeatureType::Line, TCirclePlane::Points, "9-12");
    operations_->Construct(TConstructionKind::Midpoint, "C1 L2");
    QCOMPARE(FeatureReport::Headers().size(), 13);
    const QList<QStringList> rows = FeatureReport::Rows(operations_->List());
    QCOMPARE(rows.size(), 3);
    // The report has 13 columns. Points are prefixed "points", the view and the fit name are kept,
    // and there is one size column.
    QCOMPARE(rows[0],
             QStringList({"C1", "Circle X-Y", "points 1-8", "5.000", "5.000", "1.000", "0.000000",
                          "0.000000", "1.000000", "10.000", "0.0", "MZ", "8"}));
    // For a line the size column holds its length of 30, where a circle shows its diameter.
    QCOMPARE(rows[1].mid(9), QStringList({"30.000", "0.0", "LS", "4"}));
    // The midpoint of (5, 5, 1) and (15, 20, 0) is (10, 12.5, 0.5). A point has no direction or
    // size, and its source column shows the made-from text.
    QCOMPARE(rows[2], QStringList({"T3", "Point", "Midpoint C1 L2", "10.000", "12.500", "0.500", "",
                                   "", "", "", "0.0", "LS", "2"}));
}

void TestFeatureFiles::fitProblemsLeaveNoRow_data() {
    // The type travels as an int and is cast back before Fit.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("message");
    QTest::newRow("too few") << int(TFeatureType::Sphere) << "1 2 3"
                             << "A sphere needs at least 4 points; 3 are selected.";
    QTest::newRow("collinear") << int(TFeatureType::Circle) << "9-12"
                               << "The points lie on one line: they define no circle. Pick points "
                                  "around the circle.";
    // "1 1" is reduced to one point, so it is below a line's minimum of two.
    QTest::newRow("same point twice") << int(TFeatureType::Line) << "1 1"
                                      << "A line needs at least 2 points; 1 is selected.";
    QTest::newRow("unknown point") << int(TFeatureType::Line) << "1 99"
                                   << "Point 99 is not in the coordinate table.";
    QTest::newRow("not a list") << int(TFeatureType::Line) << "1 to 4"
                                << "\"1 to 4\" is not a list of point numbers. Write them like 1 2 "
                                   "5-8.";
}

void TestFeatureFiles::fitProblemsLeaveNoRow() {
    QFETCH(int, type);
    QFETCH(QString, points);
    QFETCH(QString, message);
    // A refused fit returns -1, shows exactly one message, adds no row or drawing and leaves the
    // list empty.
    QCOMPARE(operations_->Fit(TFeatureType(type), TCirclePlane::Points, points), -1);
    QCOMPARE(prompts_.messages(), QStringList{message});
    QVERIFY(!features_.RowInUse(1));
    QVERIFY(drawing_.drawn.isEmpty());
    QVERIFY(operations_->List().IsEmpty());
}

void TestFeatureFiles::deleteKeepsNumbers() {
    operations_->Fit(TFeatureType::Circle, TCirclePlane::Points, "1-8");
    operations_->Fit(TFeatureType::Line, TCirclePlane::Points, "9-12");
    // Deleting row 1 removes C1 from display, and the rows below move up, so L2 is now in row 1.
    QVERIFY(operations_->DeleteRow(1));
    QCOMPARE(drawing_.drawn, QList<int>{2});
    QCOMPARE(features_.Cell(0, 1), QStringLiteral("L2"));
    QVERIFY(!features_.RowInUse(2));
    // Row 2 is now empty, so deleting it fails.
    QVERIFY(!operations_->DeleteRow(2));
    // Numbers are not reused, so "C1" in a results table stays unambiguous.
    operations_->Fit(TFeatureType::Circle, TCirclePlane::XY, "1-8");
    QCOMPARE(features_.Cell(0, 2), QStringLiteral("C3"));
    QCOMPARE(features_.Cell(FeatureCol::Type, 2), QStringLiteral("Circle X-Y"));
    operations_->Clear();
    QVERIFY(drawing_.drawn.isEmpty());
    QVERIFY(!features_.RowInUse(1));
}

// A distance row holds from, to, the X, Y and Z parts and the distance. Features: C1 (points), L2,
// P3 (the plane of points 1 to 8, z = 1) and C4 (the same circle in X-Y).
void TestFeatureFiles::distancesBetweenFeatures_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("centreToCentre");
    QTest::addColumn<QStringList>("row");
    // C4 is the circle of C1 fitted in the X-Y view: the same centre.
    QTest::newRow("centre to centre")
        << "C1"
        << "c4" << false << QStringList{"C1", "C4", "0.000", "0.000", "0.000", "0.000"};
    // From centre (5, 5, 1) square to the line y = 20, z = 0, the parts are 15 and -1, and √226 is
    // 15.033.
    QTest::newRow("circle to line, square to it (hole to edge)")
        << "C1"
        << "L2" << false << QStringList{"C1", "L2", "0.000", "15.000", "-1.000", "15.033"};
    // Swapping the ends flips the sign of every part but not the distance.
    QTest::newRow("line to circle, square to it")
        << "L2"
        << "C1" << false << QStringList{"L2", "C1", "0.000", "-15.000", "1.000", "15.033"};
    QTest::newRow("circle to plane, square to it")
        << "C4"
        << "P3" << false << QStringList{"C4", "P3", "0.000", "0.000", "0.000", "0.000"};
    // Measured to the line's middle (15, 20, 0), the parts are 10, 15 and -1, and √326 is 18.055.
    QTest::newRow("circle to line, centre to middle when asked")
        << "C1"
        << "L2" << true << QStringList{"C1", "L2", "10.000", "15.000", "-1.000", "18.055"};
    // Point 15 at (5, 5, 4) gives 15 and -4 to the line, and √241 is 15.524.
    QTest::newRow("point to line, square to it")
        << "15"
        << "L2" << false << QStringList{"15", "L2", "0.000", "15.000", "-4.000", "15.524"};
    // A bare point has no centre, so asking for centres changes nothing.
    QTest::newRow("point to line, square to it when centres are asked")
        << "15"
        << "L2" << true << QStringList{"15", "L2", "0.000", "15.000", "-4.000", "15.524"};
    // The plane z = 1 to point 15 at z = 4 is a rise of 3.
    QTest::newRow("plane to point")
        << "P3"
        << "15" << false << QStringList{"P3", "15", "0.000", "0.000", "3.000", "3.000"};
    QTest::newRow("point to point")
        << "1"
        << "5" << false << QStringList{"1", "5", "-10.000", "0.000", "0.000", "10.000"};
}

void TestFeatureFiles::distancesBetweenFeatures() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, centreToCentre);
    QFETCH(QStringList, row);
    operations_->Fit(TFeatureType::Circle, TCirclePlane::Points, "1-8");
    operations_->Fit(TFeatureType::Line, TCirclePlane::Points, "9-12");
    operations_->Fit(TFeatureType::Plane, TCirclePlane::Points, "1-8");
    operations_->Fit(TFeatureType::Circle, TCirclePlane::XY, "1-8");
    // A row already in the table: the distance goes below it.
    distances_.SetCell(0, 1, QStringLiteral("1"));
    QCOMPARE(operations_->TabulateDistance(from, to, centreToCentre), 2);
    QCOMPARE(Row(distances_, 2), row);
    QVERIFY(prompts_.messages().isEmpty());
}

void TestFeatureFiles::anglesBetweenFeatures() {
    // L1 runs along X at y = 20 and L2 rises 3 over 4; both lie at z = 0.
    operations_->Fit(TFeatureType::Line, TCirclePlane::Points, "9-12");
    operations_->Fit(TFeatureType::Line, TCirclePlane::Points, "13 14");
    QCOMPARE(operations_->TabulateAngle("L1", "L2"), 1);
    // Both lie flat: X-Z sees them along one axis, Y-Z sees the first end-on.
    QCOMPARE(Row(angles_, 1),
             QStringList({"L1", "L2", "", "36.870", "36.870", "0.000", UndeterminedText}));

    // P3 through points 1, 3 and 5 is z = 1. P4 holds the line of points 9 to 12 and point 15.
    operations_->Fit(TFeatureType::Plane, TCirclePlane::Points, "1 3 5");
    operations_->Fit(TFeatureType::Plane, TCirclePlane::Points, "9 12 15");
    QCOMPARE(operations_->TabulateAngle("P3", "P4"), 2);
    const QStringList planes = Row(angles_, 2);
    QCOMPARE(planes.mid(0, 3), QStringList({"P3", "P4", ""}));
    // The second plane rises 4 over the 15 from its line to point 15.
    QCOMPARE(planes.at(AngleCol::Theta3D),
             NumberText::formatFixed3(std::atan2(4.0, 15.0) * 180 / 3.14159265358979));
    // A line lying in the first plane, against the second.
    QCOMPARE(operations_->TabulateAngle("L1", "P3"), 3);
    QCOMPARE(Row(angles_, 3).mid(0, 4), QStringList({"L1", "P3", "", "0.000"}));
    QCOMPARE(operations_->TabulateAngle("P4", "L1"), 4);
    QCOMPARE(Row(angles_, 4).at(AngleCol::Theta3D), QStringLiteral("0.000"));
    // A line crossing a plane at an angle must also be tabulated without a message.
    QCOMPARE(operations_->TabulateAngle("L2", "P3"), 5);
    QVERIFY(prompts_.messages().isEmpty());
}

void TestFeatureFiles::relationProblems_data() {
    QTest::addColumn<bool>("angle");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    // Setup makes C1, L2 and P3; C9 does not exist.
    QTest::newRow("no such feature") << false << "C1"
                                     << "C9"
                                     << "There is no feature C9 in the feature table.";
    // Feature 1 is a circle, so "L1" names nothing.
    QTest::newRow("letter of another type") << false << "L1"
                                            << "C1"
                                            << "There is no feature L1 in the feature table.";
    // A bare number is looked up in the coordinate table, where row 77 is empty.
    QTest::newRow("no such point") << false << "C1"
                                   << "77"
                                   << "Point 77 is not in the coordinate table.";
    QTest::newRow("empty end") << false << ""
                               << "C1"
                               << "Enter a feature (such as C1) or a point number at both ends.";
    QTest::newRow("angle of circles") << true << "C1"
                                      << "C1"
                                      << "An angle needs two lines, two planes or a line and a "
                                         "plane; C1 and C1 are not.";
    QTest::newRow("angle to a point") << true << "L2"
                                      << "5"
                                      << "An angle needs two lines or two planes, not a point.";
}

void TestFeatureFiles::relationProblems() {
    QFETCH(bool, angle);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    operations_->Fit(TFeatureType::Circle, TCirclePlane::Points, "1-8");
    operations_->Fit(TFeatureType::Line, TCirclePlane::Points, "9-12");
    operations_->Fit(TFeatureType::Plane, TCirclePlane::Points, "1-8");
    // Failing inputs return -1 and leave both results tables without a row.
    const int row =
        angle ? operations_->TabulateAngle(from, to) : operations_->TabulateDistance(from, to);
    QCOMPARE(row, -1);
    QCOMPARE(prompts_.messages(), QStringList{message});
    QVERIFY(!distances_.RowInUse(1));
    QVERIFY(!angles_.RowInUse(1));
}

void TestFeatureFiles::projectSection() {
    // An empty list writes no section at all, not empty markers.
    QVERIFY(operations_->ProjectLines().isEmpty()); // no features, no section
    operations_->Fit(TFeatureType::Circle, TCirclePlane::XY, "1-8");
    operations_->Fit(TFeatureType::Line, TCirclePlane::Points, "9-12");
    const QStringList section = operations_->ProjectLines();
    // The section has the marker, the header, two rows and the end marker.
    QCOMPARE(section.size(), 5);
    QCOMPARE(section.first(), QStringLiteral("[Features]"));
    QCOMPARE(section.at(1), QStringLiteral("Feature, Type, Points, X, Y, Z, I, J, K, Diameter, "
                                           "Length, RMS, Max, N, Form, Fit, Made from"));
    QCOMPARE(section.at(2).section(u',', 0, 2), QStringLiteral("C1,Circle X-Y,1-8"));
    // Section rows keep full precision in their shortest text ("0", "10"), unlike the 3-decimal
    // table cells.
    QCOMPARE(section.at(2).section(u',', 6, -1), QStringLiteral("0,0,1,10,,0,0,8,0,LS,"));
    QCOMPARE(section.last(), QStringLiteral("[End Features]"));

    const QStringList saved = FeatureFile::RowLines(operations_->List());
    operations_->Clear();
    // Lines before and after the section are ignored, so only the two features load, and they are
    // drawn again.
    operations_->LoadProjectText(
        FileText(QStringList{"", "[Other]", "x"} + section + QStringList{"tail"}));
    QCOMPARE(FeatureFile::RowLines(operations_->List()), saved);
    QCOMPARE(drawing_.drawn, (QList<int>{1, 2}));
    QCOMPARE(features_.Cell(0, 2), QStringLiteral("L2"));
    // The next feature follows the highest number loaded.
    operations_->Fit(TFeatureType::Plane, TCirclePlane::Points, "1-8");
    QCOMPARE(features_.Cell(0, 3), QStringLiteral("P3"));
    // A project without the section has no features.
    operations_->LoadProjectText({});
    QVERIFY(operations_->List().IsEmpty());
    QVERIFY(drawing_.drawn.isEmpty());
    QVERIFY(prompts_.messages().isEmpty());
}

void TestFeatureFiles::projectReadUpToEndAsBefore() {
    // A reader of the plain format reads a project up to "[End]" and no further: with the
    // features after it, everything up to "[End]" is what it was without.
    operations_->Fit(TFeatureType::Circle, TCirclePlane::Points, "1-8");
    // Three row lists for the plain project writer, the third empty.
    const std::array<QStringList, 3> rows = {
        QStringList{"1,10.000,5.000,1.000", "2,8.536,8.536,1.000"},
        QStringList{"C1,2,1.000,2.000,3.000,3.742"}, QStringList{}};
    const QStringList plain =
        ProjectFile::Lines(QStringLiteral("Bracket A"), QStringLiteral("2009Mar03_140509"), rows);
    const QStringList withFeatures = plain + operations_->ProjectLines();
    // The feature section is only appended, so every line up to "[End]" is unchanged.
    QCOMPARE(withFeatures.mid(0, plain.size()), plain);
    QCOMPARE(plain.last(), QStringLiteral("[End]"));

    // A capacity of 999 for each table is enough for the two rows given.
    const std::array<int, 3> capacity = {999, 999, 999};
    const ProjectFile::Content without = ProjectFile::Parse(FileText(plain), capacity);
    const ProjectFile::Content with = ProjectFile::Parse(FileText(withFeatures), capacity);
    QCOMPARE(with.name, without.name);
    QCOMPARE(with.rows, without.rows);
    QCOMPARE(with.leftOut, without.leftOut);
    QVERIFY(without.afterEnd.isEmpty());
    // Everything after "[End]" is kept and is exactly the feature section.
    QCOMPARE(TextFileCodec::SplitLines(with.afterEnd), operations_->ProjectLines());
}

void TestFeatureFiles::sectionWithBadRows() {
    operations_->Fit(TFeatureType::Circle, TCirclePlane::Points, "1-8");
    QStringList section = operations_->ProjectLines();
    section.insert(3, QStringLiteral("L7,Line,1 2,garbled"));
    section.insert(4, section.at(2)); // the same number twice
    operations_->LoadProjectText(FileText(section));
    // Only the first C1 loads, and a single message counts both bad rows and names their lines.
    QCOMPARE(operations_->List().Features().size(), size_t(1));
    QCOMPARE(prompts_.messages().size(), 1);
    QVERIFY(prompts_.messages().first().contains(QStringLiteral("2 feature rows")));
    QVERIFY(prompts_.messages().first().contains(QStringLiteral("line 4, 5")));
}

// A row the reader takes must come back the same from a save: values that
// are not finite or beyond any stage are refused with the line and why.
void TestFeatureFiles::refusedRows_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("reason");
    QTest::newRow("direction far too long") << "L1,Line,1-2,0,0,0,1e308,1e308,0,,5,0,0,2"
                                            << "I 1e308 is no direction cosine";
    QTest::newRow("point beyond any stage") << "L1,Line,1-2,1e7,0,0,1,0,0,,5,0,0,2"
                                            << "X 1e7 is beyond what a stage can measure";
    QTest::newRow("overflowing diameter") << "S1,Sphere,1-4,0,0,0,,,,1e400,,0,0,4"
                                          << "Diameter \"1e400\" is not a number";
    QTest::newRow("point run beyond a table") << "L1,Line,1-1000,0,0,0,1,0,0,,5,0,0,2"
                                              << "the points \"1-1000\" are not point numbers";
    QTest::newRow("more points than a table") << "L1,Line,1-2,0,0,0,1,0,0,,5,0,0,100000"
                                              << "N \"100000\" is not a number of points";
    QTest::newRow("control characters shown")
        << QStringLiteral("L1,Li\0ne\x01,1-2,0,0,0,1,0,0,,5,0,0,2")
        << "\"Li\\x00ne\\x01\" is no feature type";
}

void TestFeatureFiles::refusedRows() {
    QFETCH(QString, row);
    QFETCH(QString, reason);
    // Each row is tried as a table file and as a project section, so both readers must refuse it
    // with the same reason.
    for (const bool section : {false, true}) {
        prompts_.clear();
        operations_->Clear();
        if (section)
            operations_->LoadProjectText(FileText({FeatureFile::SectionMarker, row}));
        else
            operations_->LoadTableFileText(FileText({row}), QStringLiteral("features.csv"));
        // Only the header remains, so nothing was loaded.
        QVERIFY(operations_->TableFileLines().size() == 1);
        QCOMPARE(prompts_.messages().size(), 1);
        const QString line = section ? QStringLiteral("Line 2: ") : QStringLiteral("Line 1: ");
        QVERIFY2(prompts_.messages().first().contains(line + reason),
                 qPrintable(prompts_.messages().first()));
    }
}

void TestFeatureFiles::tableFile() {
    operations_->Fit(TFeatureType::Sphere, TCirclePlane::Points, "1 3 5 7 15");
    const QStringList lines = operations_->TableFileLines();
    // The file is the header line plus one sphere row.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.first(), FeatureFile::HeaderLine());
    operations_->Clear();
    operations_->LoadTableFileText(FileText(lines), QStringLiteral("features.csv"));
    QCOMPARE(operations_->TableFileLines(), lines);
    // Without the header line too, and with a blank line.
    operations_->LoadTableFileText(FileText({QString(), lines.at(1)}),
                                   QStringLiteral("features.csv"));
    QCOMPARE(operations_->TableFileLines(), lines);
    // The good row loads and "nonsense" is refused; the message names the file, the line and why.
    operations_->LoadTableFileText(FileText({lines.at(1), QStringLiteral("nonsense")}),
                                   QStringLiteral("features.csv"));
    QCOMPARE(prompts_.messages(),
             QStringList{"features.csv holds 1 feature row that could not be read (line 2); it "
                         "was left out. The other features were loaded. Line 2: a feature row "
                         "has 14 or 17 cells, this one 1."});
    // Millions of bad rows must not make a message of millions of numbers.
    prompts_.clear();
    // Turns each of 100000 characters into "?\n", giving 100000 bad lines; the message must name
    // only the first 20 and then an ellipsis.
    operations_->LoadTableFileText(QString(100000, u'x').replace(u'x', QStringLiteral("?\n")),
                                   QStringLiteral("features.csv"));
    QCOMPARE(prompts_.messages().size(), 1);
    QVERIFY(prompts_.messages().first().startsWith(
        QStringLiteral("features.csv holds 100000 feature rows that could not be read (line 1, "
                       "2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, …)")));
}

QTEST_GUILESS_MAIN(TestFeatureFiles)
#include "tst_feature_files.moc"
