// The part program file: what is written reads back the same, and a file
// that is not a program this version can run is refused whole, with its line.

#include "microstage/program/ProgramFile.h"

#include <QTest>

using namespace Program;

// Each slot is defined below the namespace holding its test data.
class TestProgramFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writtenReadsBackTheSame();
    void handWrittenFile();
    void refused_data();
    void refused();
    void stepTextsCheckedByTheirOwner();
};

namespace {

// Every step kind is built here, with quotes in the name and in texts, a backslash, a nominal that
// needs all its digits, and a point list mixing a range and a single number. A lossy writer or
// reader changes the result.
PartProgram bracket() {
    PartProgram program;
    program.name = QStringLiteral("Bracket \"B\" 80 x 50");
    program.revision = 7;
    Step left;
    left.point = 1;
    left.instruction = QStringLiteral("left edge, near the bottom");
    Step hole;
    hole.point = 5;
    hole.nominal = Nominal{20.000000000000004, -25.5, 5};
    Step line;
    line.kind = StepKind::Fit;
    line.feature = QStringLiteral("L1");
    line.points = QStringLiteral("1-2");
    Step circle;
    circle.kind = StepKind::Fit;
    circle.feature = QStringLiteral("C2");
    circle.type = TFeatureType::Circle;
    circle.plane = TCirclePlane::XY;
    circle.points = QStringLiteral("5-8 10");
    circle.reference = TFitReference::Inscribed;
    circle.instruction = QStringLiteral("a \\ backslash");
    Step corner;
    corner.kind = StepKind::Construct;
    corner.feature = QStringLiteral("T3");
    corner.construction = {TConstructionKind::Intersection, {"L1", "L2"}};
    Step alignment;
    alignment.kind = StepKind::Alignment;
    alignment.text = QStringLiteral("A \"skew, then corner\" line L1 origin T3");
    Step size;
    size.kind = StepKind::Characteristic;
    size.text = QStringLiteral("\"Hole 1\" size C2 10 0.02 -0.02");
    size.instruction = QStringLiteral("check the burr");
    program.steps = {left, hole, line, circle, corner, alignment, size};
    return program;
}

} // namespace

// The read program must equal the written one, and writing it again must give the same text, so
// every field survives both directions.
void TestProgramFile::writtenReadsBackTheSame() {
    const PartProgram program = bracket();
    const QString text = WriteProgram(program);
    const ReadOutcome read = ReadProgram(text);
    QVERIFY2(read.program, qPrintable(read.error));
    QCOMPARE(*read.program, program);
    QCOMPARE(WriteProgram(*read.program), text);
}

// A comment line, CRLF endings, a blank line and extra spaces are all accepted. Without name or
// revision lines the name is empty and the revision is 1. The point list keeps its written spacing
// "1 2", and MZ reads as MinimumZone.
void TestProgramFile::handWrittenFile() {
    const ReadOutcome read = ReadProgram(u"# taught on part 1\r\n"
                                         "microstage-program 1\r\n"
                                         "\r\n"
                                         "point 1 manual note \"left edge\"\r\n"
                                         "   point 2    manual\r\n"
                                         "fit L1 line 1 2 MZ\r\n");
    QVERIFY2(read.program, qPrintable(read.error));
    QCOMPARE(read.program->name, QString());
    QCOMPARE(read.program->revision, 1);
    QCOMPARE(read.program->steps.size(), std::size_t(3));
    QCOMPARE(read.program->steps[0].instruction, QStringLiteral("left edge"));
    QCOMPARE(read.program->steps[2].points, QStringLiteral("1 2"));
    QCOMPARE(read.program->steps[2].reference, TFitReference::MinimumZone);
}

// Every message names the line and quotes it, and the first failing line decides. "inf" and a
// decimal comma are not numbers in mm, 1000 is over 999, and the tab is shown as \x09. A name line
// after a step reads as an unknown step.
void TestProgramFile::refused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    const QString head = QStringLiteral("microstage-program 1\n");
    QTest::newRow("empty") << QString()
                           << "The file is empty: a part program starts with "
                              "\"microstage-program 1\".";
    QTest::newRow("not a program")
        << "X;Y;Z\n"
        << "Line 1: a part program starts with \"microstage-program 1\" (\"X;Y;Z\").";
    QTest::newRow("newer version")
        << "microstage-program 2\npoint 1 manual\n"
        << "Line 1: version 2 is not known to this program, which reads version 1 "
           "(\"microstage-program 2\").";
    QTest::newRow("unknown step")
        << head + "point 1 manual\nscan L1 0.1\n"
        << "Line 3: \"scan\" is not a step this program knows (point, fit, construct, alignment, "
           "characteristic): it may come from a newer version (\"scan L1 0.1\").";
    QTest::newRow("point number") << head + "point 0 manual\n"
                                  << "Line 2: a point step needs the point's number (1 to 999) "
                                     "(\"point 0 manual\").";
    QTest::newRow("bad nominal") << head + "point 3 at 1 2 inf\n"
                                 << "Line 2: a point is \"manual\" or \"at X Y Z\" with three "
                                    "numbers in mm (\"point 3 at 1 2 inf\").";
    QTest::newRow("decimal comma") << head + "point 3 at 1,5 2 3\n"
                                   << "Line 2: a point is \"manual\" or \"at X Y Z\" with three "
                                      "numbers in mm (\"point 3 at 1,5 2 3\").";
    QTest::newRow("truncated fit") << head + "fit C1 circle\n"
                                   << "Line 2: a fit is \"fit REFERENCE TYPE [PLANE] POINTS FIT\" "
                                      "(\"fit C1 circle\").";
    QTest::newRow("fit without points")
        << head + "fit C1 circle XY LS\n"
        << "Line 2: a fit ends with its points and LS, MZ, MI or MC (\"fit C1 circle XY LS\").";
    QTest::newRow("fit without reference")
        << head + "fit L1 line 1-4\n"
        << "Line 2: a fit ends with its points and LS, MZ, MI or MC (\"fit L1 line 1-4\").";
    QTest::newRow("points beyond the table")
        << head + "fit L1 line 1-1000 LS\n"
        << "Line 2: the points are numbers and ranges from 1 to 999 (\"5-8 10\") "
           "(\"fit L1 line 1-1000 LS\").";
    QTest::newRow("circle plane") << head + "fit C1 circle XW 1-4 LS\n"
                                  << "Line 2: a circle's plane must be XY, XZ, YZ or space "
                                     "(\"fit C1 circle XW 1-4 LS\").";
    QTest::newRow("construction") << head + "construct T1 Bisector L1 L2\n"
                                  << "Line 2: a construction is \"construct REFERENCE KIND "
                                     "SOURCES\" (Intersection, Midpoint, Line, Circle, "
                                     "Projection) (\"construct T1 Bisector L1 L2\").";
    QTest::newRow("open quotation") << head + "point 1 manual note \"left\tedge\n"
                                    << "Line 2: a quotation mark is not closed (\"point 1 manual "
                                       "note \"left\\x09edge\").";
    QTest::newRow("name after steps")
        << head + "point 1 manual\nname \"late\"\n"
        << "Line 3: \"name\" is not a step this program knows (point, fit, construct, alignment, "
           "characteristic): it may come from a newer version (\"name \"late\"\").";
}

// A refused file gives no program at all, only the error.
void TestProgramFile::refused() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    const ReadOutcome read = ReadProgram(text);
    QVERIFY(!read.program);
    QCOMPARE(read.error, error);
}

// The check is called once per step that carries free text, with the text stripped of its note. A
// non-empty answer refuses the file, and the reader wraps it with the line number and the quoted
// line.
void TestProgramFile::stepTextsCheckedByTheirOwner() {
    QList<QPair<StepKind, QString>> asked;
    const StepTextCheck check = [&](StepKind kind, const QString& text) {
        asked.append({kind, text});
        return text.contains(QLatin1String("L9")) ? QStringLiteral("L9 is not fitted before")
                                                  : QString();
    };
    const QString head = QStringLiteral("microstage-program 1\n");
    // The alignment text has no L9, so the check returns empty and the file reads.
    QVERIFY(ReadProgram(QString(head + "alignment A line L1 origin T3 note \"datum\"\n"), check)
                .program);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].first, StepKind::Alignment);
    QCOMPARE(asked[0].second, QStringLiteral("A line L1 origin T3"));
    QCOMPARE(ReadProgram(QString(head + "characteristic \"x\" size L9\n"), check).error,
             QStringLiteral("Line 2: L9 is not fitted before (\"characteristic \"x\" size L9\")."));
}

// No widgets are used, so no QApplication is needed.
QTEST_GUILESS_MAIN(TestProgramFile)
#include "tst_ProgramFile.moc"
