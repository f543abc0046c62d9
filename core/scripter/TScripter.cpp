#include "TScripter.h"

#include "ScripterOperands.h"

#include "EDbError.h"
#include "TDbDatabase.h"
#include "TDbQuery.h"
#include "TDbTransaction.h"

#include <QScopedValueRollback>

#include <exception>

TScripter::TScripter(QObject *owner) : QObject(owner), parser_(std::make_unique<TScriptParser>())
{
    internalTransaction_ = new TDbTransaction(this);
    query_ = new TDbQuery(this);
    query_->SetTransaction(internalTransaction_);
}

TScripter::~TScripter()
{
    // The watches must not fire while the children go: this object is half destroyed then.
    disconnect(databaseWatch_);
    disconnect(transactionWatch_);
    closeBlobFile();
    // The query before its transaction, the transaction (rolled back when active) before a
    // database of our own.
    delete query_;
    delete internalTransaction_;
    if (ownDatabase_)
        delete database_;
}

// --- settings ---

void TScripter::SetScript(const QStringList &lines)
{
    ClearPrepared();
    script_ = lines;
}

void TScripter::SetScriptLine(int index, const QString &line)
{
    if (index < 0 || index >= script_.size())
        throw EScripterError(QStringLiteral("Script line %1 doesn't exist").arg(index));
    ClearPrepared();
    script_[index] = line;
}

TDbTransaction *TScripter::GetCurrentTransaction() const
{
    return transaction_ ? transaction_ : internalTransaction_;
}

void TScripter::SetDatabase(TDbDatabase *db)
{
    if (db == database_)
        return;
    TDbTransaction *current = GetCurrentTransaction();
    if (current->Active())
        current->Commit();
    TDbDatabase *released = ownDatabase_ ? database_ : nullptr;
    ownDatabase_ = false;
    disconnect(databaseWatch_);
    database_ = db;
    if (db)
        databaseWatch_ = connect(db, &QObject::destroyed, this, &TScripter::onDatabaseDestroyed);
    internalTransaction_->SetDefaultDatabase(db);
    if (transaction_)
        transaction_->SetDefaultDatabase(db);
    query_->SetDatabase(db);
    query_->SetTransaction(GetCurrentTransaction());
    delete released;
}

void TScripter::SetTransaction(TDbTransaction *t)
{
    if (t == transaction_)
        return;
    disconnect(transactionWatch_);
    transaction_ = t;
    if (t) {
        transactionWatch_ = connect(t, &QObject::destroyed, this, &TScripter::onTransactionDestroyed);
        // A transaction already bound to its connection keeps it while the runner has none.
        if (database_)
            t->SetDefaultDatabase(database_);
    }
    query_->SetTransaction(GetCurrentTransaction());
}

void TScripter::onDatabaseDestroyed(QObject *)
{
    database_ = nullptr;
    ownDatabase_ = false;
    databaseWatch_ = {};
    internalTransaction_->SetDefaultDatabase(nullptr);
    if (transaction_)
        transaction_->SetDefaultDatabase(nullptr);
    query_->SetDatabase(nullptr);
}

void TScripter::onTransactionDestroyed(QObject *)
{
    transaction_ = nullptr;
    transactionWatch_ = {};
    query_->SetTransaction(internalTransaction_);
}

// --- parsing ---

void TScripter::ClearPrepared()
{
    scriptMap_.clear();
    // Outside a run the parse's copy of the lines goes too, and the map's room (a long
    // script's map takes tens of megabytes): nothing reads either before the next parse. A
    // handler that changes the script during a run leaves them to the directive under way.
    if (runDepth_ == 0) {
        parser_->SetScript({});
        TScriptMap().swap(scriptMap_);
    }
    prepared_ = false;
}

void TScripter::Parse(QChar Terminator)
{
    clientLibrary_ = QStringLiteral("gds32.dll");
    QChar terminator = Terminator;
    try {
        parser_->ParseScript(script_, terminator, scriptMap_, true);
    } catch (...) {
        ClearPrepared();
        throw;
    }
    prepared_ = true;
    makeConnectInScript_ = parser_->MakeConnectInScript();
}

TStatementDesc *TScripter::GetStatement(int StmtNo, QStringList &Text)
{
    if (StmtNo < 1 || StmtNo > StatementsCount())
        throw EScripterError(QStringLiteral("Statement №%1 don't exist").arg(StmtNo));
    TStatementDesc &desc = scriptMap_[std::size_t(StmtNo - 1)];
    Text = TScriptParser::StatementText(lines(), desc);
    return &desc;
}

// --- running ---

void TScripter::ExecuteScript(int FromStmt)
{
    const QScopedValueRollback<int> running(runDepth_, runDepth_ + 1);
    paused_ = false;
    if (!prepared_)
        Parse(';');
    sqlDialect_ = 3;
    connectCharSet_.clear();

    std::exception_ptr failure;
    try {
        QStringList text;
        for (int n = FromStmt; n <= StatementsCount(); ++n) {
            if (paused_) {
                stopStatementNo_ = n;
                break;
            }
            // A copy: a handler that edits Script empties the map under us.
            TStatementDesc desc = *GetStatement(n, text);
            if (!applyBatchRules(text, desc, n, desc.smdBegin.Y + 1))
                ExecuteStatement(text, &desc, n - 1, &text, -1);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    finishRun(failure, false);
}

void TScripter::finishRun(std::exception_ptr failure, bool noReserve)
{
    try {
        restoreForceWrite(noReserve);
        if (ownDatabase_) {
            TDbTransaction *current = GetCurrentTransaction();
            if (current->Active())
                current->Commit();
            SetDatabase(nullptr);
        }
        closeBlobFile();
    } catch (...) {
        // The run's own failure is the one to report; a clean-up error after it is secondary.
        if (!failure)
            throw;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TScripter::restoreForceWrite(bool noReserve)
{
    // A database disconnected or dropped by the script stays so.
    if (!restoreForceWrite_ || !database_ || !database_->Connected())
        return;
    database_->Close();
    database_->SetDBParamValue(QStringLiteral("force_write"), QStringLiteral("1"));
    if (noReserve)
        database_->SetDBParamValue(QStringLiteral("no_reserve"), QStringLiteral("0"));
    database_->Open();
}

void TScripter::ExecuteStatement(const QStringList &StmtTxt, TStatementDesc *stmt, int StmtNo,
                                 const QStringList *TmpSQL, int LineInFile)
{
    if (!stmt)
        return;
    TStatementDesc &desc = *stmt;
    const QStringList &sql = TmpSQL ? *TmpSQL : StmtTxt;
    const int line = LineInFile != -1 ? LineInFile : desc.smdBegin.Y + 1;
    if (BeforeStatementExecute)
        BeforeStatementExecute(this, line, StmtNo + 1, desc, &StmtTxt);

    switch (desc.smtType) {
    case sConnect:
        ensureDatabase();
        try {
            doConnect(desc);
        } catch (const EDbError &e) {
            bool doRollBack = false;
            if (!routeError(e, desc, StmtNo, sql, doRollBack))
                throw;
        }
        break;
    case sCreateDatabase:
        doCreateDatabase(desc, StmtNo, sql);
        break;
    case sCommit:
        doCommit(desc, StmtNo, sql);
        break;
    case sDisconnect:
        requireDatabase("DISCONNECT").Close();
        break;
    case sReconnect:
        doReconnect();
        break;
    case sDropDatabase:
        requireDatabase("DROP DATABASE").DropDatabase();
        break;
    case sRollBack:
        if (GetCurrentTransaction()->Active())
            GetCurrentTransaction()->Rollback();
        break;
    case sSet:
        doSet(desc);
        break;
    case sDescribe:
        doDescribe(desc);
        break;
    case sRunFromFile:
        ExecuteFromFile(Operands(*parser_, lines(), desc).Text(1), ';');
        break;
    default:
        executeSql(StmtTxt, desc, StmtNo, sql, line);
        break;
    }
}

void TScripter::executeSql(const QStringList &stmtTxt, TStatementDesc &desc, int stmtNo, const QStringList &sql,
                           int line)
{
    query_->SetSQL(sql);
    try {
        TDbTransaction *current = GetCurrentTransaction();
        if (!current->Active())
            current->StartTransaction();
        if (!blobFileName_.isEmpty() && query_->ParamCount() > 0)
            fillBlobParams();
        const bool oneCall = query_->ParamCount() == 0 && goesInOneCall(desc, sql);
        if (oneCall)
            query_->ExecImmediate();
        else
            query_->ExecQuery();
        if (AfterStatementExecute)
            AfterStatementExecute(this, line, stmtNo + 1, desc, &stmtTxt);
        // A statement sent in one call is DDL only when its kind says so (see goesInOneCall).
        if (autoDDL_ && !oneCall && query_->SQLKind() == skDDL)
            query_->Transaction()->Commit();
    } catch (const EDbError &e) {
        bool doRollBack = true;
        if (!routeError(e, desc, stmtNo, sql, doRollBack))
            throw;
        if (doRollBack)
            GetCurrentTransaction()->Rollback();
    }
}

bool TScripter::goesInOneCall(const TStatementDesc &desc, const QStringList &sql) const
{
    // INSERT, UPDATE, DELETE, MERGE and EXECUTE PROCEDURE: the server never counts them as
    // DDL, and a value they return is not wanted (the server drops it). RETURNING stays
    // prepared, so that more than one row returned fails as ever; EXECUTE BLOCK too, since
    // one declaring RETURNS is refused unless prepared. Statements of the DDL kinds go in one
    // call only while no commit hangs on the server's own word on the kind.
    switch (desc.smtType) {
    case sDML: {
        if (desc.objType == otBlock || sql.isEmpty())
            return false;
        const QString &first = sql.first();
        int column = 1;
        while (column <= first.size() && (first.at(column - 1) == ' ' || first.at(column - 1) == '\t'))
            ++column;
        if (!TScriptParser::IsKeywordAt(QLatin1String("INSERT"), first, column) &&
            !TScriptParser::IsKeywordAt(QLatin1String("UPDATE"), first, column) &&
            !TScriptParser::IsKeywordAt(QLatin1String("DELETE"), first, column) &&
            !TScriptParser::IsKeywordAt(QLatin1String("MERGE"), first, column) &&
            !TScriptParser::IsKeywordAt(QLatin1String("EXECUTE"), first, column))
            return false;
        for (const QString &line : sql)
            if (line.contains(QLatin1String("RETURNING"), Qt::CaseInsensitive))
                return false;
        return true;
    }
    case sCreate:
    case sAlter:
    case sRecreate:
    case sDrop:
    case sComment:
    case sGrant:
    case sDeclare:
        return !autoDDL_;
    default:
        return false;
    }
}

bool TScripter::routeError(const EDbError &e, const TStatementDesc &desc, int stmtNo, const QStringList &sql,
                           bool &doRollBack)
{
    if (!OnExecuteError)
        return false;
    paused_ = true;
    OnExecuteError(this, stmtNo + 1, desc.smdBegin.Y + 1 + lineBase_, sql, e.SQLCode(), e.Message(), doRollBack,
                   paused_);
    return true;
}

void TScripter::DiscardBatch()
{
    batchCollect_ = false;
    batchTexts_.clear();
}

bool TScripter::applyBatchRules(const QStringList &stmtTxt, TStatementDesc &desc, int stmtNo, int line)
{
    if (desc.smtType == sBatchStart) {
        batchCollect_ = true;
        batchTexts_.clear();
        return true;
    }
    if (desc.smtType == sBatchExecute) {
        batchCollect_ = false;
        TDbTransaction *current = GetCurrentTransaction();
        if (!current->Active())
            current->StartTransaction();
        if (BeforeStatementExecute)
            BeforeStatementExecute(this, line, stmtNo, desc, nullptr);
        // Taken out first: a batch that fails is not run again by a later BATCH EXECUTE.
        const QStringList texts = std::exchange(batchTexts_, {});
        query_->ExecuteAsBatch(texts);
        return true;
    }
    if (batchCollect_) {
        batchTexts_ << stmtTxt.join('\n') + '\n';
        return true;
    }
    return false;
}
