// The solver's uncertainties for correlated lengths against a Monte Carlo of
// 300 recordings: slow, so outside the default run.

#include "calibrate/StepGaugeSpread.h"

#include <QTest>

class TestCalibrateSpread : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepGaugeWithSharedFace() {
        const auto ratios = Synthetic::stepGaugeSpread(300);
        QVERIFY(ratios);
        for (int i = 0; i < Calibrate::ParameterCount; ++i)
            QVERIFY2((*ratios)[std::size_t(i)] >= 0.9 && (*ratios)[std::size_t(i)] <= 1.1,
                     qPrintable(QStringLiteral("%1: u / spread %2")
                                    .arg(Calibrate::ParameterName(i))
                                    .arg((*ratios)[std::size_t(i)])));
    }
};

QTEST_GUILESS_MAIN(TestCalibrateSpread)
#include "tst_CalibrateSpread.moc"
