#pragma once
// The updates the transaction engine asks of the component's status panel.
// Every one is cheap to call when nothing changes: the engine calls them on
// every reply.

#include <QColor>
#include <QString>

enum class TArrow { Transmit, Receive };

// Rows of the settings grid.
enum class TSetting {
    PortNumber,
    BaudRate,
    Parity,
    DataBits,
    StopBits,
    TTimeout,
    RTimeout,
    MaxTransmitAttempts,
    MaxReceiveAttempts,
};

namespace PanelColours {
inline const QColor Grey{0x80, 0x80, 0x80};
inline const QColor Lime{0x00, 0xFF, 0x00};
inline const QColor Red{0xFF, 0x00, 0x00};
inline const QColor Yellow{0xFF, 0xFF, 0x00};
inline const QColor Aqua{0x00, 0xFF, 0xFF};
inline const QColor Fuchsia{0xFF, 0x00, 0xFF};
inline const QColor Blue{0x00, 0x00, 0xFF};
} // namespace PanelColours

class IPortManagerPanel {
public:
    virtual ~IPortManagerPanel() = default;

    virtual void SetArrowColour(TArrow arrow, const QColor& colour) = 0;
    // Chooses the connection picture from UseDSR and the port's DSR line.
    virtual void RefreshConnectionPicture() = 0;
    virtual void SetBusy(bool busy) = 0;
    virtual void ShowTransmitCounter(const QString& text) = 0;
    virtual void ShowReceiveCounter(const QString& text) = 0;
    virtual void ShowCommand(const QString& text) = 0;
    virtual void ShowReply(const QString& text) = 0;
    virtual void ShowError(const QString& text) = 0;
    // A setting was written: rewrite its row of the grid.
    virtual void ShowSetting(TSetting setting) = 0;
};
