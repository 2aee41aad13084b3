// The main window's life: start-up, data folder, closing, maintenance access,
// and the calibration controls of the maintenance column.

#include "WindowFixture.h"
#include "microstage/link/TLinkStatusLine.h"

#include "platform/IniFile.h"

#include <QTest>

// The window's life, from start-up to close, and the maintenance column.
class TestWindow : public QObject {
    Q_OBJECT
private:
    WindowFixture f_;

    // The calibration edits in the order alpha X, Y, Z and then theta X, Y, Z. This is the order
    // of saveButtons() and CalibrationParameters, so index i names the same parameter in all
    // three.
    std::array<QLineEdit*, 6> edits() const {
        return {drive::control<QLineEdit>(f_.form, "editalphax"),
                drive::control<QLineEdit>(f_.form, "editalphay"),
                drive::control<QLineEdit>(f_.form, "editalphaz"),
                drive::control<QLineEdit>(f_.form, "editthetax"),
                drive::control<QLineEdit>(f_.form, "editthetay"),
                drive::control<QLineEdit>(f_.form, "editthetaz")};
    }
    std::array<QPushButton*, 6> saveButtons() const {
        return {drive::control<QPushButton>(f_.form, "btnSaveAlphaX"),
                drive::control<QPushButton>(f_.form, "btnSaveAlphaY"),
                drive::control<QPushButton>(f_.form, "btnSaveAlphaZ"),
                drive::control<QPushButton>(f_.form, "btnSaveThetaX"),
                drive::control<QPushButton>(f_.form, "btnSaveThetaY"),
                drive::control<QPushButton>(f_.form, "btnSaveThetaZ")};
    }
    // The list must hold at least six texts, given in the order of edits().
    void typeParameters(const QStringList& texts) {
        for (int i = 0; i < 6; ++i)
            edits()[std::size_t(i)]->setText(texts[i]);
    }
    // The maintenance column answers clicks only while unlocked.
    void startUnlocked() {
        f_.start();
        drive::control<QLineEdit>(f_.form, "edPassword")->setText(QStringLiteral("Gimbal 73"));
        // Checks that the password did unlock the column.
        QVERIFY(drive::control<QGroupBox>(f_.form, "gbCalibration")->isEnabled());
    }
    static QColor background(const QWidget* widget) {
        return widget->palette().color(QPalette::Window);
    }

private Q_SLOTS:
    void init() { WindowFixture::removeSetup(); }
    void cleanup() { f_.form.reset(); }

    void startupDefaults() {
        // init() removed the setup file, so start-up runs on the defaults.
        f_.start();
        TTavlinForm& form = *f_.form;
        QCOMPARE(form.windowTitle(), QStringLiteral("TavlinSoft Revision 1.00"));
        // The layout's 968 x 695, and the link's status strip below it.
        QCOMPARE(form.size(), QSize(968, 695 + TLinkStatusLine::Height));
        QCOMPARE(WindowDriver::startDirectory(form), QDir::currentPath());
        QVERIFY(QDir(f_.folder + "/Data").exists());
        QCOMPARE(WindowDriver::dataFolder(form), f_.folder + "/Data");
        QCOMPARE(WindowDriver::dialogFilter(form),
                 QStringLiteral("Tavlin Project Files (*.prj)|*.PRJ"));
        QVERIFY(f_.prompts.calls().isEmpty());

        // The default port is 99, the same COM99 that the unread-setup message names.
        QCOMPARE(WindowDriver::setupPortNumber(form), 99);
        QCOMPARE(drive::control<TPortManagerRS232>(form, "USB")->PortNumber(), quint16(99));
        QCOMPARE(drive::control<TPortManagerRS232>(form, "USB")->TransmitEndSequence(),
                 QStringLiteral("\r"));
        QCOMPARE(drive::control<TPortManagerRS232>(form, "USB")->ReceiveEndSequence(),
                 QStringLiteral("\r"));
        QCOMPARE(drive::control<TPortManagerRS232>(form, "USB")->BaudRate(), quint16(19200));
        QVERIFY(!drive::control<TPortManagerRS232>(form, "USB")->PortOpen());
        // The port manager sits below the window's client area, where it is never shown.
        QVERIFY(drive::control<TPortManagerRS232>(form, "USB")->y() >= form.height()); // never seen
        QCOMPARE(drive::session(form).PendingCommand(), QStringLiteral("BR00"));

        QStringList shown;
        for (QLineEdit* edit : edits())
            shown << edit->text();
        QCOMPARE(shown, (QStringList{"1.000", "1.000", "1.000", "0.000", "0.000", "0.000"}));
        for (QPushButton* button : saveButtons())
            QVERIFY(!button->isEnabled());

        QVERIFY(drive::control<QToolButton>(form, "sbMeasure")->isChecked() &&
                drive::control<QToolButton>(form, "sbFine")->isChecked());
        QVERIFY(drive::control<QToolButton>(form, "sbXYView")->isChecked() &&
                drive::control<QToolButton>(form, "sbCalibrated")->isChecked());
        QVERIFY(!drive::control<QToolButton>(form, "sbOnLine")->isChecked() &&
                !drive::control<QToolButton>(form, "sbCoarse")->isChecked());
        QVERIFY(!drive::control<QToolButton>(form, "sbLockX")->isChecked() &&
                !drive::control<QToolButton>(form, "sbLockY")->isChecked() &&
                !drive::control<QToolButton>(form, "sbLockZ")->isChecked());
        QVERIFY(drive::control<QPushButton>(form, "btnGoToPosition")->isHidden() &&
                !drive::control<QPushButton>(form, "btnGoToPosition")->isEnabled());
        QVERIFY(drive::control<QGroupBox>(form, "gbSetPosition")->isHidden());
        QCOMPARE(drive::control<QLabel>(form, "stReadX")->text(), QStringLiteral("0.000"));
        QCOMPARE(
            drive::control<QToolButton>(form, "sbOnLine")->palette().color(QPalette::ButtonText),
            QColor(0xFF, 0, 0));
        QVERIFY(!drive::control<QGroupBox>(form, "gbCalibration")->isEnabled());
        // The locked, grey maintenance column starts beyond the window's right edge.
        QVERIFY(drive::control<QGroupBox>(form, "gbCalibration")->x() >=
                form.width()); // the maintenance column
        QCOMPARE(background(drive::control<QGroupBox>(form, "gbCalibration")),
                 QColor(0xC0, 0xC0, 0xC0));
        QVERIFY(!drive::control<QTimer>(form, "tCommsDelay")->isActive() &&
                !drive::control<QTimer>(form, "tShutdown")->isActive());
    }

    void startupFromSetupFile() {
        // The hex port "0x0A" is read as 10. Alpha X shows all four decimals "1.0004", while theta
        // Z -2.5 shows "-2.500", padded to three decimals.
        WindowFixture::writeSetup("[USB Comms]\r\nPort Number=0x0A\r\n[Scale Factors]\r\n"
                                  "Alpha X=1.0004\r\n[Offset Angles]\r\nTheta Z=-2.5\r\n");
        startUnlocked();
        QCOMPARE(WindowDriver::setupPortNumber(f_.form), 10);
        QCOMPARE(drive::control<TPortManagerRS232>(f_.form, "USB")->PortNumber(), quint16(10));
        QCOMPARE(drive::control<QLineEdit>(f_.form, "editalphax")->text(),
                 QStringLiteral("1.0004"));
        QCOMPARE(drive::control<QLineEdit>(f_.form, "editthetaz")->text(),
                 QStringLiteral("-2.500"));
        QCOMPARE(drive::project(f_.form).Calibration().AlphaX, 1.0004f);
        // Loading values from the setup file is not editing, so every save button stays disabled.
        for (QPushButton* button : saveButtons())
            QVERIFY(!button->isEnabled());

        // Apply without editing keeps the stored value live.
        drive::control<QPushButton>(f_.form, "btnApplyCalibrationParameters")->click();
        QCOMPARE(drive::project(f_.form).Calibration().AlphaX, 1.0004f);
    }

    void dataFolderAlreadyThere() {
        f_.newFolder();
        // A Data folder that already exists is used without any prompt.
        QVERIFY(QDir(f_.folder).mkdir("Data"));
        f_.start(false);
        QVERIFY(f_.prompts.calls().isEmpty());
        QCOMPARE(WindowDriver::dataFolder(f_.form), f_.folder + "/Data");
    }

    void dataFolderCannotBeCreated() {
        // A file named Data stands where the folder should be.
        f_.newFolder();
        QFile blocker(f_.folder + "/Data");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Only this error is shown. Port 5 and the empty folder and filter show that loading the
        // setup was skipped, though the calibration fields keep their defaults.
        f_.start(false);
        QCOMPARE(f_.prompts.errors(),
                 QStringList{"Cannot create " + QDir::toNativeSeparators(f_.folder + "/Data")});
        // The rest of the start-up is left out; the window still works.
        QCOMPARE(drive::control<TPortManagerRS232>(f_.form, "USB")->PortNumber(), quint16(5));
        QVERIFY(WindowDriver::dataFolder(f_.form).isEmpty());
        QVERIFY(WindowDriver::dialogFilter(f_.form).isEmpty());
        QCOMPARE(drive::control<QLineEdit>(f_.form, "editalphax")->text(), QStringLiteral("1.000"));
    }

    // The scripted answers are consumed in order. questions lists the texts asked, confirmed means
    // the "saved" message appeared, and closed is what close() returns.
    void closeFlow_data() {
        QTest::addColumn<bool>("withPoint");
        QTest::addColumn<QString>("projectName");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("closed");

        const QString save = QStringLiteral("Save current data?");
        const QString sure = QStringLiteral("Are you sure?");
        QTest::newRow("empty table, yes")
            << false << "" << QList<bool>{true} << QStringList{sure} << false << true;
        QTest::newRow("empty table, no")
            << false << "" << QList<bool>{false} << QStringList{sure} << false << false;
        // With data and a name, saving confirms yet keeps the window open. Without a name the save
        // is refused, with no confirmation.
        QTest::newRow("data, save")
            << true << "Bench" << QList<bool>{true} << QStringList{save} << true << false;
        QTest::newRow("data, save refused without a name")
            << true << "" << QList<bool>{true} << QStringList{save} << false << false;
        QTest::newRow("data, no, no") << true << "Bench" << QList<bool>{false, false}
                                      << QStringList{save, sure} << false << false;
        // Declining to save and then confirming closes the window without saving.
        QTest::newRow("data, no, yes") << true << "Bench" << QList<bool>{false, true}
                                       << QStringList{save, sure} << false << true;
    }
    void closeFlow() {
        QFETCH(bool, withPoint);
        QFETCH(QString, projectName);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, questions);
        QFETCH(bool, confirmed);
        QFETCH(bool, closed);

        f_.start();
        f_.form->show();
        if (withPoint)
            WindowDriver::recordPoint(f_.form, 1, 2, 3);
        drive::control<QLineEdit>(f_.form, "edProjectName")->setText(projectName);
        for (bool answer : answers)
            f_.prompts.pushYesNo(answer);

        QCOMPARE(f_.form->close(), closed);
        QCOMPARE(f_.prompts.questions(), questions);
        QCOMPARE(f_.prompts.messages().contains("Data has been saved to disk"), confirmed);
        // An accepted close marks the window as shutting down and starts tShutdown.
        QCOMPARE(WindowDriver::shuttingDown(f_.form), closed);
        QCOMPARE(drive::control<QTimer>(f_.form, "tShutdown")->isActive(), closed);

        if (!closed && withPoint) {
            // Closing again asks about saving again.
            f_.prompts.clear();
            QVERIFY(!f_.form->close());
            QCOMPARE(f_.prompts.questions().value(0), QStringLiteral("Save current data?"));
        }
        if (closed) {
            // A second request (the shutdown timer's) closes without a question.
            f_.prompts.clear();
            WindowDriver::shutdownTimer(f_.form);
            QVERIFY(f_.prompts.calls().isEmpty());
        }
    }

    // Only the exact text unlocks; a trailing blank, a prefix or another case all fail.
    void password_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("unlocked");
        QTest::newRow("password") << "Gimbal 73" << true;
        QTest::newRow("trailing blank") << "Gimbal 73 " << false;
        QTest::newRow("partly typed") << "Gimbal" << false;
        QTest::newRow("other case") << "GIMBAL 73" << false;
    }
    void password() {
        QFETCH(QString, typed);
        QFETCH(bool, unlocked);
        f_.start();
        TTavlinForm& form = *f_.form;
        drive::control<QLineEdit>(form, "edPassword")->setText(typed);
        QCOMPARE(drive::control<QGroupBox>(form, "gbCalibration")->isEnabled(), unlocked);
        // Unlocked, the column turns from grey to a pale cream background.
        QCOMPARE(background(drive::control<QGroupBox>(form, "gbCalibration")),
                 unlocked ? QColor(0xFF, 0xFB, 0xF0) : QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(drive::control<QToolButton>(form, "sbLockX")->isEnabled(), unlocked);
        // Any other text locks again.
        drive::control<QLineEdit>(form, "edPassword")->setText(typed + "x");
        QVERIFY(!drive::control<QGroupBox>(form, "gbCalibration")->isEnabled());
        // The password field masks what is typed.
        QCOMPARE(drive::control<QLineEdit>(form, "edPassword")->echoMode(), QLineEdit::Password);
    }

    void passwordFromSetupFile() {
        // A password record in the setup file replaces the built-in password. After that the
        // built-in text no longer unlocks the column, and the recorded one does.
        WindowFixture::writeSetup("[Maintenance]\r\nPassword Hash=" +
                                  MaintenancePasswordRecordFor(u"Kestrel 12") + "\r\n");
        f_.start();
        drive::control<QLineEdit>(f_.form, "edPassword")->setText("Gimbal 73");
        QVERIFY(!drive::control<QGroupBox>(f_.form, "gbCalibration")->isEnabled());
        drive::control<QLineEdit>(f_.form, "edPassword")->setText("Kestrel 12");
        QVERIFY(drive::control<QGroupBox>(f_.form, "gbCalibration")->isEnabled());
    }

    void logoDoubleClickTwice() {
        startUnlocked();
        f_.form->show();
        drive::control<QToolButton>(f_.form, "sbUseRawValues")->click();
        QVERIFY(!drive::control<QToolButton>(f_.form, "sbCalibrated")->isChecked());

        // A double-click on the logo widens the window to show the column. Raw mode stays on while
        // the column is shown.
        QTest::mouseDClick(drive::control<QLabel>(f_.form, "Image1"), Qt::LeftButton);
        // Client widths: the maintenance column (to 1209) and the normal layout.
        QCOMPARE(f_.form->width(), 1212);
        QVERIFY(drive::control<QGroupBox>(f_.form, "gbCalibration")->geometry().right() <
                f_.form->width());
        QVERIFY(!drive::control<QToolButton>(f_.form, "sbCalibrated")->isChecked());

        // A second double-click returns to the normal width and restores calibrated mode.
        QTest::mouseDClick(drive::control<QLabel>(f_.form, "Image1"), Qt::LeftButton);
        QCOMPARE(f_.form->width(), 968);
        QVERIFY(drive::control<QToolButton>(f_.form, "sbCalibrated")->isChecked());
        QVERIFY(!drive::control<QToolButton>(f_.form, "sbUseRawValues")->isChecked());
    }

    void editingEnablesOnlyItsSaveButton() {
        startUnlocked();
        // Editing theta Y (index 4) enables its own save button and no other.
        drive::control<QLineEdit>(f_.form, "editthetay")->setText("0.5");
        for (std::size_t i = 0; i < 6; ++i)
            QCOMPARE(saveButtons()[i]->isEnabled(), i == 4);
        // Typing alone changes nothing live.
        QCOMPARE(drive::project(f_.form).Calibration().ThetaY, 0.0f);
    }

    // field is an index into edits(), and text is what gets typed there.
    void applyWithBadData_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        // A comma as decimal point and an empty angle both count as bad data.
        QTest::newRow("comma") << 0 << "1,05";
        QTest::newRow("empty angle") << 5 << "";
    }
    void applyWithBadData() {
        QFETCH(int, field);
        QFETCH(QString, text);
        startUnlocked();
        QStringList texts{"1.5", "1.5", "1.5", "0.5", "0.5", "0.5"};
        texts[field] = text;
        typeParameters(texts);
        drive::control<QPushButton>(f_.form, "btnApplyCalibrationParameters")->click();
        QCOMPARE(f_.prompts.messages(), QStringList{"bad data"});
        // Factors 1 and square axes; the fields keep what was typed.
        QCOMPARE(drive::project(f_.form).Calibration(), CalibrationParameters{});
        QCOMPARE(edits()[std::size_t(field)]->text(), text);
        QVERIFY(!QFile::exists(platform::setupFilePath()));
    }

    void applyGoodData() {
        startUnlocked();
        typeParameters({"1.002", "0.998", "1", "0.1", "-0.05", "0.2"});
        drive::control<QPushButton>(f_.form, "btnApplyCalibrationParameters")->click();
        // A good apply makes the values live without any prompt. Applying never writes the setup
        // file.
        QVERIFY(f_.prompts.calls().isEmpty());
        QCOMPARE(drive::project(f_.form).Calibration(),
                 (CalibrationParameters{1.002f, 0.998f, 1, 0.1f, -0.05f, 0.2f}));
        QVERIFY(!QFile::exists(platform::setupFilePath()));
    }

    // Each row pairs a save button's index with the section and key it writes.
    void saveWritesOnlyItsKey_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::newRow("alpha x") << 0 << "Scale Factors"
                                 << "Alpha X";
        QTest::newRow("alpha y") << 1 << "Scale Factors"
                                 << "Alpha Y";
        QTest::newRow("alpha z") << 2 << "Scale Factors"
                                 << "Alpha Z";
        QTest::newRow("theta x") << 3 << "Offset Angles"
                                 << "Theta X";
        QTest::newRow("theta y") << 4 << "Offset Angles"
                                 << "Theta Y";
        QTest::newRow("theta z") << 5 << "Offset Angles"
                                 << "Theta Z";
    }
    void saveWritesOnlyItsKey() {
        QFETCH(int, index);
        QFETCH(QString, section);
        QFETCH(QString, key);
        // The setup file already holds a port number, which the save must keep.
        WindowFixture::writeSetup("[USB Comms]\r\nPort Number=4\r\n");
        startUnlocked();
        typeParameters({"1.1", "1.2", "1.3", "1.4", "1.5", "1.6"});
        saveButtons()[std::size_t(index)]->click();

        QVERIFY(f_.prompts.calls().isEmpty());
        const platform::TIniFile file(platform::setupFilePath());
        // The expected value is 1.1 + 0.1 × index, so index 3 expects 1.4.
        QCOMPARE(float(file.ReadFloat(section, key, 0)), 1.1f + 0.1f * float(index));
        // Checks every key in both sections: exactly one, the clicked one, may have been written.
        int written = 0;
        for (const char* s : {"Scale Factors", "Offset Angles"})
            for (const char* k : {"Alpha X", "Alpha Y", "Alpha Z", "Theta X", "Theta Y", "Theta Z"})
                written +=
                    file.ReadString(QLatin1String(s), QLatin1String(k), {}).isEmpty() ? 0 : 1;
        QCOMPARE(written, 1);
        QCOMPARE(file.ReadInteger("USB Comms", "Port Number", 0), 4);
        // All six typed values are live; only the clicked button is done.
        QCOMPARE(drive::project(f_.form).Calibration(),
                 (CalibrationParameters{1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f}));
        // Only the clicked button is disabled; the others stay enabled because their fields were
        // edited.
        for (std::size_t i = 0; i < 6; ++i)
            QCOMPARE(saveButtons()[i]->isEnabled(), int(i) != index);
    }

    void saveWithBadData() {
        startUnlocked();
        typeParameters({"1.1", "1,2", "1.3", "1.4", "1.5", "1.6"});
        // Alpha Y is bad. The message appears, no file is written and the button stays enabled.
        drive::control<QPushButton>(f_.form, "btnSaveAlphaX")->click();
        QCOMPARE(f_.prompts.messages(), QStringList{"bad data"});
        QVERIFY(!QFile::exists(platform::setupFilePath()));
        QVERIFY(drive::control<QPushButton>(f_.form, "btnSaveAlphaX")->isEnabled());
        // Nothing is reset: the fields that parsed are live, the bad one kept.
        QCOMPARE(drive::project(f_.form).Calibration(),
                 (CalibrationParameters{1.1f, 1, 1.3f, 1.4f, 1.5f, 1.6f}));
    }

    // A setup file that is there but cannot be read is told once at start,
    // with the defaults that are in force instead.
    void unreadSetupFileIsTold_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("larger than the bound")
            << QByteArray("large") << "it is larger than 1 MB, far more than a setup file holds";
        QTest::newRow("a folder") << QByteArray("folder") << "it is not a regular file";
    }
    void unreadSetupFileIsTold() {
        QFETCH(QByteArray, kind);
        QFETCH(QString, reason);
        // Ends the setup file with 1 MB of semicolons, which pushes it over the size bound.
        if (kind == "large")
            WindowFixture::writeSetup("[USB Comms]\r\nPort Number=4\r\n" +
                                      QByteArray(1024 * 1024, ';'));
        else
            QVERIFY(QDir().mkpath(platform::setupFilePath()));
        f_.start();
        if (kind != "large")
            QDir().rmdir(platform::setupFilePath());
        QCOMPARE(f_.prompts.messages().size(), 1);
        const QString message = f_.prompts.messages().first();
        QVERIFY2(message.startsWith(QStringLiteral("The setup file ")), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        QVERIFY(message.endsWith(QStringLiteral("The defaults are in force: COM99 and the "
                                                "calibration parameters 1, 1, 1, 0, 0, 0.")));
        // Exactly one message is shown, and the port stays at the default 99.
        QCOMPARE(f_.form->findChild<TPortManagerRS232*>()->PortNumber(), quint16(99));
    }

    void saveToUnwritableFile() {
        startUnlocked();
        // With a folder at the setup path, the write fails with one error box. The button stays
        // enabled, and theta Z is live regardless.
        QVERIFY(QDir().mkpath(platform::setupFilePath())); // a folder where the file goes
        typeParameters({"1.1", "1.2", "1.3", "1.4", "1.5", "1.6"});
        drive::control<QPushButton>(f_.form, "btnSaveThetaZ")->click();
        QDir().rmdir(platform::setupFilePath());
        QCOMPARE(f_.prompts.errors().size(), 1);
        QVERIFY(f_.prompts.errors()[0].startsWith("Unable to write to "));
        QVERIFY(drive::control<QPushButton>(f_.form, "btnSaveThetaZ")->isEnabled());
        QCOMPARE(drive::project(f_.form).Calibration().ThetaZ, 1.6f);
    }

private:
    static QByteArray MaintenancePasswordRecordFor(QStringView password);
};

#include "microstage/stage/MaintenancePassword.h"

// Builds a setup-file password record for the given text and returns it as Latin-1 bytes.
QByteArray TestWindow::MaintenancePasswordRecordFor(QStringView password) {
    return MaintenancePassword::MakeRecord(password, 50).toLatin1();
}

QTEST_MAIN(TestWindow)
#include "tst_Window.moc"
