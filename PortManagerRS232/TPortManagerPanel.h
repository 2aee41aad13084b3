#pragma once
// The status panel that is the surface of TPortManagerRS232: port settings,
// the last command and reply, attempt counters, transfer arrows, the
// connection picture, the failure text, the busy state and a test command.
//
// Arrows and the connection picture are drawn into the panel's own surface
// image as soon as the engine asks, and only when they change; a repaint of
// the whole panel (Paint) redraws everything from the remembered state.

#include "PortManagerRS232/IPortManagerPanel.h"

#include <QImage>
#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TPortManagerEngine;

class TPortManagerPanel final : public QObject, public IPortManagerPanel {
    Q_OBJECT
public:
    enum class TConnectionPicture { None, Connection, NoConnection, PossibleConnection };

    static constexpr int Width = 220;
    static constexpr int Height = 180;

    // Builds the child controls on `surface`, which owns them.
    TPortManagerPanel(QWidget& surface, TPortManagerEngine& engine);
    ~TPortManagerPanel() override;

    // --- IPortManagerPanel
    void SetArrowColour(TArrow arrow, const QColor& colour) override;
    void RefreshConnectionPicture() override;
    void SetBusy(bool busy) override;
    void ShowTransmitCounter(const QString& text) override;
    void ShowReceiveCounter(const QString& text) override;
    void ShowCommand(const QString& text) override;
    void ShowReply(const QString& text) override;
    void ShowError(const QString& text) override;
    void ShowSetting(TSetting setting) override;

    // The whole panel redrawn: frame, pictures, boxes, counters and grid.
    void Paint();
    // What the panel's own drawing looks like now (frame, arrows, picture).
    const QImage& Surface() const { return surface_; }

    // The text of the grid's Parity row for a stored value.
    static QString ParityText(int parity);

    QColor ArrowColour(TArrow arrow) const;
    TConnectionPicture ConnectionPicture() const { return picture_; }
    // How many times an arrow picture was drawn (tests: nothing is drawn for
    // a colour request that changes nothing).
    int ArrowDraws() const { return arrowDraws_; }

    QLabel* banner;
    QLineEdit* commandBox;
    QLineEdit* replyBox;
    QLineEdit* transmitCounter;
    QLineEdit* receiveCounter;
    QLabel* settingsCaption;
    QTableWidget* settingsGrid;
    QLabel* errorCaption;
    QLineEdit* errorBox;
    QLabel* testCaption;
    QLineEdit* testCommandBox;
    QPushButton* sendButton;
    QLabel* stateIndicator;

Q_SIGNALS:
    // The Send button failed to open the port.
    void SendFailed(const QString& message);

private:
    struct TArrowState {
        QImage picture;
        QRect place;
        QColor colour;
        bool drawn = false;
    };

    TArrowState& Arrow(TArrow arrow);
    void DrawArrow(TArrowState& arrow);
    void DrawConnectionPicture(TConnectionPicture picture);
    void SendClick();

    QWidget& surfaceWidget_;
    TPortManagerEngine& engine_;
    QImage surface_;
    TArrowState transmit_;
    TArrowState receive_;
    QImage connection_;
    QImage noConnection_;
    QImage possibleConnection_;
    TConnectionPicture picture_ = TConnectionPicture::None;
    int arrowDraws_ = 0;
};
