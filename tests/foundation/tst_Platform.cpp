/*
 * Tests the platform layer. This covers setup and port-link paths under XDG_CONFIG_HOME, the
 * mapping of COM numbers to serial devices, the timer helpers and the TSpeedButtonGroup toggle
 * group. It also covers the scripted and recording test doubles, the real Qt dialogs behind
 * TQtPrompts, and, in TQtSounds, sound lookup, WAV decoding and bounded playback. Dialog tests
 * open the real modal dialog and drive it through whenDialogShown, whose timer fires inside the
 * dialog's own event loop. Special and oversized files check that file readers refuse anything
 * other than a regular file within the size bound.
 */
#include "SpecialFiles.h"
#include "TimingChecks.h"
#include "platform/ApplicationTitle.h"
#include "platform/ComPorts.h"
#include "platform/SetupDirectory.h"
#include "platform/SpeedButtonGroup.h"
#include "platform/TQtPrompts.h"
#include "platform/TQtSounds.h"
#include "platform/Timers.h"
#include "testing/TRecordingSounds.h"
#include "testing/TScriptedPrompts.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <functional>

using namespace platform;

class TestPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setupDirectoryFollowsConfigHome();
    void comPortDevice_data();
    void comPortDevice();
    void portLinkWins();
    void describeComPort();

    void enableKeepsRunningPeriod();
    void setTimerEnabled();

    void speedButtonGroup();
    void speedButtonGroupProgrammatic();

    void scriptedPrompts();
    void recordingSounds();

    void nameFilters_data();
    void nameFilters();
    void nameFilterMatchesEitherCase_data();
    void nameFilterMatchesEitherCase();

    void qtQuestion_data();
    void qtQuestion();
    void qtThreeWayQuestion_data();
    void qtThreeWayQuestion();
    void qtErrorBox();
    void qtFileDialogs();
    void qtTextsForm_data();
    void qtTextsForm();

    void soundResolution();
    void siteSoundsOnlyFromRegularFiles_data();
    void siteSoundsOnlyFromRegularFiles();
    void ownSoundsDecode();
    void malformedWav_data();
    void malformedWav();
    void playIsBoundedWithoutDevice();
};

void TestPlatform::setupDirectoryFollowsConfigHome() {
    // The test runner must set its own XDG_CONFIG_HOME, so setup paths never point into a real
    // user's configuration.
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY2(!home.isEmpty(), "the test runs with its own XDG_CONFIG_HOME");
    QCOMPARE(setupDirectory(), QDir(home).filePath(QStringLiteral("TavlinSoft")));
    QCOMPARE(setupFilePath(), setupDirectory() + QStringLiteral("/Tavlin_54_Setup.ini"));
    QCOMPARE(portLinkDirectory(), setupDirectory() + QStringLiteral("/ports"));
}

void TestPlatform::comPortDevice_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("device");
    // Port numbers map in blocks: COM1 to COM32 go to ttyS0 to ttyS31, COM33 to COM48 to ttyUSB0
    // to ttyUSB15, and COM49 to COM64 to ttyACM0 to ttyACM15. For example, COM33 is the first of
    // its block and gives ttyUSB0.
    QTest::newRow("COM1") << 1 << "/dev/ttyS0";
    QTest::newRow("COM32") << 32 << "/dev/ttyS31";
    QTest::newRow("COM33") << 33 << "/dev/ttyUSB0";
    QTest::newRow("COM48") << 48 << "/dev/ttyUSB15";
    QTest::newRow("COM49") << 49 << "/dev/ttyACM0";
    QTest::newRow("COM64") << 64 << "/dev/ttyACM15";
    // Numbers outside the blocks, including zero and negatives, give an empty string.
    QTest::newRow("COM65") << 65 << "";
    QTest::newRow("default port 99") << 99 << "";
    QTest::newRow("COM0") << 0 << "";
    QTest::newRow("negative") << -3 << "";
}

void TestPlatform::comPortDevice() {
    QFETCH(int, number);
    QFETCH(QString, device);
    QCOMPARE(platform::comPortDevice(number), device);
}

// A symbolic link named COMn in the port-link folder overrides the built-in mapping.
void TestPlatform::portLinkWins() {
    QDir ports(portLinkDirectory());
    QVERIFY(ports.mkpath(QStringLiteral(".")));
    // The links are removed even when a check fails, so later tests and later runs see the default
    // mapping again.
    const auto cleanup = qScopeGuard([&] {
        QFile::remove(ports.filePath(QStringLiteral("COM4")));
        QFile::remove(ports.filePath(QStringLiteral("COM70")));
    });
    // The target need not exist (a simulator's terminal may come and go).
    QVERIFY(QFile::link(QStringLiteral("/dev/pts/4711"), ports.filePath(QStringLiteral("COM4"))));
    // COM70 has no device of its own; the link gives it one.
    QVERIFY(QFile::link(QStringLiteral("/dev/ttyUSB3"), ports.filePath(QStringLiteral("COM70"))));
    QCOMPARE(platform::comPortDevice(4), QStringLiteral("/dev/pts/4711"));
    QCOMPARE(platform::comPortDevice(70), QStringLiteral("/dev/ttyUSB3"));
    // COM5 has no link and keeps its default device.
    QCOMPARE(platform::comPortDevice(5), QStringLiteral("/dev/ttyS4"));
}

void TestPlatform::describeComPort() {
    QCOMPARE(comPortName(5), QStringLiteral("COM5"));
    // The device is shown in parentheses, or "no device" when the number maps to nothing.
    QCOMPARE(platform::describeComPort(5), QStringLiteral("COM5 (/dev/ttyS4)"));
    QCOMPARE(platform::describeComPort(99), QStringLiteral("COM99 (no device)"));
}

// enableTimer starts a stopped timer but leaves a running one alone, so its current period is not
// restarted.
void TestPlatform::enableKeepsRunningPeriod() {
    QTimer timer;
    timer.setInterval(200);
    timer.start();
    // After waiting 60 ms of the 200 ms period, a restart would show up as a larger remaining
    // time.
    QTest::qWait(60);
    const int before = timer.remainingTime();
    enableTimer(timer);
    QVERIFY(timer.isActive());
    QVERIFY2(timer.remainingTime() <= before, "a running timer is not restarted");

    timer.stop();
    enableTimer(timer);
    QVERIFY(timer.isActive());
    // A stopped timer starts a full fresh period, so more than 150 of the 200 ms remain.
    QVERIFY(timer.remainingTime() > 150);
}

void TestPlatform::setTimerEnabled() {
    QTimer timer;
    timer.setInterval(50);
    platform::setTimerEnabled(timer, true);
    QVERIFY(timer.isActive());
    platform::setTimerEnabled(timer, false);
    QVERIFY(!timer.isActive());
}

// The group keeps at most one button down, and clicking the button that is down raises it, so all
// can be up.
void TestPlatform::speedButtonGroup() {
    QWidget window;
    // The buttons are not made checkable here; the clicks check them only because adding them to
    // the group does.
    QToolButton a(&window), b(&window), c(&window);
    TSpeedButtonGroup group;
    for (QToolButton* button : {&a, &b, &c})
        group.addButton(button);
    QSignalSpy aToggled(&a, &QAbstractButton::toggled);
    QSignalSpy bToggled(&b, &QAbstractButton::toggled);

    QCOMPARE(group.checkedButton(), nullptr);
    a.click();
    QCOMPARE(group.checkedButton(), &a);
    b.click();
    QCOMPARE(group.checkedButton(), &b);
    QVERIFY(!a.isChecked());
    b.click(); // the one that is down goes up: all are up
    QCOMPARE(group.checkedButton(), nullptr);
    QVERIFY(!a.isChecked() && !b.isChecked() && !c.isChecked());

    // One toggle per change of state, nothing repeated.
    QCOMPARE(aToggled.size(), 2);
    // b toggled on at its first click and off at its second.
    QCOMPARE(bToggled.size(), 2);
}

void TestPlatform::speedButtonGroupProgrammatic() {
    QToolButton a, b;
    a.setCheckable(true);
    a.setChecked(true);
    b.setCheckable(true);
    b.setChecked(true);
    TSpeedButtonGroup group;
    group.addButton(&a);
    group.addButton(&b); // added down: the other goes up
    QCOMPARE(group.checkedButton(), &b);
    QVERIFY(!a.isChecked());

    QSignalSpy bToggled(&b, &QAbstractButton::toggled);
    // Setting a down programmatically raises b with exactly one toggle.
    a.setChecked(true);
    QVERIFY(!b.isChecked());
    QCOMPARE(bToggled.size(), 1);
    // Raising the only button that is down leaves none checked; the group does not force one down.
    a.setChecked(false);
    QCOMPARE(group.checkedButton(), nullptr);

    {
        // A button destroyed while still in the group drops out of its list.
        QToolButton gone;
        group.addButton(&gone);
        QCOMPARE(group.buttons().size(), 3);
    }
    QCOMPARE(group.buttons().size(), 2);
    a.setChecked(true); // no dangling button is touched
    QCOMPARE(group.checkedButton(), &a);
}

void TestPlatform::scriptedPrompts() {
    // Answers are queued in advance and every call is recorded. With the queue empty, askYesNo
    // gives false and a file choice gives nullopt.
    TScriptedPrompts prompts;
    prompts.pushYesNo(true);
    // File answers are shared between save and open choices and are used in order: the path goes
    // to chooseSaveFile, then nullopt to the first chooseOpenFile.
    prompts.pushFile(QStringLiteral("/tmp/a.prj"));
    prompts.pushFile(std::nullopt);

    QVERIFY(prompts.askYesNo(DialogKind::Information, QStringLiteral("Save current data?")));
    QVERIFY(!prompts.askYesNo(DialogKind::Warning, QStringLiteral("Are you sure?"))); // none left
    prompts.showMessage(QStringLiteral("bad data"));
    prompts.showError(QStringLiteral("Unable to write to x"));
    QCOMPARE(prompts.chooseSaveFile(QStringLiteral("Select save file for coordinate data"),
                                    QStringLiteral("/data"), QStringLiteral("F|*.PRJ")),
             QStringLiteral("/tmp/a.prj"));
    QCOMPARE(prompts.chooseOpenFile(QStringLiteral("Open"), {}, {}), std::nullopt);
    QCOMPARE(prompts.chooseOpenFile(QStringLiteral("Open"), {}, {}), std::nullopt); // none left

    using K = TScriptedPrompts::CallKind;
    const auto& calls = prompts.calls();
    // The count includes the calls that found no answer left.
    QCOMPARE(calls.size(), 7);
    const QList<K> kinds{K::AskYesNo,       K::AskYesNo,       K::ShowMessage,   K::ShowError,
                         K::ChooseSaveFile, K::ChooseOpenFile, K::ChooseOpenFile};
    for (qsizetype i = 0; i < calls.size(); ++i)
        QCOMPARE(calls[i].kind, kinds[i]);
    QCOMPARE(calls[1].dialogKind, DialogKind::Warning);
    QCOMPARE(calls[4].title, QStringLiteral("Select save file for coordinate data"));
    QCOMPARE(calls[4].folder, QStringLiteral("/data"));
    // The texts of questions, messages and errors are collected in separate lists, each in call
    // order.
    QCOMPARE(prompts.questions(),
             QStringList({QStringLiteral("Save current data?"), QStringLiteral("Are you sure?")}));
    QCOMPARE(prompts.messages(), QStringList{QStringLiteral("bad data")});
    QCOMPARE(prompts.errors(), QStringList{QStringLiteral("Unable to write to x")});

    prompts.pushYesNo(true);
    // clear drops both the recorded calls and any answers still queued.
    prompts.clear();
    QVERIFY(prompts.calls().isEmpty());
    QCOMPARE(prompts.pendingAnswers(), 0);
}

void TestPlatform::recordingSounds() {
    TRecordingSounds sounds;
    sounds.play(QStringLiteral("hello.wav"));
    sounds.beep();
    sounds.play(QStringLiteral("chimes.wav"));
    // played lists beeps as "beep" in order among the sounds, while sounds lists only the file
    // names.
    QCOMPARE(sounds.played(), QStringList({QStringLiteral("hello.wav"), QStringLiteral("beep"),
                                           QStringLiteral("chimes.wav")}));
    QCOMPARE(sounds.sounds(),
             QStringList({QStringLiteral("hello.wav"), QStringLiteral("chimes.wav")}));
    QCOMPARE(sounds.beepCount(), 1);
}

void TestPlatform::nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("qtFilters");
    // Each pair of description and patterns becomes one Qt filter. Every letter of a pattern
    // becomes a bracket of both cases, so *.PRJ becomes *.[pP][rR][jJ], placed in parentheses
    // after the description.
    QTest::newRow("project files") << "Tavlin Project Files (*.prj)|*.PRJ"
                                   << QStringList{"Tavlin Project Files (*.prj) (*.[pP][rR][jJ])"};
    QTest::newRow("two pairs, two patterns")
        << "Text|*.txt;*.csv|All|*.*"
        << QStringList{"Text (*.[tT][xX][tT] *.[cC][sS][vV])", "All (*.*)"};
    QTest::newRow("empty") << "" << QStringList{};
    // An empty pattern becomes *, which matches every file.
    QTest::newRow("description without pattern") << "All|" << QStringList{"All (*)"};
}

void TestPlatform::nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, qtFilters);
    QCOMPARE(TQtPrompts::qtNameFilters(filter), qtFilters);
}

void TestPlatform::nameFilterMatchesEitherCase_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("matches");
    QTest::newRow("lower") << "survey.prj" << true;
    QTest::newRow("upper") << "SURVEY.PRJ" << true;
    QTest::newRow("mixed") << "Survey.Prj" << true;
    QTest::newRow("other") << "survey.csv" << false;
}

void TestPlatform::nameFilterMatchesEitherCase() {
    QFETCH(QString, fileName);
    QFETCH(bool, matches);
    // The pattern as the file dialog takes it out of the filter.
    const QString filter = TQtPrompts::qtNameFilters(QStringLiteral("P (*.prj)|*.PRJ")).first();
    const QString pattern = filter.section(u'(', -1).chopped(1);
    // wildcardToRegularExpression anchors the pattern to the whole name, so survey.csv cannot
    // match.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern));
    QCOMPARE(re.match(fileName).hasMatch(), matches);
}

namespace {

// Handles the next modal dialog once it is shown (the dialog runs its own
// loop, in which this timer fires).
void whenDialogShown(std::function<void(QWidget*)> handle) {
    // Allocated on the heap because the timer must outlive this function; it is deleted through
    // deleteLater once the dialog has been found.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // handle is captured by copy because this function returns before the dialog opens.
    QObject::connect(timer, &QTimer::timeout, [timer, handle] {
        // Polls every 10 ms for a modal dialog. The timer stops before handle runs, so each dialog
        // is handled only once.
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            handle(dialog);
        }
    });
    timer->start();
}

} // namespace

void TestPlatform::qtQuestion_data() {
    // Each DialogKind maps to its own window caption and message box icon.
    QTest::addColumn<DialogKind>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("information, yes")
        << DialogKind::Information << "Information" << QMessageBox::Information << QMessageBox::Yes;
    QTest::newRow("warning, no") << DialogKind::Warning << "Warning" << QMessageBox::Warning
                                 << QMessageBox::No;
    QTest::newRow("confirmation") << DialogKind::Confirmation << "Confirm" << QMessageBox::Question
                                  << QMessageBox::Yes;
    QTest::newRow("error") << DialogKind::Error << "Error" << QMessageBox::Critical
                           << QMessageBox::No;
}

void TestPlatform::qtQuestion() {
    QFETCH(DialogKind, kind);
    QFETCH(QString, caption);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QMessageBox::StandardButton, answer);
    QWidget window;
    TQtPrompts prompts(&window);
    QString seenCaption, seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    whenDialogShown([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box);
        seenCaption = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        // Clicking the button ends the dialog's loop, so askYesNo returns.
        box->button(answer)->click();
    });
    // askYesNo returns true only when Yes was clicked.
    QCOMPARE(prompts.askYesNo(kind, QStringLiteral("Are you sure?")), answer == QMessageBox::Yes);
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenText, QStringLiteral("Are you sure?"));
    QCOMPARE(seenIcon, icon);
}

void TestPlatform::qtThreeWayQuestion_data() {
    QTest::addColumn<int>("key"); // 0: click the button instead
    QTest::addColumn<QMessageBox::StandardButton>("button");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("yes") << 0 << QMessageBox::Yes << Answer::Yes;
    QTest::newRow("no") << 0 << QMessageBox::No << Answer::No;
    QTest::newRow("cancel") << 0 << QMessageBox::Cancel << Answer::Cancel;
    // Pressing Escape, with no button clicked, counts as Cancel.
    QTest::newRow("escape") << int(Qt::Key_Escape) << QMessageBox::NoButton << Answer::Cancel;
}

void TestPlatform::qtThreeWayQuestion() {
    QFETCH(int, key);
    QFETCH(QMessageBox::StandardButton, button);
    QFETCH(Answer, answer);
    QWidget window;
    TQtPrompts prompts(&window);
    QString seenText;
    whenDialogShown([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box);
        seenText = box->text();
        if (key != 0)
            QTest::keyClick(box, Qt::Key(key));
        else
            box->button(button)->click();
    });
    QCOMPARE(prompts.askYesNoCancel(DialogKind::Information, QStringLiteral("Save current data?")),
             answer);
    QCOMPARE(seenText, QStringLiteral("Save current data?"));
}

void TestPlatform::qtErrorBox() {
    // The application title, not Qt's display name (which Qt would append to
    // every window title).
    platform::setApplicationTitle(QStringLiteral("TavlinSoft"));
    TQtPrompts prompts;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenDialogShown([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box);
        caption = box->windowTitle();
        icon = box->icon();
        // Accepting the box ends its loop, so showError returns.
        box->accept();
    });
    prompts.showError(QStringLiteral("Unable to write to x"));
    QCOMPARE(caption, QStringLiteral("TavlinSoft"));
    QCOMPARE(icon, QMessageBox::Critical);
}

void TestPlatform::qtFileDialogs() {
    QTemporaryDir folder;
    TQtPrompts prompts;
    const QString filter = QStringLiteral("Tavlin Project Files (*.prj)|*.PRJ");
    QString title;
    whenDialogShown([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(files);
        title = files->windowTitle();
        // A rejected dialog gives nullopt.
        files->reject();
    });
    QCOMPARE(prompts.chooseOpenFile(QStringLiteral("Open"), folder.path(), filter), std::nullopt);
    QCOMPARE(title, QStringLiteral("Open"));

    // A name typed without extension stays as typed.
    whenDialogShown([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(files);
        files->selectFile(QStringLiteral("survey"));
        // Accepting with a typed name returns the folder joined with that name; no .prj extension
        // is added.
        QMetaObject::invokeMethod(files, &QDialog::accept);
    });
    QCOMPARE(prompts.chooseSaveFile(QStringLiteral("Select save file for coordinate data"),
                                    folder.path(), filter),
             QDir(folder.path()).filePath(QStringLiteral("survey")));
}

void TestPlatform::qtTextsForm_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("cancelled") << false;
}

// The form of the real dialog: labels beside fields holding the values
// offered, each field named for screen readers; what the operator typed
// comes back only when accepted.
void TestPlatform::qtTextsForm() {
    QFETCH(bool, accept);
    QWidget window;
    TQtPrompts prompts(&window);
    QString title, shownPart, name;
    whenDialogShown([&](QWidget* dialog) {
        title = dialog->windowTitle();
        // Fields are numbered from zero, so field1 is the second one, Part, offered with Bracket.
        auto* part = dialog->findChild<QLineEdit*>(QStringLiteral("field1"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        // If the form lacks the expected widgets, closing the dialog still ends its loop, so the
        // checks below fail instead of the test waiting forever.
        if (!part || !buttons) {
            dialog->close();
            return;
        }
        shownPart = part->text();
        name = part->accessibleName();
        // Selecting all first makes the typed text replace the offered value.
        part->selectAll();
        QTest::keyClicks(part, QStringLiteral("Lid 3"));
        buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    const auto texts =
        prompts.askTexts(QStringLiteral("Measurement report"), QStringLiteral("Who?"),
                         {QStringLiteral("Operator:"), QStringLiteral("Part:")},
                         {QStringLiteral("anna"), QStringLiteral("Bracket")});
    QCOMPARE(title, QStringLiteral("Measurement report"));
    QCOMPARE(shownPart, QStringLiteral("Bracket"));
    // The accessible name is the label without its trailing colon.
    QCOMPARE(name, QStringLiteral("Part"));
    if (accept)
        QCOMPARE(texts,
                 std::optional<QStringList>({QStringLiteral("anna"), QStringLiteral("Lid 3")}));
    else
        QCOMPARE(texts, std::nullopt);
}

void TestPlatform::soundResolution() {
    QTemporaryDir data;
    // The temporary folder serves as the data folder where a site's own sounds are looked for.
    TQtSounds sounds(data.path());
    // The program's own sounds, in any letter case.
    QCOMPARE(sounds.resolve(QStringLiteral("hello.wav")), QStringLiteral(":/sounds/hello.wav"));
    QCOMPARE(sounds.resolve(QStringLiteral("Chimes.wav")), QStringLiteral(":/sounds/chimes.wav"));
    QCOMPARE(sounds.resolve(QStringLiteral("none.wav")), QString());
    QCOMPARE(sounds.resolve(QString()), QString());

    // A site's own sound in the data folder wins.
    QFile own(data.filePath(QStringLiteral("CHIMES.WAV")));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.close();
    QCOMPARE(sounds.resolve(QStringLiteral("chimes.wav")), own.fileName());
    // Any folder part of the name is ignored; only the file name is looked up.
    QCOMPARE(sounds.resolve(QStringLiteral("../x/Chimes.wav")), own.fileName());
    // Clearing the data folder falls back to the program's own sounds.
    sounds.setDataFolder({});
    QCOMPARE(sounds.resolve(QStringLiteral("chimes.wav")), QStringLiteral(":/sounds/chimes.wav"));
}

void TestPlatform::siteSoundsOnlyFromRegularFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("link to fifo") << "link to fifo";
    QTest::newRow("link to /dev/zero") << "link to /dev/zero";
    QTest::newRow("folder") << "folder";
    QTest::newRow("larger than 16 MB") << "large";
}

// A site's sound in the data folder is read only when it is a regular file
// within the bound: a FIFO would block the handler that plays it, a device
// would be read without end.
void TestPlatform::siteSoundsOnlyFromRegularFiles() {
    QFETCH(QString, kind);
    QTemporaryDir data;
    const QString path = data.filePath(QStringLiteral("Chimes.wav"));
    if (kind == QLatin1String("large")) {
        // The program's own chimes sound with MaxSoundBytes zero bytes appended. The file begins
        // as a valid WAV but is over the size bound.
        QFile own(QStringLiteral(":/sounds/chimes.wav"));
        QVERIFY(own.open(QIODevice::ReadOnly));
        QByteArray bytes = own.readAll();
        // The resource by itself is readable, so the refusal below can only be due to the size.
        QVERIFY(readSoundFile(own.fileName()).has_value());
        bytes.append(QByteArray(int(MaxSoundBytes), '\0'));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    } else {
        QVERIFY(SpecialFiles::make(kind, path));
    }
    // Every kind of path is refused by readSoundFile.
    QVERIFY(!readSoundFile(path).has_value());
    TQtSounds sounds(data.path());
    sounds.play(QStringLiteral("chimes.wav")); // returns at once, plays nothing
}

void TestPlatform::ownSoundsDecode() {
    // Constructing TQtSounds makes the resources available for the reads below.
    TQtSounds sounds; // makes the resources available
    for (const QString& name : {QStringLiteral("hello.wav"), QStringLiteral("chimes.wav")}) {
        QFile file(QStringLiteral(":/sounds/") + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto sound = decodeWav(file.readAll());
        QVERIFY(sound.has_value());
        // Both own sounds decode as 16-bit mono.
        QCOMPARE(sound->format.sampleFormat(), QAudioFormat::Int16);
        QCOMPARE(sound->format.channelCount(), 1);
        // Each lasts between 0.2 and 1.5 seconds.
        QVERIFY(sound->durationMs() > 200 && sound->durationMs() < 1500);
    }
}

namespace {

QByteArray wav(quint16 tag, quint16 bits, quint32 dataLength, const QByteArray& samples) {
    // The length 16 keeps the four NUL bytes of the RIFF size field, which is left as zero.
    QByteArray out("RIFF\0\0\0\0WAVEfmt ", 16);
    auto put32 = [&](quint32 v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](quint16 v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    // The format chunk holds 16 bytes: format tag, one channel, 8000 samples per second, byte
    // rate, block size and bits per sample, in the order the WAV format lays them out.
    put32(16);
    put16(tag);
    put16(1);
    put32(8000);
    put32(8000 * bits / 8);
    put16(bits / 8);
    put16(bits);
    out += "data";
    // The declared data length is written as given and may differ from the number of sample bytes
    // that follow.
    put32(dataLength);
    out += samples;
    return out;
}

} // namespace

void TestPlatform::malformedWav_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("sampleBytes");
    QTest::newRow("16-bit") << wav(1, 16, 4, "abcd") << true << 4;
    // The declared 1000 bytes are cut to the 5 bytes present, then to whole 2-byte samples,
    // leaving 4.
    QTest::newRow("data longer than the file") << wav(1, 16, 1000, "abcde") << true << 4;
    // A maximal declared length is likewise cut to the 2 bytes present.
    QTest::newRow("huge data length") << wav(1, 16, 0xFFFFFFFF, "ab") << true << 2;
    // Only tags 1 with 16 bits per sample decode; the tag 2 and 24-bit rows are refused.
    QTest::newRow("compressed") << wav(2, 4, 2, "ab") << false << 0;
    QTest::newRow("24-bit") << wav(1, 24, 3, "abc") << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
    QTest::newRow("header only") << QByteArray("RIFF\0\0\0\0WAVE", 12) << false << 0;
    // 22 bytes: a data chunk with no format chunk before it.
    QTest::newRow("no format") << QByteArray("RIFF\0\0\0\0WAVEdata\2\0\0\0ab", 22) << false << 0;
    // 30 bytes: the 12-byte header, the 8-byte chunk header and only 10 of the 16 format bytes.
    QTest::newRow("cut format") << wav(1, 16, 4, "abcd").left(30) << false << 0;
    // Only a RIFF header is accepted; RIFX is refused.
    QTest::newRow("not RIFF") << QByteArray("RIFX\0\0\0\0WAVE", 12) << false << 0;
}

void TestPlatform::malformedWav() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(int, sampleBytes);
    const auto sound = decodeWav(bytes);
    QCOMPARE(sound.has_value(), valid);
    if (valid)
        QCOMPARE(sound->samples.size(), sampleBytes);
}

void TestPlatform::playIsBoundedWithoutDevice() {
    QTemporaryDir data;
    // The site's hello.wav is not a WAV file, yet it wins over the program's own sound, so playing
    // it has to skip it.
    QFile junk(data.filePath(QStringLiteral("hello.wav")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a sound");
    junk.close();
    TQtSounds sounds(data.path());
    const auto chimes = readSoundFile(sounds.resolve(QStringLiteral("chimes.wav")));
    QVERIFY(chimes);
    // However slow the machine, the skipped files cost no waiting and play()
    // gives up at its deadline; the margin covers a scheduler late to wake it.
    const qint64 margin = 2000;
    // The longest a single play of chimes may take: its length, the slack play() allows past it,
    // and the scheduling margin.
    const qint64 bound = chimes->durationMs() + PlayDeadlineSlackMs + margin;
    QElapsedTimer clock;
    clock.start();
    sounds.play(QStringLiteral("hello.wav")); // not a WAV: skipped
    // missing.wav resolves to nothing and returns at once.
    sounds.play(QStringLiteral("missing.wav"));
    TAVLIN_VERIFY_TIMING(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    sounds.play(QStringLiteral("chimes.wav")); // plays, or skips without a device
    TAVLIN_VERIFY_TIMING(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(clock.elapsed() < bound, qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(TestPlatform)
#include "tst_Platform.moc"
