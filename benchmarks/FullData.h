#pragma once
// Tables filled to the last row and views with 999 points in every series:
// the worst case an operator's day can reach.

#include "GlobalProcedures/NumberText.h"
#include "PortManagerRS232/TPortManagerRS232.h"
#include "microstage/TTavlinForm.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/stage/StageProtocol.h"
#include "microstage/views/TPlotViews.h"
#include "window/WindowDriver.h"

#include <QTimer>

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
    for (TStringGrid* grid : {drive::control<TStringGrid>(form, "sgData"),
                              drive::control<TStringGrid>(form, "sgDistance"),
                              drive::control<TStringGrid>(form, "sgAngles")})
        FillTable(grid->Table());
}

// 999 recorded points spread over the views, and as many in every
// construction series.
inline void FillSeries(TPlotViews& views) {
    for (int i = 0; i < 999; ++i) {
        const float x = float((i * 37) % 199 - 99);
        const float y = float((i * 53) % 199 - 99);
        const float z = float((i * 71) % 199 - 99);
        views.PlotMeasuredPoint(x, y, z);
        for (int series = 9; series <= 16; ++series)
            views.AddPoint(series, x, y, z);
    }
}

// Puts a position poll in flight, as the delay timer's tick does, so that the
// next line the port delivers is its reply: a line that comes with no exchange
// in flight is only logged as unrequested and never reaches the reply handler.
// The controls are looked up once, not in the timed loop.
class TPollInFlight {
public:
    explicit TPollInFlight(TTavlinForm& form)
        : delay_(drive::control<QTimer>(form, "tCommsDelay"))
        , usb_(drive::control<TPortManagerRS232>(form, "USB")) {}
    void operator()() const {
        delay_->stop();
        usb_->SetCommand(StageCommands::PositionPoll);
    }

private:
    QTimer* delay_;
    TPortManagerRS232* usb_;
};
