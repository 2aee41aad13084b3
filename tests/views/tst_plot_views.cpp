/*
 * Tests the plot views: three plan charts (X-Y, X-Z, Y-Z) and a 3D chart stacked in one rectangle,
 * with view buttons choosing which one lies in front. In the series numbering the tests use,
 * series 1-4 hold the recorded points of each view and 5-8 the live marker, four on. Series 9-11
 * hold lines drawn in the plans and series 12 holds those drawn in the 3D view. Points reach the
 * views directly or through a TPlotRecord passed to Show. The tests cover the zoom, rotation and
 * elevation bars, the resize rule, picking a point by click, and how much each kind of update
 * redraws.
 */
#include "views/ViewsFixture.h"

#include "microstage/model/TPlotRecord.h"
#include "microstage/views/T3DChart.h"

#include <QDir>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <qcustomplot.h>
#include <vector>

// The pointer's solid core lies at the point: the colour is in one of the pixels
// around it (the core of a 7-pixel star is about two pixels wide).
// `at` in the widget's coordinates; a grab at a scale factor above 1 holds
// more pixels than the widget has points.
bool showsColourAt(const QImage& image, const QPointF& at, const QColor& colour) {
    // The grab may hold more pixels than the widget has points, so the position is scaled by the
    // image's pixel ratio. The 3 by 3 neighbourhood allows for rounding.
    const QPoint pixel = (at * image.devicePixelRatio()).toPoint();
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (image.pixelColor(pixel + QPoint(dx, dy)) == colour)
                return true;
        }
    }
    return false;
}

class TestPlotViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void viewMapping_data();
    void viewMapping();
    void seriesOrder();
    void recordKeepsTheDrawnOrder_data();
    void recordKeepsTheDrawnOrder();
    void clearingTheRecordClearsWhatTheViewsDrewAlone();
    void liveMarkerOnlyInDownViews();
    void clearAllSeries();
    void setUpRanges();
    void zoomBarEnds_data();
    void zoomBarEnds();
    void pointOutsideRangeKeepsAxes();
    void viewButtons();
    void resizeRule_data();
    void resizeRule();
    void resizeBringsChart1ToFront();
    void rotationAndElevationBars();
    void clickOnRecordedPoint_data();
    void clickOnRecordedPoint();
    void dragZoomLeavesZoomBarRange();
    void markerUpdateRedrawsOnlyMarkerLayer();
    void renderViews();
    void doubleClickPicksOnce_data();
    void doubleClickPicksOnce();
    void starPointerReadsAsAStar_data();
    void starPointerReadsAsAStar();
    void hiddenViewsRedrawWhenShown();
};

// Stage (10, 20, 30) in each view. The plans take X-Y, X-Z and Y-Z. The 3D view puts X across, Z
// vertical and the stage Y in depth, giving (10, 30, 20).
void TestPlotViews::viewMapping_data() {
    QTest::addColumn<int>("recorded");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("c");
    // The stage position (10, 20, 30) in every view; the marker series is four on.
    QTest::newRow("X-Y") << 1 << 10.0 << 20.0 << 0.0;
    QTest::newRow("X-Z") << 2 << 10.0 << 30.0 << 0.0;
    QTest::newRow("Y-Z") << 3 << 20.0 << 30.0 << 0.0;
    QTest::newRow("3D across, vertical Z, depth Y") << 4 << 10.0 << 30.0 << 20.0;
}

void TestPlotViews::viewMapping() {
    QFETCH(int, recorded);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, c);
    TViewsFixture f;
    f.views->PlotMeasuredPoint(10, 20, 30);
    f.views->PlotLiveMarker(true, true, true, true, 10, 20, 30);
    // The recorded series and its marker series, four on, must map the stage point in the same
    // way.
    for (int series : {recorded, recorded + 4}) {
        QCOMPARE(f.views->Count(series), 1);
        QCOMPARE(f.views->XValue(series, 0), a);
        QCOMPARE(f.views->YValue(series, 0), b);
        QCOMPARE(f.views->ZValue(series, 0), c);
    }
}

void TestPlotViews::seriesOrder() {
    // Plan series sort by x; the 3D series keep the order of addition.
    TViewsFixture f;
    f.views->PlotMeasuredPoint(5, 1, 2);
    f.views->PlotMeasuredPoint(-3, 4, 6);
    // (-3, 4, 6) comes first in X-Y because -3 < 5. In Y-Z the stage Y values are 1 and 4, so 1
    // leads. The 3D series keeps (5, 1, 2) first, and its second point has depth 4, the stage Y of
    // (-3, 4, 6).
    QCOMPARE(f.views->XValue(1, 0), -3.0);
    QCOMPARE(f.views->YValue(1, 0), 4.0);
    QCOMPARE(f.views->XValue(3, 0), 1.0); // Y-Z sorts by the stage Y
    QCOMPARE(f.views->XValue(4, 0), 5.0);
    QCOMPARE(f.views->ZValue(4, 1), 4.0);
}

void TestPlotViews::recordKeepsTheDrawnOrder_data() {
    // The a values added, in order, to one plan series and to the 3D series.
    QTest::addColumn<QList<double>>("as");
    const double nan = std::nan("");
    QTest::newRow("ascending") << QList<double>{1, 2, 3};
    QTest::newRow("descending: prepends") << QList<double>{3, 2, 1};
    QTest::newRow("into the middle") << QList<double>{1, 5, 3, 4, 2};
    QTest::newRow("tie with the last goes after it") << QList<double>{1, 2, 2, 2};
    QTest::newRow("tie with the first goes before it") << QList<double>{1, 3, 1, 1};
    QTest::newRow("tie in the middle goes before it") << QList<double>{1, 2, 3, 2, 2};
    QTest::newRow("not a number") << QList<double>{2, nan, 1, 3, nan, 0};
}

void TestPlotViews::recordKeepsTheDrawnOrder() {
    // A click names a point by its place in the drawn series and the
    // measurements read that place from the record: the two orders must agree.
    QFETCH(QList<double>, as);
    TViewsFixture f;
    TPlotRecord record;
    f.views->Show(record);
    for (int i = 0; i < as.size(); ++i) {
        // Each point gets b = i, and for the 3D series c = -i, so b and c identify a point after
        // any reordering.
        record.Add(9, as[i], i);
        record.Add(12, as[i], i, -i);
    }
    for (int series : {9, 12}) {
        QCOMPARE(record.Count(series), f.views->Count(series));
        for (int index = 0; index < record.Count(series); ++index) {
            const TPlotPoint p = record.At(series, index);
            // The b values are distinct, so they name the point.
            QCOMPARE(p.b, f.views->YValue(series, index));
            QCOMPARE(p.c, f.views->ZValue(series, index));
        }
    }
    // And the record's own rule: sorted by a where a is a number.
    QList<double> drawn;
    for (const TPlotPoint& p : record.Series(9)) {
        if (!std::isnan(p.a))
            drawn.append(p.a);
    }
    // NaN makes the order of a undefined, so the sortedness check is made only when no NaN was
    // added.
    if (!std::any_of(as.begin(), as.end(), [](double a) { return std::isnan(a); }))
        QVERIFY(std::is_sorted(drawn.begin(), drawn.end()));
}

void TestPlotViews::clearingTheRecordClearsWhatTheViewsDrewAlone() {
    // "Clear" empties the record; the live marker, which only the views draw,
    // goes with it, and a stage point shows in all four views.
    TViewsFixture f;
    TPlotRecord record;
    f.views->Show(record);
    record.AddStagePoint(10, 20, 30);
    f.views->PlotLiveMarker(true, true, true, true, 1, 2, 3);
    QCOMPARE(f.views->Count(3), 1);
    // The stage point (10, 20, 30) shows in Y-Z as X = 20 and in 3D with depth 20, the stage Y.
    QCOMPARE(f.views->XValue(3, 0), 20.0);
    QCOMPARE(f.views->ZValue(4, 0), 20.0);
    record.ClearAll();
    for (int series = 1; series <= TPlotViews::SeriesCount; ++series) {
        QCOMPARE(f.views->Count(series), 0);
        QCOMPARE(record.Count(series), 0);
    }
}

// PlotLiveMarker takes four button flags for X-Y, X-Z, Y-Z and 3D; only the views whose flag is
// set move their marker.
void TestPlotViews::liveMarkerOnlyInDownViews() {
    TViewsFixture f;
    f.views->PlotLiveMarker(true, true, true, true, 1, 2, 3);
    // Only the X-Z flag is set, so only series 6 moves, and only its latest position is kept.
    f.views->PlotLiveMarker(false, true, false, false, 7, 8, 9);
    f.views->PlotLiveMarker(false, true, false, false, 4, 5, 6);
    for (int series = 5; series <= 8; ++series)
        QCOMPARE(f.views->Count(series), 1);
    // Series 6 shows the stage Z of the last call, 6. The others keep (1, 2, 3): X-Y X = 1, Y-Z X
    // = stage Y 2, and 3D depth = stage Y 2.
    QCOMPARE(f.views->YValue(6, 0), 6.0);
    QCOMPARE(f.views->XValue(5, 0), 1.0);
    QCOMPARE(f.views->XValue(7, 0), 2.0);
    QCOMPARE(f.views->ZValue(8, 0), 2.0);
    // No button down: nothing moves.
    f.views->PlotLiveMarker(false, false, false, false, 50, 50, 50);
    QCOMPARE(f.views->YValue(6, 0), 6.0);
}

void TestPlotViews::clearAllSeries() {
    TViewsFixture f;
    for (int series = 1; series <= TPlotViews::SeriesCount; ++series) {
        f.views->AddPoint(series, 1, 2, 3);
        f.views->AddPoint(series, 4, 5, 6);
    }
    f.views->ClearAllSeries();
    for (int series = 1; series <= TPlotViews::SeriesCount; ++series)
        QCOMPARE(f.views->Count(series), 0);
    // Out-of-range numbers are ignored rather than trusted.
    f.views->AddPoint(17, 1, 1);
    f.views->ClearSeries(0);
    QCOMPARE(f.views->Count(17), 0);
    // Series 1 is empty after the clearing, so reading its index 0 returns 0.0.
    QCOMPARE(f.views->XValue(1, 0), 0.0);
}

void TestPlotViews::setUpRanges() {
    TViewsFixture f;
    // A bar moved before the set-up still ends at the widest view.
    f.views->scrlZoomXY()->setValue(40);
    f.views->scrlZoom3D()->setValue(100);
    f.views->InitChartAxes();
    f.views->InitZoomBars();
    for (int c = 1; c <= 3; ++c) {
        QCOMPARE(f.plan(c)->xAxis->range(), QCPRange(-100, 100));
        QCOMPARE(f.plan(c)->yAxis->range(), QCPRange(-100, 100));
    }
    for (auto axis : {T3DChart::BottomAxis, T3DChart::LeftAxis, T3DChart::DepthAxis}) {
        QCOMPARE(f.views->Chart4()->AxisMin(axis), -100.0);
        QCOMPARE(f.views->Chart4()->AxisMax(axis), 100.0);
    }
    for (QScrollBar* bar : {f.views->scrlZoomXY(), f.views->scrlZoomXZ(), f.views->scrlZoomYZ(),
                            f.views->scrlZoom3D()}) {
        // Every zoom bar spans 5..100, starts at 100 (the ±100 range) and measures 17 by 121 px.
        QCOMPARE(bar->minimum(), 5);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 100);
        QCOMPARE(bar->size(), QSize(17, 121));
    }
    // The 3D view's defaults: rotation 301, elevation 344, perspective 88, zoom 70, not
    // orthogonal.
    QCOMPARE(f.views->Chart4()->Rotation(), 301);
    QCOMPARE(f.views->Chart4()->Elevation(), 344);
    QCOMPARE(f.views->Chart4()->View().perspective, 88);
    QCOMPARE(f.views->Chart4()->View().zoom, 70);
    QVERIFY(!f.views->Chart4()->View().orthogonal);
    QVERIFY(!f.views->Chart1()->legend->visible());
}

void TestPlotViews::zoomBarEnds_data() {
    QTest::addColumn<int>("chart");
    QTest::addColumn<int>("position");
    for (int chart = 1; chart <= 4; ++chart) {
        for (int position : {5, 100, 37}) {
            QTest::addRow("chart %d at %d", chart, position) << chart << position;
        }
    }
}

void TestPlotViews::zoomBarEnds() {
    QFETCH(int, chart);
    QFETCH(int, position);
    TViewsFixture f;
    QScrollBar* bars[] = {f.views->scrlZoomXY(), f.views->scrlZoomXZ(), f.views->scrlZoomYZ(),
                          f.views->scrlZoom3D()};
    // The bar starts at 100, and setting the same value again does not emit valueChanged. Moving
    // to 50 first makes the position 100 a real change too.
    bars[chart - 1]->setValue(50);
    bars[chart - 1]->setValue(position);
    const double p = position;
    for (int c = 1; c <= 4; ++c) {
        // Only the chart whose bar moved follows it, to ±position; all others stay at ±100, and
        // ZoomRange reports the same half width.
        const double expected = c == chart ? p : 100;
        if (c == 4) {
            for (auto axis : {T3DChart::BottomAxis, T3DChart::LeftAxis, T3DChart::DepthAxis}) {
                QCOMPARE(f.views->Chart4()->AxisMin(axis), -expected);
                QCOMPARE(f.views->Chart4()->AxisMax(axis), expected);
            }
        } else {
            QCOMPARE(f.plan(c)->xAxis->range(), QCPRange(-expected, expected));
            QCOMPARE(f.plan(c)->yAxis->range(), QCPRange(-expected, expected));
        }
        QCOMPARE(f.views->ZoomRange(c), int(expected));
    }
}

void TestPlotViews::pointOutsideRangeKeepsAxes() {
    TViewsFixture f;
    // X-Y is zoomed to ±5. A point far outside must not widen its axes, and the other views keep
    // ±100.
    f.views->scrlZoomXY()->setValue(5);
    f.views->PlotMeasuredPoint(500, -300, 40);
    f.views->Chart1()->replot();
    QCoreApplication::processEvents();
    QCOMPARE(f.views->Count(1), 1);
    QCOMPARE(f.views->Chart1()->xAxis->range(), QCPRange(-5, 5));
    QCOMPARE(f.views->Chart2()->xAxis->range(), QCPRange(-100, 100));
    QCOMPARE(f.views->Chart4()->AxisMax(T3DChart::BottomAxis), 100.0);
    // Not drawn in the 3D box, so not clickable where its projection would be.
    const QPointF beyond = f.views->Chart4()->Projection().project(500, 40, -300).screen;
    QVERIFY(!f.views->Chart4()->HitTest(beyond, nullptr, nullptr));
}

void TestPlotViews::viewButtons() {
    TViewsFixture f;
    // front() takes the chart that comes last among the form's children. QWidget::raise moves a
    // widget to the end of that list, so the last chart is the topmost.
    QCOMPARE(f.front(), f.views->Chart(1));
    // HandleGraphView takes the states of the four view buttons; the chart of the button that is
    // down comes to the front.
    f.views->HandleGraphView(false, false, true, false);
    QCOMPARE(f.front(), f.views->Chart(3));
    f.views->HandleGraphView(false, false, false, true);
    QCOMPARE(f.front(), f.views->Chart(4));
    // The down button released: the front chart stays.
    f.views->HandleGraphView(false, false, false, false);
    QCOMPARE(f.front(), f.views->Chart(4));
    f.views->HandleGraphView(false, true, false, false);
    QCOMPARE(f.front(), f.views->Chart(2));
    // The charts cover the other controls in their rectangle.
    auto* underneath = new QWidget(f.form.get());
    underneath->setGeometry(194, 298, 250, 51);
    f.views->FormResize(968, 695, 981);
    QCOMPARE(f.front(), f.views->Chart(1));
    QVERIFY(f.form->children().indexOf(underneath) < f.form->children().indexOf(f.views->Chart(1)));
    QVERIFY(f.views->Chart1()->geometry().contains(underneath->geometry()));
}

void TestPlotViews::resizeRule_data() {
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<int>("clientHeight");
    QTest::addColumn<int>("outerWidth");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The rows encode the rule. Height is client height minus 155, so 695 gives 540 and 800 gives
    // 645. Width is client width times 0.62 when the outer width is at most 1000 and times 0.49
    // above that, truncated. So 975 gives 604.5, shown as 604; 1219 gives 597.31, shown as 597;
    // and 1000 gives exactly 620.
    QTest::newRow("narrow 981") << 975 << 695 << 981 << 604 << 540;  // 604.5
    QTest::newRow("wide 1225") << 1219 << 695 << 1225 << 597 << 540; // 597.31
    QTest::newRow("exactly 1000 counts as narrow") << 994 << 695 << 1000 << 616 << 540;
    QTest::newRow("exact product") << 1000 << 500 << 981 << 620 << 345;
    QTest::newRow("taller") << 975 << 800 << 981 << 604 << 645;
}

void TestPlotViews::resizeRule() {
    QFETCH(int, clientWidth);
    QFETCH(int, clientHeight);
    QFETCH(int, outerWidth);
    QFETCH(int, width);
    QFETCH(int, height);
    TViewsFixture f;
    f.views->FormResize(clientWidth, clientHeight, outerWidth);
    for (int c = 1; c <= 4; ++c)
        QCOMPARE(f.views->Chart(c)->geometry(), QRect(8, 130, width, height));
    // The rotation bar sits at the chart's bottom right and the elevation bar on its right edge.
    // Both are placed from the new width and height, as are the zoom bars at y = 210.
    QCOMPARE(f.views->scrlRotate3D()->geometry(),
             QRect(width - 121 - 27, height - 17 - 5, 121, 17));
    QCOMPARE(f.views->scrlElevate3D()->geometry(),
             QRect(width - 17 - 8, height - 121 - 25, 17, 121));
    for (QScrollBar* bar : {f.views->scrlZoomXY(), f.views->scrlZoomXZ(), f.views->scrlZoomYZ(),
                            f.views->scrlZoom3D()})
        QCOMPARE(bar->geometry(), QRect(width - 17 - 8, 210, 17, 121));
    // These bars are children of the 3D chart, so they move and hide with it.
    QCOMPARE(f.views->scrlZoom3D()->parentWidget(), f.views->Chart(4));
    QCOMPARE(f.views->scrlRotate3D()->parentWidget(), f.views->Chart(4));
}

void TestPlotViews::resizeBringsChart1ToFront() {
    // With the 3D button down a resize shows the X-Y view while the marker keeps
    // moving in the hidden 3D view only.
    TViewsFixture f;
    f.views->HandleGraphView(false, false, false, true);
    f.views->FormResize(1219, 695, 1225);
    QCOMPARE(f.front(), f.views->Chart(1));
    // Only the 3D flag is set, so series 8 takes the marker and series 5 stays empty, although X-Y
    // now lies in front.
    f.views->PlotLiveMarker(false, false, false, true, 1, 2, 3);
    QCOMPARE(f.views->Count(5), 0);
    QCOMPARE(f.views->Count(8), 1);
}

void TestPlotViews::rotationAndElevationBars() {
    TViewsFixture f;
    QCOMPARE(f.views->scrlRotate3D()->value(), 301);
    QCOMPARE(f.views->scrlElevate3D()->value(), 344);
    QCOMPARE(f.views->scrlRotate3D()->maximum(), 360);
    QCOMPARE(f.views->scrlElevate3D()->minimum(), 0);
    f.views->PlotMeasuredPoint(10, 20, 30);
    // The stage point (10, 20, 30) maps in 3D to (10, 30, 20). Its screen position before the
    // change is kept to show that the turn moved it.
    const QPointF before = f.views->Chart4()->Projection().project(10, 30, 20).screen;
    f.views->scrlRotate3D()->setValue(0);
    // An elevation of 360 is accepted, the bar's maximum, and reaches the chart unchanged.
    f.views->scrlElevate3D()->setValue(360);
    QCOMPARE(f.views->Chart4()->Rotation(), 0);
    QCOMPARE(f.views->Chart4()->Elevation(), 360);
    const QPointF after = f.views->Chart4()->Projection().project(10, 30, 20).screen;
    QVERIFY((after - before).manhattanLength() > 5);
    int series = -1, index = -1;
    QVERIFY(f.views->Chart4()->HitTest(after, &series, &index));
    QVERIFY(!f.views->Chart4()->HitTest(before, &series, &index));
    // A resize shows the chart's current angles on the bars.
    f.views->Chart4()->SetRotation(45);
    f.views->FormResize(968, 695, 981);
    QCOMPARE(f.views->scrlRotate3D()->value(), 45);
}

void TestPlotViews::clickOnRecordedPoint_data() {
    QTest::addColumn<int>("series");
    QTest::addColumn<bool>("beside");
    for (int series = 1; series <= 4; ++series) {
        QTest::addRow("series %d on the point", series) << series << false;
        QTest::addRow("series %d beside it", series) << series << true;
    }
}

void TestPlotViews::clickOnRecordedPoint() {
    QFETCH(int, series);
    QFETCH(bool, beside);
    TViewsFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    f.views->PlotMeasuredPoint(-40, -30, -20);
    f.views->PlotMeasuredPoint(10, 20, 30);
    f.views->PlotMeasuredPoint(60, 10, -50);
    // The live marker and a construction line lie over the clicked point; neither
    // takes the click.
    f.views->PlotLiveMarker(true, true, true, true, 10, 20, 30);
    const double stage[] = {10, 20, 30};
    // The axes of each view as indices into stage, for X-Y, X-Z, Y-Z and 3D; the 3D view puts Z
    // vertical.
    const int across[] = {0, 0, 1, 0};
    const int up[] = {1, 2, 2, 2};
    const double a = stage[across[series - 1]];
    const double b = stage[up[series - 1]];
    QPointF pos;
    QWidget* chart = f.views->Chart(series);
    if (series == 4) {
        // Series 12 draws a line in 3D through the clicked point, and series+8 draws one through
        // it in a plan, from a - 30 to a + 30. Together with the marker, they lie over the point
        // without taking the click.
        f.views->AddPoint(12, 10, 30, 20);
        f.views->AddPoint(12, -40, -20, -30);
        pos = f.views->Chart4()->Projection().project(10, 30, 20).screen;
    } else {
        f.views->AddPoint(series + 8, a - 30, b);
        f.views->AddPoint(series + 8, a + 30, b);
        // The plan is replotted first so that coordToPixel uses its current layout.
        f.plan(series)->replot();
        pos =
            QPointF(f.plan(series)->xAxis->coordToPixel(a), f.plan(series)->yAxis->coordToPixel(b));
    }
    if (beside)
        pos += QPointF(14, 0);
    QSignalSpy clicked(f.views, &TPlotViews::SeriesClicked);
    QTest::mouseClick(chart, Qt::LeftButton, {}, pos.toPoint());
    if (beside) {
        QCOMPARE(clicked.count(), 0);
        return;
    }
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), series);
    const int index = clicked.at(0).at(1).toInt();
    // The signal gives the series and the point's index in it, and that index must lead back to
    // the clicked values.
    QCOMPARE(f.views->XValue(series, index), a);
    QCOMPARE(f.views->YValue(series, index), b);
}

void TestPlotViews::dragZoomLeavesZoomBarRange() {
    TViewsFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    // Sends press, two moves and release straight to the plot, as a drag with the left button
    // held.
    auto drag = [](QCustomPlot* plot, QPoint from, QPoint to) {
        QMouseEvent press(QEvent::MouseButtonPress, from, plot->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, {});
        QCoreApplication::sendEvent(plot, &press);
        const QPoint middle = (from + to) / 2;
        QMouseEvent move1(QEvent::MouseMove, middle, plot->mapToGlobal(middle), Qt::NoButton,
                          Qt::LeftButton, {});
        QCoreApplication::sendEvent(plot, &move1);
        QMouseEvent move2(QEvent::MouseMove, to, plot->mapToGlobal(to), Qt::NoButton,
                          Qt::LeftButton, {});
        QCoreApplication::sendEvent(plot, &move2);
        QMouseEvent release(QEvent::MouseButtonRelease, to, plot->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, {});
        QCoreApplication::sendEvent(plot, &release);
    };
    f.views->scrlZoomXZ()->setValue(80);
    QCustomPlot* xz = f.views->Chart2();
    xz->replot();
    // Pixel positions are taken after the replot, from the axes' current mapping.
    auto pixel = [xz](double x, double y) {
        return QPoint(int(xz->xAxis->coordToPixel(x)), int(xz->yAxis->coordToPixel(y)));
    };
    // Dragging right and down from (-20, 20) to (20, -20) zooms to about ±20. The bar and
    // ZoomRange keep 80, so the drag changes only the axes.
    drag(xz, pixel(-20, 20), pixel(20, -20));
    QVERIFY(xz->xAxis->range().size() < 50);
    QCOMPARE(f.views->ZoomRange(2), 80);
    QCOMPARE(f.views->scrlZoomXZ()->value(), 80);
    // Dragging leftwards, or a double click, brings the bar's range back.
    drag(xz, pixel(10, -10), pixel(-10, 10));
    // A leftward drag restores the bar's range of ±80 instead of zooming.
    QCOMPARE(xz->xAxis->range(), QCPRange(-80, 80));
    drag(xz, pixel(-20, 20), pixel(20, -20));
    QTest::mouseDClick(xz, Qt::LeftButton, {}, pixel(0, 0));
    QCOMPARE(xz->yAxis->range(), QCPRange(-80, 80));
    // The bar still owns the range.
    drag(xz, pixel(-20, 20), pixel(20, -20));
    // After a drag zoom, moving the bar still sets the range from the bar, here ±30.
    f.views->scrlZoomXZ()->setValue(30);
    QCOMPARE(xz->xAxis->range(), QCPRange(-30, 30));

    // The X-Y view does not zoom by dragging.
    QCustomPlot* xy = f.views->Chart1();
    xy->replot();
    // The X-Y axes stay at ±100 after a drag.
    drag(xy, QPoint(100, 100), QPoint(300, 300));
    QCOMPARE(xy->xAxis->range(), QCPRange(-100, 100));
}

void TestPlotViews::markerUpdateRedrawsOnlyMarkerLayer() {
    TViewsFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    // 200 points make a full replot costly, and the first replot is flushed before the spy starts.
    for (int i = 0; i < 200; ++i)
        f.views->PlotMeasuredPoint(i % 90, i % 70, i % 50);
    QCustomPlot* xy = f.views->Chart1();
    xy->replot();
    QCoreApplication::processEvents();
    QSignalSpy fullReplots(xy, &QCustomPlot::beforeReplot);
    f.views->PlotLiveMarker(true, false, false, false, 3, 4, 5);
    QCoreApplication::processEvents();
    // A marker move emits no beforeReplot, so it is drawn without replotting the whole chart.
    QCOMPARE(fullReplots.count(), 0);
    // Whereas a recorded point redraws the chart (once, however many are added).
    f.views->PlotMeasuredPoint(1, 2, 3);
    f.views->PlotMeasuredPoint(4, 5, 6);
    // Two measured points give exactly one replot, since the redraw waits for the event loop.
    QTRY_COMPARE(fullReplots.count(), 1);
}

void TestPlotViews::renderViews() {
    // Renders every view with a few points, for a look at them, and checks that a
    // recorded point is drawn where the chart maps it.
    TViewsFixture f;
    f.views->PlotMeasuredPoint(10, 20, 30);
    f.views->PlotMeasuredPoint(-45, 35, -20);
    f.views->PlotMeasuredPoint(60, -50, 15);
    f.views->PlotMeasuredPoint(-20, -60, 70);
    f.views->PlotLiveMarker(true, true, true, true, 25, 5, -10);
    f.views->AddPoint(9, -45, 35);
    f.views->AddPoint(9, 10, 20);
    f.views->AddPoint(12, 10, 30, 20);
    f.views->AddPoint(12, -45, -20, 35);
    const QString folder =
        qEnvironmentVariable("TAVLIN_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/views-png");
    QVERIFY(QDir().mkpath(folder));
    const char* const names[] = {"xy", "xz", "yz", "3d"};
    // The expected colour of recorded points in X-Y, X-Z, Y-Z and 3D.
    const QColor recorded[] = {QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 255, 64),
                               QColor(255, 0, 0)};
    for (int c = 1; c <= 4; ++c) {
        QWidget* chart = f.views->Chart(c);
        const QImage image = chart->grab().toImage();
        QVERIFY(
            image.save(folder + QStringLiteral("/views-%1.png").arg(QLatin1String(names[c - 1]))));
        QPointF at;
        if (c == 4) {
            // The 3D view maps the point (60, -50, 15) as (60, 15, -50).
            at = f.views->Chart4()->Projection().project(60, 15, -50).screen;
        } else {
            f.plan(c)->replot();
            // The plan series are sorted, so the last point is the one with the largest value
            // across.
            const double x = f.views->XValue(c, f.views->Count(c) - 1);
            const double y = f.views->YValue(c, f.views->Count(c) - 1);
            at = QPointF(f.plan(c)->xAxis->coordToPixel(x), f.plan(c)->yAxis->coordToPixel(y));
        }
        QVERIFY(showsColourAt(image, at, recorded[c - 1]));
    }
}

void TestPlotViews::doubleClickPicksOnce_data() {
    QTest::addColumn<int>("series");
    QTest::addColumn<bool>("onPoint");
    for (int series = 1; series <= 4; ++series) {
        QTest::addRow("series %d on a point", series) << series << true;
        QTest::addRow("series %d beside the points", series) << series << false;
    }
}

void TestPlotViews::doubleClickPicksOnce() {
    // A double click is at most one pick, in every view; in the views that zoom by
    // dragging, a double click beside the points brings the zoom bar's range back,
    // and one on a point picks it and leaves the zoom alone.
    QFETCH(int, series);
    QFETCH(bool, onPoint);
    TViewsFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    f.views->PlotMeasuredPoint(10, 20, 30);
    f.views->PlotMeasuredPoint(-60, -50, -40);
    QWidget* chart = f.views->Chart(series);
    // Raising the chart puts it in front, so the window's click reaches it.
    chart->raise();
    QPointF pos;
    if (series == 4) {
        pos = f.views->Chart4()->Projection().project(10, 30, 20).screen;
    } else {
        QCustomPlot* plot = f.plan(series);
        // The range is narrowed to ±50 so that a reset to the bar's ±100 can be seen.
        plot->xAxis->setRange(-50, 50);
        plot->yAxis->setRange(-50, 50);
        plot->replot();
        const double stage[] = {10, 20, 30};
        const int across[] = {0, 0, 1};
        const int up[] = {1, 2, 2};
        pos = QPointF(plot->xAxis->coordToPixel(stage[across[series - 1]]),
                      plot->yAxis->coordToPixel(stage[up[series - 1]]));
    }
    if (!onPoint)
        pos += QPointF(25, 25);
    QSignalSpy clicked(f.views, &TPlotViews::SeriesClicked);
    // Through the window, as the windowing system delivers it: press, release,
    // press, release, of which Qt makes press, release, double click, release.
    QWindow* window = f.form->windowHandle();
    const QPoint at = chart->mapTo(f.form.get(), pos.toPoint());
    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    QCOMPARE(clicked.count(), onPoint ? 1 : 0);
    if (series != 4) {
        // X-Y has no drag zoom, so only X-Z and Y-Z reset their range on a double click beside the
        // points.
        const bool zoomReset = series != 1 && !onPoint;
        QCOMPARE(f.plan(series)->xAxis->range(),
                 zoomReset ? QCPRange(-100, 100) : QCPRange(-50, 50));
    }
}

void TestPlotViews::starPointerReadsAsAStar_data() {
    QTest::addColumn<int>("chart");
    QTest::newRow("X-Y") << 1;
    QTest::newRow("X-Z") << 2;
    QTest::newRow("Y-Z") << 3;
}

void TestPlotViews::starPointerReadsAsAStar() {
    // The recorded points' pointer, drawn as the chart draws it on white: on a
    // circle just inside its tips, ink and background must alternate arm by arm,
    // not give one round dot.
    QFETCH(int, chart);
    TViewsFixture f;
    const QCPGraph* recorded = nullptr;
    // The recorded series of a plan is the empty graph with a custom scatter shape, since no point
    // has been plotted yet.
    for (int i = 0; i < f.plan(chart)->graphCount(); ++i) {
        if (f.plan(chart)->graph(i)->data()->isEmpty() &&
            f.plan(chart)->graph(i)->scatterStyle().shape() == QCPScatterStyle::ssCustom)
            recorded = f.plan(chart)->graph(i);
    }
    QVERIFY(recorded);
    const QCPScatterStyle style = recorded->scatterStyle();
    QCOMPARE(style.size(), 7.0);
    // A 21 by 21 white image with the shape centred at 10.5, the middle of pixel 10.
    QImage image(21, 21, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QCPPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, recorded->antialiasedScatters());
        style.applyTo(&painter, recorded->pen());
        style.drawShape(&painter, 10.5, 10.5);
    }
    const QString folder =
        qEnvironmentVariable("TAVLIN_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/views-png");
    QVERIFY(QDir().mkpath(folder));
    image.scaled(image.size() * 12).save(folder + QStringLiteral("/star-%1.png").arg(chart));
    // A sample counts as ink when the darkness summed over red, green and blue exceeds 120.
    const auto ink = [&image](double angle, double radius) {
        const QPoint p(int(std::floor(10.5 + radius * std::cos(angle))),
                       int(std::floor(10.5 + radius * std::sin(angle))));
        const QColor c = image.pixelColor(p);
        return (255 - c.red()) + (255 - c.green()) + (255 - c.blue()) > 120;
    };
    // 180 samples on a circle of radius 2.8. A run starts where ink follows no ink, and at i = 0
    // the previous angle wraps the circle, so a run across angle 0 counts once.
    constexpr int Samples = 180;
    int runs = 0;
    int inked = 0;
    for (int i = 0; i < Samples; ++i) {
        const double angle = 2 * M_PI * i / Samples;
        const double before = 2 * M_PI * (i - 1) / Samples;
        inked += ink(angle, 2.8);
        if (ink(angle, 2.8) && !ink(before, 2.8))
            ++runs;
    }
    // At least five separate arms, and under two thirds of the circle inked, so a round dot fails.
    QVERIFY2(runs >= 5, qPrintable(QStringLiteral("%1 arms").arg(runs)));
    QVERIFY2(inked < Samples * 2 / 3,
             qPrintable(QStringLiteral("%1 of %2 inked").arg(inked).arg(Samples)));
    // And the centre is solid.
    QVERIFY(ink(0, 0));
}

void TestPlotViews::hiddenViewsRedrawWhenShown() {
    // A measured point redraws the front view at once; the views behind it redraw
    // when they are brought to the front, and then show the point.
    TViewsFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    for (int i = 0; i < 50; ++i)
        f.views->PlotMeasuredPoint(i, -i, i / 2.0f);
    QCoreApplication::processEvents();
    std::vector<std::unique_ptr<QSignalSpy>> replots;
    // One spy for each plan; only the plan in front may replot at once.
    for (int c = 1; c <= 3; ++c)
        replots.push_back(std::make_unique<QSignalSpy>(f.plan(c), &QCustomPlot::beforeReplot));
    f.views->PlotMeasuredPoint(60, 10, -50);
    QTRY_COMPARE(replots[0]->count(), 1);
    // A short wait gives the hidden views time to replot, so that their counts of 0 mean
    // something.
    QTest::qWait(50);
    QCOMPARE(replots[1]->count(), 0);
    QCOMPARE(replots[2]->count(), 0);

    // The X-Z button brings X-Z to the front; it replots once, and Y-Z still does not.
    f.views->HandleGraphView(false, true, false, false);
    QTRY_COMPARE(replots[1]->count(), 1);
    QCOMPARE(replots[2]->count(), 0);
    const QImage image = f.plan(2)->grab().toImage();
    const QPointF at(f.plan(2)->xAxis->coordToPixel(60), f.plan(2)->yAxis->coordToPixel(-50));
    // The new point (60, 10, -50) shows in X-Z at (60, -50), in the X-Z colour.
    QVERIFY(showsColourAt(image, at, QColor(255, 255, 0)));
}

QTEST_MAIN(TestPlotViews)
#include "tst_plot_views.moc"
