/*
 * Checks the NumberText functions that turn numbers into text and back. formatFixed3 formats for
 * three-decimal display, parse reads strictly, and readCountField reads leniently.
 * formatSetupReal, parseSetupReal and parseSetupInteger handle setup file values. Tables of value
 * and text pairs fix the exact output and acceptance rules: rounding, the sign of zero, the switch
 * to scientific form, and rejection of partial, padded or non-ASCII input. Round-trip tests tie
 * each writer to its reader, and a random test feeds every reader short arbitrary text.
 */
#include "GlobalProcedures/NumberText.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace NumberText;

class TestNumberText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formatFixed3_data();
    void formatFixed3();
    void formatFixed3WithSeparator();
    void parseValid_data();
    void parseValid();
    void parseInvalid_data();
    void parseInvalid();
    void fixedTextsParseBack();
    void readCountField_data();
    void readCountField();
    void formatSetupReal_data();
    void formatSetupReal();
    void setupRealRoundTrip();
    void parseSetupReal_data();
    void parseSetupReal();
    void parseSetupInteger_data();
    void parseSetupInteger();
    void arbitraryTextIsSafe();
};

void TestNumberText::formatFixed3_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.5") << 1.5 << "1.500";
    QTest::newRow("-12.34567") << -12.34567 << "-12.346";
    QTest::newRow("zero") << 0.0 << "0.000";
    // Negative zero, and negatives that round to zero, print without a minus sign.
    QTest::newRow("negative zero") << -0.0 << "0.000";
    QTest::newRow("negative rounding to zero") << -0.0004 << "0.000";
    // The product 0.0f * 0.001f is 0.0f, and negating it gives a negative zero that is then
    // widened to double.
    QTest::newRow("negated zero count") << double(-(0.0f * 0.001f)) << "0.000";
    // 0.0625 is exact in binary, so it is a true half at the third decimal and rounds away from
    // zero to 0.063.
    QTest::newRow("half rounds away from zero") << 0.0625 << "0.063";
    QTest::newRow("negative half") << -0.0625 << "-0.063";
    QTest::newRow("smallest shown") << 0.0005 << "0.001";
    // Singles are widened to double first, so the rounding sees their binary value. 2.0005f is
    // stored just below 2.0005 and rounds down to 2.000.
    QTest::newRow("single 1.0004") << double(1.0004f) << "1.000";
    QTest::newRow("single -12.345") << double(-12.345f) << "-12.345";
    QTest::newRow("single 2.0005 is below the half") << double(2.0005f) << "2.000";
    QTest::newRow("carry into a new digit") << 999.9996 << "1000.000";
    // At most seven significant digits are kept: 12345.6789 becomes 12345.68, and the third
    // decimal is padded with a zero.
    QTest::newRow("seven digits coarser") << 12345.6789 << "12345.680";
    // 1234567.89 already has seven digits before the point, so it rounds to 1234568 and all three
    // decimals are zeros.
    QTest::newRow("seven digits before the point") << 1234567.89 << "1234568.000";
    // Rounding 9999999.7 to seven significant digits carries to 10000000, which has eight digits,
    // so the output switches to scientific form with six decimals and a signed exponent.
    QTest::newRow("carry past seven digits") << 9999999.7 << "1.000000E+07";
    QTest::newRow("eight digits before the point") << 12345678.0 << "1.234568E+07";
    QTest::newRow("negative scientific") << -123456789.0 << "-1.234568E+08";
    QTest::newRow("large") << 1e300 << "1.000000E+300";
    // A tiny value still prints in fixed form, as 0.000, rather than in scientific form.
    QTest::newRow("tiny") << 1e-300 << "0.000";
    // A NaN and the infinities print as upper-case words, with a sign for negative infinity.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "NAN";
    QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << "-INF";
}

void TestNumberText::formatFixed3() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(NumberText::formatFixed3(value), text);
}

void TestNumberText::formatFixed3WithSeparator() {
    // The given separator replaces the decimal point; -0.0001 rounds to zero and again loses its
    // sign.
    QCOMPARE(NumberText::formatFixed3(-12.34567, u','), QStringLiteral("-12,346"));
    QCOMPARE(NumberText::formatFixed3(-0.0001, u','), QStringLiteral("0,000"));
}

void TestNumberText::parseValid_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("fixed") << "1.500" << 1.5;
    // Leading blanks are accepted by parse, but trailing blanks are not.
    QTest::newRow("leading blanks and sign") << "   -2.25" << -2.25;
    QTest::newRow("plus") << "+3" << 3.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("signed exponent") << "1.5E-2" << 0.015;
    QTest::newRow("no fraction digits") << "5." << 5.0;
    QTest::newRow("no integer digits") << ".5" << 0.5;
    // The scientific text that formatFixed3 writes parses back.
    QTest::newRow("scientific of the fixed format") << "1.234568E+07" << 12345680.0;
    // An underflow is accepted as zero, whereas an overflow such as 1e999 is rejected.
    QTest::newRow("underflow is zero") << "1e-999" << 0.0;
}

void TestNumberText::parseValid() {
    QFETCH(QString, text);
    QFETCH(double, value);
    const auto parsed = parse(text);
    QVERIFY(parsed.has_value());
    QCOMPARE(*parsed, value);
}

void TestNumberText::parseInvalid_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("decimal comma") << "1,05";
    QTest::newRow("trailing letter") << "1.5x";
    QTest::newRow("trailing blank") << "1.5 ";
    QTest::newRow("sign only") << "-";
    QTest::newRow("point only") << ".";
    QTest::newRow("exponent only") << "e5";
    QTest::newRow("exponent without digits") << "1e";
    QTest::newRow("exponent sign only") << "1e+";
    QTest::newRow("two signs") << "--1";
    QTest::newRow("two points") << "1.2.3";
    // Only a space counts as a leading blank; a tab makes the text invalid.
    QTest::newRow("leading tab") << "\t1";
    QTest::newRow("grouping") << "1 000";
    QTest::newRow("overflow") << "1e999";
    QTest::newRow("not a number") << "NAN";
    // Digits outside ASCII are rejected, including full-width ones.
    QTest::newRow("other digits") << QStringView(u"\u0661").toString();
    QTest::newRow("full-width digit") << QStringView(u"\uff11").toString();
    QTest::newRow("hexadecimal") << "0x10";
}

void TestNumberText::parseInvalid() {
    QFETCH(QString, text);
    QVERIFY(!parse(text).has_value());
}

// A value written in the fixed format reads back as that rounded value.
void TestNumberText::fixedTextsParseBack() {
    // The values include a carry, a scientific case and a negative rounding to zero. The text is
    // compared after formatting again, because the parsed value is the rounded one and not v
    // itself.
    for (double v : {0.0, 1.5, -12.34567, 999.9996, 12345.6789, 12345678.0, -0.0004}) {
        const QString text = NumberText::formatFixed3(v);
        const auto back = NumberText::parse(text);
        QVERIFY2(back.has_value(), qPrintable(text));
        QCOMPARE(NumberText::formatFixed3(*back), text);
    }
}

void TestNumberText::readCountField_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    // Each field here is seven characters: a sign or blank, then six digits. A blank, empty or
    // sign-only field reads as zero.
    QTest::newRow("blank sign") << " 012345" << 12345.0;
    QTest::newRow("minus") << "-002500" << -2500.0;
    QTest::newRow("plus zero") << "+000000" << 0.0;
    QTest::newRow("minus zero") << "-000000" << 0.0;
    QTest::newRow("blank zero") << " 000000" << 0.0;
    QTest::newRow("all blank") << "       " << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    // Trailing garbage: the longest valid leading number counts.
    QTest::newRow("trailing letter") << "12a4567" << 12.0;
    // The embedded blank ends the number, so only 12 counts.
    QTest::newRow("embedded blank") << " 12 345" << 12.0;
    QTest::newRow("fraction and exponent") << "1.5e2xx" << 150.0;
    // The exponent marker without digits is ignored, leaving -25.
    QTest::newRow("dangling exponent") << "-25e+" << -25.0;
    QTest::newRow("dangling point") << "7.,3" << 7.0;
    QTest::newRow("sign only") << "-" << 0.0;
    QTest::newRow("letters") << "ABCDEFG" << 0.0;
    // A number too large for a double reads as zero rather than as infinity.
    QTest::newRow("out of range") << "9e99999" << 0.0;
}

void TestNumberText::readCountField() {
    QFETCH(QString, field);
    QFETCH(double, value);
    QCOMPARE(NumberText::readCountField(field), value);
}

void TestNumberText::formatSetupReal_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    // The float is widened to double and written with fifteen significant digits, dropping
    // trailing zeros, which is why 1.05f shows the digits of its binary value.
    QTest::newRow("1.05") << 1.05f << "1.04999995231628";
    QTest::newRow("one") << 1.0f << "1";
    QTest::newRow("zero") << 0.0f << "0";
    // Negative zero is written as plain 0.
    QTest::newRow("negative zero") << -0.0f << "0";
    QTest::newRow("half") << -2.5f << "-2.5";
    QTest::newRow("0.1") << 0.1f << "0.100000001490116";
    QTest::newRow("1.0004") << 1.0004f << "1.00039994716644";
    // 0.0001f is stored just under 1e-4, so its decimal exponent is -5 and it prints in scientific
    // form with an unpadded exponent. 0.0002f, with exponent -4, stays in fixed form.
    QTest::newRow("just below 0.0001") << 0.0001f << "9.99999974737875E-5";
    QTest::newRow("0.00002") << 0.00002f << "1.99999994947575E-5";
    QTest::newRow("0.001") << 0.001f << "0.00100000004749745";
    QTest::newRow("0.0002") << 0.0002f << "0.000199999994947575";
    // Exponent 20 is beyond fifteen digits, so 1e20f is written in scientific form.
    QTest::newRow("large") << 1e20f << "1.00000002004088E+20";
    QTest::newRow("whole") << 123456.0f << "123456";
}

void TestNumberText::formatSetupReal() {
    QFETCH(float, value);
    QFETCH(QString, text);
    QCOMPARE(NumberText::formatSetupReal(value), text);
}

// Every single-precision value written to the setup file reads back as itself.
void TestNumberText::setupRealRoundTrip() {
    QRandomGenerator random(7);
    for (int i = 0; i < 5000; ++i) {
        // A mantissa in [-0.5, 0.5) scaled by a power of two from -40 to 39, covering tiny and
        // large values of both signs.
        const float value =
            std::ldexp(float(random.generateDouble() - 0.5), random.bounded(-40, 40));
        const QString text = NumberText::formatSetupReal(value);
        const auto back = NumberText::parseSetupReal(text);
        QVERIFY2(back.has_value(), qPrintable(text));
        // Fifteen significant digits are more than a float needs, so narrowing the parsed double
        // gives back the exact float.
        QCOMPARE(float(*back), value);
    }
}

void TestNumberText::parseSetupReal_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("point") << "1.04999995231628" << true << 1.04999995231628;
    // A decimal comma is accepted here, unlike in parse, and so are surrounding blanks; a text
    // with both a comma and a point is rejected.
    QTest::newRow("decimal comma of another system") << "1,05" << true << 1.05;
    QTest::newRow("blanks around") << " 2 " << true << 2.0;
    QTest::newRow("scientific") << "1E-5" << true << 1e-5;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("text") << "abc" << false << 0.0;
    QTest::newRow("trailing garbage") << "1.5x" << false << 0.0;
    QTest::newRow("both separators") << "1,000.5" << false << 0.0;
}

void TestNumberText::parseSetupReal() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const auto parsed = NumberText::parseSetupReal(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, value);
}

void TestNumberText::parseSetupInteger_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("decimal") << "10" << true << 10;
    // The hexadecimal prefix is accepted in either case, and so are the hex digits.
    QTest::newRow("hexadecimal") << "0x0A" << true << 10;
    QTest::newRow("upper-case X and digits") << "0X0a" << true << 10;
    QTest::newRow("negative") << "-5" << true << -5;
    QTest::newRow("blanks") << " 7 " << true << 7;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
    // A hexadecimal value is taken as a 32-bit pattern, so all bits set reads as -1. Anything past
    // 32 bits is rejected.
    QTest::newRow("hex bit pattern") << "0xFFFFFFFF" << true << -1;
    // A decimal value must fit in int; one past the largest is rejected rather than wrapped.
    QTest::newRow("too large") << "2147483648" << false << 0;
    QTest::newRow("hex too large") << "0x100000000" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("prefix only") << "0x" << false << 0;
    QTest::newRow("bad hex digit") << "0xG1" << false << 0;
    QTest::newRow("trailing garbage") << "12abc" << false << 0;
    QTest::newRow("real") << "1.5" << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    // Too many digits are rejected, not wrapped around.
    QTest::newRow("many digits") << "99999999999999999999999" << false << 0;
}

void TestNumberText::parseSetupInteger() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const auto parsed = NumberText::parseSetupInteger(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, value);
}

// Every reader takes any text without fault (run under the sanitizers).
void TestNumberText::arbitraryTextIsSafe() {
    QRandomGenerator random(99);
    // The alphabet mixes characters that can form numbers with a tab, a CR, an unpaired surrogate
    // and a NUL.
    const QString alphabet = QStringLiteral("0123456789+-.,eExX ab\t\r") + QChar(0xD800) + QChar(0);
    for (int round = 0; round < 20000; ++round) {
        QString s;
        // Each round builds a text of 0 to 11 characters.
        const int length = random.bounded(12);
        for (int i = 0; i < length; ++i)
            s += alphabet[random.bounded(int(alphabet.size()))];
        const auto strict = parse(s);
        // A text accepted by the strict parser never yields an infinity or a NaN, and the lenient
        // reader never does on any text.
        QVERIFY(!strict || std::isfinite(*strict));
        QVERIFY(std::isfinite(NumberText::readCountField(s)));
        // When the whole text is a valid number, the lenient reader's longest valid leading number
        // is that whole text, so both readers must agree.
        if (strict)
            QCOMPARE(NumberText::readCountField(s), *strict);
        // These results are ignored; the calls only have to finish without fault.
        NumberText::parseSetupReal(s);
        NumberText::parseSetupInteger(s);
    }
}

QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_NumberText.moc"
