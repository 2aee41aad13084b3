// The Statistics window through its real widgets, found by object name: the
// choices, the figures, the charts with the run rules marked, the export; and
// the main window's "Statistics…" button opening it on the station's store.

#include "ResultsTesting.h"
#include "window/WindowFixture.h"

#include "microstage/results/ResultsService.h"
#include "microstage/results/ui/TStatisticsWindow.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTcpServer>
#include <QtTest>
#include <qcustomplot.h>

using namespace Results;

namespace {

// 40 parts of two stations; the last eight of station-2 far off, so that the
// control chart has something to mark.
void StoreParts(const QString& file) {
    // Drives TStatisticsWindow through its widgets, found by object name, over a results store
    // filled by StoreParts. Each test writes forty parts into a fresh SQLite file, usually through
    // TStoredParts. It then builds the window on those settings, with scripted prompts that answer
    // the file dialogs and collect error messages. The window opens the store in the background,
    // so each test waits with QTRY_ before it reads anything. The slots cover the normal flow and
    // export, locale formatting, keyboard order and accessible names, an unreadable file, a silent
    // server, and the main window's button.
    TConnectionSettings settings;
    settings.file = file;
    TResultsStore store(settings);
    QVERIFY2(store.open(), qPrintable(store.error()));
    // A fixed start, with parts finished an hour apart, keeps the stored order the same on every
    // run.
    const QDateTime start(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < 40; ++i) {
        // (i * 7) % 5 cycles through 0, 2, 4, 1, 3, so the offsets run 0, 0.004, 0.008, 0.002 and
        // 0.006. Parts 32 to 39 of both stations get 0.02.
        TPartRecord part = ResultsTesting::MakePart(QStringLiteral("SN-%1").arg(i), 2,
                                                    i >= 32 ? 0.02 : 0.002 * ((i * 7) % 5));
        // Odd i go to station-2, so each station has 20 parts.
        part.station = i % 2 ? QStringLiteral("station-2") : QStringLiteral("station-1");
        part.finishedUtc = start.addSecs(3600 * i);
        QCOMPARE(store.storePart(part), TResultsStore::Outcome::Stored);
    }
}

// Returns the data count of the first graph, or of the first graph with the given name. It returns
// −1 when there is none, so a missing graph fails any count comparison.
int PointCount(QCustomPlot* plot, const QString& graphName = {}) {
    for (int i = 0; i < plot->graphCount(); ++i)
        if (graphName.isEmpty() || plot->graph(i)->name() == graphName)
            return plot->graph(i)->dataCount();
    return -1;
}

// A store of the 40 parts in a folder of its own.
struct TStoredParts {
    // The folder, and the database inside it, is removed when the struct goes out of scope; the
    // settings point into it.
    QTemporaryDir folder;
    TConnectionSettings settings;
    TStoredParts() {
        settings.file = folder.filePath(QStringLiteral("results.sqlite"));
        // A failed QVERIFY inside StoreParts only returns from StoreParts, so callers must check
        // currentTestFailed themselves.
        StoreParts(settings.file);
    }
};

} // namespace

class TestStatisticsWindow : public QObject {
    Q_OBJECT

private slots:
    void choicesFiguresChartsAndExport() {
        TStoredParts stored;
        // Stops here if storing failed, because a window over a half-filled store would only add
        // confusing failures.
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir& folder = stored.folder;
        platform::TScriptedPrompts prompts;
        TStatisticsWindow window(stored.settings, prompts, folder.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* program = window.findChild<QComboBox*>(QStringLiteral("cbProgram"));
        auto* characteristic = window.findChild<QComboBox*>(QStringLiteral("cbCharacteristic"));
        auto* station = window.findChild<QComboBox*>(QStringLiteral("cbStation"));
        auto* subgroup = window.findChild<QSpinBox*>(QStringLiteral("sbSubgroupSize"));
        auto* kind = window.findChild<QComboBox*>(QStringLiteral("cbChartKind"));
        auto* figures = window.findChild<QLabel*>(QStringLiteral("lbFigures"));
        auto* runChart = window.findChild<QCustomPlot*>(QStringLiteral("plRunChart"));
        auto* histogram = window.findChild<QCustomPlot*>(QStringLiteral("plHistogram"));
        auto* means = window.findChild<QCustomPlot*>(QStringLiteral("plMeanChart"));
        QVERIFY(program && characteristic && station && subgroup && kind && figures && runChart &&
                histogram && means);

        // The store opens in the background.
        QTRY_COMPARE(program->currentText(), QStringLiteral("Bracket B-7"));
        QCOMPARE(characteristic->count(), 2);
        // The figures are read right after this without waiting, so a change of characteristic
        // must update them at once.
        characteristic->setCurrentText(QStringLiteral("Bore 2 diameter"));
        QVERIFY2(figures->text().contains(QLatin1String("n = 40")), qPrintable(figures->text()));
        // The expected text is built from the window's own capability, so this checks the wording
        // and two-decimal formatting, not the values.
        const TCapability& c = window.capability();
        QVERIFY2(figures->text().contains(QStringLiteral("Cp = %1 (95 %: %2 … %3)")
                                              .arg(c.cp, 0, 'f', 2)
                                              .arg(c.cpInterval.low, 0, 'f', 2)
                                              .arg(c.cpInterval.high, 0, 'f', 2)),
                 qPrintable(figures->text()));
        QVERIFY(
            figures->text().contains(QLatin1String("Undecided: 40"))); // every verdict of this one
        QCOMPARE(PointCount(runChart), 40);
        QVERIFY(histogram->plottableCount() >= 2); // the bars and the normal curve
        // Forty parts in the default subgroups of five give 8 means.
        QCOMPARE(PointCount(means), 8);
        // The far-off parts at the end break the run rules there.
        QVERIFY(PointCount(means, QStringLiteral("violations")) > 0);
        QVERIFY(figures->text().contains(QLatin1String("rule 1, one point beyond 3 sigma")));

        subgroup->setValue(4);
        // 40 / 4 = 10 subgroups.
        QCOMPARE(PointCount(means), 10);
        // Index 1 must be the X-bar s chart.
        kind->setCurrentIndex(1);
        QCOMPARE(window.controlChart().kind, ChartKind::XbarS);

        station->setCurrentText(QStringLiteral("station-2"));
        // Only the odd-numbered parts, 20 of them.
        QCOMPARE(window.samples().size(), 20);
        QVERIFY(figures->text().contains(QLatin1String("n = 20")));
        QCOMPARE(PointCount(runChart), 20);

        // The export through the button and the file dialog.
        const QString dfq = folder.filePath(QStringLiteral("bracket.dfq"));
        // The queued path is what the next file dialog returns.
        prompts.pushFile(dfq);
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("btnExportDfq")));
        window.findChild<QPushButton*>(QStringLiteral("btnExportDfq"))->click();
        QFile file(dfq);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("K0100 2\r\nK1001 Bracket B-7\r\nK1002 Bracket B-7 3\r\n"));
        QCOMPARE(text.count("K0001/1 "), 20); // station-2's parts only
        // A path in a folder that doesn't exist, so the write fails and the error goes to the
        // prompts instead.
        prompts.pushFile(folder.filePath(QStringLiteral("no/such/folder.csv")));
        window.findChild<QPushButton*>(QStringLiteral("btnExportCsv"))->click();
        QVERIFY(!prompts.errors().isEmpty() &&
                prompts.errors().constLast().startsWith(QLatin1String("Cannot write ")));
    }

    // The operator's figures and scales in the locale's decimal separator
    // (a comma in German), the export still with points.
    void figuresInTheLocalesSeparator() {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The guard restores the default locale even when a QVERIFY returns early.
        const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
        TStoredParts stored;
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir& folder = stored.folder;
        platform::TScriptedPrompts prompts;
        TStatisticsWindow window(stored.settings, prompts, folder.path());
        auto* figures = window.findChild<QLabel*>(QStringLiteral("lbFigures"));
        // The window is never shown; waiting for the samples is enough to know the store has been
        // read.
        QTRY_COMPARE(window.samples().size(), 40);
        const QString text = figures->text();
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Mean = 12,5\\d{4}\\n"))),
                 qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Cp = \\d+,\\d\\d \\(95 %: "
                                                                 "\\d+,\\d\\d … \\d+,\\d\\d\\)"))),
                 qPrintable(text));
        // No digit–point–digit appears anywhere in the figures.
        QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\d\\.\\d"))), qPrintable(text));
        auto* runChart = window.findChild<QCustomPlot*>(QStringLiteral("plRunChart"));
        // A replot computes the tick labels read below.
        runChart->replot();
        const QVector<QString> labels = runChart->yAxis->tickVectorLabels();
        QVERIFY(!labels.isEmpty());
        for (const QString& label : labels)
            QVERIFY2(!label.contains(u'.'), qPrintable(label));
        QString error;
        const QString csv = folder.filePath(QStringLiteral("all.csv"));
        QVERIFY2(window.exportTo(csv, TStatisticsWindow::ExportFormat::Csv, error),
                 qPrintable(error));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The CSV keeps points regardless of locale: nominal 12.5 and deviations −0.02 and 0.03.
        QVERIFY(file.readAll().contains(",12.5,-0.02,0.03,"));
    }

    // By keyboard alone every control is reached, in the order of the work;
    // each has a name for a screen reader; no text is cut off.
    void keyboardScreenReaderAndTexts() {
        TStoredParts stored;
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir& folder = stored.folder;
        platform::TScriptedPrompts prompts;
        TStatisticsWindow window(stored.settings, prompts, folder.path());
        window.show();
        // The window must be active so that the key clicks reach the focused widget.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(window.samples().size(), 40);
        // Checking the date range is what lets dtFrom and dtTo appear in the expected tab order.
        window.findChild<QCheckBox*>(QStringLiteral("cbDateRange"))->setChecked(true);

        const QStringList expected{"cbProgram",    "cbCharacteristic", "cbStation",
                                   "cbOperator",   "cbDateRange",      "dtFrom",
                                   "dtTo",         "cbChartKind",      "sbSubgroupSize",
                                   "btnExportCsv", "btnExportDfq",     "btnClose"};
        window.findChild<QWidget*>(QStringLiteral("cbProgram"))->setFocus(Qt::TabFocusReason);
        // The loop ends once reached holds one name more than expected, which is the wrap back to
        // the first control; the cap of 60 presses stops an endless loop.
        QStringList reached;
        // A date edit's Tab steps through its fields first, then leaves it.
        for (int presses = 0; presses < 60 && reached.size() <= expected.size(); ++presses) {
            // A spin box's or date edit's own line edit stands for it.
            QWidget* focus = QApplication::focusWidget();
            while (focus && focus->objectName().startsWith(QLatin1String("qt_")))
                focus = focus->parentWidget();
            QVERIFY(focus);
            const QString name = focus->objectName();
            // Consecutive repeats collapse into one, since a date edit takes several Tabs.
            if (reached.isEmpty() || reached.constLast() != name)
                reached.append(name);
            // The key goes to the real focus widget, which may be an inner qt_ child, because that
            // is the widget that receives it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // Round to the first again.
        QCOMPARE(reached.takeLast(), QStringLiteral("cbProgram"));
        QCOMPARE(reached, expected);

        const QList<QWidget*> widgets = window.findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            if (!widget->isVisible() || widget->objectName().startsWith(QLatin1String("qt_")))
                continue;
            // Tab-focusable widgets, the plots and the figures label all count as controls that
            // need an accessible name.
            const bool control = (widget->focusPolicy() & Qt::TabFocus) ||
                                 qobject_cast<QCustomPlot*>(widget) ||
                                 widget->objectName() == QLatin1String("lbFigures");
            if (control) {
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
                QVERIFY(accessible);
                QVERIFY2(
                    !accessible->text(QAccessible::Name).isEmpty(),
                    qPrintable(widget->metaObject()->className() + (u' ' + widget->objectName())));
            }
            // Texts shown whole: a caption or button at least as wide as it needs.
            if (qobject_cast<QAbstractButton*>(widget) ||
                (qobject_cast<QLabel*>(widget) && !qobject_cast<QLabel*>(widget)->wordWrap()))
                QVERIFY2(widget->width() >= widget->minimumSizeHint().width(),
                         qPrintable(QStringLiteral("%1 \"%2\": %3 < %4")
                                        .arg(QString::fromLatin1(widget->metaObject()->className()),
                                             widget->property("text").toString())
                                        .arg(widget->width())
                                        .arg(widget->minimumSizeHint().width())));
        }
        // Saves a picture of the window when the variable names a file; otherwise nothing happens.
        if (const QString picture = qEnvironmentVariable("TAVLIN_STATISTICS_PICTURE");
            !picture.isEmpty())
            window.grab().save(picture);
    }

    void unreadableStoreSaysSo() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("results.sqlite"));
        QFile garbage(file);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' cannot be read as an SQLite database.
        garbage.write(QByteArray(8192, 'x'));
        garbage.close();
        TConnectionSettings settings;
        settings.file = file;
        platform::TScriptedPrompts prompts;
        TStatisticsWindow window(settings, prompts, folder.path());
        auto* message = window.findChild<QLabel*>(QStringLiteral("lbMessage"));
        QVERIFY(message);
        // The store is opened in the background, so the test waits for the message.
        QTRY_VERIFY2(message->text().contains(QLatin1String("is not a results database")),
                     qPrintable(message->text()));
        // Export stays disabled when no store could be read.
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("btnExportCsv"))->isEnabled());
    }

    // A server that takes the connection and never answers: the window is
    // there at once, says it is connecting, then says what went wrong.
    void unreachableServerKeepsTheWindowResponsive() {
        // The listening socket lets the client connect, but nothing is ever sent back.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        TConnectionSettings settings;
        settings.kind = TConnectionSettings::Kind::PostgreSQL;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = silent.serverPort();
        settings.database = QStringLiteral("results");
        settings.user = QStringLiteral("station");
        // A 3-second connect timeout, well inside the 15 s waited for below.
        settings.connectTimeoutSeconds = 3;
        platform::TScriptedPrompts prompts;
        QTemporaryDir folder;
        QElapsedTimer shown;
        shown.start();
        TStatisticsWindow window(settings, prompts, folder.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window appears within one second, so building it must not wait on the connection.
        QCOMPARE_LT(shown.elapsed(), 1000);
        auto* message = window.findChild<QLabel*>(QStringLiteral("lbMessage"));
        QVERIFY(message && message->isVisible());
        QVERIFY2(message->text().startsWith(QLatin1String("Connecting to the results server")),
                 qPrintable(message->text()));
        // The window answers while the connection waits.
        auto* subgroup = window.findChild<QSpinBox*>(QStringLiteral("sbSubgroupSize"));
        QElapsedTimer typed;
        typed.start();
        subgroup->setFocus();
        QTest::keyClick(subgroup, Qt::Key_Up);
        // The default of 5 becomes 6, and the key is handled within a second while the connection
        // is still pending.
        QCOMPARE(subgroup->value(), 6);
        QCOMPARE_LT(typed.elapsed(), 1000);
        // Waits up to 15 s for the connection to fail.
        QTRY_VERIFY2_WITH_TIMEOUT(message->text().startsWith(QLatin1String("Cannot connect")),
                                  qPrintable(message->text()), 15000);
        QVERIFY(message->text().contains(QLatin1String("Results are kept on this station")));
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("btnExportCsv"))->isEnabled());
    }

    void mainWindowOpensIt() {
        WindowFixture fixture;
        const QString folder = fixture.newFolder();
        QDir().mkpath(folder + QStringLiteral("/Data"));
        // The results file is placed in the Data subfolder of the fixture's folder, where the main
        // window is expected to find it.
        StoreParts(folder + QStringLiteral("/Data/results.sqlite"));
        if (QTest::currentTestFailed())
            return;
        fixture.start(false);
        QVERIFY(fixture.click(QStringLiteral("btnStatistics")));
        // The window is a child of the form, which is how the test finds it.
        auto* window = fixture.form->findChild<TStatisticsWindow*>();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QTRY_COMPARE(window->findChild<QComboBox*>(QStringLiteral("cbProgram"))->currentText(),
                     QStringLiteral("Bracket B-7"));
        QCOMPARE(window->samples().size(), 40);
        // A second click shows the same window, read again.
        QVERIFY(fixture.click(QStringLiteral("btnStatistics")));
        // A second click reuses the existing window instead of creating another.
        QCOMPARE(fixture.form->findChildren<TStatisticsWindow*>().size(), 1);

        // A part finished through the service reaches the store.
        TPartRecord part = ResultsTesting::MakePart(QStringLiteral("SN-new"), 2);
        fixture.form->ResultsService().FinishPart(part);
        // The writer stores parts asynchronously, so the test waits up to 10 s for it to go idle
        // before reloading.
        QVERIFY(fixture.form->ResultsService().writer()->waitUntilIdle(10000));
        window->reload();
        // The forty stored parts plus the new one.
        QCOMPARE(window->samples().size(), 41);
    }
};

QTEST_MAIN(TestStatisticsWindow)
#include "tst_StatisticsWindow.moc"
