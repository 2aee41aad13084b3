#pragma once
// A synthetic part for the inspection tests: a 60 x 40 mm plate with an edge
// along the part's X axis, a second edge along its Y axis and two holes, as
// the drawing gives it, placed on the stage with a known pose and measured
// with or without noise into a coordinate table and a feature list.

#include "microstage/features/FeatureFit.h"
#include "microstage/features/FeatureTable.h"
#include "microstage/inspection/PartAlignment.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/measure/TableRules.h"

#include <Eigen/Geometry>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

struct TInspectionPlate {
    // The drawing.
    static inline const Eigen::Vector2d HoleA{15, 10};
    static inline const Eigen::Vector2d HoleB{45, 20};
    static constexpr double DiameterA = 6, DiameterB = 8;

    // The pose: turned by `skewDegrees` about the stage's Z (and `tiltDegrees`
    // about the part's X), then shifted by `offset`.
    explicit TInspectionPlate(double skewDegrees = 3, Eigen::Vector3d offset = {12, -7, 0},
                              double noise = 0, double tiltDegrees = 0)
        : data(std::make_unique<TTextTable>(4))
        , noise_(noise) {
        const double d = std::numbers::pi / 180;
        pose.axes = (Eigen::AngleAxisd(skewDegrees * d, Eigen::Vector3d::UnitZ()) *
                     Eigen::AngleAxisd(tiltDegrees * d, Eigen::Vector3d::UnitX()))
                        .toRotationMatrix();
        pose.origin = offset;
        std::vector<Eigen::Vector3d> edge1, edge2, holeA, holeB, face;
        for (int i = 0; i <= 10; ++i)
            edge1.push_back(Measure({5 + 5.0 * i, 0, 0}));
        for (int i = 0; i <= 6; ++i)
            edge2.push_back(Measure({0, 5 + 5.0 * i, 0}));
        for (int i = 0; i < 12; ++i) {
            const double a = 2 * std::numbers::pi * i / 12;
            holeA.push_back(Measure({HoleA.x() + DiameterA / 2 * std::cos(a),
                                     HoleA.y() + DiameterA / 2 * std::sin(a), 0}));
            holeB.push_back(Measure({HoleB.x() + DiameterB / 2 * std::cos(a),
                                     HoleB.y() + DiameterB / 2 * std::sin(a), 0}));
        }
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                face.push_back(Measure({5 + 15.0 * i, 5 + 15.0 * j, 0}));
        Fit(TFeatureType::Line, TCirclePlane::Points, edge1); // L1
        Fit(TFeatureType::Line, TCirclePlane::Points, edge2); // L2
        const TCirclePlane plane = tiltDegrees == 0 ? TCirclePlane::XY : TCirclePlane::Points;
        Fit(TFeatureType::Circle, plane, holeA);              // C3
        Fit(TFeatureType::Circle, plane, holeB);              // C4
        Fit(TFeatureType::Plane, TCirclePlane::Points, face); // P5
    }

    // Records a point of the part (part coordinates) in the coordinate table;
    // its point number.
    int Record(const Eigen::Vector3d& p) {
        const Eigen::Vector3d stage = pose.ToStage(p);
        const int row = ++count_;
        data->SetCell(DataCol::Pt, row, QString::number(row));
        for (int axis = 0; axis < 3; ++axis)
            data->SetCell(DataCol::X + axis, row, ExactText(stage[axis]));
        return row;
    }

    TPartFrame pose;
    std::unique_ptr<TTextTable> data;
    TFeatureList features;

private:
    Eigen::Vector3d Measure(const Eigen::Vector3d& part) {
        Eigen::Vector3d p = part;
        if (noise_ > 0) {
            std::normal_distribution<double> n(0, noise_);
            p += Eigen::Vector3d(n(random_), n(random_), n(random_));
        }
        return p;
    }
    void Fit(TFeatureType type, TCirclePlane plane, const std::vector<Eigen::Vector3d>& part) {
        QList<int> numbers;
        std::vector<Eigen::Vector3d> stage;
        for (const Eigen::Vector3d& p : part) {
            numbers.append(Record(p));
            stage.push_back(pose.ToStage(p));
        }
        const TFitOutcome fit = FitFeature(type, plane, stage);
        if (fit.fitted)
            AddFeature(features, *fit.fitted, FormatPointList(numbers));
    }

    double noise_;
    int count_ = 0;
    std::mt19937 random_{2026};
};
