#include "microstage/features/FeatureFile.h"

namespace FeatureFile {

namespace {

QStringList Cells(const QString& line) {
    QStringList cells = line.split(u',');
    for (QString& cell : cells)
        cell = cell.trimmed();
    return cells;
}

// Rows from `first` up to the end marker (when `stopAtEnd`) or the last line.
TRead ParseRows(const QStringList& lines, qsizetype first, bool stopAtEnd) {
    TRead read;
    QList<int> numbers;
    for (qsizetype i = first; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (stopAtEnd && line == SectionEnd)
            break;
        if (line.isEmpty())
            continue;
        auto feature = FeatureFromCells(Cells(line));
        // Two rows under one number would make a reference ambiguous.
        if (!feature || numbers.contains(feature->number)) {
            read.badLines.append(int(i + 1));
        } else if (int(read.features.size()) >= TFeatureList::Capacity) {
            ++read.leftOut;
        } else {
            numbers.append(feature->number);
            read.features.push_back(std::move(*feature));
        }
    }
    return read;
}

} // namespace

QString HeaderLine() {
    return FeatureHeaders().join(QStringLiteral(", "));
}

QStringList RowLines(const TFeatureList& features) {
    QStringList lines;
    for (const TFeature& feature : features.Features())
        lines.append(FeatureCells(feature).join(u','));
    return lines;
}

QStringList SectionLines(const TFeatureList& features) {
    if (features.IsEmpty())
        return {};
    return QStringList{SectionMarker, HeaderLine()} + RowLines(features) + QStringList{SectionEnd};
}

QStringList TableLines(const TFeatureList& features) {
    return QStringList{HeaderLine()} + RowLines(features);
}

TRead ParseSection(const QStringList& afterEnd) {
    for (qsizetype i = 0; i < afterEnd.size(); ++i) {
        if (afterEnd.at(i).trimmed() == SectionMarker) {
            const bool header =
                i + 1 < afterEnd.size() && afterEnd.at(i + 1).trimmed() == HeaderLine();
            return ParseRows(afterEnd, i + (header ? 2 : 1), true);
        }
    }
    return {};
}

TRead ParseTable(const QStringList& lines) {
    const bool header = !lines.isEmpty() && lines.first().trimmed() == HeaderLine();
    return ParseRows(lines, header ? 1 : 0, false);
}

} // namespace FeatureFile
