/*
 * Supplies the steps of a part record's life: StartPart gives it a key and who and where,
 * FinishPart stamps the time and calibration, and PartToJson and PartFromJson carry it through the
 * local queue as compact JSON. Verdicts travel as words through VerdictText and VerdictFromText,
 * so a record reads back with the verdict it had. The JSON keys PartToJson writes are the ones
 * PartFromJson reads; renaming one on only one side breaks records already queued.
 */
#include "microstage/results/PartRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

namespace Results {

QString VerdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Conforms:
        return QStringLiteral("conforms");
    case Verdict::DoesNotConform:
        return QStringLiteral("does not conform");
    case Verdict::Undecided:
        break;
    }
    return QStringLiteral("undecided");
}

// The match is exact and case-sensitive: "Conforms" or an empty string reads as Undecided.
Verdict VerdictFromText(const QString& text) {
    if (text == QLatin1String("conforms"))
        return Verdict::Conforms;
    if (text == QLatin1String("does not conform"))
        return Verdict::DoesNotConform;
    return Verdict::Undecided;
}

QString OperatorLogin() {
    // The password database first: $USER can be missing or stale (su, sudo).
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    // Without a database entry, $USER is used; it gives an empty string when unset too.
    return qEnvironmentVariable("USER");
}

TPartRecord StartPart(const QString& program, const QString& programVersion,
                      const QString& serial) {
    TPartRecord part;
    // A random UUID made once per part, so a resend of the same record carries the same key.
    part.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    part.serial = serial;
    part.program = program;
    part.programVersion = programVersion;
    part.operatorLogin = OperatorLogin();
    part.station = QSysInfo::machineHostName();
    return part;
}

void FinishPart(TPartRecord& part, const CalibrationParameters& calibration,
                const QString& calibrationSource) {
    // The time is taken when FinishPart runs, not when the part was started.
    part.finishedUtc = QDateTime::currentDateTimeUtc();
    part.calibration = calibration;
    part.calibrationSource = calibrationSource;
}

QByteArray PartToJson(const TPartRecord& part) {
    QJsonArray characteristics;
    for (const TCharacteristicResult& c : part.characteristics)
        characteristics.append(QJsonObject{{"name", c.name},
                                           {"kind", c.kind},
                                           {"nominal", c.nominal},
                                           {"lower", c.lowerTolerance},
                                           {"upper", c.upperTolerance},
                                           {"value", c.value},
                                           {"U", c.uncertainty},
                                           {"verdict", VerdictText(c.verdict)},
                                           {"rule", c.decisionRule}});
    // The calibration goes out as six numbers in the order AlphaX, AlphaY, AlphaZ, ThetaX, ThetaY,
    // ThetaZ; PartFromJson reads them back in that order.
    const CalibrationParameters& k = part.calibration;
    const QJsonObject object{
        {"key", part.key},
        {"serial", part.serial},
        {"program", part.program},
        {"programVersion", part.programVersion},
        {"operator", part.operatorLogin},
        {"station", part.station},
        {"finished", part.finishedUtc.toString(Qt::ISODateWithMs)},
        {"calibration", QJsonArray{k.AlphaX, k.AlphaY, k.AlphaZ, k.ThetaX, k.ThetaY, k.ThetaZ}},
        {"calibrationSource", part.calibrationSource},
        {"characteristics", characteristics}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool PartFromJson(const QByteArray& json, TPartRecord& part) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonObject o = document.object();
    // Only a JSON object with a string key counts as a record; for anything else part is left as
    // it was.
    if (!document.isObject() || !o.value("key").isString())
        return false;
    // part is reset only after the check, so fields absent from the JSON read as defaults: empty
    // strings, 0 and Undecided.
    part = {};
    part.key = o.value("key").toString();
    part.serial = o.value("serial").toString();
    part.program = o.value("program").toString();
    part.programVersion = o.value("programVersion").toString();
    part.operatorLogin = o.value("operator").toString();
    part.station = o.value("station").toString();
    // An absent or malformed time gives an invalid QDateTime rather than a failure.
    part.finishedUtc = QDateTime::fromString(o.value("finished").toString(), Qt::ISODateWithMs);
    const QJsonArray k = o.value("calibration").toArray();
    // An array of any other length keeps the default calibration; the doubles are narrowed to
    // float.
    if (k.size() == 6)
        part.calibration = {float(k[0].toDouble()), float(k[1].toDouble()), float(k[2].toDouble()),
                            float(k[3].toDouble()), float(k[4].toDouble()), float(k[5].toDouble())};
    part.calibrationSource = o.value("calibrationSource").toString();
    for (const QJsonValue& value : o.value("characteristics").toArray()) {
        const QJsonObject c = value.toObject();
        // The braces follow the field order of TCharacteristicResult (name, kind, nominal, lower,
        // upper, value, U, verdict, rule); reordering the struct would put values into the wrong
        // fields. Missing numbers read as 0.
        part.characteristics.append(
            {c.value("name").toString(), c.value("kind").toString(), c.value("nominal").toDouble(),
             c.value("lower").toDouble(), c.value("upper").toDouble(), c.value("value").toDouble(),
             c.value("U").toDouble(), VerdictFromText(c.value("verdict").toString()),
             c.value("rule").toString()});
    }
    return true;
}

} // namespace Results
