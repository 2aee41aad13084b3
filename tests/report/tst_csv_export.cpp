// The spreadsheet export: RFC 4180 quoting, the header rows with units, the
// decimal mark, the file names, and the files read back by Python's csv module
// for every separator, in one file and in one file per table.

#include "report/ReadBack.h"
#include "report/TFakeResultHost.h"

#include "microstage/report/CsvExport.h"
#include "microstage/report/ResultTables.h"
#include "microstage/report/TResultExport.h"
#include "testing/TScriptedPrompts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each slot checks one piece of the CSV export; every slot ending in _data feeds its namesake one
// row at a time.
class TestCsvExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fieldQuoting_data();
    void fieldQuoting();
    void decimalMark_data();
    void decimalMark();
    void tableLines();
    void uncertaintyColumns();
    void fileNames();
    void roundTrip_data();
    void roundTrip();
    void cancelledAndFailed();
    void existingTableFilesAsk_data();
    void existingTableFilesAsk();
};

void TestCsvExport::fieldQuoting_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("field");
    // A field is quoted only when it holds the separator, a quote or a line break, and inside
    // quotes each quote is doubled; a comma is plain text when the separator is a semicolon, and
    // the placeholder stays bare.
    QTest::newRow("number") << "-12.346" << QChar(u',') << "-12.346";
    QTest::newRow("empty") << "" << QChar(u',') << "";
    QTest::newRow("comma") << "Bore 1, left" << QChar(u',') << "\"Bore 1, left\"";
    QTest::newRow("comma beside semicolons") << "1,500" << QChar(u';') << "1,500";
    QTest::newRow("semicolon") << "a;b" << QChar(u';') << "\"a;b\"";
    QTest::newRow("quotes") << "the \"big\" one" << QChar(u',') << "\"the \"\"big\"\" one\"";
    QTest::newRow("line break") << "two\nlines" << QChar(u',') << "\"two\nlines\"";
    QTest::newRow("placeholder") << "***.***" << QChar(u',') << "***.***";
}

void TestCsvExport::fieldQuoting() {
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QFETCH(QString, field);
    QCOMPARE(CsvExport::Field(text, separator), field);
}

void TestCsvExport::decimalMark_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("withComma");
    QTest::newRow("number") << "-12.346"
                            << "-12,346";
    QTest::newRow("exponent") << "1.234568E+07"
                              << "1,234568E+07";
    QTest::newRow("point number") << "17"
                                  << "17";
    QTest::newRow("placeholder") << "***.***"
                                 << "***.***";
    QTest::newRow("text with a point") << "v1.2 probe"
                                       << "v1.2 probe";
}

void TestCsvExport::decimalMark() {
    QFETCH(QString, cell);
    QFETCH(QString, withComma);
    // A comma mark rewrites the point only in cells that read as numbers, exponent form included,
    // while the placeholder and text with a point stay; the point mark leaves every cell as it is.
    QCOMPARE(CsvExport::Cell(cell, {u';', u','}), withComma);
    QCOMPARE(CsvExport::Cell(cell, {u';', u'.'}), cell);
}

void TestCsvExport::tableLines() {
    TFakeResultHost host;
    host.setRow(TableKind::Angles, 1, {"1", "2", "3", "90.000", "***.***", "45.000", "0.000"});
    // A row left empty between entries is passed over, not the end of the table.
    host.setRow(TableKind::Angles, 3, {"4", "5", "6", "1.000", "2.000", "3.000", "4.000"});
    // An empty format brace gives comma separators here; the first line is the header with units,
    // then one line per filled row.
    const QStringList lines =
        CsvExport::TableLines(TableKind::Angles, host.Table(TableKind::Angles), {});
    QCOMPARE(lines,
             QStringList({"Pt 1,Pt 2,Pt 3,theta3D (degrees),thetaXY (degrees),"
                          "thetaXZ (degrees),thetaYZ (degrees)",
                          "1,2,3,90.000,***.***,45.000,0.000", "4,5,6,1.000,2.000,3.000,4.000"}));
    // A table with no filled row still yields its header line.
    QCOMPARE(CsvExport::TableLines(TableKind::Coordinates, host.Table(TableKind::Coordinates),
                                   {u';', u','}),
             QStringList({"Pt;X value (mm);Y value (mm);Z value (mm)"}));
}

// U (k=2) beside each value; a row whose points are missing gets empty U cells.
void TestCsvExport::uncertaintyColumns() {
    TFakeResultHost host;
    host.setRow(TableKind::Coordinates, 1, {"1", "0.000", "0.000", "0.000"});
    host.setRow(TableKind::Coordinates, 2, {"2", "50.000", "0.000", "0.000"});
    host.setRow(TableKind::Distances, 1, {"1", "2", "50.000", "0.000", "0.000", "50.000"});
    // Point 9 has no coordinate row, so this distance cannot be given an uncertainty.
    host.setRow(TableKind::Distances, 2, {"1", "9", "1.000", "0.000", "0.000", "1.000"});
    // Readings as read: 1 µm setting and 1 µm counts per axis at each end,
    // u = √2 · √(1 + 1/12) µm for every delta.
    Uncertainty::TResultContext context;
    // The context points at the host's coordinate table, which must stay alive while TableLines
    // runs.
    context.coordinates = &host.Table(TableKind::Coordinates);
    // Worked number: u = √2·√(13/12) ≈ 1.47 µm, so U = 2u ≈ 2.94 µm, shown to one decimal with the
    // comma as 2,9; the Weak geometry column is empty for both rows.
    QCOMPARE(CsvExport::TableLines(TableKind::Distances, host.Table(TableKind::Distances),
                                   {u';', u','}, &context),
             QStringList({"Pt 1;Pt 2;delta X (mm);U delta X (µm);delta Y (mm);U delta Y (µm);"
                          "delta Z (mm);U delta Z (µm);delta R (mm);U delta R (µm);Weak geometry",
                          "1;2;50,000;2,9;0,000;2,9;0,000;2,9;50,000;2,9;",
                          "1;9;1,000;;0,000;;0,000;;1,000;;"}));
    // Without a context the columns stay as they are.
    QCOMPARE(
        CsvExport::TableLines(TableKind::Distances, host.Table(TableKind::Distances), {}).first(),
        QString("Pt 1,Pt 2,delta X (mm),delta Y (mm),delta Z (mm),delta R (mm)"));
}

void TestCsvExport::fileNames() {
    // WithSuffix adds .csv only when no suffix of that name is there, in any case; TableFilePath
    // drops that suffix and appends an underscore, the table's name and a lower-case .csv.
    QCOMPARE(CsvExport::WithSuffix("/d/run"), QString("/d/run.csv"));
    QCOMPARE(CsvExport::WithSuffix("/d/run.CSV"), QString("/d/run.CSV"));
    QCOMPARE(CsvExport::TableFilePath("/d/run.CSV", TableKind::Distances),
             QString("/d/run_distances.csv"));
    QCOMPARE(CsvExport::TableFilePath("/d/run", TableKind::Coordinates),
             QString("/d/run_coordinates.csv"));
}

void TestCsvExport::roundTrip_data() {
    QTest::addColumn<int>("filter"); // the format chosen in the save dialog
    QTest::addColumn<int>("layout"); // 0 one file, 1 one file per table
    // Three formats by two layouts give six rows, named for example format 2 file per table.
    for (int filter = 0; filter < 3; ++filter) {
        const QByteArray name = QByteArray("format ") + QByteArray::number(filter);
        QTest::newRow(QByteArray(name + " one file").constData()) << filter << 0;
        QTest::newRow(QByteArray(name + " file per table").constData()) << filter << 1;
    }
}

void TestCsvExport::roundTrip() {
    QFETCH(int, filter);
    QFETCH(int, layout);
    QTemporaryDir dir;
    TFakeResultHost host;
    host.folder = dir.path();
    // The project name holds a quote, a comma and a semicolon, so it needs quoting under every
    // separator.
    host.projectName = QStringLiteral("Housing \"B\", left; rev 2");
    host.setRow(TableKind::Coordinates, 1, {"1", "149.400", "-119.600", "0.000"});
    // 1.5e2 and 2,5 probe the decimal-mark rewrite, while quotes, a semicolon, a line break and an
    // empty cell probe the quoting.
    host.setRow(TableKind::Coordinates, 2, {"2", "1.5e2", "2,5", "say \"hi\""});
    host.setRow(TableKind::Coordinates, 3, {"3", "a;b", "two\nlines", ""});
    host.setRow(TableKind::Distances, 1, {"1", "2", "0.500", "-1.250", "3.000", "3.288"});
    host.setRow(TableKind::Angles, 1, {"1", "2", "3", "90.000", "***.***", "45.000", "0.000"});

    platform::TScriptedPrompts prompts;
    // The prompts answer in order: the file dialog, its type box, then the layout choice.
    prompts.pushFile(dir.filePath("export")); // no suffix typed
    prompts.pushFilter(filter);
    prompts.pushItem(layout);
    TResultExport exporter(host, prompts);
    QVERIFY(exporter.ExportCsv());
    QVERIFY2(prompts.errors().isEmpty(), qPrintable(prompts.errors().join('\n')));
    // The first call is the file dialog, and it must offer the CSV type list.
    QCOMPARE(prompts.calls().first().filter, TResultExport::CsvFilter());

    const CsvExport::Format format = TResultExport::CsvFormat(filter);
    // Python returns the fields unquoted, so the expected records are the header row and each
    // filled row with only the decimal-mark rewrite applied.
    const auto expectedTable = [&](TableKind kind) {
        QList<QStringList> records{ResultTables::Headers(kind)};
        for (QStringList cells : ResultTables::Rows(host.Table(kind))) {
            for (QString& cell : cells)
                cell = CsvExport::Cell(cell, format);
            records.append(cells);
        }
        return records;
    };
    QString error;
    if (layout == 0) {
        // In one file: a Project record, then for each table an empty record for the blank line,
        // the title record and the table's records.
        QList<QStringList> expected{{"Project", host.projectName}};
        for (TableKind kind : AllTableKinds)
            expected << QStringList() << QStringList{ResultTables::Title(kind)}
                     << expectedTable(kind);
        const auto records =
            ReadBack::PythonCsv(dir.filePath("export.csv"), format.separator, error);
        QVERIFY2(records, qPrintable(error));
        QCOMPARE(*records, expected);
    } else {
        // In the per-table layout the typed name itself is never written; TableFilePath derives
        // each file from it.
        QVERIFY(!QFile::exists(dir.filePath("export.csv")));
        for (TableKind kind : AllTableKinds) {
            const QString path = CsvExport::TableFilePath(dir.filePath("export.csv"), kind);
            const auto records = ReadBack::PythonCsv(path, format.separator, error);
            QVERIFY2(records, qPrintable(error));
            QCOMPARE(*records, expectedTable(kind));
        }
    }
    // A decimal comma reaches the spreadsheet as written; the table keeps its point.
    if (format.decimalMark == u',')
        QCOMPARE(CsvExport::Cell("149.400", format), QString("149,400"));
    // Column 1 of row 1 in the host table must still hold the point, so the export works on copies
    // of the cells.
    QCOMPARE(host.Table(TableKind::Coordinates).Cell(1, 1), QString("149.400"));
}

void TestCsvExport::cancelledAndFailed() {
    QTemporaryDir dir;
    TFakeResultHost host;
    platform::TScriptedPrompts prompts;
    TResultExport exporter(host, prompts);

    // Cancelled at the file, then at the layout: nothing written, nothing said.
    QVERIFY(!exporter.ExportCsv());
    // With no answer pushed, the file dialog counts as cancelled; here the file is given but no
    // layout is, so the layout choice is the one cancelled.
    prompts.pushFile(dir.filePath("x.csv"));
    QVERIFY(!exporter.ExportCsv());
    QVERIFY(!QFile::exists(dir.filePath("x.csv")));
    QVERIFY(prompts.errors().isEmpty());

    // A folder that does not exist: the operator is told which file failed.
    prompts.clear();
    prompts.pushFile(dir.filePath("missing/x.csv"));
    // Layout 1 writes one file per table; exactly one error is reported, and it names the
    // coordinates file.
    prompts.pushItem(1);
    QVERIFY(!exporter.ExportCsv());
    QCOMPARE(prompts.errors().size(), 1);
    QVERIFY2(prompts.errors().first().contains("x_coordinates.csv"),
             qPrintable(prompts.errors().first()));
}

void TestCsvExport::existingTableFilesAsk_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("replaced") << true;
    QTest::newRow("kept") << false;
}

// One file per table: the dialog asked about the name typed only, so the table
// files that already exist are named in one question before any is written.
void TestCsvExport::existingTableFilesAsk() {
    QFETCH(bool, replace);
    QTemporaryDir dir;
    // Only the distances file exists beforehand, holding the text old.
    const QString distances = dir.filePath("x_distances.csv");
    {
        QFile old(distances);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    TFakeResultHost host;
    platform::TScriptedPrompts prompts;
    TResultExport exporter(host, prompts);
    prompts.pushFile(dir.filePath("x.csv"));
    prompts.pushItem(1);
    // The third scripted answer is the one for the replace question.
    prompts.pushYesNo(replace);
    // ExportCsv reports success only when the operator agrees to replace.
    QCOMPARE(exporter.ExportCsv(), replace);
    // One question names only the file that exists; a carriage return separates its two lines.
    QCOMPARE(prompts.questions(),
             QStringList{"x_distances.csv already exists.\rDo you want to replace it?"});
    // The coordinates file appears only after a yes, so declining stops the export before any
    // table file is written.
    QCOMPARE(QFile::exists(dir.filePath("x_coordinates.csv")), replace);
    QFile file(distances);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The old contents survive exactly when the answer is no.
    QCOMPARE(file.readAll() == "old", !replace);
}

QTEST_MAIN(TestCsvExport)
#include "tst_csv_export.moc"
