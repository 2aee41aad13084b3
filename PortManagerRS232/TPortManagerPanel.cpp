/*
 * Builds the status panel's child widgets on a host widget and keeps an off-screen image,
 * surface_, into which the two arrows and the connection picture are drawn. After each drawing,
 * only the changed rectangle of the host is marked for repaint. Every value shown is read from the
 * engine. Paint repaints the background and forces every picture and box to be drawn again, while
 * the Show and Set methods each update one part. The Send button passes the test command box's
 * text to the engine, and any std::exception it throws becomes the SendFailed signal instead of
 * leaving the click handler.
 */
#include "PortManagerRS232/TPortManagerPanel.h"

#include "PortManagerRS232/TPortManagerEngine.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <utility>

// Resources of a static library are registered by hand, from the global namespace.
static void initPanelResources() {
    Q_INIT_RESOURCE(PortManagerRS232);
}

namespace {

const QColor Navy{0x00, 0x00, 0x80};
// Maroon is also the arrow body colour that DrawArrow looks for, so it must match the body pixels
// of the arrow pictures exactly.
const QColor Maroon{0x80, 0x00, 0x00};
const QColor Silver{0xC0, 0xC0, 0xC0};

constexpr QPoint TransmitArrowAt{54, 21};
constexpr QPoint ReceiveArrowAt{55, 47};
constexpr QPoint ConnectionPictureAt{1, 24};
// There is one grid row per setting. Paint casts each row index to TSetting, and ShowSetting uses
// int(setting) as the row, so SettingLabels must follow TSetting's order.
constexpr int GridRows = 9;
constexpr int GridColumnWidth = 50;
constexpr int GridRowHeight = 13;

const char* const SettingLabels[GridRows] = {"Port No",   "Baud Rate",  "Parity",
                                             "Data Bits", "Stop Bits",  "T Timeout",
                                             "R Timeout", "No T Tries", "No R Tries"};

QFont smallFont() {
    // The panel was laid out for a 7 point bitmap font; a condensed sans is the
    // nearest that most systems have.
    QFont font;
    // The families are tried in this order, and the first one the system has is used.
    font.setFamilies({QStringLiteral("Small Fonts"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("DejaVu Sans")});
    font.setPointSize(7);
    return font;
}

// Pictures are converted to RGB32 so DrawArrow can read each scan line as QRgb values. The
// assertion checks for a missing resource only in debug builds.
QImage loadPicture(const char* name) {
    QImage picture(QStringLiteral(":/PortManagerRS232/") + QLatin1String(name));
    Q_ASSERT(!picture.isNull());
    return picture.convertToFormat(QImage::Format_RGB32);
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    // All three roles are set so that labels, line edits, buttons and the grid each take the
    // colour from whichever role they draw text with.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QLabel* makeLabel(QWidget& parent, const QString& text, int x, int y, const QColor& colour) {
    // The text is padded with a space on each side before adjustSize, so each label is one space
    // wider on both ends than its text.
    auto* label = new QLabel(QLatin1Char(' ') + text + QLatin1Char(' '), &parent);
    label->setAlignment(Qt::AlignCenter);
    setTextColour(label, colour);
    label->adjustSize();
    label->move(x, y);
    return label;
}

QLineEdit* makeEdit(QWidget& parent, const QRect& place, bool readOnly) {
    auto* edit = new QLineEdit(&parent);
    edit->setGeometry(place);
    edit->setReadOnly(readOnly);
    edit->setTextMargins(0, 0, 0, 0);
    // The boxes are only 14 pixels high: a plain one-pixel border leaves room
    // for the text.
    edit->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #808080; padding: 0px; margin: 0px;"
                       " background: white; color: #000080; }"));
    return edit;
}

// A box too narrow for its text shows the text's start (a command's letters),
// not its end.
void showFromStart(QLineEdit* box, const QString& text) {
    box->setText(text);
    // setText leaves the cursor at the end of the text. Moving it back to 0 scrolls the box so the
    // text's start is visible.
    box->setCursorPosition(0);
}

QString settingValue(const TPortManagerEngine& engine, TSetting setting) {
    switch (setting) {
    case TSetting::PortNumber:
        return QString::number(engine.PortNumber());
    case TSetting::BaudRate:
        return QString::number(engine.BaudRate());
    case TSetting::Parity:
        return TPortManagerPanel::ParityText(engine.Parity());
    case TSetting::DataBits:
        return QString::number(engine.DataBits());
    case TSetting::StopBits:
        return QString::number(engine.StopBits());
    case TSetting::TTimeout:
        return QString::number(engine.TTimeout());
    case TSetting::RTimeout:
        return QString::number(engine.RTimeout());
    case TSetting::MaxTransmitAttempts:
        return QString::number(engine.MaxTransmitAttempts());
    case TSetting::MaxReceiveAttempts:
        // MaxReceiveAttempts falls through to the return after the switch. That return also serves
        // any value outside the enum, so every path returns a value.
        break;
    }
    return QString::number(engine.MaxReceiveAttempts());
}

QString counterText(quint16 attempt) {
    // An attempt of 0 is shown as #1. For example, 3 gives "#3" and 0 gives "#1".
    return QLatin1Char('#') + QString::number(attempt == 0 ? 1 : attempt);
}

} // namespace

// surface_ is a Width by Height RGB32 image that the pictures are drawn into and the host repaints
// from.
TPortManagerPanel::TPortManagerPanel(QWidget& surface, TPortManagerEngine& engine)
    : surfaceWidget_(surface)
    , engine_(engine)
    , surface_(Width, Height, QImage::Format_RGB32) {
    // The resources must be registered before loadPicture reads the arrow and connection pictures
    // below.
    initPanelResources();
    surface.setFont(smallFont());

    // Children in their creation order, which is also the tab order.
    banner =
        makeLabel(surface, QStringLiteral("TPortManagerRS232 v1.00 - 2024-06-12"), 3, 2, Maroon);
    commandBox = makeEdit(surface, {75, 20, 110, 14}, true);
    replyBox = makeEdit(surface, {75, 47, 110, 14}, true);
    transmitCounter = makeEdit(surface, {182, 20, 28, 14}, true);
    receiveCounter = makeEdit(surface, {182, 47, 28, 14}, true);
    settingsCaption = makeLabel(surface, QStringLiteral("PC Port Settings"), 22, 72, Navy);

    settingsGrid = new QTableWidget(GridRows, 2, &surface);
    // The grid is 2 × 51 + 3 = 105 pixels wide and 88 high. It shows six of the nine rows at once,
    // and the other three are reached with the vertical scroll bar, while the horizontal bar stays
    // off.
    settingsGrid->setGeometry(10, 85, 2 * (GridColumnWidth + 1) + 3, 6 * (GridRowHeight + 1) + 4);
    settingsGrid->horizontalHeader()->hide();
    settingsGrid->verticalHeader()->hide();
    // The minimum section size is lowered to 1 so the small default sizes set here are not held up
    // by the style's minimum section size.
    settingsGrid->horizontalHeader()->setMinimumSectionSize(1);
    settingsGrid->horizontalHeader()->setDefaultSectionSize(GridColumnWidth);
    settingsGrid->verticalHeader()->setMinimumSectionSize(1);
    // A section holds its cell and one grid line; inside a two-pixel sunken
    // border, six rows of 13 plus their lines fill the grid exactly.
    settingsGrid->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    settingsGrid->setLineWidth(2);
    settingsGrid->verticalHeader()->setDefaultSectionSize(GridRowHeight + 1);
    settingsGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    settingsGrid->verticalScrollBar()->setTracking(true);
    settingsGrid->setShowGrid(true);
    settingsGrid->setTextElideMode(Qt::ElideNone);
    // Display only: no cell can be selected, edited or focused.
    settingsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    settingsGrid->setSelectionMode(QAbstractItemView::NoSelection);
    settingsGrid->setFocusPolicy(Qt::NoFocus);
    setTextColour(settingsGrid, Navy);
    for (int row = 0; row < GridRows; ++row) {
        for (int column = 0; column < 2; ++column) {
            auto* item = new QTableWidgetItem;
            // With only ItemIsEnabled, a cell cannot be selected or edited even if the view's
            // triggers change.
            item->setFlags(Qt::ItemIsEnabled);
            item->setForeground(Navy);
            if (column == 0)
                item->setBackground(Silver); // the fixed column
            settingsGrid->setItem(row, column, item);
        }
    }

    errorCaption = makeLabel(surface, QStringLiteral("Error Details"), 132, 68, Navy);
    errorBox = makeEdit(surface, {123, 80, 87, 14}, true);
    testCaption = makeLabel(surface, QStringLiteral("Test Command"), 126, 108, Navy);
    testCommandBox = makeEdit(surface, {123, 120, 87, 14}, false);

    sendButton = new QPushButton(QStringLiteral("Send"), &surface);
    sendButton->setGeometry(170, 145, 40, 20);
    setTextColour(sendButton, PanelColours::Red);
    connect(sendButton, &QPushButton::clicked, this, &TPortManagerPanel::SendClick);

    // What a screen reader says for the boxes without a caption of their own.
    const std::pair<QWidget*, const char*> names[] = {{commandBox, "Command"},
                                                      {replyBox, "Reply"},
                                                      {transmitCounter, "Transmit attempt"},
                                                      {receiveCounter, "Receive attempt"},
                                                      {errorBox, "Error Details"},
                                                      {testCommandBox, "Test Command"},
                                                      {settingsGrid, "PC Port Settings"}};
    for (const auto& [widget, name] : names)
        widget->setAccessibleName(QLatin1String(name));
    // A name the host already has is kept; only an empty one gets the default.
    if (surface.accessibleName().isEmpty())
        surface.setAccessibleName(QStringLiteral("Serial port status panel"));

    stateIndicator = new QLabel(&surface);
    stateIndicator->setGeometry(123, 145, 40, 20);
    stateIndicator->setAlignment(Qt::AlignCenter);
    stateIndicator->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    stateIndicator->setLineWidth(2);
    stateIndicator->setAutoFillBackground(true);
    // The indicator stays grey and without text until SetBusy first colours it.
    QPalette indicator = stateIndicator->palette();
    indicator.setColor(QPalette::Window, PanelColours::Grey);
    indicator.setColor(QPalette::WindowText, Qt::black);
    stateIndicator->setPalette(indicator);

    transmit_.picture = loadPicture("TRANSMIT_ARROW");
    // The place is the picture's own size at a fixed point. It is also the rectangle marked for
    // repaint after each redraw.
    transmit_.place = QRect(TransmitArrowAt, transmit_.picture.size());
    transmit_.colour = PanelColours::Grey;
    receive_.picture = loadPicture("RECEIVE_ARROW");
    receive_.place = QRect(ReceiveArrowAt, receive_.picture.size());
    receive_.colour = PanelColours::Grey;
    connection_ = loadPicture("CONNECTION");
    noConnection_ = loadPicture("NO_CONNECTION");
    possibleConnection_ = loadPicture("POSSIBLE_CONNECTION");

    // Paint runs last because it reads the grid items, the boxes and the loaded pictures created
    // above.
    Paint();
}

TPortManagerPanel::~TPortManagerPanel() = default;

QString TPortManagerPanel::ParityText(int parity) {
    switch (parity) {
    case pNone:
        return QStringLiteral("None");
    case pOdd:
        return QStringLiteral("Odd");
    case pEven:
        return QStringLiteral("Even");
    case pMark:
        return QStringLiteral("Mark");
    case pSpace:
        return QStringLiteral("Space");
    default:
        return QStringLiteral("Unknown");
    }
}

TPortManagerPanel::TArrowState& TPortManagerPanel::Arrow(TArrow arrow) {
    // Any value other than Transmit selects the receive arrow.
    return arrow == TArrow::Transmit ? transmit_ : receive_;
}

QColor TPortManagerPanel::ArrowColour(TArrow arrow) const {
    return arrow == TArrow::Transmit ? transmit_.colour : receive_.colour;
}

void TPortManagerPanel::SetArrowColour(TArrow which, const QColor& colour) {
    TArrowState& arrow = Arrow(which);
    // An arrow already drawn in this colour is not redrawn. Paint clears the drawn flags, so it
    // forces a redraw even when the colour is unchanged.
    if (arrow.drawn && arrow.colour == colour)
        return;
    arrow.colour = colour;
    DrawArrow(arrow);
}

void TPortManagerPanel::DrawArrow(TArrowState& arrow) {
    // The maroon body takes the colour; outline and background stay.
    QImage picture = arrow.picture;
    const QRgb body = Maroon.rgb();
    const QRgb colour = arrow.colour.rgb();
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (line[x] == body)
                line[x] = colour;
    }
    // The temporary painter ends at the end of the statement, before update marks only the arrow's
    // rectangle. arrowDraws_ counts every real redraw.
    QPainter(&surface_).drawImage(arrow.place.topLeft(), picture);
    arrow.drawn = true;
    ++arrowDraws_;
    surfaceWidget_.update(arrow.place);
}

void TPortManagerPanel::RefreshConnectionPicture() {
    // Without DSR use, the picture shows a possible connection. With it, the picture follows the
    // port's DSR line.
    TConnectionPicture picture = TConnectionPicture::PossibleConnection;
    if (engine_.UseDSR())
        picture = engine_.DSR() ? TConnectionPicture::Connection : TConnectionPicture::NoConnection;
    // The picture is redrawn only when it changes; Paint sets picture_ to None to force a redraw.
    if (picture != picture_)
        DrawConnectionPicture(picture);
}

void TPortManagerPanel::DrawConnectionPicture(TConnectionPicture picture) {
    const QImage& image = picture == TConnectionPicture::Connection     ? connection_
                          : picture == TConnectionPicture::NoConnection ? noConnection_
                                                                        : possibleConnection_;
    QPainter(&surface_).drawImage(ConnectionPictureAt, image);
    picture_ = picture;
    surfaceWidget_.update(QRect(ConnectionPictureAt, image.size()));
}

void TPortManagerPanel::SetBusy(bool busy) {
    QPalette palette = stateIndicator->palette();
    // Busy shows yellow with "Busy", and ready shows lime with "Ready".
    palette.setColor(QPalette::Window, busy ? PanelColours::Yellow : PanelColours::Lime);
    stateIndicator->setPalette(palette);
    stateIndicator->setText(busy ? QStringLiteral("Busy") : QStringLiteral("Ready"));
}

void TPortManagerPanel::ShowTransmitCounter(const QString& text) {
    transmitCounter->setText(text);
}

void TPortManagerPanel::ShowReceiveCounter(const QString& text) {
    receiveCounter->setText(text);
}

void TPortManagerPanel::ShowCommand(const QString& text) {
    showFromStart(commandBox, text);
}

void TPortManagerPanel::ShowReply(const QString& text) {
    showFromStart(replyBox, text);
}

void TPortManagerPanel::ShowError(const QString& text) {
    showFromStart(errorBox, text);
}

void TPortManagerPanel::ShowSetting(TSetting setting) {
    // Column 1 of the setting's row holds the value, and column 0 holds its fixed label.
    settingsGrid->item(int(setting), 1)->setText(settingValue(engine_, setting));
}

void TPortManagerPanel::Paint() {
    QPainter painter(&surface_);
    painter.setPen(Qt::black);
    painter.setBrush(Silver);
    // With a one-pixel pen, the outline of a rectangle given as Width − 1 by Height − 1 covers
    // exactly Width by Height pixels, so the black frame runs along the image's edges.
    painter.drawRect(0, 0, Width - 1, Height - 1);
    // The painter is ended here because the arrow and picture draws below open their own painters
    // on the same image, and an image takes only one active painter at a time.
    painter.end();

    // The background just covered the arrows and the connection picture, so their state is reset
    // to make the calls below draw them again.
    transmit_.drawn = false;
    receive_.drawn = false;
    picture_ = TConnectionPicture::None;
    RefreshConnectionPicture();
    SetArrowColour(TArrow::Transmit, transmit_.colour);
    SetArrowColour(TArrow::Receive, receive_.colour);

    ShowCommand(engine_.Command());
    ShowReply(engine_.Reply());
    ShowTransmitCounter(counterText(engine_.TransmitAttempt()));
    ShowReceiveCounter(counterText(engine_.ReceiveAttempt()));
    for (int row = 0; row < GridRows; ++row) {
        // The fixed labels are rewritten as well, so a repaint restores the whole grid.
        settingsGrid->item(row, 0)->setText(QLatin1String(SettingLabels[row]));
        ShowSetting(static_cast<TSetting>(row));
    }
}

void TPortManagerPanel::SendClick() {
    try {
        // Opening the port or starting the transaction may throw. The error is reported through
        // SendFailed rather than propagated out of the button's slot.
        engine_.SendTestCommand(testCommandBox->text());
    } catch (const std::exception& error) {
        Q_EMIT SendFailed(QString::fromStdString(error.what()));
    }
}
