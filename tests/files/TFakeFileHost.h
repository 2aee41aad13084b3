#pragma once
// The window as the file operations see it, without a window: three tables
// with their headers, and a record of what was cleared and plotted.

#include "microstage/files/IFileHost.h"
#include "microstage/measure/TTextTable.h"

#include <QStringList>
#include <array>
#include <memory>

class TFakeFileHost : public IFileHost {
public:
    TFakeFileHost() {
        tables[0] = std::make_unique<TTextTable>(4);
        tables[1] = std::make_unique<TTextTable>(6);
        tables[2] = std::make_unique<TTextTable>(7);
        tables[0]->SetHeaders({"Pt", "X value (mm)", "Y value (mm)", "Z value (mm)"});
        tables[1]->SetHeaders({"Pt 1", "Pt 2", "delta X", "delta Y", "delta Z", "delta R"});
        tables[2]->SetHeaders({"Pt 1", "Pt 2", "Pt 3", "theta3D", "thetaXY", "thetaXZ", "thetaYZ"});
    }

    TTextTable& Table(TableKind kind) override { return *tables[static_cast<size_t>(kind)]; }
    void ClearTable(TableKind kind) override {
        Table(kind).ClearRows();
        log.append(QStringLiteral("clear %1").arg(int(kind)));
    }
    void ClearAllSeries() override {
        plotted.clear();
        log.append(QStringLiteral("series"));
    }
    void ClearAll() override {
        ClearAllSeries();
        for (const TableKind kind : AllTableKinds)
            ClearTable(kind);
        counter = 0;
    }
    void PlotPointFromText(const QString& x, const QString& y, const QString& z) override {
        plotted.append(x + u' ' + y + u' ' + z);
    }
    void ScrollToFirstRow(TableKind kind) override {
        log.append(QStringLiteral("scroll %1").arg(int(kind)));
    }
    int PointCounter() const override { return counter; }
    void SetPointCounter(int value) override { counter = value; }
    QString ProjectName() const override { return name; }
    void SetProjectName(const QString& value) override { name = value; }
    bool ProjectNamePresent() const override { return !name.trimmed().isEmpty(); }
    QString MakeTimestampName() const override { return timestamp; }

    // Fills `count` rows of a table with texts that tell row and column apart.
    void Fill(TableKind kind, int count) {
        TTextTable& t = Table(kind);
        for (int row = 1; row <= count; ++row) {
            t.SetCell(0, row, QString::number(row));
            for (int col = 1; col < t.ColCount(); ++col)
                t.SetCell(col, row, QStringLiteral("%1.%2").arg(row).arg(col, 3, 10, QChar(u'0')));
        }
    }

    std::array<std::unique_ptr<TTextTable>, 3> tables;
    QStringList plotted; // "x y z" texts of each PlotPointFromText call
    QStringList log;     // clears and scrolls, in order
    int counter = 0;
    QString name;
    QString timestamp = QStringLiteral("2009Mar03_140509");
};
