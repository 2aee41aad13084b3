/*
 * Writes stored samples out for other tools: CsvText gives one row per characteristic value,
 * DfqText gives K-field lines, both with CRLF line ends including a final one, and WriteExportFile
 * puts either text on disk. Open tolerance limits, held as infinities, become empty CSV fields and
 * absent K-fields, so both formats show the characteristic as one-sided. DfqText numbers
 * characteristics by first appearance and takes each one's tolerance from its last sample.
 */
#include "microstage/results/ResultsExport.h"

#include <QDir>
#include <QSaveFile>

#include <cmath>

namespace Results {

namespace {

// An open tolerance limit (infinite) is written as an empty field.
QString Number(double value) {
    // Fifteen significant digits in 'g' form keep a stored value like 0.02 as "0.02" instead of a
    // long binary expansion.
    return std::isfinite(value) ? QString::number(value, 'g', 15) : QString();
}

// A field with a comma, quote or line break is quoted with inner quotes doubled: a"b becomes
// "a""b"; other fields go out as they are.
QString CsvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A K-field value is the rest of its line: line breaks would start a new field.
QString KText(QString text) {
    // Each break becomes one space, so a CRLF becomes two.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

QString CsvText(const QList<TSample>& samples) {
    QStringList lines{QStringLiteral(
        "Serial,Finished (UTC),Station,Operator,Characteristic,Kind,Nominal,Lower tolerance,"
        "Upper tolerance,Value,U,Verdict,Decision rule,Part key")};
    for (const TSample& s : samples) {
        const TCharacteristicResult& c = s.result;
        const QStringList fields{s.serial,
                                 s.finishedUtc.toString(Qt::ISODateWithMs),
                                 s.station,
                                 s.operatorLogin,
                                 c.name,
                                 c.kind,
                                 Number(c.nominal),
                                 Number(c.lowerTolerance),
                                 Number(c.upperTolerance),
                                 Number(c.value),
                                 Number(c.uncertainty),
                                 VerdictText(c.verdict),
                                 c.decisionRule,
                                 s.partKey};
        QStringList quoted;
        for (const QString& field : fields)
            quoted.append(CsvField(field));
        lines.append(quoted.join(QLatin1Char(',')));
    }
    // CRLF between rows and after the last, the header row included.
    return lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
}

QString DfqText(const QString& program, const QString& programVersion,
                const QList<TSample>& samples) {
    // The characteristics in the order they first appear, each with the
    // tolerance of its latest value; the parts in time order.
    QStringList names;
    QList<TCharacteristicResult> latest;
    QStringList partKeys;
    for (const TSample& s : samples) {
        // A later sample with a known name overwrites latest, so the tolerance written is the one
        // its last sample had in list order.
        const qsizetype at = names.indexOf(s.result.name);
        if (at < 0) {
            names.append(s.result.name);
            latest.append(s.result);
        } else {
            latest[at] = s.result;
        }
        if (partKeys.isEmpty() || partKeys.constLast() != s.partKey)
            partKeys.append(s.partKey);
    }
    QStringList lines;
    // Each K-field line is key, slash, characteristic number, space and value: "K2002/3 Bore 1
    // diameter".
    auto field = [&](const char* key, int index, const QString& value) {
        lines.append(QStringLiteral("%1/%2 %3").arg(QLatin1String(key)).arg(index).arg(value));
    };
    // K0100 carries the number of distinct characteristic names.
    lines.append(QStringLiteral("K0100 %1").arg(names.size()));
    lines.append(QStringLiteral("K1001 ") + KText(program));
    // The program's version follows its name after a space, or the name stands alone when the
    // version is empty.
    lines.append(
        QStringLiteral("K1002 ") +
        KText(programVersion.isEmpty() ? program : program + QLatin1Char(' ') + programVersion));
    for (int i = 0; i < names.size(); ++i) {
        const TCharacteristicResult& c = latest.at(i);
        // Characteristics are numbered from 1 in the order their names first appeared.
        const int k = i + 1;
        field("K2001", k, QString::number(k));
        field("K2002", k, KText(c.name));
        field("K2101", k, Number(c.nominal));
        // An open limit has no field: the characteristic is one-sided.
        auto limit = [&](const char* key, double value) {
            if (std::isfinite(value))
                field(key, k, Number(value));
        };
        // Each limit is written as an absolute value and as a tolerance: nominal 10 with -0.02 and
        // +0.03 gives 9.98, 10.03, -0.02 and 0.03.
        limit("K2110", c.lowerLimit());
        limit("K2111", c.upperLimit());
        limit("K2112", c.lowerTolerance);
        limit("K2113", c.upperTolerance);
        field("K2142", k, QStringLiteral("mm"));
    }
    for (const TSample& s : samples) {
        // Every sample goes under its characteristic's number with its value, its UTC time as
        // dd.MM.yyyy/hh:mm:ss and its serial.
        const int k = int(names.indexOf(s.result.name)) + 1;
        field("K0001", k, Number(s.result.value));
        field("K0004", k, s.finishedUtc.toUTC().toString(QStringLiteral("dd.MM.yyyy/hh:mm:ss")));
        field("K0014", k, KText(s.serial));
    }
    return lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
}

bool WriteExportFile(const QString& path, const QString& text, QString& error) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and commit replaces the target only when every step
    // succeeded, so a failure leaves any old file as it was; the error names the path and the
    // file's own reason.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        error = QStringLiteral("Cannot write %1: %2. Choose another folder or free some space.")
                    .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

} // namespace Results
