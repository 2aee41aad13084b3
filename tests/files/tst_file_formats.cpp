// Byte layout of the table and project files, the text decoding, and the
// parsing of project files, without dialogs or a window.

#include "microstage/files/ProjectFile.h"
#include "microstage/files/TableFiles.h"
#include "microstage/files/TextFileCodec.h"
#include "microstage/measure/TTextTable.h"

#include <QTest>

// Each slot runs without a window or dialog. Each slot ending in _data supplies rows to the slot
// of the same name without the suffix, and QTest runs that slot once per row.
class TestFileFormats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decode_data();
    void decode();
    void encode_data();
    void encode();
    void splitLines_data();
    void splitLines();
    void coordinateFileBytes();
    void tableEndsAtFirstEmptyRow();
    void fillRow_data();
    void fillRow();
    void projectExampleBytes();
    void nameProblem_data();
    void nameProblem();
    void looksLikeProject_data();
    void looksLikeProject();
    void parse_data();
    void parse();
    void parseLongSectionResynchronises();
};

// Each row pairs raw file bytes with the text Decode must give. The rows cover plain ASCII, valid
// UTF-8, single code-page bytes and a leading byte-order mark. They also cover byte runs that are
// not well-formed UTF-8, which are expected to be read one byte at a time through the code page.
void TestFileFormats::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("1,2.000") << QStringLiteral("1,2.000");
    QTest::newRow("utf-8") << QByteArray("M\xC3\xBCller \xE2\x82\xAC")
                           << QStringLiteral("Müller €");
    QTest::newRow("windows-1252") << QByteArray("M\xFCller \x80 \x92")
                                  << QStringLiteral("Müller € ’");
    QTest::newRow("byte-order mark dropped")
        << QByteArray("\xEF\xBB\xBF[General]") << QStringLiteral("[General]");
    // One valid UTF-8 sequence and one lone code-page byte sit in the same input, and each is
    // expected to be read its own way. So Decode chooses per sequence, not once for the whole
    // input.
    QTest::newRow("mixed") << QByteArray("\xC3\xA9 \xE9") << QStringLiteral("é é");
    // Undefined in the code page: the control character of the same value, as
    // Windows and the setup file read them.
    QTest::newRow("undefined bytes") << QByteArray("\x81\x8D\x8F\x90\x9D")
                                     << QStringView(u"\u0081\u008d\u008f\u0090\u009d").toString();
    // Lead bytes whose sequence UTF-8 forbids, such as an overlong form or an encoded surrogate,
    // are not taken as UTF-8. Neither is a sequence cut off at the end of the input. Each of their
    // bytes becomes one code-page character.
    QTest::newRow("overlong form") << QByteArray("\xC0\x80") << QStringLiteral("À€");
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << QStringLiteral(u"í\u00A0€");
    QTest::newRow("cut sequence at end") << QByteArray("a\xE2\x82") << QStringLiteral("aâ‚");
    // A valid four-byte sequence is followed by a byte that cannot start UTF-8. The sequence
    // decodes to one character of two UTF-16 units, and the stray byte becomes the character of
    // the same value.
    QTest::newRow("four-byte") << QByteArray("\xF0\x9F\x98\x80\xFF")
                               << (QString::fromUtf8("\xF0\x9F\x98\x80") + QChar(0xFF));
}

// The comparison is exact, so a kept byte-order mark or any extra character fails the row.
void TestFileFormats::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(TextFileCodec::Decode(bytes), text);
}

// Encode takes whole lines and ends each with CR LF. These rows check which encoding it picks for
// the file.
void TestFileFormats::encode_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << "1,2.000" << QByteArray("1,2.000\r\n");
    // Every character in the code page: one byte each, as the old program reads it.
    QTest::newRow("windows-1252") << "Prüf Ø € ’ Œ"
                                  << QByteArray("Pr\xFC"
                                                "f \xD8 \x80 \x92 \x8C\r\n");
    // One character outside it: the whole file in UTF-8.
    QTest::newRow("beyond the code page") << "Prüf \u03A9"
                                          << QByteArray("Pr\xC3\xBC"
                                                        "f \xCE\xA9\r\n");
    // In the code page, but its bytes would read back as other text.
    QTest::newRow("bytes that are UTF-8") << "Ã¼" << QByteArray("\xC3\x83\xC2\xBC\r\n");
}

// Each row is checked both ways: the bytes Encode writes must decode back to the same line plus
// its CR LF. This round trip is what forces the last row into UTF-8, since Decode would read its
// code-page bytes as UTF-8.
void TestFileFormats::encode() {
    QFETCH(QString, line);
    QFETCH(QByteArray, bytes);
    QCOMPARE(TextFileCodec::Encode({line}), bytes);
    QCOMPARE(TextFileCodec::Decode(bytes), line + QStringLiteral("\r\n"));
}

// SplitLines treats CR LF, a lone LF and a lone CR each as one line end. A final line end adds no
// empty line, and an empty text gives no lines at all.
void TestFileFormats::splitLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("no terminator") << "a" << QStringList{"a"};
    QTest::newRow("crlf") << "a\r\nb\r\n" << QStringList{"a", "b"};
    QTest::newRow("lf and blank") << "a\n\nb" << QStringList{"a", "", "b"};
    QTest::newRow("lone cr") << "a\rb" << QStringList{"a", "b"};
    QTest::newRow("one blank line") << "\r\n" << QStringList{""};
    QTest::newRow("lone cr at the end") << "a\r" << QStringList{"a"};
    // A CR followed by CR LF counts as two line ends, so one empty line sits between a and b.
    QTest::newRow("cr before crlf") << "a\r\r\nb" << QStringList{"a", "", "b"};
}

void TestFileFormats::splitLines() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(TextFileCodec::SplitLines(text), lines);
}

// Cells are placed from row 1 on. RowLines gives one line per filled row, in row order, with the
// cells joined by commas and no spaces, and Encode adds CR LF to each line.
void TestFileFormats::coordinateFileBytes() {
    TTextTable table(4);
    const QStringList rows[] = {{"1", "1.000", "2.000", "3.000"},
                                {"2", "-0.500", "0.000", "12.345"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            table.SetCell(c, r + 1, rows[r][c]);
    QCOMPARE(TextFileCodec::Encode(TableFiles::RowLines(table)),
             QByteArray("1,1.000,2.000,3.000\r\n2,-0.500,0.000,12.345\r\n"));

    // After ClearRows no row is in use, so RowLines is empty and Encode writes zero bytes, not a
    // lone line end.
    table.ClearRows();
    QCOMPARE(TextFileCodec::Encode(TableFiles::RowLines(table)), QByteArray());
}

// Row 4 has a cell but an empty first column, so RowLines stops there and row 5 is never written.
// Empty cells of used rows still produce commas, so each line of this six-column table has five
// commas.
void TestFileFormats::tableEndsAtFirstEmptyRow() {
    TTextTable table(6);
    for (int row : {1, 2, 3, 5})
        table.SetCell(0, row, QString::number(row));
    table.SetCell(5, 4, QStringLiteral("4.000")); // row 4 has no first cell: not in use
    QCOMPARE(TableFiles::RowLines(table), (QStringList{"1,,,,,", "2,,,,,", "3,,,,,"}));

    // Filling every row from 1 to RowCount() - 1 gives 999 lines. So RowCount is 1000, and row 0
    // is never written.
    TTextTable full(4);
    for (int row = 1; row < full.RowCount(); ++row)
        full.SetCell(0, row, QString::number(row));
    QCOMPARE(TableFiles::RowLines(full).size(), 999);
}

// Each row gives a line, the four cells FillRow must leave in row 3, and the number of fields it
// cut to MaxCellLength. FillRow splits on commas, trims blanks around each field and keeps inner
// spaces. It drops fields beyond the column count and clears columns the line does not reach.
void TestFileFormats::fillRow_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("cut"); // fields cut to the bound
    QTest::newRow("short line") << "7,1.000" << QStringList{"7", "1.000", "", ""} << 0;
    QTest::newRow("spaces around fields")
        << "  3 , 1.5 ,\t2 ,  -4  " << QStringList{"3", "1.5", "2", "-4"} << 0;
    QTest::newRow("blank line") << "" << QStringList{"", "", "", ""} << 0;
    QTest::newRow("extra fields dropped") << "1,2,3,4,5,6" << QStringList{"1", "2", "3", "4"} << 0;
    QTest::newRow("empty field kept in place") << "1,,3,4" << QStringList{"1", "", "3", "4"} << 0;
    QTest::newRow("inner space stays")
        << "Pt A,1 2,3,4" << QStringList{"Pt A", "1 2", "3", "4"} << 0;

    // bound is exactly MaxCellLength characters long. In the over-the-bound row, the second field
    // is one character too long and the fourth two; both are cut back to bound and both are
    // counted, giving 2.
    const QString bound(TableFiles::MaxCellLength, u'7');
    QTest::newRow("at the bound") << "1," + bound << QStringList{"1", bound, "", ""} << 0;
    QTest::newRow("over the bound")
        << "1," + bound + "8,2," + bound + "99" << QStringList{"1", bound, "2", bound} << 2;
    // One field of many megabytes and no line break, as a damaged file holds.
    QTest::newRow("giant field") << QString(8 * 1024 * 1024, u'x')
                                 << QStringList{QString(TableFiles::MaxCellLength, u'x'), "", "",
                                                ""}
                                 << 1;
    // A character of two UTF-16 units across the bound is dropped whole.
    QTest::newRow("pair across the bound")
        << QString(TableFiles::MaxCellLength - 1, u'a') + QStringView(u"\U0001F600").toString()
        << QStringList{QString(TableFiles::MaxCellLength - 1, u'a'), "", "", ""} << 1;
}

// Row 3 is first filled with "old". The expected empty strings then show that FillRow clears the
// cells a short line does not reach instead of leaving them.
void TestFileFormats::fillRow() {
    QFETCH(QString, line);
    QFETCH(QStringList, cells);
    QFETCH(int, cut);
    TTextTable table(4);
    for (int c = 0; c < 4; ++c)
        table.SetCell(c, 3, QStringLiteral("old"));
    // FillRow returns how many fields it had to shorten, not how many it read.
    QCOMPARE(TableFiles::FillRow(table, 3, line), cut);
    QStringList actual;
    for (int c = 0; c < 4; ++c)
        actual.append(table.Cell(c, 3));
    QCOMPARE(actual, cells);
}

// Lines builds the whole project text from a name, a timestamp text and the row lines of the three
// tables in order. Empty tables still get their marker and header line, and the text always ends
// with [End]. The header lines are fixed texts that differ from the table headers set in
// TFakeFileHost, for example "deltaX" against "delta X".
void TestFileFormats::projectExampleBytes() {
    const QStringList lines =
        ProjectFile::Lines(QStringLiteral("Bracket A"), QStringLiteral("2009Mar03_140509"),
                           {QStringList{"1,1.000,2.000,3.000", "2,-0.500,0.000,12.345"},
                            QStringList(), QStringList()});
    QCOMPARE(TextFileCodec::Encode(lines),
             QByteArray("[General]\r\n"
                        "Project Name = Bracket A\r\n"
                        "Filed on 2009Mar03_140509\r\n"
                        "[Coordinates]\r\n"
                        "Point, X, Y, Z\r\n"
                        "1,1.000,2.000,3.000\r\n"
                        "2,-0.500,0.000,12.345\r\n"
                        "[Distances]\r\n"
                        "Pt 1, Pt 2, deltaX, deltaY, deltaZ, deltaR\r\n"
                        "[Angles]\r\n"
                        "Pt 1, Pt 2, Pt 3, theta3D, thetaXY, "
                        "thetaXZ, thetaYZ\r\n"
                        "[End]\r\n"));
}

// NameProblem returns no message for an accepted name; otherwise the row names a phrase the
// message must contain. Dots are accepted, but ".." alone gets the character message even though
// it holds none of those characters, and so does a tab.
void TestFileFormats::nameProblem_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem"); // a word of the message, empty when accepted
    const QString characters = QStringLiteral("without \\ / : * ? \" < > |");
    const QString device = QStringLiteral("is the name of a device");
    QTest::newRow("plain") << "Bracket A" << QString();
    QTest::newRow("leading space") << " Bracket A" << QString();
    QTest::newRow("accents") << "Müller 2" << QString();
    QTest::newRow("timestamp") << "2009Mar03_140509" << QString();
    QTest::newRow("single dots") << "v1.2.3" << QString();
    QTest::newRow("double dot inside") << "v1..2" << QString();
    QTest::newRow("double dot at the end") << "draft.." << QString();
    QTest::newRow("console-like") << "CONSOLE" << QString();
    QTest::newRow("port number too high") << "COM10" << QString();
    QTest::newRow("slash") << "a/b" << characters;
    QTest::newRow("parent folder") << "../outside" << characters;
    QTest::newRow("backslash parent") << "..\\outside" << characters;
    QTest::newRow("dot dot alone") << ".." << characters;
    QTest::newRow("colon") << "C:x" << characters;
    QTest::newRow("star") << "a*" << characters;
    QTest::newRow("question mark") << "a?" << characters;
    QTest::newRow("quote") << "a\"b" << characters;
    QTest::newRow("angle brackets") << "<a>" << characters;
    QTest::newRow("bar") << "a|b" << characters;
    QTest::newRow("tab") << "a\tb" << characters;
    // Device names are matched in any case and even with an extension. Longer names such as
    // CONSOLE, or a port number above 9 such as COM10, pass.
    QTest::newRow("console") << "CON" << device;
    QTest::newRow("lower case") << "con" << device;
    QTest::newRow("serial port") << "COM4" << device;
    QTest::newRow("with extension") << "aux.txt" << device;
    QTest::newRow("port with extension") << "COM1.txt" << device;
    QTest::newRow("printer port") << "lpt9" << device;
}

// The message must quote the name exactly as given. For a device name it must not list the
// forbidden characters, which keeps the two messages apart.
void TestFileFormats::nameProblem() {
    QFETCH(QString, name);
    QFETCH(QString, problem);
    const auto message = ProjectFile::NameProblem(name);
    QCOMPARE(message.has_value(), !problem.isEmpty());
    if (!message)
        return;
    QVERIFY2(message->contains(problem), qPrintable(*message));
    QVERIFY(message->contains(u'"' + name + u'"'));
    // A device name holds none of the characters the other message names.
    const bool device = problem == QStringLiteral("is the name of a device");
    QCOMPARE(message->contains(QStringLiteral("* ? \"")), !device);
}

void TestFileFormats::looksLikeProject_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("project");
    const QByteArray rest = "Project Name = A\r\nFiled on x\r\n[Coordinates]\r\n";
    QTest::newRow("project") << "[General]\r\n" + rest << true;
    // Decode removes the byte-order mark, so the check still sees [General] as the first line.
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF[General]\r\n" + rest << true;
    QTest::newRow("trailing blanks")
        << QByteArray("[General]  \r\nP\r\nF\r\n[Coordinates]\t\r\n") << true;
    QTest::newRow("lower case") << "[general]\r\n" + rest << false;
    QTest::newRow("leading blank") << " [General]\r\n" + rest << false;
    QTest::newRow("line 4 wrong") << QByteArray("[General]\r\nP\r\nF\r\nPoint, X, Y, Z\r\n")
                                  << false;
    QTest::newRow("too short") << QByteArray("[General]\r\nP\r\nF\r\n") << false;
    QTest::newRow("table file") << QByteArray("1,1.000,2.000,3.000\r\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestFileFormats::looksLikeProject() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, project);
    QCOMPARE(ProjectFile::LooksLikeProject(TextFileCodec::Decode(bytes)), project);
}

namespace {

// Builds the first five lines of a project file: [General], the given name line, a filed line,
// [Coordinates] and its header.
QStringList ProjectHead(const QString& nameLine) {
    return {"[General]", nameLine, "Filed on 2009Mar03_140509", "[Coordinates]", "Point, X, Y, Z"};
}

const QString DistanceHeader = QStringLiteral("Pt 1, Pt 2, deltaX, deltaY, deltaZ, deltaR");
const QString AngleHeader = QStringLiteral("Pt 1, Pt 2, Pt 3, theta3D, thetaXY, thetaXZ, thetaYZ");

// The text of a file holding these lines, as a load reads it.
QString FileText(const QStringList& lines) {
    // Passing the lines through Encode and then Decode gives them the line ends and encoding of a
    // saved file. Parse therefore sees the same text it would see on a load.
    return TextFileCodec::Decode(TextFileCodec::Encode(lines));
}

} // namespace

// Each row lists the file lines and what Parse must return: the name and the row lines of
// coordinates, distances and angles. It also gives the marker reported missing when the file stops
// early, which is empty when the file is complete.
void TestFileFormats::parse_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("coordinates");
    QTest::addColumn<QStringList>("distances");
    QTest::addColumn<QStringList>("angles");
    QTest::addColumn<QString>("missing"); // the marker a cut-short file lacks

    // Lines after [End] are not read. The angles section here has a header but no rows, so its
    // list is empty.
    const QStringList full =
        ProjectHead("Project Name = Bracket A") +
        QStringList{"1,0,0,0",      "2,1,1,1",         "[Distances]",
                    DistanceHeader, "1,2,1,1,1,1.732", "[Angles]",
                    AngleHeader,    "[End]",           "after end is not read"};
    QTest::newRow("whole project") << full << "Bracket A" << QStringList{"1,0,0,0", "2,1,1,1"}
                                   << QStringList{"1,2,1,1,1,1.732"} << QStringList() << QString();

    // The name is the text after "Project Name = ". A 120-character name is cut to 99, a second
    // space stays part of the name, and a line ending at "=" gives an empty name.
    const QString longName(120, u'n');
    QTest::newRow("name cut at 99")
        << ProjectHead("Project Name = " + longName) << QString(99, u'n') << QStringList()
        << QStringList() << QStringList() << "[Distances]";
    QTest::newRow("leading space kept")
        << ProjectHead("Project Name =  Bracket") << " Bracket" << QStringList() << QStringList()
        << QStringList() << "[Distances]";
    QTest::newRow("short name line") << ProjectHead("Project Name =") << QString() << QStringList()
                                     << QStringList() << QStringList() << "[Distances]";

    // When the file stops early, the rows read so far are kept and missingMarker names the first
    // marker not reached. So it is [Distances], [Angles] or [End], depending on where the text
    // ends.
    QTest::newRow("cut short in coordinates")
        << ProjectHead("Project Name = A") + QStringList{"1,0,0,0", "2,0,0,1"} << "A"
        << QStringList{"1,0,0,0", "2,0,0,1"} << QStringList() << QStringList() << "[Distances]";
    QTest::newRow("cut short after distance marker")
        << ProjectHead("Project Name = A") + QStringList{"1,0,0,0", "[Distances]"} << "A"
        << QStringList{"1,0,0,0"} << QStringList() << QStringList() << "[Angles]";
    QTest::newRow("cut short in angles")
        << ProjectHead("Project Name = A") + QStringList{"1,0,0,0",  "[Distances]", DistanceHeader,
                                                         "[Angles]", AngleHeader,   "1,1,1,0.000"}
        << "A" << QStringList{"1,0,0,0"} << QStringList() << QStringList{"1,1,1,0.000"} << "[End]";

    // A marker counts only in its expected order. [Angles] right after the coordinates header
    // becomes a coordinate row, and [End] inside distances becomes a distance row. The header line
    // after each expected marker is skipped and not stored.
    QTest::newRow("marker out of place is a row")
        << ProjectHead("Project Name = A") + QStringList{"[Angles]", "[Distances]", DistanceHeader,
                                                         "[End]",    "[Angles]",    AngleHeader,
                                                         "[End]"}
        << "A" << QStringList{"[Angles]"} << QStringList{"[End]"} << QStringList() << QString();

    // A blank line inside a section is kept as a row, and trailing blanks after a marker still
    // match. Row texts are stored as they are, even when they hold no number.
    QTest::newRow("blank row and trailing blanks on markers")
        << ProjectHead("Project Name = A") +
               QStringList{"",          "[Distances] ",  DistanceHeader, "[Angles]\t",
                           AngleHeader, "1,2,3,***.***", "[End]  "}
        << "A" << QStringList{""} << QStringList() << QStringList{"1,2,3,***.***"} << QString();
}

// Each section gets a limit of 999 rows. leftOut counts the lines past that limit, and none of
// these rows reach it.
void TestFileFormats::parse() {
    QFETCH(QStringList, lines);
    QFETCH(QString, name);
    QFETCH(QStringList, coordinates);
    QFETCH(QStringList, distances);
    QFETCH(QStringList, angles);
    QFETCH(QString, missing);
    const ProjectFile::Content content = ProjectFile::Parse(FileText(lines), {999, 999, 999});
    QCOMPARE(content.name, name);
    QCOMPARE(content.rows[0], coordinates);
    QCOMPARE(content.rows[1], distances);
    QCOMPARE(content.rows[2], angles);
    QCOMPARE(content.leftOut, (std::array<int, 3>{0, 0, 0}));
    QCOMPARE(content.missingMarker, missing);
}

// Coordinates fill the limit exactly and leave nothing out. Distances go two rows over; those two
// are dropped and counted in leftOut. The [Angles] marker after them is still found, so the angle
// row is read normally.
void TestFileFormats::parseLongSectionResynchronises() {
    // A full section (999 rows) and an over-long one (1001 rows): each section
    // still starts after its own marker and header.
    QStringList coordinates, distances;
    for (int i = 1; i <= 999; ++i)
        coordinates.append(QStringLiteral("%1,0,0,0").arg(i));
    for (int i = 1; i <= 1001; ++i)
        distances.append(QStringLiteral("%1,%1,0,0,0,0").arg(i));
    const QStringList lines = ProjectHead("Project Name = A") + coordinates +
                              QStringList{"[Distances]", DistanceHeader} + distances +
                              QStringList{"[Angles]", AngleHeader, "1,2,3,90.000", "[End]"};

    const ProjectFile::Content content = ProjectFile::Parse(FileText(lines), {999, 999, 999});
    QCOMPARE(content.rows[0], coordinates);
    QCOMPARE(content.rows[1], distances.mid(0, 999));
    QCOMPARE(content.rows[2], QStringList{"1,2,3,90.000"});
    QCOMPARE(content.leftOut, (std::array<int, 3>{0, 2, 0}));
}

// QTEST_APPLESS_MAIN runs the slots without creating an application object, which these tests do
// not need because they make no widgets.
QTEST_APPLESS_MAIN(TestFileFormats)
#include "tst_file_formats.moc"
