#include "microstage/measure/TableRules.h"

#include "GlobalProcedures/NumberText.h"
#include "microstage/measure/TTextTable.h"

#include <algorithm>

QStringList DataHeaders() {
    return {QStringLiteral("Pt"), QStringLiteral("X value (mm)"), QStringLiteral("Y value (mm)"),
            QStringLiteral("Z value (mm)")};
}

QStringList DistanceHeaders() {
    return {QStringLiteral("Pt 1"),    QStringLiteral("Pt 2"),    QStringLiteral("delta X"),
            QStringLiteral("delta Y"), QStringLiteral("delta Z"), QStringLiteral("delta R")};
}

QStringList AngleHeaders() {
    return {QStringLiteral("Pt 1"),    QStringLiteral("Pt 2"),    QStringLiteral("Pt 3"),
            QStringLiteral("theta3D"), QStringLiteral("thetaXY"), QStringLiteral("thetaXZ"),
            QStringLiteral("thetaYZ")};
}

int HighestPointNumber(const TTextTable& table, int lastRow) {
    int highest = 0;
    for (int row = 1; row <= lastRow; ++row)
        highest = std::max(highest, table.Cell(DataCol::Pt, row).toInt());
    return highest;
}

int RecordPointRow(TTextTable& table, int& counter, float x, float y, float z) {
    const int last = table.LastUsedRow();
    const int row = last + 1;
    if (row >= table.RowCount())
        return -1;
    // A loaded table sets the counter to the number of rows read, which is
    // lower than the numbers in it when points had been deleted before the
    // save; the results tables refer to points by number, so a new point
    // never repeats one that is still in the table.
    counter = std::max(counter, HighestPointNumber(table, last)) + 1;
    table.SetCell(DataCol::Pt, row, QString::number(counter));
    table.SetCell(DataCol::X, row, NumberText::formatFixed3(x));
    table.SetCell(DataCol::Y, row, NumberText::formatFixed3(y));
    table.SetCell(DataCol::Z, row, NumberText::formatFixed3(z));
    return row;
}

int RecordTopRow(int row, bool distanceLayout) {
    const int shown = distanceLayout ? 12 : 27;
    return row > shown ? row - shown : 1;
}

int ResultTopRow(int row) {
    return row >= 10 ? row - 9 : 1;
}

namespace {

// Writes the Pt texts, then the values (or the undetermined text for each).
int TabulateRow(TTextTable& table, std::initializer_list<const PickedPoint*> points,
                std::initializer_list<QString> values, bool computed) {
    const int row = table.FirstFreeRow();
    if (row < 0)
        return -1;
    int col = 0;
    for (const PickedPoint* point : points)
        table.SetCell(col++, row, point->Pt);
    for (const QString& value : values)
        table.SetCell(col++, row, computed ? value : UndeterminedText);
    return row;
}

} // namespace

int TabulateDistanceRow(TTextTable& table, const TDistancePicks& picks, bool computed) {
    using NumberText::formatFixed3;
    return TabulateRow(table, {&picks.First, &picks.Second},
                       {formatFixed3(picks.DeltaX), formatFixed3(picks.DeltaY),
                        formatFixed3(picks.DeltaZ), formatFixed3(picks.DeltaR)},
                       computed);
}

int TabulateAnglesRow(TTextTable& table, const TAnglePicks& picks, bool computed) {
    return TabulateRow(table, {&picks.First, &picks.Second, &picks.Third},
                       {AngleText(picks.Theta3D), AngleText(picks.ThetaXY),
                        AngleText(picks.ThetaXZ), AngleText(picks.ThetaYZ)},
                       computed);
}

PickedPoint PickedRow(const TTextTable& data, int row) {
    return {data.Cell(DataCol::Pt, row), data.Cell(DataCol::X, row), data.Cell(DataCol::Y, row),
            data.Cell(DataCol::Z, row)};
}

TRowMatch MatchRows(const TTextTable& table, std::span<const TColumnText> columns) {
    TRowMatch match;
    for (int row = 1; row < table.RowCount(); ++row) {
        if (!table.RowInUse(row))
            continue;
        bool fits = true;
        for (const TColumnText& column : columns) {
            if (table.Cell(column.col, row) != column.text) {
                fits = false;
                break;
            }
        }
        if (fits) {
            ++match.count;
            match.lastRow = row;
        }
    }
    return match;
}

QString DeleteQuestion(const QString& prefix, const TTextTable& table, int row) {
    QString question = prefix;
    for (int col = 0; col < table.ColCount(); ++col)
        question += table.Cell(col, row) + QStringLiteral(", ");
    return question + QStringLiteral(" ?");
}

bool ProjectNamePresent(const QString& name) {
    // Blanks and control characters are the characters up to the space.
    for (const QChar c : name)
        if (c.unicode() > u' ')
            return true;
    return false;
}

QString MakeTimestampName(const QDateTime& when, const QLocale& locale) {
    const QDate date = when.date();
    const QTime time = when.time();
    const auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0')); };
    // Many locales abbreviate with a trailing dot ("Dez.", "дек.") or put a
    // blank in the name; a file name keeps only the letters (and the digits of
    // locales that number their months, "12月").
    QString month;
    for (const QChar c : locale.monthName(date.month(), QLocale::ShortFormat))
        if (c.isLetterOrNumber())
            month += c;
    if (month.isEmpty())
        month = two(date.month());
    return QStringLiteral("%1").arg(date.year(), 4, 10, QChar(u'0')) + month + two(date.day()) +
           u'_' + two(time.hour()) + two(time.minute()) + two(time.second());
}
