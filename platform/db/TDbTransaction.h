#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class TDbDatabase;

namespace dbdetail {
struct TransactionHandle;
}

// What happens to a transaction still active when it is destroyed or its connection closes.
enum TDbTransactionAction { TARollback, TACommit };

// A transaction on one connection, started with the parameter block
// write + nowait + read_committed + rec_version: each statement sees the latest committed
// data and a lock conflict fails at once instead of waiting.
// Active is derived from the handle: only StartTransaction, Commit, CommitRetaining and
// Rollback change it (and a lost or closed connection, which drops it).
class TDbTransaction : public QObject {
    Q_OBJECT
public:
    explicit TDbTransaction(QObject *parent = nullptr);
    ~TDbTransaction() override; // an active transaction is rolled back

    void SetDefaultDatabase(TDbDatabase *db);
    TDbDatabase *DefaultDatabase() const;
    // Kept for callers; on destruction an active transaction is always rolled back.
    void SetTimeoutAction(TDbTransactionAction a) { timeoutAction_ = a; }
    TDbTransactionAction TimeoutAction() const { return timeoutAction_; }

    bool Active() const;
    // Starts; EDbError when already active or the connection is not open.
    void StartTransaction();
    // Full commit: the transaction ends. Datasets that read in it are closed, except
    // those with cached updates (they keep their rows). EDbError when not active.
    void Commit();
    // Commits and keeps the transaction (and the datasets reading in it) open.
    void CommitRetaining();
    // Full rollback: ends, closing the reading datasets as Commit does.
    void Rollback();
    // Rolls back and keeps the transaction open.
    void RollbackRetaining();

    // --- for the layer's own classes ---
    // The live handle; starts the transaction when `autoStart` and it is not active,
    // else EDbError when inactive.
    dbdetail::TransactionHandle &handle(bool autoStart);
    // The connection is gone or closing: drop the handle (no server call when lost).
    void dropHandle(bool rollbackFirst);

signals:
    // Before a full commit or rollback (cursors close, cached datasets load their blobs).
    void aboutToEnd();
    // After a full commit or rollback succeeded, or the handle was dropped.
    void ended();

private:
    friend class TDbDatabase;
    void end(bool commit);
    QPointer<TDbDatabase> db_;
    std::unique_ptr<dbdetail::TransactionHandle> tr_;
    TDbTransactionAction timeoutAction_ = TARollback;
};
