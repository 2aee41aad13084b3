/*
 * Builds the feature table of the report and the export from the same cell texts the feature
 * window shows. Each row starts from FeatureCells of one feature, folds its diameter and length
 * cells into one size cell, and names its points or construction as its source. The overloads
 * taking an uncertainty callback add one last column; pass both of them the same callback so the
 * headers and rows agree, since an empty one adds no column.
 */
#include "microstage/features/FeatureReport.h"

namespace FeatureReport {

QString Title() {
    return QStringLiteral("Features");
}

QStringList Headers() {
    return {QStringLiteral("Feature"),   QStringLiteral("Type"),      QStringLiteral("Made from"),
            QStringLiteral("X (mm)"),    QStringLiteral("Y (mm)"),    QStringLiteral("Z (mm)"),
            QStringLiteral("I"),         QStringLiteral("J"),         QStringLiteral("K"),
            QStringLiteral("Size (mm)"), QStringLiteral("Form (µm)"), QStringLiteral("Fit"),
            QStringLiteral("N")};
}

QList<QStringList> Rows(const TFeatureList& features) {
    QList<QStringList> rows;
    for (const TFeature& feature : features.Features()) {
        // The table's own texts, so the report shows what the window shows.
        const QStringList cells = FeatureCells(feature);
        // A feature without a diameter cell, such as a line, shows its length instead. When both
        // cells are empty, as for a point, the size cell is empty too.
        QString size = cells[FeatureCol::Diameter].isEmpty() ? cells[FeatureCol::Length]
                                                             : cells[FeatureCol::Diameter];
        if (feature.fit.type == TFeatureType::Slot)
            size = cells[FeatureCol::Length] + QStringLiteral(" x ") + cells[FeatureCol::Diameter];
        // Only an arc's cells reach Start and End, because FeatureCells makes those two cells for
        // arcs alone.
        if (feature.fit.type == TFeatureType::Arc)
            size +=
                QStringLiteral(" (%1°-%2°)").arg(cells[FeatureCol::Start], cells[FeatureCol::End]);
        // A fitted feature has no construction text, so the cell names its point list instead.
        const QString madeFrom = feature.madeFrom.isEmpty()
                                     ? QStringLiteral("points %1").arg(feature.points)
                                     : feature.madeFrom;
        rows.append({cells[FeatureCol::Feature], cells[FeatureCol::Type], madeFrom,
                     cells[FeatureCol::X], cells[FeatureCol::Y], cells[FeatureCol::Z],
                     cells[FeatureCol::I], cells[FeatureCol::J], cells[FeatureCol::K], size,
                     cells[FeatureCol::Form], cells[FeatureCol::Fit], cells[FeatureCol::N]});
    }
    return rows;
}

QStringList Headers(const TUncertaintyCell& uncertainty) {
    QStringList headers = Headers();
    if (uncertainty)
        headers.append(QStringLiteral("U (k=2) (µm)"));
    return headers;
}

QList<QStringList> Rows(const TFeatureList& features, const TUncertaintyCell& uncertainty) {
    QList<QStringList> rows = Rows(features);
    // Rows(features) gives one row per feature in list order, so row i belongs to Features()[i].
    if (uncertainty)
        for (qsizetype i = 0; i < rows.size(); ++i)
            rows[i].append(uncertainty(features.Features()[size_t(i)]));
    return rows;
}

} // namespace FeatureReport
