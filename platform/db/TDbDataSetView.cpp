// Local order of TDbDataSet: sort, client-side filter, Locate.

#include "DataSetImpl.h"

#include <QDateTime>

#include <QCoreApplication>
#include <algorithm>

using namespace dbdetail;

namespace dbdetail {

// Bool counts as a number here, so a true cell compares as 1 in sorts, filters and Locate; numeric
// text in a QString is not a number.
static bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// NULL first, numbers by value, dates by time, text in the user's locale order.
int compareValues(const QVariant &a, const QVariant &b)
{
    // NULL sorts before every value, and two NULLs are equal: compare(null, 5) gives -1,
    // compare(null, null) gives 0.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Only a's type is checked; when b is of another type the ordering comes back unordered, none
    // of the three branches returns, and the values fall through to the text compare.
    if (a.typeId() == QMetaType::QDateTime || a.typeId() == QMetaType::QDate || a.typeId() == QMetaType::QTime) {
        const QPartialOrdering o = QVariant::compare(a, b);
        if (o == QPartialOrdering::Less)
            return -1;
        if (o == QPartialOrdering::Greater)
            return 1;
        if (o == QPartialOrdering::Equivalent)
            return 0;
    }
    // Only the sign of the result counts for callers; mixed types end up compared as their text.
    return QString::localeAwareCompare(a.toString(), b.toString());
}

void DataSetImpl::applySort()
{
    // With no sort fields the records keep the order they already have in `all`.
    if (sortFields.isEmpty())
        return;
    std::vector<std::pair<int, bool>> keys;
    // Unknown field names are skipped, but each ascending flag is still taken by the name's
    // position in sortFields: names A;X;B with flags true,false,false and no field X give keys (A,
    // ascending) and (B, descending).
    for (qsizetype i = 0; i < sortFields.size(); ++i) {
        const int f = q->FieldIndex(sortFields[i]);
        if (f >= 0)
            keys.emplace_back(f, i < sortAsc.size() ? sortAsc[i] : true);
    }
    if (keys.empty())
        return;
    // The sort keys are taken out of the records once (blob cells read once), not at every
    // comparison; the records are then put in the order of their keys.
    const std::size_t n = all.size(), width = keys.size();
    // Row-major table of n rows by width keys: with width 2, key 1 of row 3 sits at 3*2+1 = 7.
    std::vector<QVariant> cellsOf(n * width);
    for (std::size_t row = 0; row < n; ++row)
        for (std::size_t k = 0; k < width; ++k)
            cellsOf[row * width + k] = value(*all[row], keys[k].first);
    std::vector<std::size_t> order(n);
    for (std::size_t row = 0; row < n; ++row)
        order[row] = row;
    // A stable sort keeps rows with equal keys in their previous relative order; a descending key
    // flips the test to c > 0, and all keys equal returns false, as a strict ordering needs.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        for (std::size_t k = 0; k < width; ++k) {
            const int c = compareValues(cellsOf[x * width + k], cellsOf[y * width + k]);
            if (c != 0)
                return keys[k].second ? c < 0 : c > 0;
        }
        return false;
    });
    // Moving the RecordPtrs leaves the Record objects where they are, so raw pointers into them
    // stay valid, but the view's order is stale until rebuildView runs.
    std::vector<RecordPtr> sorted;
    sorted.reserve(n);
    for (std::size_t row : order)
        sorted.push_back(std::move(all[row]));
    all = std::move(sorted);
}

// Filter text: terms `FIELD = 'literal'` (or a number, or a double-quoted field name) joined by AND.
std::vector<FilterTerm> DataSetImpl::parseFilter(const QString &text, bool checkFields) const
{
    // Example: NAME = 'O''Brien' and ID = 5 gives the terms (NAME, O'Brien) and (ID, 5); the
    // literal is kept as text in both cases.
    std::vector<FilterTerm> out;
    const QString s = text;
    qsizetype i = 0;
    const qsizetype n = s.size();
    // The lambda only builds the error, and each caller throws it; the message quotes the whole
    // filter text.
    auto fail = [&](const QString &why) -> EDbError {
        return EDbError(QCoreApplication::translate("TDbDataSet", "Cannot use the filter \"%1\": %2").arg(text, why));
    };
    auto skipBlanks = [&] {
        while (i < n && s[i].isSpace())
            ++i;
    };
    skipBlanks();
    // A blank text yields no terms, which passes reads as every row matching.
    if (i == n)
        return out;
    for (;;) {
        skipBlanks();
        QString field;
        if (i < n && (s[i] == '"' || s[i] == '[')) {
            const QChar close = s[i] == '"' ? QChar('"') : QChar(']');
            // A quoted or bracketed name runs to the first closing character; there is no escape
            // for that character inside the name.
            const qsizetype e = s.indexOf(close, i + 1);
            if (e < 0)
                throw fail(QCoreApplication::translate("TDbDataSet", "a field name is not closed"));
            field = s.mid(i + 1, e - i - 1);
            i = e + 1;
        } else {
            const qsizetype b = i;
            while (i < n && (s[i].isLetterOrNumber() || s[i] == '_' || s[i] == '$' || s[i] == '.'))
                ++i;
            field = s.mid(b, i - b);
        }
        if (field.isEmpty())
            throw fail(QCoreApplication::translate("TDbDataSet", "a field name is expected"));
        skipBlanks();
        // Anything other than "=" is rejected here; "==" gets past this check but then fails as a
        // number, because the second "=" starts an empty run.
        if (i >= n || s[i] != '=')
            throw fail(QCoreApplication::translate("TDbDataSet", "only the comparison \"=\" can be used"));
        ++i;
        skipBlanks();
        QString literal;
        if (i < n && s[i] == '\'') {
            ++i;
            for (;;) {
                if (i >= n)
                    throw fail(QCoreApplication::translate("TDbDataSet", "a text value is not closed"));
                if (s[i] == '\'') {
                    if (i + 1 < n && s[i + 1] == '\'') {
                        literal += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal += s[i++];
            }
        } else {
            const qsizetype b = i;
            while (i < n && (s[i].isDigit() || s[i] == '.' || s[i] == '-' || s[i] == '+'))
                ++i;
            literal = s.mid(b, i - b);
            bool ok = false;
            literal.toDouble(&ok);
            if (!ok)
                throw fail(QCoreApplication::translate("TDbDataSet", "a value in apostrophes or a number is expected"));
        }
        int index = -1;
        // Without checking, the index stays -1; SetFiltered re-parses with checking when it turns
        // the filter on for an active dataset.
        if (checkFields) {
            index = q->FieldIndex(field);
            if (index < 0)
                throw fail(QCoreApplication::translate("TDbDataSet", "there is no field %1").arg(field));
        }
        out.push_back({index, literal});
        skipBlanks();
        if (i == n)
            break;
        // After a term only the word AND, in any case and followed by a blank, may come: "A=1
        // andB=2" throws here, while a text ending in "and" fails on the next round with "a field
        // name is expected".
        if (s.mid(i, 3).compare(QLatin1String("and"), Qt::CaseInsensitive) != 0 || (i + 3 < n && !s[i + 3].isSpace()))
            throw fail(QCoreApplication::translate("TDbDataSet", "terms can only be joined by AND"));
        i += 3;
    }
    return out;
}

bool DataSetImpl::passes(Record &r) const
{
    // Terms are joined by AND: the first term that fails rejects the record, and a NULL cell fails
    // every term.
    for (const FilterTerm &t : filterTerms) {
        const QVariant v = value(r, t.field);
        if (v.isNull())
            return false;
        // A numeric cell matches a literal equal as a double: a cell 5 passes with '5', 5 or
        // '5.00'.
        if (isNumber(v)) {
            bool ok = false;
            const double lit = t.literal.toDouble(&ok);
            if (!ok || v.toDouble() != lit)
                return false;
        } else if (DbValueText(v, fields[std::size_t(t.field)].Info().scale) != t.literal) {
            // Compared as the field's text, the one a grid shows and a filter prompt proposes
            // (a timestamp as dd.MM.yyyy hh:mm:ss).
            return false;
        }
    }
    return true;
}

// Any pending edit is posted first; if Post throws, nothing below has run and views get no reset.
void DataSetImpl::reshow(bool sort)
{
    if (state == dsEdit || state == dsInsert)
        q->Post();
    // The current record is remembered by pointer, because its row number changes with the sort
    // and filter.
    const Record *current = cur >= 0 ? view[std::size_t(cur)] : nullptr;
    if (notifying())
        emit q->aboutToReset();
    if (sort)
        applySort();
    rebuildView();
    const int row = current ? rowOf(current) : -1;
    // When the remembered record is no longer shown, for example because the filter now hides it,
    // the cursor goes to the first row.
    setCurrent(row < 0 ? 0 : row, false);
    if (notifying()) {
        emit q->dataReset();
        emit q->currentRowChanged(cur);
    }
}

} // namespace dbdetail

// ---------------------------------------------------------------- sort

void TDbDataSet::DoSort(const QStringList &fieldNames, const QList<bool> &ascending)
{
    // The sort settings are stored before reshowing, so oKeepSorting and SortedFields see them
    // afterwards.
    d->sortFields = fieldNames;
    d->sortAsc = ascending;
    d->reshow(true);
}

QString TDbDataSet::SortedFields() const
{
    return d->sortFields.join(';');
}
QStringList TDbDataSet::SortFieldNames() const
{
    return d->sortFields;
}
QList<bool> TDbDataSet::SortAscending() const
{
    return d->sortAsc;
}

// ---------------------------------------------------------------- filter

void TDbDataSet::SetFilter(const QString &text)
{
    // The text is parsed before anything is stored, so a bad text throws and leaves the old text
    // and terms in force; field names are checked once fields are known.
    auto terms = d->parseFilter(text, d->active || !d->fields.empty());
    d->filterText = text;
    d->filterTerms = std::move(terms);
    // While the filter is off, the new text is only kept for when it is turned on.
    if (d->active && d->filtered)
        d->reshow(false);
}

QString TDbDataSet::Filter() const
{
    return d->filterText;
}

void TDbDataSet::SetFiltered(bool on)
{
    if (d->filtered == on)
        return;
    // Parsing again binds the terms to the current fields, whose indexes may differ from those
    // known when the text was set.
    if (on && d->active)
        d->filterTerms = d->parseFilter(d->filterText, true);
    d->filtered = on;
    if (d->active)
        d->reshow(false);
}

bool TDbDataSet::Filtered() const
{
    return d->filtered;
}

// ---------------------------------------------------------------- Locate

bool TDbDataSet::Locate(const QString &fieldNames, const QVariant &values, int options)
{
    // Empty parts are skipped, so "A;;B" names two fields; an unknown name throws before any row
    // is searched.
    const QStringList names = fieldNames.split(';', Qt::SkipEmptyParts);
    std::vector<int> idx;
    for (const QString &n : names) {
        const int f = FieldIndex(n);
        if (f < 0)
            throw EDbError(QCoreApplication::translate("TDbDataSet", "Field %1 not found").arg(n.trimmed()));
        idx.push_back(f);
    }
    QVariantList wanted;
    // Several fields need a QVariantList; one field takes either a list or a plain value:
    // Locate("ID", 7) searches for 7.
    if (idx.size() > 1 || values.typeId() == QMetaType::QVariantList)
        wanted = values.toList();
    else
        wanted << values;
    // Two fields with a plain value give an empty toList(), and so this error.
    if (wanted.size() != qsizetype(idx.size()))
        throw EDbError(QCoreApplication::translate("TDbDataSet", "Locate needs one value per field"));
    // Either option makes every comparison textual: with loPartialKey and loCaseInsensitive, "sm"
    // finds "Smith".
    const bool textual = options & (loCaseInsensitive | loPartialKey);
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Rows are searched in the order shown, after sort and filter, and the first match wins;
    // through Value, the current row is compared with its edit in progress.
    for (int row = 0; row < RowCount(); ++row) {
        bool match = true;
        for (std::size_t k = 0; k < idx.size() && match; ++k) {
            const QVariant v = Value(row, idx[k]);
            const QVariant &w = wanted[qsizetype(k)];
            // NULL matches only NULL, whatever the options.
            if (v.isNull() || w.isNull())
                match = v.isNull() && w.isNull();
            else if (textual)
                match = (options & loPartialKey) ? v.toString().startsWith(w.toString(), cs)
                                                 : v.toString().compare(w.toString(), cs) == 0;
            else if (isNumber(v) || isNumber(w)) {
                // The wanted value must convert to a number, and the cell too: a cell 5 matches
                // "5", but never "abc".
                bool ok = false;
                const double x = w.toDouble(&ok);
                match = ok && v.toDouble(&ok) == x && ok;
            } else
                match = compareValues(v, w) == 0 && v.toString() == w.toString();
        }
        if (match) {
            // The cursor moves only on a match; when no row matches it stays where it was.
            SetCurrentRow(row);
            return true;
        }
    }
    return false;
}
