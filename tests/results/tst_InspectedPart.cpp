// The bridge from an inspection to a stored part: every kind of
// characteristic keeps its nominal, signed tolerances (a limit left open as
// an infinite one), value, U, verdict and rule; one without a value is left
// out and named; the record stores and reads back as made.

#include "inspection/InspectionPlate.h"

#include "microstage/results/InspectedPart.h"
#include "microstage/results/ResultsStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Results;
using Stored = Results::TCharacteristicResult;

namespace {

// An infinite limit, the form an open tolerance is expected to take once stored; eachKind compares
// it with == because a difference against infinity is never below any bound.
constexpr double Open = std::numeric_limits<double>::infinity();
// The allowance for comparing stored limits with the limits the verdict used; it covers rounding
// only, far smaller than the 2e-3 kept for values that carry the plate's noise.
constexpr double Tiny = 1e-12;

// Data rows can only hold doubles, so a NaN cell stands for "not given" and becomes an empty
// optional; every other value, zero included, is passed on as given.
std::optional<double> Given(double value) {
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

} // namespace

// Checks InspectedCharacteristics and CharacteristicsWithoutValue against a real evaluation of the
// plate, and one record's round trip through an SQLite results store.
class TestInspectedPart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachKind_data();
    void eachKind();
    void withoutValueLeftOutAndNamed();
    void storesAndReadsBack();

private:
    // The plate measured with a micrometre of noise, aligned on its edges.
    struct Inspected {
        TInspectionPlate plate{3, {12, -7, 0}, 0.001};
        TInspection inspection;
        TInspectionState state;
        // The sources only point at the plate's features and data, so the plate keeps ownership
        // and must outlive the evaluation; the returned state replaces the old one whole, earlier
        // results included.
        void Evaluate() {
            TInspectionSources sources;
            sources.features = &plate.features;
            sources.data = plate.data.get();
            state = inspection.Evaluate(sources);
        }
    };
    // A Plane2D alignment named "A"; eachKind sets it and makes it active before adding its
    // characteristic, while the other two tests evaluate with no alignment set.
    static TAlignment Edges() {
        return {QStringLiteral("A"),  TAlignmentKind::Plane2D, QStringLiteral("X-Y"),
                QStringLiteral("L1"), QStringLiteral("L1 L2"), {}};
    }
};

// One row per kind and case; NaN in upper, lower or mmc means "none" through Given, and the stored
// columns hold what InspectedCharacteristics must produce for that row.
void TestInspectedPart::eachKind_data() {
    const double n = std::nan("");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("second");
    QTest::addColumn<double>("nominal");
    QTest::addColumn<double>("upper"); // NaN: none
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("mmc");
    QTest::addColumn<int>("rule");
    // What is stored: the nominal the value is against, and the zone as
    // deviations from it (a true position's bonus added by the inspection).
    QTest::addColumn<double>("storedNominal");
    QTest::addColumn<double>("storedLower");
    QTest::addColumn<double>("storedUpper");

    // The rule travels as an int because the column is an int; eachKind turns it back with
    // TDecisionRule(rule).
    const int iso = int(TDecisionRule::Iso14253), simple = int(TDecisionRule::SimpleAcceptance);
    QTest::newRow("size") << int(TCharacteristicKind::Size) << "C4"
                          << "" << 8.0 << 0.02 << -0.01 << n << iso << 8.0 << -0.01 << 0.02;
    QTest::newRow("size, simple acceptance")
        << int(TCharacteristicKind::Size) << "C3"
        << "" << 6.0 << 0.02 << -0.02 << n << simple << 6.0 << -0.02 << 0.02;
    // Only the upper tolerance is given, so the stored zone is open below: from minus infinity up
    // to 8.0 + 0.02.
    QTest::newRow("size, upper limit only")
        << int(TCharacteristicKind::Size) << "C4"
        << "" << 8.0 << 0.02 << n << n << iso << 8.0 << -Open << 0.02;
    // With neither limit both stored tolerances are infinite, and eachKind then also requires that
    // the inspection gave TVerdict::None.
    QTest::newRow("size, no limits (no verdict)")
        << int(TCharacteristicKind::Size) << "C4"
        << "" << 8.0 << n << n << n << iso << 8.0 << -Open << Open;
    QTest::newRow("position X") << int(TCharacteristicKind::PositionX) << "C4"
                                << "" << 45.0 << 0.03 << -0.03 << n << iso << 45.0 << -0.03 << 0.03;
    QTest::newRow("position Y") << int(TCharacteristicKind::PositionY) << "C3"
                                << "" << 10.0 << 0.03 << -0.03 << n << iso << 10.0 << -0.03 << 0.03;
    // The nominal reaches the stored record unchanged, so the same hypot expression is the
    // expected stored nominal.
    QTest::newRow("distance") << int(TCharacteristicKind::Distance) << "C3"
                              << "C4" << std::hypot(30.0, 10.0) << 0.02 << -0.02 << n << iso
                              << std::hypot(30.0, 10.0) << -0.02 << 0.02;
    QTest::newRow("angle") << int(TCharacteristicKind::Angle) << "L1"
                           << "L2" << 90.0 << 0.1 << -0.1 << n << iso << 90.0 << -0.1 << 0.1;
    QTest::newRow("form") << int(TCharacteristicKind::Form) << "L1"
                          << "" << 0.0 << 0.01 << n << n << iso << 0.0 << -Open << 0.01;
    // The nominal position is (45, 20); the value is the zone diameter the
    // centre needs, so its nominal is 0.
    QTest::newRow("true position") << int(TCharacteristicKind::TruePosition) << "C4"
                                   << "" << 45.0 << 0.05 << n << n << iso << 0.0 << -Open << 0.05;
    // With a maximum material size of 7.9 on a hole, the upper deviation is expected to grow by
    // the measured size above 7.9: about 0.05 + 0.1 = 0.15, checked within 2e-3 because the size
    // carries the plate's noise.
    QTest::newRow("true position at maximum material")
        << int(TCharacteristicKind::TruePosition) << "C4"
        << "" << 45.0 << 0.05 << n << 7.9 << iso << 0.0 << -Open
        << 0.05 + (8 - 7.9); // the hole's bonus: its size above 7.9
}

void TestInspectedPart::eachKind() {
    QFETCH(int, kind);
    QFETCH(QString, source);
    QFETCH(QString, second);
    QFETCH(double, nominal);
    QFETCH(double, upper);
    QFETCH(double, lower);
    QFETCH(double, mmc);
    QFETCH(int, rule);
    QFETCH(double, storedNominal);
    QFETCH(double, storedLower);
    QFETCH(double, storedUpper);

    // A fresh plate, inspection and state for each row, so no row sees another's characteristics
    // or results.
    Inspected part;
    // Alignment and active alignment must be in place before Evaluate; QVERIFY stops the row if
    // either is refused.
    QVERIFY(part.inspection.SetAlignment(Edges()));
    QVERIFY(part.inspection.SetActive(QStringLiteral("A")));
    part.inspection.SetRule(TDecisionRule(rule));
    TCharacteristic c{QStringLiteral("7 Ø B"),
                      TCharacteristicKind(kind),
                      source,
                      second,
                      nominal,
                      Given(upper),
                      Given(lower),
                      20,
                      Given(mmc),
                      TMaterial::Hole};
    // Upper, lower and mmc go through Given, so the NaN cells of the row arrive as empty
    // optionals.
    QVERIFY(part.inspection.SetCharacteristic(c));
    part.Evaluate();
    QCOMPARE(part.state.results.size(), std::size_t(1));
    const ::TCharacteristicResult& r = part.state.results.front();
    // A result without a value would be left out of the stored list, so the row stops here with
    // the inspection's own problem text.
    QVERIFY2(r.value, qPrintable(r.problem));

    const QList<Stored> stored = InspectedCharacteristics(part.inspection, part.state);
    QCOMPARE(stored.size(), 1);
    const Stored& s = stored.front();
    QCOMPARE(s.name, c.name);
    QCOMPARE(s.kind, CharacteristicKindName(c.kind));
    // Compared exactly: for a true position the stored nominal is 0 even though the
    // characteristic's nominal is 45.
    QCOMPARE(s.nominal, storedNominal);
    // A true position's bonus comes from the measured size: within the noise.
    QVERIFY2(std::isinf(storedLower) ? s.lowerTolerance == storedLower
                                     : std::abs(s.lowerTolerance - storedLower) < 2e-3,
             qPrintable(QString::number(s.lowerTolerance)));
    QVERIFY2(std::isinf(storedUpper) ? s.upperTolerance == storedUpper
                                     : std::abs(s.upperTolerance - storedUpper) < 2e-3,
             qPrintable(QString::number(s.upperTolerance)));
    QCOMPARE(s.value, *r.value);
    // The verdict the inspection gave; no verdict (no limits) is undecided.
    const Verdict expected = r.verdict == TVerdict::Conforms         ? Verdict::Conforms
                             : r.verdict == TVerdict::DoesNotConform ? Verdict::DoesNotConform
                                                                     : Verdict::Undecided;
    QCOMPARE(s.verdict, expected);
    if (std::isinf(storedLower) && std::isinf(storedUpper))
        QCOMPARE(r.verdict, TVerdict::None);
    // With U known the stored uncertainty and rule come from the inspection; without it the
    // uncertainty is 0 and the rule text says U is not known.
    if (r.expanded) {
        QCOMPARE(s.uncertainty, *r.expanded);
        QVERIFY(s.uncertainty > 0);
        QCOMPARE(s.decisionRule, DecisionRuleName(TDecisionRule(rule)));
    } else {
        QCOMPARE(s.uncertainty, 0.0);
        QCOMPARE(s.decisionRule, QStringLiteral("Simple acceptance (U not known)"));
    }
    // The limits stored are the ones the verdict was made against.
    if (r.limits.upper)
        QVERIFY(std::abs(s.upperLimit() - *r.limits.upper) < Tiny);
    // Checked only when the inspection had that limit; an open side has no limit to compare.
    if (r.limits.lower)
        QVERIFY(std::abs(s.lowerLimit() - *r.limits.lower) < Tiny);
}

void TestInspectedPart::withoutValueLeftOutAndNamed() {
    Inspected part;
    // Adds a size characteristic of nominal 8 with ±0.02 on the given source; a QVERIFY failure
    // inside the lambda returns from the lambda only, the failure still being recorded.
    const auto add = [&](const QString& name, const QString& source) {
        QVERIFY(part.inspection.SetCharacteristic({name,
                                                   TCharacteristicKind::Size,
                                                   source,
                                                   {},
                                                   8,
                                                   0.02,
                                                   -0.02,
                                                   0,
                                                   std::nullopt,
                                                   TMaterial::Hole}));
    };
    add(QStringLiteral("1"), QStringLiteral("C4"));
    add(QStringLiteral("2"), QStringLiteral("C9")); // no such feature
    add(QStringLiteral("3"), QStringLiteral("C3"));
    add(QStringLiteral("4"), QStringLiteral("99")); // no such point
    part.Evaluate();
    const QList<Stored> stored = InspectedCharacteristics(part.inspection, part.state);
    // Only "1" and "3" have a feature to measure, and the stored list keeps the order in which the
    // characteristics were set.
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[0].name, QStringLiteral("1"));
    QCOMPARE(stored[1].name, QStringLiteral("3"));
    // The names without a value come in the same order the characteristics were set.
    QCOMPARE(CharacteristicsWithoutValue(part.inspection, part.state),
             (QStringList{QStringLiteral("2"), QStringLiteral("4")}));
    // An evaluation older than the characteristics gives no values to take.
    part.state = {};
    QVERIFY(InspectedCharacteristics(part.inspection, part.state).isEmpty());
    // With an empty state every one of the four characteristics counts as having no value.
    QCOMPARE(CharacteristicsWithoutValue(part.inspection, part.state).size(), 4);
}

void TestInspectedPart::storesAndReadsBack() {
    Inspected part;
    // A size with only an upper tolerance, so its lower tolerance is stored open.
    QVERIFY(part.inspection.SetCharacteristic({QStringLiteral("1"),
                                               TCharacteristicKind::Size,
                                               QStringLiteral("C4"),
                                               {},
                                               8,
                                               0.02,
                                               std::nullopt,
                                               0,
                                               std::nullopt,
                                               TMaterial::Hole}));
    // A form with only an upper tolerance; its open lower side is what the last check reads back.
    QVERIFY(part.inspection.SetCharacteristic({QStringLiteral("2"),
                                               TCharacteristicKind::Form,
                                               QStringLiteral("L1"),
                                               {},
                                               0,
                                               0.01,
                                               std::nullopt,
                                               0,
                                               std::nullopt,
                                               TMaterial::Hole}));
    part.Evaluate();
    TPartRecord record = StartPart(QString(), QString(), QStringLiteral("SN-1"));
    record.characteristics = InspectedCharacteristics(part.inspection, part.state);
    // FinishPart comes after the characteristics are in the record, and the size check after it
    // shows both are still there.
    FinishPart(record, {}, QStringLiteral("none"));
    QCOMPARE(record.characteristics.size(), 2);

    // The directory and the SQLite file in it are removed when the test returns.
    QTemporaryDir folder;
    TConnectionSettings settings;
    settings.file = folder.filePath(QStringLiteral("results.sqlite"));
    TResultsStore store(settings);
    QVERIFY2(store.open(), qPrintable(store.error()));
    // The file is new, so the first store must be Stored rather than AlreadyStored.
    QCOMPARE(store.storePart(record), TResultsStore::Outcome::Stored);
    TPartRecord loaded;
    QVERIFY(store.loadPart(record.key, loaded));
    // Compares the whole record, characteristics included, as loaded against as made.
    QCOMPARE(loaded, record);
    // Index 1 is the form characteristic: its infinite lower tolerance must come back from the
    // database as exactly minus infinity.
    QCOMPARE(loaded.characteristics[1].lowerTolerance, -Open);
}

QTEST_GUILESS_MAIN(TestInspectedPart)
#include "tst_InspectedPart.moc"
