// The stage session without a window: what a reply means in each mode, what
// the register sends next, and how the operator's commands fill it.

#include "microstage/session/TStageSession.h"
#include "microstage/stage/StageProtocol.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// B, R, X, Y, Z counts (micrometres, seven characters each) and a status.
QString positionReply(const char* x, const char* y, const char* z, char status = '0') {
    // The reply is 24 characters: "BR", three seven-character count fields and one status
    // character, so the status sits at index 23. For example positionReply(" 001000", " 002000", "
    // 003000", '1') gives "BR 001000 002000 0030001", which the rows below expect to read as
    // -1.000 -2.000 -3.000 with a measured point.
    return QStringLiteral("BR") + QLatin1String(x) + QLatin1String(y) + QLatin1String(z) +
           QLatin1Char(status);
}

// Mode flags: "M" measure down, "X"/"Y"/"Z" axis locks, "r" raw readings,
// "c" coarse joystick.
TStageMode modeOf(const QString& flags) {
    // onLine is set for every flag string, and calibration is on unless "r" is given. The empty
    // string therefore means on line, calibrated, measure up, no lock and fine joystick.
    TStageMode mode;
    mode.onLine = true;
    mode.measure = flags.contains(u'M');
    mode.lockX = flags.contains(u'X');
    mode.lockY = flags.contains(u'Y');
    mode.lockZ = flags.contains(u'Z');
    mode.calibrated = !flags.contains(u'r');
    mode.coarse = flags.contains(u'c');
    return mode;
}

// What one reply meant, in words: "R x y z" for a reading, "point",
// "chimes", "beep", then the command the register sends next.
QStringList describe(const TStageSession& session, const TReplyOutcome& outcome) {
    // The lines always come in the same order: reading, chimes, point, beep. A row's expected list
    // must follow that order whatever the session did first.
    QStringList events;
    if (outcome.reading)
        events << QStringLiteral("R %1 %2 %3")
                      .arg(outcome.reading->X, 0, 'f', 3)
                      .arg(outcome.reading->Y, 0, 'f', 3)
                      .arg(outcome.reading->Z, 0, 'f', 3);
    if (outcome.chimes)
        events << QStringLiteral("chimes");
    if (outcome.measuredPoint)
        events << QStringLiteral("point");
    if (outcome.beep)
        events << QStringLiteral("beep");
    // PendingCommand is read after Reply has run, so this last line shows the register as the
    // reply left it, not as it was before.
    events << QStringLiteral("sends ") + session.PendingCommand();
    return events;
}

// What happened over a reply sequence, one line per event in order.
QStringList play(TStageSession& session, const QStringList& replies,
                 const CalibrationParameters& calibration) {
    QStringList events;
    // Every reply goes through the reply-only form of Reply with the same calibration, and its
    // lines are appended. One reply may add one to five lines, and the row's list is their
    // concatenation.
    for (const QString& reply : replies)
        events << describe(session, session.Reply(reply, calibration));
    return events;
}

} // namespace

class TestStageSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row sets the mode and the register, plays the replies and lists every line describe
    // gives. Unlike answers, no sent command is passed, so a reply is judged against the register
    // alone.
    void replies_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QStringList>("events");

        // Status '1' marks a measured point; several rows below reuse this line.
        const QString p1 = positionReply(" 001000", " 002000", " 003000", '1');
        // The counts are micrometres with the sign reversed: " 012345" reads as -12.345, "-002500"
        // as 2.500 and " 000800" as -0.800. The register stays BR00 throughout.
        QTest::newRow("measuring: a reading, then a measured point")
            << "M"
            << "BR00" << QStringList{positionReply(" 012345", "-002500", " 000800"), p1}
            << QStringList{"R -12.345 2.500 -0.800", "sends BR00", "R -1.000 -2.000 -3.000",
                           "point", "sends BR00"};
        // With measure up and no lock, even a measured-point line gives no reading and no point,
        // and the register is left as it was.
        QTest::newRow("measure up: positions frozen, nothing recorded")
            << ""
            << "BR00" << QStringList{p1} << QStringList{"sends BR00"};
        // Under an X lock, a position line to BJ00 is still decoded and recorded. The register
        // only falls back to BR00 once the "BJ" acknowledgement arrives.
        QTest::newRow("an axis lock decodes without measuring")
            << "X"
            << "BJ00" << QStringList{p1, "BJ"}
            << QStringList{"R -1.000 -2.000 -3.000", "point", "sends BJ00", "sends BR00"};
        for (const char status : {'3', '4', '6'})
            QTest::addRow("status %c plays chimes", status)
                << "M"
                << "BR00" << QStringList{positionReply(" 000000", " 000000", " 000000", status)}
                << QStringList{"R 0.000 0.000 0.000", "chimes", "sends BR00"};
        // An acknowledgement of the zero beeps and hands the register back to the poll only while
        // measure is down. The next row shows the same "BZ" with measure up leaving BZ00 in place.
        QTest::newRow("zero acknowledged while measuring beeps")
            << "M"
            << "BZ00" << QStringList{"BZ"} << QStringList{"beep", "sends BR00"};
        QTest::newRow("zero acknowledged while not measuring falls back silently")
            << ""
            << "BZ00" << QStringList{"BZ"} << QStringList{"sends BZ00"};
        // Unlike the zero's, a go-to's acknowledgement beeps and returns to the poll even with
        // measure up.
        QTest::newRow("go-to acknowledged while not measuring beeps")
            << ""
            << "BS 000001 000002 00000300" << QStringList{"BS"}
            << QStringList{"beep", "sends BR00"};
        QTest::newRow("joystick acknowledged while measuring")
            << "M"
            << "BU10" << QStringList{"BU"} << QStringList{"beep", "sends BR00"};
        // With Y locked, "BM" is not taken as the answer and BM00 stays. The "BK" that follows
        // does bring the register back to BR00.
        QTest::newRow("all axes acknowledged only with no lock down")
            << "MY"
            << "BM00" << QStringList{"BM", "BK"} << QStringList{"sends BM00", "sends BR00"};
        // Fewer than two characters, or an unknown second letter, leaves the register untouched
        // and reports nothing.
        QTest::newRow("short and unknown replies change nothing")
            << "M"
            << "BZ00" << QStringList{"", "B", "BQ"}
            << QStringList{"sends BZ00", "sends BZ00", "sends BZ00"};
        // Through this reply-only form a bare "BR" reads as all zeros. answers expects the same
        // text to be not understood when the sent command is given.
        QTest::newRow("a bare position letter reads zero")
            << "M"
            << "BZ00" << QStringList{"BR"} << QStringList{"R 0.000 0.000 0.000", "sends BZ00"};
        // A count field that cannot be read as the expected number yields no reading line at all,
        // only the unchanged register.
        QTest::newRow("counts beyond single precision give no reading")
            << "M"
            << "BR00" << QStringList{"BR+9e99  000000 0000001"} << QStringList{"sends BR00"};
    }
    // Each row starts from a fresh session, so nothing from an earlier row's replies carries over.
    void replies() {
        QFETCH(QString, mode);
        QFETCH(QString, pending);
        QFETCH(QStringList, replies);
        QFETCH(QStringList, events);
        TStageSession session;
        session.SetMode(modeOf(mode));
        session.SetPendingCommand(pending);
        // The calibration is default-constructed. With it, the expected readings are the plain
        // counts in millimetres with the sign turned round.
        QCOMPARE(play(session, replies, {}), events);
    }

    // The reply to the command that was sent: only an answer to it is read;
    // anything else records, sends and shows nothing new.
    void answers_data() {
        // Unlike replies_data, every row names the command that was sent, and the reply is judged
        // as an answer to that command.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("events");

        const QString point = positionReply(" 001000", " 002000", " 003000", '1');
        QTest::newRow("a measured point answering the poll")
            << "M"
            << "BR00" << point << QStringList{"R -1.000 -2.000 -3.000", "point", "sends BR00"};
        // The line that records a point after the poll is not understood after BZ00, and the
        // register keeps BZ00.
        QTest::newRow("a measured-point line to a zero is no point")
            << "M"
            << "BZ00" << point << QStringList{"not understood", "sends BZ00"};
        // Control characters in the count fields make the line unreadable as a position.
        QTest::newRow("noise to the poll shows nothing")
            << "M"
            << "BR00" << QStringLiteral("BR\x01\x7f 0000")
            << QStringList{"not understood", "sends BR00"};
        // Here a bare "BR" is not understood, while the reply-only form in replies reads it as
        // zeros.
        QTest::newRow("a bare position letter is no position")
            << "M"
            << "BR00"
            << "BR" << QStringList{"not understood", "sends BR00"};
        // The same "+9e99" text that gives no reading in replies is reported here as not
        // understood.
        QTest::newRow("counts that are no whole numbers")
            << "M"
            << "BR00"
            << "BR+9e99  000000 0000001" << QStringList{"not understood", "sends BR00"};
        QTest::newRow("the zero's acknowledgement beeps while measuring")
            << "M"
            << "BZ00"
            << "BZ" << QStringList{"beep", "sends BR00"};
        // A "BU" acknowledgement cannot answer BZ00, so the register stays BZ00 and no beep comes.
        QTest::newRow("another command's acknowledgement keeps the register")
            << "M"
            << "BZ00"
            << "BU" << QStringList{"not understood", "sends BZ00"};
        // In the replies row with an X lock, the same position line under BJ00 was decoded. As an
        // answer to the sent BJ00, it is not understood.
        QTest::newRow("a position to an axis command is no answer")
            << "X"
            << "BJ00" << point << QStringList{"not understood", "sends BJ00"};
        QTest::newRow("empty") << "M"
                               << "BR00"
                               << "" << QStringList{"not understood", "sends BR00"};
    }
    // Each row gives one reply to the command just set as pending. Both signals are spied so the
    // test can tell that exactly one of them fired.
    void answers() {
        QFETCH(QString, mode);
        QFETCH(QString, sent);
        QFETCH(QString, reply);
        QFETCH(QStringList, events);
        TStageSession session;
        session.SetMode(modeOf(mode));
        session.SetPendingCommand(sent);
        // The spies are attached before Reply so that any emission during the call is counted.
        QSignalSpy understood(&session, &TStageSession::ReplyUnderstood);
        QSignalSpy notUnderstood(&session, &TStageSession::ReplyNotUnderstood);
        const TReplyOutcome outcome = session.Reply(sent, reply, {});
        QStringList seen = describe(session, outcome);
        // Prepending this line lets one expected list cover both understood and not-understood
        // rows.
        if (!outcome.understood)
            seen.prepend(QStringLiteral("not understood"));
        QCOMPARE(seen, events);
        // Each reply emits exactly one of the two signals: ReplyUnderstood when outcome.understood
        // is set, ReplyNotUnderstood otherwise.
        QCOMPARE(understood.size(), outcome.understood ? 1 : 0);
        QCOMPARE(notUnderstood.size(), outcome.understood ? 0 : 1);
        // The not-understood signal carries the sent command and the reply text, in that order.
        if (!outcome.understood)
            QCOMPARE(notUnderstood.first(), (QVariantList{sent, reply}));
    }

    // A part program's go-to goes out once: its answer brings the poll back
    // in any mode, so a run may send the stage while "Measure Point" is down;
    // an answer to something else, or an operator's command, leaves the
    // ordinary rules in force.
    void sendOnce_data() {
        // Each row puts the go-to into the register with SendOnce and may let the operator zero.
        // It then answers the command in the register and names what the register holds
        // afterwards.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("operatorCommand");
        QTest::addColumn<QString>("thenSends");

        const QString goTo = QStringLiteral("BS 000001-000002 00003000");
        QTest::newRow("answered while measuring") << "M" << goTo << ""
                                                  << "BR00";
        QTest::newRow("answered with no mode down") << "" << goTo << ""
                                                    << "BR00";
        QTest::newRow("answered with an axis locked") << "X" << goTo << ""
                                                      << "BR00";
        // A "BZ" cannot answer the go-to, so the go-to stays in the register to be sent again.
        QTest::newRow("a zero's answer is none") << "M"
                                                 << "BZ"
                                                 << "" << goTo;
        // Zero replaces the go-to in the register with BZ00. The "BZ" answer then follows the
        // ordinary rule for measure up, which keeps BZ00.
        QTest::newRow("the operator zeroes meanwhile: the ordinary rule") << ""
                                                                          << "BZ"
                                                                          << "zero"
                                                                          << "BZ00";
    }
    void sendOnce() {
        QFETCH(QString, mode);
        QFETCH(QString, reply);
        QFETCH(QString, operatorCommand);
        QFETCH(QString, thenSends);
        TStageSession session;
        session.SetMode(modeOf(mode));
        const QString goTo = QStringLiteral("BS 000001-000002 00003000");
        // After SendOnce the register holds the go-to, as the row where a "BZ" is no answer shows.
        session.SendOnce(goTo);
        if (operatorCommand == "zero")
            session.Zero();
        // The reply is given against whatever the register holds at this point: the go-to or,
        // after Zero, BZ00.
        const QString sent = session.PendingCommand();
        session.Reply(sent, reply, {});
        QCOMPARE(session.PendingCommand(), thenSends);
    }

    // The counts -010000, -020000, -005000 read as 9.302, 19.988, 5.000 with calibration applied.
    // Once SetCalibrated(false) is called they read as the plain 10.000, 20.000, 5.000. Z comes
    // out the same both ways with these parameters.
    void calibrationFollowsTheReadingKind() {
        TStageSession session;
        session.SetMode(modeOf("M"));
        const CalibrationParameters calibration{1, 1, 1, 0, 0, 2};
        const QStringList reply{positionReply("-010000", "-020000", "-005000")};
        // value(0) takes only the reading line from the events.
        QCOMPARE(play(session, reply, calibration).value(0), "R 9.302 19.988 5.000");
        session.SetCalibrated(false);
        QCOMPARE(play(session, reply, calibration).value(0), "R 10.000 20.000 5.000");
    }

    // Each row sets the mode, performs one operator action and names the command left in the
    // register. The rows that keep the register show that a fresh session's register is BR00.
    void commands_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("sends");

        QTest::newRow("zero") << "M"
                              << "zero"
                              << "BZ00";
        // The "c" flag makes the joystick click send BU10; without it the click sends BU50.
        QTest::newRow("coarse") << "Mc"
                                << "joystick"
                                << "BU10";
        QTest::newRow("fine") << "M"
                              << "joystick"
                              << "BU50";
        QTest::newRow("x locked") << "X"
                                  << "axis X"
                                  << "BJ00";
        QTest::newRow("y locked") << "Y"
                                  << "axis Y"
                                  << "BK00";
        QTest::newRow("z locked") << "Z"
                                  << "axis Z"
                                  << "BL00";
        // Clicking an axis with its own lock down sends that axis's command: BJ00, BK00 or BL00.
        // Clicking with no lock down sends BM00.
        QTest::newRow("last lock released") << ""
                                            << "axis X"
                                            << "BM00";
        // With Y still locked, clicking X sends nothing new and BR00 stays.
        QTest::newRow("another lock still down keeps the register") << "Y"
                                                                    << "axis X"
                                                                    << "BR00";
        // The targets 1.9, -2.5 and 300 become the fields " 000001", "-000002" and the
        // eight-character "00030000", as this expected text shows.
        QTest::newRow("go-to") << ""
                               << "goto 1.9 -2.5 300"
                               << "BS 000001-000002 00030000";
        // A target that is no number makes GoTo return false and leaves BR00.
        QTest::newRow("go-to to a target that is no number") << ""
                                                             << "goto 1 x 3"
                                                             << "BR00";
    }
    void commands() {
        QFETCH(QString, mode);
        QFETCH(QString, action);
        QFETCH(QString, sends);
        TStageSession session;
        session.SetMode(modeOf(mode));
        // The action is split at single spaces; for "goto", words[1] to words[3] are the three
        // targets.
        const QStringList words = action.split(u' ');
        // Any axis word other than X or Y selects Z. Any action not matched by the first three
        // words is treated as a go-to, whose return must be true exactly when the row expects
        // something other than BR00.
        if (words[0] == "zero")
            session.Zero();
        else if (words[0] == "joystick")
            session.JoystickClicked();
        else if (words[0] == "axis")
            session.AxisClicked(words[1] == "X"   ? MotionCommands::Axis::X
                                : words[1] == "Y" ? MotionCommands::Axis::Y
                                                  : MotionCommands::Axis::Z);
        else
            QCOMPARE(session.GoTo(words[1], words[2], words[3]), sends != "BR00");
        QCOMPARE(session.PendingCommand(), sends);
    }

    // ModeChanged counts three: the first SetCoarse(true), SetCoarse(false) and SetAxisLock. The
    // repeated SetCoarse(true) and both joystick clicks add none.
    void fineSpeedAndModeSignals() {
        TStageSession session;
        QSignalSpy changed(&session, &TStageSession::ModeChanged);
        session.SetCoarse(true);
        session.SetCoarse(true);
        session.JoystickClicked();
        // The click uses the coarse setting in force at the time of the click.
        QCOMPARE(session.PendingCommand(), StageCommands::JoystickCoarse);
        session.SetCoarse(false);
        session.JoystickClicked();
        QCOMPARE(session.PendingCommand(), StageCommands::JoystickFine);
        session.SetAxisLock(MotionCommands::Axis::Z, true);
        QCOMPARE(changed.size(), 3);
        // The Z lock and the cleared coarse setting both show in Mode() afterwards.
        QVERIFY(session.Mode().lockZ && !session.Mode().coarse);
    }
};

// QTEST_GUILESS_MAIN runs the test class under a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestStageSession)
#include "tst_stage_session.moc"
