#pragma once
// A table the report and the one-file spreadsheet export carry after the
// three record tables (the features, for one): its title, column names with
// units, and rows of texts. Empty tables are left out of both.

#include <QList>
#include <QString>
#include <QStringList>

struct ReportTable {
    QString title;
    QStringList headers;
    QList<QStringList> rows;
};
