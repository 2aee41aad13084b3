#pragma once
// Tables filled to the last row: the worst case an operator's day can reach.

#include "GlobalProcedures/NumberText.h"
#include "microstage/TTavlinForm.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"

// The point number in the first column, a different three-decimal number in
// every other cell.
inline void FillTable(TTextTable& table) {
    for (int row = 1; row < table.RowCount(); ++row) {
        table.SetCell(0, row, QString::number(row));
        for (int col = 1; col < table.ColCount(); ++col)
            table.SetCell(col, row, NumberText::formatFixed3(row * 0.125 - col));
    }
}

inline void FillTables(TTavlinForm& form) {
    for (TStringGrid* grid : {form.sgData, form.sgDistance, form.sgAngles})
        FillTable(grid->Table());
}
