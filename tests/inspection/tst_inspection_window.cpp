// The "Inspection" window through its real widgets: opened from the main
// window, an alignment made from fitted features, part coordinates, the
// characteristics' verdicts in words and colour, the rule and the summary,
// the stale look of the live position, and the project file keeping it all.

#include "InspectionControls.h"
#include "InspectionPlate.h"
#include "report/ReadBack.h"
#include "window/WindowFixture.h"

#include "microstage/features/window/TFeatureWindow.h"
#include "microstage/inspection/ui/TInspectionWindow.h"

#include "GlobalProcedures/NumberText.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Gives the whole file, or an empty array when it cannot be opened, so a missing file fails the
// checks that follow instead of stopping the test.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Works the window through named controls with the helpers of TInspectionControls, which reach
// this window through the InspectionWindow override; each test starts from a fresh main window
// made in init and dropped in cleanup.
class TestInspectionWindow : public QObject, private TInspectionControls {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        f_.start();
        f_.form->show();
    }
    // Resetting the form destroys the inspection window with it, so no alignment or characteristic
    // passes to the next test.
    void cleanup() { f_.form.reset(); }

    void inspectsThePlate();
    void namedAndReachedByKeyboard();
    void projectKeepsTheInspection();
    void reportAndSpreadsheetCarryTheVerdicts();

private:
    // The plate's points in the coordinate table and its features fitted:
    // L1, L2 (edges), C3, C4 (holes), P5 (face).
    void MeasurePlate();
    // Looked up among the form's children on each call, so it always belongs to the current form;
    // null when there is none.
    TInspectionWindow* Window() const { return f_.form->findChild<TInspectionWindow*>(); }
    TInspectionWindow* InspectionWindow() const override { return Window(); }
    void AddCharacteristic(const QString& name, const QString& kind, const QString& source,
                           const QString& nominal, const QString& upper, const QString& lower);
    // The row of the table whose first cell is `first`, or -1.
    static int RowOf(const QTableWidget* table, const QString& first);

    WindowFixture f_;
    // Gives the points copied into the coordinate table and the pose that turns part positions
    // into stage positions.
    TInspectionPlate plate_;
};

// Copies four columns of each row from row 1 up to the first row not in use, then fits five
// features by point range; each Fit must return the next number, 1 to 5, matching the names L1 to
// P5.
void TestInspectionWindow::MeasurePlate() {
    TTextTable& data = f_.form->Project().Coordinates();
    for (int row = 1; plate_.data->RowInUse(row); ++row)
        for (int column = 0; column < 4; ++column)
            data.SetCell(column, row, plate_.data->Cell(column, row));
    auto* features = f_.form->findChild<TFeatureWindow*>();
    QVERIFY(features);
    TFeatureOperations& fits = features->Operations();
    QCOMPARE(fits.Fit(TFeatureType::Line, TCirclePlane::Points, QStringLiteral("1-11")), 1);
    QCOMPARE(fits.Fit(TFeatureType::Line, TCirclePlane::Points, QStringLiteral("12-18")), 2);
    QCOMPARE(fits.Fit(TFeatureType::Circle, TCirclePlane::XY, QStringLiteral("19-30")), 3);
    QCOMPARE(fits.Fit(TFeatureType::Circle, TCirclePlane::XY, QStringLiteral("31-42")), 4);
    QCOMPARE(fits.Fit(TFeatureType::Plane, TCirclePlane::Points, QStringLiteral("43-54")), 5);
}

// A refusal lands in the fixture's prompts, which callers check; a refused characteristic adds no
// row.
void TestInspectionWindow::AddCharacteristic(const QString& name, const QString& kind,
                                             const QString& source, const QString& nominal,
                                             const QString& upper, const QString& lower) {
    Type("edCharName", name);
    Choose("cbCharKind", kind);
    Type("edCharSource", source);
    Type("edCharNominal", nominal);
    Type("edCharUpper", upper);
    Type("edCharLower", lower);
    Control<QPushButton>("btnAddCharacteristic")->click();
}

// Rows with no item in the first column are skipped, and the first match wins.
int TestInspectionWindow::RowOf(const QTableWidget* table, const QString& first) {
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0) && table->item(row, 0)->text() == first)
            return row;
    return -1;
}

void TestInspectionWindow::inspectsThePlate() {
    MeasurePlate();
    QVERIFY(Window());
    // The window exists with the main form but stays hidden until its button is clicked; then it
    // is a top-level window owned by the form.
    QVERIFY(!Window()->isVisible());
    QVERIFY(f_.click(QStringLiteral("btnInspection")));
    QVERIFY(Window()->isVisible());
    QVERIFY(Window()->isWindow());
    QCOMPARE(Window()->parent(), f_.form.get());

    // The summary is in view from the start.
    auto* summary = Control<QLabel>("lblPartSummary");
    QCOMPARE(summary->text(), QStringLiteral("Part: no characteristics"));

    // Alignment A is 2D in the X-Y plane, its line from L1 and its origin from L1 and L2; no
    // prompt means it was accepted, and as the first it becomes active.
    Type("edAlignmentName", QStringLiteral("A"));
    Choose("cbAlignmentKind", QStringLiteral("2D"));
    Type("edAlignmentPlane", QStringLiteral("X-Y"));
    Type("edAlignmentLine", QStringLiteral("L1"));
    Type("edAlignmentOrigin", QStringLiteral("L1 L2"));
    Control<QPushButton>("btnAddAlignment")->click();
    QCOMPARE(f_.prompts.messages(), QStringList());
    QCOMPARE(Control<QComboBox>("cbActiveAlignment")->currentText(), QStringLiteral("A"));
    QVERIFY2(Control<QLabel>("lblFrame")->text().contains(QStringLiteral("turned 3.00000°")),
             qPrintable(Control<QLabel>("lblFrame")->text()));

    // Every point and feature in part coordinates: the holes where the drawing has them.
    auto* coordinates = Control<QTableWidget>("twPartCoordinates");
    const int hole = RowOf(coordinates, QStringLiteral("C4"));
    QVERIFY(hole >= 0);
    // Part coordinates are written with four decimals; C4 lands at X 45, Y 20.
    QCOMPARE(coordinates->item(hole, 1)->text(), QStringLiteral("45.0000"));
    QCOMPARE(coordinates->item(hole, 2)->text(), QStringLiteral("20.0000"));

    // Characteristic 1, X of C4 at 45 ± 0.01, measures 45.0000 and conforms; characteristic 2,
    // size of C3 at 6.1 ± 0.01, measures 6.0000, 0.1 off, and does not conform.
    AddCharacteristic(QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("C4"),
                      QStringLiteral("45"), QStringLiteral("0.01"), QStringLiteral("-0.01"));
    AddCharacteristic(QStringLiteral("2"), QStringLiteral("Size"), QStringLiteral("C3"),
                      QStringLiteral("6.1"), QStringLiteral("0.01"), QStringLiteral("-0.01"));
    QCOMPARE(f_.prompts.messages(), QStringList());
    auto* table = Control<QTableWidget>("twCharacteristics");
    // The verdict column is found by its header, so the column order can change without breaking
    // the test.
    const int verdict = int(CharacteristicHeaders().indexOf(QStringLiteral("Verdict")));
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, verdict)->text(), QStringLiteral("conforms"));
    QCOMPARE(table->item(0, verdict)->background().color(), VerdictColour(TVerdict::Conforms));
    QCOMPARE(table->item(1, verdict)->text(), QStringLiteral("does not conform"));
    QCOMPARE(table->item(1, verdict)->background().color(),
             VerdictColour(TVerdict::DoesNotConform));
    // The summary counts the one failing characteristic and takes that verdict's colour as its
    // background.
    QCOMPARE(summary->text(), QStringLiteral("Part: does not conform: 1 characteristic"));
    QCOMPARE(summary->palette().color(QPalette::Window), VerdictColour(TVerdict::DoesNotConform));

    // The rule in force is shown, and a change of it judges again.
    QVERIFY(Control<QLabel>("lblRule")->text().contains(QStringLiteral("ISO 14253-1")));
    Choose("cbDecisionRule", QStringLiteral("Simple acceptance"));
    QVERIFY(Control<QLabel>("lblRule")->text().contains(QStringLiteral("simple acceptance")));

    // A typing slip is told, and nothing is added.
    AddCharacteristic(QStringLiteral("3"), QStringLiteral("Size"), QStringLiteral("C3"),
                      QStringLiteral("6"), QStringLiteral("0,01x"), QString());
    QCOMPARE(f_.prompts.messages().size(), 1);
    QVERIFY(f_.prompts.messages()[0].contains(QStringLiteral("not a number")));
    QCOMPARE(table->rowCount(), 2);

    // An alignment the features do not define: kept, told in words, and the
    // position is left without a verdict.
    Type("edAlignmentName", QStringLiteral("Parallel"));
    Type("edAlignmentOrigin", QStringLiteral("L1 L1"));
    Control<QPushButton>("btnAddAlignment")->click();
    QCOMPARE(f_.prompts.messages().size(), 2);
    QVERIFY(f_.prompts.messages()[1].contains(QStringLiteral("parallel")));
    // The new alignment is now active, so the X position loses its verdict, while characteristic 2
    // still keeps the part from conforming.
    QCOMPARE(table->item(0, verdict)->text(), QStringLiteral("no verdict"));
    QCOMPARE(table->item(0, verdict)->background().color(), VerdictColour(TVerdict::None));
    QVERIFY(summary->text().startsWith(QStringLiteral("Part: does not conform")));

    // The live position in part coordinates, stale as the readouts are.
    Choose("cbActiveAlignment", QStringLiteral("A"));
    // The stage position of part point (10, 20, 0) under the plate's pose; converted back through
    // A it must read 10, 20, 0.
    const Eigen::Vector3d stage = plate_.pose.ToStage({10, 20, 0});
    Window()->ShowLivePosition(stage.x(), stage.y(), stage.z());
    auto* live = Control<QLabel>("lblPartPosition");
    QCOMPARE(live->text(), QStringLiteral("Part A position: X 10.0000  Y 20.0000  Z 0.0000"));
    // Hidden, the window keeps the position and writes it when it is shown again.
    Window()->hide();
    const Eigen::Vector3d later = plate_.pose.ToStage({30, 5, 0});
    Window()->ShowLivePosition(later.x(), later.y(), later.z());
    QCOMPARE(live->text(), QStringLiteral("Part A position: X 10.0000  Y 20.0000  Z 0.0000"));
    Window()->show();
    QCOMPARE(live->text(), QStringLiteral("Part A position: X 30.0000  Y 5.0000  Z 0.0000"));
    // Stale readings are shown in italics and described to screen readers; clearing the flag
    // restores upright text.
    Window()->ShowLivePosition(stage.x(), stage.y(), stage.z());
    Window()->ShowStale(true);
    QVERIFY(live->font().italic());
    QCOMPARE(live->accessibleDescription(), QStringLiteral("old reading, not live"));
    Window()->ShowStale(false);
    QVERIFY(!live->font().italic());

    // The main window's readouts in part coordinates by choice, the group's
    // title saying so; the stage's again when the choice is taken back.
    auto* readouts = f_.find<QGroupBox>(QStringLiteral("gbActualPosition"));
    QCOMPARE(readouts->title(), QStringLiteral("Actual Position (mm)"));
    Control<QCheckBox>("chkMainReadouts")->setChecked(true);
    QCOMPARE(readouts->title(), QStringLiteral("Actual Position (mm, part a)"));
    QCOMPARE(f_.text(QStringLiteral("stReadX")), QStringLiteral("10.000"));
    QCOMPARE(f_.text(QStringLiteral("stReadY")), QStringLiteral("20.000"));
    Control<QCheckBox>("chkMainReadouts")->setChecked(false);
    QCOMPARE(readouts->title(), QStringLiteral("Actual Position (mm)"));
    QCOMPARE(f_.text(QStringLiteral("stReadX")), NumberText::formatFixed3(float(stage.x())));
}

void TestInspectionWindow::projectKeepsTheInspection() {
    MeasurePlate();
    // The project name sets the file name, Data/Plate.prj under the fixture folder; saved before
    // any alignment, the file has no inspection section.
    f_.find<QLineEdit>(QStringLiteral("edProjectName"))->setText(QStringLiteral("Plate"));
    QVERIFY(WindowDriver::saveProject(f_.form));
    const QString path = f_.folder + QStringLiteral("/Data/Plate.prj");
    const QByteArray plain = ReadAll(path);
    QVERIFY(!plain.contains("[Inspection]"));

    // Kind and plane are not typed here and keep whatever the controls hold.
    QVERIFY(f_.click(QStringLiteral("btnInspection")));
    Type("edAlignmentName", QStringLiteral("A"));
    Type("edAlignmentLine", QStringLiteral("L1"));
    Type("edAlignmentOrigin", QStringLiteral("L1 L2"));
    Control<QPushButton>("btnAddAlignment")->click();
    // The name's non-ASCII character must survive the load and save below for the byte comparison
    // to hold.
    AddCharacteristic(QStringLiteral("Ø A"), QStringLiteral("Size"), QStringLiteral("C3"),
                      QStringLiteral("6"), QStringLiteral("0.01"), QStringLiteral("-0.01"));
    QVERIFY(WindowDriver::saveProject(f_.form));
    const QByteArray saved = ReadAll(path);
    // After the features, where a reader of the plain format has stopped.
    const qsizetype end = saved.indexOf("[End]\r\n");
    QVERIFY(saved.indexOf("[End Features]\r\n[Inspection]\r\n") > end);
    QVERIFY(saved.endsWith("[End Inspection]\r\n"));
    // The plain part is as before, but for the time of filing.
    const qsizetype tables = saved.indexOf("[Coordinates]");
    const qsizetype plainTables = plain.indexOf("[Coordinates]");
    QCOMPARE(saved.mid(tables, end - tables),
             plain.mid(plainTables, plain.indexOf("[End]\r\n") - plainTables));

    // Loaded again and saved: byte for byte, but for the time of filing.
    f_.prompts.pushFile(path);
    QVERIFY(f_.click(QStringLiteral("btnLoadAll")));
    // Loading restores the active alignment and its one characteristic, and saving again
    // reproduces the file from [Coordinates] to the end.
    QCOMPARE(Window()->Inspection().ActiveName(), QStringLiteral("A"));
    QCOMPARE(Control<QTableWidget>("twCharacteristics")->rowCount(), 1);
    QVERIFY(WindowDriver::saveProject(f_.form));
    const QByteArray again = ReadAll(path);
    QCOMPARE(again.mid(again.indexOf("[Coordinates]")), saved.mid(saved.indexOf("[Coordinates]")));
    QCOMPARE(f_.prompts.errors(), QStringList());
}

void TestInspectionWindow::reportAndSpreadsheetCarryTheVerdicts() {
    MeasurePlate();
    f_.find<QLineEdit>(QStringLiteral("edProjectName"))->setText(QStringLiteral("Plate"));
    QVERIFY(f_.click(QStringLiteral("btnInspection")));
    Type("edAlignmentName", QStringLiteral("A"));
    Type("edAlignmentLine", QStringLiteral("L1"));
    Type("edAlignmentOrigin", QStringLiteral("L1 L2"));
    Control<QPushButton>("btnAddAlignment")->click();
    AddCharacteristic(QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("C4"),
                      QStringLiteral("45"), QStringLiteral("0.01"), QStringLiteral("-0.01"));
    AddCharacteristic(QStringLiteral("2"), QStringLiteral("Size"), QStringLiteral("C3"),
                      QStringLiteral("6.1"), QStringLiteral("0.01"), QStringLiteral("-0.01"));

    const QString pdf = f_.folder + QStringLiteral("/Data/plate.pdf");
    // The file dialog and four text prompts are answered in advance, so the report runs without
    // waiting.
    f_.prompts.pushFile(pdf);
    f_.prompts.pushTexts(QStringList{"Anna", "Plate 3", "DRW-9", "SN 12"});
    QVERIFY(f_.click(QStringLiteral("btnReport")));
    QVERIFY2(f_.prompts.errors().isEmpty(), qPrintable(f_.prompts.errors().join('\n')));
    QString error;
    // Only page one is read here: it carries the part verdict and names alignment A as the
    // coordinate system.
    const auto first = ReadBack::Text(pdf, error, 1, 1);
    QVERIFY2(first, qPrintable(error));
    const QStringList page1 = ReadBack::NormalisedLines(*first);
    QVERIFY2(page1.contains(QStringLiteral("Part verdict does not conform: 1 characteristic")),
             qPrintable(page1.join('\n')));
    QVERIFY(page1.contains(QStringLiteral("Coordinate system Part alignment \"A\"")));
    // The window and the report for the README's pictures.
    const QString folder = qEnvironmentVariable("TAVLIN_BUILD_DIR", QDir::tempPath()) +
                           QStringLiteral("/inspection-png");
    QVERIFY(QDir().mkpath(folder));
    QFile::remove(folder + QStringLiteral("/inspection-report.pdf"));
    QVERIFY(QFile::copy(pdf, folder + QStringLiteral("/inspection-report.pdf")));
    QVERIFY(Window()->grab().save(folder + QStringLiteral("/inspection-window.png")));
    const auto all = ReadBack::Text(pdf, error);
    QVERIFY2(all, qPrintable(error));
    const QStringList lines = ReadBack::NormalisedLines(*all);
    // Lines are matched by their start, since uncertainty and verdict follow; deviation is actual
    // minus nominal, 45 − 45 = +0.0000 and 6.0 − 6.1 = −0.1000.
    const auto hasLine = [&lines](const QString& start) {
        return std::any_of(lines.begin(), lines.end(),
                           [&start](const QString& l) { return l.startsWith(start); });
    };
    QVERIFY2(hasLine(QStringLiteral("Characteristic Kind Source Nominal Upper tol. Lower tol. "
                                    "Actual Deviation U (k=2) Verdict")),
             qPrintable(lines.join('\n')));
    QVERIFY(hasLine(QStringLiteral("1 X C4 45.0000 +0.0100 -0.0100 45.0000 +0.0000")));
    QVERIFY(hasLine(QStringLiteral("2 Size C3 6.1000 +0.0100 -0.0100 6.0000 -0.1000")));

    // The one-file spreadsheet gains the characteristics after the tables.
    f_.prompts.pushFile(f_.folder + QStringLiteral("/Data/plate"));
    f_.prompts.pushFilter(0);
    f_.prompts.pushItem(0);
    QVERIFY(f_.click(QStringLiteral("btnExportCsv")));
    const QByteArray csv = ReadAll(f_.folder + QStringLiteral("/Data/plate.csv"));
    // The match starts at the CR LF before the title, so at + 2 is the title line; split on LF,
    // each line keeps its CR: title at 0, part at 1, rule at 2, characteristic 1 at 5.
    const qsizetype at = csv.indexOf("\r\nCharacteristics\r\n");
    QVERIFY(at > 0);
    const QList<QByteArray> tail = csv.mid(at + 2).split('\n');
    QCOMPARE(tail.value(1), QByteArray("Part,does not conform: 1 characteristic\r"));
    QVERIFY(tail.value(2).startsWith("Rule,\"Decision rule: ISO 14253-1"));
    QVERIFY(tail.value(5).startsWith("1,X,C4,45.0000,+0.0100,-0.0100,45.0000,"));
    QVERIFY(tail.value(5).contains(",conforms,"));
    QVERIFY(tail.value(6).contains(",does not conform,"));
}

void TestInspectionWindow::namedAndReachedByKeyboard() {
    // Every control of the window (the program panel's included) has a name a
    // screen reader says, and Tab reaches each one that is enabled.
    QVERIFY(f_.click(QStringLiteral("btnInspection")));
    QVERIFY(QTest::qWaitForWindowActive(Window()));
    QSet<QWidget*> controls;
    for (QWidget* w : Window()->findChildren<QWidget*>()) {
        // Hidden widgets, ones Tab cannot focus and the direct children of scroll areas are passed
        // over.
        if (!w->isVisibleTo(Window()) || !(w->focusPolicy() & Qt::TabFocus) ||
            qobject_cast<QAbstractScrollArea*>(w->parentWidget()))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        QVERIFY(accessible);
        QVERIFY2(
            !accessible->text(QAccessible::Name).trimmed().isEmpty(),
            qPrintable(QStringLiteral("%1 \"%2\" has no name")
                           .arg(QLatin1String(w->metaObject()->className()), w->objectName())));
        // Disabled controls must still be named but are not expected in the Tab chain.
        if (w->isEnabled())
            controls.insert(w);
    }
    // More than 20 guards against a search that finds too little and passes trivially.
    QVERIFY(controls.size() > 20);
    QWidget* first = Control<QComboBox>("cbDecisionRule");
    first->setFocus();
    QSet<QWidget*> reached{first};
    // Twice as many presses as controls lets the chain wrap round from the starting combo box and
    // still reach every control.
    for (int i = 0; i < 2 * int(controls.size()); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    for (QWidget* w : controls)
        QVERIFY2(reached.contains(w), qPrintable(w->objectName() + QStringLiteral(" not reached")));
}

QTEST_MAIN(TestInspectionWindow)
#include "tst_inspection_window.moc"
