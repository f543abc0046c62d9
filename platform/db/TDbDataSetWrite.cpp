// Editing and writing of TDbDataSet: generated and custom modify statements, cached updates.

#include "DataSetImpl.h"
#include "DbSqlText.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"

#include <QCoreApplication>
#include <QRegularExpression>

using namespace dbdetail;

namespace {

// Quoted names keep their case without the quotes, and unquoted names are upper-cased as the
// server stores them: "Orders" in quotes gives Orders, orders gives ORDERS.
QString bareName(const QString &name)
{
    const QString n = name.trimmed();
    if (n.size() >= 2 && n.startsWith('"') && n.endsWith('"'))
        return n.mid(1, n.size() - 2);
    return n.toUpper();
}

// Generated text uses "?" markers, and params holds their values in the order of the markers.
struct Statement {
    QString text;
    std::vector<QVariant> params;
};

} // namespace

namespace dbdetail {

// More distinct texts than this (edits touching ever other sets of fields) start the cache over.
constexpr std::size_t maxWriteStatements = 16;

// Prepared statements are cached by their exact text; writeStmtsOf remembers the attachment's
// `lost` value they were prepared under, and when that value differs every cached statement is
// dropped before use.
PreparedStatement &DataSetImpl::writeStatement(Attachment &a, Firebird::ITransaction *tr, const QString &text)
{
    if (writeStmtsOf != a.lost) {
        dropWriteStatements();
        writeStmtsOf = a.lost;
    }
    auto it = writeStmts.find(text);
    if (it != writeStmts.end())
        return *it->second;
    // A full cache is emptied as a whole rather than losing one entry: the 17th distinct text
    // leaves the cache holding only itself.
    if (writeStmts.size() >= maxWriteStatements)
        dropWriteStatements();
    auto ps = std::make_unique<PreparedStatement>();
    // Preparing happens before the statement is stored, so a prepare that throws leaves nothing in
    // the cache.
    ps->prepare(a, tr, text);
    return *writeStmts.emplace(text, std::move(ps)).first->second;
}

// Being noexcept, it can run inside the catch handler of runWrite.
void DataSetImpl::dropWriteStatement(const QString &text) noexcept
{
    writeStmts.erase(text);
}

void DataSetImpl::dropWriteStatements() noexcept
{
    writeStmts.clear();
    writeStmtsOf.reset();
}

// Runs one modify statement in the update transaction; returns the row it gives back.
static std::vector<QVariant> runWrite(DataSetImpl &d, const Statement &s, bool checkOneRow)
{
    // The write transaction's handle is taken first and the cached statement is prepared in it
    // before running.
    try {
        Attachment &a = d.attachment();
        TDbTransaction *t = d.writeTransaction();
        Firebird::ITransaction *ftr = t->handle(true).tr.get();
        PreparedStatement &ps = d.writeStatement(a, ftr, s.text);
        try {
            ps.execute(a, ftr, s.params);
        } catch (const EDbError &) {
            // A failed run is prepared afresh next time, as it would have been anyway: the
            // failure may have been the statement's own (a table changed under it).
            d.dropWriteStatement(s.text);
            throw;
        }
        // A custom text that selects has its cursor closed and gives back no row.
        if (ps.isSelect()) {
            ps.closeCursor();
            return {};
        }
        // Only generated updates and deletes ask for this check, and only without a returning
        // clause: zero affected rows means the key matched no row. With a returning clause,
        // writeUpdate checks for an empty row instead.
        if (checkOneRow && ps.out.columns.empty()) {
            const auto n =
                fb(markOf(ps.stmt), [&](Firebird::ThrowStatusWrapper *st) { return ps.stmt->getAffectedRecords(st); });
            if (n == 0)
                throw EDbError(QCoreApplication::translate(
                    "TDbDataSet", "The record was not found in the table: another user changed "
                                  "or deleted it"));
        }
        if (ps.out.columns.empty())
            return {};
        return ps.row(a, ftr, false);
    } catch (const EDbError &e) {
        d.lost(e);
        throw;
    }
}

namespace {

// Fields that belong to the update table, with their column names there.
struct TableColumn {
    int field;
    QString column;
};

// Fields with no relation, such as computed or joined columns from another table, are left out; a
// field aliased in the select maps to its origin column, so a field KEY_ID read from column ID
// gives column ID.
std::vector<TableColumn> tableColumns(const std::vector<TDbField> &fields, const QString &table)
{
    std::vector<TableColumn> out;
    const QString t = bareName(table);
    for (const TDbField &f : fields)
        if (!f.Info().relation.isEmpty() && f.Info().relation == t)
            out.push_back({f.Index(), f.Info().origin.isEmpty() ? f.FieldName() : f.Info().origin});
    return out;
}

// Each key name is matched by its column name after bareName, or by its field name in any case;
// the key order follows KeyFields: "id; line" gives the columns ID and LINE.
std::vector<TableColumn> keyColumns(const DataSetImpl &d)
{
    std::vector<TableColumn> out;
    const auto cols = tableColumns(d.fields, d.au.UpdateTableName);
    for (const QString &k : d.au.KeyFields.split(QRegularExpression("[;,]"), Qt::SkipEmptyParts)) {
        const QString key = bareName(k);
        bool found = false;
        for (const TableColumn &c : cols)
            if (c.column == key || d.fields[std::size_t(c.field)].FieldName().compare(key, Qt::CaseInsensitive) == 0) {
                out.push_back(c);
                found = true;
                break;
            }
        if (!found)
            throw EDbError(
                QCoreApplication::translate("TDbDataSet", "Key field %1 is not a column of %2 in the dataset")
                    .arg(k.trimmed(), d.au.UpdateTableName));
    }
    if (out.empty())
        throw EDbError(
            QCoreApplication::translate("TDbDataSet", "No key fields are set for table %1").arg(d.au.UpdateTableName));
    return out;
}

// Only the table name is checked here; the keys are checked by keyColumns when a statement needs
// them.
void requireTable(const DataSetImpl &d)
{
    if (d.au.UpdateTableName.trimmed().isEmpty())
        throw EDbError(
            QCoreApplication::translate("TDbDataSet", "The dataset has no update table and no modify statement"));
}

// Binds a custom statement's parameters from the record: `:name` and `:NEW_name` the new
// values, `:OLD_name` the values before the edit, other names the select's parameters.
Statement customStatement(const DataSetImpl &d, const QStringList &lines, const std::vector<QVariant> &now,
                          const std::vector<QVariant> &before)
{
    // The values are collected per parameter name, then slotValues turns them into the parameter
    // list for serverText.
    const ParsedSql p = parseSql(lines.join('\n'));
    std::vector<QVariant> values(p.names.size());
    auto fieldIndex = [&](const QString &name) {
        for (const TDbField &f : d.fields)
            if (f.FieldName().compare(name, Qt::CaseInsensitive) == 0)
                return f.Index();
        return -1;
    };
    for (std::size_t i = 0; i < p.names.size(); ++i) {
        const QString name = p.names[i];
        const QString upper = name.toUpper();
        // An exact field name is tried first, so a field literally named OLD_X takes precedence
        // over the old value of X; :OLD_PRICE with only a field PRICE gives PRICE's value before
        // the edit.
        int f = fieldIndex(name);
        if (f >= 0) {
            values[i] = now[std::size_t(f)];
            continue;
        }
        if (upper.startsWith("OLD_") && (f = fieldIndex(name.mid(4))) >= 0) {
            values[i] = before[std::size_t(f)];
            continue;
        }
        if (upper.startsWith("NEW_") && (f = fieldIndex(name.mid(4))) >= 0) {
            values[i] = now[std::size_t(f)];
            continue;
        }
        // A name matching no field falls back to the select's parameters, and the last one of that
        // name wins; with no match at all the value stays null.
        for (const TDbParam &prm : d.params)
            if (prm.Name().compare(name, Qt::CaseInsensitive) == 0)
                values[i] = prm.Value();
    }
    return {p.serverText, slotValues(p, values)};
}

// The returning list leaves out blob columns, and cols receives the columns in the same order,
// which takeReturned relies on.
QString returningClause(const DataSetImpl &d, std::vector<TableColumn> &cols)
{
    cols.clear();
    if (!d.au.UseReturningFields)
        return {};
    QStringList names;
    for (const TableColumn &c : tableColumns(d.fields, d.au.UpdateTableName))
        if (!d.fields[std::size_t(c.field)].Info().isBlob()) {
            cols.push_back(c);
            names << DbSql::QuoteExactIdentifier(c.column);
        }
    return names.isEmpty() ? QString() : "\nreturning " + names.join(", ");
}

// Returned values are paired with cols by position, stopping at the shorter list; an empty row
// changes nothing.
void takeReturned(std::vector<QVariant> &values, const std::vector<TableColumn> &cols, const std::vector<QVariant> &row)
{
    for (std::size_t i = 0; i < cols.size() && i < row.size(); ++i)
        values[std::size_t(cols[i].field)] = row[i];
}

// A custom modify statement, when one is set, stands in for the generated one; a text of
// comments only means "write nothing". True when the custom text was used.
bool runCustom(DataSetImpl &d, const QStringList &lines, const std::vector<QVariant> &now,
               const std::vector<QVariant> &before)
{
    // A text of blanks returns false, so the generated statement runs; a text of comments only
    // returns true without running anything.
    const QString text = lines.join('\n');
    if (text.trimmed().isEmpty())
        return false;
    if (!DbSql::IsBlankStatement(text))
        runWrite(d, customStatement(d, lines, now, before), false);
    return true;
}

} // namespace

void DataSetImpl::writeInsert(Record &, std::vector<QVariant> &values, const std::vector<bool> &mask)
{
    // With wgBeforePost the generator fills only a null first key field, so a key set by the user
    // is kept; this runs before the custom statement, which sees the generated key too.
    if (au.WhenGetGenID == wgBeforePost && !au.GeneratorName.isEmpty()) {
        const int key = keyColumns(*this).front().field;
        if (values[std::size_t(key)].isNull())
            values[std::size_t(key)] = db->Gen_Id(au.GeneratorName, au.GeneratorStep);
    }
    if (runCustom(*this, insertSql, values, values))
        return;
    requireTable(*this);
    Statement s;
    QStringList cols, marks;
    for (const TableColumn &c : tableColumns(fields, au.UpdateTableName)) {
        // Columns never touched and still null are left out, so the server's defaults apply to
        // them; a field explicitly set to null has its mask flag set and is sent as null.
        if (!mask[std::size_t(c.field)] && values[std::size_t(c.field)].isNull())
            continue;
        cols << DbSql::QuoteExactIdentifier(c.column);
        marks << "?";
        s.params.push_back(resolve(values[std::size_t(c.field)]));
    }
    const QString table = DbSql::QuoteIdentifier(au.UpdateTableName.trimmed());
    // When every column is left out, the insert uses the default values form.
    s.text = cols.isEmpty() ? "insert into " + table + " default values"
                            : "insert into " + table + " (" + cols.join(", ") + ")\nvalues (" + marks.join(", ") + ")";
    std::vector<TableColumn> ret;
    s.text += returningClause(*this, ret);
    // Returned values go into values, which Post then stores in the record.
    takeReturned(values, ret, runWrite(*this, s, false));
}

void DataSetImpl::writeUpdate(Record &r, std::vector<QVariant> &values, const std::vector<bool> &mask)
{
    // The key in the WHERE clause takes the values from before the edit, so a record whose key was
    // edited is still found by its old key.
    const std::vector<QVariant> before = cellsBefore(r);
    if (runCustom(*this, updateSql, values, before))
        return;
    requireTable(*this);
    const auto keys = keyColumns(*this);
    Statement s;
    QStringList sets;
    for (const TableColumn &c : tableColumns(fields, au.UpdateTableName)) {
        // Without UpdateOnlyModifiedFields, every column of the table is set, changed or not.
        if (au.UpdateOnlyModifiedFields && !mask[std::size_t(c.field)])
            continue;
        sets << DbSql::QuoteExactIdentifier(c.column) + " = ?";
        s.params.push_back(resolve(values[std::size_t(c.field)]));
    }
    // With nothing to set no statement runs, and Post still leaves edit state as if the record
    // were written.
    if (sets.isEmpty())
        return;
    QStringList where;
    for (const TableColumn &k : keys) {
        where << DbSql::QuoteExactIdentifier(k.column) + " = ?";
        // Key values are pushed after the SET values, matching the order of the markers in the
        // text.
        s.params.push_back(before[std::size_t(k.field)]);
    }
    s.text = "update " + DbSql::QuoteIdentifier(au.UpdateTableName.trimmed()) + "\nset " + sets.join(", ") +
             "\nwhere " + where.join(" and ");
    std::vector<TableColumn> ret;
    s.text += returningClause(*this, ret);
    const auto row = runWrite(*this, s, true);
    // With a returning clause the affected count is not checked, so an empty returned row is what
    // shows that no row matched the key.
    if (!ret.empty() && row.empty())
        throw EDbError(QCoreApplication::translate(
            "TDbDataSet", "The record was not found in the table: another user changed or deleted it"));
    takeReturned(values, ret, row);
}

void DataSetImpl::writeDelete(Record &r)
{
    const std::vector<QVariant> before = cellsBefore(r);
    // A custom delete gets the values as read for both its new and old names, so :ID and :OLD_ID
    // give the same value.
    if (runCustom(*this, deleteSql, before, before))
        return;
    requireTable(*this);
    Statement s;
    QStringList where;
    for (const TableColumn &k : keyColumns(*this)) {
        where << DbSql::QuoteExactIdentifier(k.column) + " = ?";
        s.params.push_back(before[std::size_t(k.field)]);
    }
    s.text = "delete from " + DbSql::QuoteIdentifier(au.UpdateTableName.trimmed()) + "\nwhere " + where.join(" and ");
    // The one-row check makes the delete of a row that no longer exists throw.
    runWrite(*this, s, true);
}

void DataSetImpl::afterWrite()
{
    // Commits only under AutoCommit, and only while the write transaction is active.
    if (autoCommit) {
        TDbTransaction *t = writeTransaction();
        if (t->Active())
            t->Commit();
    }
}

void DataSetImpl::fillNewRecord()
{
    // Each named, non-null select parameter fills the same-named field and sets its mask flag, so
    // an insert sends it; null parameters are skipped.
    if (au.AutoParamsToFields) {
        ensureParams();
        for (const TDbParam &p : params) {
            if (p.Name().isEmpty())
                continue;
            for (const TDbField &f : fields)
                if (f.FieldName().compare(p.Name(), Qt::CaseInsensitive) == 0 && !p.IsNull()) {
                    editBuf[std::size_t(f.Index())] = p.Value();
                    editMask[std::size_t(f.Index())] = true;
                }
        }
    }
    // With wgOnNewRecord the key always takes a new generator value when the row is created, even
    // when it already holds one.
    if (au.WhenGetGenID == wgOnNewRecord && !au.GeneratorName.isEmpty()) {
        const int key = keyColumns(*this).front().field;
        editBuf[std::size_t(key)] = db->Gen_Id(au.GeneratorName, au.GeneratorStep);
        editMask[std::size_t(key)] = true;
    }
}

bool DataSetImpl::refreshRecord(Record &r)
{
    Statement s;
    // A custom refresh text binds its parameters from the record's current cells, by field name.
    if (!refreshSql.isEmpty() && !DbSql::IsBlankStatement(refreshSql.join('\n'))) {
        const std::vector<QVariant> now = cells(r);
        s = customStatement(*this, refreshSql, now, now);
    } else {
        // By default the update table is read by key with select *, with the key values taken from
        // the record's current cells.
        requireTable(*this);
        QStringList where;
        for (const TableColumn &k : keyColumns(*this)) {
            where << DbSql::QuoteExactIdentifier(k.column) + " = ?";
            s.params.push_back(cell(r, k.field));
        }
        s.text =
            "select * from " + DbSql::QuoteIdentifier(au.UpdateTableName.trimmed()) + "\nwhere " + where.join(" and ");
    }
    const bool custom = !refreshSql.isEmpty() && !DbSql::IsBlankStatement(refreshSql.join('\n'));
    try {
        Attachment &a = attachment();
        // It reads in the read transaction with a statement prepared afresh each time; no
        // statement is cached.
        Firebird::ITransaction *ftr = readTransaction()->handle(true).tr.get();
        PreparedStatement ps;
        ps.prepare(a, ftr, s.text);
        ps.execute(a, ftr, s.params);
        // No row means the record is gone, and Refresh then removes it from the view.
        if (!ps.fetch())
            return false;
        const auto row = ps.row(a, ftr, false);
        const auto names = describe(ps.out.meta.get());
        ps.closeCursor();
        const QString table = bareName(au.UpdateTableName);
        // Each returned column goes to the first matching field: by field name for a custom text,
        // otherwise by table and origin column, so aliased fields still match.
        for (std::size_t i = 0; i < names.size(); ++i)
            for (const TDbField &f : fields) {
                const bool sameColumn = custom ? f.FieldName().compare(names[i].name, Qt::CaseInsensitive) == 0
                                               : (f.Info().relation == table && f.Info().origin == names[i].origin);
                if (sameColumn) {
                    setCell(r, f.Index(), row[i]);
                    break;
                }
            }
        return true;
    } catch (const EDbError &e) {
        lost(e);
        throw;
    }
}

} // namespace dbdetail

// ---------------------------------------------------------------- editing

TDataSetState TDbDataSet::State() const
{
    return d->state;
}

bool TDbDataSet::Modified() const
{
    // Outside edit and insert there is no edit to be modified; inside, any set mask flag counts.
    if (d->state != dsEdit && d->state != dsInsert)
        return false;
    return std::find(d->editMask.begin(), d->editMask.end(), true) != d->editMask.end();
}

static void refuseMemoryRows(const DataSetImpl &d)
{
    // This applies to datasets opened with OpenRows.
    if (d.active && d.memoryOnly)
        throw EDbError(QCoreApplication::translate("TDbDataSet",
                                                   "The dataset's rows are held in memory only and cannot be changed"));
}

void TDbDataSet::Edit()
{
    // Calling Edit while already editing or inserting does nothing.
    if (d->state == dsEdit || d->state == dsInsert)
        return;
    if (!d->active)
        throw EDbError(QCoreApplication::translate("TDbDataSet", "The dataset is not open"));
    refuseMemoryRows(*d);
    if (d->cur < 0)
        throw EDbError(QCoreApplication::translate("TDbDataSet", "The dataset is empty: there is no record to edit"));
    // The edit works on a copy of the cells; the record itself changes only when Post stores the
    // edit.
    d->editBuf = d->cells(*d->view[std::size_t(d->cur)]);
    d->editMask.assign(d->editBuf.size(), false);
    d->setState(dsEdit);
}

static void newRecord(DataSetImpl &d, TDbDataSet &q, bool append)
{
    if (!d.active)
        throw EDbError(QCoreApplication::translate("TDbDataSet", "The dataset is not open"));
    // A pending edit is posted first; if that Post throws, no row is added.
    if (d.state == dsEdit || d.state == dsInsert)
        q.Post();
    RecordPtr rec = Record::make(0);
    d.setCells(*rec, std::vector<QVariant>(d.fields.size()));
    rec->status = Record::Inserted;
    // Appending, or an empty view, puts the row last; otherwise it takes the current row's place,
    // and in `all` it goes just before the current record so a rebuild keeps it there: with cur 2
    // the new row is 2 and the old row 2 becomes 3.
    int row = int(d.view.size());
    auto allPos = d.all.end();
    if (!append && d.cur >= 0) {
        row = d.cur;
        const Record *at = d.view[std::size_t(row)];
        allPos = std::find_if(d.all.begin(), d.all.end(), [at](const RecordPtr &p) { return p.get() == at; });
    }
    if (d.notifying())
        emit q.rowAboutToBeInserted(row);
    d.all.insert(allPos, rec);
    d.view.insert(d.view.begin() + row, rec.get());
    d.editRec = rec;
    d.editBuf = d.cells(*rec);
    d.editMask.assign(d.editBuf.size(), false);
    d.cur = row;
    d.eof = d.bof = false;
    // The state is set directly so that stateChanged follows rowInserted and currentRowChanged.
    d.state = dsInsert;
    if (d.notifying()) {
        emit q.rowInserted(row);
        emit q.currentRowChanged(row);
        emit q.stateChanged(int(dsInsert));
    }
    // If filling fails, Cancel takes the half-made row out before the error goes on.
    try {
        d.fillNewRecord();
    } catch (const EDbError &) {
        q.Cancel();
        throw;
    }
    // The row is reported again so views show the values taken from parameters or the generator.
    if (d.notifying())
        emit q.rowChanged(row);
}

void TDbDataSet::Insert()
{
    refuseMemoryRows(*d);
    newRecord(*d, *this, false);
}

void TDbDataSet::Append()
{
    refuseMemoryRows(*d);
    newRecord(*d, *this, true);
}

// The cursor then stays on the same row number, or the last row when the removed row was last; an
// empty view asks setCurrent for row -1.
static void removeRow(DataSetImpl &d, TDbDataSet &q, int row)
{
    Record *r = d.view[std::size_t(row)];
    if (d.notifying())
        emit q.rowAboutToBeRemoved(row);
    d.view.erase(d.view.begin() + row);
    d.all.erase(std::find_if(d.all.begin(), d.all.end(), [r](const RecordPtr &p) { return p.get() == r; }));
    if (d.notifying())
        emit q.rowRemoved(row);
    d.setCurrent(std::min(row, int(d.view.size()) - 1), true);
}

void TDbDataSet::Cancel()
{
    // The edit lived only in editBuf: cancelling an insert removes the new row, and cancelling an
    // edit leaves the record as it was.
    if (d->state == dsInsert) {
        d->state = dsBrowse;
        d->editRec.reset();
        removeRow(*d, *this, d->cur);
        if (d->notifying())
            emit stateChanged(int(dsBrowse));
    } else if (d->state == dsEdit) {
        d->setState(dsBrowse);
        if (d->notifying())
            emit rowChanged(d->cur);
    }
    d->editBuf.clear();
    d->editMask.clear();
}

void TDbDataSet::Post()
{
    if (d->state != dsEdit && d->state != dsInsert)
        return;
    // For an edit, the owning RecordPtr is found in `all` through the view's raw pointer.
    const bool inserting = d->state == dsInsert;
    RecordPtr rec = inserting ? d->editRec : nullptr;
    if (!rec) {
        const Record *at = d->view[std::size_t(d->cur)];
        rec = *std::find_if(d->all.begin(), d->all.end(), [at](const RecordPtr &p) { return p.get() == at; });
    }
    Record &r = *rec;
    if (d->cached) {
        if (inserting) {
            // In cached mode the generated key is taken here, from the first name in KeyFields,
            // because the record's values must hold it before they are cached.
            if (d->au.WhenGetGenID == wgBeforePost && !d->au.GeneratorName.isEmpty()) {
                const int key = FieldIndex(d->au.KeyFields.split(QRegularExpression("[;,]")).first());
                if (key >= 0 && d->editBuf[std::size_t(key)].isNull())
                    d->editBuf[std::size_t(key)] = d->db->Gen_Id(d->au.GeneratorName, d->au.GeneratorStep);
            }
            // The insert's mask is kept so ApplyUpdates can give writeInsert the same choice of
            // columns later.
            r.extra().changed = d->editMask;
            d->log.push_back(rec);
        } else if (Modified()) {
            // The first change to a read record keeps its original cells for CancelUpdates and for
            // the key and OLD_ values, and logs it once; later edits only add flags: edits of A,
            // then B, leave changed flags on A and B and one log entry.
            if (r.status == Record::Unchanged) {
                std::vector<QVariant> original = d->cells(r);
                RecordExtra &e = r.extra();
                e.changed.assign(original.size(), false);
                e.original = std::move(original);
                r.status = Record::Modified;
                d->log.push_back(rec);
            }
            std::vector<bool> &changed = r.extra().changed;
            for (std::size_t i = 0; i < d->editMask.size() && i < changed.size(); ++i)
                if (d->editMask[i])
                    changed[i] = true;
        }
        d->setCells(r, d->editBuf);
    } else {
        // Writes go to the server before the record or state change; if one throws, the dataset
        // stays in its edit state.
        std::vector<QVariant> values = d->editBuf;
        if (inserting)
            d->writeInsert(r, values, d->editMask);
        else if (Modified())
            d->writeUpdate(r, values, d->editMask);
        d->setCells(r, std::move(values));
        r.status = Record::Unchanged;
    }
    d->editRec.reset();
    d->editBuf.clear();
    d->editMask.clear();
    d->setState(dsBrowse);
    if (d->notifying())
        emit rowChanged(d->cur);
    // Committing follows the signals and runs only for direct writes; cached changes are committed
    // after ApplyUpdates.
    if (!d->cached)
        d->afterWrite();
    // Re-sorting goes through reshow, so the cursor follows the posted record to its new row.
    if ((d->options & oKeepSorting) && !d->sortFields.isEmpty())
        DoSort(d->sortFields, d->sortAsc);
}

void TDbDataSet::Delete()
{
    refuseMemoryRows(*d);
    // Deleting a row being inserted only drops it; an edit in progress is dropped before the
    // record is deleted.
    if (d->state == dsInsert) {
        Cancel();
        return;
    }
    if (d->state == dsEdit)
        Cancel();
    if (!d->active || d->cur < 0)
        throw EDbError(QCoreApplication::translate("TDbDataSet", "The dataset is empty: there is no record to delete"));
    const Record *at = d->view[std::size_t(d->cur)];
    RecordPtr rec = *std::find_if(d->all.begin(), d->all.end(), [at](const RecordPtr &p) { return p.get() == at; });
    // A cached insert never reached the server, so it just leaves the log; a read record is
    // logged, and a record already modified is already in the log and only changes to Deleted.
    if (d->cached) {
        if (rec->status == Record::Inserted) {
            d->log.erase(std::remove(d->log.begin(), d->log.end(), rec), d->log.end());
        } else {
            if (rec->status == Record::Unchanged)
                d->log.push_back(rec);
            rec->status = Record::Deleted;
        }
    } else {
        // If the delete throws, the row stays in place.
        d->writeDelete(*rec);
    }
    removeRow(*d, *this, d->cur);
    if (!d->cached)
        d->afterWrite();
}

void TDbDataSet::Refresh()
{
    // It does nothing without a current row, or while an edit is in progress.
    if (!d->active || d->cur < 0 || d->state != dsBrowse)
        return;
    // With neither a table nor a refresh text there is no way to read one record, so every row is
    // read again.
    if (d->au.UpdateTableName.trimmed().isEmpty() && DbSql::IsBlankStatement(d->refreshSql.join('\n'))) {
        FullRefresh();
        return;
    }
    Record *r = d->view[std::size_t(d->cur)];
    if (d->refreshRecord(*r)) {
        if (d->notifying())
            emit rowChanged(d->cur);
    } else {
        removeRow(*d, *this, d->cur);
    }
}

// ---------------------------------------------------------------- cached updates

static void dropBookkeeping(Record &r)
{
    // extraIfAny does not create the extra data for a record that has none.
    if (RecordExtra *e = r.extraIfAny()) {
        e->original = {};
        e->changed = {};
    }
}

void TDbDataSet::ApplyUpdates()
{
    if (d->state == dsEdit || d->state == dsInsert)
        Post();
    bool wrote = false;
    // Each entry leaves the log only after it is written, so a failure leaves it and the later
    // ones cached while earlier ones stay written; afterWrite is then skipped.
    while (!d->log.empty()) {
        RecordPtr rec = d->log.front();
        // The values are copied so that returned columns can update the record after the write.
        std::vector<QVariant> values = d->cells(*rec);
        switch (rec->status) {
        case Record::Inserted:
            d->writeInsert(*rec, values, DataSetImpl::changedOf(*rec));
            break;
        case Record::Modified:
            d->writeUpdate(*rec, values, DataSetImpl::changedOf(*rec));
            break;
        case Record::Deleted:
            d->writeDelete(*rec);
            break;
        case Record::Unchanged:
            break;
        }
        if (rec->status != Record::Deleted) // a deleted record is let go below
            d->setCells(*rec, std::move(values));
        // A written record counts as read again; a deleted record is released once nothing else
        // holds its RecordPtr.
        rec->status = Record::Unchanged;
        dropBookkeeping(*rec);
        d->log.erase(d->log.begin());
        wrote = true;
    }
    if (wrote && d->notifying()) {
        emit aboutToReset(); // only values changed: the rows stay as they are
        emit dataReset();
    }
    if (wrote)
        d->afterWrite();
}

void TDbDataSet::CancelUpdates()
{
    if (d->state == dsEdit || d->state == dsInsert)
        Cancel();
    if (d->notifying())
        emit aboutToReset();
    // Restored deletions are added at the end of `all`, not at their old places; inserted records
    // are taken out.
    for (const RecordPtr &rec : d->log) {
        switch (rec->status) {
        case Record::Inserted:
            d->all.erase(std::remove(d->all.begin(), d->all.end(), rec), d->all.end());
            break;
        case Record::Modified:
            d->setCells(*rec, rec->extra().original);
            break;
        case Record::Deleted:
            d->all.push_back(rec);
            break;
        case Record::Unchanged:
            break;
        }
        rec->status = Record::Unchanged;
        dropBookkeeping(*rec);
    }
    d->log.clear();
    // The cursor is clamped to the same row number, not kept on the same record.
    d->rebuildView();
    d->setCurrent(d->cur, false);
    if (d->notifying()) {
        emit dataReset();
        emit currentRowChanged(d->cur);
    }
}

bool TDbDataSet::UpdatesPending() const
{
    // A cached insert deleted before ApplyUpdates leaves the log, so it leaves nothing pending.
    return !d->log.empty();
}
