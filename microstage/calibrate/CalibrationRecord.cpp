/*
 * Builds a calibration record as lines of comma-separated cells and writes them out. The record
 * holds the solve's facts, the pairing of reference points with table rows, one row per parameter,
 * the full covariance matrix, the residuals before and after the solve, and any warnings. Sections
 * are separated by empty lines. Every free text goes through cell() so that commas and quotes keep
 * their columns. WriteRecord only hands the finished lines to TextFileCodec.
 */
#include "microstage/calibrate/CalibrationRecord.h"

#include "microstage/calibrate/FieldText.h"
#include "microstage/files/TextFileCodec.h"

namespace Calibrate {

namespace {

// A cell, quoted where a comma, a quote or outer blanks would otherwise be
// lost.
QString cell(const QString& text, bool alwaysQuote = false) {
    // Plain text passes unquoted. "a,b" becomes "\"a,b\"". A quote is doubled inside quotes, so
    // say "hi" becomes "say ""hi""" in quotes. Text with leading or trailing blanks is quoted too.
    // alwaysQuote forces quotes, as for the reference file and the warnings.
    if (!alwaysQuote && !text.contains(u',') && !text.contains(u'"') && text.trimmed() == text)
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// U (k=2) of a parameter as its effect reads: a scale factor's in µm per
// metre, an angle's in arc-seconds.
QString expanded(int parameter, double standard) {
    // The standard uncertainty is doubled for k=2. Parameters below 3 are scaled by 1e6, so 5e-6
    // gives "10.00 µm/m". The others are multiplied by 3600, so 0.0001 gives "0.72 arcsec".
    return parameter < 3 ? QStringLiteral("%1 µm/m").arg(2 * standard * 1e6, 0, 'f', 2)
                         : QStringLiteral("%1 arcsec").arg(2 * standard * 3600, 0, 'f', 2);
}

QString micrometres(double value) {
    return QString::number(value, 'f', 3);
}

} // namespace

QStringList RecordLines(const RecordInput& input) {
    const Solution& s = input.solution;
    const bool coordinates = input.observations.form == ReferenceForm::Coordinates;
    QStringList lines{
        QStringLiteral("Calibration record"),
        QStringLiteral("Date,") + input.date.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
        QStringLiteral("Reference file,") + cell(input.referenceFile, true),
        QStringLiteral("Reference form,") + (coordinates ? QStringLiteral("nominal coordinates")
                                                         : QStringLiteral("nominal distances")),
        QStringLiteral("Observations,%1").arg(s.observations),
        QStringLiteral("Unknowns,%1").arg(s.unknowns),
        QStringLiteral("Certificate uncertainty,") +
            (s.certificateIncluded ? QStringLiteral("included in the uncertainties")
                                   : QStringLiteral("not given")),
        QString(),
        QStringLiteral("Pairing"),
        QStringLiteral("id,row,Pt")};
    // Each paired point gives id, row and Pt. Left-out ids follow with empty row and Pt cells, so
    // every line keeps three columns.
    for (const PointObservation& point : input.observations.points)
        lines << cell(point.id) + u',' + QString::number(point.row) + u',' + cell(point.pt);
    for (const QString& id : input.leftOut)
        lines << cell(id) + QStringLiteral(",,");

    lines << QString() << QStringLiteral("Parameters")
          << QStringLiteral("name,determined,value,standard uncertainty,before,U (k=2),weak");
    const auto values = ParameterArray(s.parameters);
    const auto before = ParameterArray(input.present);
    for (int i = 0; i < ParameterCount; ++i) {
        const auto k = std::size_t(i);
        // Parameters that were not determined leave their uncertainty and U cells empty, but still
        // show value and before.
        lines << ParameterName(i) + u',' +
                     (s.determined[k] ? QStringLiteral("yes") : QStringLiteral("no")) + u',' +
                     FieldText(values[k]) + u',' +
                     (s.determined[k] ? QString::number(s.uncertainties[k], 'g', 3) : QString()) +
                     u',' + FieldText(before[k]) + u',' +
                     (s.determined[k] ? expanded(i, s.uncertainties[k]) : QString()) + u',' +
                     (s.weak[k] ? QStringLiteral("weakly determined: not written unless ticked")
                                : QString());
    }

    // The full covariance, which the uncertainty budget takes over: the
    // parameters are correlated, and the results need the correlations.
    lines << QString() << QStringLiteral("Covariance (scale factors: none; angles: degrees)");
    QString header = QStringLiteral("name");
    for (int j = 0; j < ParameterCount; ++j)
        header += u',' + ParameterName(j);
    lines << header;
    // The whole ParameterCount by ParameterCount matrix is written, both triangles included, to 6
    // significant digits.
    for (int i = 0; i < ParameterCount; ++i) {
        QString line = ParameterName(i);
        for (int j = 0; j < ParameterCount; ++j)
            line += u',' + QString::number(s.covariance(i, j), 'g', 6);
        lines << line;
    }

    lines << QString() << QStringLiteral("Residuals (micrometres)")
          << QStringLiteral("observation,before,after,stands out");
    for (const Residual& r : s.residuals)
        lines << cell(r.label) + u',' + micrometres(r.before) + u',' + micrometres(r.after) + u',' +
                     (r.outlier ? QStringLiteral("yes") : QString());
    // RMS and Largest rows reuse the before and after columns of the residual table, at three
    // decimals.
    lines << QStringLiteral("RMS,") + micrometres(s.rmsBefore) + u',' + micrometres(s.rmsAfter)
          << QStringLiteral("Largest,") + micrometres(s.largestBefore) + u',' +
                 micrometres(s.largestAfter);

    // The Warnings section, with its empty line, appears only when there are warnings.
    if (!s.warnings.isEmpty()) {
        lines << QString() << QStringLiteral("Warnings");
        for (const QString& warning : s.warnings)
            lines << cell(warning, true);
    }
    return lines;
}

bool WriteRecord(const QString& path, const RecordInput& input, QString& error) {
    // The result and the error text are those of TextFileCodec::WriteLines.
    return TextFileCodec::WriteLines(path, RecordLines(input), error);
}

} // namespace Calibrate
