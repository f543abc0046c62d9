#pragma once

#include "TScriptParser.h"

#include <QFile>
#include <QObject>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

class EDbError;
class TDbDatabase;
class TDbQuery;
class TDbTransaction;

// A failure of the script runner itself (not of the server): a missing statement, an
// unsupported directive operand, an unreadable INPUT or blob file.
class EScripterError : public std::runtime_error {
public:
    explicit EScripterError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Before and after one statement. Line is 1-based; StatementNo is 1-based. Statement is the
// statement's text without its terminator, or nullptr when there is none (BATCH EXECUTE).
using TOnStatementExecute =
    std::function<void(QObject *Sender, int Line, int StatementNo, TStatementDesc &Desc, const QStringList *Statement)>;

// A statement failed with a database error. Line is the statement's first line in the text
// being run; Msg is the server's message. doRollBack asks for a rollback of the current
// transaction afterwards; Stop (the runner's Paused flag, coming in True) ends the run
// before the next statement when left True.
using TOnSQLScriptExecError =
    std::function<void(QObject *Sender, int StatementNo, int Line, const QStringList &Statement, int SQLCode,
                       const QString &Msg, bool &doRollBack, bool &Stop)>;

// Runs an SQL script statement by statement on a Firebird database. SQL statements go to the
// server through the runner's query in the current transaction; SET, CONNECT, CREATE/DROP
// DATABASE, DISCONNECT, RECONNECT, COMMIT, ROLLBACK, DESCRIBE, INPUT and BATCH are carried
// out by the runner itself. Runs synchronously on the calling thread.
//
// BeforeStatementExecute fires for every statement carried out, directives included;
// AfterStatementExecute only after an SQL statement the server executed without error.
// EDbError of SQL statements (the after-statement handler and the AUTODDL commit included),
// of CONNECT, of the creation of CREATE DATABASE and of COMMIT go to OnExecuteError and never
// leave ExecuteScript; without a handler they leave it unchanged, nothing rolled back.
// Everything else leaves ExecuteScript as an exception: EScriptParseError from the parse
// (nothing has run then), EScripterError from the directives and files, EDbError of the
// other directives, and whatever the handlers throw.
class TScripter : public QObject {
    Q_OBJECT
public:
    explicit TScripter(QObject *owner = nullptr);
    ~TScripter() override;

    // --- settings ---
    // The script, one line per entry. Every change drops the parse.
    const QStringList &Script() const { return script_; }
    void SetScript(const QStringList &lines);
    void SetScriptLine(int index, const QString &line);
    void ClearScript() { SetScript({}); }

    // The connection statements run on; CONNECT and CREATE DATABASE create one owned by the
    // runner when none is assigned (released at the end of that run).
    TDbDatabase *Database() const { return database_; }
    void SetDatabase(TDbDatabase *db);
    // The external transaction; nullptr means the runner's internal one is used.
    TDbTransaction *Transaction() const { return transaction_; }
    void SetTransaction(TDbTransaction *t);
    // The transaction statements run in: the external one when assigned, else the internal one.
    TDbTransaction *GetCurrentTransaction() const;

    // Commit after every SQL statement the server reports as DDL (default True).
    // SET AUTODDL changes it, and the change lasts beyond the run.
    bool AutoDDL() const { return autoDDL_; }
    void SetAutoDDL(bool on) { autoDDL_ = on; }

    TOnSQLScriptExecError OnExecuteError;
    TOnStatementExecute BeforeStatementExecute;
    TOnStatementExecute AfterStatementExecute;

    // --- state ---
    bool Prepared() const { return prepared_; }
    int StopStatementNo() const { return stopStatementNo_; }
    TDbQuery *Query() const { return query_; }
    bool MakeConnectInScript() const { return makeConnectInScript_; }
    // The stop request: the very flag OnExecuteError receives as Stop.
    bool Paused() const { return paused_; }
    void SetPaused(bool on) { paused_ = on; }
    // A BATCH START whose BATCH EXECUTE has not come yet: later statements are collected.
    bool BatchPending() const { return batchCollect_; }
    // Ends collect mode and forgets the collected statements (none of them was sent).
    void DiscardBatch();
    // Lines of the file last opened by ExecuteFromFile (an empty file counts 1).
    int LineCountInCurrentFile() const { return lineCountInFile_; }

    // --- operations ---
    // Runs statements FromStmt (1-based, at least 1) to the last, parsing Script first when
    // not Prepared.
    void ExecuteScript(int FromStmt = 1);
    // Carries out one statement. StmtTxt is what the events receive; TmpSQL the lines that
    // become the query's text (StmtTxt when nullptr); StmtNo is 0-based; LineInFile the line
    // reported to the statement events, -1 for the statement's own first line.
    void ExecuteStatement(const QStringList &StmtTxt, TStatementDesc *stmt, int StmtNo, const QStringList *TmpSQL,
                          int LineInFile);
    // Copies the text of statement StmtNo (1-based) into Text and returns its descriptor.
    TStatementDesc *GetStatement(int StmtNo, QStringList &Text);
    void Parse(QChar Terminator);
    int StatementsCount() const { return int(scriptMap_.size()); }
    void ClearPrepared();
    // Runs a script file (UTF-8, or Windows-1251 when it is no valid UTF-8) line by line, starting with Terminator
    // (INPUT uses ';'): every statement closed by a line runs at once, in order, also several on one line; the last
    // statement of the file needs no terminator. Statements are numbered within the file (SET TERM not counted); the
    // statement events get the file line on which the statement's terminator stands, OnExecuteError the file line of
    // its first line. A stop request ends the file and, since Paused stays set, the script that ran INPUT.
    void ExecuteFromFile(const QString &FileName, QChar Terminator);

private:
    class Operands;

    void finishRun(std::exception_ptr failure, bool noReserve);
    void runFile(const QString &fileName, const QStringList &fileLines, QStringList &buffer, QChar terminator);
    // Adds to the buffer the file lines from `fileLine` on that would run nothing and leave it
    // ending as it does (open or not, `doneInBuffer` statements closed); returns how many.
    int takeQuietLines(const QStringList &fileLines, int fileLine, QStringList &buffer, QChar terminator, bool open,
                       int doneInBuffer);
    // The SQL branch: the statement goes to the server.
    void executeSql(const QStringList &stmtTxt, TStatementDesc &desc, int stmtNo, const QStringList &sql, int line);
    // The statement binds nothing and returns nothing, and its kind is known without asking
    // the server: it can be prepared and executed in one round trip.
    bool goesInOneCall(const TStatementDesc &desc, const QStringList &sql) const;
    // Hands a database error to OnExecuteError; false when no handler is assigned.
    bool routeError(const EDbError &e, const TStatementDesc &desc, int stmtNo, const QStringList &sql,
                    bool &doRollBack);
    // BATCH START, BATCH EXECUTE and collecting; true when the statement was taken by them.
    bool applyBatchRules(const QStringList &stmtTxt, TStatementDesc &desc, int stmtNo, int line);
    void fillBlobParams();
    QByteArray readBlobRange(const QString &paramName, quint64 offset, quint64 size);
    void closeBlobFile();

    void doSet(const TStatementDesc &desc);
    void doConnect(const TStatementDesc &desc);
    void doCreateDatabase(const TStatementDesc &desc, int stmtNo, const QStringList &sql);
    void doReconnect();
    void doCommit(const TStatementDesc &desc, int stmtNo, const QStringList &sql);
    void doDescribe(const TStatementDesc &desc);
    void applyConnectionClauses(const Operands &ops, int first);
    void ensureDatabase();
    TDbDatabase &requireDatabase(const char *directive) const;
    void restoreForceWrite(bool noReserve);

    // The lines statement texts and operands are read from: Script, or an INPUT file's buffer.
    const QStringList &lines() const { return *lines_; }
    void onDatabaseDestroyed(QObject *);
    void onTransactionDestroyed(QObject *);

    QStringList script_;
    const QStringList *lines_ = &script_;
    // File lines before the first line of lines_ (an INPUT file's buffer), for error lines.
    int lineBase_ = 0;
    std::unique_ptr<TScriptParser> parser_;
    TScriptMap scriptMap_;
    TDbDatabase *database_ = nullptr;
    TDbTransaction *transaction_ = nullptr;
    TDbTransaction *internalTransaction_ = nullptr;
    TDbQuery *query_ = nullptr;
    QMetaObject::Connection databaseWatch_, transactionWatch_;

    bool autoDDL_ = true;
    bool prepared_ = false;
    bool paused_ = false;
    bool makeConnectInScript_ = false;
    int stopStatementNo_ = 0;
    int runDepth_ = 0; // ExecuteScript and ExecuteFromFile under way

    // Directive state.
    int sqlDialect_ = 3;
    QString connectCharSet_;
    QString clientLibrary_;
    QString blobFileName_;
    std::unique_ptr<QFile> blobFile_;
    bool ownDatabase_ = false;
    bool restoreForceWrite_ = false;
    bool batchCollect_ = false;
    QStringList batchTexts_;
    int lineCountInFile_ = 0;
};
