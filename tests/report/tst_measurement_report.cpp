// The measurement report: a project with 999 entries in every table on A4 and
// Letter pages (page count, header and page number on every page, every row in
// the text, table headers repeated), the facts at its head, and printing through
// the print dialog of the prompts.

#include "report/ReadBack.h"
#include "report/TFakeResultHost.h"

#include "GlobalProcedures/NumberText.h"
#include "microstage/features/FeatureRelations.h"
#include "microstage/features/FeatureTable.h"
#include "microstage/report/MeasurementReport.h"
#include "microstage/report/TResultExport.h"
#include "testing/TScriptedPrompts.h"

#include <QFile>
#include <QPageSize>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// 999 entries in each table, every cell different from its neighbours.
void FillFull(TFakeResultHost& host) {
    // Worked numbers for row 1: the coordinate X is 0.301 − 150 = −149.699, the distance pairs
    // point 1 with 999, and the angle's third point is 1 % 17 + 1 = 2; every 50th row puts the
    // placeholder in the fifth angle cell.
    for (int row = 1; row <= 999; ++row) {
        const QString n = QString::number(row);
        const auto v = [row](double step) { return NumberText::formatFixed3(row * step - 150); };
        host.setRow(TableKind::Coordinates, row, {n, v(0.301), v(0.157), v(0.211)});
        host.setRow(TableKind::Distances, row,
                    {n, QString::number(1000 - row), v(0.113), v(0.127), v(0.131), v(0.139)});
        host.setRow(TableKind::Angles, row,
                    {n, QString::number(1000 - row), QString::number(row % 17 + 1), v(0.07),
                     row % 50 == 0 ? QStringLiteral("***.***") : v(0.09), v(0.11), v(0.13)});
    }
}

} // namespace

// Each slot writes a report and reads it back with pdfinfo or pdftotext through ReadBack.
class TestMeasurementReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fullProject_data();
    void fullProject();
    void headFacts();
    void uncertaintyColumns();
    void headerToSign_data();
    void headerToSign();
    void identityKeptPerProject();
    void printing();
    void writeFailure();
};

void TestMeasurementReport::fullProject_data() {
    QTest::addColumn<QPageSize::PageSizeId>("pageSize");
    QTest::addColumn<QSizeF>("points");
    // pdfinfo reports page sizes in points: A4 is 595 by 842, Letter 612 by 792.
    QTest::newRow("A4") << QPageSize::A4 << QSizeF(595, 842);
    QTest::newRow("Letter") << QPageSize::Letter << QSizeF(612, 792);
}

void TestMeasurementReport::fullProject() {
    QFETCH(QPageSize::PageSizeId, pageSize);
    QFETCH(QSizeF, points);
    TFakeResultHost host;
    FillFull(host);
    platform::TScriptedPrompts prompts;
    // The report is built straight from the exporter's Content, so no dialog is involved and the
    // prompts stay unused.
    const TMeasurementReport report(TResultExport(host, prompts).Content());
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    QString error;
    // A positive page count means success; otherwise error holds the reason.
    const int pages = report.WritePdf(pdf, QPageSize(pageSize), error);
    QVERIFY2(pages > 0, qPrintable(error));

    const auto info = ReadBack::Info(pdf, error);
    QVERIFY2(info, qPrintable(error));
    QCOMPARE(info->pages, pages);
    QCOMPARE(info->pageSize.toSize(), points.toSize());
    // A table row is one line of text of at least 8.5 points: 2997 rows need more
    // than 2997 x 8.5 / 842 pages, and the whole report stays within twice that.
    const int floor = int(2997 * 8.5 / points.height());
    QVERIFY2(pages > floor && pages < 2 * floor + 4, qPrintable(QString::number(pages)));

    // Every page (pdftotext ends each with a form feed): the header and "Page k of n".
    const auto text = ReadBack::Text(pdf, error);
    QVERIFY2(text, qPrintable(error));
    // Skipping empty parts drops the empty text after the last form feed, which leaves one part
    // per page.
    const QStringList pageTexts = text->split(u'\f', Qt::SkipEmptyParts);
    QCOMPARE(pageTexts.size(), pages);
    for (int page = 1; page <= pages; ++page) {
        const QString& pageText = pageTexts[page - 1];
        QVERIFY2(pageText.contains("TavlinSoft measurement report: Bracket A"),
                 qPrintable(QString("page %1").arg(page)));
        QVERIFY2(pageText.contains(QString("Page %1 of %2").arg(page).arg(pages)),
                 qPrintable(QString("page %1").arg(page)));
    }

    // Every row of every table, once, on a line of its own; each table's header
    // row on every page the table runs onto.
    const QStringList lines = ReadBack::NormalisedLines(*text);
    // Counts how often each normalised line occurs; a row's cells joined by single spaces match
    // the simplified line pdftotext gives for that row.
    QHash<QString, int> count;
    for (const QString& line : lines)
        ++count[line];
    for (TableKind kind : AllTableKinds) {
        const TTextTable& table = host.Table(kind);
        for (int row = 1; row <= 999; ++row) {
            QStringList cells;
            for (int col = 0; col < table.ColCount(); ++col)
                cells.append(table.Cell(col, row));
            const QString line = cells.join(u' ');
            // Exactly once: a missing row and a row repeated across a page break both fail.
            QVERIFY2(count.value(line) == 1,
                     qPrintable(QString("%1 times: %2").arg(count.value(line)).arg(line)));
        }
    }
    const int coordinateHeaders = count.value("Pt X value (mm) Y value (mm) Z value (mm)");
    // 999 coordinate rows need at least 999 × 8.5 / 842 ≈ 10.1 pages of A4, so 11 or more header
    // rows are required; on Letter the bound is about 10.7, which again means 11.
    QVERIFY2(coordinateHeaders >= 999 * 8.5 / points.height(),
             qPrintable(QString::number(coordinateHeaders)));
}

void TestMeasurementReport::headFacts() {
    TFakeResultHost host;
    // Angle brackets, an ampersand and quotes must come out as those characters in the text.
    host.projectName = QStringLiteral("Plate <7> & \"lid\"");
    // An uncalibrated host labels the coordinates raw, with the parameters listed as not applied.
    host.calibrated = false;
    host.parameters.AlphaX = 1.05f;
    host.parameters.ThetaZ = -0.25f;
    host.setRow(TableKind::Coordinates, 1, {"1", "149.400", "-119.600", "0.000"});
    platform::TScriptedPrompts prompts;
    const TMeasurementReport report(TResultExport(host, prompts).Content());
    QTemporaryDir dir;
    QString error;
    QCOMPARE(report.WritePdf(dir.filePath("r.pdf"), QPageSize(QPageSize::A4), error), 1);
    const auto text = ReadBack::Text(dir.filePath("r.pdf"), error);
    QVERIFY2(text, qPrintable(error));
    const QStringList lines = ReadBack::NormalisedLines(*text);
    for (const char* expected :
         {"Project Plate <7> & \"lid\"", "Coordinates Raw (the parameters below not applied)",
          "alpha x 1.05", "alpha y 1", "theta z (degrees) -0.25", "1 149.400 -119.600 0.000"})
        QVERIFY2(lines.contains(QString::fromUtf8(expected)), expected);
    QVERIFY(text->contains(QDate::currentDate().toString(Qt::ISODate)));
    // Distances and angles have no rows, so each prints the no-entries note, while the one
    // coordinate row fits on a single page.
    QCOMPARE(text->count("No entries."), 2);
}

// The tables with U beside each value, what U means, and weak geometry in words.
void TestMeasurementReport::uncertaintyColumns() {
    // Worked numbers: point 1 is (10.000, 0.000) and point 2, at 1.2 radians, is (3.624, 9.320),
    // all on a radius-10 circle in the XY plane.
    TFakeResultHost host;
    host.calibrated = false;
    for (int i = 0; i < 4; ++i) // four points of a circle: too few for a sure centre
        host.setRow(TableKind::Coordinates, i + 1,
                    {QString::number(i + 1), NumberText::formatFixed3(10 * std::cos(i * 1.2)),
                     NumberText::formatFixed3(10 * std::sin(i * 1.2)), "0.000"});
    // The distance row refers to C1, the name the test expects the fitted circle to carry.
    host.setRow(TableKind::Distances, 1, {"1", "C1", "1.000", "0.000", "0.000", "1.000"});
    TFeatureList features;
    std::vector<Eigen::Vector3d> points;
    for (int row = 1; row <= 4; ++row)
        points.push_back(*RowPoint(host.Table(TableKind::Coordinates), row));
    AddFeature(features, *FitFeature(TFeatureType::Circle, TCirclePlane::XY, points).fitted,
               QStringLiteral("1-4"));
    // The context holds plain pointers to the host table and the local feature list, both of which
    // outlive the report built below.
    host.uncertainty.emplace();
    host.uncertainty->coordinates = &host.Table(TableKind::Coordinates);
    host.uncertainty->features = &features;
    platform::TScriptedPrompts prompts;
    const TMeasurementReport report(TResultExport(host, prompts).Content());
    QTemporaryDir dir;
    QString error;
    QVERIFY(report.WritePdf(dir.filePath("u.pdf"), QPageSize(QPageSize::A4), error) > 0);
    const auto text = ReadBack::Text(dir.filePath("u.pdf"), error);
    QVERIFY2(text, qPrintable(error));
    const QStringList lines = ReadBack::NormalisedLines(*text);
    QVERIFY2(lines.contains(QStringLiteral("Pt X value (mm) U (µm) Y value (mm) U (µm) Z value "
                                           "(mm) U (µm)")),
             qPrintable(lines.join(u'\n')));
    QVERIFY(text->contains(QStringLiteral("U: expanded uncertainty (k = 2")));
    // The weak-geometry note names the distance row and the reason C1 is weak.
    QVERIFY2(text->contains(QStringLiteral("Weak: 1 – C1: C1: only 4 points")), qPrintable(*text));
}

void TestMeasurementReport::headerToSign_data() {
    QTest::addColumn<QString>("given"); // the operator's answers, '|' between them
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("all given") << "Anna Weber|Bracket 7 rev. B|DRW-0042|SN 1001"
                               << QStringList{"Operator Anna Weber", "Part Bracket 7 rev. B",
                                              "Drawing DRW-0042", "Serial number SN 1001"};
    // Four answers of blanks or nothing each print as not given, so an answer made only of spaces
    // counts as empty.
    QTest::newRow("left empty") << "  |||"
                                << QStringList{"Operator (not given)", "Part (not given)",
                                               "Drawing (not given)", "Serial number (not given)"};
}

// Every line an inspector signs for is in the text of the report: the answers
// of the form, the instrument, the software, the calibration and the approval.
void TestMeasurementReport::headerToSign() {
    QFETCH(QString, given);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    TFakeResultHost host;
    host.folder = dir.path();
    host.parameters.AlphaX = 1.0004f;
    host.parameters.ThetaY = -0.0123f;
    host.facts.port = QStringLiteral("COM5");
    host.facts.device = QStringLiteral("/dev/ttyS4");
    host.facts.software = QStringLiteral("microstage 2.1.0");
    host.facts.calibration = QStringLiteral("Solve from reference plate.csv, record r1.csv");
    host.facts.calibrationDate = QDateTime(QDate(2026, 3, 4), QTime(9, 15));
    host.setRow(TableKind::Coordinates, 1, {"1", "1.000", "2.000", "3.000"});
    platform::TScriptedPrompts prompts;
    TResultExport exporter(host, prompts);
    prompts.pushFile(dir.filePath("signed.pdf"));
    // The form's four answers follow the file dialog in the script.
    prompts.pushTexts(given.split(u'|'));
    QVERIFY(exporter.WriteReport());
    QString error;
    const auto text = ReadBack::Text(dir.filePath("signed.pdf"), error);
    QVERIFY2(text, qPrintable(error));
    const QStringList found = ReadBack::NormalisedLines(*text);
    // Beyond the form's lines, each fact of the host must appear on a line of its own, the
    // calibration numbers with their given precision.
    for (const QString& line :
         lines + QStringList{"Instrument COM5 (/dev/ttyS4), controller identity not known",
                             "Software microstage 2.1.0",
                             "Calibration source Solve from reference plate.csv, record r1.csv",
                             "Calibration date 2026-03-04 09:15", "alpha x 1.0004",
                             "theta y (degrees) -0.0123"})
        QVERIFY2(found.contains(line), qPrintable(line + "\n" + *text));
    // The approval line has blank rules of underscores for name, date and signature.
    QVERIFY2(text->contains(QRegularExpression("Approval +Name: _+ +Date: _+ +Signature: _+")),
             qPrintable(*text));
    // The form came after the file dialog, with the login name offered.
    QCOMPARE(prompts.calls()[1].kind, platform::TScriptedPrompts::CallKind::AskTexts);
    QVERIFY(!prompts.calls()[1].items.value(0).isEmpty());
}

// Asked once per report; what was given is offered again for the same project,
// and only the operator for another one.
void TestMeasurementReport::identityKeptPerProject() {
    QTemporaryDir dir;
    TFakeResultHost host;
    host.folder = dir.path();
    platform::TScriptedPrompts prompts;
    TResultExport exporter(host, prompts);
    const QStringList first{"Anna", "Bracket", "DRW-1", "SN 7"};
    prompts.pushFile(dir.filePath("a.pdf"));
    prompts.pushTexts(first);
    QVERIFY(exporter.WriteReport());

    prompts.clear();
    prompts.pushFile(dir.filePath("b.pdf"));
    // No answers are pushed this time, yet the report succeeds and keeps SN 7, so the form was
    // accepted with the values it offered.
    QVERIFY(exporter.WriteReport());
    // calls()[1] is the form, offered the first report's answers in order.
    QCOMPARE(prompts.calls()[1].items, first);
    QCOMPARE(exporter.Content().header.identity.serialNumber, QStringLiteral("SN 7"));

    host.projectName = QStringLiteral("Lid");
    // Identity is queried after the project change, without another report being written.
    QCOMPARE(exporter.Identity().operatorName, QStringLiteral("Anna"));
    QVERIFY(exporter.Identity().part.isEmpty());

    // Cancelling the form writes nothing.
    prompts.clear();
    prompts.pushFile(dir.filePath("c.pdf"));
    // A nullopt answer scripts a cancelled form; the absence of c.pdf shows the form comes before
    // any writing.
    prompts.pushTexts(std::nullopt);
    QVERIFY(!exporter.WriteReport());
    QVERIFY(!QFile::exists(dir.filePath("c.pdf")));
}

void TestMeasurementReport::printing() {
    QTemporaryDir dir;
    TFakeResultHost host;
    host.folder = dir.path();
    host.setRow(TableKind::Coordinates, 1, {"1", "1.000", "2.000", "3.000"});
    platform::TScriptedPrompts prompts;
    TResultExport exporter(host, prompts);

    // Letter chosen, then printed (the print dialog sends it to a PDF file).
    prompts.pushFile(dir.filePath("day"));
    prompts.pushFilter(1);
    prompts.pushYesNo(true);
    prompts.pushPrinter(dir.filePath("printed.pdf"));
    QVERIFY(exporter.WriteReport());
    QVERIFY2(prompts.errors().isEmpty(), qPrintable(prompts.errors().join('\n')));
    // The file dialog came first, suggesting the project name with .pdf in the host folder.
    QCOMPARE(prompts.calls().first().folder, dir.filePath("Bracket A.pdf"));
    // The question shows the written path with native separators; a carriage return splits its two
    // lines.
    QCOMPARE(prompts.questions().first(),
             QString("The report has been written to %1.\rPrint it now?")
                 .arg(QDir::toNativeSeparators(dir.filePath("day.pdf"))));
    QString error;
    const auto written = ReadBack::Info(dir.filePath("day.pdf"), error);
    QVERIFY2(written, qPrintable(error));
    const auto printed = ReadBack::Info(dir.filePath("printed.pdf"), error);
    QVERIFY2(printed, qPrintable(error));
    QCOMPARE(written->pageSize.toSize(), QSize(612, 792));
    // The printed copy matches the written one in page count and page size.
    QCOMPARE(printed->pages, written->pages);
    QCOMPARE(printed->pageSize.toSize(), written->pageSize.toSize());
    const auto text = ReadBack::Text(dir.filePath("printed.pdf"), error);
    QVERIFY2(text && ReadBack::NormalisedLines(*text).contains("1 1.000 2.000 3.000"),
             qPrintable(error));

    // Not printed: the question answered No, or the print dialog cancelled.
    prompts.clear();
    prompts.pushFile(dir.filePath("second.pdf"));
    // Yes is pushed but no printer, so the print dialog counts as cancelled; the report still
    // succeeds and no error is shown.
    prompts.pushYesNo(true);
    QVERIFY(exporter.WriteReport());
    QCOMPARE(prompts.calls().last().kind, platform::TScriptedPrompts::CallKind::ChoosePrinter);
    QVERIFY(QFile::exists(dir.filePath("second.pdf")));
    QVERIFY(prompts.errors().isEmpty());
}

void TestMeasurementReport::writeFailure() {
    QTemporaryDir dir;
    TFakeResultHost host;
    platform::TScriptedPrompts prompts;
    TResultExport exporter(host, prompts);
    // The folder does not exist, so writing fails with one error naming the full native path.
    prompts.pushFile(dir.filePath("missing/report.pdf"));
    QVERIFY(!exporter.WriteReport());
    QCOMPARE(prompts.errors().size(), 1);
    QVERIFY2(prompts.errors().first().contains(
                 QDir::toNativeSeparators(dir.filePath("missing/report.pdf"))),
             qPrintable(prompts.errors().first()));
    // No print question follows a failed write.
    QVERIFY(prompts.questions().isEmpty());
}

QTEST_MAIN(TestMeasurementReport)
#include "tst_measurement_report.moc"
