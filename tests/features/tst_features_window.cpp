// Features in the main window: the "Fit" mode and "Features" buttons, points
// picked in the views and the coordinate table, the drawings, results written
// into the distance and angle tables, and features kept in the project file.

#include "window/WindowFixture.h"

#include "features/FullFeatureTable.h"

#include "microstage/features/FeatureFile.h"
#include "microstage/features/FeatureOutline.h"
#include "microstage/features/window/TFeatureDrawing.h"
#include "microstage/features/window/TFeatureWindow.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/report/CsvExport.h"
#include "microstage/report/ReportTable.h"
#include "microstage/views/T3DChart.h"
#include "microstage/views/TPlotViews.h"
#include "platform/SpeedButtonGroup.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <numbers>
#include <qcustomplot.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFeaturesWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        f_.start();
        f_.form->show();
    }
    void cleanup() { f_.form.reset(); }

    void buttonsJoinTheOperationGroup();
    void fitModeTakesPicksAndDraws();
    void resultsGoIntoTheResultsTables();
    void projectKeepsFeatures();
    void renderFittedCircle();
    void fitChoicesOutliersAndConstructions();
    void renderFitChoices();
    void fullTableReplacedWholesale();
    void arcsSlotsUncertaintyAndReport();

private:
    // Records and plots points 1-4 on a circle of diameter 10 about (20, 30, 5)
    // and point 5 beside it.
    void RecordBore();
    TFeatureWindow& Features() { return *drive::control<TFeatureWindow>(form_, "FeatureWindow"); }
    TPlotViews& Views() { return *form_->findChild<TPlotViews*>(); }

    WindowFixture f_;
    std::unique_ptr<TTavlinForm>& form_ = f_.form;
    platform::TScriptedPrompts& prompts_ = f_.prompts;
};

void TestFeaturesWindow::RecordBore() {
    const float points[5][3] = {{25, 30, 5}, {20, 35, 5}, {15, 30, 5}, {20, 25, 5}, {40, 40, 0}};
    for (const auto& p : points) {
        WindowDriver::plotMeasuredPoint(form_, p[0], p[1], p[2]);
        WindowDriver::recordPoint(form_, p[0], p[1], p[2]);
    }
}

void TestFeaturesWindow::buttonsJoinTheOperationGroup() {
    QVERIFY(drive::control<QToolButton>(form_, "sbFit")->isVisible());
    QVERIFY(drive::control<QPushButton>(form_, "btnFeatures")->isVisible());
    for (QWidget* button :
         std::initializer_list<QWidget*>{drive::control<QToolButton>(form_, "sbFit"),
                                         drive::control<QPushButton>(form_, "btnFeatures")}) {
        QVERIFY(drive::control<QGroupBox>(form_, "gbMode")->rect().contains(button->geometry()));
        QVERIFY(!button->geometry().intersects(
            drive::control<QToolButton>(form_, "sbOnLine")->geometry()));
        QVERIFY(!button->geometry().intersects(
            drive::control<QToolButton>(form_, "sbMeasure")->geometry()));
    }
    QVERIFY(!drive::control<QToolButton>(form_, "sbFit")
                 ->geometry()
                 .intersects(drive::control<QPushButton>(form_, "btnFeatures")->geometry()));
    QVERIFY(drive::control<platform::TSpeedButtonGroup>(form_, "OperationButtons")
                ->buttons()
                .contains(drive::control<QToolButton>(form_, "sbFit")));

    QVERIFY(!Features().isVisible());
    drive::control<QToolButton>(form_, "sbDistance")->click();
    drive::control<QToolButton>(form_, "sbFit")->click();
    QVERIFY(drive::control<QToolButton>(form_, "sbFit")->isChecked());
    QVERIFY(!drive::control<QToolButton>(form_, "sbDistance")->isChecked());
    QVERIFY(Features().isVisible());
    QVERIFY(Features().isWindow());
    QCOMPARE(Features().parent(), form_.get());
    drive::control<QToolButton>(form_, "sbAngle")->click();
    QVERIFY(!drive::control<QToolButton>(form_, "sbFit")->isChecked());
    QVERIFY(Features().isVisible()); // stays open for its table
    Features().hide();
    drive::control<QPushButton>(form_, "btnFeatures")->click();
    QVERIFY(Features().isVisible());
}

void TestFeaturesWindow::fitModeTakesPicksAndDraws() {
    RecordBore();
    // Without "Fit" down a pick only selects the row.
    WindowDriver::series1Click(form_, 0);
    QVERIFY(Features().edFitPoints->text().isEmpty());

    drive::control<QToolButton>(form_, "sbFit")->click();
    for (int index = 0; index < 4; ++index)
        WindowDriver::series1Click(form_, index); // the X-Y series holds points sorted by X
    QCOMPARE(ParsePointList(Features().edFitPoints->text())->size(), 4);
    WindowDriver::series1Click(form_, 0); // a point already listed is not listed twice
    QCOMPARE(ParsePointList(Features().edFitPoints->text())->size(), 4);
    QCOMPARE(FormatPointList(*ParsePointList(Features().edFitPoints->text())),
             QStringLiteral("1-4"));
    // A click on a row of the coordinate table lists its point too.
    TStringGrid* grid = drive::control<TStringGrid>(form_, "sgData");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(4, 1)).center());
    QVERIFY(Features().edFitPoints->text().endsWith(QStringLiteral(" 5")));

    // Point 5 lies off the bore: the operator takes it out again.
    Features().edFitPoints->setText(QStringLiteral("4 3 2 1"));
    Features().rbCircleViewPlane->setChecked(true);
    Features().btnFitCircle->click();
    QVERIFY(prompts_.messages().isEmpty());
    const TTextTable& table = Features().sgFeatures->Table();
    QCOMPARE(table.Cell(FeatureCol::Feature, 1), QStringLiteral("C1"));
    QCOMPARE(table.Cell(FeatureCol::Type, 1), QStringLiteral("Circle X-Y")); // picked there
    QCOMPARE(table.Cell(FeatureCol::Points, 1), QStringLiteral("1-4"));
    QCOMPARE(table.Cell(FeatureCol::Diameter, 1), QStringLiteral("10.000"));
    QVERIFY(Features().edFitPoints->text().isEmpty());

    // Drawn as a circle in X-Y and in 3D; edge-on in the other two views.
    TFeatureDrawing& drawing = Features().Drawing();
    QCPCurve* curve = drawing.PlanCurve(1, 1);
    QVERIFY(curve);
    QCOMPARE(curve->parentPlot(), Views().Chart1());
    QCOMPARE(curve->dataCount(), CircleCorners + 1);
    QVERIFY(!drawing.PlanCurve(1, 2));
    QVERIFY(!drawing.PlanCurve(1, 3));
    const int series3D = drawing.Series3D(1);
    QVERIFY(series3D >= 0);
    QCOMPARE(Views().Chart4()->Count(series3D), CircleCorners + 1);
    // The views' own series are untouched, and "Clear" leaves the curve to
    // the features.
    QCOMPARE(Views().Count(1), 5);

    // Too few points: a message and no row.
    Features().edFitPoints->setText(QStringLiteral("5"));
    Features().btnFitLine->click();
    QCOMPARE(prompts_.messages(), QStringList{"A line needs at least 2 points; 1 is selected."});
    QVERIFY(!table.RowInUse(2));

    // Deleting the feature removes its drawing.
    const int plottables = Views().Chart1()->plottableCount();
    Features().sgFeatures->SetRow(1);
    prompts_.pushYesNo(true);
    Features().btnDeleteFeature->click();
    QCOMPARE(prompts_.questions(), QStringList{"Delete Feature C1 ?"});
    QVERIFY(!table.RowInUse(1));
    QCOMPARE(Views().Chart1()->plottableCount(), plottables - 1);
    QCOMPARE(Views().Chart4()->Count(series3D), 0);
}

void TestFeaturesWindow::resultsGoIntoTheResultsTables() {
    RecordBore();
    Features().edFitPoints->setText(QStringLiteral("1-4"));
    Features().btnFitCircle->click();
    Features().edFitPoints->setText(QStringLiteral("1 5"));
    Features().btnFitLine->click();
    Features().edFitPoints->setText(QStringLiteral("2 5"));
    Features().btnFitLine->click();
    QVERIFY(prompts_.messages().isEmpty());

    Features().edFrom->setText(QStringLiteral("C1"));
    Features().edTo->setText(QStringLiteral("5"));
    Features().btnFeatureDistance->click();
    const TTextTable& distances = drive::control<TStringGrid>(form_, "sgDistance")->Table();
    QCOMPARE(distances.Cell(0, 1), QStringLiteral("C1"));
    QCOMPARE(distances.Cell(1, 1), QStringLiteral("5"));
    QCOMPARE(distances.Cell(5, 1), QStringLiteral("22.913")); // (20, 10, -5)
    QVERIFY(drive::control<QGroupBox>(form_, "gbInferredDistances")->isVisible());

    Features().edFrom->setText(QStringLiteral("L2"));
    Features().edTo->setText(QStringLiteral("L3"));
    Features().btnFeatureAngle->click();
    const TTextTable& angles = drive::control<TStringGrid>(form_, "sgAngles")->Table();
    QCOMPARE(angles.Cell(0, 1), QStringLiteral("L2"));
    QCOMPARE(angles.Cell(1, 1), QStringLiteral("L3"));
    QVERIFY(angles.Cell(2, 1).isEmpty());
    QVERIFY(drive::control<QGroupBox>(form_, "gbinferredAngles")->isVisible());
    QVERIFY(!drive::control<QGroupBox>(form_, "gbInferredDistances")->isVisible());
    QVERIFY(prompts_.messages().isEmpty());

    // "Clear" empties the tables, and the features with them; not when the
    // operator cancels its question.
    prompts_.pushAnswer(platform::Answer::Cancel);
    drive::control<QPushButton>(form_, "btnClear")->click();
    QCOMPARE(prompts_.questions(), QStringList{"Save current data?"});
    QVERIFY(Features().sgFeatures->Table().RowInUse(1));
    QVERIFY(Features().Drawing().PlanCurve(1, 1));
    prompts_.pushAnswer(platform::Answer::No);
    drive::control<QPushButton>(form_, "btnClear")->click();
    QVERIFY(!Features().sgFeatures->Table().RowInUse(1));
    QVERIFY(!Features().Drawing().PlanCurve(1, 1));
}

void TestFeaturesWindow::projectKeepsFeatures() {
    RecordBore();
    Features().edFitPoints->setText(QStringLiteral("1-4"));
    Features().btnFitCircle->click();
    drive::control<QLineEdit>(form_, "edProjectName")->setText(QStringLiteral("Bore"));
    QVERIFY(WindowDriver::saveProject(form_));
    const QString path = WindowDriver::startDirectory(form_) + QStringLiteral("/Data/Bore.prj");
    const QByteArray saved = ReadAll(path);
    const qsizetype end = saved.indexOf("[End]\r\n");
    QVERIFY(end > 0);
    QVERIFY(saved.mid(end).startsWith("[End]\r\n[Features]\r\nFeature, Type, Points, X"));
    // The row holds the values in full, which read back as the centre.
    const qsizetype row = saved.indexOf("\r\nC1,Circle,1-4,") + 2;
    QVERIFY(row > 1);
    const QList<QByteArray> cells = saved.mid(row, saved.indexOf("\r\n", row) - row).split(',');
    QCOMPARE(cells.size(), qsizetype(FeatureCol::Count));
    QVERIFY(std::abs(cells[FeatureCol::X].toDouble() - 20) < 1e-9);
    QVERIFY(std::abs(cells[FeatureCol::Y].toDouble() - 30) < 1e-9);
    QVERIFY(std::abs(cells[FeatureCol::Z].toDouble() - 5) < 1e-9);
    QVERIFY(saved.endsWith("[End Features]\r\n"));

    // A feature fitted after the save is unsaved data by itself; "New" drops
    // the features once the operator lets them go, and loading the project
    // brings them back.
    Features().edFitPoints->setText(QStringLiteral("1-4"));
    Features().btnFitPlane->click();
    prompts_.pushAnswer(platform::Answer::No);
    drive::control<QPushButton>(form_, "btnNew")->click();
    QCOMPARE(prompts_.questions(), QStringList{"Save current data?"});
    QVERIFY(!Features().sgFeatures->Table().RowInUse(1));
    QVERIFY(!Features().Drawing().PlanCurve(1, 1));
    prompts_.pushFile(path);
    drive::control<QPushButton>(form_, "btnLoadAll")->click();
    QCOMPARE(drive::control<QLineEdit>(form_, "edProjectName")->text(), QStringLiteral("Bore"));
    QCOMPARE(drive::project(form_).PointCounter(), 5);
    QCOMPARE(Features().sgFeatures->Table().Cell(FeatureCol::Diameter, 1),
             QStringLiteral("10.000"));
    QVERIFY(Features().Drawing().PlanCurve(1, 1));
    // Saved again unchanged but for the time of filing.
    QVERIFY(WindowDriver::saveProject(form_));
    const QByteArray again = ReadAll(path);
    QCOMPARE(again.mid(again.indexOf("[Coordinates]")), saved.mid(saved.indexOf("[Coordinates]")));

    // A project without the section loads as before, with no features.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(saved.left(end + 7));
    file.close();
    prompts_.pushFile(path);
    drive::control<QPushButton>(form_, "btnLoadAll")->click();
    QCOMPARE(drive::project(form_).PointCounter(), 5);
    QVERIFY(!Features().sgFeatures->Table().RowInUse(1));
    QVERIFY(!Features().Drawing().PlanCurve(1, 1));
    QCOMPARE(prompts_.messages(), QStringList{"Please enter a project name"}); // from "New"
}

void TestFeaturesWindow::renderFittedCircle() {
    // Eight points on a bore of 80 mm about (10, -5) and a line along an edge,
    // fitted, then the X-Y view and the Features window as pictures.
    const float points[][3] = {
        {50.002f, -5.0f, 1.0f},    {38.283f, 23.285f, 1.0f},  {10.0f, 34.999f, 1.0f},
        {-18.285f, 23.283f, 1.0f}, {-30.001f, -5.001f, 1.0f}, {-18.284f, -33.283f, 1.0f},
        {10.001f, -45.0f, 1.0f},   {38.284f, -33.285f, 1.0f}, {-80.0f, -80.0f, 0.0f},
        {-40.0f, -70.001f, 0.0f},  {0.0f, -60.0f, 0.0f}};
    for (const auto& p : points) {
        WindowDriver::plotMeasuredPoint(form_, p[0], p[1], p[2]);
        WindowDriver::recordPoint(form_, p[0], p[1], p[2]);
    }
    drive::control<QToolButton>(form_, "sbFit")->click();
    Features().edFitPoints->setText(QStringLiteral("1-8"));
    Features().btnFitCircle->click();
    Features().edFitPoints->setText(QStringLiteral("9-11"));
    Features().btnFitLine->click();
    QVERIFY(prompts_.messages().isEmpty());
    QCOMPARE(Features().sgFeatures->Table().Cell(FeatureCol::Diameter, 1),
             QStringLiteral("80.000"));
    Features().resize(900, 420);
    QVERIFY(QTest::qWaitForWindowExposed(&Features()));
    QCoreApplication::processEvents();
    const QString folder = qEnvironmentVariable("TAVLIN_BUILD_DIR", QDir::tempPath()) +
                           QStringLiteral("/features-png");
    QVERIFY(QDir().mkpath(folder));
    Views().Chart1()->replot();
    QVERIFY(Views().Chart1()->grab().save(folder + QStringLiteral("/features-xy.png")));
    QVERIFY(Features().grab().save(folder + QStringLiteral("/features-window.png")));
}

// The reference chooser, the outlier line and refit, and a construction, as
// the operator reaches them in the window.
void TestFeaturesWindow::fitChoicesOutliersAndConstructions() {
    // Points 1-12 along X with point 6 half a millimetre off; 13-14 along Y.
    for (int i = 1; i <= 14; ++i) {
        const float x = i <= 12 ? float(i) : 5.0f;
        const float y = i == 6 ? 0.5f : (i <= 12 ? 0.0f : float(i - 13));
        WindowDriver::recordPoint(form_, x, y, 0);
    }
    TFeatureWindow& window = Features();
    window.show();
    auto* points = window.findChild<QLineEdit*>(QStringLiteral("edFitPoints"));
    auto* reference = window.findChild<QComboBox*>(QStringLiteral("cbFitReference"));
    auto* outliers = window.findChild<QLabel*>(QStringLiteral("lblOutliers"));
    auto* k = window.findChild<QDoubleSpinBox*>(QStringLiteral("sbOutlierK"));
    auto* grid = window.findChild<TStringGrid*>(QStringLiteral("sgFeatures"));
    QVERIFY(points && reference && outliers && k && grid);
    const TTextTable& table = grid->Table();
    QCOMPARE(reference->currentText(), QStringLiteral("Least squares"));
    QCOMPARE(k->value(), 3.0);

    points->setText(QStringLiteral("1-12"));
    QCOMPARE(window.Fit(TFeatureType::Line), 1);
    QCOMPARE(outliers->text(), QStringLiteral("Outliers of L1 (beyond 3 σ): point 6"));
    // Marked in the plan views where point 6 lies.
    QCPCurve* marks = window.Drawing().OutlierMarks(1);
    QVERIFY(marks);
    QCOMPARE(marks->data()->size(), 1);
    QCOMPARE(marks->data()->at(0)->key, 6.0);
    QCOMPARE(marks->data()->at(0)->value, 0.5);
    k->setValue(4);
    QVERIFY(outliers->text().isEmpty());
    k->setValue(3);
    window.findChild<QPushButton*>(QStringLiteral("btnRefitWithoutOutliers"))->click();
    QCOMPARE(table.Cell(FeatureCol::Points, 1), QStringLiteral("1-5 7-12"));
    QCOMPARE(marks->data()->size(), 0);
    QCOMPARE(table.Cell(FeatureCol::Rms, 1), QStringLiteral("0.000"));
    QVERIFY(outliers->text().isEmpty());

    reference->setCurrentIndex(reference->findData(int(TFitReference::MinimumZone)));
    points->setText(QStringLiteral("13 14"));
    QCOMPARE(window.Fit(TFeatureType::Line), 2);
    QCOMPARE(table.Cell(FeatureCol::Fit, 2), QStringLiteral("MZ"));

    auto* construction = window.findChild<QComboBox*>(QStringLiteral("cbConstruction"));
    construction->setCurrentIndex(construction->findData(int(TConstructionKind::Intersection)));
    window.findChild<QLineEdit*>(QStringLiteral("edConstructFrom"))
        ->setText(QStringLiteral("L1 L2"));
    window.findChild<QPushButton*>(QStringLiteral("btnConstruct"))->click();
    QCOMPARE(table.Cell(FeatureCol::Feature, 3), QStringLiteral("T3"));
    QCOMPARE(table.Cell(FeatureCol::X, 3), QStringLiteral("5.000"));
    QCOMPARE(table.Cell(FeatureCol::MadeFrom, 3), QStringLiteral("Intersection L1 L2"));
    QVERIFY(prompts_.messages().isEmpty());
}

// One lobed bore fitted to three references, two edges (one with an outlier)
// and their intersection: the form of each reference in the table, then the
// window beside the X-Y view as one picture.
void TestFeaturesWindow::renderFitChoices() {
    const auto record = [this](double x, double y) {
        WindowDriver::plotMeasuredPoint(form_, float(x), float(y), 0);
        WindowDriver::recordPoint(form_, float(x), float(y), 0);
    };
    for (int i = 0; i < 24; ++i) {
        const double a = 2 * std::numbers::pi * i / 24;
        // Dents inside the zone on one side pull the least-squares circle
        // but not the zone, which the peaks and valleys set.
        const double r = i % 4 != 0 && std::sin(a) > 0.3 ? 20 - 0.018 : 20 + 0.02 * std::cos(3 * a);
        record(30 + r * std::cos(a), 20 + r * std::sin(a));
    }
    for (int i = 0; i < 12; ++i)
        record(6 * i, i == 5 ? -9.5 : -10);
    for (int i = 0; i < 6; ++i)
        record(-10, 8 * i);
    TFeatureWindow& window = Features();
    window.show();
    auto* reference = window.findChild<QComboBox*>(QStringLiteral("cbFitReference"));
    auto* points = window.findChild<QLineEdit*>(QStringLiteral("edFitPoints"));
    auto* grid = window.findChild<TStringGrid*>(QStringLiteral("sgFeatures"));
    QVERIFY(reference && points && grid);
    for (const TFitReference fit :
         {TFitReference::LeastSquares, TFitReference::MinimumZone, TFitReference::Circumscribed}) {
        reference->setCurrentIndex(reference->findData(int(fit)));
        points->setText(QStringLiteral("1-24"));
        QVERIFY(window.Fit(TFeatureType::Circle) > 0);
    }
    reference->setCurrentIndex(reference->findData(int(TFitReference::LeastSquares)));
    points->setText(QStringLiteral("25-36"));
    QCOMPARE(window.Fit(TFeatureType::Line), 4);
    points->setText(QStringLiteral("37-42"));
    QCOMPARE(window.Fit(TFeatureType::Line), 5);
    auto* construction = window.findChild<QComboBox*>(QStringLiteral("cbConstruction"));
    construction->setCurrentIndex(construction->findData(int(TConstructionKind::Intersection)));
    window.findChild<QLineEdit*>(QStringLiteral("edConstructFrom"))
        ->setText(QStringLiteral("L4 L5"));
    window.findChild<QPushButton*>(QStringLiteral("btnConstruct"))->click();
    QVERIFY(prompts_.messages().isEmpty());
    const TTextTable& table = grid->Table();
    QCOMPARE(table.Cell(FeatureCol::MadeFrom, 6), QStringLiteral("Intersection L4 L5"));
    QCOMPARE(table.Cell(FeatureCol::X, 6), QStringLiteral("-10.000"));
    // Three lobes of 20 µm, the points kept to the table's micrometre: a
    // zone of about 40 µm, and least squares wider.
    const double zone = table.Cell(FeatureCol::Form, 2).toDouble();
    QVERIFY2(std::abs(zone - 40) < 1, qPrintable(table.Cell(FeatureCol::Form, 2)));
    QVERIFY(table.Cell(FeatureCol::Form, 1).toDouble() > zone);
    QCOMPARE(table.Cell(FeatureCol::Fit, 3), QStringLiteral("MC"));
    grid->SetRow(4);
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("lblOutliers"))->text(),
             QStringLiteral("Outliers of L4 (beyond 3 σ): point 30"));

    window.resize(1180, 460);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    Views().FitAll();
    Views().Chart1()->replot();
    const QPixmap left = window.grab();
    const QPixmap right = Views().Chart1()->grab();
    QPixmap both(left.width() + right.width(), std::max(left.height(), right.height()));
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawPixmap(0, 0, left);
    painter.drawPixmap(left.width(), 0, right);
    painter.end();
    const QString folder = qEnvironmentVariable("TAVLIN_BUILD_DIR", QDir::tempPath()) +
                           QStringLiteral("/features-png");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(both.save(folder + QStringLiteral("/features-fits.png")));
}

QTEST_MAIN(TestFeaturesWindow)
// A full table of circles and lines loaded over another full table: every
// drawing of the old table goes, every one of the new is there, and the views'
// own series stay.
void TestFeaturesWindow::fullTableReplacedWholesale() {
    const auto table = FullFeatureTableText;
    QCustomPlot& chart = *Views().Chart1();
    const int own = chart.plottableCount();
    TFeatureOperations& operations = Features().Operations();
    QElapsedTimer timer;
    timer.start();
    operations.LoadTableFileText(table(0), QStringLiteral("first.ftb"));
    const qint64 first = timer.restart();
    operations.LoadTableFileText(table(100), QStringLiteral("second.ftb"));
    const qint64 second = timer.elapsed();
    qInfo("a full feature table loaded in %lld ms, loaded over a full one in %lld ms", first,
          second);
    QCOMPARE(int(operations.List().Features().size()), TFeatureList::Capacity);
    QCOMPARE(chart.plottableCount(), own + TFeatureList::Capacity);
    QCPCurve* curve = Features().Drawing().PlanCurve(998, 1);
    QVERIFY(curve);
    QCOMPARE(curve->data()->at(0)->key, 100.0 + 997 - 1.5);
    QVERIFY(Features().Drawing().Series3D(1) >= 0);
    operations.Clear();
    QCOMPARE(chart.plottableCount(), own);
}

// An arc of 60 degrees on four points and a slot from the buttons; each
// fitted feature's "U (k=2)" cell, the arc's weak geometry said in the note,
// and the features table the report carries.
void TestFeaturesWindow::arcsSlotsUncertaintyAndReport() {
    // Points 1-4: an arc of radius 5 about (10, 10) from 0 to 60 degrees;
    // 5-16: a slot 20 long and 6 wide along X about (40, 10).
    for (int i = 0; i < 4; ++i) {
        const double a = 20.0 * i * std::numbers::pi / 180;
        WindowDriver::recordPoint(form_, float(10 + 5 * std::cos(a)), float(10 + 5 * std::sin(a)),
                                  0);
    }
    const float slot[12][2] = {{33, 13},
                               {40, 13},
                               {47, 13},
                               {33, 7},
                               {40, 7},
                               {47, 7},
                               {30, 10},
                               {50, 10},
                               {33 - 2.598f, 11.5f},
                               {47 + 2.598f, 8.5f},
                               {33 - 2.598f, 8.5f},
                               {47 + 2.598f, 11.5f}};
    for (const auto& p : slot)
        WindowDriver::recordPoint(form_, p[0], p[1], 0);
    TFeatureWindow& window = Features();
    window.show();
    auto* points = window.findChild<QLineEdit*>(QStringLiteral("edFitPoints"));
    auto* grid = window.findChild<TStringGrid*>(QStringLiteral("sgFeatures"));
    auto* note = window.findChild<QLabel*>(QStringLiteral("lblUncertainty"));
    QVERIFY(points && grid && note);
    const TTextTable& table = grid->Table();
    QCOMPARE(table.Cell(FeatureCol::ArcCount, 0), QStringLiteral("U (k=2)"));

    points->setText(QStringLiteral("1-4"));
    window.findChild<QPushButton*>(QStringLiteral("btnFitArc"))->click();
    QCOMPARE(table.Cell(FeatureCol::Feature, 1), QStringLiteral("A1"));
    // The table keeps micrometres: a 60 degree arc's diameter moves by a few.
    QVERIFY(std::abs(table.Cell(FeatureCol::Diameter, 1).toDouble() - 10) < 0.01);
    QVERIFY(std::abs(table.Cell(FeatureCol::Start, 1).toDouble()) < 0.05);
    QVERIFY(std::abs(table.Cell(FeatureCol::End, 1).toDouble() - 60) < 0.05);
    bool number = false;
    QVERIFY(table.Cell(FeatureCol::ArcCount, 1).toDouble(&number) > 0 && number);
    QVERIFY2(note->text().startsWith(QStringLiteral("A1: U (k=2) = ")), qPrintable(note->text()));
    QVERIFY2(note->text().contains(QStringLiteral("arc of 60° only")), qPrintable(note->text()));
    QVERIFY(note->text().contains(QStringLiteral("only 4 points")));
    QVERIFY(Features().Drawing().PlanCurve(1, 1));

    points->setText(QStringLiteral("5-16"));
    window.findChild<QPushButton*>(QStringLiteral("btnFitSlot"))->click();
    QCOMPARE(table.Cell(FeatureCol::Feature, 2), QStringLiteral("U2"));
    QCOMPARE(table.Cell(FeatureCol::Type, 2), QStringLiteral("Slot X-Y"));
    QCOMPARE(table.Cell(FeatureCol::X, 2), QStringLiteral("40.000"));
    QCOMPARE(table.Cell(FeatureCol::Length, 2), QStringLiteral("20.000"));
    QCOMPARE(table.Cell(FeatureCol::Diameter, 2), QStringLiteral("6.000"));
    QVERIFY(Features().Drawing().PlanCurve(2, 1));
    QVERIFY(prompts_.messages().isEmpty());

    const ReportTable report = form_->FeatureReportTable();
    QCOMPARE(report.title, QStringLiteral("Features"));
    QCOMPARE(report.headers.last(), QStringLiteral("U (k=2) (µm)"));
    QCOMPARE(report.rows.size(), 2);
    QCOMPARE(report.rows[1][9], QStringLiteral("20.000 x 6.000"));
    QCOMPARE(report.rows[0].last(), table.Cell(FeatureCol::ArcCount, 1));

    // In the one-file export after the three tables, decimal commas and all;
    // a project without features adds nothing.
    const QStringList lines = CsvExport::MoreTableLines({report}, {u';', u','});
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QString());
    QCOMPARE(lines[1], QStringLiteral("Features"));
    QVERIFY(lines[2].startsWith(QStringLiteral("Feature;Type;Made from;X (mm)")));
    QVERIFY(lines[4].startsWith(QStringLiteral("U2;Slot X-Y;points 5-16;40,000;")));
    QVERIFY(
        CsvExport::MoreTableLines({ReportTable{report.title, report.headers, {}}}, {}).isEmpty());
}

#include "tst_features_window.moc"
