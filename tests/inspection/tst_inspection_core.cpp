// The inspection core: alignments recover a part's pose from its features,
// characteristics get their values, U and verdicts by both decision rules,
// and the project section and nominals file read back as written.

#include "InspectionPlate.h"

#include "microstage/inspection/Inspection.h"
#include "microstage/inspection/InspectionFile.h"

#include <QTest>

namespace {

// Lengths in these tests are millimetres, so this is a nanometre; the noise-free checks below
// demand agreement to it, which leaves room only for floating-point rounding.
constexpr double Nanometre = 1e-6; // mm
// Radians per degree; `Skew()` is compared against `3 * Degree`, so the tests treat it as radians.
constexpr double Degree = std::numbers::pi / 180;

// The sources hold raw pointers into `plate`, so the plate must outlive every use of the returned
// value.
TInspectionSources SourcesOf(const TInspectionPlate& plate) {
    TInspectionSources sources;
    sources.features = &plate.features;
    sources.data = plate.data.get();
    return sources;
}

// The 2D alignment "A" in the X-Y plane: L1 gives the X direction and "L1 L2" names two lines
// whose intersection is the origin. The "parallel lines" row below shows this by giving "L1 L1"
// and getting no frame.
TAlignment Edges() {
    return {QStringLiteral("A"),  TAlignmentKind::Plane2D, QStringLiteral("X-Y"),
            QStringLiteral("L1"), QStringLiteral("L1 L2"), {}};
}

// `feature` is the list number: the plate fits L1, L2, C3, C4 and P5 in that order, so 3 is hole A
// and 4 is hole B. `Find` is dereferenced unchecked, so the feature must exist. The fitted point
// is in stage coordinates, and `ToPart` undoes the frame.
Eigen::Vector3d PartOf(const TInspectionPlate& plate, const TPartFrame& frame, int feature) {
    return frame.ToPart(plate.features.Find(feature)->fit.point);
}

} // namespace

// Each `_data` slot feeds rows to the slot of the same name without the suffix; QTest runs that
// slot once per row.
class TestInspectionCore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void alignmentsRecoverThePose();
    void noiseOfOneMicrometre();
    void badSourcesGiveWordsAndNoFrame_data();
    void badSourcesGiveWordsAndNoFrame();
    void verdictsAroundEachLimit_data();
    void verdictsAroundEachLimit();
    void truePosition_data();
    void truePosition();
    void characteristicsFollowTheActiveAlignment();
    void summaryInWords();
    void sectionAndNominalsReadBack();
};

void TestInspectionCore::alignmentsRecoverThePose() {
    // Default pose: turned 3° about the stage's Z, shifted to (12, -7, 0), no noise.
    const TInspectionPlate plate;
    // 2D: edge L1 gives X, the edges' intersection the origin.
    const TFrameOutcome edges = BuildFrame(Edges(), plate.features, *plate.data);
    QVERIFY2(edges.frame, qPrintable(edges.problem));
    QVERIFY(std::abs(edges.frame->Skew() - 3 * Degree) < 1e-9);
    // Edge 1 runs along part y = 0 and edge 2 along part x = 0, so they meet at the part origin,
    // which the pose puts at the offset (12, -7, 0).
    QVERIFY((edges.frame->origin - Eigen::Vector3d(12, -7, 0)).norm() < Nanometre);
    for (const auto& [feature, drawing] :
         {std::pair{3, TInspectionPlate::HoleA}, std::pair{4, TInspectionPlate::HoleB}}) {
        const Eigen::Vector3d part = PartOf(plate, *edges.frame, feature);
        QVERIFY2(
            (part.head<2>() - drawing).norm() < Nanometre,
            qPrintable(QStringLiteral("C%1 at %2 %3").arg(feature).arg(part.x()).arg(part.y())));
    }

    // The same with a hole's centre as origin.
    TAlignment hole = Edges();
    // Moving the origin to hole A's centre (15, 10) should put hole B at (45, 20) − (15, 10) =
    // (30, 10) in the new frame.
    hole.origin = QStringLiteral("C3");
    const TFrameOutcome fromHole = BuildFrame(hole, plate.features, *plate.data);
    QVERIFY(fromHole.frame);
    QVERIFY((PartOf(plate, *fromHole.frame, 4).head<2>() -
             (TInspectionPlate::HoleB - TInspectionPlate::HoleA))
                .norm() < Nanometre);

    // 3-2-1 on a plate tilted by 0.5°: the face gives Z, the edge X, the
    // second edge's point the origin along X.
    const TInspectionPlate tilted(3, {12, -7, 2}, 0, 0.5);
    // 3-2-1 with face P5 as the plane, edge L1 as the line and C3 as the origin. The check at `b`
    // expects hole B at (45 − 15, 20, 0) = (30, 20, 0): C3 fixes the origin only along X, while Y
    // stays on L1 and Z on the face. On a tilted plate the plate fits its circles in the plane of
    // their points rather than in XY.
    TAlignment threeTwoOne{QStringLiteral("B"),  TAlignmentKind::ThreeTwoOne, QStringLiteral("P5"),
                           QStringLiteral("L1"), QStringLiteral("C3"),        {}};
    const TFrameOutcome datums = BuildFrame(threeTwoOne, tilted.features, *tilted.data);
    QVERIFY2(datums.frame, qPrintable(datums.problem));
    // Comparing the whole rotation matrix shows that the 0.5° tilt about the part's X is recovered
    // along with the skew.
    QVERIFY((datums.frame->axes - tilted.pose.axes).norm() < 1e-9);
    const Eigen::Vector3d b = PartOf(tilted, *datums.frame, 4);
    QVERIFY((b - Eigen::Vector3d(TInspectionPlate::HoleB.x() - TInspectionPlate::HoleA.x(),
                                 TInspectionPlate::HoleB.y(), 0))
                .norm() < Nanometre);

    // Best fit of four corners to their nominals.
    TInspectionPlate fitted;
    // A best fit needs no plane, line or origin names, only point numbers paired with nominal part
    // coordinates.
    TAlignment bestFit{QStringLiteral("C"), TAlignmentKind::BestFit, {}, {}, {}, {}};
    // `Record` appends each corner after the 54 points the constructor measured (11 + 7 + 12 + 12
    // + 12), so the corners become points 55 to 58. This is also why `fitted` is not const.
    for (const Eigen::Vector3d& corner : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(60, 0, 0),
                                          Eigen::Vector3d(60, 40, 0), Eigen::Vector3d(0, 40, 0)})
        bestFit.nominals.push_back({fitted.Record(corner), corner});
    const TFrameOutcome best = BuildFrame(bestFit, fitted.features, *fitted.data);
    QVERIFY2(best.frame, qPrintable(best.problem));
    QVERIFY((best.frame->axes - fitted.pose.axes).norm() < 1e-9);
    QVERIFY((best.frame->origin - fitted.pose.origin).norm() < Nanometre);
    // Noise-free corners fit their nominals exactly, so the residual is limited only by rounding.
    QVERIFY(best.frame->residual < Nanometre);
}

void TestInspectionCore::noiseOfOneMicrometre() {
    // A noise of 0.001 mm is a 1 µm standard deviation on each axis. The plate's generator has a
    // fixed seed, so the same scatter comes back on every run.
    const TInspectionPlate plate(3, {12, -7, 0}, 0.001);
    const TFrameOutcome edges = BuildFrame(Edges(), plate.features, *plate.data);
    QVERIFY(edges.frame);
    // Edges of 30 to 50 mm, a micrometre of scatter: a few microradians.
    QVERIFY(std::abs(edges.frame->Skew() - 3 * Degree) < 5e-5);
    QVERIFY((edges.frame->origin - Eigen::Vector3d(12, -7, 0)).norm() < 0.003);
    QVERIFY((PartOf(plate, *edges.frame, 3).head<2>() - TInspectionPlate::HoleA).norm() < 0.004);
    QVERIFY((PartOf(plate, *edges.frame, 4).head<2>() - TInspectionPlate::HoleB).norm() < 0.004);
}

void TestInspectionCore::badSourcesGiveWordsAndNoFrame_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("plane");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("words");
    QTest::addColumn<double>("skew");
    // The kind travels as an int because the row columns are declared as `int`; the test casts it
    // back to `TAlignmentKind`.
    const int twoD = int(TAlignmentKind::Plane2D);
    // Intersecting L1 with itself has no single point, so the origin cannot be built.
    QTest::newRow("parallel lines") << twoD << "X-Y"
                                    << "L1"
                                    << "L1 L1"
                                    << "parallel" << 3.0;
    // This row uses skew 0, so L1 lies along stage X, which points straight out of the Y-Z plane.
    QTest::newRow("line normal to the plane") << twoD << "Y-Z"
                                              << "L1"
                                              << "C3"
                                              << "normal" << 0.0;
    // The plate has only the five features L1 to P5, so L9 names nothing.
    QTest::newRow("deleted line") << twoD << "X-Y"
                                  << "L9"
                                  << "C3"
                                  << "no feature L9" << 3.0;
    // A bare number names a point in the coordinate table, and the plate records only 54 rows.
    QTest::newRow("deleted origin point") << twoD << "X-Y"
                                          << "L1"
                                          << "999"
                                          << "Point 999" << 3.0;
    // A single line is refused as an origin, while a pair of lines such as "L1 L2" is accepted.
    QTest::newRow("origin is a line") << twoD << "X-Y"
                                      << "L1"
                                      << "L2"
                                      << "not a point" << 3.0;
    QTest::newRow("circle as X direction") << twoD << "X-Y"
                                           << "C3"
                                           << "C4"
                                           << "not a line" << 3.0;
    // For 3-2-1 the first source must be a plane; L2 is a line.
    QTest::newRow("3-2-1 without a plane") << int(TAlignmentKind::ThreeTwoOne) << "L2"
                                           << "L1"
                                           << "C3"
                                           << "not a plane" << 3.0;
}

void TestInspectionCore::badSourcesGiveWordsAndNoFrame() {
    QFETCH(int, kind);
    QFETCH(QString, plane);
    QFETCH(QString, line);
    QFETCH(QString, origin);
    QFETCH(QString, words);
    QFETCH(double, skew);
    // Unturned, the edge L1 runs along X: end-on in the Y-Z view.
    const TInspectionPlate plate(skew);
    // The alignment is built from the row's columns, with no nominals.
    const TAlignment alignment{QStringLiteral("A"), TAlignmentKind(kind), plane, line, origin, {}};
    const TFrameOutcome outcome = BuildFrame(alignment, plate.features, *plate.data);
    QVERIFY(!outcome.frame);
    QVERIFY2(outcome.problem.contains(words), qPrintable(outcome.problem));

    // Points in a line leave a best fit open.
    const TFrameOutcome inLine =
        BestFitFrame({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    // Collinear points leave the rotation about their common line free, so no frame comes back.
    // This check runs the same way for every row.
    QVERIFY(!inLine.frame);
    QVERIFY(inLine.problem.contains(QStringLiteral("in a line")));
}

void TestInspectionCore::verdictsAroundEachLimit_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("iso");
    QTest::addColumn<int>("simple");
    // `maybe` is the ISO 14253 outcome when the value lies within U of a limit on either side.
    const int ok = int(TVerdict::Conforms), no = int(TVerdict::DoesNotConform),
              maybe = int(TVerdict::Undecided);
    // 25 +0.010/-0.010 with U = 0.002; NaN for a limit left out.
    const double none = std::nan("");
    // Worked: 25.007 is 0.003 under the upper limit 25.01, more than U = 0.002, so both rules
    // accept it.
    QTest::newRow("upper: inside by more than U") << 25.007 << 24.99 << 25.01 << ok << ok;
    // 25.009 is only 0.001 inside: ISO 14253 cannot decide, while simple acceptance only asks
    // whether the value is within the limits.
    QTest::newRow("upper: inside by less than U") << 25.009 << 24.99 << 25.01 << maybe << ok;
    // 25.011 is 0.001 outside: still within U for ISO 14253, but a plain rejection under simple
    // acceptance.
    QTest::newRow("upper: outside by less than U") << 25.011 << 24.99 << 25.01 << maybe << no;
    QTest::newRow("upper: outside by more than U") << 25.013 << 24.99 << 25.01 << no << no;
    QTest::newRow("lower: inside by more than U") << 24.993 << 24.99 << 25.01 << ok << ok;
    QTest::newRow("lower: inside by less than U") << 24.991 << 24.99 << 25.01 << maybe << ok;
    QTest::newRow("lower: outside by less than U") << 24.989 << 24.99 << 25.01 << maybe << no;
    QTest::newRow("lower: outside by more than U") << 24.987 << 24.99 << 25.01 << no << no;
    // An upper limit alone, as for a form tolerance: 0.0015 is 0.0035 under 0.005, so it conforms;
    // 0.0045 on the next row is only 0.0005 under and is undecided.
    QTest::newRow("upper limit alone, inside") << 0.0015 << none << 0.005 << ok << ok;
    QTest::newRow("upper limit alone, near") << 0.0045 << none << 0.005 << maybe << ok;
    // 9.9 is 0.1 below the lower limit of 10, far more than U.
    QTest::newRow("lower limit alone, beyond U") << 9.9 << 10.0 << none << no << no;
    // A zone narrower than 2U cannot be shown to conform.
    QTest::newRow("zone narrower than 2U") << 25.0 << 24.999 << 25.001 << maybe << ok;
}

void TestInspectionCore::verdictsAroundEachLimit() {
    QFETCH(double, value);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, iso);
    QFETCH(int, simple);
    TLimits limits;
    // Only the limits the row gives are set; the other stays absent in `TLimits`.
    if (!std::isnan(lower))
        limits.lower = lower;
    if (!std::isnan(upper))
        limits.upper = upper;
    // Both rules get the same expanded uncertainty of 0.002 used throughout the rows.
    QCOMPARE(int(Decide(value, 0.002, limits, TDecisionRule::Iso14253)), iso);
    QCOMPARE(int(Decide(value, 0.002, limits, TDecisionRule::SimpleAcceptance)), simple);
}

void TestInspectionCore::truePosition_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("diameter");
    QTest::addColumn<double>("mmc"); // NaN: no bonus
    QTest::addColumn<bool>("pin");
    QTest::addColumn<double>("bonus");
    QTest::addColumn<int>("verdict");
    const double none = std::nan("");
    const int ok = int(TVerdict::Conforms), no = int(TVerdict::DoesNotConform);
    // Nominal (10, 5), zone Ø0.08; 0.03 off in X and 0.04 in Y is Ø0.1.
    QTest::newRow("centred") << 10.0 << 5.0 << 5.03 << none << false << 0.0 << ok;
    // Worked: offsets of 0.03 and 0.04 give a radial 0.05, so the deviation is Ø0.1, over the
    // Ø0.08 zone.
    QTest::newRow("Ø0.1 without bonus") << 10.03 << 5.04 << 5.03 << none << false << 0.0 << no;
    // A hole of 5.03 against an MMC size of 5.0 earns a 0.03 bonus, so the zone grows to 0.11 and
    // Ø0.1 fits.
    QTest::newRow("hole 0.03 over MMC") << 10.03 << 5.04 << 5.03 << 5.0 << false << 0.03 << ok;
    QTest::newRow("hole at MMC") << 10.03 << 5.04 << 5.0 << 5.0 << false << 0.0 << no;
    // A hole smaller than MMC earns no bonus; the bonus is not negative.
    QTest::newRow("hole under MMC") << 10.03 << 5.04 << 4.99 << 5.0 << false << 0.0 << no;
    // A pin's bonus grows as it gets smaller: 5.0 − 4.97 = 0.03, so the zone is 0.11. The next row
    // earns only 0.01, a zone of 0.09, which is less than 0.1.
    QTest::newRow("pin 0.03 under MMC") << 10.03 << 5.04 << 4.97 << 5.0 << true << 0.03 << ok;
    QTest::newRow("pin 0.01 under MMC") << 10.03 << 5.04 << 4.99 << 5.0 << true << 0.01 << no;
}

void TestInspectionCore::truePosition() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, diameter);
    QFETCH(double, mmc);
    QFETCH(bool, pin);
    QFETCH(double, bonus);
    QFETCH(int, verdict);
    TFeatureList features;
    // The circle is built by hand rather than fitted, so its point and diameter are exactly the
    // row's values.
    TFitted circle;
    circle.type = TFeatureType::Circle;
    circle.plane = TCirclePlane::XY;
    circle.point = {x, y, 0};
    circle.direction = Eigen::Vector3d::UnitZ();
    circle.diameter = diameter;
    // With an empty point list the circle is the list's first feature, C1, and it has no measured
    // points behind it.
    AddFeature(features, circle, QString(), QStringLiteral("Given"));
    TTextTable data(4);
    TInspectionSources sources;
    sources.features = &features;
    sources.data = &data;
    // Against C1 with nominal X 10 and, in the eighth slot, Y 5; the 0.08 zone is the upper value
    // and there is no lower. The MMC size is left out until the row supplies one.
    TCharacteristic c{QStringLiteral("1"),
                      TCharacteristicKind::TruePosition,
                      QStringLiteral("C1"),
                      {},
                      10,
                      0.08,
                      std::nullopt,
                      5,
                      std::nullopt,
                      TMaterial::Hole};
    if (!std::isnan(mmc))
        c.mmcSize = mmc;
    if (pin)
        c.material = TMaterial::Pin;
    TInspection inspection;
    // A default frame is passed, and the expected value below treats the circle's point as already
    // in part coordinates.
    const TPartFrame stage;
    const TCharacteristicResult r = inspection.Evaluate(c, sources, &stage);
    QVERIFY(r.value);
    // The value is the zone diameter, twice the radial offset: 2 × hypot(0.03, 0.04) = 0.1.
    QCOMPARE_LE(std::abs(*r.value - 2 * std::hypot(x - 10, y - 5)), 1e-12);
    QCOMPARE_LE(std::abs(r.bonus - bonus), 1e-12);
    // The bonus is added to the 0.08 zone to give the upper limit the verdict is judged against.
    QCOMPARE_LE(std::abs(*r.limits.upper - (0.08 + bonus)), 1e-12);
    // A constructed circle has no points to propagate from: judged on its value.
    QVERIFY(!r.expanded);
    QVERIFY(r.problem.contains(QStringLiteral("U not known")));
    QCOMPARE(int(r.verdict), verdict);
}

void TestInspectionCore::characteristicsFollowTheActiveAlignment() {
    // A micrometre of noise gives each fitted feature scatter, so U can be propagated from its
    // points.
    const TInspectionPlate plate(3, {12, -7, 0}, 0.001);
    TInspectionSources sources = SourcesOf(plate);
    TInspection inspection;
    // Two alignments are stored but none is active yet; the first evaluation relies on that.
    QVERIFY(inspection.SetAlignment(Edges()));
    TAlignment fromHole = Edges();
    fromHole.name = QStringLiteral("A-C3");
    fromHole.origin = QStringLiteral("C3");
    QVERIFY(inspection.SetAlignment(fromHole));
    // A failing QVERIFY inside the lambda returns only from the lambda. QTest still records the
    // failure, and the rest of the test keeps running.
    const auto add = [&](const QString& name, TCharacteristicKind kind, const QString& source,
                         double nominal, const QString& second = {}) {
        QVERIFY(inspection.SetCharacteristic(
            {name, kind, source, second, nominal, 0.02, -0.02, 0, std::nullopt, TMaterial::Hole}));
    };
    // In frame A the origin is the edges' corner, so hole B's nominal X is 45.
    add(QStringLiteral("1"), TCharacteristicKind::PositionX, QStringLiteral("C4"), 45);
    add(QStringLiteral("2"), TCharacteristicKind::Size, QStringLiteral("C4"), 8);
    // Worked: the hole centres are (15, 10) and (45, 20), so the nominal distance is √(30² + 10²)
    // ≈ 31.623.
    add(QStringLiteral("3"), TCharacteristicKind::Distance, QStringLiteral("C3"),
        std::hypot(30.0, 10.0), QStringLiteral("C4"));
    add(QStringLiteral("4"), TCharacteristicKind::Angle, QStringLiteral("L1"), 90,
        QStringLiteral("L2"));
    add(QStringLiteral("5"), TCharacteristicKind::Form, QStringLiteral("L1"), 0);

    // Without an alignment a position has no verdict; the rest do.
    TInspectionState state = inspection.Evaluate(sources);
    QVERIFY(!state.frame);
    QCOMPARE(int(state.results[0].verdict), int(TVerdict::None));
    QVERIFY(state.results[0].problem.contains(QStringLiteral("No part alignment")));
    // Exactly one characteristic, the position, is left without a verdict.
    QCOMPARE(state.summary.noVerdict, 1);

    QVERIFY(inspection.SetActive(QStringLiteral("A")));
    state = inspection.Evaluate(sources);
    QVERIFY(state.frame);
    for (size_t i = 0; i < state.results.size(); ++i) {
        const TCharacteristicResult& r = state.results[i];
        QVERIFY2(r.value && r.expanded, qPrintable(QString::number(i) + u' ' + r.problem));
        // A micrometre's scatter: U of a few micrometres, or of some tens of
        // arc-seconds between edges 30 and 50 mm long.
        const double largest = i == 3 ? 0.03 : 0.01;
        QVERIFY2(*r.expanded > 1e-5 && *r.expanded < largest,
                 qPrintable(QStringLiteral("%1: U %2").arg(i).arg(*r.expanded)));
        QCOMPARE(int(r.verdict), int(TVerdict::Conforms));
    }
    QVERIFY(std::abs(*state.results[0].value - 45) < 0.004);
    QCOMPARE(state.summary.Text(), QStringLiteral("conforms"));

    // Another active alignment re-expresses the position at once.
    QVERIFY(inspection.SetActive(QStringLiteral("A-C3")));
    state = inspection.Evaluate(sources);
    // With the origin on C3, hole B's X is 45 − 15 = 30, which is far outside 45 ± 0.02.
    QVERIFY(std::abs(*state.results[0].value - 30) < 0.004);
    QCOMPARE(int(state.results[0].verdict), int(TVerdict::DoesNotConform));

    // A deleted source gives words and no verdict; nothing else changes.
    add(QStringLiteral("6"), TCharacteristicKind::Size, QStringLiteral("C9"), 5);
    // The C9 size is added last, so its result is `back()`, after the five earlier ones.
    state = inspection.Evaluate(sources);
    QCOMPARE(int(state.results.back().verdict), int(TVerdict::None));
    QVERIFY(state.results.back().problem.contains(QStringLiteral("no feature C9")));
    // Index 1, the size of C4, still gets its value despite the bad source beside it.
    QVERIFY(state.results[1].value);
    // Removing the active alignment also clears the active name.
    QVERIFY(inspection.RemoveAlignment(QStringLiteral("A-C3")));
    QVERIFY(inspection.ActiveName().isEmpty());
}

void TestInspectionCore::summaryInWords() {
    // The fields are read here as: total, not conforming, undecided, no verdict. The cases show
    // the order of precedence: any non-conformance decides the text, then undecided, then a
    // missing verdict.
    QCOMPARE((TPartSummary{3, 0, 0, 0}).Text(), QStringLiteral("conforms"));
    QCOMPARE((TPartSummary{3, 2, 1, 0}).Text(),
             QStringLiteral("does not conform: 2 characteristics"));
    // One characteristic takes the singular, two the plural.
    QCOMPARE((TPartSummary{3, 1, 0, 0}).Text(),
             QStringLiteral("does not conform: 1 characteristic"));
    QCOMPARE((TPartSummary{3, 0, 1, 1}).Text(), QStringLiteral("undecided: 1"));
    QCOMPARE((TPartSummary{3, 0, 0, 1}).Text(),
             QStringLiteral("not judged: 1 characteristic without a verdict"));
    QCOMPARE(int((TPartSummary{3, 0, 0, 1}).Overall()), int(TVerdict::None));
    // A summary with nothing in it reports no characteristics rather than conforming.
    QCOMPARE((TPartSummary{}).Text(), QStringLiteral("no characteristics"));
}

void TestInspectionCore::sectionAndNominalsReadBack() {
    TInspection inspection;
    // An inspection with nothing in it writes no section at all.
    QVERIFY(InspectionFile::SectionLines(inspection).isEmpty());
    // A comma and quotes in the name test that fields are quoted and read back intact.
    TAlignment best{QStringLiteral("Best, \"fit\""), TAlignmentKind::BestFit, {}, {}, {}, {}};
    // 60.000000000000007 and, further on, −0.1/3 only compare equal after read-back if every digit
    // a double needs is written.
    best.nominals = {{1, {0, 0, 0}}, {2, {60.000000000000007, 0.1, 0}}, {3, {0, 40, -0.5}}};
    QVERIFY(inspection.SetAlignment(Edges()));
    QVERIFY(inspection.SetAlignment(best));
    QVERIFY(inspection.SetActive(best.name));
    // The rule is set so the read-back can show that the rule survives the round trip.
    inspection.SetRule(TDecisionRule::SimpleAcceptance);
    // A name with a non-ASCII character and a space must also survive the round trip.
    QVERIFY(inspection.SetCharacteristic({QStringLiteral("Ø A"),
                                          TCharacteristicKind::Size,
                                          QStringLiteral("C3"),
                                          {},
                                          6,
                                          0.012,
                                          -0.004,
                                          0,
                                          std::nullopt,
                                          TMaterial::Hole}));
    // A pin with an MMC size of 7.995, so the optional MMC field is written and read.
    QVERIFY(inspection.SetCharacteristic({QStringLiteral("2"),
                                          TCharacteristicKind::TruePosition,
                                          QStringLiteral("C4"),
                                          {},
                                          45,
                                          0.1,
                                          std::nullopt,
                                          20,
                                          7.995,
                                          TMaterial::Pin}));
    // The source D2 need not exist: parsing checks the fields, not the features.
    QVERIFY(inspection.SetCharacteristic({QStringLiteral("3"),
                                          TCharacteristicKind::Distance,
                                          QStringLiteral("D2"),
                                          {},
                                          30,
                                          std::nullopt,
                                          -0.1 / 3,
                                          0,
                                          std::nullopt,
                                          TMaterial::Hole}));
    const QStringList lines = InspectionFile::SectionLines(inspection);
    // Other sections sit before and after, with CRLF endings, so the parser must find its own
    // section among them.
    const QString afterEnd = QStringLiteral("[Features]\r\nx\r\n[End Features]\r\n") +
                             lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n[Other]\r\n");
    const InspectionFile::TRead read = InspectionFile::ParseSection(afterEnd);
    QCOMPARE(read.badLineCount, 0);
    QCOMPARE(read.inspection.Alignments(), inspection.Alignments());
    QCOMPARE(read.inspection.Characteristics(), inspection.Characteristics());
    QCOMPARE(read.inspection.ActiveName(), best.name);
    QCOMPARE(int(read.inspection.Rule()), int(TDecisionRule::SimpleAcceptance));
    // Writing the read-back inspection gives the same lines, so the format is stable.
    QCOMPARE(InspectionFile::SectionLines(read.inspection), lines);
    // Splitting on the final CRLF leaves an empty string, which is returned along with the other
    // sections' lines.
    QCOMPARE(InspectionFile::LinesOutsideSection(afterEnd.split(QStringLiteral("\r\n"))),
             QStringList({QStringLiteral("[Features]"), QStringLiteral("x"),
                          QStringLiteral("[End Features]"), QStringLiteral("[Other]"), QString()}));

    // Lines that cannot be read are counted and named; the rest loads.
    const InspectionFile::TRead damaged = InspectionFile::ParseSection(
        QStringLiteral("[Inspection]\nRule,Strict\nActive,Z\nAlignment,B,2D,X-Y\n"
                       "Alignment,A,2D,X-Y,L1,L1 L2,\nCharacteristic,1,Size,C3,,six,,,,,\n"
                       "Characteristic,2,Size,C3,,6,0.01,,,,\n[End Inspection]\nRule,Nonsense\n"));
    QCOMPARE(damaged.badLineCount, 4); // not the line after the section
    // Of the two alignments, only A has every field; B ends after its plane.
    QCOMPARE(damaged.inspection.Alignments().size(), size_t(1));
    QCOMPARE(damaged.inspection.Characteristics().size(), size_t(1));
    // "Active,Z" names no stored alignment, so no alignment becomes active.
    QVERIFY(damaged.inspection.ActiveName().isEmpty());
    QVERIFY2(damaged.problems.value(0).startsWith(QStringLiteral("Line 2: \"Strict\"")),
             qPrintable(damaged.problems.join(u' ')));

    // The nominals file: the same rows under a header; a bad row is named.
    const QStringList nominals = InspectionFile::NominalsLines(inspection);
    // The nominals file starts with its header line, followed by one row per characteristic.
    QCOMPARE(nominals.first(), InspectionFile::NominalsHeader());
    const InspectionFile::TRead csv = InspectionFile::ParseNominals(
        (nominals + QStringList{QStringLiteral("4,Roundness,C3,,0,0.01,,,,")}).join(u'\n'));
    // Only characteristics are compared: the nominals file carries no alignments.
    QCOMPARE(csv.inspection.Characteristics(), inspection.Characteristics());
    QCOMPARE(csv.badLineCount, 1);
    QVERIFY2(csv.problems.value(0).startsWith(QStringLiteral("Line 5: \"Roundness\"")),
             qPrintable(csv.problems.value(0)));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestInspectionCore)
#include "tst_inspection_core.moc"
