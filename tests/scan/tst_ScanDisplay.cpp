// The memo output rules and the error texts of the scan's log.

#include "TFakeSio.h"
#include "scan/Display.h"

#include <QPlainTextEdit>
#include <QtTest>

namespace {
// The number of a system error, named as the system names it.
QString systemErrorLine(int number) {
#ifdef Q_OS_WIN
    // The line starts with a space and ends in a line feed, so a system error in the memo reads as
    // the layer's error text on one line, then this line with the number.
    return QStringLiteral(" Win32 error %1.\n").arg(number);
#else
    return QStringLiteral(" System error %1.\n").arg(number);
#endif
}
} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that QtTest runs the
// slot of the same name with.
class TestScanDisplay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void characterRules_data();
    void characterRules();
    void linesAppendToLastLine();
    void errorTexts_data();
    void errorTexts();
    void systemErrorTextIsCutToItsBuffer();
};

// Printable ASCII is kept, a line feed is kept, every carriage return is dropped and every other
// byte becomes one space; for example "ab\r\ncd\r" loses both carriage returns and gives "ab\ncd".
void TestScanDisplay::characterRules_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("memo");

    QTest::newRow("printable") << QByteArray("BIR 1.0 ~!") << "BIR 1.0 ~!";
    QTest::newRow("line feed starts a line") << QByteArray("ab\ncd") << "ab\ncd";
    QTest::newRow("trailing line feed") << QByteArray("ab\n") << "ab\n";
    QTest::newRow("carriage return dropped") << QByteArray("ab\r\ncd\r") << "ab\ncd";
    QTest::newRow("controls become spaces") << QByteArray("a\tb\x01\x1f") << "a b  ";
    // The length is given because the array would otherwise end at the NUL and hold only "a".
    QTest::newRow("nul becomes space") << QByteArray("a\0b", 3) << "a b";
    // Each of the four bytes from 0x7f up is written as one space, giving 'x' and four spaces.
    QTest::newRow("127 and above become spaces") << QByteArray("x\x7f\x80\xe9\xff") << "x    ";
    QTest::newRow("only a carriage return") << QByteArray("\r") << "";
}

// MemoWriteChar one by one and MemoWriteText in one go give the same memo.
void TestScanDisplay::characterRules() {
    QFETCH(QByteArray, input);
    QFETCH(QString, memo);

    // Plain char may be negative for bytes from 0x80, and fromLatin1 maps each byte to the code
    // point of the same value, so both paths must treat the high bytes alike for both comparisons
    // to pass.
    QPlainTextEdit byChar;
    for (const char ch : input)
        MemoWriteChar(byChar, ch);
    QCOMPARE(byChar.toPlainText(), memo);

    QPlainTextEdit byText;
    MemoWriteText(byText, QString::fromLatin1(input));
    QCOMPARE(byText.toPlainText(), memo);
}

// MemoWriteLine continues the last unfinished line and then ends it, so the character written
// afterwards starts a fresh line.
void TestScanDisplay::linesAppendToLastLine() {
    QPlainTextEdit memo;
    MemoWriteText(memo, QStringLiteral("Error "));
    MemoWriteLine(memo, QStringLiteral("-2: Cannot reset port"));
    MemoWriteLine(memo, QStringLiteral("Cannot open port"));
    MemoWriteChar(memo, 'x');
    QCOMPARE(memo.toPlainText(),
             QStringLiteral("Error -2: Cannot reset port\nCannot open port\nx"));
}

// Zero and positive codes write nothing; codes with no text of their own, such as -6, -100 and the
// lowest int, all give "Unknown error".
void TestScanDisplay::errorTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("memo");

    QTest::newRow("0 writes nothing") << 0 << "";
    QTest::newRow("positive writes nothing") << 7 << "";
    QTest::newRow("-1") << -1 << "Bad port ID\n";
    QTest::newRow("-2") << -2 << "Cannot open port\n";
    QTest::newRow("-3") << -3 << "Port already open\n";
    QTest::newRow("-4") << -4 << "Cannot allocate memory\n";
    QTest::newRow("-5") << -5 << "Error in default parameters\n";
    QTest::newRow("-10") << -10 << "Hardware error\n";
    QTest::newRow("-11") << -11 << "Unsupported byte size\n";
    QTest::newRow("-12") << -12 << "Unsupported baud rate\n";
    QTest::newRow("-101") << -101 << "Parameter out of range\n";
    // Error 13 and "Permission denied" are the fake layer's defaults, returned by its SioWinError.
    QTest::newRow("-103 system error") << -103 << "Permission denied\n" + systemErrorLine(13);
    QTest::newRow("-105") << -105 << "Cannot allocate memory for buffers\n";
    QTest::newRow("-106") << -106 << "Cannot start thread\n";
    QTest::newRow("-6 unknown") << -6 << "Unknown error\n";
    QTest::newRow("-100 unknown") << -100 << "Unknown error\n";
    QTest::newRow("lowest unknown") << std::numeric_limits<int>::min() << "Unknown error\n";
}

void TestScanDisplay::errorTexts() {
    QFETCH(int, code);
    QFETCH(QString, memo);

    TFakeSio sio;
    QPlainTextEdit edit;
    MemoWriteError(edit, code, sio);
    QCOMPARE(edit.toPlainText(), memo);
}

// The fake offers 300 characters, and only 119 of them reach the memo, followed by the line feed
// and the number line.
void TestScanDisplay::systemErrorTextIsCutToItsBuffer() {
    TFakeSio sio;
    sio.winErrorText = QByteArray(300, 'e');
    sio.winErrorNumber = 5;
    QPlainTextEdit edit;
    MemoWriteError(edit, SioSystemError, sio);
    QCOMPARE(edit.toPlainText(), QString(119, u'e') + "\n" + systemErrorLine(5));
}

QTEST_MAIN(TestScanDisplay)
#include "tst_ScanDisplay.moc"
