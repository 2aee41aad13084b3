#pragma once
// The selected results out to quality systems: CSV for spreadsheets, and the
// AQDEF K-field transfer format (a .dfq file: the part and characteristic
// descriptions and the values in one file), which SPC packages import as it
// is. Both from the samples the statistics selected.

#include "microstage/results/ResultsStore.h"

namespace Results {

// One row a characteristic of a part, RFC 4180 quoting, '.' as the decimal
// point, CR LF line ends, a header row first.
QString CsvText(const QList<TSample>& samples);

// K0100 the number of characteristics; K1001/K1002 the part (the program and
// its name with version); per characteristic i: K2001/i its number,
// K2002/i its name, K2101/i nominal, K2110/i and K2111/i the lower and upper
// tolerance limits, K2112/i and K2113/i the tolerances, K2142/i the unit;
// then per part and characteristic K0001/i the value, K0004/i the date and
// time ("dd.MM.yyyy/hh:mm:ss", UTC), K0014/i the part's serial number.
QString DfqText(const QString& program, const QString& programVersion,
                const QList<TSample>& samples);

// Writes the text as UTF-8, atomically; false with a message in words.
bool WriteExportFile(const QString& path, const QString& text, QString& error);

} // namespace Results
