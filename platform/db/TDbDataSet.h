#pragma once

#include "TDbConditions.h"
#include "TDbField.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class TDbDatabase;
class TDbTransaction;

namespace dbdetail {
struct DataSetImpl;
}

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// Locate options (flags).
enum TLocateOption {
    loCaseInsensitive = 1, // text compares without regard to letter case
    loPartialKey = 2       // a text matches when it begins with the value sought
};

// Dataset options (flags).
enum TDbDataSetOption {
    oKeepSorting = 1 // re-apply the local sort after every open, refresh and post
};

// When the generator of AutoUpdateOptions gives a new record its key.
enum TWhenGetGenID { wgNever, wgOnNewRecord, wgBeforePost };

// Automatic insert, update and delete statements built from a table and its key.
struct TDbAutoUpdateOptions {
    QString UpdateTableName;               // the table written to
    QString KeyFields;                     // key field names, separated by ';' or ','
    bool AutoReWriteSqls = false;          // kept; statements are generated whenever a table and keys are set
    bool CanChangeSQLs = false;            // kept
    bool UpdateOnlyModifiedFields = false; // an update writes only the fields the edit changed
    bool AutoParamsToFields = false;       // a new record takes the values of same-named select parameters
    bool UseReturningFields = false;       // insert and update return the table's columns; the record takes them
    QString GeneratorName;                 // generator for the first key field
    TWhenGetGenID WhenGetGenID = wgNever;
    qint64 GeneratorStep = 1;
};

// A dataset: the rows of a select held in memory, a current record, editing, and writes
// through generated or custom statements.
//
// Rows are numbered from 0 in the order shown (after sort and filter) for RowCount/Value;
// RecNo is 1-based as users of such components expect (0 when empty).
// Reading rows never asks the server, except that a blob cell is read from the server the
// first time it is asked for (then kept).
//
// Signals for views (none while controls are disabled; EnableControls then emits
// aboutToReset and dataReset): opened/closed/dataReset mean "re-read everything, columns
// included"; rowInserted, rowRemoved and rowChanged name one row; currentRowChanged follows
// the cursor. The "about to" signals come just before the rows change, for a model's
// beginInsertRows/beginRemoveRows/beginResetModel; the others right after.
class TDbDataSet : public QObject, private dbdetail::FieldStore {
    Q_OBJECT
public:
    explicit TDbDataSet(QObject *parent = nullptr);
    ~TDbDataSet() override;

    // --- binding ---
    void SetDatabase(TDbDatabase *db);
    TDbDatabase *Database() const;
    // Reading transaction; the database's DefaultTransaction when not set.
    void SetTransaction(TDbTransaction *t);
    TDbTransaction *Transaction() const;
    // Writing transaction; the database's DefaultUpdateTransaction (else Transaction) when not set.
    void SetUpdateTransaction(TDbTransaction *t);
    TDbTransaction *UpdateTransaction() const;

    // --- statements ---
    // The select text, one line per entry ("--" comment lines allowed). Changes take effect
    // at the next Prepare/Open; conditions are joined into this text (see ApplyConditions).
    QStringList &SelectSQL();
    void SetSelectSQL(const QStringList &lines);
    // Custom modify statements. When one is not empty it is used instead of the generated
    // one; its parameters take the record's values by field name (`:name` or `:NEW_name`;
    // `:OLD_name` the value before the edit). A text holding only comments writes nothing.
    QStringList &InsertSQL();
    QStringList &UpdateSQL();
    QStringList &DeleteSQL();
    // Re-reads one record for Refresh; parameters by key field name. When empty, Refresh
    // reads the update table by key and takes back the same-named fields.
    QStringList &RefreshSQL();
    TDbAutoUpdateOptions &AutoUpdateOptions();

    // --- options ---
    void SetOptions(int options); // TDbDataSetOption flags
    int Options() const;
    // Post and Delete commit the update transaction at once (a full commit).
    void SetAutoCommit(bool on);
    bool AutoCommit() const;
    // Posts and deletes stay in memory until ApplyUpdates.
    void SetCachedUpdates(bool on);
    bool CachedUpdates() const;

    // --- parameters of the select (with the conditions' parameters) ---
    int ParamCount() const;
    TDbParam &Params(int index);
    TDbParam &ParamByName(const QString &name); // EDbError when absent
    TDbParam *FindParam(const QString &name);

    // --- open and close ---
    // Prepares the select (with the applied conditions); fields and parameters are known after.
    void Prepare();
    bool Prepared() const;
    // Reads all rows in Transaction (started when inactive). Nothing when already open.
    // Calls AfterOpen. EDbError on failure (the dataset stays closed).
    void Open();
    // Drops the rows; an edit in progress is cancelled; cached changes not applied are lost.
    // Opens the dataset on rows handed over instead of a select's: fields of the given names
    // (types taken from the first non-null value of each column), rows in the given order.
    // Browsing, local sort and filter work as after Open; the rows cannot be changed (Edit,
    // Insert, Append and Delete raise EDbError). A short row reads NULL in its missing fields.
    void OpenRows(const QStringList &fieldNames, const std::vector<QVariantList> &rows);
    void Close();
    bool Active() const;
    void SetActive(bool on) { on ? Open() : Close(); }
    // Closes and opens again (all rows are always fetched; the flag is kept for callers).
    void CloseOpen(bool fetchAll = true);
    // Re-reads all rows keeping the cursor on the same key when it still exists.
    void FullRefresh();
    // Re-reads the current record from the server by its key.
    void Refresh();
    // Called after every successful Open.
    std::function<void(TDbDataSet &)> AfterOpen;

    // --- fields ---
    int FieldCount() const;
    QString FieldName(int index) const;
    int FieldIndex(const QString &name) const; // -1 when absent; case-insensitive
    TDbField &Fields(int index);
    TDbField &FieldByName(const QString &name); // EDbError "Field … not found"
    TDbField *FindField(const QString &name);
    // How a field is typed (its scale tells a NUMERIC's decimals); index as for Fields.
    const TDbFieldInfo &FieldInfo(int index) const;

    // --- rows without moving the cursor (for views) ---
    int RowCount() const;
    // The value of a cell; the current row shows the edit in progress.
    QVariant Value(int row, int fieldIndex) const;
    QVariantList RowValues(int row) const;

    // --- navigation ---
    void First();
    void Last();
    void Next();  // Eof becomes true when already on the last row
    void Prior(); // Bof likewise
    void MoveBy(int distance);
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const { return RowCount() == 0; }
    int RecordCount() const { return RowCount(); }
    // 1-based number of the current record; 0 when there is none.
    int RecNo() const;
    void SetRecNo(int recNo);
    // 0-based current row, -1 when there is none.
    int CurrentRow() const;
    void SetCurrentRow(int row);
    // Moves to the first row whose fields (names separated by ';') equal the values
    // (one value, or a QVariantList with one per field). False (cursor unchanged) when none.
    bool Locate(const QString &fieldNames, const QVariant &values, int options = 0);

    // --- editing ---
    TDataSetState State() const;
    bool Modified() const;
    void Edit();   // EDbError when empty or inactive
    void Insert(); // a new row before the current one
    void Append(); // a new row after the last
    // Writes the edit: insert or update (or keeps it in the cache). On failure EDbError and
    // the dataset stays in its edit state.
    void Post();
    void Cancel();
    // Deletes the current record on the server (or in the cache).
    void Delete();

    // --- cached updates ---
    // Writes the cached inserts, updates and deletes in UpdateTransaction, in the order made.
    // On failure EDbError; changes not yet written stay cached.
    void ApplyUpdates();
    // Drops the cached changes, restoring the rows as read.
    void CancelUpdates();
    bool UpdatesPending() const;

    // --- conditions ---
    TDbConditions &Conditions();
    // Disables every condition and goes back to the plain select text (at the next open).
    void CancelConditions();
    // Joins the enabled conditions into the WHERE clause; reopens when `reopen` and active.
    void ApplyConditions(bool reopen = false);
    // The select text that runs: SelectSQL with the applied conditions.
    QString EffectiveSelectSQL() const;

    // --- local sort and filter ---
    // Sorts the rows in memory by the fields, each ascending where its flag is true
    // (missing flags mean ascending). An empty list leaves the order as read.
    void DoSort(const QStringList &fieldNames, const QList<bool> &ascending);
    // The sort in force: field names separated by ';' (empty when unsorted).
    QString SortedFields() const;
    QStringList SortFieldNames() const;
    QList<bool> SortAscending() const;
    // Client-side filter text: `FIELD = 'literal'` terms joined by `and` (a number may stand
    // unquoted). Setting a text this layer cannot read throws EDbError and keeps the old one.
    void SetFilter(const QString &text);
    QString Filter() const;
    void SetFiltered(bool on);
    bool Filtered() const;

    // --- views ---
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const;

signals:
    void aboutToReset(); // before open, close, sort, filter or a cancel of cached updates
    void rowAboutToBeInserted(int row);
    void rowAboutToBeRemoved(int row);
    void opened();
    void closed();
    void dataReset();
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentRowChanged(int row);
    void stateChanged(int state); // TDataSetState

private:
    QVariant fieldValue(int index) const override;
    void setFieldValue(int index, const QVariant &value) override;
    bool fieldModified(int index) const override;
    // Shows the rows just taken in as an open dataset, in browse state, on its first row.
    void showOpened(bool memoryOnly);
    friend struct dbdetail::DataSetImpl;
    std::unique_ptr<dbdetail::DataSetImpl> d;
};
