/*
 * Wraps one Firebird transaction handle for a TDbDatabase; the object is active only while it owns
 * a TransactionHandle whose tr is set. StartTransaction asks the database's attachment for a new
 * transaction with the read-committed parameter block. handle() gives the live handle to the
 * layer's other classes and starts one on demand. end() commits or rolls back, emitting aboutToEnd
 * before the server call and ended after it. Starting, ending and the retaining calls pass any
 * EDbError to the database's checkLost before rethrowing it, and SetDefaultDatabase and the
 * destructor keep the database's registry of transactions in step.
 */
#include "TDbTransaction.h"

#include "FbCore.h"
#include "TDbDatabase.h"

#include <QCoreApplication>
#include <ibase.h>

using namespace Firebird;
using namespace dbdetail;

TDbTransaction::TDbTransaction(QObject *parent) : QObject(parent) {}

// The handle is rolled back before unregistering. A database already destroyed leaves db_ null
// through QPointer, so there is then nothing to unregister.
TDbTransaction::~TDbTransaction()
{
    // dropHandle(true) swallows an EDbError from the rollback, so that error does not leave the
    // destructor.
    if (Active())
        dropHandle(true);
    if (db_)
        db_->unregisterTransaction(this);
}

void TDbTransaction::SetDefaultDatabase(TDbDatabase *db)
{
    // Setting the same database again does nothing, so it neither throws on an active transaction
    // nor registers twice.
    if (db_ == db)
        return;
    // Checked before unregistering, so a refused change leaves the registration as it was.
    if (Active())
        throw EDbError(
            QCoreApplication::translate("TDbTransaction", "Cannot change the database of an active transaction"));
    if (db_)
        db_->unregisterTransaction(this);
    db_ = db;
    if (db_)
        db_->registerTransaction(this);
}

TDbDatabase *TDbTransaction::DefaultDatabase() const
{
    return db_;
}

bool TDbTransaction::Active() const
{
    // Both are needed: a handle object in tr_ and a live server transaction in its tr.
    return tr_ && tr_->tr;
}

void TDbTransaction::StartTransaction()
{
    if (Active())
        throw EDbError(QCoreApplication::translate("TDbTransaction", "The transaction is already active"));
    if (!db_)
        throw EDbError(QCoreApplication::translate("TDbTransaction", "The transaction has no database"));
    // readCommittedTpb fills len with the block's length; the block and its length go to
    // startTransaction together.
    unsigned len = 0;
    const unsigned char *tpb = readCommittedTpb(len);
    try {
        Attachment &a = db_->attachment();
        // The handle is built locally and moved into tr_ only after startTransaction returns, so a
        // failed start leaves the object inactive.
        auto h = std::make_unique<TransactionHandle>();
        fb(a.lost,
           [&](ThrowStatusWrapper *st) { h->tr = onAttachment(a.att->startTransaction(st, len, tpb), a.lost); });
        tr_ = std::move(h);
    } catch (const EDbError &e) {
        // checkLost lets the database react when the error means the connection dropped; the error
        // is then rethrown unchanged.
        db_->checkLost(e);
        throw;
    }
}

// With autoStart, the first use of an inactive transaction starts it. The reference stays valid
// only until end or dropHandle resets tr_.
TransactionHandle &TDbTransaction::handle(bool autoStart)
{
    if (!Active()) {
        if (!autoStart)
            throw EDbError(QCoreApplication::translate("TDbTransaction", "The transaction is not active"));
        StartTransaction();
    }
    return *tr_;
}

void TDbTransaction::end(bool commit)
{
    if (!Active())
        throw EDbError(QCoreApplication::translate("TDbTransaction", "The transaction is not active"));
    // Emitted before the server call, so listeners still work against the live transaction.
    emit aboutToEnd();
    try {
        if (commit)
            finishRef(tr_->tr, [](ITransaction *t, ThrowStatusWrapper *st) { t->commit(st); });
        else
            finishRef(tr_->tr, [](ITransaction *t, ThrowStatusWrapper *st) { t->rollback(st); });
    } catch (const EDbError &e) {
        if (db_)
            db_->checkLost(e);
        throw;
    }
    // Reached only when commit or rollback returned. When it throws, this line is skipped and
    // ended is not emitted.
    tr_.reset();
    emit ended();
}

void TDbTransaction::Commit()
{
    end(true);
}
void TDbTransaction::Rollback()
{
    end(false);
}

// handle(false) throws when inactive, so this never starts a transaction. No signal is emitted and
// the transaction stays active, so datasets reading in it stay open.
void TDbTransaction::CommitRetaining()
{
    try {
        TransactionHandle &h = handle(false);
        // A handle whose attachment is marked lost fails at once with lostConnectionError, with no
        // server call. That error also goes through checkLost below.
        if (isLost(markOf(h.tr)))
            throw lostConnectionError();
        fb(markOf(h.tr), [&](ThrowStatusWrapper *st) { h.tr->commitRetaining(st); });
    } catch (const EDbError &e) {
        if (db_)
            db_->checkLost(e);
        throw;
    }
}

void TDbTransaction::RollbackRetaining()
{
    try {
        TransactionHandle &h = handle(false);
        if (isLost(markOf(h.tr)))
            throw lostConnectionError();
        fb(markOf(h.tr), [&](ThrowStatusWrapper *st) { h.tr->rollbackRetaining(st); });
    } catch (const EDbError &e) {
        if (db_)
            db_->checkLost(e);
        throw;
    }
}

// Unlike end, this swallows an EDbError from the rollback. It emits ended whenever tr_ existed,
// and returns silently when it did not.
void TDbTransaction::dropHandle(bool rollbackFirst)
{
    if (!tr_)
        return;
    // With rollbackFirst false, or tr already null, the handle is reset with no aboutToEnd and no
    // server call.
    if (rollbackFirst && tr_->tr) {
        emit aboutToEnd();
        try {
            finishRef(tr_->tr, [](ITransaction *t, ThrowStatusWrapper *st) { t->rollback(st); });
        } catch (const EDbError &) {
            // The connection is going away; the server drops the transaction with it.
        }
    }
    // On a lost attachment the handle is abandoned, not released (see dbdetail::LostMark).
    tr_.reset();
    emit ended();
}
