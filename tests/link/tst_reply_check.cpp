// Which replies answer the command they came back to: only those keep the
// link live and reach the reply handler's decoding.

#include "microstage/link/ReplyCheck.h"

#include <QTest>

class TestReplyCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answers_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("answers");
        // Counted from the rows, the passing position reply is 24 characters: the two letters,
        // three seven-character count fields and one trailing status character. Without the status
        // it still passes at 23 characters, while the 22-character row below fails.
        QTest::newRow("position reply") << "BR00"
                                        << "BR 012345-002500 0008001" << true;
        QTest::newRow("position without status") << "BR00"
                                                 << "BR 012345-002500 000800" << true;
        // A count may carry a plus or minus sign and leading blanks. The blank-count and sign-only
        // rows show that it must still hold at least one digit.
        QTest::newRow("signs and blanks") << "BR00"
                                          << "BR+000001     -1      00" << true;
        QTest::newRow("letter only") << "BR00"
                                     << "BR" << false;
        QTest::newRow("short count field") << "BR00"
                                           << "BR 012345-002500 00080" << false;
        QTest::newRow("letter in a count") << "BR00"
                                           << "BR 0123x5-002500 0008001" << false;
        // Text that a numeric parser would accept still fails here, such as a decimal point or, in
        // the next row, an exponent. Only digits, signs and blanks pass in a count.
        QTest::newRow("decimal point in a count") << "BR00"
                                                  << "BR 01.345-002500 0008001" << false;
        QTest::newRow("exponent in a count") << "BR00"
                                             << "BR+9e99  000000 0000001" << false;
        QTest::newRow("blank count") << "BR00"
                                     << "BR        002500 0008001" << false;
        QTest::newRow("sign only") << "BR00"
                                   << "BR      - 002500 0008001" << false;
        QTest::newRow("control character")
            << "BR00" << QStringLiteral("BR 012345-002500 0008001\x01") << false;
        // The same reply letters can be right or wrong depending on the command. BZ answers BZ00
        // but not BR00, and BS answers the go-to command while a position reply to it fails.
        QTest::newRow("acknowledgement to the poll") << "BR00"
                                                     << "BZ" << false;
        QTest::newRow("acknowledgement") << "BZ00"
                                         << "BZ" << true;
        QTest::newRow("acknowledgement with position") << "BZ00"
                                                       << "BZ 012345-002500 0008000" << true;
        QTest::newRow("other letter") << "BJ00"
                                      << "BK" << false;
        QTest::newRow("position to a one-off") << "BS 000012-000003 00000000"
                                               << "BR 012345-002500 0008001" << false;
        QTest::newRow("go-to acknowledged") << "BS 000012-000003 00000000"
                                            << "BS" << true;
        // For BI only the longer reply starting BIR passes; the bare letters are refused.
        QTest::newRow("identify") << "BI"
                                  << "BIR stagesim 1.0" << true;
        QTest::newRow("identify, other answer") << "BI"
                                                << "BI" << false;
        QTest::newRow("empty reply") << "BZ00"
                                     << "" << false;
        // A digit outside ASCII fails even though Unicode classes it as a digit.
        QTest::newRow("non-ASCII digit")
            << "BR00" << QStringLiteral("BR 01234\u0665-002500 0008001") << false;
    }
    // Each row pairs the command that was sent with the reply that came back and the verdict
    // ReplyAnswers must give. Together the rows cover the reply's length, the characters allowed
    // in its count fields and which reply letters fit which command.
    void answers() {
        QFETCH(QString, command);
        QFETCH(QString, reply);
        QFETCH(bool, answers);
        QCOMPARE(ReplyAnswers(command, reply), answers);
    }
};

QTEST_GUILESS_MAIN(TestReplyCheck)
#include "tst_reply_check.moc"
