#pragma once
// Teaching by watching: what the operator does through the usual windows
// (fits and constructions in the Features window, alignments and
// characteristics in the Inspection window) becomes program steps, by
// comparing what exists now with what existed before. Nothing has to tell
// the recorder; only what is done after teaching began is taught.

#include "microstage/program/TProgramRecorder.h"

#include <QDate>
#include <QHash>
#include <QString>

class TFeatureList;
class TInspection;

namespace Program {

class TTeachWatch {
public:
    explicit TTeachWatch(TProgramRecorder& recorder);

    // What exists now is the part before teaching: not taught.
    void Begin(const TFeatureList& features, const TInspection& inspection);
    // New features become fit or construction steps, deleted ones leave the
    // program, one fitted again (its outliers left out) is taught anew.
    void FeaturesChanged(const TFeatureList& features);
    // New or changed alignments and characteristics become steps; an
    // alignment brought into force again is taught again, so the replay
    // works in the same coordinates from there on.
    void InspectionChanged(const TInspection& inspection);

private:
    TProgramRecorder& recorder_;
    QHash<int, QString> features_;       // number to what made it
    QHash<QString, QString> alignments_; // name to step text
    QHash<QString, QString> characteristics_;
    QString active_;
};

// A batch report's file name: `pattern` with {program}, {serial} and {date}
// (YYYY-MM-DD) filled in, and {part} the part's number in the batch. A
// character that cannot stand in a file name on either system becomes "_",
// so a serial number can never reach another folder.
QString BatchFileName(const QString& pattern, const QString& program, const QString& serial,
                      int part, const QDate& date);

} // namespace Program
