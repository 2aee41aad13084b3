#pragma once
// Stores finished parts on a thread of its own, so that the measurement never
// waits on the database. Parts are stored in the order they are handed over.
// When the store cannot take a part (a locked or read-only file, a server away)
// the part is kept and tried again on a timer: for a server, in the station's
// SQLite file, so that it outlives the program; for an SQLite store, in memory.
// Every part arrives once: its key makes a resend harmless.

#include "microstage/results/ResultsStore.h"

#include <QAtomicInt>
#include <QObject>
#include <QThread>

namespace Results {

class TWriterWorker;

class TResultsWriter : public QObject {
    Q_OBJECT
public:
    // `localFile`: the station's SQLite file that queues parts for a server
    // (not used when `primary` is SQLite itself).
    TResultsWriter(const TConnectionSettings& primary, const QString& localFile,
                   QObject* parent = nullptr);
    ~TResultsWriter() override;

    // How long to wait before trying again after a failure.
    void setRetryInterval(int milliseconds);

    // Hands the part over and returns at once.
    void submit(const TPartRecord& part);

    // Parts handed over and not yet in the primary store.
    int waiting() const { return waiting_.loadAcquire(); }

    // Runs the event loop until nothing is waiting; false at the time-out.
    bool waitUntilIdle(int timeoutMs);

signals:
    // Something keeps parts from the store, in words; said once per new cause.
    void problem(const QString& message);
    // A part is in the primary store.
    void partStored(const QString& key);
    // The store takes parts again after a problem.
    void recovered();

private:
    QThread thread_;
    TWriterWorker* worker_ = nullptr; // lives in thread_, deleted when it ends
    QAtomicInt waiting_;
};

} // namespace Results
