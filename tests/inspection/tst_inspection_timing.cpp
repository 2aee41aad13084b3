// Re-evaluating a part's characteristics after the active alignment changes:
// what the Inspection window does at each change, so it must not be felt.

#include "InspectionPlate.h"
#include "TimingChecks.h"

#include "microstage/inspection/Inspection.h"

#include <QElapsedTimer>
#include <QTest>

// Times one re-evaluation of 100 characteristics after the active alignment is switched, against a
// 10 ms bound; the first evaluation under the other alignment is not timed.
class TestInspectionTiming : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hundredCharacteristicsAfterAnAlignmentChange();
};

void TestInspectionTiming::hundredCharacteristicsAfterAnAlignmentChange() {
    const TInspectionPlate plate(3, {12, -7, 0}, 0.001);
    TInspectionSources sources;
    sources.features = &plate.features;
    sources.data = plate.data.get();
    TInspection inspection;
    // Alignment A takes its origin from L1 and L2, and B differs only in taking it from C3, so
    // switching between them changes nothing but the origin.
    QVERIFY(inspection.SetAlignment({QStringLiteral("A"),
                                     TAlignmentKind::Plane2D,
                                     QStringLiteral("X-Y"),
                                     QStringLiteral("L1"),
                                     QStringLiteral("L1 L2"),
                                     {}}));
    QVERIFY(inspection.SetAlignment({QStringLiteral("B"),
                                     TAlignmentKind::Plane2D,
                                     QStringLiteral("X-Y"),
                                     QStringLiteral("L1"),
                                     QStringLiteral("C3"),
                                     {}}));
    const TCharacteristicKind kinds[] = {TCharacteristicKind::PositionX,
                                         TCharacteristicKind::PositionY,
                                         TCharacteristicKind::TruePosition,
                                         TCharacteristicKind::Size, TCharacteristicKind::Distance};
    // Kinds cycle with i % 5 and sources alternate, C4 for even i and C3 for odd i; five is odd,
    // so each kind meets both holes, and only Distance also names L1.
    for (int i = 0; i < 100; ++i) {
        const TCharacteristicKind kind = kinds[i % 5];
        QVERIFY(inspection.SetCharacteristic(
            {QString::number(i + 1), kind, i % 2 ? QStringLiteral("C3") : QStringLiteral("C4"),
             kind == TCharacteristicKind::Distance ? QStringLiteral("L1") : QString(), 10, 0.02,
             -0.02, 5, std::nullopt, TMaterial::Hole}));
    }
    QVERIFY(inspection.SetActive(QStringLiteral("A")));
    // Evaluated under A first and untimed, so the timed call measures a change of alignment, not a
    // first evaluation; no characteristic may lack a verdict here.
    const TInspectionState before = inspection.Evaluate(sources);
    QCOMPARE(before.summary.noVerdict, 0);

    QVERIFY(inspection.SetActive(QStringLiteral("B")));
    QElapsedTimer timer;
    timer.start();
    const TInspectionState after = inspection.Evaluate(sources);
    // nsecsElapsed keeps sub-millisecond detail: 2,345,000 ns becomes 2.345 ms.
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    qInfo("100 characteristics re-evaluated after an alignment change: %.3f ms", ms);
    QCOMPARE(after.results.size(), size_t(100));
    // Characteristic "1" is the X position of C4; its value must differ under B, which shows the
    // timed call recomputed rather than giving back the earlier results.
    QVERIFY(after.results[0].value != before.results[0].value);
    TAVLIN_VERIFY_TIMING(ms < 10, qPrintable(QStringLiteral("%1 ms").arg(ms)));
}

QTEST_GUILESS_MAIN(TestInspectionTiming)
#include "tst_inspection_timing.moc"
