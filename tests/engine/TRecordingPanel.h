/*
 * Records each call the port engine makes on its status panel in public fields, so a test can
 * check them afterwards. The arrow colours and the shown command and reply keep only the latest
 * value. The counters, busy states, errors and settings keep every value in call order. Connection
 * refreshes are only counted.
 */
#pragma once
// A status panel that records what the engine asked it to show.

#include "PortManagerRS232/IPortManagerPanel.h"

#include <QList>
#include <QStringList>

class TRecordingPanel final : public IPortManagerPanel {
public:
    // Any arrow other than Transmit is stored in receiveArrow.
    void SetArrowColour(TArrow arrow, const QColor& colour) override {
        (arrow == TArrow::Transmit ? transmitArrow : receiveArrow) = colour;
    }
    void RefreshConnectionPicture() override { ++connectionRefreshes; }
    void SetBusy(bool busy) override { busyStates.append(busy); }
    void ShowTransmitCounter(const QString& text) override { transmitCounters.append(text); }
    void ShowReceiveCounter(const QString& text) override { receiveCounters.append(text); }
    void ShowCommand(const QString& text) override { command = text; }
    void ShowReply(const QString& text) override { reply = text; }
    void ShowError(const QString& text) override { errors.append(text); }
    void ShowSetting(TSetting setting) override { settings.append(setting); }

    QColor transmitArrow;
    QColor receiveArrow;
    int connectionRefreshes = 0;
    QList<bool> busyStates;
    QStringList transmitCounters;
    QStringList receiveCounters;
    QString command;
    QString reply;
    QStringList errors;
    QList<TSetting> settings;
};
