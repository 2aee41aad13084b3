#include "GlobalProcedures/GlobalProcedures.h"

#include <QtTest>

class TestGlobalProcedures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countOccurrences_data();
    void countOccurrences();
    void removeOccurrences_data();
    void removeOccurrences();
    void pointDistance_data();
    void pointDistance();
    void vertexDotProduct_data();
    void vertexDotProduct();
    void extractField_data();
    void extractField();
    void extractFieldLeavesBlankSourceAlone();
    void arbitraryTextIsSafe();
};

void TestGlobalProcedures::countOccurrences_data() {
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("overlapping pair in a run of three") << "aa"
                                                        << "aaa" << 2;
    QTest::newRow("overlapping in a run of four") << "aa"
                                                  << "aaaa" << 3;
    QTest::newRow("overlapping longer") << "aba"
                                        << "ababa" << 2;
    QTest::newRow("carriage returns") << "\r"
                                      << "BR 1\rBR 2\r" << 2;
    QTest::newRow("two-character end sequence") << "\r\n"
                                                << "a\r\nb\r\n\r" << 2;
    QTest::newRow("none") << "x"
                          << "abc" << 0;
    QTest::newRow("empty sequence") << ""
                                    << "abc" << 0;
    QTest::newRow("empty text") << "\r"
                                << "" << 0;
    QTest::newRow("both empty") << ""
                                << "" << 0;
    QTest::newRow("sequence longer than text") << "abcd"
                                               << "abc" << 0;
    QTest::newRow("case matters") << "a"
                                  << "AaA" << 1;
}

void TestGlobalProcedures::countOccurrences() {
    QFETCH(QString, sequence);
    QFETCH(QString, text);
    QFETCH(int, count);
    QCOMPARE(CountOccurrences(sequence, text), count);
}

void TestGlobalProcedures::removeOccurrences_data() {
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("end sequences") << "\r"
                                   << "BR\r00\r"
                                   << "BR00";
    QTest::newRow("removal forms a new occurrence") << "ab"
                                                    << "aabb"
                                                    << "";
    QTest::newRow("nested twice") << "ab"
                                  << "aaabbbc"
                                  << "c";
    QTest::newRow("new occurrence across a long sequence") << "abc"
                                                           << "xaabcbcy"
                                                           << "xy";
    QTest::newRow("run of three, pairs") << "aa"
                                         << "aaa"
                                         << "a";
    QTest::newRow("none") << "x"
                          << "abc"
                          << "abc";
    QTest::newRow("empty sequence") << ""
                                    << "abc"
                                    << "abc";
    QTest::newRow("empty text") << "\r"
                                << ""
                                << "";
    QTest::newRow("only the sequence") << "\r\n"
                                       << "\r\n\r\n"
                                       << "";
}

void TestGlobalProcedures::removeOccurrences() {
    QFETCH(QString, sequence);
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(RemoveOccurrences(sequence, text), result);
}

void TestGlobalProcedures::pointDistance_data() {
    QTest::addColumn<QList<double>>("coordinates");
    QTest::addColumn<double>("distance");
    QTest::newRow("3-4-5 in x-y") << QList<double>{0, 0, 0, 3, 4, 0} << 5.0;
    QTest::newRow("3-4-5 in y-z, reversed") << QList<double>{0, 3, 4, 0, 0, 0} << 5.0;
    QTest::newRow("same point") << QList<double>{1.5, -2, 7, 1.5, -2, 7} << 0.0;
    QTest::newRow("negative coordinates") << QList<double>{-1, -2, -2, 0, 0, 0} << 3.0;
    QTest::newRow("2-3-6-7") << QList<double>{1, 1, 1, 3, 4, 7} << 7.0;
}

void TestGlobalProcedures::pointDistance() {
    QFETCH(QList<double>, coordinates);
    QFETCH(double, distance);
    const auto& c = coordinates;
    QCOMPARE(PointDistance(c[0], c[1], c[2], c[3], c[4], c[5]), distance);
}

void TestGlobalProcedures::vertexDotProduct_data() {
    QTest::addColumn<QList<double>>("coordinates");
    QTest::addColumn<double>("product");
    // a, b (the vertex), c
    QTest::newRow("right angle") << QList<double>{1, 0, 0, 0, 0, 0, 0, 1, 0} << 0.0;
    QTest::newRow("straight line") << QList<double>{-2, 0, 0, 0, 0, 0, 3, 0, 0} << -6.0;
    QTest::newRow("same direction") << QList<double>{2, 0, 0, 0, 0, 0, 3, 0, 0} << 6.0;
    QTest::newRow("vertex off the origin")
        << QList<double>{2, 3, 4, 1, 1, 1, 4, 5, 6} << (1 * 3 + 2 * 4 + 3 * 5.0);
    QTest::newRow("arm of length zero") << QList<double>{1, 1, 1, 1, 1, 1, 5, 6, 7} << 0.0;
}

void TestGlobalProcedures::vertexDotProduct() {
    QFETCH(QList<double>, coordinates);
    QFETCH(double, product);
    const auto& c = coordinates;
    QCOMPARE(VertexDotProduct(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]), product);
}

void TestGlobalProcedures::extractField_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields"); // what successive calls give until false
    QTest::newRow("spaced fields") << " 7 , 1.000 , 2.000 " << QStringList{"7", "1.000", "2.000"};
    QTest::newRow("plain") << "1,1.000,2.000,3.000" << QStringList{"1", "1.000", "2.000", "3.000"};
    QTest::newRow("short line") << "7,1.000" << QStringList{"7", "1.000"};
    QTest::newRow("two separators in a row") << "a,,b" << QStringList{"a", "", "b"};
    QTest::newRow("inner spaces stay") << " a b , c  d " << QStringList{"a b", "c  d"};
    QTest::newRow("trailing separator") << "1,2," << QStringList{"1", "2"};
    QTest::newRow("trailing separator and blanks") << "1,2,  " << QStringList{"1", "2"};
    QTest::newRow("leading separator") << ",5" << QStringList{"", "5"};
    QTest::newRow("tabs and CR trimmed") << "\t3\t,\t-4\r" << QStringList{"3", "-4"};
    QTest::newRow("separator only") << " , " << QStringList{""};
    QTest::newRow("blank line") << "   " << QStringList{};
    QTest::newRow("empty line") << "" << QStringList{};
    QTest::newRow("no-break space is text")
        << QStringView(u"\u00a0x").toString() << QStringList{QStringView(u"\u00a0x").toString()};
}

void TestGlobalProcedures::extractField() {
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    QStringList got;
    QString source = line;
    QString field = QStringLiteral("stale");
    for (int i = 0; i < 20 && ExtractField(source, field, u','); ++i)
        got.append(field);
    QCOMPARE(got, fields);
    QVERIFY(field.isEmpty());
}

void TestGlobalProcedures::extractFieldLeavesBlankSourceAlone() {
    QString source = QStringLiteral(" \t ");
    QString field = QStringLiteral("old");
    QVERIFY(!ExtractField(source, field, u','));
    QCOMPARE(source, QStringLiteral(" \t "));
    QCOMPARE(field, QString());
}

// Any text, of any characters, goes through the text functions without
// fault (run under the sanitizers).
void TestGlobalProcedures::arbitraryTextIsSafe() {
    QRandomGenerator random(12345);
    const QList<char16_t> alphabet{u'a',  u'b',  u',',  u' ',   u'\r',
                                   u'\n', u'\0', u'\t', 0xD800, 0xFFFF};
    auto text = [&](int maxLength) {
        QString s;
        const int length = random.bounded(maxLength + 1);
        for (int i = 0; i < length; ++i)
            s += QChar(alphabet[random.bounded(int(alphabet.size()))]);
        return s;
    };
    for (int round = 0; round < 2000; ++round) {
        const QString sequence = text(3);
        const QString subject = text(24);
        const int count = CountOccurrences(sequence, subject);
        QVERIFY(count >= 0 && count <= subject.size());
        const QString removed = RemoveOccurrences(sequence, subject);
        QVERIFY(sequence.isEmpty() || !removed.contains(sequence));
        QString source = subject;
        QString field;
        int calls = 0;
        while (ExtractField(source, field, QChar(alphabet[round % alphabet.size()])))
            QVERIFY(++calls <= subject.size() + 1);
    }
}

QTEST_APPLESS_MAIN(TestGlobalProcedures)
#include "tst_GlobalProcedures.moc"
