// The statements the runner carries out itself instead of sending them to the server.

#include "TScripter.h"

#include "ScripterOperands.h"

#include "EDbError.h"
#include "TDbDatabase.h"
#include "TDbQuery.h"
#include "TDbTransaction.h"

// --- operands ---

TStmtCoord TScripter::Operands::Pos(int n) const
{
    while (int(found_.size()) < n && !exhausted_) {
        const TStmtCoord from = found_.empty() ? desc_.smdBegin : found_.back();
        const TStmtCoord next = parser_.NextTokenPos(from, desc_.smdEnd);
        if (next.X == 0)
            exhausted_ = true;
        else
            found_.push_back(next);
    }
    return n >= 1 && n <= int(found_.size()) ? found_[std::size_t(n - 1)] : TStmtCoord{};
}

QString TScripter::Operands::Text(int n) const
{
    const TStmtCoord p = Pos(n);
    return p.X == 0 ? QString() : parser_.GetTokenAt(p, true);
}

bool TScripter::Operands::Is(int n, const char *word) const
{
    const TStmtCoord p = Pos(n);
    return p.X != 0 && TScriptParser::IsKeywordAt(QLatin1String(word), lines_.at(p.Y), p.X);
}

QStringList TScripter::Operands::TextFrom(int n) const
{
    const TStmtCoord p = Pos(n);
    return TScriptParser::TextBetween(lines_, p, desc_.smdEnd);
}

// --- SET ---

void TScripter::doSet(const TStatementDesc &desc)
{
    const Operands ops(*parser_, lines(), desc);
    if (ops.Is(1, "AUTODDL")) {
        if (ops.Is(2, "ON"))
            autoDDL_ = true;
        else if (ops.Is(2, "OFF"))
            autoDDL_ = false;
    } else if (ops.Is(1, "SQL")) {
        if (ops.Is(2, "DIALECT") && ops.Has(3)) {
            const QString value = ops.Text(3);
            bool ok = false;
            const int dialect = value.toInt(&ok);
            if (!ok)
                throw EScripterError(QStringLiteral("'%1' is not a valid integer value").arg(value));
            sqlDialect_ = dialect;
        }
    } else if (ops.Is(1, "CLIENTLIB")) {
        // Only remembered and handed to the connection: the client library is the one linked in.
        if (ops.Has(2))
            clientLibrary_ = ops.Text(2);
    } else if (ops.Is(1, "BLOBFILE")) {
        if (ops.Has(2)) {
            closeBlobFile();
            blobFileName_ = ops.Text(2);
        }
    }
}

// --- connection statements ---

TDbDatabase &TScripter::requireDatabase(const char *directive) const
{
    if (!database_)
        throw EScripterError(
            QStringLiteral("%1 needs a database: the script runner has none").arg(QLatin1String(directive)));
    return *database_;
}

void TScripter::ensureDatabase()
{
    if (database_)
        return;
    SetDatabase(new TDbDatabase(this));
    ownDatabase_ = true;
}

void TScripter::applyConnectionClauses(const Operands &ops, int first)
{
    TDbDatabase &db = requireDatabase("CONNECT");
    db.Close();
    db.DBParams().clear();
    TDbConnectParams &params = db.ConnectParams();
    for (int n = first; ops.Has(n);) {
        if (ops.Is(n, "USER")) {
            params.UserName = ops.Text(n + 1);
            n += 2;
        } else if (ops.Is(n, "PASSWORD")) {
            params.Password = ops.Text(n + 1);
            n += 2;
        } else if (ops.Is(n, "ROLE")) {
            params.RoleName = ops.Text(n + 1);
            n += 2;
        } else if (ops.Is(n, "SET") && ops.Is(n + 1, "CHARACTER")) {
            params.CharSet = ops.Text(n + 2);
            n += 3;
        } else {
            ++n;
        }
    }
    db.SetSQLDialect(sqlDialect_);
    db.SetLibraryName(clientLibrary_);
    // The runner's connection character set wins over the statement's: it is always empty.
    params.CharSet = connectCharSet_;
}

void TScripter::doConnect(const TStatementDesc &desc)
{
    const Operands ops(*parser_, lines(), desc);
    TDbDatabase &db = *database_;
    if (db.Connected())
        db.Close();
    db.SetDBName(ops.Text(1));
    applyConnectionClauses(ops, 2);
    db.Open();
}

void TScripter::doCreateDatabase(const TStatementDesc &desc, int stmtNo, const QStringList &sql)
{
    ensureDatabase();
    const Operands ops(*parser_, lines(), desc);
    int fileOperand = 1;
    while (ops.Has(fileOperand) && !ops.Is(fileOperand, "DATABASE"))
        ++fileOperand;
    ++fileOperand;
    TDbDatabase &db = *database_;
    if (db.Connected())
        db.Close();
    db.SetDBName(ops.Text(fileOperand));
    db.DBParams() = ops.TextFrom(fileOperand + 1);
    db.SetSQLDialect(sqlDialect_);
    try {
        db.CreateDatabase();
        // DDL on an attachment without character set goes to a UTF8 metadata server
        // unconverted; the new database is reattached with the statement's own clauses and
        // without forced writes until the end of the run.
        if (db.NeedUTFEncodeDDL() && db.AttachmentCharSetId() == 0) {
            db.Close();
            applyConnectionClauses(ops, fileOperand + 1);
            db.DBParams() << QStringLiteral("force_write=0");
            restoreForceWrite_ = true;
            db.Open();
        }
    } catch (const EDbError &e) {
        bool doRollBack = false;
        if (!routeError(e, desc, stmtNo, sql, doRollBack))
            throw;
    }
}

void TScripter::doReconnect()
{
    TDbDatabase &db = requireDatabase("RECONNECT");
    TDbTransaction *current = GetCurrentTransaction();
    if (current->Active())
        current->Commit();
    db.Close();
    db.Open();
}

void TScripter::doCommit(const TStatementDesc &desc, int stmtNo, const QStringList &sql)
{
    TDbTransaction *current = GetCurrentTransaction();
    try {
        if (current->Active())
            current->Commit();
    } catch (const EDbError &e) {
        bool doRollBack = false;
        if (!routeError(e, desc, stmtNo, sql, doRollBack))
            throw;
        if (current->Active())
            current->Rollback();
    }
}

// --- DESCRIBE ---

namespace {

// Where each kind of object keeps its description, and how COMMENT ON names it.
struct DescribeTarget {
    const char *exists;  // a select that finds the object by NAME1 (and NAME2)
    const char *comment; // SQL expression giving the object word of COMMENT ON
    bool owned;          // a field or parameter: NAME1 is the owner, NAME2 the name
};

const DescribeTarget *describeTarget(TObjectType kind)
{
    static const DescribeTarget domain{"SELECT 1 FROM RDB$FIELDS WHERE (RDB$FIELD_NAME = :NAME1)", "'DOMAIN'", false};
    static const DescribeTarget relation{
        "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME1",
        "(SELECT IIF(RDB$VIEW_BLR IS NULL, 'TABLE', 'VIEW') FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME1)",
        false};
    static const DescribeTarget procedure{"SELECT 1 FROM RDB$PROCEDURES WHERE (RDB$PROCEDURE_NAME = :NAME1)",
                                          "'PROCEDURE'", false};
    static const DescribeTarget trigger{"SELECT 1 FROM RDB$TRIGGERS WHERE (RDB$TRIGGER_NAME = :NAME1)", "'TRIGGER'",
                                        false};
    static const DescribeTarget function{"SELECT 1 FROM RDB$FUNCTIONS WHERE (RDB$FUNCTION_NAME = :NAME1)", "'FUNCTION'",
                                         false};
    static const DescribeTarget exception{"SELECT 1 FROM RDB$EXCEPTIONS WHERE (RDB$EXCEPTION_NAME = :NAME1)",
                                          "'EXCEPTION'", false};
    static const DescribeTarget generator{"SELECT 1 FROM RDB$GENERATORS WHERE (RDB$GENERATOR_NAME = :NAME1)",
                                          "'SEQUENCE'", false};
    static const DescribeTarget field{
        "SELECT 1 FROM RDB$RELATION_FIELDS WHERE (RDB$RELATION_NAME = :NAME1) AND (RDB$FIELD_NAME = :NAME2)",
        "'COLUMN'", true};
    static const DescribeTarget parameter{
        "SELECT 1 FROM RDB$PROCEDURE_PARAMETERS WHERE (RDB$PROCEDURE_NAME = :NAME1) AND (RDB$PARAMETER_NAME = :NAME2)",
        "'PARAMETER'", true};
    switch (kind) {
    case otDomain:
        return &domain;
    case otTable:
    case otView:
        return &relation;
    case otProcedure:
        return &procedure;
    case otTrigger:
        return &trigger;
    case otFunction:
        return &function;
    case otException:
        return &exception;
    case otGenerator:
        return &generator;
    case otField:
        return &field;
    case otParameter:
        return &parameter;
    default:
        return nullptr;
    }
}

// Firebird 3 keeps its system tables read-only, so a description is stored by COMMENT ON.
// DDL takes no parameters: the block receives the description and the names as parameters
// (0 the description, 1 the name or owner, 2 the owned name) and the server composes the
// statement, quoting the names exactly as given and doubling the text's apostrophes. An
// object that does not exist is passed over.
QString describeStatement(const DescribeTarget &target)
{
    const char *names =
        target.owned ? ", NAME1 VARCHAR(252) = :NAME1, NAME2 VARCHAR(252) = :NAME2" : ", NAME1 VARCHAR(252) = :NAME1";
    const char *quotedNames = target.owned
                                  ? R"('"' || REPLACE(NAME1, '"', '""') || '"."' || REPLACE(NAME2, '"', '""') || '"')"
                                  : R"('"' || REPLACE(NAME1, '"', '""') || '"')";
    return QStringLiteral("EXECUTE BLOCK (DESCR BLOB SUB_TYPE TEXT = :DESCR%1) AS\n"
                          "BEGIN\n"
                          "  IF (EXISTS(%2)) THEN\n"
                          "    EXECUTE STATEMENT 'COMMENT ON ' || %3 || ' ' || %4 || ' IS ''' ||\n"
                          "      REPLACE(DESCR, '''', '''''') || '''';\n"
                          "END")
        .arg(QLatin1String(names), QLatin1String(target.exists), QLatin1String(target.comment),
             QLatin1String(quotedNames));
}

} // namespace

void TScripter::doDescribe(const TStatementDesc &desc)
{
    const Operands ops(*parser_, lines(), desc);
    if (!ops.Has(1))
        return;
    const DescribeTarget *target = describeTarget(desc.objType);
    if (!target)
        throw EScripterError(QStringLiteral("Unsupported DESCRIBE type ") + ops.Text(1));
    query_->SetSQL(describeStatement(*target));
    // DESCRIBE FIELD f TABLE t 'text': the owner follows the TABLE (or PROCEDURE) word.
    int descriptionOperand = 3;
    if (target->owned) {
        query_->Params(2).SetAsString(ops.Text(2));
        query_->Params(1).SetAsString(ops.Text(4));
        descriptionOperand = 5;
    } else {
        query_->Params(1).SetAsString(ops.Text(2));
    }
    QString description;
    for (const QString &line : ops.TextFrom(descriptionOperand))
        description += line + '\n';
    query_->Params(0).SetAsString(TScriptParser::UnquoteText(description, '\''));
    TDbTransaction *current = GetCurrentTransaction();
    if (!current->Active())
        current->StartTransaction();
    query_->ExecQuery();
}
