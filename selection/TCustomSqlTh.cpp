#include "TCustomSqlTh.h"

#include "TDbDatabase.h"
#include "TDbField.h"
#include "TDbQuery.h"
#include "TDbTransaction.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

namespace {

// Lives on the application's thread: the synchronised calls of the workers and the freeing of
// ended workers are queued to it, so that StopAll can run exactly those and nothing else of
// the event queue while it waits.
class WorkerHub : public QObject {};

struct Registry {
    std::mutex lock;
    std::set<TCustomSqlTh *> workers; // started and not yet freed
    // Signalled when a worker has queued something to the hub (a synchronised call, or its
    // freeing once it ended): what StopAll waits for.
    std::condition_variable queued;
    bool queuedSinceLook = false;
    // Created with the first worker and never freed: a worker may still queue to it while the
    // program ends.
    WorkerHub *hub = nullptr;
};

Registry &registry()
{
    static Registry r;
    return r;
}

WorkerHub *hub()
{
    Registry &r = registry();
    if (!r.hub) {
        r.hub = new WorkerHub;
        r.hub->moveToThread(QCoreApplication::instance()->thread());
        // The end of the event loop, and as a last resort the destruction of the application
        // object, stop and join whatever still runs.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, r.hub, &TCustomSqlTh::StopAll);
        qAddPostRoutine(&TCustomSqlTh::StopAll);
    }
    return r.hub;
}

void signalQueued()
{
    Registry &r = registry();
    {
        std::lock_guard guard(r.lock);
        r.queuedSinceLook = true;
    }
    r.queued.notify_all();
}

void forget(TCustomSqlTh *worker)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    r.workers.erase(worker);
}

} // namespace

TCustomSqlTh::TCustomSqlTh(const QString &basename, const QString &username, const QString &password,
                           const QString &sqltext, const TSyncSQLValResult &OnResult,
                           const TSyncSQLValResult &OnQueryFinal)
    : FSqlSelect(sqltext), FSyncResult(OnResult), FQueryFinal(OnQueryFinal), FBaseName(basename), FUserName(username),
      FPassword(password)
{
}

TCustomSqlTh::~TCustomSqlTh() = default;

bool TCustomSqlTh::Create(const QString &basename, const QString &username, const QString &password,
                          const QString &sqltext, const TSyncSQLValResult &OnResult,
                          const TSyncSQLValResult &OnQueryFinal)
{
    if (!QCoreApplication::instance())
        return false; // no user-interface thread to deliver to
    hub();
    auto *worker = new TCustomSqlTh(basename, username, password, sqltext, OnResult, OnQueryFinal);
    std::future<bool> connected = worker->FConnected.get_future();
    {
        Registry &r = registry();
        std::lock_guard guard(r.lock);
        r.workers.insert(worker);
    }
    worker->start(QThread::LowPriority);
    // A thread that could not be created never answers; one that answered may have ended.
    const bool threadCreated =
        worker->isRunning() || connected.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (threadCreated && connected.get())
        return true;
    worker->wait();
    forget(worker);
    delete worker;
    return false;
}

void TCustomSqlTh::StopAll()
{
    Registry &r = registry();
    if (!r.hub)
        return;
    for (;;) {
        std::vector<TCustomSqlTh *> running;
        {
            std::lock_guard guard(r.lock);
            if (r.workers.empty())
                return;
            for (TCustomSqlTh *w : r.workers)
                w->requestInterruption();
            running.assign(r.workers.begin(), r.workers.end());
            r.queuedSinceLook = false;
        }
        // Workers are freed only on this thread, below: the list stays valid meanwhile.
        for (TCustomSqlTh *w : running)
            w->CancelStatement();
        // A worker waiting in a synchronised call is released (the call returns without calling
        // back), and the workers that ended are freed.
        QCoreApplication::sendPostedEvents(r.hub, QEvent::MetaCall);
        std::unique_lock guard(r.lock);
        if (r.workers.empty())
            return;
        // The rest are finishing a server round trip, cut short by the cancel.
        r.queued.wait_for(guard, std::chrono::milliseconds(kStopRetryMs), [&] { return r.queuedSinceLook; });
    }
}

int TCustomSqlTh::RunningCount()
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    return int(r.workers.size());
}

// Nothing may leave the thread's body (it would end the program), so the worker catches every
// error, whatever its type, where the contract says it is swallowed.
void TCustomSqlTh::run()
{
    const bool connected = Connect();
    FPassword.clear();
    FConnected.set_value(connected);
    if (!connected)
        return; // Create frees the worker
    Execute();
    ReleaseConnection();
    // Freed on the user-interface thread once the thread has ended.
    QMetaObject::invokeMethod(
        registry().hub,
        [this] {
            wait();
            forget(this);
            delete this;
        },
        Qt::QueuedConnection);
    signalQueued();
}

bool TCustomSqlTh::Connect()
{
    try {
        base = std::make_unique<TDbDatabase>();
        FDefaultTransaction = std::make_unique<TDbTransaction>();
        FUpdateTransaction = std::make_unique<TDbTransaction>();
        FDefaultTransaction->SetDefaultDatabase(base.get());
        FUpdateTransaction->SetDefaultDatabase(base.get());
        base->SetDefaultTransaction(FDefaultTransaction.get());
        base->SetDefaultUpdateTransaction(FUpdateTransaction.get());
        base->SetAliasName(FBaseName);
        base->SetDBName(FBaseName);
        base->ConnectParams().UserName = FUserName;
        base->ConnectParams().Password = FPassword;
        base->SetSQLDialect(3);
        base->Open();

        QryResult = std::make_unique<TDbQuery>();
        QryResult->SetDatabase(base.get());
        QryResult->SetGoToFirstRecordOnExecute(true);
        QryResult->SetOptions(QryResult->Options() | qoStartTransaction);
        QryResult->SetTransaction(base->DefaultTransaction());
        QryResult->SetSQL(FSqlSelect);
        return true;
    } catch (...) {
        // The creator hears nothing of a worker that could not connect.
        ReleaseConnection();
        return false;
    }
}

void TCustomSqlTh::CancelStatement()
{
    std::lock_guard guard(FConnectionLock);
    if (base)
        base->CancelOperation();
}

void TCustomSqlTh::ReleaseConnection()
{
    std::lock_guard guard(FConnectionLock);
    QryResult.reset();
    if (base && base->Connected())
        base->Close();
    FDefaultTransaction.reset();
    FUpdateTransaction.reset();
    base.reset();
}

void TCustomSqlTh::Execute()
{
    if (isInterruptionRequested())
        return;
    if (FSqlSelect.trimmed().isEmpty())
        return;
    try {
        QryResult->ExecQuery();
    } catch (...) {
        return; // a statement the server refuses ends the worker without any callback
    }
    const int columns = QryResult->FieldsCount();
    FResultVALUES = QVariantList(columns);
    try {
        while (!QryResult->Eof()) {
            if (isInterruptionRequested())
                return;
            try {
                for (int i = 0; i < columns; ++i) {
                    const TDbField &field = QryResult->Fields(i);
                    FResultVALUES[i] =
                        field.SQLType() == DbSqlType::Blob ? QVariant(field.AsString()) : field.AsVariant();
                }
                Synchronize(FSyncResult, QVariant(FResultVALUES));
            } catch (...) {
                // A row that cannot be read is skipped; the following rows still arrive.
            }
            QryResult->Next();
        }
    } catch (...) {
        return; // a failed fetch ends the worker as a failed execution does
    }
    Synchronize(FQueryFinal, QVariant(0));
}

void TCustomSqlTh::Synchronize(const TSyncSQLValResult &callback, const QVariant &value)
{
    if (!callback.IsSet() || isInterruptionRequested())
        return;
    // Told before the call is queued (the worker blocks once it is): a StopAll that looks
    // too early finds it at its next look.
    signalQueued();
    QMetaObject::invokeMethod(
        registry().hub,
        [this, &callback, &value] {
            if (isInterruptionRequested())
                return; // the program is closing: no callback any more
            try {
                callback(value);
            } catch (...) {
                // Nothing may leave a queued call into the event loop, and an error of one
                // callback must not stop the delivery of the following rows.
            }
        },
        Qt::BlockingQueuedConnection);
}
