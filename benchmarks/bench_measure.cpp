// Costs of the table operations that run inside event handlers: matching a
// click against every coordinate row, recording into a nearly full table and
// deleting the first row of a full one. Each is shown in a grid, so the cost
// of the model's change signals is included.

#include "GlobalProcedures/NumberText.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/measure/TableRules.h"

#include <QTest>

namespace {

// A coordinate grid with `rows` points, each with distinct texts.
void FillPoints(TStringGrid& grid, int rows) {
    TTextTable& table = grid.Table();
    table.SetHeaders(DataHeaders());
    for (int row = 1; row <= rows; ++row) {
        table.SetCell(DataCol::Pt, row, QString::number(row));
        table.SetCell(DataCol::X, row, NumberText::formatFixed3(row * 0.125));
        table.SetCell(DataCol::Y, row, NumberText::formatFixed3(-row * 0.5));
        table.SetCell(DataCol::Z, row, NumberText::formatFixed3(row * 0.01));
    }
}

} // namespace

class BenchMeasure : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchClickAgainst999Rows();
    void recordIntoNearlyFullTable();
    void deleteFirstRowOfFullTable();
};

void BenchMeasure::matchClickAgainst999Rows() {
    TStringGrid grid({42, 86, 89, 80});
    FillPoints(grid, 999);
    // The clicked point is the last one, so every row is compared in full.
    const float x = 999 * 0.125f;
    const float y = -999 * 0.5f;
    TRowMatch match;
    QBENCHMARK {
        const TColumnText compared[] = {{DataCol::X, NumberText::formatFixed3(x)},
                                        {DataCol::Y, NumberText::formatFixed3(y)}};
        match = MatchRows(grid.Table(), compared);
    }
    QCOMPARE(match.count, 1);
    QCOMPARE(match.lastRow, 999);
}

void BenchMeasure::recordIntoNearlyFullTable() {
    TStringGrid grid({42, 86, 89, 80});
    FillPoints(grid, 998);
    TTextTable& table = grid.Table();
    int row = 0;
    QBENCHMARK {
        int counter = 998;
        row = RecordPointRow(table, counter, 1.5f, 2.5f, 3.5f);
        grid.SetTopRow(RecordTopRow(row, false));
        table.SetCell(DataCol::Pt, 999, QString()); // free the row for the next round
    }
    QCOMPARE(row, 999);
}

void BenchMeasure::deleteFirstRowOfFullTable() {
    TStringGrid grid({42, 86, 89, 80});
    FillPoints(grid, 999);
    TTextTable& table = grid.Table();
    QBENCHMARK {
        table.DeleteRow(1);
        table.SetCell(DataCol::Pt, 999, QStringLiteral("999")); // full again
    }
    QVERIFY(table.RowInUse(999));
}

QTEST_MAIN(BenchMeasure)
#include "bench_measure.moc"
