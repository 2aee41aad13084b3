/*
 * Checks the stage's text protocol through its free functions, each with a table-driven slot pair:
 * turning go-to targets into fixed-width integer fields and whole BS commands, reading BR position
 * replies into three coordinates and a status character, telling from a status whether it is a
 * measured point or plays chimes, and updating the pending command from an acknowledgement letter.
 * The reply decoding is also run on every prefix of a noisy reply. The slots call plain functions,
 * and QTEST_APPLESS_MAIN runs them without creating an application object.
 */
#include "microstage/stage/StageProtocol.h"

#include <QTest>

class TestStageProtocol : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void goToField_data();
    void goToField();
    void goToCommand_data();
    void goToCommand();
    void decodePosition_data();
    void decodePosition();
    void decodeAnyText();
    void statusReactions_data();
    void statusReactions();
    void acknowledgement_data();
    void acknowledgement();
};

// A field is a sign character, a space or a minus, then the integer part padded with zeros to six
// digits. The fraction is cut off toward zero, so 12.345 gives " 000012", -3.210 gives "-000003",
// and -0.999 gives " 000000" with no minus.
void TestStageProtocol::goToField_data() {
    QTest::addColumn<float>("target");
    QTest::addColumn<QString>("field");
    QTest::newRow("12.345") << 12.345f << " 000012";
    QTest::newRow("-3.210") << -3.210f << "-000003";
    QTest::newRow("0.500") << 0.5f << " 000000";
    QTest::newRow("0.999") << 0.999f << " 000000";
    QTest::newRow("-0.999 truncates to zero, no sign") << -0.999f << " 000000";
    QTest::newRow("999.999") << 999.999f << " 000999";
    QTest::newRow("six digits") << 123456.7f << " 123456";
    QTest::newRow("six digits negative") << -123456.7f << "-123456";
    // Seven digits fill the field with no room for the sign space, and a negative one runs to
    // eight characters. Nothing is clamped, so 1e30 is written out in all its digits.
    QTest::newRow("1000000 fills the field") << 1000000.0f << "1000000";
    QTest::newRow("-1000000 overflows it") << -1000000.0f << "-1000000";
    QTest::newRow("beyond 64-bit integers") << 1e30f << "1000000015047466219876688855040";
    // Infinity comes out as zero rather than as a run of digits.
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << " 000000";
}

void TestStageProtocol::goToField() {
    QFETCH(float, target);
    QFETCH(QString, field);
    QCOMPARE(GoToField(target), field);
}

void TestStageProtocol::goToCommand_data() {
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("z");
    QTest::addColumn<QString>("command");
    // The command is BS, then the X, Y and Z fields, then two more zeros: " 000012", "-000003", "
    // 000000" and "00" make 25 characters.
    QTest::newRow("worked example") << 12.345f << -3.210f << 0.500f << "BS 000012-000003 00000000";
    QTest::newRow("-1000000 makes 26 characters")
        << -1000000.0f << 0.0f << 0.0f << "BS-1000000 000000 00000000";
}

void TestStageProtocol::goToCommand() {
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, z);
    QFETCH(QString, command);
    const QString built = BuildGoToCommand(x, y, z);
    QCOMPARE(built, command);
    // Only an X of -1000000 or below widens its field to eight characters and the command to 26.
    QCOMPARE(built.size(), x <= -1000000.0f ? 26 : 25);
}

// A reply is BR, then three seven-character fields from offsets 2, 9 and 16, then the status at
// offset 23. Each field is read as a number, negated and divided by 1000, so " 012345" gives
// -12.345, "-002500" gives 2.5 and " 000800" gives -0.8.
void TestStageProtocol::decodePosition_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("isPosition");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("z");
    QTest::addColumn<QChar>("status");

    QTest::newRow("worked example")
        << "BR 012345-002500 0008001" << true << -12.345f << 2.5f << -0.8f << QChar('1');
    QTest::newRow("status 0") << "BR 012345-002500 0008000" << true << -12.345f << 2.5f << -0.8f
                              << QChar('0');
    QTest::newRow("zeros in every spelling")
        << "BR+000000-000000 0000000" << true << 0.f << 0.f << 0.f << QChar('0');
    QTest::newRow("more after the status")
        << "BR 000001 000002 0000033xyz" << true << -0.001f << -0.002f << -0.003f << QChar('3');
    QTest::newRow("23 characters: no status")
        << "BR 000001 000002 000003" << true << -0.001f << -0.002f << -0.003f << QChar();
    // Fields are read as far as the text goes: " 001000" gives -1.0, "-00" gives 0, and the
    // missing Z stays zero with a null status.
    QTest::newRow("fields cut short") << "BR 001000-00" << true << -1.0f << 0.f << 0.f << QChar();
    QTest::newRow("letter only") << "BR" << true << 0.f << 0.f << 0.f << QChar();
    // Each field is read up to where its number stops. " 12x456" gives -0.012, "  abc  " gives 0,
    // and " -5.5e1" gives -55, which is negated and divided down to 0.055; the 4 is left as the
    // status.
    QTest::newRow("garbage in a field: its leading number")
        << "BR 12x456  abc   -5.5e14" << true << -0.012f << 0.f << 0.055f << QChar('4');
    // With a letter other than R, well-formed fields are still not read: the reply is not a
    // position and decodes to zeros and no status.
    QTest::newRow("other letter") << "BJ 012345-002500 0008001" << false << 0.f << 0.f << 0.f
                                  << QChar();
    // R alone has nothing in the second place, so it is not a position either.
    QTest::newRow("one character") << "R" << false << 0.f << 0.f << 0.f << QChar();
    QTest::newRow("empty") << "" << false << 0.f << 0.f << 0.f << QChar();
}

void TestStageProtocol::decodePosition() {
    QFETCH(QString, reply);
    QFETCH(bool, isPosition);
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, z);
    QFETCH(QChar, status);

    const DecodedReply decoded = DecodePositionReply(reply);
    QCOMPARE(decoded.isPosition, isPosition);
    // Each step is stored in single precision, so the results are exact floats.
    QCOMPARE(decoded.reading.X, x);
    QCOMPARE(decoded.reading.Y, y);
    QCOMPARE(decoded.reading.Z, z);
    // A null QChar in the table stands for a reply too short to carry a status.
    QCOMPARE(decoded.status, status);
}

void TestStageProtocol::decodeAnyText() {
    // Every length up to past the status, made of characters a broken line
    // can carry: nothing is read outside the text.
    const QString noise = QStringLiteral("BR\0\r\n-+.eE9 \xff") + QString(40, QChar(0x7f));
    for (qsizetype length = 0; length <= noise.size(); ++length) {
        const QString reply = noise.left(length);
        const DecodedReply decoded = DecodePositionReply(reply);
        // Every prefix of two or more characters starts BR and so counts as a position. The status
        // stays null until a 24th character exists.
        QCOMPARE(decoded.isPosition, length >= 2);
        QCOMPARE(decoded.status.isNull(), length < 24);
    }
}

// Among these rows, 1 is the only measured point. 3, 4 and 6 play chimes, while 0, 2, 5 and a null
// status do neither.
void TestStageProtocol::statusReactions_data() {
    QTest::addColumn<QChar>("status");
    QTest::addColumn<bool>("measured");
    QTest::addColumn<bool>("chimes");
    QTest::newRow("1") << QChar('1') << true << false;
    QTest::newRow("3") << QChar('3') << false << true;
    QTest::newRow("4") << QChar('4') << false << true;
    QTest::newRow("6") << QChar('6') << false << true;
    QTest::newRow("0") << QChar('0') << false << false;
    QTest::newRow("2") << QChar('2') << false << false;
    QTest::newRow("5") << QChar('5') << false << false;
    QTest::newRow("none") << QChar() << false << false;
}

void TestStageProtocol::statusReactions() {
    QFETCH(QChar, status);
    QFETCH(bool, measured);
    QFETCH(bool, chimes);
    QCOMPARE(StatusIsMeasuredPoint(status), measured);
    QCOMPARE(StatusPlaysChimes(status), chimes);
}

// ApplyAcknowledgement puts the pending command back to BR00 when the letter, the measure flag and
// the axis locks call for it, and it returns whether to beep. J resets when measuring with X down,
// K with Y down, L when measuring with Z down, and M with no axis down, all without a beep. Z and
// U reset and beep when measuring. S resets and beeps only when not measuring.
void TestStageProtocol::acknowledgement_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("measure");
    QTest::addColumn<bool>("lockX");
    QTest::addColumn<bool>("lockY");
    QTest::addColumn<bool>("lockZ");
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("beep");

    // reply                 measure  X      Y      Z      pending   after   beep
    QTest::newRow("J, X down") << "BJ" << true << true << false << false << "BJ00"
                               << "BR00" << false;
    QTest::newRow("J, X up") << "BJ" << true << false << true << false << "BJ00"
                             << "BJ00" << false;
    QTest::newRow("K, Y down") << "BK" << false << false << true << false << "BK00"
                               << "BR00" << false;
    QTest::newRow("K, Y up") << "BK" << false << false << false << false << "BK00"
                             << "BK00" << false;
    QTest::newRow("L, Z down") << "BL" << true << false << false << true << "BL00"
                               << "BR00" << false;
    QTest::newRow("L, Z up") << "BL" << true << true << false << false << "BL00"
                             << "BL00" << false;
    QTest::newRow("M, none down") << "BM" << true << false << false << false << "BM00"
                                  << "BR00" << false;
    QTest::newRow("M, an axis down") << "BM" << true << false << true << false << "BM00"
                                     << "BM00" << false;
    QTest::newRow("Z, measuring") << "BZ" << true << false << false << false << "BZ00"
                                  << "BR00" << true;
    QTest::newRow("Z, not measuring") << "BZ" << false << false << false << false << "BZ00"
                                      << "BZ00" << false;
    QTest::newRow("U, measuring") << "BU" << true << false << false << false << "BU10"
                                  << "BR00" << true;
    QTest::newRow("U, not measuring") << "BU" << false << true << false << false << "BU50"
                                      << "BU50" << false;
    QTest::newRow("S, not measuring")
        << "BS" << false << false << false << false << "BS 000001 000002 00000300"
        << "BR00" << true;
    QTest::newRow("S, measuring") << "BS" << true << false << false << false
                                  << "BS 000001 000002 00000300"
                                  << "BS 000001 000002 00000300" << false;
    // The rules look at the letter, not at what is pending.
    QTest::newRow("Z while polling still beeps")
        << "BZ" << true << false << false << false << "BR00"
        << "BR00" << true;
    QTest::newRow("J with another command pending")
        << "BJ" << true << true << false << false << "BU10"
        << "BR00" << false;
    // The letter of a BR reply is R, which changes nothing, even when measuring with every axis
    // down.
    QTest::newRow("position reply")
        << "BR 000000 000000 0000001" << true << true << true << true << "BZ00"
        << "BZ00" << false;
    // A one-character reply has no letter in the second place, so the pending BZ00 stays and there
    // is no beep.
    QTest::newRow("no letter") << "Z" << true << false << false << false << "BZ00"
                               << "BZ00" << false;
}

void TestStageProtocol::acknowledgement() {
    QFETCH(QString, reply);
    QFETCH(bool, measure);
    QFETCH(bool, lockX);
    QFETCH(bool, lockY);
    QFETCH(bool, lockZ);
    QFETCH(QString, pending);
    QFETCH(QString, after);
    QFETCH(bool, beep);

    QString current = pending;
    // The pending command is passed by reference and changed in place. The return value is the
    // beep.
    QCOMPARE(ApplyAcknowledgement(current, ReplyLetter(reply), measure, lockX, lockY, lockZ), beep);
    QCOMPARE(current, after);
}

QTEST_APPLESS_MAIN(TestStageProtocol)
#include "tst_stageprotocol.moc"
