// The readers of the files an operator picks, at their size bound: the
// calibration reference (both forms) and the feature table file, each read
// from disk and parsed as the program does. Each should load or refuse within
// a second; a feature table at the bound yields the table's 999 features.

#include "microstage/calibrate/ReferenceFile.h"
#include "microstage/features/FeatureFile.h"
#include "microstage/files/TextFileCodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// Writes lines made by `line(i)` (each ended by CR LF) until the next would
// take the file beyond `bytes`; returns the number of lines.
int WriteFile(const QString& path, qint64 bytes, const std::function<QByteArray(int)>& line) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    QByteArray content;
    content.reserve(bytes);
    int count = 0;
    for (;; ++count) {
        const QByteArray next = line(count) + "\r\n";
        if (content.size() + next.size() > bytes)
            break;
        content += next;
    }
    file.write(content);
    return count;
}

QByteArray FeatureRow(int i) {
    return "C" + QByteArray::number(i + 1) +
           ",Circle X-Y,1-8,5.000,5.000,1.000,0.000000,0.000000,1.000000,10.000,,0.000,0.002,8";
}

constexpr qint64 Bound = TextFileCodec::MaxFileBytes;

} // namespace

class BenchReaders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void referenceAtTheBound_data();
    void referenceAtTheBound();
    void featureTableAtTheBound_data();
    void featureTableAtTheBound();

private:
    // A file one byte beyond the bound, of empty lines.
    QString over() const { return dir_.filePath(QStringLiteral("over.txt")); }
    QTemporaryDir dir_;
};

void BenchReaders::initTestCase() {
    QFile file(over());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(Bound + 1, '\n')), Bound + 1);
}

void BenchReaders::referenceAtTheBound_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("loads");
    // Distances between ten points, about a million short lines in 6.7 MB.
    const QString million = dir_.filePath(QStringLiteral("distances.csv"));
    QVERIFY(WriteFile(million, 6'700'000, [](int i) -> QByteArray {
                return QByteArray::number(i % 9) + ',' + QByteArray::number(i % 9 + 1) + ",1";
            }) > 900'000);
    QTest::newRow("distances, a million lines") << million << true;
    const QString distances = dir_.filePath(QStringLiteral("distances-bound.csv"));
    QVERIFY(WriteFile(distances, Bound, [](int i) -> QByteArray {
                return "S" + QByteArray::number(i) + ",S" + QByteArray::number(i + 1) + ",20.000";
            }) > 0);
    QTest::newRow("distances, at the bound") << distances << true;
    const QString points = dir_.filePath(QStringLiteral("points-bound.csv"));
    QVERIFY(WriteFile(points, Bound, [](int i) -> QByteArray {
                return "P" + QByteArray::number(i) + "," + QByteArray::number(i % 100) + ".125,-" +
                       QByteArray::number(i % 37) + ".5," + QByteArray::number(i % 11) + ".25";
            }) > 0);
    QTest::newRow("coordinates, at the bound") << points << true;
    QTest::newRow("one byte over the bound, refused") << over() << false;
}

void BenchReaders::referenceAtTheBound() {
    QFETCH(QString, path);
    QFETCH(bool, loads);
    Calibrate::ReferenceReadResult read;
    QBENCHMARK {
        read = Calibrate::ReadReference(path);
    }
    // Either outcome counts when it comes in time; a refusal says why.
    if (!read.reference)
        QVERIFY(!read.error.Message().isEmpty());
    if (!loads)
        QVERIFY(!read.reference);
    qInfo("%s", read.reference ? "loaded" : qPrintable(read.error.Message()));
}

void BenchReaders::featureTableAtTheBound_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("features");
    const QString full = dir_.filePath(QStringLiteral("features-bound.ftb"));
    const QByteArray header = FeatureFile::HeaderLine().toLatin1();
    QVERIFY(WriteFile(full, Bound,
                      [&header](int i) { return i == 0 ? header : FeatureRow(i - 1); }) > 80'000);
    QTest::newRow("feature rows up to the bound") << full << 999;
    const QString blank = dir_.filePath(QStringLiteral("features-blank.ftb"));
    QVERIFY(WriteFile(blank, Bound, [](int i) -> QByteArray {
                return i < 999 ? FeatureRow(i) : QByteArray();
            }) > 999);
    QTest::newRow("999 rows, then empty lines to the bound") << blank << 999;
    QTest::newRow("one byte over the bound, refused") << over() << -1;
}

void BenchReaders::featureTableAtTheBound() {
    QFETCH(QString, path);
    QFETCH(int, features);
    int loaded = -1;
    QBENCHMARK {
        QString text;
        QString error;
        loaded = TextFileCodec::ReadText(path, text, error)
                     ? int(FeatureFile::ParseTable(text).features.size())
                     : -1;
    }
    QCOMPARE(loaded, features);
}

QTEST_GUILESS_MAIN(BenchReaders)
#include "bench_readers.moc"
