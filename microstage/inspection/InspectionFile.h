#pragma once
// Inspections in files. A project file carries its alignments and
// characteristics in a section after its "[End]" line, where readers of the
// plain project format stop (and after the feature section, when there is
// one), so the file stays readable for them:
//
//   [End]
//   [Inspection]
//   Rule,ISO 14253-1
//   Active,A
//   Alignment,A,2D,X-Y,L1,L1 L2,
//   Alignment,B,Best fit,,,,1=0 0 0; 2=40 0 0; 3=0 25 0
//   Characteristic,1,Size,C1,,5,0.01,-0.01,,,
//   Characteristic,2,True position,C1,,10,0.05,,5,4.99,Hole
//   [End Inspection]
//
// A project without alignments and characteristics has no section. Each line
// is a record of comma-separated fields (RFC 4180 quoting: a field holding a
// comma or a double quote is quoted, inner quotes doubled):
//  - "Rule", "ISO 14253-1" or "Simple acceptance";
//  - "Active", the name of the alignment in force (empty: the stage's);
//  - "Alignment", name, kind ("2D", "3-2-1", "Best fit"), plane, X-direction
//    line, origin, nominal points ("point=X Y Z" separated by ";");
//  - "Characteristic", then the fields of a row of the nominals file below.
// Numbers are written in full (the shortest text that reads back as the same
// double), so a project reads back and saves byte for byte the same.
//
// The nominals file (CSV) holds one characteristic a row, after a header line
// equal to NominalsHeader():
//   Name,Kind,Source,Second,Nominal,Upper,Lower,Nominal Y,MMC size,Material
// Kind: "Size", "X", "Y", "Z", "True position", "Distance", "Angle", "Form".
// Source and Second: feature references ("C1"), point numbers, or a row of
// the distance or angle table ("D3", "A2", Second empty). Upper and Lower are
// tolerances added to the nominal (0.01 and -0.01); either may be empty for
// a single limit. A true position has the nominal X in Nominal, the nominal Y
// in Nominal Y, the zone's diameter in Upper, and for the maximum-material
// bonus the maximum-material size and "Hole" or "Pin". A form has its limit
// in Upper. Rows with a name already present replace that characteristic.

#include "microstage/inspection/Inspection.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace InspectionFile {

inline const QString SectionMarker = QStringLiteral("[Inspection]");
inline const QString SectionEnd = QStringLiteral("[End Inspection]");

// The section for the project file; no lines when the inspection is empty.
QStringList SectionLines(const TInspection& inspection);

struct TRead {
    TInspection inspection;
    int badLineCount = 0;
    QStringList problems; // "Line 4: ..." for the first few bad lines
};

// The inspection in the lines a project file holds after its "[End]" line;
// an empty one when they hold no inspection section.
TRead ParseSection(QStringView afterEnd);
// `lines` without the inspection section.
QStringList LinesOutsideSection(const QStringList& lines);

QString NominalsHeader();
QStringList NominalsLines(const TInspection& inspection);
// The characteristics of a nominals file; the header line is optional.
TRead ParseNominals(QStringView text);

// One alignment or characteristic as the text of its record without the
// record's type ("A,2D,X-Y,L1,L1 L2,"), and back; nothing, with the reason,
// when the text does not read.
QString AlignmentText(const TAlignment& alignment);
QString CharacteristicText(const TCharacteristic& characteristic);
std::optional<TAlignment> AlignmentFromText(QStringView text, QString* problem);
std::optional<TCharacteristic> CharacteristicFromText(QStringView text, QString* problem);

// One record's fields, and a record from fields (RFC 4180 quoting).
QStringList SplitRecord(QStringView line);
QString JoinRecord(const QStringList& fields);

} // namespace InspectionFile
