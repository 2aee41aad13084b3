// Pictures of the four views at the size shown and larger, as PNG, SVG and PDF;
// "Fit all" bringing points beyond -100..100 into sight and reach; turning the
// 3D view with the mouse and zooming it with the wheel.

#include "report/ReadBack.h"
#include "views/ViewsFixture.h"

#include "microstage/views/T3DChart.h"
#include "microstage/views/TPlanChart.h"
#include "microstage/views/TPlotViews.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSvgGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void Drag(QWidget* widget, QPoint from, QPoint to) {
    SendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void Wheel(QWidget* widget, int notches) {
    const QPointF pos(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestViewExports : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TViewsFixture> f_;
    TPlotViews* views_ = nullptr;

    TPlanChart* plan(int chart) { return static_cast<TPlanChart*>(views_->Chart(chart)); }
    // Whether a click at the point's place in the plan view finds it.
    bool pickable(int chart, double a, double b) {
        TPlanChart* plot = plan(chart);
        plot->replot();
        QCPGraph* graph = nullptr;
        int index = -1;
        const QPointF at(plot->xAxis->coordToPixel(a), plot->yAxis->coordToPixel(b));
        return plot->xAxis->range().contains(a) && plot->yAxis->range().contains(b) &&
               plot->pointAt(at, &graph, &index) && graph->data()->at(index)->key == a;
    }
    bool pickable3D(double x, double y, double z) {
        const T3DChart* chart = views_->Chart4();
        if (!chart->Projection().contains(x, z, y))
            return false;
        int series = -1, index = -1;
        return chart->HitTest(chart->Projection().project(x, z, y).screen, &series, &index) &&
               series == 0 && chart->XValue(0, index) == x;
    }

private Q_SLOTS:
    void init();
    void cleanup() { f_.reset(); }

    void pictures_data();
    void pictures();
    void pictureFailure();
    void fitAll();
    void orbitByDragging();
    void wheelZoom();
    void wheelMovesZoomBar();
    void drawingsForReport_data();
    void drawingsForReport();
};

void TestViewExports::init() {
    f_ = std::make_unique<TViewsFixture>();
    views_ = f_->views;
    // Shown, so that the charts get their resize events as in the window.
    f_->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f_->form.get()));
}

void TestViewExports::pictures_data() {
    QTest::addColumn<int>("view");
    QTest::addColumn<PictureFormat>("format");
    QTest::addColumn<double>("scale");
    for (int view = 1; view <= 4; ++view) {
        const QByteArray name = "view " + QByteArray::number(view);
        QTest::newRow(QByteArray(name + " png as shown").constData())
            << view << PictureFormat::Png << 1.0;
        QTest::newRow(QByteArray(name + " png x3").constData())
            << view << PictureFormat::Png << 3.0;
        QTest::newRow(QByteArray(name + " svg").constData()) << view << PictureFormat::Svg << 1.0;
        QTest::newRow(QByteArray(name + " pdf").constData()) << view << PictureFormat::Pdf << 1.0;
    }
}

void TestViewExports::pictures() {
    QFETCH(int, view);
    QFETCH(PictureFormat, format);
    QFETCH(double, scale);
    views_->PlotMeasuredPoint(10, 20, 30);
    QTemporaryDir dir;
    const QString path = dir.filePath("view" + ViewPicture::Suffix(format));
    QString error;
    QVERIFY2(views_->SavePicture(view, path, format, scale, error), qPrintable(error));
    const QSize shown = views_->Chart(view)->size();
    QCOMPARE(shown, QSize(views_->ChartWidth(), views_->ChartHeight()));

    switch (format) {
    case PictureFormat::Png: {
        const QImage image(path);
        QCOMPARE(image.size(), shown * scale);
        // The panel fills the picture: its middle is neither empty nor transparent.
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 255);
        QCOMPARE(views_->Picture(view, scale).size(), shown * scale);
        break;
    }
    case PictureFormat::Svg: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), QStringLiteral("svg"));
        QCOMPARE(xml.attributes().value("viewBox").toString(),
                 QString("0 0 %1 %2").arg(shown.width()).arg(shown.height()));
        int texts = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text")
                ++texts;
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY2(texts > 5, "axis labels are written as text");
        break;
    }
    case PictureFormat::Pdf: {
        const auto info = ReadBack::Info(path, error);
        QVERIFY2(info, qPrintable(error));
        QCOMPARE(info->pages, 1);
        QCOMPARE(info->pageSize.toSize(), shown);
        const auto text = ReadBack::Text(path, error);
        QVERIFY2(text, qPrintable(error));
        QVERIFY2(text->contains(view == 4 ? "3D View" : "Plane"), qPrintable(*text));
        break;
    }
    }
}

void TestViewExports::pictureFailure() {
    QTemporaryDir dir;
    for (int view : {1, 4}) {
        for (PictureFormat format : {PictureFormat::Png, PictureFormat::Svg, PictureFormat::Pdf}) {
            const QString path = dir.filePath("missing/view" + ViewPicture::Suffix(format));
            QString error;
            QVERIFY(!views_->SavePicture(view, path, format, 1, error));
            QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
            QVERIFY(!QFile::exists(path));
        }
    }
}

void TestViewExports::fitAll() {
    // No points: the ranges stay.
    views_->FitAll();
    QCOMPARE(views_->Chart1()->xAxis->range(), QCPRange(-100, 100));
    QCOMPARE(views_->Chart4()->AxisMax(T3DChart::DepthAxis), 100.0);

    views_->PlotMeasuredPoint(149.4f, 10, -119.6f);
    views_->PlotMeasuredPoint(-20, 5, 3);
    QVERIFY(!pickable(1, 149.4f, 10));
    QVERIFY(!pickable3D(149.4f, 10, -119.6f));

    views_->FitAll();
    QVERIFY(pickable(1, 149.4f, 10));
    QVERIFY(pickable(2, 149.4f, -119.6f));
    QVERIFY(pickable(3, 10, -119.6f));
    QVERIFY(pickable(1, -20, 5));
    QVERIFY(pickable3D(149.4f, 10, -119.6f));
    QVERIFY(pickable3D(-20, 5, 3));
    // A margin around the points, one span on both axes.
    const QCPRange x = views_->Chart2()->xAxis->range();
    const QCPRange z = views_->Chart2()->yAxis->range();
    QVERIFY(x.lower < -20 && x.upper > 149.4);
    QVERIFY(z.lower < -119.6 && z.upper > 3);
    QCOMPARE(x.size(), z.size());
    QVERIFY(x.size() < (149.4 + 20) * 1.2);

    // Moving a zoom bar gives its chart the bar's range again; the others stay.
    views_->scrlZoomXY()->setValue(50);
    QCOMPARE(views_->Chart1()->xAxis->range(), QCPRange(-50, 50));
    QCOMPARE(views_->Chart1()->yAxis->range(), QCPRange(-50, 50));
    QCOMPARE(views_->Chart2()->xAxis->range(), x);
    views_->scrlZoom3D()->setValue(100);
    views_->scrlZoom3D()->setValue(99);
    QCOMPARE(views_->Chart4()->AxisMin(T3DChart::BottomAxis), -99.0);
    QVERIFY(!pickable3D(149.4f, 10, -119.6f));
}

void TestViewExports::orbitByDragging() {
    views_->PlotMeasuredPoint(0, 0, 0);
    T3DChart* chart = views_->Chart4();
    const QPoint onPoint = chart->Projection().project(0, 0, 0).screen.toPoint();
    QSignalSpy clicks(chart, &T3DChart::SeriesClicked);

    // A drag that starts on a point turns the view and picks nothing.
    Drag(chart, onPoint, onPoint + QPoint(40, 20));
    QCOMPARE(chart->Rotation(), 301 + 20);
    QCOMPARE(chart->Elevation(), 344 - 10);
    QCOMPARE(views_->scrlRotate3D()->value(), chart->Rotation());
    QCOMPARE(views_->scrlElevate3D()->value(), chart->Elevation());
    QCOMPARE(clicks.count(), 0);

    // Round the circle: the angles stay within the bars' 0..360.
    Drag(chart, QPoint(100, 100), QPoint(100 + 2 * 60, 100 + 2 * 60));
    QCOMPARE(chart->Rotation(), (321 + 60) % 360);
    QCOMPARE(chart->Elevation(), 334 - 60);
    QCOMPARE(views_->scrlRotate3D()->value(), 21);

    // A click (within the slop) on the point still picks it.
    const QPoint moved = chart->Projection().project(0, 0, 0).screen.toPoint();
    SendMouse(chart, QEvent::MouseButtonPress, moved, Qt::LeftButton, Qt::LeftButton);
    SendMouse(chart, QEvent::MouseMove, moved + QPoint(1, 1), Qt::NoButton, Qt::LeftButton);
    SendMouse(chart, QEvent::MouseButtonRelease, moved + QPoint(1, 1), Qt::LeftButton,
              Qt::NoButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(chart->Rotation(), 21);
}

void TestViewExports::wheelZoom() {
    views_->PlotMeasuredPoint(50, -40, 30);
    T3DChart* chart = views_->Chart4();
    const double before = chart->Projection().project(100, 0, 0).screen.x() -
                          chart->Projection().project(-100, 0, 0).screen.x();
    Wheel(chart, 1);
    QCOMPARE(chart->View().zoom, 77);
    const double after = chart->Projection().project(100, 0, 0).screen.x() -
                         chart->Projection().project(-100, 0, 0).screen.x();
    QVERIFY2(after > before * 1.05, qPrintable(QString("%1 -> %2").arg(before).arg(after)));
    QVERIFY(pickable3D(50, -40, 30));
    Wheel(chart, -1);
    QCOMPARE(chart->View().zoom, 70);
    for (int i = 0; i < 40; ++i)
        Wheel(chart, -1);
    QCOMPARE(chart->View().zoom, T3DChart::MinZoom);
    for (int i = 0; i < 60; ++i)
        Wheel(chart, 1);
    QCOMPARE(chart->View().zoom, T3DChart::MaxZoom);
    // "Fit all" brings the first zoom back.
    views_->FitAll();
    QCOMPARE(chart->View().zoom, 70);
}

// The "Zoom 3D" bar follows the wheel: it shows the range that looks the same
// at the first zoom, and moving it from there sets that range without a jump.
void TestViewExports::wheelMovesZoomBar() {
    T3DChart* chart = views_->Chart4();
    QScrollBar* bar = views_->scrlZoom3D();
    QCOMPARE(bar->value(), 100);
    Wheel(chart, 1); // zoom 70 -> 77
    QCOMPARE(bar->value(), 91);
    QCOMPARE(views_->ZoomRange(4), 100); // the axes keep their range
    Wheel(chart, 3);
    QVERIFY2(bar->value() < 91, qPrintable(QString::number(bar->value())));
    const int shown = bar->value();
    const double scale = chart->Projection().project(100, 0, 0).screen.x() -
                         chart->Projection().project(-100, 0, 0).screen.x();
    bar->setValue(shown - 1);
    QCOMPARE(views_->ZoomRange(4), shown - 1);
    QCOMPARE(chart->View().zoom, T3DView().zoom);
    const double after = chart->Projection().project(100, 0, 0).screen.x() -
                         chart->Projection().project(-100, 0, 0).screen.x();
    // One step further in, not back out to where the bar last set the range.
    QVERIFY2(after > scale && after < scale * 1.2,
             qPrintable(QString("%1 -> %2").arg(scale).arg(after)));
    // Far out, the bar stops at its end.
    for (int i = 0; i < 40; ++i)
        Wheel(chart, -1);
    QCOMPARE(bar->value(), 100);
}

void TestViewExports::drawingsForReport_data() {
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("markerPattern");
    // The plan views' marker: a cross of a 2-pixel pen in the title's blue.
    const QString planMarker = QStringLiteral("stroke=\"#0000a0\"[^>]*stroke-width=\"2\"");
    QTest::newRow("X-Y") << 1 << planMarker;
    QTest::newRow("X-Z") << 2 << planMarker;
    QTest::newRow("Y-Z") << 3 << planMarker;
    QTest::newRow("3D") << 4 << "#0060ff";
}

// The report's drawing of a view: vectors only (no bitmap, so sharp at any
// zoom), the point numbers beside the points, and no live marker, which the
// picture of the view as shown does have.
void TestViewExports::drawingsForReport() {
    QFETCH(int, view);
    QFETCH(QString, markerPattern);
    views_->PlotMeasuredPoint(50, -40, 30);
    views_->PlotMeasuredPoint(-20, 10, -60);
    views_->PlotLiveMarker(true, true, true, true, 10, 20, 30);
    const QByteArray drawing =
        views_->Drawing(view, {{QStringLiteral("17"), 50, -40, 30},
                               {QStringLiteral("18"), -20, 10, -60},
                               {QStringLiteral("99"), 900, 900, 900}}); // outside: left out
    // Played onto an SVG generator, to look into what it draws.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        QSvgGenerator generator;
        generator.setOutputDevice(&out);
        generator.setSize(views_->Chart(view)->size());
        QPainter painter(&generator);
        painter.drawPicture(0, 0, ViewPicture::FromDrawing(drawing));
    }
    const QByteArray svg = out.data();
    QVERIFY(svg.startsWith("<?xml"));
    QVERIFY(!svg.contains("<image"));
    QVERIFY(svg.contains(">17<"));
    QVERIFY(svg.contains(">18<"));
    QVERIFY(!svg.contains(">99<"));
    const QRegularExpression marker(markerPattern);
    QVERIFY2(!QString::fromUtf8(svg).contains(marker), "live marker drawn");

    QTemporaryDir dir;
    QString error;
    QVERIFY2(views_->SavePicture(view, dir.filePath("shown.svg"), PictureFormat::Svg, 1, error),
             qPrintable(error));
    QFile shown(dir.filePath("shown.svg"));
    QVERIFY(shown.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(shown.readAll()).contains(marker));
    QCOMPARE(views_->Drawing(5, {}), QByteArray());
}

QTEST_MAIN(TestViewExports)
#include "tst_view_exports.moc"
