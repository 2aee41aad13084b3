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
        // A station's steady state: its statements are prepared by the first part.
        int serial = 0;
        QCOMPARE(store.storePart(Part(++serial, 50)), TResultsStore::Outcome::Stored);
        QBENCHMARK {
            QCOMPARE(store.storePart(Part(++serial, 50)), TResultsStore::Outcome::Stored);
        }
    }

    // 10,000 parts of 3 characteristics from two stations and two operators
    // over 10,000 minutes, among 2,000 parts of another program; all of one
    // characteristic, then those of one station, one operator and a week.
    void statisticsOver10000Parts_data() {
        QTest::addColumn<bool>("narrowed");
        QTest::newRow("whole program") << false;
        QTest::newRow("station, operator and a week") << true;
    }

    void statisticsOver10000Parts() {
        QFETCH(bool, narrowed);
        // Filled once for both rows: 12,000 commits take a minute or more.
        if (!parts_) {
            parts_ = std::make_unique<TFreshStore>();
            QVERIFY(parts_->store.open());
        }
        TResultsStore& store = parts_->store;
        const QDateTime start(QDate(2026, 11, 1), QTime(6, 0), Qt::UTC);
        for (int i = store.partCount(); i < 12000; ++i) {
            TPartRecord part = Part(i, 3);
            if (i % 6 == 5)
                part.program = QStringLiteral("Lid L-2");
            part.station = i % 2 ? QStringLiteral("station-2") : QStringLiteral("station-1");
            part.operatorLogin = (i / 2) % 2 ? QStringLiteral("anna") : QStringLiteral("ben");
            part.finishedUtc = start.addSecs(50 * i);
            QCOMPARE(store.storePart(part), TResultsStore::Outcome::Stored);
        }
        TSelection selection;
        selection.program = QStringLiteral("Bracket B-7");
        selection.characteristic = QStringLiteral("Characteristic 1");
        if (narrowed) {
            selection.station = QStringLiteral("station-1");
            selection.operatorLogin = QStringLiteral("ben");
            selection.fromUtc = start.addDays(1);
            selection.toUtc = start.addDays(4);
        }
        QBENCHMARK {
            QList<TSample> samples;
            QVERIFY(store.samples(selection, samples));
            QVERIFY(narrowed ? samples.size() > 500 : samples.size() == 10000);
            QList<double> values;
            for (const TSample& s : std::as_const(samples))
                values.append(s.result.value);
            const TCapability c = Capability(samples);
            const TControlChart chart = ControlChart(values, 5, ChartKind::XbarR);
            QVERIFY(c.n == samples.size() && chart.means.size() == samples.size() / 5);
        }
    }

private:
    std::unique_ptr<TFreshStore> parts_;
};

QTEST_GUILESS_MAIN(BenchResults)
#include "bench_results.moc"
