/*
 * Writes a feature list as comma-separated rows under a header line, either as a marked section
 * after a project file's "[End]" line or as a table file of its own, and reads both forms back.
 * Text is walked with platform::LineReader. Copying a reader lets the code look at the next line
 * (a possible header) and go back to the copy it started from when that line is not a header.
 * ParseRows turns each row into a feature through FeatureFromCells and refuses a second row with
 * the same number. It counts bad rows and rows beyond the table's capacity in TRead rather than
 * stopping at them.
 */
#include "microstage/features/FeatureFile.h"

#include "platform/TextCodec.h"

#include <QSet>

namespace FeatureFile {

namespace {

QStringList Cells(const QString& line) {
    // Every comma splits, so a cell cannot hold one. Trimming makes "10, 20" and "10,20" read the
    // same.
    QStringList cells = line.split(u',');
    for (QString& cell : cells)
        cell = cell.trimmed();
    return cells;
}

// Rows from the reader's next line up to the end marker (when `stopAtEnd`)
// or the end of the text; `lineNumber` is the number of the line read last.
TRead ParseRows(platform::LineReader& reader, int lineNumber, bool stopAtEnd) {
    TRead read;
    // The feature numbers accepted so far, used to catch a number that appears twice.
    QSet<int> numbers;
    while (const auto next = reader.next()) {
        ++lineNumber;
        const QStringView line = next->trimmed();
        // The end marker stops the reading only in a section; a table file is read to its end.
        if (stopAtEnd && line == SectionEnd)
            break;
        if (line.isEmpty())
            continue;
        QString reason;
        auto feature = FeatureFromCells(Cells(line.toString()), &reason);
        // Two rows under one number would make a reference ambiguous.
        if (feature && numbers.contains(feature->number))
            reason = QStringLiteral("a second feature %1").arg(FeatureReference(*feature));
        // A row is bad when it gives no feature or comes with a reason, duplicates included. Every
        // bad row is counted, but only the first MaxListedLines are listed.
        if (!feature || !reason.isEmpty()) {
            if (read.badLines.size() < MaxListedLines) {
                read.badLines.append(lineNumber);
                read.badReasons.append(reason);
            }
            ++read.badLineCount;
        } else if (int(read.features.size()) >= TFeatureList::Capacity) {
            ++read.leftOut;
        } else {
            numbers.insert(feature->number);
            read.features.push_back(std::move(*feature));
        }
    }
    return read;
}

} // namespace

QString HeaderLine() {
    // The header is joined with ", " while rows use ","; IsHeaderLine compares the exact text.
    return FeatureHeaders().join(QStringLiteral(", "));
}

bool IsHeaderLine(QStringView line) {
    // Files written before the form and fit columns end their header at "N".
    static const QString earlier =
        FeatureHeaders().mid(0, FeatureCol::EarlierCount).join(QStringLiteral(", "));
    return line == HeaderLine() || line == earlier;
}

QStringList RowLines(const TFeatureList& features) {
    QStringList lines;
    for (const TFeature& feature : features.Features())
        lines.append(FeatureFileCells(feature).join(u','));
    return lines;
}

QStringList SectionLines(const TFeatureList& features) {
    // No features means no section at all, not an empty section.
    if (features.IsEmpty())
        return {};
    return QStringList{SectionMarker, HeaderLine()} + RowLines(features) + QStringList{SectionEnd};
}

QStringList TableLines(const TFeatureList& features) {
    return QStringList{HeaderLine()} + RowLines(features);
}

TRead ParseSection(QStringView afterEnd) {
    platform::LineReader reader(afterEnd);
    // Line numbers count from the start of afterEnd, not from the start of the project file.
    int lineNumber = 0;
    while (const auto line = reader.next()) {
        ++lineNumber;
        if (line->trimmed() == SectionMarker) {
            // The copy looks at the line after the marker. When it is a header, the rows start
            // after it, one line further on. Otherwise the rows start right after the marker, and
            // that line is read as a row.
            platform::LineReader afterMarker = reader;
            const auto header = afterMarker.next();
            if (header && IsHeaderLine(header->trimmed()))
                return ParseRows(afterMarker, lineNumber + 1, true);
            return ParseRows(reader, lineNumber, true);
        }
    }
    return {};
}

QStringList LinesOutsideSection(QStringView afterEnd) {
    QStringList lines;
    platform::LineReader reader(afterEnd);
    bool inSection = false;
    while (const auto line = reader.next()) {
        const QStringView trimmed = line->trimmed();
        // The marker and end lines themselves are dropped. A marker with no end line drops every
        // line after it.
        if (!inSection && trimmed == SectionMarker)
            inSection = true;
        else if (inSection && trimmed == SectionEnd)
            inSection = false;
        else if (!inSection)
            lines.append(line->toString());
    }
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

TRead ParseTable(QStringView text) {
    platform::LineReader reader(text);
    platform::LineReader afterHeader = reader;
    const auto first = afterHeader.next();
    if (first && IsHeaderLine(first->trimmed()))
        return ParseRows(afterHeader, 1, false);
    return ParseRows(reader, 0, false);
}

} // namespace FeatureFile
