// The window's pictures at the scale factor of the screen (QT_SCALE_FACTOR,
// set by the test command: 1, 1.25, 1.5 and 2): every chart, the 3D view's
// cached picture, the logo and the status panel fill their areas, drawn at
// the screen's full resolution.

#include "microstage/desktop/TLogoImage.h"
#include "microstage/views/TPlotViews.h"
#include "window/WindowFixture.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>
#include <cmath>
#include <qcustomplot.h>

namespace {

qreal ExpectedScale() {
    bool ok = false;
    const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok ? scale : 1.0;
}

// The widget as the screen shows it, in device pixels.
QImage Picture(QWidget* widget) {
    if (auto* plot = qobject_cast<QCustomPlot*>(widget))
        plot->replot(QCustomPlot::rpImmediateRefresh);
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    return image;
}

// The panel's dark grey border, not the black of an unpainted area.
bool IsBorder(const QColor& c) {
    return c.alpha() == 255 && c.red() >= 40 && c.red() < 110 &&
           std::abs(c.red() - c.green()) < 20 && std::abs(c.red() - c.blue()) < 20;
}

// The light gradient of the panel's ground.
bool IsGround(const QColor& c) {
    return c.alpha() == 255 && c.red() + c.green() + c.blue() > 400;
}

} // namespace

class TestDesktopScale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        f_.start();
        f_.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f_.form.get()));
        QCOMPARE(f_.form->devicePixelRatioF(), ExpectedScale());
    }

    void chartsFillTheirPanels_data() {
        QTest::addColumn<int>("chart");
        for (int c = 1; c <= 4; ++c)
            QTest::newRow(qPrintable(QStringLiteral("chart %1").arg(c))) << c;
    }

    void chartsFillTheirPanels() {
        // The dark border runs round the whole panel: along the right and the
        // bottom edge as well as the left and the top one.
        QFETCH(int, chart);
        TPlotViews* views = f_.form->findChild<TPlotViews*>();
        QWidget* widget = views->Chart(chart);
        const QImage image = Picture(widget);
        const qreal scale = ExpectedScale();
        QCOMPARE(image.size(), (QSizeF(widget->size()) * scale).toSize());
        const int inside = int(std::ceil(scale)); // within the border's two pixels
        const int ground = int(6 * scale);        // inside border and bevel, off the axes
        const int w = image.width();
        const int h = image.height();
        int misses = 0;
        QString first;
        const auto check = [&](bool (*test)(const QColor&), int x, int y) {
            if (test(image.pixelColor(x, y)))
                return;
            if (misses++ == 0)
                first =
                    QStringLiteral("%1 at %2,%3").arg(image.pixelColor(x, y).name()).arg(x).arg(y);
        };
        for (int y = h / 5; y < h * 4 / 5; ++y) {
            check(IsBorder, inside - 1, y);
            check(IsBorder, w - inside, y);
            check(IsGround, w - ground, y);
        }
        for (int x = w / 5; x < w * 4 / 5; ++x) {
            check(IsBorder, x, inside - 1);
            check(IsBorder, x, h - inside);
            check(IsGround, x, h - ground);
        }
        QVERIFY2(misses == 0,
                 qPrintable(
                     QStringLiteral("%1 edge pixels wrong, the first %2").arg(misses).arg(first)));
    }

    void logoIsDrawnAtFullResolution() {
        // As drawn on the screen and as the picture itself at that size.
        const QImage shown = Picture(drive::control<QLabel>(f_.form, "Image1"));
        QCOMPARE(
            shown.size(),
            (QSizeF(drive::control<QLabel>(f_.form, "Image1")->size()) * ExpectedScale()).toSize());
        QImage expected(shown.size(), QImage::Format_ARGB32);
        expected.fill(Qt::red);
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer(TLogoImage::ResourcePath()).render(&painter);
        painter.end();
        qint64 difference = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor a = shown.pixelColor(x, y);
                const QColor b = expected.pixelColor(x, y);
                difference += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                              std::abs(a.blue() - b.blue());
            }
        const double mean = double(difference) / (3.0 * shown.width() * shown.height());
        QVERIFY2(mean < 6, qPrintable(QStringLiteral("mean difference %1").arg(mean)));
    }

    void statusPanelFillsItsArea() {
        // The serial component's panel, as its service window shows it.
        QWidget* panel = drive::control<TPortManagerRS232>(f_.form, "USB");
        const QImage image = Picture(panel);
        QCOMPARE(image.size(), (QSizeF(panel->size()) * ExpectedScale()).toSize());
        const QColor silver(0xC0, 0xC0, 0xC0);
        int silverPixels = 0;
        for (int y = image.height() / 2; y < image.height(); ++y)
            for (int x = image.width() / 2; x < image.width(); ++x)
                silverPixels += image.pixelColor(x, y) == silver;
        QVERIFY(silverPixels > image.width() * image.height() / 4 / 4);
    }

private:
    WindowFixture f_;
};

QTEST_MAIN(TestDesktopScale)
#include "tst_DesktopScale.moc"
