/*
 * Tests the 3D chart: a projection that maps a point in the axis ranges to a screen position,
 * depth and scale for a given view, and a widget that draws series through it. The projection is
 * checked for direction, perspective, zoom and shift. The widget is checked for hit tests and
 * click signals on clickable series, for clipping to the axis box, and for a live marker that
 * repaints only its own neighbourhood. The tick step rule and the layout of the axis labels are
 * tested on their own.
 */
#include "microstage/views/ChartFrame.h"
#include "microstage/views/T3DChart.h"
#include "microstage/views/T3DProjection.h"

#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// A cube of -100..100 on every axis, seen in a 400 by 400 area whose centre (200, 200) is where
// the origin projects.
const std::array<TAxisRange, 3> Ranges{TAxisRange{-100, 100}, TAxisRange{-100, 100},
                                       TAxisRange{-100, 100}};
const QRectF Area(0, 0, 400, 400);

// Faces the front with no turn, tilt, perspective or shift, at zoom 100. Other tests start from
// this view and change single fields; orthogonal keeps its default.
T3DView Straight() {
    T3DView view;
    view.rotation = 0;
    view.elevation = 0;
    view.perspective = 0;
    view.horizOffset = 0;
    view.vertOffset = 0;
    view.zoom = 100;
    return view;
}

// Records the rectangles that the chart repaints.
class TPaintRecorder : public QObject {
public:
    // The union of all paint regions seen since the last reset.
    QRegion painted;
    // Returns false so the chart still paints; the filter only watches.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

} // namespace

class Test3DChart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void projectionDirections_data();
    void projectionDirections();
    void perspectiveAndZoom();
    void hitTest();
    void clickSignal();
    void outsideTheBox();
    void joinedLineClipped();
    void markerRepaintsOnlyItsNeighbourhood();
    void tickSteps_data();
    void tickSteps();
    void rangeEndLabels_data();
    void rangeEndLabels();
    void doubleClickPicksOnce();
};

// A rotation or elevation places each axis's positive edge in a direction on the screen and a
// change of depth. The direction is counted in half sides of the box as the front view shows them.
void Test3DChart::projectionDirections_data() {
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("elevation");
    QTest::addColumn<int>("axis");
    QTest::addColumn<QPointF>("direction");  // on screen, y downwards
    QTest::addColumn<double>("depthChange"); // positive: farther away
    // Facing the front: across to the right, vertical up, depth straight away.
    QTest::newRow("front across") << 0 << 0 << 0 << QPointF(1, 0) << 0.0;
    QTest::newRow("front vertical") << 0 << 0 << 1 << QPointF(0, -1) << 0.0;
    // Depth points straight away from the viewer: no movement on screen, farther by a whole unit.
    QTest::newRow("front depth") << 0 << 0 << 2 << QPointF(0, 0) << 1.0;
    // Turned a quarter: depth runs across the screen, across runs towards the viewer.
    QTest::newRow("rotation 270 depth") << 270 << 0 << 2 << QPointF(1, 0) << 0.0;
    // After a quarter turn the positive across axis points towards the viewer, so its depth falls.
    QTest::newRow("rotation 270 across") << 270 << 0 << 0 << QPointF(0, 0) << -1.0;
    // Tilted to look from above: far points rise on the screen.
    QTest::newRow("elevation 270 depth") << 0 << 270 << 2 << QPointF(0, -1) << 0.0;
    QTest::newRow("elevation 270 vertical") << 0 << 270 << 1 << QPointF(0, 0) << -1.0;
    // A full turn gives the same result as no turn.
    QTest::newRow("rotation 360 is 0") << 360 << 0 << 0 << QPointF(1, 0) << 0.0;
}

void Test3DChart::projectionDirections() {
    QFETCH(int, rotation);
    QFETCH(int, elevation);
    QFETCH(int, axis);
    QFETCH(QPointF, direction);
    QFETCH(double, depthChange);
    T3DView view = Straight();
    view.rotation = rotation;
    view.elevation = elevation;
    const T3DProjection projection(Area, view, Ranges);
    double value[3] = {0, 0, 0};
    const T3DProjection::Point origin = projection.project(0, 0, 0);
    QCOMPARE(origin.screen, Area.center());
    // Only the tested axis moves, to +100, half a side from the centre.
    value[axis] = 100; // the box's edge, half a side from the centre
    const T3DProjection::Point edge = projection.project(value[0], value[1], value[2]);
    // In units of half a side of the box, as the front view shows it.
    const T3DProjection front(Area, Straight(), Ranges);
    // Pixels per half side in the front view, the scale for the expected directions; above 50
    // keeps that divisor from being degenerate.
    const double unit = front.project(100, 0, 0).screen.x() - front.project(0, 0, 0).screen.x();
    QVERIFY(unit > 50);
    const QPointF moved = (edge.screen - origin.screen) / unit;
    // The tolerance of 1e-9 requires quarter turns to project exactly, with no rounding of sine or
    // cosine.
    QVERIFY2(qAbs(moved.x() - direction.x()) < 1e-9 && qAbs(moved.y() - direction.y()) < 1e-9,
             qPrintable(QStringLiteral("moved %1, %2").arg(moved.x()).arg(moved.y())));
    // Depth changes by 0.5 over half a side, so the doubled change is compared with ±1 or 0.
    QVERIFY(qAbs((edge.depth - origin.depth) * 2 - depthChange) < 1e-9);
}

// Perspective 88 must make the near face, at depth -100, over 20 % wider than the far face and
// scale near points above 1.
void Test3DChart::perspectiveAndZoom() {
    T3DView view = Straight();
    view.perspective = 88;
    const T3DProjection near(Area, view, Ranges);
    // Nearer parts look larger: the front face is wider than the back.
    const double front =
        near.project(100, 0, -100).screen.x() - near.project(-100, 0, -100).screen.x();
    const double back =
        near.project(100, 0, 100).screen.x() - near.project(-100, 0, 100).screen.x();
    QVERIFY(front > back * 1.2);
    QVERIFY(near.project(0, 0, -100).scale > 1);
    // Orthogonal drops the perspective.
    view.orthogonal = true;
    const T3DProjection flat(Area, view, Ranges);
    QCOMPARE(flat.project(0, 0, -100).scale, 1.0);
    // Half the zoom, half the size; the shift moves everything.
    view.zoom = 50;
    view.horizOffset = 14;
    view.vertOffset = 14;
    const T3DProjection small(Area, view, Ranges);
    QCOMPARE(small.project(0, 0, 0).screen, Area.center() + QPointF(14, 14));
    QCOMPARE(small.project(100, 0, 0).screen.x() - small.project(0, 0, 0).screen.x(),
             (flat.project(100, 0, 0).screen.x() - flat.project(0, 0, 0).screen.x()) / 2);
}

// The same point lies in a clickable and a non-clickable series; only the clickable one is
// reported. The index is 1, its place in the order of addition. A miss by (2, -2) still hits,
// while 12 px to the side does not, and Clear removes the point from hit testing.
void Test3DChart::hitTest() {
    T3DChart chart;
    chart.resize(600, 540);
    T3DChart::SeriesStyle clickable;
    clickable.clickable = true;
    const int points = chart.AddSeries(clickable);
    const int other = chart.AddSeries(T3DChart::SeriesStyle{});
    chart.AddXYZ(points, -50, -50, -50);
    chart.AddXYZ(points, 10, 30, 20);
    chart.AddXYZ(points, 50, 50, 50);
    chart.AddXYZ(other, 10, 30, 20); // not clickable: never hit
    const QPointF at = chart.Projection().project(10, 30, 20).screen;
    int series = -1, index = -1;
    QVERIFY(chart.HitTest(at + QPointF(2, -2), &series, &index));
    QCOMPARE(series, points);
    QCOMPARE(index, 1);
    QVERIFY(!chart.HitTest(at + QPointF(12, 0), &series, &index));
    chart.Clear(points);
    QVERIFY(!chart.HitTest(at, &series, &index));
}

// The first series is not clickable, so the clickable one gets index 1; the signal carries the
// series and the point index. A right click and a left click 15 px below add no signal.
void Test3DChart::clickSignal() {
    T3DChart chart;
    chart.resize(600, 540);
    T3DChart::SeriesStyle clickable;
    clickable.clickable = true;
    chart.AddSeries(T3DChart::SeriesStyle{});
    const int points = chart.AddSeries(clickable);
    chart.AddXYZ(points, 0, 0, 0);
    chart.AddXYZ(points, 70, -20, 40);
    QSignalSpy clicked(&chart, &T3DChart::SeriesClicked);
    const QPoint at = chart.Projection().project(70, -20, 40).screen.toPoint();
    QTest::mouseClick(&chart, Qt::LeftButton, {}, at);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0), (QList<QVariant>{points, 1}));
    QTest::mouseClick(&chart, Qt::RightButton, {}, at);
    QTest::mouseClick(&chart, Qt::LeftButton, {}, at + QPoint(0, 15));
    QCOMPARE(clicked.count(), 1);
}

// x = 8 lies inside ±100 but outside ±5. After the narrowing, the point still counts in its series
// but is neither drawn nor hit; the test checks its pixel for the series colour.
void Test3DChart::outsideTheBox() {
    T3DChart chart;
    chart.resize(600, 540);
    T3DChart::SeriesStyle style;
    style.clickable = true;
    const int s = chart.AddSeries(style);
    chart.AddXYZ(s, 8, 0, 0);
    const QPointF at = chart.Projection().project(8, 0, 0).screen;
    QVERIFY(chart.HitTest(at, nullptr, nullptr));
    // Zoomed in to -5..5: the point stays in its series but is neither drawn nor hit.
    for (auto axis : {T3DChart::BottomAxis, T3DChart::LeftAxis, T3DChart::DepthAxis}) {
        chart.SetAxisMax(axis, 5);
        chart.SetAxisMin(axis, -5);
    }
    QCOMPARE(chart.Count(s), 1);
    const QPointF outside = chart.Projection().project(8, 0, 0).screen;
    QVERIFY(!chart.HitTest(outside, nullptr, nullptr));
    const QImage image = chart.grab().toImage();
    QVERIFY(image.pixelColor(outside.toPoint()) != style.color);
    // An empty range draws no box and hits nothing, without dividing by zero.
    chart.SetAxisMin(T3DChart::BottomAxis, 5);
    QVERIFY(!chart.Projection().valid());
    QVERIFY(!chart.HitTest(outside, nullptr, nullptr));
    QVERIFY(!chart.grab().isNull());
}

// The line runs from x = 0 to 300 while the box ends at 100. x = 80 must carry the magenta pen,
// and x = 180, still inside the widget, must not.
void Test3DChart::joinedLineClipped() {
    // A joining line that leaves the box is cut at the box, not drawn beyond it.
    T3DChart chart;
    chart.resize(600, 540);
    T3DChart::SeriesStyle style;
    style.joined = true;
    style.linePen = QPen(QColor(255, 0, 255), 3);
    const int s = chart.AddSeries(style);
    chart.AddXYZ(s, 0, 0, 0);
    chart.AddXYZ(s, 300, 0, 0);
    const T3DProjection projection = chart.Projection();
    const QImage image = chart.grab().toImage();
    const QPointF inside = projection.project(80, 0, 0).screen;
    const QPointF beyond = projection.project(180, 0, 0).screen;
    QCOMPARE(image.pixelColor(inside.toPoint()), QColor(255, 0, 255));
    QVERIFY(image.rect().contains(beyond.toPoint()));
    QVERIFY(image.pixelColor(beyond.toPoint()) != QColor(255, 0, 255));
}

// 999 recorded points make a full repaint large, so the paint region can show whether only the
// marker was redrawn. The window is repainted once before the recorder is installed, so the first
// full paint is not counted.
void Test3DChart::markerRepaintsOnlyItsNeighbourhood() {
    QWidget window;
    auto* chart = new T3DChart(&window);
    chart->resize(600, 540);
    const int recorded = chart->AddSeries(T3DChart::SeriesStyle{});
    T3DChart::SeriesStyle markerStyle;
    markerStyle.live = true;
    markerStyle.size = 6;
    markerStyle.pointer = T3DChart::Pointer::Circle;
    const int marker = chart->AddSeries(markerStyle);
    for (int i = 0; i < 999; ++i)
        chart->AddXYZ(recorded, i % 200 - 100, (i * 7) % 200 - 100, (i * 13) % 200 - 100);
    window.resize(chart->size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.repaint();
    TPaintRecorder recorder;
    chart->installEventFilter(&recorder);
    chart->SetSinglePoint(marker, 10, 10, 10);
    chart->SetSinglePoint(marker, 12, 10, 10);
    // Two moves of the marker must stay within a 60 by 60 box. SetSinglePoint replaces the
    // marker's point, so its series holds one point with the latest X of 12.
    QTRY_VERIFY(!recorder.painted.isEmpty());
    const QRect bounds = recorder.painted.boundingRect();
    QVERIFY2(bounds.width() < 60 && bounds.height() < 60,
             qPrintable(QStringLiteral("%1 x %2").arg(bounds.width()).arg(bounds.height())));
    QCOMPARE(chart->Count(marker), 1);
    QCOMPARE(chart->XValue(marker, 0), 12.0);
    // Moving the marker away repaints where it was, so no trace stays behind.
    const QPoint old = chart->Projection().project(12, 10, 10).screen.toPoint();
    recorder.painted = QRegion();
    chart->SetSinglePoint(marker, -80, 60, 60);
    QTRY_VERIFY(recorder.painted.contains(old));
}

// The rows show the step as the smallest of 1, 2, 5 or 10 times minStep that is at least raw, for
// example 13 with minimum 10 gives 20. With minStep 0 the step is taken from the 1-2-5 series of
// raw's decade, so 0.3 gives 0.5 and 17 gives 20; a raw of 0 gives 1.
void Test3DChart::tickSteps_data() {
    QTest::addColumn<double>("minStep");
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("step");
    QTest::newRow("below the smallest step") << 10.0 << 3.0 << 10.0;
    QTest::newRow("widened to 2x") << 10.0 << 13.0 << 20.0;
    QTest::newRow("widened to 5x") << 10.0 << 31.0 << 50.0;
    QTest::newRow("widened to 10x") << 10.0 << 70.0 << 100.0;
    QTest::newRow("millimetre, widened") << 1.0 << 4.4 << 5.0;
    QTest::newRow("automatic fraction") << 0.0 << 0.3 << 0.5;
    QTest::newRow("automatic large") << 0.0 << 17.0 << 20.0;
    QTest::newRow("nothing to fit") << 0.0 << 0.0 << 1.0;
}

void Test3DChart::tickSteps() {
    QFETCH(double, minStep);
    QFETCH(double, raw);
    QFETCH(double, step);
    QCOMPARE(NiceTickStep(minStep, raw), step);
}

// Rotation 301 is the set-up's default; 20 turns the box so other corners carry the labels. A
// range of 40 tests the ends after zooming in.
void Test3DChart::rangeEndLabels_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("rotation");
    QTest::newRow("default view") << QSize(400, 300) << 100 << 301;
    QTest::newRow("window's chart") << QSize(600, 540) << 100 << 301;
    QTest::newRow("zoomed in") << QSize(600, 540) << 40 << 301;
    QTest::newRow("turned") << QSize(600, 540) << 100 << 20;
}

void Test3DChart::rangeEndLabels() {
    // Both ends of every axis keep their labels, where the axes meet at a corner
    // too; no two labels overlap.
    QFETCH(QSize, size);
    QFETCH(int, range);
    QFETCH(int, rotation);
    T3DChart chart;
    chart.resize(size);
    chart.SetTitle(QStringLiteral("3D View"));
    for (auto axis : {T3DChart::BottomAxis, T3DChart::LeftAxis, T3DChart::DepthAxis}) {
        chart.SetAxisMin(axis, -range);
        chart.SetAxisMax(axis, range);
    }
    chart.SetRotation(rotation);
    // Each label carries its axis, its text and the box it occupies on screen.
    const QVector<T3DChart::AxisLabel> labels = chart.AxisLabels();
    const QString low = QString::number(-range);
    const QString high = QString::number(range);
    for (auto axis : {T3DChart::BottomAxis, T3DChart::LeftAxis, T3DChart::DepthAxis}) {
        QStringList texts;
        for (const T3DChart::AxisLabel& label : labels) {
            if (label.axis == axis)
                texts.append(label.text);
        }
        QVERIFY2(texts.contains(low) && texts.contains(high),
                 qPrintable(QStringLiteral("axis %1: %2").arg(axis).arg(texts.join(u' '))));
    }
    // Every pair of label boxes is checked, so no two labels may overlap anywhere.
    for (int i = 0; i < labels.size(); ++i) {
        for (int j = i + 1; j < labels.size(); ++j)
            QVERIFY2(!labels[i].box.intersects(labels[j].box),
                     qPrintable(labels[i].text + QStringLiteral(" / ") + labels[j].text));
    }
}

void Test3DChart::doubleClickPicksOnce() {
    // Qt turns the second press of a double click into a double-click event; the
    // release after it must not pick the point a second time.
    T3DChart chart;
    T3DChart::SeriesStyle style;
    style.clickable = true;
    chart.AddSeries(style);
    // Series 0 is the only series added, the clickable one.
    chart.AddXYZ(0, 10, 20, 30);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QSignalSpy clicked(&chart, &T3DChart::SeriesClicked);
    const QPoint at = chart.Projection().project(10, 20, 30).screen.toPoint();
    QTest::mouseClick(&chart, Qt::LeftButton, {}, at);
    QTest::mouseDClick(&chart, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, at);
    // Only the first click may pick; neither the double click nor the release sent after it adds a
    // signal.
    QCOMPARE(clicked.count(), 1);
}

QTEST_MAIN(Test3DChart)
#include "tst_3d_chart.moc"
