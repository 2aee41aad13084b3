// Both programs' windows on a desktop: the titles the window system is given,
// the look of disabled controls, narrowing and widening by the logo, toggling
// through the accessibility interface, accessible names and shortcuts.

#include "microstage/desktop/ProgramIdentity.h"
#include "microstage/views/TPlotViews.h"
#include "platform/SetupDirectory.h"
#include "platform/TQtPrompts.h"
#include "scan/ScanIdentity.h"
#include "scan/ScanPrompts.h"
#include "scan/TFakeSio.h"
#include "scan/TRecordingScanPrompts.h"
#include "scan/find.h"
#include "window/WindowFixture.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QShortcut>
#include <QtTest>
#include <functional>
#include <qpa/qplatformwindow.h>

// Registers std::function<void()> with the meta-type system so it can serve as a QTest data
// column, as the "open" column of captions_data does.
Q_DECLARE_METATYPE(std::function<void()>)

namespace {

// The title Qt's platform plugins (xcb, Wayland, Windows) hand to the window
// system for a window: its own title, plus the application display name
// where one is set.
struct WindowSystemTitle : QPlatformWindow {
    // Deriving from QPlatformWindow only opens up its protected static formatWindowTitle; no
    // instance is ever made. The separator is a spaced em dash, and the window must already have a
    // native handle, which is why callers wait for exposure first.
    static QString of(const QWidget* window) {
        return formatWindowTitle(window->windowHandle()->title(), QStringLiteral(" \u2014 "));
    }
};

// Opens a modal box or dialog with `open` and returns the title the window
// system is given for it; the box is closed again.
QString modalTitle(const std::function<void()>& open) {
    // Stays as this marker when no modal window with a native handle shows up while open() runs,
    // so the comparison then fails with a readable value.
    QString title = QStringLiteral("<no window>");
    QTimer poll;
    poll.setInterval(5);
    // open() blocks in the box's own event loop, so this 5 ms timer fires from inside that loop
    // and is what finds the modal window and ends it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // A modal widget may be active before its native window exists; polling again later avoids
        // reading a title from a null handle.
        if (modal == nullptr || modal->windowHandle() == nullptr)
            return;
        title = WindowSystemTitle::of(modal);
        poll.stop();
        // Dialogs are rejected so their exec() returns and open() can finish; other modal widgets
        // are simply closed.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    poll.start();
    open();
    return title;
}

// Equal red, green and blue between 0x60 and 0xC0 inclusive: #808080 and #C0C0C0 pass, black
// (#000000) and #505050 fail, and so does any tinted colour.
bool isGrey(const QColor& c) {
    return c.red() == c.green() && c.green() == c.blue() && c.red() >= 0x60 && c.red() <= 0xC0;
}

// Widgets of the window that an operator sees and uses; Qt's own inner parts
// of a control ("qt_..." children of scroll areas and the like) and, unless
// asked for, the serial component's panel, which lies outside the window's area,
// are left out.
QList<QWidget*> OperatorWidgets(QWidget* window, bool withPanel = false) {
    // Each widget's ancestry is walked up to the window and the widget is dropped once any step
    // matches. A scroll area or plot is itself kept, and only the widgets under it are dropped,
    // since the test at that step requires p != w.
    QList<QWidget*> widgets;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        bool inner = false;
        for (QWidget* p = w; p && p != window && !inner; p = p->parentWidget())
            inner =
                p->objectName().startsWith(QLatin1String("qt_")) ||
                (!withPanel && p->inherits("TPortManagerRS232")) ||
                (p != w && (qobject_cast<QAbstractScrollArea*>(p) || p->inherits("QCustomPlot")));
        // The loop stops as soon as inner is set, so a single matching ancestor is enough to
        // exclude the widget.
        if (!inner)
            widgets.append(w);
    }
    return widgets;
}

// Plot classes are matched by class name through inherits(), so they need no cast to a concrete
// type here.
bool IsControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QProgressBar*>(w) ||
           qobject_cast<const QGroupBox*>(w) || w->inherits("QCustomPlot") ||
           w->inherits("T3DChart");
}

// What a click on a button changes, as far as the operator or the
// controller can tell.
struct Snapshot {
    // Lists are filled in findChildren order, so two snapshots compare equal only when both
    // windows have the same children in the same order, which holds for two windows built by the
    // same fixture.
    QList<bool> checked;
    QList<bool> visible;
    QString command;
    QStringList sent;
    int prompts = 0;
    int width = 0;
    // The defaulted comparison checks every field, so a click that changes only the window's width
    // or the prompt count still counts as a change.
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(WindowFixture& f) {
    Snapshot s;
    for (QAbstractButton* b : f.form->findChildren<QAbstractButton*>())
        s.checked.append(b->isChecked());
    // isVisibleTo the form rather than isVisible, so the snapshot is meaningful for windows that
    // are never shown.
    for (QWidget* w : f.form->findChildren<QWidget*>())
        s.visible.append(w->isVisibleTo(f.form.get()));
    s.command = drive::session(f.form).PendingCommand();
    s.sent = f.sent();
    s.prompts = int(f.prompts.calls().size());
    s.width = f.form->width();
    return s;
}

// The order of the returned list is the order used to pair a button in one window with the same
// button in another by index.
QList<QAbstractButton*> ToggleButtons(const TTavlinForm& form) {
    QList<QAbstractButton*> toggles;
    // Radio buttons are left out: their accessible actions are Qt's own, and
    // clicking one that is already chosen changes nothing to compare.
    for (QAbstractButton* b : form.findChildren<QAbstractButton*>())
        if (b->isCheckable() && !qobject_cast<QRadioButton*>(b))
            toggles.append(b);
    return toggles;
}

} // namespace

// Rows either build their own window through Window() or use a WindowFixture. The fixture member
// f_ is reused by tests that start it, and tests comparing two windows create local fixtures.
class TestDesktopWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captions_data();
    void captions();
    void disabledLooksDisabled_data();
    void disabledLooksDisabled();
    void disabledSaveButtonIsGrey();
    void narrowingGivesTheLayoutsWidth();
    void accessibleToggleIsAClick_data();
    void accessibleToggleIsAClick();
    void everyControlHasAName_data();
    void everyControlHasAName();
    void readingKindInWords();
    void shortcuts_data();
    void shortcuts();
    void shortcutsAreUnique();
    void tabChain_data();
    void tabChain();
    void projectKeys_data();
    void projectKeys();
    void aboutBox();
    void everyAccessibleObjectHasAName_data();
    void everyAccessibleObjectHasAName();
    void scanShowsItsDevices();

private:
    // Typing the password is what enables the calibration group; the check makes every later step
    // rely on an unlocked window.
    void startUnlocked(WindowFixture& f) {
        f.start();
        drive::control<QLineEdit>(f.form, "edPassword")->setText(QStringLiteral("Gimbal 73"));
        QVERIFY(drive::control<QGroupBox>(f.form, "gbCalibration")->isEnabled());
    }

    // Each row runs with its program's identity.
    static std::unique_ptr<QWidget> Window(const QString& program);

    WindowFixture f_;
};

std::unique_ptr<QWidget> TestDesktopWindow::Window(const QString& program) {
    // The fakes are static so they outlive every window built from them across all rows, because
    // the windows take them by reference.
    static platform::TScriptedPrompts prompts;
    static platform::TRecordingSounds sounds;
    static TFakeSio sio;
    static TRecordingScanPrompts scanPrompts;
    // The identity is set before the window is constructed, so the window and its dialogs are
    // built under that program's identity.
    if (program == QLatin1String("microstage")) {
        SetMicrostageIdentity();
        return std::make_unique<TTavlinForm>(prompts, sounds);
    }
    SetScanIdentity();
    return std::make_unique<TForm1>(sio, scanPrompts);
}

void TestDesktopWindow::captions_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<std::function<void()>>("open"); // empty: the main window
    QTest::addColumn<QString>("title");
    using platform::DialogKind;
    // Created on the heap and captured by the rows' functions, because those functions run in
    // captions() long after this data function has returned.
    auto* prompts = new platform::TQtPrompts(nullptr);
    auto* scanPrompts = new TQtScanPrompts(nullptr);
    // Builds one yes/no question per dialog kind; the expected title of each row is the kind's own
    // caption, not the program's name.
    const auto ask = [prompts](DialogKind kind) {
        return std::function<void()>([prompts, kind] { prompts->askYesNo(kind, "Are you sure?"); });
    };
    QTest::newRow("microstage window")
        << "microstage" << std::function<void()>() << "TavlinSoft Revision 1.00";
    QTest::newRow("microstage error") << "microstage" << std::function<void()>([prompts] {
        prompts->showError("Cannot create /x/Data");
    }) << "TavlinSoft";
    QTest::newRow("microstage message") << "microstage" << std::function<void()>([prompts] {
        prompts->showMessage("Data has been saved to disk");
    }) << "TavlinSoft";
    QTest::newRow("information") << "microstage" << ask(DialogKind::Information) << "Information";
    QTest::newRow("confirmation") << "microstage" << ask(DialogKind::Confirmation) << "Confirm";
    QTest::newRow("warning") << "microstage" << ask(DialogKind::Warning) << "Warning";
    QTest::newRow("error question") << "microstage" << ask(DialogKind::Error) << "Error";
    QTest::newRow("file dialog") << "microstage" << std::function<void()>([prompts] {
        prompts->chooseOpenFile("Load Project", QDir::tempPath(),
                                "Tavlin Project Files (*.prj)|*.PRJ");
    }) << "Load Project";
    QTest::newRow("scan window") << "scan" << std::function<void()>()
                                 << "Find Tavlin Microscope v1.0";
    QTest::newRow("scan found") << "scan" << std::function<void()>([scanPrompts] {
        scanPrompts->messageBox("PORT 4 found", "FOUND!");
    }) << "FOUND!";
    QTest::newRow("scan error box") << "scan" << std::function<void()>([scanPrompts] {
        scanPrompts->messageBox("No port", "ERROR!");
    }) << "ERROR!";
    QTest::newRow("scan standard error") << "scan" << std::function<void()>([scanPrompts] {
        scanPrompts->showError("Cannot write");
    }) << "Automatic Tavlin Hardware Locator";
}

void TestDesktopWindow::captions() {
    QFETCH(QString, program);
    QFETCH(std::function<void()>, open);
    QFETCH(QString, title);
    // A fresh window per row, shown and exposed so that it, and any box opened over it, has a
    // native window to read the title from.
    std::unique_ptr<QWidget> window = Window(program);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // An empty function marks a row about the main window itself; any other row checks the title
    // of the modal box that the function opens.
    if (!open)
        QCOMPARE(WindowSystemTitle::of(window.get()), title);
    else
        QCOMPARE(modalTitle(open), title);
}

void TestDesktopWindow::disabledLooksDisabled_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("microstage") << "microstage";
    QTest::newRow("scan") << "scan";
}

void TestDesktopWindow::disabledLooksDisabled() {
    QFETCH(QString, program);
    // The window is never shown; palettes are read as built, so this checks the colours the
    // program sets rather than the ones drawn.
    std::unique_ptr<QWidget> window = Window(program);
    for (QWidget* w : OperatorWidgets(window.get())) {
        // Each role must have a grey disabled colour that also differs from its active colour; a
        // disabled colour equal to the enabled one fails even when it is grey.
        for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
            const QColor disabled = w->palette().color(QPalette::Disabled, role);
            const QColor active = w->palette().color(QPalette::Active, role);
            QVERIFY2(isGrey(disabled) && disabled != active,
                     qPrintable(QStringLiteral("%1 \"%2\": disabled text %3, enabled %4")
                                    .arg(QString::fromLatin1(w->metaObject()->className()),
                                         w->accessibleName(), disabled.name(), active.name())));
        }
    }
}

void TestDesktopWindow::disabledSaveButtonIsGrey() {
    // As drawn: no navy letter on a disabled "Save", navy ones once it is enabled.
    startUnlocked(f_);
    // Counts pixels with blue above 0x70 while red and green stay below 0x40: #000080 counts,
    // while grey text such as #808080 and a light face do not.
    const auto navyPixels = [](QWidget* button) {
        const QImage image = button->grab().toImage();
        int navy = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                navy += c.blue() > 0x70 && c.red() < 0x40 && c.green() < 0x40;
            }
        return navy;
    };
    QVERIFY(!drive::control<QPushButton>(f_.form, "btnSaveAlphaX")->isEnabled());
    QCOMPARE(navyPixels(drive::control<QPushButton>(f_.form, "btnSaveAlphaX")), 0);
    // Entering a value is what enables the save button next to it; the check then confirms the
    // enabled state before the drawing is counted.
    drive::control<QLineEdit>(f_.form, "editalphax")->setText(QStringLiteral("1.5"));
    QVERIFY(drive::control<QPushButton>(f_.form, "btnSaveAlphaX")->isEnabled());
    QVERIFY(navyPixels(drive::control<QPushButton>(f_.form, "btnSaveAlphaX")) > 10);
}

void TestDesktopWindow::narrowingGivesTheLayoutsWidth() {
    // Client widths, whatever frame the window manager draws around them.
    f_.start();
    f_.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f_.form.get()));
    const QList<QWidget*> column = {drive::control<QGroupBox>(f_.form, "gbCalibration"),
                                    drive::control<QLineEdit>(f_.form, "edPassword"),
                                    drive::control<QLabel>(f_.form, "Label14"),
                                    drive::control<QLabel>(f_.form, "Label15")};
    // 968 is the narrow client width and 1212 the widened one; each double-click on the logo
    // switches between them, and two rounds show the switch works both ways more than once.
    QCOMPARE(f_.form->width(), 968);
    for (int round = 0; round < 2; ++round) {
        drive::doubleClick(f_.form, "Image1");
        QCOMPARE(f_.form->width(), 1212);
        for (QWidget* w : column)
            QVERIFY(w->geometry().right() < f_.form->width());
        drive::doubleClick(f_.form, "Image1");
        QCOMPARE(f_.form->width(), 968);
        for (QWidget* w : column)
            QVERIFY2(w->geometry().left() >= f_.form->width(), "the column shows at the edge");
    }
}

void TestDesktopWindow::accessibleToggleIsAClick_data() {
    QTest::addColumn<int>("index");
    // A throwaway window is built only to count the toggle buttons, so that there is one row per
    // button, named by its text.
    WindowFixture probe;
    probe.start();
    const QList<QAbstractButton*> toggles = ToggleButtons(*probe.form);
    // The floor guards against the filter in ToggleButtons silently finding nearly nothing.
    QVERIFY(toggles.size() >= 17);
    for (int i = 0; i < toggles.size(); ++i)
        QTest::newRow(qPrintable(toggles[i]->text())) << i;
}

void TestDesktopWindow::accessibleToggleIsAClick() {
    QFETCH(int, index);
    WindowFixture clicked;
    WindowFixture toggled;
    // Two identical unlocked windows: one gets a plain click, the other the accessible toggle
    // action, and their snapshots must match afterwards.
    startUnlocked(clicked);
    startUnlocked(toggled);
    const Snapshot before = Take(clicked);
    // Confirms the two windows start alike, so any difference afterwards comes only from the two
    // actions.
    QCOMPARE(Take(toggled), before);

    ToggleButtons(*clicked.form)[index]->click();
    QAbstractButton* button = ToggleButtons(*toggled.form)[index];
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    QVERIFY(iface && iface->actionInterface());
    const QString toggle = QAccessibleActionInterface::toggleAction();
    QVERIFY(iface->actionInterface()->actionNames().contains(toggle));
    iface->actionInterface()->doAction(toggle);

    const Snapshot after = Take(clicked);
    // Requires the click to change something visible or sent, so a button whose click does nothing
    // cannot pass by matching trivially.
    QVERIFY(after != before);
    QVERIFY(Take(toggled) == after);
    // The accessible checked state must follow the button's own, so a screen reader reports the
    // new state after the toggle.
    QCOMPARE(iface->state().checked, button->isChecked());
}

void TestDesktopWindow::everyControlHasAName_data() {
    disabledLooksDisabled_data();
}

void TestDesktopWindow::everyControlHasAName() {
    // A caption, a text shown, or an accessible name: what a screen reader says.
    QFETCH(QString, program);
    std::unique_ptr<QWidget> window = Window(program);
    int controls = 0;
    // The serial panel is included here, unlike in disabledLooksDisabled, since its controls must
    // be named too.
    for (QWidget* w : OperatorWidgets(window.get(), true)) {
        if (!IsControl(w))
            continue;
        ++controls;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        QVERIFY(iface);
        // The message names the parent by its accessible name or, when that is empty, its window
        // title, to say where the unnamed control sits.
        QVERIFY2(!iface->text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(QStringLiteral("a %1 at %2,%3 in \"%4\" has no name")
                                .arg(QString::fromLatin1(w->metaObject()->className()))
                                .arg(w->x())
                                .arg(w->y())
                                .arg(w->parentWidget()->accessibleName().isEmpty()
                                         ? w->parentWidget()->windowTitle()
                                         : w->parentWidget()->accessibleName())));
    }
    // Guards against the filters leaving so few controls that the check proves nothing.
    QVERIFY(controls > 3);
}

void TestDesktopWindow::readingKindInWords() {
    // The words follow the logo's colour: red until the first reply, then
    // green for calibrated readings and red for raw ones.
    startUnlocked(f_);
    auto* logo = f_.form->findChild<QFrame*>(QStringLiteral("pnLogo"));
    QVERIFY(logo);
    QVERIFY(logo->accessibleName().startsWith(QStringLiteral("Not polling yet")));
    // Going on line starts polling; the reply that follows is the first answer, which turns the
    // logo green.
    f_.form->findChild<QAbstractButton*>(QStringLiteral("sbOnLine"))->click();
    f_.reply(QByteArrayLiteral("BR 000000 000000 0000000"));
    QTRY_COMPARE(logo->accessibleName(), QStringLiteral("Readings calibrated"));
    f_.form->findChild<QAbstractButton*>(QStringLiteral("sbUseRawValues"))->click();
    // Choosing raw values alone does not change the words; only the next reply does.
    QCOMPARE(logo->accessibleName(), QStringLiteral("Readings calibrated")); // still green
    // Waits for a second command to be sent, so the next reply answers a request made after the
    // switch to raw values.
    QTRY_VERIFY(f_.sent().size() >= 2);
    f_.reply(QByteArrayLiteral("BR 000000 000000 0000000"));
    QTRY_COMPARE(logo->accessibleName(), QStringLiteral("Readings raw"));
    QVERIFY(drive::control<QLabel>(f_.form, "Image1")
                ->toolTip()
                .startsWith(QStringLiteral("Readings raw")));
}

void TestDesktopWindow::shortcuts_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("button");
    QTest::newRow("On Line") << QKeySequence(Qt::ALT | Qt::Key_O) << "On Line";
    QTest::newRow("Measure Point") << QKeySequence(Qt::ALT | Qt::Key_M) << "Measure Point";
    QTest::newRow("Distance") << QKeySequence(Qt::ALT | Qt::Key_D) << "Distance";
    QTest::newRow("Angle") << QKeySequence(Qt::ALT | Qt::Key_A) << "Angle";
    QTest::newRow("X-Z") << QKeySequence(Qt::CTRL | Qt::Key_2) << "X-Z";
    QTest::newRow("Y-Z") << QKeySequence(Qt::CTRL | Qt::Key_3) << "Y-Z";
    QTest::newRow("3D") << QKeySequence(Qt::CTRL | Qt::Key_4) << "3D";
    QTest::newRow("X-Y") << QKeySequence(Qt::CTRL | Qt::Key_1) << "X-Y";
}

void TestDesktopWindow::shortcuts() {
    // The keys act as a click on the button, with the project name field
    // holding the focus.
    QFETCH(QKeySequence, keys);
    QFETCH(QString, button);
    // A reference window that gets a real click; it is never shown, since only its checked states
    // and sent commands are compared.
    WindowFixture clicked;
    clicked.start();
    f_.start();
    f_.form->show();
    QApplication::setActiveWindow(f_.form.get());
    QVERIFY(QTest::qWaitForWindowActive(f_.form.get()));
    // Focus sits in a line edit, so the shortcut must work even while a text field takes the keys.
    drive::control<QLineEdit>(f_.form, "edProjectName")->setFocus();
    // Buttons are matched by their visible text, so a row fails if the caption changes even when
    // the button's object name stays the same.
    const auto find = [&button](const TTavlinForm& form) {
        for (QAbstractButton* b : form.findChildren<QAbstractButton*>())
            if (b->text() == button)
                return b;
        return static_cast<QAbstractButton*>(nullptr);
    };
    QVERIFY(find(*f_.form));
    find(*clicked.form)->click();
    QTest::keySequence(f_.form.get(), keys);
    // Both the button's state and the commands sent must match the clicked window, and after that
    // every button's checked state as well.
    QTRY_COMPARE(find(*f_.form)->isChecked(), find(*clicked.form)->isChecked());
    QTRY_COMPARE(f_.sent(), clicked.sent());
    QCOMPARE(Take(f_).checked, Take(clicked).checked);
    // The tooltip must name the keys as the platform writes them, so the operator can find the
    // shortcut.
    QVERIFY(find(*f_.form)->toolTip().contains(keys.toString(QKeySequence::NativeText)));
}

void TestDesktopWindow::shortcutsAreUnique() {
    f_.start();
    QStringList seen;
    const auto add = [&seen](const QKeySequence& keys, const QString& what) {
        if (keys.isEmpty())
            return;
        // PortableText gives one spelling per key sequence, so the same keys bound in two places
        // compare equal; empty sequences are skipped.
        const QString text = keys.toString(QKeySequence::PortableText);
        QVERIFY2(!seen.contains(text), qPrintable(text + QStringLiteral(" twice: ") + what));
        seen.append(text);
    };
    // Button mnemonics, QShortcut objects and every shortcut of each action are all gathered into
    // one list of seen keys.
    for (QAbstractButton* b : f_.form->findChildren<QAbstractButton*>())
        add(b->shortcut(), b->text());
    for (QShortcut* s : f_.form->findChildren<QShortcut*>())
        add(s->key(), s->objectName());
    for (QAction* a : f_.form->findChildren<QAction*>())
        for (const QKeySequence& keys : a->shortcuts())
            add(keys, a->text());
    // At least the eight keys listed in shortcuts_data are expected to turn up.
    QVERIFY(seen.size() >= 8);
}

void TestDesktopWindow::tabChain_data() {
    QTest::addColumn<bool>("wide");
    QTest::newRow("normal width") << false;
    QTest::newRow("maintenance column shown") << true;
}

void TestDesktopWindow::tabChain() {
    // Tab from "Project Name" goes once through every control the operator
    // can see and use, in reading order, and comes back; Shift+Tab goes the
    // same way back.
    QFETCH(bool, wide);
    startUnlocked(f_);
    TTavlinForm* form = f_.form.get();
    // Widening happens before the window is shown, so the chain is checked with the maintenance
    // column already in place.
    if (wide)
        drive::doubleClick(form, "Image1");
    form->show();
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    const auto find = [form](const char* name) {
        auto* w = form->findChild<QWidget*>(QLatin1String(name));
        if (w == nullptr)
            qWarning("no control %s", name);
        return w;
    };
    QWidget* start = find("edProjectName");
    start->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), start);

    // Follows focus for at most 300 key presses and stops on returning to the start, on losing
    // focus, or on a repeat. The list always begins with the start widget.
    const auto walk = [start](Qt::Key key) {
        QList<QWidget*> visited{start};
        for (int i = 0; i < 300; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QWidget* now = QApplication::focusWidget();
            if (now == start || now == nullptr)
                break;
            if (visited.contains(now)) {
                qWarning("visited twice: %s \"%s\"", now->metaObject()->className(),
                         qPrintable(now->accessibleName()));
                break;
            }
            visited.append(now);
        }
        return visited;
    };
    const QList<QWidget*> forward = walk(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), start);

    // Every stop is seen and usable; every control that is, is a stop.
    const auto usable = [form](const QWidget* w) {
        // A control counts only if its whole rectangle, mapped to the form, lies within the form;
        // controls past the narrow window's edge therefore do not count.
        const QRect place(w->mapTo(form, QPoint(0, 0)), w->size());
        return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
               form->rect().contains(place);
    };
    for (QWidget* w : forward)
        QVERIFY2(usable(w), qPrintable(QStringLiteral("%1 \"%2\" is no stop")
                                           .arg(QString::fromLatin1(w->metaObject()->className()),
                                                w->accessibleName())));
    // The reverse direction: every usable widget of this window that has no focus proxy must be
    // reached, since a proxied widget passes its focus on to another.
    for (QWidget* w : form->findChildren<QWidget*>())
        if (usable(w) && w->focusProxy() == nullptr && w->window() == form)
            QVERIFY2(forward.contains(w),
                     qPrintable(QStringLiteral("%1 \"%2\" is never reached")
                                    .arg(QString::fromLatin1(w->metaObject()->className()),
                                         w->accessibleName().isEmpty() ? w->objectName()
                                                                       : w->accessibleName())));
    // The password field is past the edge in the narrow window, so it is a stop only when wide.
    QCOMPARE(forward.contains(find("edPassword")), wide);

    // Reading order, by landmarks of the layout: the top row left to right,
    // then what lies below it.
    const QList<const char*> landmarks = {"edProjectName", "sbOnLine", "sbFit",      "btnFeatures",
                                          "sgData",        "btnNew",   "btnLoadAll", "btnSaveAll"};
    for (const char* name : landmarks)
        QVERIFY2(forward.contains(find(name)), name);
    const auto at = [&](const char* name) { return forward.indexOf(find(name)); };
    QVERIFY(at("sbOnLine") < at("sbFit"));
    QVERIFY(at("sbFit") < at("btnFeatures"));
    QVERIFY(at("btnFeatures") < at("sgData"));
    // After the last stop the chain wraps to the project group at the top left.
    QVERIFY(at("btnNew") < at("btnLoadAll") && at("btnLoadAll") < at("btnSaveAll"));
    // With btnNew third from the end and ordered before btnLoadAll and btnSaveAll, those two are
    // the last two stops before the wrap back to the start.
    QCOMPARE(forward.at(forward.size() - 3), find("btnNew"));
    if (wide)
        QVERIFY(at("edPassword") > at("sgData"));

    // Tab leaves the table; Shift+Tab goes the same way backwards.
    QList<QWidget*> backward = walk(Qt::Key_Backtab);
    // The backward walk also starts at the start widget: forward [S, A, B, C] comes back as [S, C,
    // B, A], and reversing all but the first entry gives [S, A, B, C].
    std::reverse(backward.begin() + 1, backward.end());
    QCOMPARE(backward, forward);
}

void TestDesktopWindow::projectKeys_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("button"); // empty: closing the window
    QTest::newRow("New") << QKeySequence(Qt::CTRL | Qt::Key_N) << "btnNew";
    QTest::newRow("Load") << QKeySequence(Qt::CTRL | Qt::Key_O) << "btnLoadAll";
    QTest::newRow("Save") << QKeySequence(Qt::CTRL | Qt::Key_S) << "btnSaveAll";
    QTest::newRow("Quit") << QKeySequence(Qt::CTRL | Qt::Key_Q) << "";
}

void TestDesktopWindow::projectKeys() {
    // The keys ask the same questions as the buttons (or the window's close)
    // on a window with a recorded point; every question is answered No.
    QFETCH(QKeySequence, keys);
    QFETCH(QString, button);
    WindowFixture clicked;
    // Both windows get a recorded point, so each action has unsaved work to ask about; the prompts
    // are cleared so only the action's own questions are compared.
    for (WindowFixture* w : {&clicked, &f_}) {
        w->start();
        WindowDriver::recordPoint(w->form, 1, 2, 3);
        w->prompts.clear();
    }
    f_.form->show();
    QApplication::setActiveWindow(f_.form.get());
    QVERIFY(QTest::qWaitForWindowActive(f_.form.get()));
    f_.form->findChild<QWidget*>(QStringLiteral("edProjectName"))->setFocus();
    const auto calls = [](const WindowFixture& w) {
        QStringList texts;
        for (const auto& call : w.prompts.calls())
            texts << QString::number(int(call.kind)) + call.text + call.title;
        return texts;
    };
    if (button.isEmpty()) {
        // The Quit row has no button; closing the reference window stands for it.
        clicked.form->close();
    } else {
        auto* target = clicked.form->findChild<QAbstractButton*>(button);
        QVERIFY(target);
        target->click();
        QVERIFY(f_.form->findChild<QAbstractButton*>(button)->toolTip().contains(
            keys.toString(QKeySequence::NativeText)));
    }
    // Makes sure the action asks something at all, so the comparison cannot pass with two empty
    // lists.
    QVERIFY(!calls(clicked).isEmpty());
    QTest::keySequence(f_.form.get(), keys);
    QTRY_COMPARE(calls(f_), calls(clicked));
    QVERIFY(f_.form->isVisible()); // every question answered No
}

void TestDesktopWindow::aboutBox() {
    // F1 opens the real box, which tells the version, the licence and where
    // things are; Escape closes it.
    f_.start();
    f_.form->show();
    QApplication::setActiveWindow(f_.form.get());
    QVERIFY(QTest::qWaitForWindowActive(f_.form.get()));
    QString text;
    // Runs once the F1 box's own event loop is going, since keyClick blocks until the box is
    // closed; Escape is what lets it return.
    QTimer::singleShot(0, [&text] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->objectName(), QStringLiteral("AboutBox"));
        text = box->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::keyClick(f_.form.get(), Qt::Key_F1);
    QTRY_VERIFY(!text.isEmpty());
    // Escape must leave no modal window behind.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    for (const QString& fact : {TavlinVersion(), QStringLiteral("GPL-3.0-or-later"),
                                QDir::toNativeSeparators(platform::setupFilePath()),
                                QDir::toNativeSeparators(f_.folder + QStringLiteral("/Data")),
                                QStringLiteral("README.md")})
        QVERIFY2(text.contains(fact), qPrintable(fact + QStringLiteral(" not in: ") + text));
}

void TestDesktopWindow::everyAccessibleObjectHasAName_data() {
    disabledLooksDisabled_data();
}

void TestDesktopWindow::everyAccessibleObjectHasAName() {
    // The whole accessibility tree a screen reader walks, from the window
    // down to the cells of the tables.
    QFETCH(QString, program);
    std::unique_ptr<QWidget> window = Window(program);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
    QVERIFY(root);
    // Walked depth first via takeLast, counting every object, including each table cell reached
    // through the interfaces' children.
    QList<QAccessibleInterface*> pending{root};
    QStringList unnamed;
    int objects = 0;
    while (!pending.isEmpty()) {
        QAccessibleInterface* iface = pending.takeLast();
        ++objects;
        // Qt's table interface adds a corner button (the place where the row
        // and column headers meet) with no name and no way to give it one.
        const bool tableCorner = iface->role() == QAccessible::Pane && iface->object() == nullptr &&
                                 iface->parent() && iface->parent()->role() == QAccessible::Table;
        if (!tableCorner && iface->text(QAccessible::Name).trimmed().isEmpty()) {
            QString where;
            // Names the nearest named ancestor, so a failure says where the unnamed object sits.
            for (QAccessibleInterface* p = iface->parent(); p && where.isEmpty(); p = p->parent())
                where = p->text(QAccessible::Name);
            unnamed << QStringLiteral("role %1 (%2) in \"%3\"")
                           .arg(int(iface->role()))
                           .arg(iface->object() ? QString::fromLatin1(
                                                      iface->object()->metaObject()->className())
                                                : QStringLiteral("-"),
                                where);
        }
        for (int i = 0; i < iface->childCount(); ++i)
            if (QAccessibleInterface* child = iface->child(i))
                pending.append(child);
    }
    // Repeated cells of one kind give the same line, so each different case is reported once.
    unnamed.removeDuplicates();
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
    // Guards against a tree so shallow that the walk proves nothing.
    QVERIFY(objects > 10);
}

void TestDesktopWindow::scanShowsItsDevices() {
    // At its first size the port locator shows the device list and the log
    // below its controls, which stay where they were drawn.
    std::unique_ptr<QWidget> window = Window(QStringLiteral("scan"));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* form = static_cast<TForm1*>(window.get());
    // Both text areas must lie fully within the window at its first size.
    for (QWidget* memo :
         {static_cast<QWidget*>(form->MemoDevices), static_cast<QWidget*>(form->MemoMain)})
        QVERIFY(window->rect().contains(memo->geometry()));
    // The controls keep the exact geometry they were laid out with, in window pixels.
    QCOMPARE(form->ButtonScan->geometry(), QRect(8, 24, 75, 25));
    QCOMPARE(form->ProgressBar2->geometry(), QRect(88, 32, 241, 17));
    QCOMPARE(form->ProgressBar1->geometry(), QRect(8, 56, 329, 17));
    QCOMPARE(form->MemoMain->geometry(), QRect(16, 152, 329, 105));
}

QTEST_MAIN(TestDesktopWindow)
#include "tst_DesktopWindow.moc"
