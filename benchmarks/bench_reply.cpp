// The reply handler is the hot path: decode, calibrate, readouts and the
// acknowledgement rules run for every reply, several times a second.

#include "FullData.h"
#include "PortManagerRS232/TPortManagerRS232.h"
#include "microstage/TTavlinForm.h"
#include "microstage/inspection/ui/TInspectionWindow.h"
#include "microstage/stage/LiveReading.h"
#include "microstage/stage/StageProtocol.h"
#include "testing/TFakeSerialPort.h"
#include "testing/TRecordingSounds.h"
#include "testing/TScriptedPrompts.h"
#include "window/WindowDriver.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QTemporaryDir>
#include <QTest>

class BenchReply : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;

private Q_SLOTS:
    void initTestCase() { QDir::setCurrent(dir_.path()); }

    // The widget-free part: decode, calibrate, acknowledgement rules.
    void decodeAndCalibrate() {
        const QString reply = QStringLiteral("BR 012345-002500 0008000");
        const CalibrationParameters parameters{1.002f, 0.998f, 1, 0.1f, -0.05f, 0.2f};
        QString command = QStringLiteral("BR00");
        float sink = 0;
        QBENCHMARK {
            const auto live = DecodeLiveReading(reply, true, true, parameters);
            sink += live->reading.X;
            ApplyAcknowledgement(command, ReplyLetter(reply), true, false, false, false);
        }
        QVERIFY(sink != 0);
    }

    // The whole handler on the window, readouts, logo and blink included
    // (the reply of one exchange, handled again and again).
    void wholeHandler() {
        platform::TScriptedPrompts prompts;
        platform::TRecordingSounds sounds;
        TTavlinForm form(prompts, sounds);
        auto port = std::make_unique<TFakeSerialPort>();
        TFakeSerialPort* fake = port.get();
        drive::control<TPortManagerRS232>(form, "USB")->SetSerialPort(std::move(port));
        drive::project(form).SetCalibration({1.002f, 0.998f, 1, 0.1f, -0.05f, 0.2f});
        form.show();
        drive::control<TPortManagerRS232>(form, "USB")->SetCommand(QStringLiteral("BR00"));
        fake->Deliver("BR 012345-002500 0008000\r");
        QCOMPARE(drive::control<TPortManagerRS232>(form, "USB")->Reply(),
                 QStringLiteral("BR 012345-002500 0008000"));
        QBENCHMARK {
            WindowDriver::usbSuccess(form);
        }
    }

    // The same with all tables full, a best-fit part alignment in force, the
    // Inspection window open and the main readouts in part coordinates.
    void wholeHandlerInPartCoordinates() {
        platform::TScriptedPrompts prompts;
        platform::TRecordingSounds sounds;
        TTavlinForm form(prompts, sounds);
        auto port = std::make_unique<TFakeSerialPort>();
        TFakeSerialPort* fake = port.get();
        auto* usb = drive::control<TPortManagerRS232>(form, "USB");
        usb->SetSerialPort(std::move(port));
        drive::project(form).SetCalibration({1.002f, 0.998f, 1, 0.1f, -0.05f, 0.2f});
        FillTables(form);
        form.show();
        auto* inspection = drive::control<TInspectionWindow>(form, "InspectionWindow");
        inspection->LoadProjectText(u"[Inspection]\n"
                                    "Active,B\n"
                                    "Alignment,B,Best fit,,,,1=0 0 0; 2=40 0 0; 3=0 25 0\n"
                                    "[End Inspection]\n");
        inspection->show();
        inspection->findChild<QCheckBox*>(QStringLiteral("chkMainReadouts"))->setChecked(true);
        usb->SetCommand(QStringLiteral("BR00"));
        fake->Deliver("BR 012345-002500 0008000\r");
        WindowDriver::usbSuccess(form);
        QVERIFY(inspection->PartPosition(1, 2, 3));
        QVERIFY(drive::control<QGroupBox>(form, "gbActualPosition")->title().contains(u"part"));
        QBENCHMARK {
            WindowDriver::usbSuccess(form);
        }
    }
};

QTEST_MAIN(BenchReply)
#include "bench_reply.moc"
