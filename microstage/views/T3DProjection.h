#pragma once
// Projection of the 3D chart: data values (across, vertical, depth) inside the axis
// box are turned by the rotation (about the vertical axis) and the elevation (about
// the horizontal screen axis), seen through a perspective, scaled by the zoom and
// shifted. The axis box is a cube, so a millimetre has one length along every axis
// where the three ranges are equal.

#include <QPointF>
#include <QRectF>
#include <array>

struct T3DView {
    int rotation = 301;   // degrees
    int elevation = 344;  // degrees
    int perspective = 88; // 0 (none) to 100 (strongest)
    int zoom = 70;        // percent
    int horizOffset = 14; // pixels, to the right
    int vertOffset = 14;  // pixels, downwards
    bool orthogonal = false;
};

struct TAxisRange {
    double min = -100;
    double max = 100;
    bool valid() const { return max > min; }
};

class T3DProjection {
public:
    enum Axis { Across = 0, Vertical = 1, Depth = 2 };

    struct Point {
        QPointF screen;
        double depth = 0; // larger is farther from the viewer
        double scale = 1; // perspective size factor at the point
    };

    T3DProjection(const QRectF& area, const T3DView& view, const std::array<TAxisRange, 3>& ranges);

    // Box coordinates run from -0.5 to 0.5 along each axis.
    Point projectBox(double u, double v, double w) const;
    // Data values; whether they lie in the box is not checked (see contains).
    Point project(double a, double b, double c) const;
    bool contains(double a, double b, double c) const;
    double toBox(Axis axis, double value) const;
    // The screen point of the box centre.
    QPointF centre() const { return projectBox(0, 0, 0).screen; }
    bool valid() const;

private:
    QPointF centre_;
    double scale_ = 1;
    double cosRot_ = 1, sinRot_ = 0, cosElev_ = 1, sinElev_ = 0;
    double distance_ = 0; // viewer distance in box units; 0 for a parallel projection
    std::array<TAxisRange, 3> ranges_;
};
