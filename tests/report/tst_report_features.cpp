// The tables after the three in the report: a features table that runs over
// pages, its header row repeated on each, and none where it has no rows.

#include "microstage/measure/TTextTable.h"
#include "microstage/report/MeasurementReport.h"
#include "report/ReadBack.h"

#include <QPageSize>
#include <QTemporaryDir>
#include <QTest>

class TestReportFeatures : public QObject {
    Q_OBJECT
private slots:
    void featuresTableAfterTheThree();
};

void TestReportFeatures::featuresTableAfterTheThree() {
    TTextTable coordinates(4), distances(6), angles(7);
    ReportContent content;
    content.projectName = QStringLiteral("Plate");
    content.tables = {&coordinates, &distances, &angles};
    ReportTable features{
        QStringLiteral("Features"),
        {QStringLiteral("Feature"), QStringLiteral("Size (mm)"), QStringLiteral("U (k=2) (µm)")},
        {}};
    for (int i = 1; i <= 150; ++i)
        features.rows.append(
            {QStringLiteral("C%1").arg(i), QStringLiteral("%1.000").arg(i), "1.4"});
    content.moreTables = {features, ReportTable{QStringLiteral("Empty"), {"A"}, {}}};
    QTemporaryDir dir;
    QString error;
    const int pages = TMeasurementReport(content).WritePdf(dir.filePath("f.pdf"),
                                                           QPageSize(QPageSize::A4), error);
    QVERIFY2(pages >= 3, qPrintable(error));
    const auto text = ReadBack::Text(dir.filePath("f.pdf"), error);
    QVERIFY2(text, qPrintable(error));
    const QStringList lines = ReadBack::NormalisedLines(*text);
    QVERIFY(lines.contains(QStringLiteral("Features")));
    QVERIFY(!lines.contains(QStringLiteral("Empty")));
    for (const char* row : {"C1 1.000 1.4", "C150 150.000 1.4"})
        QCOMPARE(lines.count(QString::fromUtf8(row)), 1);
    // The header row on the page the table starts and on each it runs over.
    QVERIFY(lines.count(QStringLiteral("Feature Size (mm) U (k=2) (µm)")) >= 2);
}

QTEST_MAIN(TestReportFeatures)
#include "tst_report_features.moc"
