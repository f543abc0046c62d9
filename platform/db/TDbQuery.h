#pragma once

#include "TDbField.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

class TDbDatabase;
class TDbTransaction;

namespace dbdetail {
struct QueryState;
}

// The statement kind the server reports after preparing.
enum TSQLKind {
    skUnknown,
    skSelect,
    skInsert,
    skUpdate,
    skDelete,
    skDDL,
    skGetSegment,
    skPutSegment,
    skExecProcedure,
    skStartTrans,
    skCommit,
    skRollback,
    skSelectForUpdate,
    skSetGenerator,
    skSavePoint
};

// Options of a query.
enum TDbQueryOption {
    qoStartTransaction = 1, // start the transaction when it is not active
    qoAutoCommit = 2        // commit (retaining) after a successful execution that is no select
};

// One statement with parameters and, for a select, a forward cursor over its rows.
// Parameters are written `:name` or `?name` (one value per distinct name) or `?`;
// they and the fields are numbered from 0.
class TDbQuery : public QObject, private dbdetail::FieldStore {
    Q_OBJECT
public:
    explicit TDbQuery(QObject *parent = nullptr);
    ~TDbQuery() override;

    void SetDatabase(TDbDatabase *db);
    TDbDatabase *Database() const;
    // The transaction to run in; the database's DefaultTransaction when not set.
    void SetTransaction(TDbTransaction *t);
    TDbTransaction *Transaction() const;
    void SetOptions(int options) { options_ = options; } // TDbQueryOption flags
    int Options() const { return options_; }
    // After executing a select, the first row is fetched (on by default).
    void SetGoToFirstRecordOnExecute(bool on) { goToFirst_ = on; }

    // The statement text, one line per entry. Setting it closes and unprepares the query;
    // the parameter list is rebuilt from the text (values of same-named parameters kept).
    void SetSQL(const QStringList &lines);
    void SetSQL(const QString &text);
    const QStringList &SQL() const { return sql_; }

    // Prepares on the server (done by ExecQuery when needed). EDbError on a bad statement.
    void Prepare();
    bool Prepared() const;
    void Unprepare();
    // The kind the server reports; prepares first.
    TSQLKind SQLKind();

    // Executes in the transaction (started when qoStartTransaction is set, else it must be
    // active). For a select the cursor opens and the first row is read (see Eof).
    void ExecQuery();
    // Executes a statement that binds no parameters and returns no row in one call to the
    // server, which prepares, executes and frees it at once; the query stays unprepared and
    // RowsAffected answers 0. EDbError as ExecQuery.
    void ExecImmediate();
    // Executes with these values bound to parameters 0, 1, … (others keep their values).
    void ExecQuery(const QVariantList &params);
    // Executes each text as its own statement, in order, in the query's transaction; the
    // first failure throws EDbError and the rest do not run. The query's own text is kept.
    void ExecuteAsBatch(const QStringList &statements);
    // Closes the cursor (the statement stays prepared).
    void Close();
    bool Open() const; // a cursor is open
    // True when the cursor is past the last row (or there was none, or no select).
    bool Eof() const { return eof_; }
    // Reads the next row; Eof becomes true after the last.
    void Next();
    // Rows changed by the last insert, update or delete (asks the server).
    int RowsAffected();

    // --- parameters ---
    int ParamCount() const { return int(params_.size()); }
    QString ParamName(int index) const { return params_.at(std::size_t(index)).Name(); }
    TDbParam &Params(int index);
    // EDbError "Parameter … not found" when there is none of that name (case-insensitive).
    TDbParam &ParamByName(const QString &name);
    TDbParam *FindParam(const QString &name);

    // --- fields of the current row ---
    int FieldsCount() const { return int(fields_.size()); }
    QString FieldName(int index) const { return fields_.at(std::size_t(index)).FieldName(); }
    TDbField &Fields(int index);
    TDbField &FieldByName(const QString &name); // EDbError when absent
    TDbField *FindField(const QString &name);
    int FieldIndex(const QString &name) const; // -1 when absent
    // The current row's values, from index 0.
    QVariantList Row() const { return row_; }

private:
    QVariant fieldValue(int index) const override;
    void setFieldValue(int index, const QVariant &value) override;
    bool fieldModified(int) const override { return false; }
    void fetch();
    void dropStatement();
    void letGo(); // before the database disconnects or is replaced
    template <class F> decltype(auto) guarded(F &&f);
    TDbTransaction *runTransaction();

    QPointer<TDbDatabase> db_;
    QPointer<TDbTransaction> tr_;
    QPointer<TDbTransaction> watched_; // the transaction whose end closes the cursor
    int options_ = 0;
    bool goToFirst_ = true;
    QStringList sql_;
    std::vector<TDbParam> params_;
    std::vector<TDbField> fields_;
    QVariantList row_;
    std::unique_ptr<dbdetail::QueryState> st_;
    bool eof_ = true;
    int rowsAffected_ = 0;
};
