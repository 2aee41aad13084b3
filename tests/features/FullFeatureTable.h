#pragma once
// A feature table file of a full table: 999 circles and lines side by side
// along X from `offset`, for replacing one full table by another.

#include "microstage/features/FeatureFile.h"

#include <QString>

inline QString FullFeatureTableText(double offset) {
    TFeatureList list;
    for (int i = 0; i < TFeatureList::Capacity; ++i) {
        TFitted fit;
        fit.type = i % 2 ? TFeatureType::Line : TFeatureType::Circle;
        fit.point = {offset + i, 2.0 * i, 0};
        fit.direction = i % 2 ? Eigen::Vector3d::UnitX() : Eigen::Vector3d::UnitZ();
        fit.diameter = i % 2 ? 0 : 1;
        fit.length = i % 2 ? 3 : 0;
        fit.count = 4;
        AddFeature(list, fit, QStringLiteral("1-4"));
    }
    return FeatureFile::TableLines(list).join(u'\n');
}
