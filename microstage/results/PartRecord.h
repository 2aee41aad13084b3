#pragma once
// The record of one finished part as the results store keeps it: who measured
// what, where, when, with which calibration, and every characteristic with its
// tolerance, value, uncertainty and verdict. Plain data, filled by whoever
// finishes a part (a program run or an inspection by hand).

#include "microstage/stage/Calibration.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace Results {

enum class Verdict { Conforms, DoesNotConform, Undecided };

// The words stored for a verdict, and back; an unknown word reads as Undecided.
QString VerdictText(Verdict verdict);
Verdict VerdictFromText(const QString& text);

struct TCharacteristicResult {
    QString name; // e.g. "Bore 1 diameter"
    QString kind; // e.g. "diameter", "distance", "position"
    double nominal = 0;
    double lowerTolerance = 0; // signed deviations from the nominal: -0.02 ...
    double upperTolerance = 0; // ... +0.03
    double value = 0;
    double uncertainty = 0; // expanded uncertainty U
    Verdict verdict = Verdict::Undecided;
    QString decisionRule; // e.g. "ISO 14253-1 (U = 0.002 mm)"

    double lowerLimit() const { return nominal + lowerTolerance; }
    double upperLimit() const { return nominal + upperTolerance; }
    bool operator==(const TCharacteristicResult&) const = default;
};

struct TPartRecord {
    QString key; // idempotent key made when the part is started: a retry never doubles it
    QString serial;
    QString program;
    QString programVersion;
    QString operatorLogin;
    QString station; // host name
    QDateTime finishedUtc;
    CalibrationParameters calibration;
    QString calibrationSource; // where the calibration in force came from
    QList<TCharacteristicResult> characteristics;

    bool operator==(const TPartRecord&) const = default;
};

// A part started now: a fresh key, the login name of the user running the
// program and this host's name filled in.
TPartRecord StartPart(const QString& program, const QString& programVersion, const QString& serial);

// The login name of the user running the program ("" if none can be found).
QString OperatorLogin();

// The part made a finished one: the time stamped (UTC, to the millisecond) and
// the calibration in force recorded with its source.
void FinishPart(TPartRecord& part, const CalibrationParameters& calibration,
                const QString& calibrationSource);

// The record as JSON, and back (for the local queue); false when `json` is not
// a part record.
QByteArray PartToJson(const TPartRecord& part);
bool PartFromJson(const QByteArray& json, TPartRecord& part);

} // namespace Results
