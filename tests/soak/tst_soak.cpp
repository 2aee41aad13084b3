// A long run of the whole measuring program against the stage simulator with
// random line faults: every measured point that reached the window whole must
// be in the coordinate table exactly once, nothing may be invented, memory must
// stay flat, and polling must go on by itself after every fault, with no
// operator action at all.
//
// Settings come from the environment, so that tools/soak.sh can run the long
// version and a developer a short one:
//   SOAK_EXCHANGES    exchanges to run (default 20000)
//   SOAK_SEED         seed of the simulator's random faults (default 7)
//   SOAK_POLL_MS      the window's delay between exchanges (default 1; 150 is
//                     the program's own, which makes the run about 50 minutes)
//   SOAK_PACING       1: the simulator paces replies at the line's speed
//   SOAK_FAULT_RATES  dropped,garbled,split,delayed in percent (default 2,2,10,10)
//   SOAK_MAX_DELAY    longest random reply delay in ms (default 400)

#include "GlobalProcedures/NumberText.h"
#include "PortManagerRS232/TPortManagerRS232.h"
#include "microstage/TTavlinForm.h"
#include "microstage/link/ReplyCheck.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/stage/LiveReading.h"
#include "microstage/stage/StageProtocol.h"
#include "platform/SetupDirectory.h"
#include "testing/TRecordingSounds.h"
#include "testing/TScriptedPrompts.h"
#include "tools/stagesim/TStageSimProcess.h"
#include "window/WindowDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

QString setting(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

int intSetting(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok && value >= 0 ? value : fallback;
}

// "VmRSS" or "VmHWM" of this process, in kB.
qint64 memoryKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

QString pointText(const StageReading& r) {
    return NumberText::formatFixed3(r.X) + u',' + NumberText::formatFixed3(r.Y) + u',' +
           NumberText::formatFixed3(r.Z);
}

// A measured point the window should have recorded, in the order of sending.
struct Expected {
    int sequence;
    QString text;
    bool garbled;
};

// Length of the longest common subsequence: the recorded points that line up
// with expected ones in order. What is left over on either side is lost or
// extra; identical neighbouring values (a slow stage) cannot mislead it.
int commonInOrder(const QStringList& recorded, const std::vector<Expected>& expected) {
    const size_t n = expected.size();
    std::vector<int> previous(n + 1, 0), current(n + 1, 0);
    for (const QString& r : recorded) {
        for (size_t j = 1; j <= n; ++j)
            current[j] = r == expected[j - 1].text ? previous[j - 1] + 1
                                                   : std::max(previous[j], current[j - 1]);
        std::swap(previous, current);
    }
    return previous[n];
}

} // namespace

class TestSoak : public QObject {
    Q_OBJECT
public:
    // Qt Test gives up on a test function after five minutes; this one runs
    // for as long as its exchanges take (CTest's TIMEOUT still bounds it).
    TestSoak() { qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(4 * 3600 * 1000)); }

private Q_SLOTS:
    void everyWholeMeasuredPointIsRecordedOnce();
};

void TestSoak::everyWholeMeasuredPointIsRecordedOnce() {
    const int exchangesWanted = intSetting("SOAK_EXCHANGES", 20000);
    const QString seed = setting("SOAK_SEED", QStringLiteral("7"));
    const int pollMs = intSetting("SOAK_POLL_MS", 1);
    const bool pacing = qEnvironmentVariable("SOAK_PACING") == QLatin1String("1");
    const QString rates = setting("SOAK_FAULT_RATES", QStringLiteral("2,2,10,10"));
    const QString maxDelay = setting("SOAK_MAX_DELAY", QStringLiteral("400"));

    TStageSimProcess sim;
    QStringList options{"--random-faults",    seed,     "--fault-rates",   rates,
                        "--max-random-delay", maxDelay, "--measure-every", "10"};
    if (!pacing)
        options << QStringLiteral("--no-pacing");
    QVERIFY2(sim.start(options), qPrintable(sim.errorString()));

    QDir().mkpath(platform::setupDirectory());
    {
        QFile setup(platform::setupFilePath());
        QVERIFY(setup.open(QIODevice::WriteOnly));
        setup.write("[USB Comms]\r\nPort Number=" + QByteArray::number(sim.portNumber()) + "\r\n");
    }
    QTemporaryDir work;
    QVERIFY(QDir::setCurrent(work.path()));
    platform::TScriptedPrompts prompts;
    platform::TRecordingSounds sounds;
    auto form = std::make_unique<TTavlinForm>(prompts, sounds);
    QCOMPARE(WindowDriver::setupPortNumber(form), sim.portNumber());
    drive::control<QTimer>(form, "tCommsDelay")->setInterval(pollMs);
    drive::control<QToolButton>(form, "sbUseRawValues")->click(); // the simulator logs raw readings

    QStringList recorded; // every point recorded, across the clears
    auto harvest = [&] {
        const TTextTable& table = drive::control<TStringGrid>(form, "sgData")->Table();
        for (int row = 1; row <= table.LastUsedRow(); ++row)
            recorded << table.Cell(1, row) + u',' + table.Cell(2, row) + u',' + table.Cell(3, row);
    };

    int replies = 0;
    int failures = 0;
    int clears = 0;
    QElapsedTimer sinceReply;
    sinceReply.start();
    struct Sample {
        int exchanges;
        qint64 rssKb;
    };
    QList<Sample> samples;
    auto sample = [&] { samples.append({replies + failures, memoryKb("VmRSS")}); };

    // After the window's own handler: a full table is tallied and cleared
    // as the operator would, with the "Clear" button.
    connect(drive::control<TPortManagerRS232>(form, "USB"), &TPortManagerRS232::OnSuccess, this,
            [&] {
                ++replies;
                sinceReply.restart();
                if (drive::control<TStringGrid>(form, "sgData")->Table().LastUsedRow() ==
                    drive::control<TStringGrid>(form, "sgData")->Table().RowCount() - 1) {
                    harvest();
                    // The points are tallied: nothing to save when "Clear" asks.
                    prompts.pushAnswer(platform::Answer::No);
                    drive::control<QPushButton>(form, "btnClear")->click();
                    ++clears;
                }
                if ((replies + failures) % 500 == 0)
                    sample();
            });
    // A lost reply is retried by the window itself: nobody touches "On Line".
    connect(drive::control<TPortManagerRS232>(form, "USB"), &TPortManagerRS232::OnFail, this,
            [&] { ++failures; });

    // The handlers above use this function's locals: the window goes first.
    const auto closeWindow = qScopeGuard([&] { form.reset(); });

    QElapsedTimer wall;
    wall.start();
    sample();
    drive::control<QToolButton>(form, "sbOnLine")->click();
    QVERIFY(drive::control<QToolButton>(form, "sbOnLine")->isChecked());
    bool stopped = false;
    while (replies + failures < exchangesWanted) {
        QTest::qWait(20);
        // Longer than a receive time-out, the longest delay and a loaded
        // machine together: polling has stopped without a reported failure.
        if (sinceReply.elapsed() > 10000) {
            stopped = true;
            break;
        }
    }
    drive::control<QToolButton>(form, "sbOnLine")->click();
    QTest::qWait(1200); // the last exchange ends, answered or timed out
    harvest();
    const qint64 wallMs = wall.elapsed();
    const qint64 peakKb = memoryKb("VmHWM");
    QVERIFY(sim.stop());

    // What the simulator sent, against what the window recorded.
    const QStringList log = sim.logLines();
    std::vector<Expected> expected;
    int pointsSent = 0;
    int pointsWhole = 0;
    int garbledReadable = 0;
    for (const QString& line : log) {
        const QStringList c = line.split(u'\t');
        if (c.size() < 5 || c[4] == QLatin1String("-"))
            continue;
        ++pointsSent;
        if (c[3] == QLatin1String("whole")) {
            ++pointsWhole;
            expected.push_back({c[0].toInt(), c[4], false});
        } else if (c[3] == QLatin1String("garbled")) {
            // Damage that leaves a clean position reply (a digit for a
            // digit) still gives a measured point; any other damage makes a
            // reply that is not understood, and no point.
            QByteArray bytes = TStageSimProcess::unescapeLogText(c[2]);
            bytes.chop(1);
            const QString text = QString::fromLatin1(bytes);
            const auto live = DecodeLiveReading(text, true, false, {});
            if (live && StatusIsMeasuredPoint(live->status) &&
                ReplyAnswers(StageCommands::PositionPoll, text)) {
                ++garbledReadable;
                expected.push_back({c[0].toInt(), pointText(live->reading), true});
            }
        }
    }
    const int inOrder = commonInOrder(recorded, expected);
    const int lost = int(expected.size()) - inOrder;
    const int extra = int(recorded.size()) - inOrder;
    QSet<QString> sentTexts;
    for (const Expected& e : expected)
        sentTexts.insert(e.text);
    int invented = 0;
    for (const QString& r : recorded)
        invented += sentTexts.contains(r) ? 0 : 1;
    const int duplicates = extra - invented;

    const qint64 warmRss = samples.size() > 4 ? samples[4].rssKb : samples.first().rssKb;
    qint64 lateMaxRss = warmRss;
    for (qsizetype i = 4; i < samples.size(); ++i)
        lateMaxRss = std::max(lateMaxRss, samples[i].rssKb);

    qInfo().noquote() << QStringLiteral(
                             "soak: seed %1, fault rates %2 %, max delay %3 ms, poll delay %4 ms, "
                             "pacing %5")
                             .arg(seed, rates, maxDelay)
                             .arg(pollMs)
                             .arg(pacing ? "on" : "off");
    qInfo().noquote() << QStringLiteral(
                             "soak: exchanges %1, replies handled %2, failed exchanges %3, "
                             "table clears %4")
                             .arg(log.size())
                             .arg(replies)
                             .arg(failures)
                             .arg(clears);
    qInfo().noquote() << QStringLiteral("soak: points sent %1, sent whole %2, garbled but "
                                        "readable %3, recorded %4")
                             .arg(pointsSent)
                             .arg(pointsWhole)
                             .arg(garbledReadable)
                             .arg(recorded.size());
    qInfo().noquote() << QStringLiteral("soak: lost %1, duplicates %2, invented %3")
                             .arg(lost)
                             .arg(duplicates)
                             .arg(invented);
    qInfo().noquote() << QStringLiteral("soak: memory VmRSS after warm-up %1 kB, highest later "
                                        "%2 kB, peak VmHWM %3 kB; wall time %4 s")
                             .arg(warmRss)
                             .arg(lateMaxRss)
                             .arg(peakKb)
                             .arg(wallMs / 1000.0, 0, 'f', 1);
    QString curve;
    for (const Sample& s : samples)
        curve += QStringLiteral(" %1:%2").arg(s.exchanges).arg(s.rssKb);
    qInfo().noquote() << "soak: VmRSS kB by exchange:" << curve;

    QVERIFY2(!stopped, "polling stopped without a reported failure");
    QVERIFY2(pointsWhole > 0, "no measured point was sent whole");
    QCOMPARE(lost, 0);
    QCOMPARE(duplicates, 0);
    QCOMPARE(invented, 0);
    // No message box, not even a full table: only the question of each Clear.
    QCOMPARE(prompts.calls().size(), clears);
    for (const auto& call : prompts.calls())
        QCOMPARE(call.text, QStringLiteral("Save current data?"));
    // Flat: after warm-up the resident size may wobble with the allocator,
    // not grow with the number of exchanges.
    QVERIFY2(
        lateMaxRss - warmRss < 16 * 1024,
        qPrintable(QStringLiteral("VmRSS grew from %1 kB to %2 kB").arg(warmRss).arg(lateMaxRss)));
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
