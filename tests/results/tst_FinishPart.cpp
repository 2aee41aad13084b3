// "Finish part" in the Inspection window: the part's characteristics reach
// the station's results store with the serial number typed; a part with
// nothing to store gets a message; characteristics without a value are named
// before the part is finished without them. The serial number's question
// through the real Qt dialog.

#include "window/WindowFixture.h"

#include "microstage/inspection/ui/TInspectionWindow.h"
#include "microstage/results/InspectedPart.h"
#include "microstage/results/ResultsService.h"
#include "microstage/results/ui/TStatisticsWindow.h"
#include "platform/TQtPrompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

using namespace Results;

// Each test starts from a new main form with the Inspection window open. Answers for the scripted
// prompts are queued on f_.prompts before the action that asks for them.
class TestFinishPart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function. Clicking btnInspection must open a TInspectionWindow that
    // can be found as a child of the form.
    void init() {
        f_.start();
        f_.form->show();
        QVERIFY(f_.click(QStringLiteral("btnInspection")));
        QVERIFY(Window());
    }
    // Resetting the form destroys it and its child windows, so the next init() starts from a fresh
    // form.
    void cleanup() { f_.form.reset(); }

    void storedWithItsSerial();
    void nothingToStore();
    void withoutValueAskedFirst_data();
    void withoutValueAskedFirst();
    void serialThroughTheQtDialog_data();
    void serialThroughTheQtDialog();

private:
    TInspectionWindow* Window() const { return f_.form->findChild<TInspectionWindow*>(); }
    // Looks up a control by object name inside the Inspection window and returns null when there
    // is none. Window() must be non-null.
    template <class T = QWidget> T* Control(const char* name) const {
        return Window()->findChild<T*>(QLatin1String(name));
    }
    // A distance between two points of the coordinate table, typed in.
    void AddDistance(const QString& name, const QString& from, const QString& to,
                     const QString& nominal) const {
        Control<QLineEdit>("edCharName")->setText(name);
        auto* kind = Control<QComboBox>("cbCharKind");
        kind->setCurrentIndex(kind->findText(QStringLiteral("Distance")));
        // Setting the index from code does not emit activated, which Qt emits only on user
        // interaction, so it is emitted here as if the user had picked the kind.
        Q_EMIT kind->activated(kind->currentIndex());
        Control<QLineEdit>("edCharSource")->setText(from);
        Control<QLineEdit>("edCharSecond")->setText(to);
        Control<QLineEdit>("edCharNominal")->setText(nominal);
        // A tolerance of ±0.01 means a nominal of 10 gives limits 9.99 and 10.01;
        // storedWithItsSerial checks the lower one.
        Control<QLineEdit>("edCharUpper")->setText(QStringLiteral("0.01"));
        Control<QLineEdit>("edCharLower")->setText(QStringLiteral("-0.01"));
        Control<QPushButton>("btnAddCharacteristic")->click();
    }
    // Points 1 to 3: 1 is 10.002 from 2 and 4.999 from 3.
    void RecordPoints() const {
        // Writes straight into the project's coordinate table, starting at row 1. The columns are
        // the point number followed by three coordinates.
        TTextTable& data = f_.project().Coordinates();
        // Points 1 and 2 differ only in the first coordinate, by 10.002. Points 1 and 3 differ
        // only in the second, by 4.999.
        const QList<QStringList> rows{{"1", "10.0020", "4.9990", "0.0000"},
                                      {"2", "0.0000", "4.9990", "0.0000"},
                                      {"3", "10.0020", "0.0000", "0.0000"}};
        for (int row = 0; row < rows.size(); ++row)
            for (int column = 0; column < 4; ++column)
                data.SetCell(column, row + 1, rows[row][column]);
    }
    // Returns false only when the button cannot be found. Whether anything was stored is checked
    // through Stored().
    bool Finish() const {
        auto* button = Control<QPushButton>("btnFinishPart");
        if (!button)
            return false;
        button->click();
        return true;
    }
    // The parts in the station's store, after the writer is done.
    QList<TSample> Stored() {
        QList<TSample> samples;
        TResultsService& service = f_.form->ResultsService();
        // Waits up to 10 seconds for the background writer to finish its queued parts, then reads
        // them back through a separate store on the primary settings. A timeout or an open failure
        // also yields an empty list.
        if (service.writer() && !service.writer()->waitUntilIdle(10000))
            return samples;
        TResultsStore store(service.settings().primary);
        if (!store.open()) {
            qWarning("%s", qPrintable(store.error()));
            return samples;
        }
        TSelection selection;
        // Parts finished from the Inspection window are read back with an empty program name in
        // the selection.
        selection.program = QStringLiteral("");
        store.samples(selection, samples);
        return samples;
    }

    WindowFixture f_;
};

void TestFinishPart::storedWithItsSerial() {
    auto* button = Control<QPushButton>("btnFinishPart");
    QVERIFY(button);
    QCOMPARE(button->accessibleName(), QStringLiteral("Finish part"));
    QVERIFY(!button->toolTip().isEmpty());

    RecordPoints();
    AddDistance(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"),
                QStringLiteral("10"));
    AddDistance(QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5"));
    // The serial is given with surrounding spaces, and the stored SN-42 shows they are trimmed.
    f_.prompts.pushTexts(QStringList{QStringLiteral("  SN-42 ")});
    QVERIFY(Finish());
    QCOMPARE(f_.prompts.errors(), QStringList());
    const QList<TSample> samples = Stored();
    QCOMPARE(samples.size(), 2);
    // Each sample is one characteristic, so two distances make two samples that share one part
    // key.
    QCOMPARE(samples[0].serial, QStringLiteral("SN-42"));
    QCOMPARE(samples[0].result.name, QStringLiteral("1"));
    QVERIFY(std::abs(samples[0].result.value - 10.002) < 1e-9);
    QVERIFY(std::abs(samples[0].result.lowerLimit() - 9.99) < 1e-9);
    QVERIFY(std::abs(samples[1].result.value - 4.999) < 1e-9);
    QCOMPARE(samples[0].partKey, samples[1].partKey);
    QVERIFY(!samples[0].station.isEmpty());

    // Cancelling the serial number's question stores nothing.
    f_.prompts.pushTexts(std::nullopt);
    // The queued nullopt answers the serial question as a cancel. The count staying at 2 shows
    // that no part was written.
    QVERIFY(Finish());
    QCOMPARE(Stored().size(), 2);
    // The next part, without a serial number, is a part of its own.
    f_.prompts.pushTexts(QStringList{QString()});
    // An empty serial is accepted rather than treated as a cancel, and it gives samples 3 and 4 a
    // new part key.
    QVERIFY(Finish());
    const QList<TSample> after = Stored();
    QCOMPARE(after.size(), 4);
    QCOMPARE(after[2].serial, QString());
    QVERIFY(after[2].partKey != samples[0].partKey);

    // The Statistics window shows them as inspections by hand.
    QVERIFY(f_.click(QStringLiteral("btnStatistics")));
    auto* statistics = f_.form->findChild<TStatisticsWindow*>();
    QVERIFY(statistics);
    // QTRY_COMPARE keeps retrying until a timeout, which gives the window time to fill after it
    // opens.
    QTRY_COMPARE(statistics->findChild<QComboBox*>(QStringLiteral("cbProgram"))->currentText(),
                 QStringLiteral("Inspections by hand"));
    QTRY_COMPARE(statistics->samples().size(), 2);
    QCOMPARE(statistics->samples()[1].serial, QString());
}

void TestFinishPart::nothingToStore() {
    // With no characteristics defined, finishing shows a message instead of asking for a serial.
    QVERIFY(Finish());
    QCOMPARE(f_.prompts.messages().size(), 1);
    QVERIFY2(f_.prompts.messages().constLast().contains(QLatin1String("nothing to store")),
             qPrintable(f_.prompts.messages().constLast()));
    // A characteristic whose point is not measured: still nothing to store.
    AddDistance(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("7"),
                QStringLiteral("10"));
    // Point 7 is not in the coordinate table, so the characteristic has no value, and the message
    // names it in parentheses.
    QVERIFY(Finish());
    QCOMPARE(f_.prompts.messages().size(), 2);
    QVERIFY2(f_.prompts.messages().constLast().contains(QLatin1String("(1)")),
             qPrintable(f_.prompts.messages().constLast()));
    QVERIFY(Stored().isEmpty());
}

void TestFinishPart::withoutValueAskedFirst_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("finish without it") << true;
    QTest::newRow("keep measuring") << false;
}

void TestFinishPart::withoutValueAskedFirst() {
    QFETCH(bool, yes);
    RecordPoints();
    AddDistance(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"),
                QStringLiteral("10"));
    AddDistance(QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("9"),
                QStringLiteral("20"));
    // The yes/no answer is queued ahead of the serial, matching the order of the prompts: first
    // the question about the missing value, then the serial.
    f_.prompts.pushYesNo(yes);
    f_.prompts.pushTexts(QStringList{QStringLiteral("SN-7")});
    QVERIFY(Finish());
    // Point 9 is not in the table, so only characteristic 2 lacks a value and exactly one question
    // is asked.
    QCOMPARE(f_.prompts.questions().size(), 1);
    QVERIFY2(f_.prompts.questions()[0].contains(QLatin1String("1 characteristic without a value")),
             qPrintable(f_.prompts.questions()[0]));
    const QList<TSample> samples = Stored();
    QCOMPARE(samples.size(), yes ? 1 : 0);
    // After No, the queued serial answer stays unused, which shows that no serial was asked for.
    QCOMPARE(f_.prompts.pendingAnswers(), yes ? 0 : 1); // no serial asked after No
}

void TestFinishPart::serialThroughTheQtDialog_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("typed and accepted") << true;
    QTest::newRow("cancelled") << false;
}

void TestFinishPart::serialThroughTheQtDialog() {
    QFETCH(bool, accept);
    RecordPoints();
    AddDistance(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"),
                QStringLiteral("10"));
    Window()->Refresh();
    // Real Qt prompts parented to the window, in place of the fixture's scripted ones, so the
    // actual dialog opens.
    platform::TQtPrompts prompts(Window());
    QString title, fieldName;
    // AskFinishedPart blocks inside a modal dialog's event loop. A timer firing every 10 ms finds
    // the dialog as the active modal widget, records its title and field name, types the serial,
    // then presses OK or Cancel.
    QTimer timer;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        // Stopped first so that the handler acts on the dialog only once.
        timer.stop();
        title = dialog->windowTitle();
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("field0"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        // Closing an unexpected dialog keeps the test from waiting forever, and the comparisons
        // below then fail.
        if (!field || !buttons) {
            dialog->close();
            return;
        }
        fieldName = field->accessibleName();
        QTest::keyClicks(field, QStringLiteral("SN 1001"));
        buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    timer.start();
    // Returns a part only when the serial is accepted; a cancel returns no value.
    const std::optional<TPartRecord> part =
        AskFinishedPart(Window()->Inspection(), Window()->State(), prompts);
    QCOMPARE(title, QStringLiteral("Finish part"));
    QCOMPARE(fieldName, QStringLiteral("Serial number"));
    QCOMPARE(part.has_value(), accept);
    if (accept) {
        QCOMPARE(part->serial, QStringLiteral("SN 1001"));
        QCOMPARE(part->characteristics.size(), 1);
        QVERIFY(!part->key.isEmpty());
    }
}

// Expands to a main that creates a QApplication, which the widgets need, and runs each private
// slot as a test.
QTEST_MAIN(TestFinishPart)
#include "tst_FinishPart.moc"
