/*
 * Opens the results store on a thread of its own and hands the outcome back to the reader's thread
 * through opened(); the thread's context object is the target for all work, so the store is made,
 * used and destroyed there.
 */
#include "microstage/results/StoreReader.h"

namespace Results {

TStoreReader::TStoreReader(TConnectionSettings settings, QObject* parent)
    : QObject(parent)
    , settings_(std::move(settings))
    , context_(new QObject) {
    thread_.setObjectName(QStringLiteral("results reader"));
    context_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

TStoreReader::~TStoreReader() {
    // The connection is closed on the thread that opened it (after an open in
    // progress), before the thread stops taking work.
    QMetaObject::invokeMethod(
        context_, [this] { store_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void TStoreReader::open() {
    if (opening_)
        return;
    opening_ = true;
    QMetaObject::invokeMethod(
        context_,
        [this] {
            store_ = std::make_unique<TResultsStore>(settings_);
            const bool ok = store_->open();
            const QString error = store_->error();
            if (!ok)
                store_.reset();
            // The reply is posted back to this object's thread, so opening_ and open_ change only
            // there, never on the store's thread.
            QMetaObject::invokeMethod(
                this,
                [this, ok, error] {
                    opening_ = false;
                    open_ = ok;
                    emit opened(ok, error);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace Results
