// The results store and the statistics: one part of 50 characteristics
// stored in the station's SQLite file (one transaction, flushed to disk), and
// the statistics of one characteristic over 10,000 parts, read from the store
// and worked out.

#include "microstage/results/ResultsStore.h"
#include "microstage/results/Statistics.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Results;

namespace {

TPartRecord Part(int serial, int characteristics) {
    TPartRecord part = StartPart(QStringLiteral("Bracket B-7"), QStringLiteral("3"),
                                 QStringLiteral("SN-%1").arg(serial));
    FinishPart(part, {}, QStringLiteral("setup file"));
    for (int i = 0; i < characteristics; ++i)
        part.characteristics.append({QStringLiteral("Characteristic %1").arg(i),
                                     QStringLiteral("distance"), 10, -0.01, 0.01,
                                     10 + 0.001 * ((serial * 7 + i) % 11 - 5), 0.002,
                                     Verdict::Conforms, QStringLiteral("ISO 14253-1")});
    return part;
}

TConnectionSettings FileIn(const QTemporaryDir& folder) {
    TConnectionSettings settings;
    settings.file = folder.filePath(QStringLiteral("results.sqlite"));
    return settings;
}

// An empty store in a file of its own.
struct TFreshStore {
    QTemporaryDir folder;
    TResultsStore store{FileIn(folder)};
};

} // namespace

class BenchResults : public QObject {
    Q_OBJECT

private slots:
    void storePartOf50Characteristics() {
        TFreshStore fresh;
        TResultsStore& store = fresh.store;
        QVERIFY(store.open());
        int serial = 0;
        QBENCHMARK {
            QCOMPARE(store.storePart(Part(++serial, 50)), TResultsStore::Outcome::Stored);
        }
    }

    void statisticsOver10000Parts() {
        TFreshStore fresh;
        TResultsStore& store = fresh.store;
        QVERIFY(store.open());
        for (int i = 0; i < 10000; ++i)
            QCOMPARE(store.storePart(Part(i, 3)), TResultsStore::Outcome::Stored);
        TSelection selection;
        selection.program = QStringLiteral("Bracket B-7");
        selection.characteristic = QStringLiteral("Characteristic 1");
        QBENCHMARK {
            QList<TSample> samples;
            QVERIFY(store.samples(selection, samples));
            QCOMPARE(samples.size(), 10000);
            QList<double> values;
            for (const TSample& s : std::as_const(samples))
                values.append(s.result.value);
            const TCapability c = Capability(samples);
            const TControlChart chart = ControlChart(values, 5, ChartKind::XbarR);
            QVERIFY(c.n == 10000 && chart.means.size() == 2000);
        }
    }
};

QTEST_GUILESS_MAIN(BenchResults)
#include "bench_results.moc"
