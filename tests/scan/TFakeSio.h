#pragma once
// A serial layer for the scan tests: every port is scripted (open result,
// characters waiting at open, reply pieces to the identify command), and the
// calls the scan makes are recorded.

#include "scan/wsc.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTimer>

class TFakeSio : public QObject, public ISio {
public:
    struct TPortScript {
        int resetResult = 0;     // SioReset's result; negative: the port fails to open
        QByteArray stale;        // waiting as soon as the port is open
        QList<QByteArray> reply; // sent after "BI" CR, one piece per gap
    };

    // Ports without a script get this one (by default: no device).
    TPortScript defaultScript{SioCannotOpen, {}, {}};
    QMap<int, TPortScript> scripts; // by COM number
    int pieceGapMs = 2;
    int winErrorNumber = 13;
    QByteArray winErrorText = "Permission denied";

    // Recorded, by the layer's port number (COM number - 1).
    QList<int> resets;
    QList<int> dones;
    QList<QList<int>> lineSettings; // {port, baud} and {port, parity, stop, data}
    QMap<int, QByteArray> sent;
    QList<int> openPorts() const { return open_.keys(); }

    int SioReset(int Port, int RxQueue, int TxQueue) override {
        resets.append(Port);
        lastQueues = {RxQueue, TxQueue};
        const TPortScript& script = scriptOf(Port);
        if (script.resetResult < 0)
            return script.resetResult;
        open_[Port] = TOpen{script.stale, {}};
        return script.resetResult;
    }
    int SioBaud(int Port, int BaudCode) override {
        lineSettings.append({Port, BaudCode});
        return open_.contains(Port) ? 0 : SioBadPortId;
    }
    int SioParms(int Port, int Parity, int StopBits, int DataBits) override {
        lineSettings.append({Port, Parity, StopBits, DataBits});
        return open_.contains(Port) ? 0 : SioBadPortId;
    }
    int SioMessage(int Port, QObject* Window, int Message, int Mask) override {
        auto it = open_.find(Port);
        if (it == open_.end() || (Mask & SioEventRxChar) == 0)
            return SioBadPortId;
        it->notifier.arm(Window, Port, Message);
        if (!it->input.isEmpty())
            it->notifier.charactersWaiting();
        return 0;
    }
    int SioPutc(int Port, int Ch) override {
        if (!open_.contains(Port))
            return SioBadPortId;
        QByteArray& out = sent[Port];
        out.append(static_cast<char>(Ch));
        if (out.endsWith("BI\r"))
            answer(Port);
        return 1;
    }
    int SioGetc(int Port) override {
        auto it = open_.find(Port);
        if (it == open_.end())
            return SioBadPortId;
        if (it->input.isEmpty())
            return SioNoData;
        const auto ch = static_cast<unsigned char>(it->input.front());
        it->input.remove(0, 1);
        return ch;
    }
    int SioDone(int Port) override {
        dones.append(Port);
        return open_.remove(Port) > 0 ? 0 : SioBadPortId;
    }
    int SioWinError(char* Buffer, int Size) override {
        copySioErrorText(winErrorText, Buffer, Size);
        return winErrorNumber;
    }

    QList<int> lastQueues;

private:
    struct TOpen {
        QByteArray input;
        TSioNotifier notifier;
    };

    const TPortScript& scriptOf(int Port) const {
        const auto it = scripts.constFind(Port + 1);
        return it == scripts.constEnd() ? defaultScript : *it;
    }

    void answer(int Port) {
        int delay = pieceGapMs;
        for (const QByteArray& piece : scriptOf(Port).reply) {
            QTimer::singleShot(delay, this, [this, Port, piece] {
                auto it = open_.find(Port);
                if (it == open_.end())
                    return;
                it->input.append(piece);
                it->notifier.charactersWaiting();
            });
            delay += pieceGapMs;
        }
    }

    QMap<int, TOpen> open_;
};
