/*
 * Runs a select, packs every fetched row into records, and serves cells, navigation, parameters
 * and conditions to views through signals. Each public TDbDataSet method forwards to the
 * DataSetImpl state in d. The select lines plus the applied conditions make the effective text:
 * ensureParams parses it into parameters, and Prepare sends it to the server to describe the
 * fields. Open then executes with the parameter values, fetches every row through the row layout,
 * builds the filtered view and emits the open signals, while Close drops rows, edit buffer and
 * log. Blob cells are read on first access, and the record is widened to keep the loaded value.
 */
#include "TDbDataSet.h"

#include "DataSetImpl.h"
#include "DbSqlText.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"

#include <QCoreApplication>
#include <QRegularExpression>

using namespace dbdetail;

// ---------------------------------------------------------------- private helpers

namespace dbdetail {

// Only the applied conditions count here, not the merely enabled ones; Prepared, ensureParams and
// EffectiveSelectSQL all compare against this text.
QString DataSetImpl::effectiveText() const
{
    return DbSql::AddWhereConditions(selectSql.join('\n'), applied);
}

void DataSetImpl::ensureParams()
{
    const QString text = effectiveText();
    // Parameters are rebuilt only when the effective text changed, so repeated calls from
    // ParamCount or FindParam cost one string compare.
    if (text == paramText)
        return;
    paramText = text;
    parsed = parseSql(text);
    std::vector<TDbParam> fresh;
    // Values carry over by case-insensitive name, so a parameter that survives a text change keeps
    // what was set on it. An unnamed parameter never inherits a value, and if several old
    // parameters share a name, the last one matched wins.
    for (const QString &name : parsed.names) {
        TDbParam p(name);
        for (const TDbParam &old : params)
            if (!name.isEmpty() && old.Name().compare(name, Qt::CaseInsensitive) == 0)
                p.SetValue(old.Value());
        fresh.push_back(p);
    }
    params = std::move(fresh);
}

// Lookup order is the dataset's own transaction, then the database's default; with neither,
// reading throws.
TDbTransaction *DataSetImpl::readTransaction() const
{
    if (tr)
        return tr;
    if (db && db->DefaultTransaction())
        return db->DefaultTransaction();
    throw EDbError(QCoreApplication::translate("TDbDataSet", "The dataset has no transaction"));
}

// Writes fall back to the read transaction when no update transaction is set on the dataset or the
// database, so one transaction is enough to post changes.
TDbTransaction *DataSetImpl::writeTransaction() const
{
    if (utr)
        return utr;
    if (db && db->DefaultUpdateTransaction())
        return db->DefaultUpdateTransaction();
    return readTransaction();
}

Attachment &DataSetImpl::attachment() const
{
    if (!db)
        throw EDbError(QCoreApplication::translate("TDbDataSet", "The dataset has no database"));
    return db->attachment();
}

void DataSetImpl::lost(const EDbError &e) const
{
    if (db)
        db->checkLost(e);
}

// The loaded value is written into `cell` itself, so the caller's storage holds the blob
// afterwards. A failed read leaves the BlobRef in place, so the next access tries again.
QVariant DataSetImpl::resolve(QVariant &cell) const
{
    const BlobRef *ref = blobRefOf(cell);
    if (!ref)
        return cell;
    // A blob is read the first time it is asked for. Views ask while painting, where an
    // error cannot be shown: an unreadable blob reads as NULL (a lost connection is still
    // reported through the connection's hook).
    try {
        TDbTransaction *t = readTransaction();
        cell = loadBlob(attachment(), t->handle(true).tr.get(), *ref);
    } catch (const EDbError &e) {
        lost(e);
        return {};
    }
    return cell;
}

// Never loads a blob. A widened record answers from its QVariant cells, a packed one through the
// layout, and an index past either gives a null QVariant.
QVariant DataSetImpl::cell(const Record &r, int field) const
{
    if (const RecordExtra *e = r.extraIfAny(); e && e->widened)
        return std::size_t(field) < e->values.size() ? e->values[std::size_t(field)] : QVariant();
    return field < layout.fieldCount() ? layout.cell(r, field) : QVariant();
}

std::vector<QVariant> DataSetImpl::cells(const Record &r) const
{
    if (r.widened())
        return r.extraIfAny()->values;
    std::vector<QVariant> out(std::size_t(layout.fieldCount()));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = layout.cell(r, int(i));
    return out;
}

// Gives the cells saved before the first cached change when there are any, otherwise the record's
// current cells.
std::vector<QVariant> DataSetImpl::cellsBefore(const Record &r) const
{
    const RecordExtra *e = r.extraIfAny();
    return e && !e->original.empty() ? e->original : cells(r);
}

// A record without extra data has no changed fields; the static empty vector lets a reference be
// returned in both cases.
const std::vector<bool> &DataSetImpl::changedOf(const Record &r)
{
    static const std::vector<bool> none;
    const RecordExtra *e = r.extraIfAny();
    return e ? e->changed : none;
}

void DataSetImpl::setCells(Record &r, std::vector<QVariant> values) const
{
    RecordExtra &e = r.extra();
    e.values = std::move(values);
    e.widened = true;
}

// Widens first, so all the packed cells are copied into QVariants before one of them is replaced;
// a field past the end is ignored.
void DataSetImpl::setCell(Record &r, int field, const QVariant &v) const
{
    if (!r.widened())
        setCells(r, cells(r));
    std::vector<QVariant> &values = r.extra().values;
    if (std::size_t(field) < values.size())
        values[std::size_t(field)] = v;
}

QVariant DataSetImpl::value(Record &r, int field) const
{
    if (r.widened()) {
        std::vector<QVariant> &values = r.extra().values;
        return std::size_t(field) < values.size() ? resolve(values[std::size_t(field)]) : QVariant();
    }
    // A packed record's blob is loaded into the copy v. Only if that load succeeded is v written
    // back through setCell, which widens the record so later reads skip the server.
    QVariant v = cell(r, field);
    if (!blobRefOf(v))
        return v;
    const QVariant read = resolve(v);
    if (!blobRefOf(v)) // read: kept from now on, the record widened for it
        setCell(r, field, v);
    return read;
}

int DataSetImpl::rowOf(const Record *r) const
{
    for (std::size_t i = 0; i < view.size(); ++i)
        if (view[i] == r)
            return int(i);
    return -1;
}

// The view holds raw pointers to records owned by `all`, so it has to be rebuilt after `all`
// changes. When no filter is active, every record is shown.
void DataSetImpl::rebuildView()
{
    view.clear();
    view.reserve(all.size());
    for (const RecordPtr &r : all)
        if (!filtered || filterTerms.empty() || passes(*r))
            view.push_back(r.get());
}

// Clamps to the view: with 5 rows, row 7 gives 4 and row -2 gives 0. An empty view gives -1 with
// eof and bof set; otherwise both flags are cleared, leaving Next, Prior, Last and MoveBy to set
// them.
void DataSetImpl::setCurrent(int row, bool notify)
{
    const int n = int(view.size());
    cur = n == 0 ? -1 : std::clamp(row, 0, n - 1);
    eof = bof = n == 0;
    if (notify && notifying())
        emit q->currentRowChanged(cur);
}

void DataSetImpl::setState(TDataSetState s)
{
    if (state == s)
        return;
    state = s;
    if (notifying())
        emit q->stateChanged(int(s));
}

// The values are taken in parsed parameter order and passed to slotValues together with the parse
// result.
std::vector<QVariant> DataSetImpl::paramValues() const
{
    std::vector<QVariant> v;
    v.reserve(params.size());
    for (const TDbParam &p : params)
        v.push_back(p.Value());
    return slotValues(parsed, v);
}

} // namespace dbdetail

// ---------------------------------------------------------------- construction, binding

TDbDataSet::TDbDataSet(QObject *parent) : QObject(parent), d(std::make_unique<DataSetImpl>(this)) {}

TDbDataSet::~TDbDataSet()
{
    d->disabled = 1; // no signals from a dying object
    d->ps.closeCursor();
}

// Changing the database closes the dataset, drops the prepared and write statements, and cuts
// every connection from the old database to this object.
void TDbDataSet::SetDatabase(TDbDatabase *db)
{
    if (d->db == db)
        return;
    Close();
    if (d->db)
        disconnect(d->db, nullptr, this, nullptr);
    d->ps.stmt.reset();
    d->prepared = false;
    d->dropWriteStatements();
    d->db = db;
    if (db)
        connect(db, &TDbDatabase::beforeDisconnect, this, [this] {
            d->ps.cursor.reset();
            d->ps.stmt.reset();
            d->prepared = false;
            d->dropWriteStatements();
            if (!d->cached)
                Close();
        });
}

TDbDatabase *TDbDataSet::Database() const
{
    return d->db;
}

// A new read transaction closes the dataset first; SetUpdateTransaction below only swaps the
// pointer.
void TDbDataSet::SetTransaction(TDbTransaction *t)
{
    if (d->tr == t)
        return;
    Close();
    d->tr = t;
}

// Unlike readTransaction, this returns null instead of throwing when no transaction is set.
TDbTransaction *TDbDataSet::Transaction() const
{
    if (d->tr)
        return d->tr;
    return d->db ? d->db->DefaultTransaction() : nullptr;
}

void TDbDataSet::SetUpdateTransaction(TDbTransaction *t)
{
    d->utr = t;
}

TDbTransaction *TDbDataSet::UpdateTransaction() const
{
    if (d->utr)
        return d->utr;
    if (d->db && d->db->DefaultUpdateTransaction())
        return d->db->DefaultUpdateTransaction();
    return Transaction();
}

// Edits through this reference need no notice: Prepared and ensureParams compare against the
// effective text on their next call.
QStringList &TDbDataSet::SelectSQL()
{
    return d->selectSql;
}
void TDbDataSet::SetSelectSQL(const QStringList &lines)
{
    d->selectSql = lines;
}
QStringList &TDbDataSet::InsertSQL()
{
    return d->insertSql;
}
QStringList &TDbDataSet::UpdateSQL()
{
    return d->updateSql;
}
QStringList &TDbDataSet::DeleteSQL()
{
    return d->deleteSql;
}
QStringList &TDbDataSet::RefreshSQL()
{
    return d->refreshSql;
}
TDbAutoUpdateOptions &TDbDataSet::AutoUpdateOptions()
{
    return d->au;
}
void TDbDataSet::SetOptions(int options)
{
    d->options = options;
}
int TDbDataSet::Options() const
{
    return d->options;
}
void TDbDataSet::SetAutoCommit(bool on)
{
    d->autoCommit = on;
}
bool TDbDataSet::AutoCommit() const
{
    return d->autoCommit;
}
void TDbDataSet::SetCachedUpdates(bool on)
{
    d->cached = on;
}
bool TDbDataSet::CachedUpdates() const
{
    return d->cached;
}

// ---------------------------------------------------------------- parameters

int TDbDataSet::ParamCount() const
{
    d->ensureParams();
    return int(d->params.size());
}

// The reference stays valid only until a text change makes ensureParams replace the parameter
// vector.
TDbParam &TDbDataSet::Params(int index)
{
    d->ensureParams();
    if (index < 0 || index >= int(d->params.size()))
        throw EDbError(QCoreApplication::translate("TDbDataSet", "Parameter index %1 is out of range").arg(index));
    return d->params[std::size_t(index)];
}

TDbParam *TDbDataSet::FindParam(const QString &name)
{
    d->ensureParams();
    for (TDbParam &p : d->params)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

TDbParam &TDbDataSet::ParamByName(const QString &name)
{
    if (TDbParam *p = FindParam(name))
        return *p;
    throw EDbError(QCoreApplication::translate("TDbDataSet", "Parameter %1 not found").arg(name));
}

// ---------------------------------------------------------------- open and close

bool TDbDataSet::Prepared() const
{
    // Counts as prepared only while the prepared text still equals the effective text, so changing
    // the select or the applied conditions forces a new prepare.
    return d->prepared && d->preparedText == d->effectiveText();
}

void TDbDataSet::Prepare()
{
    if (Prepared())
        return;
    d->ensureParams();
    try {
        Attachment &a = d->attachment();
        TDbTransaction *t = d->readTransaction();
        // When the transaction is not active, null is passed instead of its handle.
        d->ps.prepare(a, t->Active() ? t->handle(false).tr.get() : nullptr, d->parsed.serverText);
    } catch (const EDbError &e) {
        // A lost connection is reported before the error is rethrown, and prepared stays false.
        d->lost(e);
        throw;
    }
    d->prepared = true;
    // paramText was set by ensureParams above, so it is exactly the text just prepared.
    d->preparedText = d->paramText;
    // The fields are rebuilt from the output description on each prepare, each bound to this
    // dataset as its FieldStore.
    d->fields.clear();
    const auto infos = describe(d->ps.out.meta.get());
    for (std::size_t i = 0; i < infos.size(); ++i)
        d->fields.push_back(TDbField(static_cast<FieldStore *>(this), int(i), infos[i]));
}

void TDbDataSet::Open()
{
    if (d->active)
        return;
    Prepare();
    if (d->filtered && !d->filterText.isEmpty())
        d->filterTerms = d->parseFilter(d->filterText, true);
    TDbTransaction *t = d->readTransaction();
    try {
        Attachment &a = d->attachment();
        Firebird::ITransaction *ftr = t->handle(true).tr.get();
        // Every row is fetched before the dataset counts as open. A failure midway closes the
        // cursor and drops the rows, so the dataset stays inactive when Open throws.
        d->ps.execute(a, ftr, d->paramValues());
        std::vector<RecordPtr> rows;
        // The layout is reset from this execution's output columns before packing, so record slots
        // match them.
        d->layout.reset(d->ps.out.columns, a.codec);
        while (d->ps.fetch())
            rows.push_back(d->layout.pack(d->ps.outBuffer.data()));
        d->all = std::move(rows);
    } catch (const EDbError &e) {
        d->ps.closeCursor();
        d->all.clear();
        d->lost(e);
        throw;
    }
    // Only the transaction last opened with is watched. When it ends, the dataset closes unless
    // cached updates keep the rows.
    if (d->watched != t) {
        disconnect(d->watchConn);
        d->watched = t;
        d->watchConn = connect(t, &TDbTransaction::ended, this, [this] {
            if (!d->cached)
                Close();
        });
    }
    showOpened(false);
}

// memoryOnly marks rows supplied by OpenRows rather than fetched. Sorting is dropped unless
// oKeepSorting is set, and sort, view and current row are all ready before any signal after
// aboutToReset.
void TDbDataSet::showOpened(bool memoryOnly)
{
    if (d->notifying())
        emit aboutToReset();
    d->active = true;
    d->memoryOnly = memoryOnly;
    d->log.clear();
    if (!(d->options & oKeepSorting)) {
        d->sortFields.clear();
        d->sortAsc.clear();
    }
    d->applySort();
    d->rebuildView();
    d->setCurrent(0, false);
    // Set directly rather than through setState, so stateChanged fires only once, right after
    // opened.
    d->state = dsBrowse;
    if (d->notifying()) {
        emit opened();
        emit stateChanged(int(dsBrowse));
        emit currentRowChanged(d->cur);
    }
    if (AfterOpen)
        AfterOpen(*this);
}

// Short and Int both map to Long, and any type not listed here, strings included, maps to Varying.
static int sqlTypeOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
        return DbSqlType::Long;
    case QMetaType::LongLong:
        return DbSqlType::Int64;
    case QMetaType::Double:
        return DbSqlType::Double;
    case QMetaType::Float:
        return DbSqlType::Float;
    case QMetaType::Bool:
        return DbSqlType::Boolean;
    case QMetaType::QDate:
        return DbSqlType::Date;
    case QMetaType::QTime:
        return DbSqlType::Time;
    case QMetaType::QDateTime:
        return DbSqlType::Timestamp;
    default:
        return DbSqlType::Varying;
    }
}

// Fills the dataset from memory without the server, padding or cutting each row to the field
// count: with fields A and B, the row {1} becomes {1, null} and {1,2,3} becomes {1,2}.
void TDbDataSet::OpenRows(const QStringList &fieldNames, const std::vector<QVariantList> &rows)
{
    Close();
    const std::size_t n = std::size_t(fieldNames.size());
    d->layout.clear();
    std::vector<RecordPtr> records;
    records.reserve(rows.size());
    for (const QVariantList &row : rows) {
        std::vector<QVariant> values(n);
        for (std::size_t i = 0; i < n && i < std::size_t(row.size()); ++i)
            values[i] = row[qsizetype(i)];
        // A record with no packed bytes is widened at once, so every read goes through its
        // QVariant cells.
        RecordPtr r = Record::make(0);
        d->setCells(*r, std::move(values));
        records.push_back(std::move(r));
    }
    d->prepared = false; // the next Open prepares the select again and takes its fields
    d->fields.clear();
    for (std::size_t i = 0; i < n; ++i) {
        TDbFieldInfo info;
        info.name = fieldNames[qsizetype(i)];
        // A field's type comes from the first non-null value in its column; a column of only nulls
        // is typed Varying.
        for (const QVariantList &row : rows)
            if (i < std::size_t(row.size()) && !row[qsizetype(i)].isNull()) {
                info.sqlType = sqlTypeOf(row[qsizetype(i)]);
                break;
            }
        if (info.sqlType == 0)
            info.sqlType = DbSqlType::Varying;
        d->fields.push_back(TDbField(static_cast<FieldStore *>(this), int(i), info));
    }
    if (d->filtered && !d->filterText.isEmpty())
        d->filterTerms = d->parseFilter(d->filterText, true);
    d->all = std::move(records);
    showOpened(true);
}

// Pending cached changes in the log are dropped along with the rows and the edit buffer.
void TDbDataSet::Close()
{
    if (!d->active)
        return;
    if (d->notifying())
        emit aboutToReset();
    d->ps.closeCursor();
    d->editRec.reset();
    d->editBuf.clear();
    d->all.clear();
    d->view.clear();
    d->log.clear();
    d->active = false;
    d->cur = -1;
    d->eof = d->bof = true;
    d->state = dsInactive;
    if (d->notifying()) {
        emit closed();
        emit stateChanged(int(dsInactive));
    }
}

bool TDbDataSet::Active() const
{
    return d->active;
}

void TDbDataSet::CloseOpen(bool)
{
    Close();
    Open();
}

void TDbDataSet::FullRefresh()
{
    // Keep the cursor on the same key (or the same row number when there is no key).
    const QStringList keys = d->au.KeyFields.split(QRegularExpression("[;,]"), Qt::SkipEmptyParts);
    QVariantList keyValues;
    int keyIndex = -1;
    // Only the first key field is used, and its value is read before Close because the rows are
    // gone afterwards.
    if (!keys.isEmpty() && d->active && d->cur >= 0) {
        keyIndex = FieldIndex(keys.first().trimmed());
        if (keyIndex >= 0)
            keyValues << Value(d->cur, keyIndex);
    }
    const int row = d->cur;
    // Signals are held during the reopen, and the catch restores the count so a failed Open does
    // not leave views frozen.
    DisableControls();
    try {
        Close();
        Open();
    } catch (...) {
        EnableControls();
        throw;
    }
    bool placed = false;
    // When the key is no longer found, the old row number is used, clamped to the new row count.
    if (keyIndex >= 0 && !keyValues.isEmpty())
        placed = Locate(FieldName(keyIndex), keyValues.first());
    if (!placed)
        d->setCurrent(row, false);
    EnableControls();
}

// ---------------------------------------------------------------- fields and rows

int TDbDataSet::FieldCount() const
{
    return int(d->fields.size());
}

QString TDbDataSet::FieldName(int index) const
{
    if (index < 0 || index >= FieldCount())
        return {};
    return d->fields[std::size_t(index)].FieldName();
}

int TDbDataSet::FieldIndex(const QString &name) const
{
    const QString n = name.trimmed();
    for (std::size_t i = 0; i < d->fields.size(); ++i)
        if (d->fields[i].FieldName().compare(n, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const TDbFieldInfo &TDbDataSet::FieldInfo(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw EDbError(QCoreApplication::translate("TDbDataSet", "Field index %1 is out of range").arg(index));
    return d->fields[std::size_t(index)].Info();
}

TDbField &TDbDataSet::Fields(int index)
{
    if (index < 0 || index >= FieldCount())
        throw EDbError(QCoreApplication::translate("TDbDataSet", "Field index %1 is out of range").arg(index));
    return d->fields[std::size_t(index)];
}

TDbField *TDbDataSet::FindField(const QString &name)
{
    const int i = FieldIndex(name);
    return i < 0 ? nullptr : &d->fields[std::size_t(i)];
}

TDbField &TDbDataSet::FieldByName(const QString &name)
{
    if (TDbField *f = FindField(name))
        return *f;
    throw EDbError(QCoreApplication::translate("TDbDataSet", "Field %1 not found").arg(name));
}

int TDbDataSet::RowCount() const
{
    return int(d->view.size());
}

QVariant TDbDataSet::Value(int row, int fieldIndex) const
{
    if (row < 0 || row >= RowCount() || fieldIndex < 0 || fieldIndex >= FieldCount())
        return {};
    // In edit or insert mode the current row reads from the edit buffer, so views show values not
    // yet posted.
    if (row == d->cur && (d->state == dsEdit || d->state == dsInsert))
        return d->resolve(d->editBuf[std::size_t(fieldIndex)]);
    return d->value(*d->view[std::size_t(row)], fieldIndex);
}

QVariantList TDbDataSet::RowValues(int row) const
{
    QVariantList out;
    for (int i = 0; i < FieldCount(); ++i)
        out << Value(row, i);
    return out;
}

QVariant TDbDataSet::fieldValue(int index) const
{
    return Value(d->cur, index);
}

// Only the edit buffer and its mask change here; the record itself is left as it was.
void TDbDataSet::setFieldValue(int index, const QVariant &value)
{
    if (d->state != dsEdit && d->state != dsInsert)
        throw EDbError(QCoreApplication::translate("TDbDataSet", "The dataset is not in edit or insert mode (field %1)")
                           .arg(FieldName(index)));
    d->editBuf[std::size_t(index)] = value;
    d->editMask[std::size_t(index)] = true;
    if (d->notifying())
        emit rowChanged(d->cur);
}

bool TDbDataSet::fieldModified(int index) const
{
    if (d->state == dsEdit || d->state == dsInsert)
        return d->editMask[std::size_t(index)];
    return false;
}

// ---------------------------------------------------------------- navigation

void TDbDataSet::First()
{
    d->setCurrent(0, true);
}

// eof is set after setCurrent, because setCurrent clears it whenever there are rows.
void TDbDataSet::Last()
{
    d->setCurrent(RowCount() - 1, true);
    d->eof = true;
}

// At the last row the cursor stays where it is and only eof is set; Prior does the same with bof
// at the first row.
void TDbDataSet::Next()
{
    if (d->cur + 1 >= RowCount()) {
        d->eof = true;
        return;
    }
    d->setCurrent(d->cur + 1, true);
}

void TDbDataSet::Prior()
{
    if (d->cur <= 0) {
        d->bof = true;
        return;
    }
    d->setCurrent(d->cur - 1, true);
}

// setCurrent clamps the target, and eof or bof then record that the move ran past the end. For
// example, from row 2 of 4, MoveBy(5) lands on row 3 with eof set.
void TDbDataSet::MoveBy(int distance)
{
    const int target = d->cur + distance;
    d->setCurrent(target, true);
    if (target >= RowCount())
        d->eof = true;
    if (target < 0)
        d->bof = true;
}

bool TDbDataSet::Eof() const
{
    return d->eof;
}
bool TDbDataSet::Bof() const
{
    return d->bof;
}
int TDbDataSet::RecNo() const
{
    return d->cur + 1;
}
// RecNo counts from 1, while the current row counts from 0.
void TDbDataSet::SetRecNo(int recNo)
{
    SetCurrentRow(recNo - 1);
}
int TDbDataSet::CurrentRow() const
{
    return d->cur;
}

// Pending edits are posted before moving, so leaving an edited row saves it.
void TDbDataSet::SetCurrentRow(int row)
{
    if (d->state == dsEdit || d->state == dsInsert)
        Post();
    d->setCurrent(row, true);
}

// ---------------------------------------------------------------- views

void TDbDataSet::DisableControls()
{
    ++d->disabled;
}

// Unbalanced calls are ignored. When the count returns to zero, views get one reset plus the
// present state and row, whatever changed while they were disabled.
void TDbDataSet::EnableControls()
{
    if (d->disabled == 0)
        return;
    if (--d->disabled == 0) {
        emit aboutToReset();
        emit dataReset();
        emit stateChanged(int(d->state));
        emit currentRowChanged(d->cur);
    }
}

bool TDbDataSet::ControlsDisabled() const
{
    return d->disabled > 0;
}

// ---------------------------------------------------------------- conditions

TDbConditions &TDbDataSet::Conditions()
{
    return d->conditions;
}

// Does not reopen: the rows stay as selected, but the effective text changes, so the next Prepared
// check fails.
void TDbDataSet::CancelConditions()
{
    for (int i = 0; i < d->conditions.Count(); ++i)
        d->conditions[i].Enabled = false;
    d->applied.clear();
}

// Takes a snapshot of the enabled texts, so later changes to the conditions only count after the
// next ApplyConditions.
void TDbDataSet::ApplyConditions(bool reopen)
{
    d->applied = d->conditions.EnabledTexts();
    if (reopen && d->active)
        CloseOpen(true);
}

QString TDbDataSet::EffectiveSelectSQL() const
{
    return d->effectiveText();
}
