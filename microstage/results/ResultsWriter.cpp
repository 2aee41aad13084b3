#include "microstage/results/ResultsWriter.h"

#include "microstage/results/ResultsLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <deque>
#include <memory>

namespace Results {

class TWriterWorker : public QObject {
    Q_OBJECT
public:
    TWriterWorker(const TConnectionSettings& primary, const QString& localFile)
        : primarySettings_(primary) {
        localSettings_.file = localFile;
        retry_.setSingleShot(true);
        connect(&retry_, &QTimer::timeout, this, &TWriterWorker::drain);
    }

    void setRetryInterval(int milliseconds) { retry_.setInterval(milliseconds); }

    void take(const TPartRecord& part) {
        memory_.push_back(part);
        if (retry_.isActive()) {
            // Still in trouble: keep the part safe and wait for the retry
            // instead of knocking at a server that is away for every part.
            if (primarySettings_.isServer())
                queueLocally();
            return;
        }
        drain();
    }

    void drain() {
        if (primarySettings_.isServer()) {
            queueLocally();
            if (!sendQueue())
                return;
        }
        if (!storeFromMemory())
            return;
        if (troubled_) {
            troubled_ = false;
            lastProblem_.clear();
            emit recovered();
        }
    }

signals:
    void problem(const QString& message);
    void stored(const QString& key);
    void recovered();

private:
    bool ensureOpen(std::unique_ptr<TResultsStore>& store, const TConnectionSettings& settings) {
        if (store && store->isOpen())
            return true;
        store = std::make_unique<TResultsStore>(settings);
        return store->open();
    }

    void trouble(const QString& message) {
        troubled_ = true;
        if (message != lastProblem_) {
            lastProblem_ = message;
            emit problem(message);
        }
        if (!retry_.isActive())
            retry_.start();
    }

    // For a server: parts go first into the station's file, where they
    // outlive the program until the server has them.
    void queueLocally() {
        while (!memory_.empty()) {
            if (!ensureOpen(local_, localSettings_) || !local_->enqueue(memory_.front())) {
                // Kept in memory and sent straight from there once the server answers.
                qCWarning(lcResults).noquote() << local_->error();
                local_.reset();
                return;
            }
            memory_.pop_front();
        }
    }

    bool sendQueue() {
        if (!ensureOpen(local_, localSettings_)) {
            // Nothing can be queued in a file that cannot be opened: memory serves.
            local_.reset();
            return true;
        }
        for (;;) {
            TPartRecord part;
            bool found = false;
            if (!local_->oldestQueued(part, found)) {
                trouble(local_->error());
                local_.reset();
                return false;
            }
            if (!found)
                return true;
            if (!storeOne(part))
                return false;
            // Should the program stop before this, the part is sent again
            // and its key makes that harmless.
            if (!local_->dequeue(part.key)) {
                trouble(local_->error());
                local_.reset();
                return false;
            }
        }
    }

    bool storeFromMemory() {
        while (!memory_.empty()) {
            if (!storeOne(memory_.front()))
                return false;
            memory_.pop_front();
        }
        return true;
    }

    bool storeOne(const TPartRecord& part) {
        if (!ensureOpen(primary_, primarySettings_)) {
            trouble(primary_->error());
            primary_.reset();
            return false;
        }
        if (primary_->storePart(part) == TResultsStore::Outcome::Failed) {
            trouble(primary_->error());
            primary_.reset(); // a fresh connection next time
            return false;
        }
        emit stored(part.key);
        return true;
    }

    TConnectionSettings primarySettings_;
    TConnectionSettings localSettings_;
    std::unique_ptr<TResultsStore> primary_;
    std::unique_ptr<TResultsStore> local_;
    std::deque<TPartRecord> memory_;
    QTimer retry_{this};
    bool troubled_ = false;
    QString lastProblem_;
};

TResultsWriter::TResultsWriter(const TConnectionSettings& primary, const QString& localFile,
                               QObject* parent)
    : QObject(parent)
    , worker_(new TWriterWorker(primary, localFile)) {
    thread_.setObjectName(QStringLiteral("results writer"));
    worker_->setRetryInterval(2000);
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(worker_, &TWriterWorker::problem, this, &TResultsWriter::problem);
    connect(worker_, &TWriterWorker::recovered, this, &TResultsWriter::recovered);
    connect(worker_, &TWriterWorker::stored, this, [this](const QString& key) {
        // Parts queued by an earlier run were never counted here.
        for (int count = waiting_.loadAcquire(); count > 0; count = waiting_.loadAcquire())
            if (waiting_.testAndSetOrdered(count, count - 1))
                break;
        emit partStored(key);
    });
    thread_.start();
    if (primary.isServer()) // parts an earlier run left queued for the server
        QMetaObject::invokeMethod(worker_, &TWriterWorker::drain);
}

TResultsWriter::~TResultsWriter() {
    // Parts still in memory are lost with the program; for a server they are
    // in the station's file already and go out at the next start.
    thread_.quit();
    thread_.wait();
}

void TResultsWriter::setRetryInterval(int milliseconds) {
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, milliseconds] { worker->setRetryInterval(milliseconds); });
}

void TResultsWriter::submit(const TPartRecord& part) {
    waiting_.fetchAndAddRelease(1);
    QMetaObject::invokeMethod(worker_, [worker = worker_, part] { worker->take(part); });
}

bool TResultsWriter::waitUntilIdle(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (waiting() > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    QCoreApplication::processEvents();
    return waiting() == 0;
}

} // namespace Results

#include "ResultsWriter.moc"
