#pragma once
// Features in files. A project file carries them in a section after its
// "[End]" line, where readers of the plain project format stop, so the file
// stays readable for them:
//
//   [End]
//   [Features]
//   Feature, Type, Points, X, Y, Z, I, J, K, Diameter, Length, RMS, Max, N, Form, Fit
//   C1,Circle X-Y,1-8,10,20.000000000000004,0,0,0,1,5.002,,0.00071,0.0012,8,2.4,LS
//   [End Features]
//
// A project without features has no section. The feature table file is the
// header line and the row lines alone. A row holds the cells of the feature
// table joined by ","; the points cell lists point numbers separated by
// blanks, with runs as "3-8". Numbers are written in full (the shortest text
// that reads back as the same double), so a feature reads back bit for bit;
// the form is in micrometres. Rows without the last two cells (written before
// them) read as least-squares features with no form.

#include "microstage/features/FeatureTable.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace FeatureFile {

inline const QString SectionMarker = QStringLiteral("[Features]");
inline const QString SectionEnd = QStringLiteral("[End Features]");

// "Feature, Type, Points, ..." as in the section and the table file.
QString HeaderLine();
// The header line, or the shorter one of files written before the form and
// fit columns.
bool IsHeaderLine(QStringView line);
QStringList RowLines(const TFeatureList& features);
// The section for the project file; no lines when there are no features.
QStringList SectionLines(const TFeatureList& features);
// The feature table file: the header line, then the rows.
QStringList TableLines(const TFeatureList& features);

// A file of millions of bad rows is reported by its first line numbers alone.
inline constexpr int MaxListedLines = 20;

struct TRead {
    std::vector<TFeature> features;
    int badLineCount = 0; // rows that describe no feature
    // The 1-based line numbers of the first of them (at most MaxListedLines).
    QList<int> badLines;
    // Why each of those rows describes no feature, in the same order.
    QStringList badReasons;
    int leftOut = 0; // rows beyond the table's capacity
};

// The features of the lines a project file holds after its "[End]" line;
// nothing when they hold no feature section. Reads up to "[End Features]" or
// the end of the file; blank lines are skipped.
TRead ParseSection(QStringView afterEnd);
// The lines after a project file's "[End]" line that are not the feature
// section, as they stand (sections of other programs or later versions), so
// that a save keeps them; trailing blank lines are left out.
QStringList LinesOutsideSection(QStringView afterEnd);

// The features of a feature table file; a first line equal to the header
// line is skipped.
TRead ParseTable(QStringView text);

} // namespace FeatureFile
