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
        const QString size = cells[FeatureCol::Diameter].isEmpty() ? cells[FeatureCol::Length]
                                                                   : cells[FeatureCol::Diameter];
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

} // namespace FeatureReport
