/*
 * Teaching is read from snapshots. Begin stores a signature for each feature number, the step text
 * of each alignment and characteristic, and the active alignment's name. FeaturesChanged and
 * InspectionChanged compare what exists now with these, tell the recorder about each difference,
 * and store the new state. Begin must come first, else everything existing counts as new.
 * BatchFileName fills in a report name pattern and replaces unsafe characters.
 */
#include "microstage/program/TTeachWatch.h"

#include "microstage/features/FeatureTable.h"
#include "microstage/inspection/Inspection.h"
#include "microstage/program/InspectionSteps.h"

#include <QDate>
#include <QRegularExpression>

namespace Program {

namespace {

// Any change of reference, points, source or fit reference gives another signature; the reference
// comes first because FeaturesChanged reads it back as section 0.
QString Signature(const TFeature& feature) {
    return FeatureReference(feature) + u'|' + feature.points + u'|' + feature.madeFrom + u'|' +
           QString::number(int(feature.fit.reference));
}

} // namespace

TTeachWatch::TTeachWatch(TProgramRecorder& recorder)
    : recorder_(recorder) {}

void TTeachWatch::Begin(const TFeatureList& features, const TInspection& inspection) {
    features_.clear();
    for (const TFeature& feature : features.Features())
        features_.insert(feature.number, Signature(feature));
    alignments_.clear();
    for (const TAlignment& alignment : inspection.Alignments())
        alignments_.insert(alignment.name, StepText(alignment));
    characteristics_.clear();
    for (const TCharacteristic& characteristic : inspection.Characteristics())
        characteristics_.insert(characteristic.name, StepText(characteristic));
    active_ = inspection.ActiveName();
}

void TTeachWatch::FeaturesChanged(const TFeatureList& features) {
    QHash<int, QString> now;
    for (const TFeature& feature : features.Features())
        now.insert(feature.number, Signature(feature));
    // A feature gone, or with another signature, loses its steps under its old reference; a refit
    // thus drops its earlier step before it is taught anew.
    for (auto it = features_.cbegin(); it != features_.cend(); ++it)
        if (now.value(it.key()) != it.value())
            recorder_.FeatureDeleted(it.value().section(u'|', 0, 0));
    for (const TFeature& feature : features.Features()) {
        // A new feature has an empty old signature, so it differs and is taught.
        if (features_.value(feature.number) == now.value(feature.number))
            continue;
        const QString reference = FeatureReference(feature);
        // No source means a fit; otherwise the source is read as a construction, and one that does
        // not parse is not taught.
        if (feature.madeFrom.isEmpty()) {
            recorder_.Fitted(reference, feature.fit.type, feature.fit.plane, feature.points,
                             feature.fit.reference);
        } else if (const auto construction = ParseConstruction(feature.madeFrom)) {
            recorder_.Constructed(reference, *construction);
        }
    }
    // Stored after both loops, so every feature was compared against the previous state.
    features_ = std::move(now);
}

void TTeachWatch::InspectionChanged(const TInspection& inspection) {
    for (const TAlignment& alignment : inspection.Alignments()) {
        const QString text = StepText(alignment);
        // True only for the alignment that is active now and was not before; it is taught again
        // even with the same text.
        const bool comesIntoForce =
            alignment.name == inspection.ActiveName() && active_ != inspection.ActiveName();
        if (alignments_.value(alignment.name) != text || comesIntoForce)
            recorder_.Applied(StepKind::Alignment, text);
        alignments_.insert(alignment.name, text);
    }
    // Updated after the loop, so each alignment compared against the previous active name.
    active_ = inspection.ActiveName();
    for (const TCharacteristic& characteristic : inspection.Characteristics()) {
        const QString text = StepText(characteristic);
        // An unchanged characteristic is not taught again.
        if (characteristics_.value(characteristic.name) != text)
            recorder_.Applied(StepKind::Characteristic, text);
        characteristics_.insert(characteristic.name, text);
    }
}

QString BatchFileName(const QString& pattern, const QString& program, const QString& serial,
                      int part, const QDate& date) {
    QString name = pattern;
    // Replaced in this order on one text, so a program name containing "{serial}" gets it filled
    // as well. No program gives "part", no serial "no-serial".
    name.replace(QStringLiteral("{program}"), program.isEmpty() ? QStringLiteral("part") : program)
        .replace(QStringLiteral("{serial}"),
                 serial.isEmpty() ? QStringLiteral("no-serial") : serial)
        .replace(QStringLiteral("{part}"), QString::number(part))
        .replace(QStringLiteral("{date}"), date.toString(Qt::ISODate));
    // Backslash, slash, colon, star, question mark, quote, angle brackets, bar, and control
    // characters 0 to 31.
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    // A serial "A/7" gives "A_7".
    name.replace(unsafe, QStringLiteral("_"));
    // Not "." or "..": a name of dots alone would name a folder.
    if (name.isEmpty() || name.count(u'.') == name.size())
        name = QStringLiteral("part");
    return name;
}

} // namespace Program
