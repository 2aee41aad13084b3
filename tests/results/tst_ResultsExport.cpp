// The exports read back: CSV by its quoting rules, the K-field file by the
// field definitions of the AQDEF transfer format as far as they can be
// checked without the format's own tools (field syntax, numbering, the values
// of each characteristic, the date form, numbers with a decimal point).

#include "microstage/results/ResultsExport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Results;

namespace {

QList<TSample> Samples() {
    QList<TSample> samples;
    const QDateTime start(QDate(2026, 12, 17), QTime(9, 5, 7, 250), Qt::UTC);
    for (int part = 0; part < 3; ++part)
        for (int c = 0; c < 2; ++c) {
            TSample s;
            s.partKey = QStringLiteral("key-%1").arg(part);
            s.serial =
                part == 1 ? QStringLiteral("SN \"7\", left") : QStringLiteral("SN-%1").arg(part);
            s.finishedUtc = start.addSecs(60 * part);
            s.station = QStringLiteral("station-1");
            s.operatorLogin = QStringLiteral("anna");
            s.result = {c == 0 ? QStringLiteral("Bore diameter")
                               : QStringLiteral("Hole distance\nX"),
                        QStringLiteral("diameter"),
                        12.5 + c,
                        -0.02,
                        0.03,
                        12.5 + c + 0.001 * part,
                        0.0025,
                        part == 2 ? Verdict::Undecided : Verdict::Conforms,
                        QStringLiteral("ISO 14253-1")};
            samples.append(s);
        }
    return samples;
}

} // namespace

class TestResultsExport : public QObject {
    Q_OBJECT

private slots:
    void csv() {
        const QString text = CsvText(Samples());
        QVERIFY(text.endsWith(QLatin1String("\r\n")));
        const QStringList lines = text.split(QLatin1String("\r\n"));
        QVERIFY(lines[0].startsWith(
            QLatin1String("Serial,Finished (UTC),Station,Operator,Characteristic")));
        QCOMPARE(lines[1],
                 QStringLiteral("SN-0,2026-12-17T09:05:07.250Z,station-1,anna,Bore diameter,"
                                "diameter,12.5,-0.02,0.03,12.5,0.0025,conforms,ISO 14253-1,key-0"));
        // Quotes doubled, commas and line breaks inside quotes.
        QVERIFY(text.contains(QLatin1String("\"SN \"\"7\"\", left\",")));
        QVERIFY(text.contains(QLatin1String(",\"Hole distance\nX\",")));
        QVERIFY(text.contains(QLatin1String(",undecided,")));
    }

    void dfqFollowsTheFieldDefinitions() {
        const QString text = DfqText(QStringLiteral("Bracket B-7"), QStringLiteral("3"), Samples());
        const QStringList lines = text.split(QLatin1String("\r\n"), Qt::SkipEmptyParts);
        // Every line one K-field: "K", four digits, an optional "/" and the
        // characteristic's number, one space, the value.
        static const QRegularExpression fieldLine(QStringLiteral("^K(\\d{4})(?:/(\\d+))? (.+)$"));
        QMap<QString, QStringList> fields; // "K2002/1" -> values in order
        for (const QString& line : lines) {
            const QRegularExpressionMatch m = fieldLine.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            fields[line.section(QLatin1Char(' '), 0, 0)].append(m.captured(3));
        }
        QCOMPARE(lines.first(), QStringLiteral("K0100 2"));
        QCOMPARE(fields.value("K1001"), QStringList{"Bracket B-7"});
        QCOMPARE(fields.value("K1002"), QStringList{"Bracket B-7 3"});
        // Description fields before the values, one of each per characteristic.
        const qsizetype firstValue = lines.indexOf(QRegularExpression(QStringLiteral("K0001/.*")));
        QVERIFY(firstValue > 0);
        for (int c = 1; c <= 2; ++c) {
            for (const char* key :
                 {"K2001", "K2002", "K2101", "K2110", "K2111", "K2112", "K2113", "K2142"}) {
                const QString name = QStringLiteral("%1/%2").arg(QLatin1String(key)).arg(c);
                QCOMPARE(fields.value(name).size(), 1);
                QVERIFY2(lines.indexOf(name + QLatin1Char(' ') + fields.value(name).first()) <
                             firstValue,
                         qPrintable(name));
            }
            QCOMPARE(fields.value(QStringLiteral("K2001/%1").arg(c)).first(), QString::number(c));
            // Numbers: '.' as the decimal point, limits = nominal + tolerances.
            bool ok = false;
            const double nominal =
                fields.value(QStringLiteral("K2101/%1").arg(c)).first().toDouble(&ok);
            QVERIFY(ok);
            QCOMPARE(fields.value(QStringLiteral("K2110/%1").arg(c)).first().toDouble(),
                     nominal - 0.02);
            QCOMPARE(fields.value(QStringLiteral("K2111/%1").arg(c)).first().toDouble(),
                     nominal + 0.03);
            // One value a part, each with its time and the serial number.
            const QStringList values = fields.value(QStringLiteral("K0001/%1").arg(c));
            QCOMPARE(values.size(), 3);
            for (int part = 0; part < 3; ++part)
                QCOMPARE(values[part].toDouble(), nominal + 0.001 * part);
            QCOMPARE(
                fields.value(QStringLiteral("K0004/%1").arg(c)),
                (QStringList{"17.12.2026/09:05:07", "17.12.2026/09:06:07", "17.12.2026/09:07:07"}));
            QCOMPARE(fields.value(QStringLiteral("K0014/%1").arg(c)).at(1),
                     QStringLiteral("SN \"7\", left"));
        }
        // A line break in a name would start a field of its own.
        QCOMPARE(fields.value("K2002/2"), QStringList{"Hole distance X"});
        QVERIFY(fields.keys().filter(QRegularExpression(QStringLiteral("/[^12]$"))).isEmpty());
    }

    void writeFailsInWords() {
        QTemporaryDir folder;
        QString error;
        const QString path = folder.filePath(QStringLiteral("results.dfq"));
        QVERIFY(WriteExportFile(path, QStringLiteral("K0100 0\r\n"), error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("K0100 0\r\n"));
        QVERIFY(
            !WriteExportFile(folder.filePath(QStringLiteral("missing/results.csv")), {}, error));
        QVERIFY2(error.startsWith(QLatin1String("Cannot write ")) &&
                     error.contains(QLatin1String("Choose another folder")),
                 qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestResultsExport)
#include "tst_ResultsExport.moc"
