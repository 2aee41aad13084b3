// The link's state on the main window, on a fake serial port: every change of
// state in words, the stale look from a failed exchange to the next good
// reply, polling that resumes by itself, and the full table told after the
// reply handler rather than inside it.

#include "../window/WindowFixture.h"

#include "PortManagerRS232/TPortManagerRS232.h"
#include "microstage/link/TLinkLogWindow.h"
#include "microstage/link/TLinkMonitor.h"
#include "microstage/link/TLinkStatusLine.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/views/TPlotViews.h"

#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

// Joins the three count fields and the status character after "BR" with no separators, so ("
// 001000", " 002000", " 003000") becomes "BR 001000 002000 0030000", the line the link log shows;
// the tests pass status '1' for a measured point and leave '0' for a plain position.
QByteArray positionReply(const char* x, const char* y, const char* z, char status = '0') {
    return QByteArray("BR") + x + y + z + status;
}

// What happens to the link after it has polled once.
enum class Trouble { MissedReply, TransmitFailure, DeviceGoneAndBack, PermissionRefused };

// What a controller sends that is not the answer to the poll in flight.
enum class Stray { RandomBytes, LetterInCounts, AcknowledgementToPoll, UnaskedPoints, LateReply };

} // namespace

// Registering both enums lets them serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(Trouble)
Q_DECLARE_METATYPE(Stray)

class TestLinkWindow : public QObject {
    Q_OBJECT
private:
    WindowFixture f_;
    // Read by the presence check that init installs; it stays false until a test lets the device
    // come back, so a lost device is not found before then.
    bool devicePresent_ = false;

    TTavlinForm& form() { return *f_.form; }
    // Turns dot-decimal text into the system's decimal point so it matches the readout labels;
    // where the comma is the decimal point, "-1.000" becomes "-1,000".
    QString local(const char* text) const {
        return QString::fromLatin1(text).replace(u'.', QLocale::system().decimalPoint());
    }
    QString status() { return drive::control<TLinkStatusLine>(form(), "stLinkStatus")->text(); }
    // Both the fixed text colour and the italic font of the X readout must be present; either one
    // alone does not count as stale.
    bool stale() {
        const QColor text =
            drive::control<QLabel>(form(), "stReadX")->palette().color(QPalette::WindowText);
        return text == QColor(0x80, 0x80, 0x80) &&
               drive::control<QLabel>(form(), "stReadX")->font().italic();
    }
    TPlotViews* views() { return f_.views(); }

    // The first thing sent after the click must be the BR00 poll; answering it with counts 1000,
    // 2000 and 3000 gives each test a fresh reading to start from.
    void goOnLine() {
        drive::control<QToolButton>(form(), "sbOnLine")->click();
        QCOMPARE(f_.sent().value(0), QStringLiteral("BR00"));
        f_.reply(positionReply(" 001000", " 002000", " 003000"));
        QVERIFY(!stale());
    }

    // Controls found as an operator or a screen reader finds them.
    TPortManagerRS232* port() { return form().findChild<TPortManagerRS232*>(); }
    QString statusText() { return form().findChild<TLinkStatusLine*>()->text(); }
    // Labels of one character or less are skipped, so only value texts are kept; their decimal
    // point is put back to a dot so comparisons do not depend on the locale.
    QStringList readoutTexts() {
        QStringList texts;
        for (const QGroupBox* group : form().findChildren<QGroupBox*>())
            if (group->title() == QLatin1String("Actual Position (mm)"))
                for (const QLabel* label : group->findChildren<QLabel*>())
                    if (label->text().size() > 1)
                        texts << label->text().replace(QLocale::system().decimalPoint(),
                                                       QStringLiteral("."));
        return texts;
    }
    // Gives -1 when no grid has that accessible name, so a missing table fails comparisons with 0
    // or 1 rather than passing.
    int recordedPoints() {
        for (const TStringGrid* grid : form().findChildren<TStringGrid*>())
            if (grid->accessibleName() == QLatin1String("Measured Coordinates (mm)"))
                return grid->Table().LastUsedRow();
        return -1;
    }
    qint64 logged(TLinkLogEntry::Kind kind) { return port()->Engine().Log().Total(kind); }
    // Delivered bytes must land while an answer is awaited, so each stray case waits until the
    // port reports a poll in flight.
    void waitForPoll() { QTRY_VERIFY(port()->Busy()); }

private Q_SLOTS:
    // QtTest calls this before every test function, so each one starts without a setup file and
    // with a new window. A one-step comms delay and short receive and transmit time-outs keep the
    // polling and time-outs quick.
    void init() {
        WindowFixture::removeSetup();
        f_.start();
        drive::control<QTimer>(form(), "tCommsDelay")->setInterval(1);
        drive::control<TPortManagerRS232>(form(), "USB")->SetRTimeout(30);
        drive::control<TPortManagerRS232>(form(), "USB")->SetTTimeout(30);
        devicePresent_ = false;
        // The check's argument is ignored; whether the device counts as present depends only on
        // devicePresent_.
        drive::control<TLinkMonitor>(form(), "Link")->SetDevicePresence([this](int) {
            return devicePresent_;
        });
    }
    // Dropping the form after each test ends its polling and timers before the next init builds
    // another.
    void cleanup() { f_.form.reset(); }

    // init removed the setup file, so the status line names COM99 and gives the first-start hints.
    void offLineSaysHowToStart() {
        QVERIFY(status().startsWith(QStringLiteral("Off line: COM99")));
        QVERIFY(status().contains(QStringLiteral("Press \"On Line\"")));
        // COM99 names no device: a first start, which names the port locator.
        for (const char* hint : {"no port set up", "\"Find Tavlin Microscope\"", "microstage-scan",
                                 "README: \"Finding the port\""})
            QVERIFY2(status().contains(QLatin1String(hint)), hint);
        QCOMPARE(drive::control<TLinkStatusLine>(form(), "stLinkStatus")->accessibleName(),
                 status());
        // Below every control of the layout, across the whole width.
        QCOMPARE(drive::control<TLinkStatusLine>(form(), "stLinkStatus")->geometry(),
                 QRect(0, 695, form().width(), TLinkStatusLine::Height));
    }

    // Only a reply that answers the poll keeps the link live; whatever else
    // comes is logged and counted, and never becomes a reading or a point.
    void strayLinesAreNeitherLiveNorPoints_data() {
        // Columns: which stray input to send, how the status line must start, whether the link
        // must look stale, how many points are recorded, and how many lines are logged as
        // unrequested.
        QTest::addColumn<Stray>("stray");
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("unrequested");
        const QString garbled =
            QStringLiteral("replies not understood from COM99 (/dev/ttyFAKE0) since ");
        QTest::newRow("random bytes") << Stray::RandomBytes << garbled << true << 0 << 0;
        QTest::newRow("letter in a count field")
            << Stray::LetterInCounts << garbled << true << 0 << 0;
        QTest::newRow("acknowledgement to the poll")
            << Stray::AcknowledgementToPoll << garbled << true << 0 << 0;
        // Six measured lines arrive against one poll: one becomes a point and the other five are
        // logged as unrequested.
        QTest::newRow("measured points nobody asked for")
            << Stray::UnaskedPoints << "On line: COM99 (/dev/ttyFAKE0)" << false << 1 << 5;
        // The reply comes only after the time-out, so nothing is waiting for it; it is logged as
        // unrequested and the status stays on "No reply".
        QTest::newRow("late reply after the time-out")
            << Stray::LateReply << "No reply from COM99 (/dev/ttyFAKE0) since " << true << 0 << 1;
    }
    void strayLinesAreNeitherLiveNorPoints() {
        QFETCH(Stray, stray);
        QFETCH(QString, words);
        QFETCH(bool, stale);
        QFETCH(int, points);
        QFETCH(int, unrequested);
        // "Measure Point" is down from the start: every position is decoded.
        goOnLine();
        const QStringList before = readoutTexts();
        QCOMPARE(before, (QStringList{"-1.000", "-2.000", "-3.000"}));
        const QByteArray measured = positionReply(" 004000", " 005000", " 006000", '1');
        // Kept so the garbled cases can show later that polling went on sending.
        const qsizetype sentBefore = f_.port->Sent().size();

        switch (stray) {
        case Stray::RandomBytes: {
            // A fixed seed makes the noise the same on every run.
            QRandomGenerator random(28);
            for (int poll = 0; poll < 6; ++poll) {
                waitForPoll();
                QByteArray noise;
                // Carriage returns are left out so each burst ends in exactly one line, closed by
                // the '\r' appended below.
                while (noise.size() < 24)
                    if (const char c = char(random.bounded(256)); c != '\r')
                        noise.append(c);
                f_.port->Deliver(noise + '\r');
            }
            break;
        }
        case Stray::LetterInCounts:
            waitForPoll();
            // An 'x' inside the X count makes the whole line undecodable, even though the status
            // character marks a measured point.
            f_.port->Deliver(positionReply(" 0040x0", " 005000", " 006000", '1') + '\r');
            break;
        case Stray::AcknowledgementToPoll:
            waitForPoll();
            // "BZ" acknowledges a one-off command, not the BR00 poll in flight, so it does not
            // count as an answer.
            f_.port->Deliver("BZ\r");
            break;
        case Stray::UnaskedPoints:
            waitForPoll();
            f_.port->Deliver(QByteArray(measured + '\r').repeated(6));
            break;
        case Stray::LateReply:
            // Once this poll is out, the next waits long enough for the late
            // line to come alone, however slowly a loaded machine runs this.
            waitForPoll();
            // A long delay keeps the next poll from going out, so the late line meets no poll it
            // could seem to answer.
            drive::control<QTimer>(form(), "tCommsDelay")->setInterval(10000);
            QTRY_VERIFY(statusText().startsWith(words));
            // With no poll in flight, the line delivered next can only be late.
            QVERIFY(!port()->Busy());
            f_.port->Deliver(measured + '\r');
            break;
        }
        QVERIFY2(statusText().startsWith(words), qPrintable(statusText()));
        QCOMPARE(form().findChild<TLinkMonitor*>()->Stale(), stale);
        QCOMPARE(views()->LiveMarkersStale(), stale);
        QCOMPARE(recordedPoints(), points);
        const QStringList after{"-4.000", "-5.000", "-6.000"};
        // The readouts move only when a point was recorded; otherwise they keep the values from
        // goOnLine.
        QCOMPARE(readoutTexts(), points ? after : before);
        QCOMPARE(logged(TLinkLogEntry::Kind::Unrequested), unrequested);
        // Only the garbled cases also check that one good reply ends the trouble without the
        // operator.
        if (words.startsWith(QLatin1String("replies not understood"))) {
            QVERIFY(statusText().contains(
                QStringLiteral(": check the speed setting and the cable; the position shown is "
                               "old")));
            QVERIFY(logged(TLinkLogEntry::Kind::NotUnderstood) >= 1);
            // Polling goes on: a good reply ends it at once.
            waitForPoll();
            QVERIFY(f_.port->Sent().size() > sentBefore);
            f_.port->Deliver(positionReply(" 001000", " 002000", " 003000") + '\r');
            QVERIFY2(statusText().startsWith(QStringLiteral("On line: COM99")),
                     qPrintable(statusText()));
            QVERIFY(!form().findChild<TLinkMonitor*>()->Stale());
        }
    }

    void troubleAndRecovery_data() {
        QTest::addColumn<Trouble>("trouble");
        QTest::addColumn<QString>("words");
        QTest::newRow("missed reply")
            << Trouble::MissedReply << "No reply from COM99 (/dev/ttyFAKE0) since ";
        QTest::newRow("transmit failure")
            << Trouble::TransmitFailure << "No reply from COM99 (/dev/ttyFAKE0) since ";
        QTest::newRow("device gone and back")
            << Trouble::DeviceGoneAndBack << "Device gone: COM99 (/dev/ttyFAKE0) since ";
        QTest::newRow("permission refused")
            << Trouble::PermissionRefused
            << "Cannot open COM99 (/dev/ttyFAKE0): Permission denied. Add your account to the "
               "dialout group";
    }
    void troubleAndRecovery() {
        QFETCH(Trouble, trouble);
        QFETCH(QString, words);
        // Counts status text changes; the end of the test needs at least two, one for the trouble
        // and one for the recovery.
        QSignalSpy texts(drive::control<TLinkMonitor>(form(), "Link"), &TLinkMonitor::TextChanged);
        drive::session(form()).SetPendingCommand(
            QStringLiteral("BZ00")); // a one-off command waits its turn

        switch (trouble) {
        case Trouble::MissedReply:
            goOnLine();
            // Two sends: the BR00 poll and then the pending BZ00, which the fake port never
            // answers.
            QTRY_COMPARE(f_.sent().size(), 2); // BZ00, never answered
            QTRY_VERIFY(status().startsWith(words));
            break;
        case Trouble::TransmitFailure:
            goOnLine();
            f_.port->SetSendFailure(TSendFailure::PutBlockFail, 2);
            QTRY_VERIFY(status().startsWith(words));
            break;
        case Trouble::DeviceGoneAndBack:
            goOnLine();
            QTRY_COMPARE(f_.sent().size(), 2);
            // Losing the link should change the status at once and play one sound.
            f_.port->LoseLink(QStringLiteral("COM99 (/dev/ttyFAKE0): Resource error"));
            QVERIFY(status().startsWith(words));
            QCOMPARE(f_.sounds.played(), QStringList{"Chimes.wav"});
            break;
        case Trouble::PermissionRefused:
            // The open fails before the first poll, so one error prompt is expected and no reading
            // is ever taken.
            f_.port->SetOpenFailure(QStringLiteral("COM99 (/dev/ttyFAKE0): Permission denied"),
                                    TOpenFailure::PermissionDenied);
            drive::control<QToolButton>(form(), "sbOnLine")->click();
            QCOMPARE(f_.prompts.errors().size(), 1);
            QVERIFY2(f_.prompts.errors()[0].contains(QStringLiteral("dialout")),
                     qPrintable(f_.prompts.errors()[0]));
            QVERIFY(status().startsWith(words));
            QVERIFY(status().endsWith(QStringLiteral("Retrying every second.")));
            break;
        }
        // In words, for screen readers too, and never by colour alone.
        QCOMPARE(drive::control<TLinkStatusLine>(form(), "stLinkStatus")->accessibleName(),
                 status());
        QVERIFY(drive::control<TLinkStatusLine>(form(), "stLinkStatus")->ShowsTrouble());
        QVERIFY(stale());
        QVERIFY(views()->LiveMarkersStale());
        // The last reading stays, marked old.
        QCOMPARE(drive::control<QLabel>(form(), "stReadX")->text(),
                 local(trouble == Trouble::PermissionRefused ? "0.000" : "-1.000"));
        QVERIFY(drive::control<QToolButton>(form(), "sbOnLine")->isChecked());
        QVERIFY(f_.prompts.messages().isEmpty());

        // Recovery needs nobody: the device returns, or the retry goes out.
        f_.port->SetOpenFailure(std::nullopt);
        devicePresent_ = true;
        const qsizetype before = f_.sent().size();
        // Waits up to three seconds, which leaves room for the retries that run once a second.
        QTRY_VERIFY_WITH_TIMEOUT(f_.sent().size() > before, 3000);
        // The pending command is sent again until it is acknowledged, and
        // only its acknowledgement makes the link live again.
        QCOMPARE(f_.sent().last(), QStringLiteral("BZ00"));
        f_.reply("BZ");
        QVERIFY(!stale());
        QVERIFY(!views()->LiveMarkersStale());
        QVERIFY2(status().startsWith(QStringLiteral("On line: COM99 (/dev/ttyFAKE0)")),
                 qPrintable(status()));
        QVERIFY(!drive::control<TLinkStatusLine>(form(), "stLinkStatus")->ShowsTrouble());
        QTRY_VERIFY(f_.sent().size() > before + 1); // and on it goes
        QVERIFY(texts.count() >= 2);
    }

    void goneDeviceIsLookedForOncePerSecond() {
        goOnLine();
        f_.port->SetOpenFailure(QStringLiteral("COM99 (/dev/ttyFAKE0): No such file or directory"),
                                TOpenFailure::NoSuchDevice);
        f_.port->LoseLink(QStringLiteral("lost"));
        // Once the device is gone, the comms delay stops and the device check timer, at one
        // second, takes over.
        QTRY_VERIFY(!drive::control<QTimer>(form(), "tCommsDelay")->isActive());
        const QTimer& check = drive::control<TLinkMonitor>(form(), "Link")->DeviceCheckTimer();
        QVERIFY(check.isActive());
        QCOMPARE(check.interval(), 1000);
        QVERIFY(!drive::control<QTimer>(form(), "tCommsDelay")->isActive());
        const qsizetype sent = f_.sent().size();
        const int opens = f_.port->OpenCount();
        // 1300 ms covers one tick of the one-second check; with the open failing and the device
        // absent, nothing is opened or sent.
        QTest::qWait(1300); // absent: one check, nothing opened, nothing sent
        QCOMPARE(f_.sent().size(), sent);
        QCOMPARE(f_.port->OpenCount(), opens);
        // Released: off line, and the search stops.
        drive::control<QToolButton>(form(), "sbOnLine")->click();
        QVERIFY(!check.isActive());
        QVERIFY(status().startsWith(QStringLiteral("Off line")));
        QVERIFY(stale()); // no good reply since
    }

    void repliesPerSecond() {
        qint64 now = 1'000'000;
        // The lambda reads now by reference, so each step the loop adds is the time the monitor
        // sees.
        drive::control<TLinkMonitor>(form(), "Link")->SetClock([&now] { return now; });
        // The test's clock paces the replies; each answers a poll of its own.
        drive::control<QTimer>(form(), "tCommsDelay")->setInterval(1);
        drive::control<QToolButton>(form(), "sbOnLine")->click();
        QVERIFY(status().contains(QStringLiteral("waiting for the first reply")));
        // Eight replies 166 ms apart come to about 6.02 per second, which the status line shows as
        // 6.
        for (int i = 0; i < 8; ++i) {
            f_.reply(positionReply(" 000000", " 000000", " 000000"));
            now += 166;
        }
        QCOMPARE(status(), QStringLiteral("On line: COM99 (/dev/ttyFAKE0), polling, 6 replies per "
                                          "second."));
    }

    void fullTableIsToldAfterTheHandler() {
        // The test treats 999 recorded points as a full table, so the next measured point cannot
        // be recorded.
        for (int i = 0; i < 999; ++i)
            WindowDriver::recordPoint(form(), 1, 2, 3);
        goOnLine();
        const auto measured = positionReply(" 001000", " 002000", " 003000", '1');
        f_.reply(measured);
        // Nothing modal inside the handler; the status line says it at once.
        QVERIFY(f_.prompts.calls().isEmpty());
        QVERIFY(status().contains(QStringLiteral("The coordinate table is full")));
        // The message box runs after the reply handler has returned, so the test waits for it;
        // "\r" separates its two lines.
        QTRY_COMPARE(f_.prompts.messages(),
                     QStringList{"The coordinate table is full\rThe point was not recorded"});
        // Once per filling, however many points the controller reports.
        for (int i = 0; i < 5; ++i)
            f_.reply(measured);
        // Gives any queued prompt time to show before the count is checked, so a second message
        // would be seen.
        QTest::qWait(20);
        QCOMPARE(f_.prompts.messages().size(), 1);
        QCOMPARE(drive::project(form()).PointCounter(), 999);
        // Polling goes on while the table is full: either the delay timer is waiting or a poll is
        // in flight.
        QVERIFY(drive::control<QTimer>(form(), "tCommsDelay")->isActive() ||
                drive::control<TPortManagerRS232>(form(), "USB")->Busy());
        // Room again (the last row deleted): the note goes at once, and the
        // next filling is told again.
        drive::control<TStringGrid>(form(), "sgData")->Table().DeleteRow(999);
        QVERIFY(!status().contains(QStringLiteral("The coordinate table is full")));
        f_.reply(measured);
        QCOMPARE(drive::control<TStringGrid>(form(), "sgData")->Table().LastUsedRow(), 999);
        f_.reply(measured);
        QVERIFY(status().contains(QStringLiteral("The coordinate table is full")));
        QTRY_COMPARE(f_.prompts.messages().size(), 2);
    }

    void linkLogShowsExchangesAndSaves() {
        goOnLine();
        // The password field is filled before the test checks that the link log button is enabled.
        drive::control<QLineEdit>(form(), "edPassword")->setText(QStringLiteral("Gimbal 73"));
        QVERIFY(drive::control<QPushButton>(form(), "btnLinkLog")->isEnabled());
        QCOMPARE(drive::control<QPushButton>(form(), "btnLinkLog")->parentWidget(),
                 drive::control<QGroupBox>(form(), "gbCalibration"));
        QCOMPARE(drive::control<QPushButton>(form(), "btnLinkLog")->geometry().top(), 560);
        drive::control<QPushButton>(form(), "btnLinkLog")->click();
        TLinkLogWindow* window = drive::control<TLinkLogWindow>(form(), "LinkLogWindow");
        QVERIFY(window && window->isVisible());
        const QString text = window->Text()->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("opened /dev/ttyFAKE0")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("sent     BR00")));
        // positionReply's fields joined as sent, with the '0' status character at the end of the Z
        // count.
        QVERIFY(text.contains(QStringLiteral("reply    BR 001000 002000 0030000")));
        // Live: the next exchange appears without reopening the window.
        QTRY_VERIFY(window->Text()->toPlainText().count(QStringLiteral("sent     BR00")) >= 2);

        const QString path = f_.folder + QStringLiteral("/link.txt");
        // The scripted prompts return this path as the file the operator chose in the save dialog.
        f_.prompts.pushFile(path);
        window->SaveButton()->click();
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray content = saved.readAll();
        // The saved log ends each line with a carriage return and a line feed.
        QVERIFY(content.contains("opened /dev/ttyFAKE0\r\n"));
        QVERIFY(f_.prompts.errors().isEmpty());

        // A folder that cannot take the file: told, with what to do.
        f_.prompts.pushFile(f_.folder + QStringLiteral("/missing/link.txt"));
        window->SaveButton()->click();
        QCOMPARE(f_.prompts.errors().size(), 1);
        QVERIFY(f_.prompts.errors()[0].startsWith(QStringLiteral("The link log was not saved")));
    }
};

QTEST_MAIN(TestLinkWindow)
#include "tst_link_window.moc"
