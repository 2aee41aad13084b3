// What ties a program to the inspection: the alignment and characteristic
// steps carried over to the next part's point numbers and features, teaching
// by watching the features and the inspection change, and a batch report's
// file name.

#include "microstage/features/FeatureTable.h"
#include "microstage/program/InspectionSteps.h"
#include "microstage/program/TTeachWatch.h"

#include <QDate>
#include <QTest>

using namespace Program;

namespace {

// A part frame that converts nothing, returning nullopt in both directions. teachesByWatching
// needs one to construct its TProgramRecorder.
class NoFrame : public IPartFrame {
public:
    std::optional<StagePoint> PartToStage(const Nominal&) const override { return std::nullopt; }
    std::optional<Nominal> StageToPart(const StagePoint&) const override { return std::nullopt; }
};

// Sets only the type and the fit reference. The LeastSquares default lets teachesByWatching mark a
// refit by passing MinimumZone instead.
TFitted Fitted(TFeatureType type, TFitReference reference = TFitReference::LeastSquares) {
    TFitted fitted;
    fitted.type = type;
    fitted.reference = reference;
    return fitted;
}

// Turns recorded steps into one line each, kind word first. Each line keeps what identifies the
// step: the point number, the feature with its point list or construction text, or the whole text
// of an alignment or characteristic. A whole recording can then be checked with one QCOMPARE
// against a QStringList.
QStringList Describe(const std::vector<Step>& steps) {
    QStringList out;
    for (const Step& step : steps) {
        switch (step.kind) {
        case StepKind::Point:
            out.append(QStringLiteral("point %1").arg(step.point));
            break;
        case StepKind::Fit:
            // The two-argument arg fills %1 and %2 in one pass, so a feature name that itself
            // contains %2 is not substituted a second time.
            out.append(QStringLiteral("fit %1 %2").arg(step.feature, step.points));
            break;
        case StepKind::Construct:
            out.append(QStringLiteral("construct %1 %2")
                           .arg(step.feature, ConstructionText(step.construction)));
            break;
        case StepKind::Alignment:
            out.append(QStringLiteral("alignment ") + step.text);
            break;
        case StepKind::Characteristic:
            out.append(QStringLiteral("characteristic ") + step.text);
            break;
        }
    }
    return out;
}

} // namespace

// Slots with a _data partner run once per row of that table; the others run once.
class TestProgramSteps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mapsTheTaughtReferences_data();
    void mapsTheTaughtReferences();
    void appliesAndChecksSteps();
    void teachesByWatching();
    void batchFileNames_data();
    void batchFileNames();
};

// Every row is mapped with the same table, set up in mapsTheTaughtReferences. An empty mapped
// column means the step is refused, and problem holds the reason given.
void TestProgramSteps::mapsTheTaughtReferences_data() {
    QTest::addColumn<bool>("alignment");
    QTest::addColumn<QString>("taught");
    QTest::addColumn<QString>("mapped"); // empty: refused
    QTest::addColumn<QString>("problem");

    // L1 and L2 become L5 and L6, both in the single reference and in the space-separated list.
    // The name A and the plane X-Y stay as taught.
    QTest::newRow("2D from two lines") << true << "A,2D,X-Y,L1,L1 L2,"
                                       << "A,2D,X-Y,L5,L5 L6,"
                                       << "";
    QTest::newRow("3-2-1 on a fitted plane") << true << "B,3-2-1,P3,L1,T4,"
                                             << "B,3-2-1,P9,L5,T7,"
                                             << "";
    // Only the numbers before each equals sign are mapped, 1 to 11 and 2 to 12. The coordinates
    // after it are kept as written.
    QTest::newRow("best fit: the nominal points' numbers")
        << true << "C,Best fit,,,,1=0 0 0;2=40 0 0"
        << "C,Best fit,,,,11=0 0 0;12=40 0 0"
        << "";
    // L2 would map to L6, but L8 has no entry in the table, so the whole step is refused and the
    // reason names L8.
    QTest::newRow("a feature made before teaching")
        << true << "A,2D,X-Y,L2,L2 L8,"
        << ""
        << "L8 is not measured or made by this program on this part";
    QTest::newRow("size of a circle") << false << "1,Size,C3,,10,0.02,-0.02,,,"
                                      << "1,Size,C8,,10,0.02,-0.02,,,"
                                      << "";
    QTest::newRow("distance between features") << false << "5,Distance,C3,C4,40,0.02,-0.02,,,"
                                               << "5,Distance,C8,C9,40,0.02,-0.02,,,"
                                               << "";
    // D3 has no entry in the table either, yet this step passes unchanged instead of being refused
    // like L8 or point 99.
    QTest::newRow("a row of the distance table stays") << false << "6,Distance,D3,,40,0.1,,,,"
                                                       << "6,Distance,D3,,40,0.1,,,,"
                                                       << "";
    // Point numbers are references too: 2 becomes 12 through the same table as the feature names.
    QTest::newRow("a point by number") << false << "7,Z,2,,5,0.1,-0.1,,,"
                                       << "7,Z,12,,5,0.1,-0.1,,,"
                                       << "";
    QTest::newRow("a point never taken") << false << "8,Z,99,,5,0.1,-0.1,,,"
                                         << ""
                                         << "point 99 is not measured or made by this program "
                                            "on this part";
    // The expected text keeps the quotes and still maps C3 to C8, so the comma inside the quoted
    // name does not start a new field.
    QTest::newRow("a quoted name with a comma") << false << "\"Ø A, top\",Size,C3,,10,0.02,,,,"
                                                << "\"Ø A, top\",Size,C8,,10,0.02,,,,"
                                                << "";
}

void TestProgramSteps::mapsTheTaughtReferences() {
    QFETCH(bool, alignment);
    QFETCH(QString, taught);
    QFETCH(QString, mapped);
    QFETCH(QString, problem);
    // Keys are what was taught and values what the next part uses. Point numbers and feature names
    // share this one table.
    const QHash<QString, QString> mapping{{"1", "11"},  {"2", "12"},  {"L1", "L5"}, {"L2", "L6"},
                                          {"P3", "P9"}, {"T4", "T7"}, {"C3", "C8"}, {"C4", "C9"}};
    const StepKind kind = alignment ? StepKind::Alignment : StepKind::Characteristic;
    QString why;
    // why is compared with an empty string for accepted rows, so a successful mapping must leave
    // it empty.
    const auto result = MapInspectionStep(kind, taught, mapping, &why);
    QCOMPARE(result.value_or(QString()), mapped);
    QCOMPARE(why, problem);
    // A mapped step has to read back cleanly: CheckInspectionStep returns an empty string when it
    // finds no problem.
    if (result)
        QCOMPARE(CheckInspectionStep(kind, *result), QString());
}

void TestProgramSteps::appliesAndChecksSteps() {
    TInspection inspection;
    QString problem;
    QVERIFY(ApplyInspectionStep(inspection, StepKind::Alignment, "A,2D,X-Y,L5,L5 L6,", &problem));
    // An alignment comes into force with its step.
    QCOMPARE(inspection.ActiveName(), QStringLiteral("A"));
    QVERIFY(ApplyInspectionStep(inspection, StepKind::Characteristic, "1,Size,C8,,10,0.02,-0.02,,,",
                                &problem));
    // StepText of the stored characteristic gives back exactly the text that was applied, so a
    // step survives the round trip through the inspection.
    QCOMPARE(StepText(inspection.Characteristics().at(0)),
             QStringLiteral("1,Size,C8,,10,0.02,-0.02,,,"));
    // The same name again replaces it.
    QVERIFY(ApplyInspectionStep(inspection, StepKind::Characteristic,
                                "1,Size,C8,,10.5,0.02,-0.02,,,", &problem));
    // The second text differs in one value but keeps the name 1, so it replaces the first and one
    // characteristic remains.
    QCOMPARE(inspection.Characteristics().size(), std::size_t(1));

    // What does not read is refused with the reason, at reading and at applying.
    QVERIFY(!CheckInspectionStep(StepKind::Alignment, "A,2D").isEmpty());
    QVERIFY(!CheckInspectionStep(StepKind::Characteristic, "1,Weight,C8,,10,,,,,").isEmpty());
    QVERIFY(
        !ApplyInspectionStep(inspection, StepKind::Alignment, "A,Sideways,X-Y,L5,L5,", &problem));
    QVERIFY(!problem.isEmpty());
}

// The watch compares what it sees with what it saw before, so only changes after Begin become
// steps. The expected list at the end is the whole trace.
void TestProgramSteps::teachesByWatching() {
    NoFrame frame;
    TProgramRecorder recorder(frame);
    TTeachWatch watch(recorder);
    TFeatureList features;
    TInspection inspection;
    // What exists when teaching begins is not taught.
    AddFeature(features, Fitted(TFeatureType::Line), QStringLiteral("1-2"));
    // Begin takes the first snapshot of both the features and the inspection, so the line from
    // points 1-2 never appears among the recorded steps.
    watch.Begin(features, inspection);

    AddFeature(features, Fitted(TFeatureType::Line), QStringLiteral("3-4"));
    AddFeature(features, Fitted(TFeatureType::Point), QString(),
               QStringLiteral("Intersection L1 L2"));
    // Both features are new here, yet the expected list holds no fit step for the second line
    // where it was added. Its refit below is what gets recorded, and the intersection is recorded
    // as construct T3.
    watch.FeaturesChanged(features);
    // The alignment refers to T3, the point just constructed, and the recording keeps it after the
    // construct step.
    ApplyInspectionStep(inspection, StepKind::Alignment, "A,2D,X-Y,L1,T3,", nullptr);
    watch.InspectionChanged(inspection);
    watch.InspectionChanged(inspection); // nothing new: nothing taught
    ApplyInspectionStep(inspection, StepKind::Characteristic, "1,X,T3,,0,0.1,-0.1,,,", nullptr);
    watch.InspectionChanged(inspection);
    // Fitted again without its outliers: taught anew, at the end.
    features.Update(2, Fitted(TFeatureType::Line, TFitReference::MinimumZone),
                    QStringLiteral("3 5"));
    // The refit line is recorded as fit L2 with its new points 3 5, after the characteristic
    // rather than in its first place.
    watch.FeaturesChanged(features);
    // Back to the stage's coordinates and into A again: A is taught again.
    inspection.SetActive(QString());
    watch.InspectionChanged(inspection);
    inspection.SetActive(QStringLiteral("A"));
    // Leaving A for the stage coordinates records nothing by itself. Making A active again records
    // its alignment a second time.
    watch.InspectionChanged(inspection);

    QCOMPARE(Describe(recorder.Steps()),
             (QStringList{"construct T3 Intersection L1 L2", "alignment A,2D,X-Y,L1,T3,",
                          "characteristic 1,X,T3,,0,0.1,-0.1,,,", "fit L2 3 5",
                          "alignment A,2D,X-Y,L1,T3,"}));
}

// {program}, {serial}, {date} and {part} are filled from BatchFileName's arguments, with the date
// written as year-month-day joined by dashes. An empty serial becomes no-serial. Slashes,
// backslashes and the characters Windows refuses become underscores, and a serial made only of
// dots becomes part.
void TestProgramSteps::batchFileNames_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("name");
    QTest::newRow("all fields") << "{program} {serial} {date} #{part}.pdf"
                                << "SN-7"
                                << "Plate SN-7 2026-12-17 #3.pdf";
    QTest::newRow("no serial") << "{program} {serial}.pdf"
                               << ""
                               << "Plate no-serial.pdf";
    QTest::newRow("a serial cannot reach another folder") << "{serial}.pdf"
                                                          << "../../etc/x"
                                                          << ".._.._etc_x.pdf";
    QTest::newRow("characters Windows refuses") << "{serial}.pdf"
                                                << "a:b*c?\"d<e>f|g\\h"
                                                << "a_b_c__d_e_f_g_h.pdf";
    QTest::newRow("dots alone name no folder") << "{serial}"
                                               << ".."
                                               << "part";
}

void TestProgramSteps::batchFileNames() {
    QFETCH(QString, pattern);
    QFETCH(QString, serial);
    QFETCH(QString, name);
    // The program name Plate, part 3 and the date are the same for every row, so the rows differ
    // only in pattern and serial.
    QCOMPARE(BatchFileName(pattern, QStringLiteral("Plate"), serial, 3, QDate(2026, 12, 17)), name);
}

QTEST_MAIN(TestProgramSteps)
#include "tst_ProgramSteps.moc"
