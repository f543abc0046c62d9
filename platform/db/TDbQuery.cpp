/*
 * Runs one SQL statement through the PreparedStatement kept in QueryState. SetSQL parses the text
 * and rebuilds the parameters, Prepare sends it to the server and builds the fields, and ExecQuery
 * binds values per placeholder, executes and, for a select, reads rows on demand. The query is the
 * FieldStore of its own fields: it answers reads from row_ and refuses writes. Errors pass through
 * guarded so the database can check for a lost connection before they are rethrown. The cursor
 * closes when the watched transaction emits aboutToEnd, and server objects are released when the
 * database emits beforeDisconnect or is replaced.
 */
#include "TDbQuery.h"

#include "FbCore.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"

#include <QCoreApplication>
#include <ibase.h>

using namespace dbdetail;

namespace dbdetail {
struct QueryState {
    PreparedStatement ps;
    ParsedSql parsed;
    // Indexed by placeholder, not by parameter: a name used twice fills two slots from one
    // TDbParam.
    std::vector<QVariant> values; // one per placeholder, kept between executions
    bool prepared = false;
    // A statement let go of before its count of changed rows was asked: kept until the next
    // execution so that RowsAffected still answers for it.
    Ref<Firebird::IStatement> countOf;
};
} // namespace dbdetail

TDbQuery::TDbQuery(QObject *parent) : QObject(parent), st_(std::make_unique<QueryState>()) {}

TDbQuery::~TDbQuery()
{
    dropStatement();
}

// checkLost always returns normally, so the original error is rethrown unchanged after the
// lost-connection procedure had its chance to run.
template <class F> decltype(auto) TDbQuery::guarded(F &&f)
{
    try {
        return f();
    } catch (const EDbError &e) {
        if (db_)
            db_->checkLost(e);
        throw;
    }
}

void TDbQuery::SetDatabase(TDbDatabase *db)
{
    if (db_ == db)
        return;
    // Runs before switching so the statement handles of the old attachment are freed, and a
    // pending row count asked, while that attachment still exists.
    letGo();
    if (db_)
        disconnect(db_, nullptr, this, nullptr);
    db_ = db;
    if (db_)
        connect(db_, &TDbDatabase::beforeDisconnect, this, &TDbQuery::letGo);
}

void TDbQuery::SetTransaction(TDbTransaction *t)
{
    // Closes first so a cursor opened in the old transaction is not read on through the new one.
    Close();
    tr_ = t;
}

TDbDatabase *TDbQuery::Database() const
{
    return db_;
}

TDbTransaction *TDbQuery::Transaction() const
{
    if (tr_)
        return tr_;
    return db_ ? db_->DefaultTransaction() : nullptr;
}

TDbTransaction *TDbQuery::runTransaction()
{
    TDbTransaction *t = Transaction();
    if (!t)
        throw EDbError(QCoreApplication::translate("TDbQuery", "The query has no transaction"));
    if (!t->Active()) {
        if (!(options_ & qoStartTransaction))
            throw EDbError(QCoreApplication::translate("TDbQuery", "The transaction is not active"));
        t->StartTransaction();
    }
    // Only one transaction is watched at a time; its aboutToEnd closes the cursor before that
    // transaction commits or rolls back.
    if (watched_ != t) {
        if (watched_)
            disconnect(watched_, &TDbTransaction::aboutToEnd, this, &TDbQuery::Close);
        connect(t, &TDbTransaction::aboutToEnd, this, &TDbQuery::Close);
        watched_ = t;
    }
    return t;
}

void TDbQuery::SetSQL(const QString &text)
{
    SetSQL(text.split('\n'));
}

void TDbQuery::SetSQL(const QStringList &lines)
{
    // The prepared statement and its fields describe the old text, so they are dropped first.
    Unprepare();
    sql_ = lines;
    st_->parsed = parseSql(sql_.join('\n'));
    std::vector<TDbParam> fresh;
    // FindParam still searches the old list here, because params_ is replaced only afterwards. An
    // old :ID holding 5 gives a new :id the value 5; bare '?' parameters never carry a value over.
    for (const QString &name : st_->parsed.names) {
        TDbParam p(name);
        if (!name.isEmpty())
            if (TDbParam *old = FindParam(name))
                p.SetValue(old->Value());
        fresh.push_back(p);
    }
    params_ = std::move(fresh);
    fields_.clear();
    row_.clear();
}

bool TDbQuery::Prepared() const
{
    return st_->prepared;
}

void TDbQuery::Prepare()
{
    if (Prepared())
        return;
    if (!db_)
        throw EDbError(QCoreApplication::translate("TDbQuery", "The query has no database"));
    guarded([&] {
        Attachment &a = db_->attachment();
        TDbTransaction *t = Transaction();
        // The statement is prepared inside the transaction only when it is active; otherwise a
        // null transaction is passed.
        Firebird::ITransaction *tr = (t && t->Active()) ? t->handle(false).tr.get() : nullptr;
        st_->ps.prepare(a, tr, st_->parsed.serverText);
    });
    // Set only after the prepare succeeded; a throw leaves it false, so the next call prepares
    // again.
    st_->prepared = true;
    fields_.clear();
    const auto infos = describe(st_->ps.out.meta.get());
    for (std::size_t i = 0; i < infos.size(); ++i)
        fields_.push_back(TDbField(static_cast<FieldStore *>(this), int(i), infos[i]));
}

void TDbQuery::Unprepare()
{
    Close();
    // When the count of the last execution was never asked (rowsAffected_ is -1), the handle moves
    // to countOf instead of being dropped, so RowsAffected can still ask it. A statement already
    // kept there is not replaced.
    if (rowsAffected_ < 0 && st_->ps.stmt && !st_->countOf)
        st_->countOf = std::move(st_->ps.stmt);
    dropStatement();
}

void TDbQuery::letGo()
{
    Unprepare();
    // Nothing of the attachment may outlive it: a count still wanted is asked now.
    if (st_->countOf && !isLost(markOf(st_->countOf))) {
        try {
            RowsAffected();
        } catch (const EDbError &) {
            // not known: counted as none
        }
    }
    st_->countOf.reset();
    // A count never obtained (-1) becomes 0, so RowsAffected answers 0 from now on without asking
    // the server.
    rowsAffected_ = std::max(rowsAffected_, 0);
}

void TDbQuery::dropStatement()
{
    Close();
    st_->ps.stmt.reset();
    st_->ps.in.reset(nullptr);
    st_->prepared = false;
}

TSQLKind TDbQuery::SQLKind()
{
    Prepare();
    switch (st_->ps.type) {
    case isc_info_sql_stmt_select:
        return skSelect;
    case isc_info_sql_stmt_insert:
        return skInsert;
    case isc_info_sql_stmt_update:
        return skUpdate;
    case isc_info_sql_stmt_delete:
        return skDelete;
    case isc_info_sql_stmt_ddl:
        return skDDL;
    case isc_info_sql_stmt_get_segment:
        return skGetSegment;
    case isc_info_sql_stmt_put_segment:
        return skPutSegment;
    case isc_info_sql_stmt_exec_procedure:
        return skExecProcedure;
    case isc_info_sql_stmt_start_trans:
        return skStartTrans;
    case isc_info_sql_stmt_commit:
        return skCommit;
    case isc_info_sql_stmt_rollback:
        return skRollback;
    case isc_info_sql_stmt_select_for_upd:
        return skSelectForUpdate;
    case isc_info_sql_stmt_set_generator:
        return skSetGenerator;
    case isc_info_sql_stmt_savepoint:
        return skSavePoint;
    default:
        return skUnknown;
    }
}

void TDbQuery::ExecQuery(const QVariantList &params)
{
    // Values beyond ParamCount are ignored, and the remaining parameters keep their values: with 3
    // parameters, {1, 2} sets parameters 0 and 1 only.
    for (qsizetype i = 0; i < params.size() && i < qsizetype(params_.size()); ++i)
        params_[std::size_t(i)].SetValue(params[i]);
    ExecQuery();
}

void TDbQuery::ExecQuery()
{
    Close();
    Prepare();
    guarded([&] {
        TDbTransaction *t = runTransaction();
        Attachment &a = db_->attachment();
        Firebird::ITransaction *tr = t->handle(false).tr.get();
        PreparedStatement &ps = st_->ps;
        const auto &mapping = st_->parsed.paramOfPlaceholder;
        std::vector<QVariant> &values = st_->values;
        // A parameter used by several placeholders is copied into each of them.
        values.resize(mapping.size());
        for (std::size_t i = 0; i < mapping.size(); ++i)
            values[i] = params_[std::size_t(mapping[i])].Value();
        ps.execute(a, tr, values);
        // Asked of the server only when wanted: it costs a round trip. A select changes none
        // (whatever a procedure it calls may do).
        rowsAffected_ = ps.isSelect() ? 0 : -1;
        st_->countOf.reset();
        if (ps.isSelect()) {
            eof_ = false;
            if (goToFirst_)
                fetch();
        } else {
            eof_ = true;
            // A non-select with output columns (EXECUTE PROCEDURE, or RETURNING) gives its single
            // row at once, so the fields can be read without Next.
            if (!ps.out.columns.empty()) {
                const auto r = ps.row(a, tr, true);
                row_ = QVariantList(r.begin(), r.end());
                eof_ = false;
            }
            // Only statements that are no select are committed here; CommitRetaining keeps the
            // transaction usable for the next execution.
            if (options_ & qoAutoCommit)
                t->CommitRetaining();
        }
    });
}

void TDbQuery::ExecImmediate()
{
    Unprepare();
    if (!db_)
        throw EDbError(QCoreApplication::translate("TDbQuery", "The query has no database"));
    // Parameters are checked because the statement is sent without any values bound.
    if (!params_.empty())
        throw EDbError(QCoreApplication::translate("TDbQuery", "A statement with parameters needs preparing"));
    guarded([&] {
        TDbTransaction *t = runTransaction();
        executeImmediate(db_->attachment(), t->handle(false).tr.get(), st_->parsed.serverText);
        rowsAffected_ = 0;
        st_->countOf.reset();
        eof_ = true;
        row_.clear();
        if (options_ & qoAutoCommit)
            t->CommitRetaining();
    });
}

int TDbQuery::RowsAffected()
{
    // A kept statement comes first: ExecQuery clears countOf, so a kept statement means nothing
    // has been executed since.
    Firebird::IStatement *stmt = st_->countOf ? st_->countOf.get() : st_->ps.stmt.get();
    // The server is asked at most once per execution: the answer replaces -1, and later calls
    // return it without a round trip.
    if (rowsAffected_ < 0 && stmt) {
        const LostMark mark = markOf(st_->countOf ? st_->countOf : st_->ps.stmt);
        rowsAffected_ = guarded([&] {
            return int(fb(mark, [&](Firebird::ThrowStatusWrapper *st) { return stmt->getAffectedRecords(st); }));
        });
        st_->countOf.reset();
    }
    return std::max(rowsAffected_, 0);
}

void TDbQuery::fetch()
{
    PreparedStatement &ps = st_->ps;
    // row_ is left as it was, so after the last row the fields still read that row.
    if (!ps.fetch()) {
        eof_ = true;
        return;
    }
    TDbTransaction *t = Transaction();
    const auto r = ps.row(db_->attachment(), t->handle(false).tr.get(), true);
    row_ = QVariantList(r.begin(), r.end());
}

void TDbQuery::Next()
{
    // Does nothing past the end, so calling Next again after Eof does not throw.
    if (eof_)
        return;
    guarded([&] { fetch(); });
}

void TDbQuery::Close()
{
    st_->ps.closeCursor();
    eof_ = true;
}

bool TDbQuery::Open() const
{
    return bool(st_->ps.cursor);
}

void TDbQuery::ExecuteAsBatch(const QStringList &statements)
{
    if (!db_)
        throw EDbError(QCoreApplication::translate("TDbQuery", "The query has no database"));
    guarded([&] {
        TDbTransaction *t = runTransaction();
        Attachment &a = db_->attachment();
        Firebird::ITransaction *tr = t->handle(false).tr.get();
        for (const QString &text : statements) {
            if (text.trimmed().isEmpty())
                continue;
            // Each text gets its own local statement bound with no values, so the query's own
            // statement, parameters and fields stay untouched. No commit is made here, whatever
            // the options.
            PreparedStatement ps;
            ps.prepare(a, tr, text);
            ps.execute(a, tr, {});
            ps.closeCursor();
        }
    });
}

TDbParam &TDbQuery::Params(int index)
{
    // Out-of-range indexes throw instead of reaching the vector.
    if (index < 0 || index >= ParamCount())
        throw EDbError(QCoreApplication::translate("TDbQuery", "Parameter index %1 is out of range").arg(index));
    return params_[std::size_t(index)];
}

TDbParam *TDbQuery::FindParam(const QString &name)
{
    for (TDbParam &p : params_)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

TDbParam &TDbQuery::ParamByName(const QString &name)
{
    if (TDbParam *p = FindParam(name))
        return *p;
    throw EDbError(QCoreApplication::translate("TDbQuery", "Parameter %1 not found").arg(name));
}

TDbField &TDbQuery::Fields(int index)
{
    if (index < 0 || index >= FieldsCount())
        throw EDbError(QCoreApplication::translate("TDbQuery", "Field index %1 is out of range").arg(index));
    return fields_[std::size_t(index)];
}

int TDbQuery::FieldIndex(const QString &name) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TDbField *TDbQuery::FindField(const QString &name)
{
    const int i = FieldIndex(name);
    return i < 0 ? nullptr : &fields_[std::size_t(i)];
}

TDbField &TDbQuery::FieldByName(const QString &name)
{
    if (TDbField *f = FindField(name))
        return *f;
    throw EDbError(QCoreApplication::translate("TDbQuery", "Field %1 not found").arg(name));
}

QVariant TDbQuery::fieldValue(int index) const
{
    // Fields give NULL only when there is no row at all; at Eof they still answer from row_ when
    // it holds one.
    if (eof_ && row_.isEmpty())
        return {};
    return index >= 0 && index < row_.size() ? row_[index] : QVariant();
}

void TDbQuery::setFieldValue(int, const QVariant &)
{
    // Every write through a field of a query ends here with this error.
    throw EDbError(QCoreApplication::translate("TDbQuery", "The fields of a query are read-only"));
}
