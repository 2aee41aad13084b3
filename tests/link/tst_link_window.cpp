// The link's state on the main window, on a fake serial port: every change of
// state in words, the stale look from a failed exchange to the next good
// reply, polling that resumes by itself, and the full table told after the
// reply handler rather than inside it.

#include "../window/WindowFixture.h"

#include "microstage/link/TLinkLogWindow.h"
#include "microstage/link/TLinkMonitor.h"
#include "microstage/link/TLinkStatusLine.h"
#include "microstage/measure/TStringGrid.h"
#include "microstage/measure/TTextTable.h"
#include "microstage/views/TPlotViews.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

QByteArray positionReply(const char* x, const char* y, const char* z, char status = '0') {
    return QByteArray("BR") + x + y + z + status;
}

// What happens to the link after it has polled once.
enum class Trouble { MissedReply, TransmitFailure, DeviceGoneAndBack, PermissionRefused };

} // namespace

Q_DECLARE_METATYPE(Trouble)

class TestLinkWindow : public QObject {
    Q_OBJECT
private:
    WindowFixture f_;
    bool devicePresent_ = false;

    TTavlinForm& form() { return *f_.form; }
    QString local(const char* text) const {
        return QString::fromLatin1(text).replace(u'.', QLocale::system().decimalPoint());
    }
    QString status() { return form().stLinkStatus->text(); }
    bool stale() {
        const QColor text = form().stReadX->palette().color(QPalette::WindowText);
        return text == QColor(0x80, 0x80, 0x80) && form().stReadX->font().italic();
    }
    TPlotViews* views() { return f_.views(); }

    void goOnLine() {
        form().sbOnLine->click();
        QCOMPARE(f_.sent().value(0), QStringLiteral("BR00"));
        f_.reply(positionReply(" 001000", " 002000", " 003000"));
        QVERIFY(!stale());
    }

private Q_SLOTS:
    void init() {
        WindowFixture::removeSetup();
        f_.start();
        form().tCommsDelay->setInterval(1);
        form().USB->SetRTimeout(30);
        form().USB->SetTTimeout(30);
        devicePresent_ = false;
        form().Link->SetDevicePresence([this](int) { return devicePresent_; });
    }
    void cleanup() { f_.form.reset(); }

    void offLineSaysHowToStart() {
        QVERIFY(status().startsWith(QStringLiteral("Off line: COM99")));
        QVERIFY(status().contains(QStringLiteral("Press \"On Line\"")));
        // COM99 names no device: a first start, which names the port locator.
        for (const char* hint : {"no port set up", "\"Find Tavlin Microscope\"", "microstage-scan",
                                 "README: \"Finding the port\""})
            QVERIFY2(status().contains(QLatin1String(hint)), hint);
        QCOMPARE(form().stLinkStatus->accessibleName(), status());
        // Below every control of the layout, across the whole width.
        QCOMPARE(form().stLinkStatus->geometry(),
                 QRect(0, 695, form().width(), TLinkStatusLine::Height));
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
        QSignalSpy texts(form().Link, &TLinkMonitor::TextChanged);
        form().CurrentCommand = QStringLiteral("BZ00"); // a one-off command waits its turn

        switch (trouble) {
        case Trouble::MissedReply:
            goOnLine();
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
            f_.port->LoseLink(QStringLiteral("COM99 (/dev/ttyFAKE0): Resource error"));
            QVERIFY(status().startsWith(words));
            QCOMPARE(f_.sounds.played(), QStringList{"Chimes.wav"});
            break;
        case Trouble::PermissionRefused:
            f_.port->SetOpenFailure(QStringLiteral("COM99 (/dev/ttyFAKE0): Permission denied"),
                                    TOpenFailure::PermissionDenied);
            form().sbOnLine->click();
            QCOMPARE(f_.prompts.errors().size(), 1);
            QVERIFY2(f_.prompts.errors()[0].contains(QStringLiteral("dialout")),
                     qPrintable(f_.prompts.errors()[0]));
            QVERIFY(status().startsWith(words));
            QVERIFY(status().endsWith(QStringLiteral("Retrying every second.")));
            break;
        }
        // In words, for screen readers too, and never by colour alone.
        QCOMPARE(form().stLinkStatus->accessibleName(), status());
        QVERIFY(form().stLinkStatus->ShowsTrouble());
        QVERIFY(stale());
        QVERIFY(views()->LiveMarkersStale());
        // The last reading stays, marked old.
        QCOMPARE(form().stReadX->text(),
                 local(trouble == Trouble::PermissionRefused ? "0.000" : "-1.000"));
        QVERIFY(form().sbOnLine->isChecked());
        QVERIFY(f_.prompts.messages().isEmpty());

        // Recovery needs nobody: the device returns, or the retry goes out.
        f_.port->SetOpenFailure(std::nullopt);
        devicePresent_ = true;
        const qsizetype before = f_.sent().size();
        QTRY_VERIFY_WITH_TIMEOUT(f_.sent().size() > before, 3000);
        // The pending command is sent again until it is acknowledged.
        if (trouble != Trouble::PermissionRefused)
            QCOMPARE(f_.sent().last(), QStringLiteral("BZ00"));
        f_.reply(trouble == Trouble::PermissionRefused
                     ? positionReply(" 001000", " 002000", " 003000")
                     : QByteArray("BZ"));
        QVERIFY(!stale());
        QVERIFY(!views()->LiveMarkersStale());
        QVERIFY2(status().startsWith(QStringLiteral("On line: COM99 (/dev/ttyFAKE0)")),
                 qPrintable(status()));
        QVERIFY(!form().stLinkStatus->ShowsTrouble());
        QTRY_VERIFY(f_.sent().size() > before + 1); // and on it goes
        QVERIFY(texts.count() >= 2);
    }

    void goneDeviceIsLookedForOncePerSecond() {
        goOnLine();
        f_.port->SetOpenFailure(QStringLiteral("COM99 (/dev/ttyFAKE0): No such file or directory"),
                                TOpenFailure::NoSuchDevice);
        f_.port->LoseLink(QStringLiteral("lost"));
        QTRY_VERIFY(!form().tCommsDelay->isActive());
        const QTimer& check = form().Link->DeviceCheckTimer();
        QVERIFY(check.isActive());
        QCOMPARE(check.interval(), 1000);
        QVERIFY(!form().tCommsDelay->isActive());
        const qsizetype sent = f_.sent().size();
        const int opens = f_.port->OpenCount();
        QTest::qWait(1300); // absent: one check, nothing opened, nothing sent
        QCOMPARE(f_.sent().size(), sent);
        QCOMPARE(f_.port->OpenCount(), opens);
        // Released: off line, and the search stops.
        form().sbOnLine->click();
        QVERIFY(!check.isActive());
        QVERIFY(status().startsWith(QStringLiteral("Off line")));
        QVERIFY(stale()); // no good reply since
    }

    void repliesPerSecond() {
        qint64 now = 1'000'000;
        form().Link->SetClock([&now] { return now; });
        form().tCommsDelay->setInterval(100000); // the test paces the replies
        form().sbOnLine->click();
        QVERIFY(status().contains(QStringLiteral("waiting for the first reply")));
        for (int i = 0; i < 8; ++i) {
            f_.reply(positionReply(" 000000", " 000000", " 000000"));
            now += 166;
        }
        QCOMPARE(status(), QStringLiteral("On line: COM99 (/dev/ttyFAKE0), polling, 6 replies per "
                                          "second."));
    }

    void fullTableIsToldAfterTheHandler() {
        for (int i = 0; i < 999; ++i)
            form().RecordPoint(form().PointCounter, 1, 2, 3);
        goOnLine();
        const auto measured = positionReply(" 001000", " 002000", " 003000", '1');
        f_.reply(measured);
        // Nothing modal inside the handler; the status line says it at once.
        QVERIFY(f_.prompts.calls().isEmpty());
        QVERIFY(status().contains(QStringLiteral("The coordinate table is full")));
        QTRY_COMPARE(f_.prompts.messages(),
                     QStringList{"The coordinate table is full\rThe point was not recorded"});
        // Once per filling, however many points the controller reports.
        for (int i = 0; i < 5; ++i)
            f_.reply(measured);
        QTest::qWait(20);
        QCOMPARE(f_.prompts.messages().size(), 1);
        QCOMPARE(form().PointCounter, 999);
        QVERIFY(form().tCommsDelay->isActive() || form().USB->Busy());
        // Room again (the last row deleted): the note goes at once, and the
        // next filling is told again.
        form().sgData->Table().DeleteRow(999);
        QVERIFY(!status().contains(QStringLiteral("The coordinate table is full")));
        f_.reply(measured);
        QCOMPARE(form().sgData->Table().LastUsedRow(), 999);
        f_.reply(measured);
        QVERIFY(status().contains(QStringLiteral("The coordinate table is full")));
        QTRY_COMPARE(f_.prompts.messages().size(), 2);
    }

    void linkLogShowsExchangesAndSaves() {
        goOnLine();
        form().edPassword->setText(QStringLiteral("Gimbal 73"));
        QVERIFY(form().btnLinkLog->isEnabled());
        QCOMPARE(form().btnLinkLog->parentWidget(), form().gbCalibration);
        QCOMPARE(form().btnLinkLog->geometry().top(), 560);
        form().btnLinkLog->click();
        TLinkLogWindow* window = form().LinkLogWindow;
        QVERIFY(window && window->isVisible());
        const QString text = window->Text()->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("opened /dev/ttyFAKE0")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("sent     BR00")));
        QVERIFY(text.contains(QStringLiteral("reply    BR 001000 002000 0030000")));
        // Live: the next exchange appears without reopening the window.
        QTRY_VERIFY(window->Text()->toPlainText().count(QStringLiteral("sent     BR00")) >= 2);

        const QString path = f_.folder + QStringLiteral("/link.txt");
        f_.prompts.pushFile(path);
        window->SaveButton()->click();
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray content = saved.readAll();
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
