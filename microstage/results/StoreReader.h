#pragma once
// A results store read on a thread of its own, for a window. Connecting to a
// server that cannot be reached takes up to the connect time-out, which must
// not freeze the window: opening runs on the reader's thread and says its
// outcome through opened(). Once open, the short queries of a window run on
// that thread (a connection belongs to the thread that opened it) while the
// caller waits for their result.

#include "microstage/results/ResultsStore.h"

#include <QObject>
#include <QThread>

#include <memory>
#include <utility>

namespace Results {

class TStoreReader : public QObject {
    Q_OBJECT
public:
    explicit TStoreReader(TConnectionSettings settings, QObject* parent = nullptr);
    // Waits for an open in progress (at most the connect time-out).
    ~TStoreReader() override;

    const TConnectionSettings& settings() const { return settings_; }

    // Opens the store afresh on the reader's thread; returns at once.
    // Ignored while an open is in progress.
    void open();
    bool isOpening() const { return opening_; }
    bool isOpen() const { return open_ && !opening_; }
    // The connection is to be opened again before the next read (it failed).
    void forget() { open_ = false; }

    // `work(store)` on the reader's thread; the caller waits for its result.
    // Only while isOpen().
    template <class Work> auto read(Work work) {
        using Result = decltype(work(std::declval<TResultsStore&>()));
        Result result{};
        if (!isOpen())
            return result;
        QMetaObject::invokeMethod(
            context_, [&] { result = work(*store_); }, Qt::BlockingQueuedConnection);
        return result;
    }

signals:
    // The outcome of open(): `error` in words when it failed.
    void opened(bool ok, const QString& error);

private:
    TConnectionSettings settings_;
    QThread thread_;
    QObject* context_ = nullptr;           // lives on thread_; what runs there runs in its name
    std::unique_ptr<TResultsStore> store_; // made, used and closed on thread_ only
    bool opening_ = false;
    bool open_ = false;
};

} // namespace Results
