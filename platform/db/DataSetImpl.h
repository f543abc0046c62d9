#pragma once

// Private state of TDbDataSet, shared by its source files.

#include "FbCore.h"
#include "RowStore.h"
#include "TDbDataSet.h"

#include <QPointer>

#include <map>
#include <memory>
#include <vector>

namespace dbdetail {

struct FilterTerm {
    int field;
    QString literal;
};

struct DataSetImpl {
    explicit DataSetImpl(TDbDataSet *owner) : q(owner) {}
    TDbDataSet *q;

    QPointer<TDbDatabase> db;
    QPointer<TDbTransaction> tr, utr;
    QPointer<TDbTransaction> watched; // the read transaction whose end closes the dataset
    QMetaObject::Connection watchConn;
    QStringList selectSql, insertSql, updateSql, deleteSql, refreshSql;
    TDbAutoUpdateOptions au;
    int options = 0;
    bool autoCommit = false;
    bool cached = false;

    TDbConditions conditions;
    QStringList applied; // condition texts joined into the select

    // parameters of the effective select, rebuilt when the text changes
    QString paramText;
    ParsedSql parsed;
    std::vector<TDbParam> params;

    // the prepared select
    QString preparedText;
    PreparedStatement ps;
    bool prepared = false;

    // Modify statements (generated and custom) kept prepared between posts, one per distinct
    // server text: the text already tells the update table, the key fields and the fields
    // written. A statement outlives the transactions it runs in but not its attachment, so
    // the lot is dropped when the database disconnects, is lost or is replaced.
    std::map<QString, std::unique_ptr<PreparedStatement>> writeStmts;
    LostMark writeStmtsOf; // the attachment they were prepared on

    std::vector<TDbField> fields;
    RowLayout layout;           // how the fetched rows are packed
    std::vector<RecordPtr> all; // in the order shown when unfiltered
    std::vector<Record *> view; // the rows shown
    std::vector<RecordPtr> log; // cached changes in the order made
    bool active = false;
    bool memoryOnly = false; // opened by OpenRows: no select behind the rows
    int cur = -1;
    bool eof = true, bof = true;
    TDataSetState state = dsInactive;

    std::vector<QVariant> editBuf;
    std::vector<bool> editMask;
    RecordPtr editRec;

    QStringList sortFields;
    QList<bool> sortAsc;
    QString filterText;
    std::vector<FilterTerm> filterTerms;
    bool filtered = false;

    int disabled = 0;
    bool notifying() const { return disabled == 0; }

    // helpers (TDbDataSet.cpp)
    QString effectiveText() const;
    void ensureParams();
    TDbTransaction *readTransaction() const;
    TDbTransaction *writeTransaction() const;
    Attachment &attachment() const;
    QVariant resolve(QVariant &cell) const; // reads a BlobRef cell from the server once

    // A record's cells; records hold them only through these (see RowStore.h).
    QVariant cell(const Record &r, int field) const; // as held: a blob not read yet is a BlobRef
    QVariant value(Record &r, int field) const;      // a blob is read from the server once, then kept
    std::vector<QVariant> cells(const Record &r) const;
    // The cells before the first cached change, else the cells as they are.
    std::vector<QVariant> cellsBefore(const Record &r) const;
    void setCells(Record &r, std::vector<QVariant> values) const;
    void setCell(Record &r, int field, const QVariant &v) const;
    // Cached-update bookkeeping of a record (empty when it has none).
    static const std::vector<bool> &changedOf(const Record &r);
    void rebuildView();
    void setCurrent(int row, bool notify);
    void setState(TDataSetState s);
    int rowOf(const Record *r) const;
    std::vector<QVariant> paramValues() const;
    void lost(const EDbError &e) const;

    // writing (TDbDataSetWrite.cpp)
    PreparedStatement &writeStatement(Attachment &a, Firebird::ITransaction *tr, const QString &text);
    void dropWriteStatement(const QString &text) noexcept;
    void dropWriteStatements() noexcept;
    void writeInsert(Record &r, std::vector<QVariant> &values, const std::vector<bool> &mask);
    void writeUpdate(Record &r, std::vector<QVariant> &values, const std::vector<bool> &mask);
    void writeDelete(Record &r);
    void afterWrite();
    void fillNewRecord();
    bool refreshRecord(Record &r);

    // local order (TDbDataSetView.cpp)
    void applySort();
    // Shows the rows again after a change of sort or filter, keeping the current record.
    void reshow(bool sort);
    std::vector<FilterTerm> parseFilter(const QString &text, bool checkFields) const;
    bool passes(Record &r) const;
};

int compareValues(const QVariant &a, const QVariant &b);

} // namespace dbdetail
