#pragma once

#include "EDbError.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

class TDbTransaction;
class QTimer;

namespace dbdetail {
struct Attachment;
}
struct DpbValues;

// What the connection layer does after reporting a lost connection.
enum TLostConnectAction {
    laTerminateApp, // end the program (through TDbDatabase::TerminateApp)
    laWaitRestore   // retry the connection every WaitForRestoreConnect ms until it succeeds
};

// Values of the attachment that a login sets.
struct TDbConnectParams {
    QString UserName;
    QString Password; // never written to a log or an error text
    QString RoleName;
    QString CharSet; // lc_ctype: "WIN1251", "UTF8", "NONE" or empty (= NONE)
};

// The connection to one database.
// DBName is "host:alias", "host:/path/file.fdb" or a local path.
// All members run on the thread that owns the object.
class TDbDatabase : public QObject {
    Q_OBJECT
public:
    explicit TDbDatabase(QObject *parent = nullptr);
    ~TDbDatabase() override; // closes the connection (active transactions are rolled back)

    // --- settings (take effect at the next connect) ---
    void SetDBName(const QString &name) { dbName_ = name; }
    const QString &DBName() const { return dbName_; }
    void SetAliasName(const QString &name) { aliasName_ = name; } // kept for callers; not used to connect
    const QString &AliasName() const { return aliasName_; }
    void SetLibraryName(const QString &name) { libraryName_ = name; } // kept; the client library is linked
    const QString &LibraryName() const { return libraryName_; }
    void SetSQLDialect(int dialect) { dialect_ = dialect; }
    int SQLDialect() const { return dialect_; }
    // User, password, role, character set.
    TDbConnectParams &ConnectParams() { return params_; }
    const TDbConnectParams &ConnectParams() const { return params_; }
    // Extra lines "name=value" for the connect (user_name, password, lc_ctype, sql_role_name,
    // sql_dialect, force_write, no_reserve override ConnectParams); for CreateDatabase the
    // lines are the creation clauses (PAGE_SIZE n, USER 'u', PASSWORD 'p', ROLE r,
    // DEFAULT CHARACTER SET cs, SET NAMES 'cs').
    QStringList &DBParams() { return dbParams_; }
    const QStringList &DBParams() const { return dbParams_; }
    // Value of a "name=value" line of DBParams (case-insensitive name), empty when absent.
    QString DBParamValue(const QString &name) const;
    // The same value exactly as written after "=", blanks kept (a password).
    QString DBParamText(const QString &name) const;
    // Sets (or adds) the line "name=value" of DBParams.
    void SetDBParamValue(const QString &name, const QString &value);

    void SetDefaultTransaction(TDbTransaction *t) { defaultTransaction_ = t; }
    TDbTransaction *DefaultTransaction() const { return defaultTransaction_; }
    void SetDefaultUpdateTransaction(TDbTransaction *t) { defaultUpdateTransaction_ = t; }
    TDbTransaction *DefaultUpdateTransaction() const { return defaultUpdateTransaction_; }

    // --- connection ---
    // Attaches; throws EDbError with the server's message (a wrong password gives the
    // server's text containing "login").
    void Open();
    // Detaches: datasets on this connection are closed, active transactions rolled back.
    // Never throws; a lost attachment is just released.
    void Close();
    bool Connected() const;
    void SetConnected(bool on) { on ? Open() : Close(); }

    // Creates the database DBName from the clauses in DBParams (see DBParams) and stays
    // attached to it. ConnectParams give the user, password and role when no clause does.
    void CreateDatabase();
    // Drops the attached database; the connection is closed afterwards.
    void DropDatabase();
    // True when the server keeps its metadata in UTF8 (Firebird 2.5 and later), so DDL text
    // sent on an attachment without a character set is not converted.
    bool NeedUTFEncodeDDL() const;
    // The attachment's character set as the server reports it (0 = NONE, 4 = UTF8, 52 = WIN1251).
    int AttachmentCharSetId() const;

    // Asks the server to end the statement this connection runs now, from another thread:
    // the call running it (an execute or a fetch) fails at once with the server's "operation
    // was cancelled" error, and the connection stays usable. The one call of the class that
    // may come from another thread than the connection's; the caller keeps the connection from
    // being opened or closed meanwhile. False when nothing was asked (not connected, or
    // the client refused); never throws.
    bool CancelOperation() noexcept;

    // --- statement helpers (each in a short transaction of its own unless one is given) ---
    // Runs one statement, commits, returns true; on any error rolls back and returns false.
    // Never throws. Nothing is left open.
    bool Execute(const QString &sql);
    bool Execute(const QString &sql, const QVariantList &params);
    // Column `column` (0-based) of the first row; a null QVariant when there is no row.
    // Runs in `transaction` when given (not committed), else in a short transaction
    // committed on success. Errors throw EDbError.
    QVariant QueryValue(const QString &sql, int column, TDbTransaction *transaction = nullptr);
    QVariant QueryValue(const QString &sql, int column, const QVariantList &params,
                        TDbTransaction *transaction = nullptr);
    // The first row as values from index 0; empty when there is no row. As QueryValue.
    QVariantList QueryValues(const QString &sql, TDbTransaction *transaction = nullptr);
    QVariantList QueryValues(const QString &sql, const QVariantList &params, TDbTransaction *transaction = nullptr);
    // Column `column` of the first row as text; empty for no row or NULL. Errors throw.
    QString QueryValueAsStr(const QString &sql, int column = 0);
    QString QueryValueAsStr(const QString &sql, int column, const QVariantList &params);
    // Next value of the generator `name` advanced by `step` (own committed transaction).
    qint64 Gen_Id(const QString &generatorName, qint64 step = 1);

    // --- lost connection ---
    // Called once when an operation finds the attachment gone (network error, shutdown,
    // attachment killed). `action` comes in as laTerminateApp; the hook may change it.
    // Without a hook the connection is only marked lost.
    std::function<void(TDbDatabase &db, const EDbError &error, TLostConnectAction &action)> OnLostConnect;
    // Called once the connection is back after laWaitRestore.
    std::function<void(TDbDatabase &db)> AfterRestoreConnect;
    // Ends the program on laTerminateApp; defaults to QCoreApplication::quit(). Tests replace it.
    std::function<void()> TerminateApp;
    // Interval of the reconnect attempts in milliseconds (5000 by default).
    void SetWaitForRestoreConnect(int ms) { waitForRestore_ = ms; }
    int WaitForRestoreConnect() const { return waitForRestore_; }
    // True from the detection of a lost connection until it is restored or closed.
    bool ConnectionLost() const { return lost_; }

    // --- for the layer's own classes ---
    // The live attachment; throws EDbError when not connected.
    dbdetail::Attachment &attachment() const;
    // Reports an error raised by an operation on this connection: when it means a lost
    // attachment, or the attachment turns out dead after an error of another kind, runs
    // the lost-connection procedure (once). Errors that came with a loss the question told
    // of are marked Reported. Always returns normally.
    void checkLost(const EDbError &error);

signals:
    void afterConnect();
    // Emitted before the attachment goes away (Close, drop, or found lost): datasets close.
    void beforeDisconnect();

private:
    void attach(bool create, const DpbValues &values);
    // True when the attachment is dead (one round trip unless already known).
    bool attachmentGone();
    void restoreAttempt();
    void registerTransaction(TDbTransaction *t);
    void unregisterTransaction(TDbTransaction *t);
    friend class TDbTransaction;

    QString dbName_, aliasName_, libraryName_;
    int dialect_ = 3;
    TDbConnectParams params_;
    QStringList dbParams_;
    TDbTransaction *defaultTransaction_ = nullptr;
    TDbTransaction *defaultUpdateTransaction_ = nullptr;
    std::unique_ptr<dbdetail::Attachment> att_;
    QList<TDbTransaction *> transactions_;
    QList<TDbTransaction *> activeAtLoss_;
    int waitForRestore_ = 5000;
    bool lost_ = false;
    QTimer *restoreTimer_ = nullptr;
};
