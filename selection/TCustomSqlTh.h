#pragma once

#include "TSyncSQLValResult.h"

#include <QString>
#include <QThread>
#include <QVariant>

#include <future>
#include <memory>
#include <mutex>

class TDbDatabase;
class TDbQuery;
class TDbTransaction;

// Runs one SELECT in a background thread on a connection of its own and hands every result
// row to the user-interface thread.
//
// Contract:
// - Create connects (user, password, dialect 3, no character set, no role) and sets up the
//   statement before it returns; when that fails nothing runs, no callback is ever called and
//   the error is not passed on. The statement itself is checked by the server only when it
//   runs.
// - Every row goes to OnResult as a QVariantList indexed from 0 (BLOB columns as text), then
//   OnQueryFinal gets the integer 0. Both run on the user-interface thread, and the worker
//   waits for each to return before it reads on. An error raised by a callback (or while a row
//   is read) is swallowed and delivery goes on. An error executing the statement ends the
//   worker without any callback.
// - The connection, its transactions and the statement are created, used and freed on the
//   worker's own thread. The worker frees itself after it ends (on the user-interface thread's
//   event loop), so no one holds on to it.
// - Closing the program stops and joins every running worker: StopAll runs when the
//   application's event loop ends (aboutToQuit) and again when the application object is
//   destroyed. A program that ends without either (std::exit) calls it itself first. A stop
//   cancels the statement a worker is running on the server, so it does not wait for a long
//   query to finish.
class TCustomSqlTh : public QThread {
    Q_OBJECT
public:
    // Starts a worker for `sqltext` on the database `basename` ("host:alias" or
    // "host:/path/file.fdb"). Call on the user-interface thread, with the application object
    // alive. Returns true when the worker connected and runs; false when construction failed
    // (nothing runs then).
    static bool Create(const QString &basename, const QString &username, const QString &password,
                       const QString &sqltext, const TSyncSQLValResult &OnResult,
                       const TSyncSQLValResult &OnQueryFinal);

    // Asks every running worker to stop, cancels the statements they run on the server, and
    // waits until all of them have ended and are freed; the workers signal each step, and
    // the cancel is sent again every kStopRetryMs while one still runs (a cancel that came
    // just before its statement started finds nothing to cancel). No callback runs once it
    // has been called. User-interface thread only, never from inside
    // a worker's callback (that worker waits for the callback, so it could not be joined).
    static void StopAll();
    // Workers started and not yet freed.
    static int RunningCount();
    static constexpr int kStopRetryMs = 100;

    // The current row; meaningful only inside the OnResult callback.
    const QVariantList &ResultValues() const { return FResultVALUES; }

    ~TCustomSqlTh() override;

protected:
    void run() override;

private:
    TCustomSqlTh(const QString &basename, const QString &username, const QString &password, const QString &sqltext,
                 const TSyncSQLValResult &OnResult, const TSyncSQLValResult &OnQueryFinal);

    bool Connect();
    void Execute();
    void ReleaseConnection();
    // Cancels the statement running on the worker's connection, from the user-interface thread.
    void CancelStatement();
    // Calls `callback` with `value` on the user-interface thread and waits for it.
    void Synchronize(const TSyncSQLValResult &callback, const QVariant &value);

    std::unique_ptr<TDbDatabase> base;
    std::unique_ptr<TDbQuery> QryResult;
    QString FSqlSelect;
    QVariantList FResultVALUES;
    TSyncSQLValResult FSyncResult;
    TSyncSQLValResult FQueryFinal;
    std::unique_ptr<TDbTransaction> FDefaultTransaction;
    std::unique_ptr<TDbTransaction> FUpdateTransaction;

    // Connection settings, used on the worker thread by Connect.
    QString FBaseName, FUserName, FPassword;
    // Whether Connect succeeded, for Create waiting on the worker thread.
    std::promise<bool> FConnected;
    // Keeps the connection from going away while StopAll cancels its statement.
    std::mutex FConnectionLock;
};
