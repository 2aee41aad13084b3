/*
 * Checks the panel of the RS232 port manager against a scripted fake serial port. Each test builds
 * a fresh TComponent, drives it through the component's setters, the panel's widgets or the fake
 * port, then reads back widget texts, palette colours, pixels of the panel's drawn surface and
 * emitted signals. Settings written on the component show up as rows of the settings grid.
 * Clicking Send writes the test command to the port, turns the panel "Busy" and lights the
 * transmit arrow. A delivered reply ends that state. Arrow colours are painted into the surface,
 * and ArrowDraws counts each repaint.
 */
#include "PortManagerRS232/TPortManagerRS232.h"
#include "testing/TFakeSerialPort.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

namespace {

// The component on a fake port; the port stays reachable for the script.
struct TComponent {
    // Declared before `component` so the port exists when ownership passes to the component; the
    // raw pointer lets tests script the port and lives only as long as `component`.
    TFakeSerialPort* port = new TFakeSerialPort;
    TPortManagerRS232 component{std::unique_ptr<ISerialPort>(port)};
    // Declaration order guarantees `component` is built before this reference binds to its panel.
    TPortManagerPanel& panel = component.Panel();
};

// A pixel of the arrow's body (maroon in the picture).
QColor arrowBody(const TPortManagerPanel& panel, TArrow arrow) {
    // Samples (7,8) in from each arrow's corner, so Transmit is read at (61,29) and Receive at
    // (62,55).
    const QPoint at = arrow == TArrow::Transmit ? QPoint(54 + 7, 21 + 8) : QPoint(55 + 7, 47 + 8);
    return panel.Surface().pixelColor(at);
}

// Reads one column top to bottom; every row must hold an item in that column, because
// QTableWidget::item returns null for an empty cell.
QStringList gridColumn(QTableWidget* grid, int column) {
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row)
        texts.append(grid->item(row, column)->text());
    return texts;
}

} // namespace

class TestPortManagerPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freshComponent();
    void parityText_data();
    void parityText();
    void repeatedColourDrawsNothingUntilRepaint();
    void connectionPicture();
    void sendWhenReady();
    void sendWhileBusy();
    void sendFailureIsReported();
    void gridClickSelectsNothing();
    void sendWithoutRoomEndsReady();
    void longTextsShowTheirStart_data();
    void longTextsShowTheirStart();
    void gridShowsSixWholeRows();
};

// Checks the defaults of a new component: size, grey arrows, counters, "Ready" on lime, the nine
// setting labels and values, and the outlined frame.
void TestPortManagerPanel::freshComponent() {
    TComponent c;
    QCOMPARE(c.component.size(), QSize(220, 180));
    QCOMPARE(c.panel.ArrowColour(TArrow::Transmit), PanelColours::Grey);
    QCOMPARE(c.panel.ArrowColour(TArrow::Receive), PanelColours::Grey);
    QCOMPARE(arrowBody(c.panel, TArrow::Transmit), PanelColours::Grey);
    QCOMPARE(arrowBody(c.panel, TArrow::Receive), PanelColours::Grey);
    QCOMPARE(c.panel.ConnectionPicture(),
             TPortManagerPanel::TConnectionPicture::PossibleConnection);
    QCOMPARE(c.panel.transmitCounter->text(), QStringLiteral("#1"));
    QCOMPARE(c.panel.receiveCounter->text(), QStringLiteral("#1"));
    QVERIFY(c.panel.errorBox->text().isEmpty());
    QCOMPARE(c.panel.stateIndicator->text(), QStringLiteral("Ready"));
    QCOMPARE(c.panel.stateIndicator->palette().color(QPalette::Window), PanelColours::Lime);
    QCOMPARE(gridColumn(c.panel.settingsGrid, 0),
             (QStringList{"Port No", "Baud Rate", "Parity", "Data Bits", "Stop Bits", "T Timeout",
                          "R Timeout", "No T Tries", "No R Tries"}));
    QCOMPARE(gridColumn(c.panel.settingsGrid, 1),
             (QStringList{"1", "9600", "None", "8", "1", "1000", "1000", "10", "10"}));
    QCOMPARE(c.panel.settingsGrid->geometry(), QRect(10, 85, 105, 88));
    QCOMPARE(c.panel.sendButton->text(), QStringLiteral("Send"));
    QCOMPARE(c.panel.settingsCaption->text(), QStringLiteral(" PC Port Settings "));
    // Frame: black outline, silver inside.
    QCOMPARE(c.panel.Surface().pixelColor(0, 0), QColor(Qt::black));
    // (219,179) is the last pixel of the 220x180 component, so both corners of the outline are
    // checked.
    QCOMPARE(c.panel.Surface().pixelColor(219, 179), QColor(Qt::black));
    QCOMPARE(c.panel.Surface().pixelColor(110, 90), QColor(0xC0, 0xC0, 0xC0));

    // Writing a setting rewrites its row.
    c.component.SetBaudRate(19200);
    c.component.SetMaxReceiveAttempts(1);
    // Row 1 is "Baud Rate" and row 8 is "No R Tries" in the label column checked above.
    QCOMPARE(c.panel.settingsGrid->item(1, 1)->text(), QStringLiteral("19200"));
    QCOMPARE(c.panel.settingsGrid->item(8, 1)->text(), QStringLiteral("1"));
}

void TestPortManagerPanel::parityText_data() {
    QTest::addColumn<int>("parity");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "None";
    QTest::newRow("odd") << 1 << "Odd";
    QTest::newRow("even") << 2 << "Even";
    QTest::newRow("mark") << 3 << "Mark";
    QTest::newRow("space") << 4 << "Space";
    // Values outside 0..4 are still cast to TParity; the grid shows "Unknown", while Parity() must
    // hand back the raw number unchanged.
    QTest::newRow("5") << 5 << "Unknown";
    QTest::newRow("-1") << -1 << "Unknown";
}

void TestPortManagerPanel::parityText() {
    QFETCH(int, parity);
    QFETCH(QString, text);
    TComponent c;
    c.component.SetParity(static_cast<TParity>(parity));
    QCOMPARE(c.panel.settingsGrid->item(2, 1)->text(), text);
    QCOMPARE(int(c.component.Parity()), parity);
}

// Setting an arrow to the colour it already has must not redraw it; only Paint redraws everything.
void TestPortManagerPanel::repeatedColourDrawsNothingUntilRepaint() {
    TComponent c;
    const int before = c.panel.ArrowDraws();
    c.panel.SetArrowColour(TArrow::Transmit, PanelColours::Lime);
    QCOMPARE(c.panel.ArrowDraws(), before + 1);
    QCOMPARE(arrowBody(c.panel, TArrow::Transmit), PanelColours::Lime);
    c.panel.SetArrowColour(TArrow::Transmit, PanelColours::Lime);
    // Same colour again: the draw count stays at before + 1.
    QCOMPARE(c.panel.ArrowDraws(), before + 1);

    c.panel.SetArrowColour(TArrow::Receive, PanelColours::Red);
    c.component.Paint();
    // One draw for Transmit lime, one for Receive red, then Paint redraws both arrows: before + 1
    // + 1 + 2 = before + 4.
    QCOMPARE(c.panel.ArrowDraws(), before + 4);
    QCOMPARE(arrowBody(c.panel, TArrow::Transmit), PanelColours::Lime);
    QCOMPARE(arrowBody(c.panel, TArrow::Receive), PanelColours::Red);
    // The outline and the background of the picture keep their colours.
    QCOMPARE(c.panel.Surface().pixelColor(54, 21 + 8), QColor(Qt::black));
    QCOMPARE(c.panel.Surface().pixelColor(54, 21), QColor(0xC0, 0xC0, 0xC0));
    c.panel.SetArrowColour(TArrow::Receive, PanelColours::Red);
    // Repeating Red after the repaint still draws nothing, so the stored colour survives Paint.
    QCOMPARE(c.panel.ArrowDraws(), before + 4);
}

void TestPortManagerPanel::connectionPicture() {
    using P = TPortManagerPanel::TConnectionPicture;
    TComponent c;
    // With DSR in use, zero transmit attempts and DSR low, a command shows NoConnection; once the
    // fake port raises DSR, the same command shows Connection.
    c.component.SetUseDSR(true);
    c.component.SetMaxTransmitAttempts(0);
    c.component.SetCommand(QStringLiteral("BR00"));
    QCOMPARE(c.panel.ConnectionPicture(), P::NoConnection);
    c.port->SetDSR(true);
    c.component.SetCommand(QStringLiteral("BR00"));
    QCOMPARE(c.panel.ConnectionPicture(), P::Connection);
    // The connection picture is drawn on the surface in (0,160,0) at this point.
    QCOMPARE(c.panel.Surface().pixelColor(1 + 33, 24 + 20), QColor(0x00, 0xA0, 0x00));
}

void TestPortManagerPanel::sendWhenReady() {
    TComponent c;
    QSignalSpy success(&c.component, &TPortManagerRS232::OnSuccess);
    // Receive is set red first so the test can see Send reset it to grey.
    c.panel.SetArrowColour(TArrow::Receive, PanelColours::Red);
    QTest::keyClicks(c.panel.testCommandBox, QStringLiteral("BI"));
    QTest::mouseClick(c.panel.sendButton, Qt::LeftButton);
    // The typed command goes out with a carriage return appended, and it also becomes the
    // component's Command and the command box text.
    QCOMPARE(c.port->Sent(), QList<QByteArray>{"BI\r"});
    QCOMPARE(c.component.Command(), QStringLiteral("BI"));
    QCOMPARE(c.panel.commandBox->text(), QStringLiteral("BI"));
    QCOMPARE(c.panel.ArrowColour(TArrow::Transmit), PanelColours::Lime);
    QCOMPARE(c.panel.ArrowColour(TArrow::Receive), PanelColours::Grey);
    QCOMPARE(c.panel.stateIndicator->text(), QStringLiteral("Busy"));
    QCOMPARE(c.panel.stateIndicator->palette().color(QPalette::Window), PanelColours::Yellow);

    c.port->Deliver("BIR 1.0\r");
    QCOMPARE(success.count(), 1);
    // The reply box shows the reply without its trailing carriage return.
    QCOMPARE(c.panel.replyBox->text(), QStringLiteral("BIR 1.0"));
    QCOMPARE(c.panel.ArrowColour(TArrow::Receive), PanelColours::Lime);
    QCOMPARE(c.panel.stateIndicator->text(), QStringLiteral("Ready"));
}

// A command is left pending and the fake port loses its link; a Send click then must neither close
// the port nor send the test command.
void TestPortManagerPanel::sendWhileBusy() {
    TComponent c;
    c.component.SetCommand(QStringLiteral("BR00"));
    c.port->LoseLink(QStringLiteral("gone"));
    c.panel.testCommandBox->setText(QStringLiteral("BI"));
    QTest::mouseClick(c.panel.sendButton, Qt::LeftButton);
    QVERIFY(c.port->IsOpen());
    QCOMPARE(c.port->Sent(), QList<QByteArray>{"BR00\r"});
    QCOMPARE(c.component.Command(), QStringLiteral("BR00"));
}

void TestPortManagerPanel::sendFailureIsReported() {
    TComponent c;
    QSignalSpy errors(&c.component, &TPortManagerRS232::OnError);
    c.port->SetOpenFailure(QStringLiteral("COM1 (/dev/ttyS0): Permission denied"));
    QTest::mouseClick(c.panel.sendButton, Qt::LeftButton);
    QCOMPARE(errors.count(), 1);
    // The port's open-failure text reaches OnError unchanged as the signal's first argument, and
    // the component does not stay busy.
    QCOMPARE(errors.first().first().toString(),
             QStringLiteral("COM1 (/dev/ttyS0): Permission denied"));
    QVERIFY(!c.component.Busy());
}

// The settings grid is display-only: a click and a double click on a cell select nothing and open
// no editor.
void TestPortManagerPanel::gridClickSelectsNothing() {
    TComponent c;
    c.component.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.component));
    QTableWidget* grid = c.panel.settingsGrid;
    const QPoint cell = grid->visualRect(grid->model()->index(1, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QVERIFY(!grid->selectionModel()->hasSelection());
    QVERIFY(grid->selectedItems().isEmpty());
    QVERIFY(!grid->isPersistentEditorOpen(grid->item(1, 1)));
    // Any editor would appear as a QLineEdit child of the grid.
    QVERIFY(!grid->findChild<QLineEdit*>());
    QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("9600"));
}

void TestPortManagerPanel::sendWithoutRoomEndsReady() {
    // A test command longer than the output buffer: the panel must not stay
    // "Busy", and a later command must still go out.
    TComponent c;
    QSignalSpy fail(&c.component, &TPortManagerRS232::OnFail);
    // "BR00" plus the carriage return is 5 bytes, one more than the 4 free, so sending must fail.
    c.port->SetOutBuffFree(4);
    c.panel.testCommandBox->setText(QStringLiteral("BR00"));
    QTest::mouseClick(c.panel.sendButton, Qt::LeftButton);
    QCOMPARE(fail.count(), 1);
    QCOMPARE(c.panel.stateIndicator->text(), QStringLiteral("Ready"));
    QCOMPARE(c.panel.errorBox->text(), QStringLiteral("T: Buffer Size"));
    c.port->SetOutBuffFree(100);
    // The test command box still holds "BR00", so this click resends it now that there is room.
    QTest::mouseClick(c.panel.sendButton, Qt::LeftButton);
    QCOMPARE(c.port->Sent(), QList<QByteArray>{"BR00\r"});
}

void TestPortManagerPanel::longTextsShowTheirStart_data() {
    QTest::addColumn<int>("box"); // 0 command, 1 reply, 2 error
    QTest::newRow("command") << 0;
    QTest::newRow("reply") << 1;
    QTest::newRow("error") << 2;
}

void TestPortManagerPanel::longTextsShowTheirStart() {
    // Picks the command, reply or error box by the row's index and shows the same long text
    // through the matching panel method.
    QFETCH(int, box);
    TComponent c;
    c.component.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.component));
    const QString text = QStringLiteral("BR 012345 -002500 0008000 0123456789 0123456789");
    QLineEdit* const boxes[] = {c.panel.commandBox, c.panel.replyBox, c.panel.errorBox};
    QLineEdit* edit = boxes[box];
    // Precondition: the text must be wider than the box, or the scroll position would prove
    // nothing.
    QVERIFY(edit->fontMetrics().horizontalAdvance(text) > edit->width());
    if (box == 0)
        c.panel.ShowCommand(text);
    else if (box == 1)
        c.panel.ShowReply(text);
    else
        c.panel.ShowError(text);
    QCOMPARE(edit->text(), text);
    // Scrolled to the start: the "BR" is what the operator sees.
    QCOMPARE(edit->cursorPosition(), 0);
    const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The cursor must sit in the left quarter of the box; the message prints its x position when
    // it does not.
    QVERIFY2(cursor.left() < edit->width() / 4, qPrintable(QString::number(cursor.left())));
}

void TestPortManagerPanel::gridShowsSixWholeRows() {
    TComponent c;
    c.component.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.component));
    QTableWidget* grid = c.panel.settingsGrid;
    const int inside = grid->viewport()->height();
    int whole = 0;
    int cut = 0;
    // A row counts as whole if its bottom is within the viewport height, and as cut if it starts
    // inside but ends past it. Rows below the viewport count as neither.
    for (int row = 0; row < grid->rowCount(); ++row) {
        const int top = grid->rowViewportPosition(row);
        const int bottom = top + grid->rowHeight(row);
        if (bottom <= inside)
            ++whole;
        else if (top < inside)
            ++cut;
    }
    QCOMPARE(whole, 6);
    // No partly visible row: the viewport fits exactly six rows.
    QCOMPARE(cut, 0);
}

// The moc include is needed because the Q_OBJECT test class is defined in this source file.
QTEST_MAIN(TestPortManagerPanel)
#include "tst_portmanagerpanel.moc"
