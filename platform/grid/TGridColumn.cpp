/*
 * Column titles, columns and their collection record each setting and report it to the owning
 * grid: look-only changes, layout changes (which fitted widths depend on) and structure changes
 * (columns added, removed, moved or rebound to a field). When the collection has no grid, nothing
 * is reported. The collection also numbers the sort markers: marking a title puts it last in the
 * sort order, and unmarking it closes the gap. ParseGridColumnList reads the column-list text into
 * TGridColumnDecl values, one line at a time, and throws std::invalid_argument naming the line on
 * anything it cannot read.
 */
#include "TGridColumn.h"

#include "TDataGrid.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

// ---------------------------------------------------------------- title

void TGridColumnTitle::SetCaption(const QString &caption)
{
    if (caption_ == caption)
        return;
    caption_ = caption;
    column_.changed(true); // fitted widths make room for the new title
}

void TGridColumnTitle::SetTitleButton(bool on)
{
    // There is no equality check here, so every call reports a change; it is a look change only,
    // with no relayout.
    titleButton_ = on;
    column_.changed(false);
}

void TGridColumnTitle::SetSortMarker(TSortMarker marker)
{
    if (marker_ == marker)
        return;
    // The old marker tells markersChanged whether this marks, unmarks or only flips the direction;
    // flipping between smDown and smUp keeps the sort index.
    const TSortMarker old = marker_;
    marker_ = marker;
    column_.owner_.markersChanged(&column_, old);
}

// ---------------------------------------------------------------- column

TGridColumn::TGridColumn(TGridColumns &owner) : owner_(owner) {}

void TGridColumn::changed(bool layout)
{
    owner_.changed(layout);
}

void TGridColumn::SetFieldName(const QString &name)
{
    fieldName_ = name;
    // A new field name is reported as a structure change straight to the grid, not as a look or
    // layout change through changed().
    if (TDataGrid *grid = owner_.grid_)
        grid->columnsChanged(TDataGrid::ccStructure);
}

void TGridColumn::SetVisible(bool on)
{
    if (visible_ == on)
        return;
    visible_ = on;
    changed(true);
}

void TGridColumn::SetWidth(int width)
{
    // Negative widths are stored as 0, which the header calls the default width; SetWidth(-5)
    // stores 0.
    width_ = std::max(0, width);
    changed(true);
}

void TGridColumn::SetMinWidth(int width)
{
    minWidth_ = std::max(0, width);
    changed(true);
}

void TGridColumn::SetImageList(const TImageList *list)
{
    imageList_ = list;
    changed(false);
}

void TGridColumn::SetKeyList(const QStringList &keys)
{
    keyList_ = keys;
    changed(false);
}

void TGridColumn::SetPickList(const QStringList &picks)
{
    pickList_ = picks;
    changed(false);
}

int TGridColumn::Index() const
{
    return owner_.IndexOf(this);
}

void TGridColumn::SetIndex(int index)
{
    owner_.Move(Index(), index);
}

TDataGrid *TGridColumn::Grid() const
{
    return owner_.grid_;
}

TDbField *TGridColumn::Field() const
{
    // Without a grid there is nothing to look the field up in, so the result is nullptr.
    return owner_.grid_ ? owner_.grid_->fieldOf(*this) : nullptr;
}

// ---------------------------------------------------------------- collection

TGridColumn *TGridColumns::Add()
{
    // The new column is built with this collection as its owner. Adding also clears
    // defaultColumns_, so the collection no longer counts as the set built from the dataset's
    // fields.
    items_.push_back(std::make_unique<TGridColumn>(*this));
    defaultColumns_ = false;
    if (grid_)
        grid_->columnsChanged(TDataGrid::ccStructure);
    return items_.back().get();
}

void TGridColumns::Delete(int index)
{
    // Items uses at(), so an out-of-range index throws std::out_of_range before anything changes.
    TGridColumn *column = Items(index);
    // The marker is cleared while the column is still in items_, so markersChanged renumbers the
    // remaining sort indices before the column goes.
    column->Title.SetSortMarker(smNone);
    items_.erase(items_.begin() + index);
    if (grid_)
        grid_->columnsChanged(TDataGrid::ccStructure);
}

void TGridColumns::Clear()
{
    items_.clear();
    defaultColumns_ = false;
    if (grid_)
        grid_->columnsChanged(TDataGrid::ccStructure);
}

int TGridColumns::IndexOf(const TGridColumn *column) const
{
    // The search is linear and by pointer identity; a column of another collection gives -1.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == column)
            return int(i);
    return -1;
}

void TGridColumns::Move(int from, int to)
{
    // An out-of-range source is ignored and the target is clamped: with 5 columns, Move(1, 9)
    // moves the column to index 4, the last place.
    const int n = Count();
    if (from < 0 || from >= n)
        return;
    to = std::clamp(to, 0, n - 1);
    if (from == to)
        return;
    // The selected column is remembered by pointer because its index may shift. Example: with D
    // selected at index 3, Move(0, 3) turns A,B,C,D into B,C,D,A, and the selection goes to 2.
    const int current = grid_ ? grid_->SelectedIndex() : -1;
    const TGridColumn *currentColumn = current >= 0 ? Items(current) : nullptr;
    // Moving the unique_ptr out before erase keeps the column object alive through the reorder.
    auto item = std::move(items_[std::size_t(from)]);
    items_.erase(items_.begin() + from);
    // Inserting at `to` in the shortened list leaves the column at index `to` of the final list.
    items_.insert(items_.begin() + to, std::move(item));
    if (!grid_)
        return;
    grid_->columnsChanged(TDataGrid::ccStructure);
    // The new order resets the grid's model: the cursor goes back to the column it was on.
    if (currentColumn)
        grid_->SetSelectedIndex(IndexOf(currentColumn));
}

void TGridColumns::markersChanged(TGridColumn *column, TSortMarker old)
{
    // A newly marked title gets one more than the highest index in use: with indices 1 and 2 taken
    // it gets 3. Its own index is still 0 during the scan, so it does not count.
    if (old == smNone) {
        int last = 0;
        for (const auto &c : items_)
            last = std::max(last, c->Title.sortIndex_);
        column->Title.sortIndex_ = last + 1;
    } else if (column->Title.marker_ == smNone) {
        // Unmarking closes the gap: with indices 1, 2 and 3, unmarking 2 turns the 3 into 2.
        const int gone = column->Title.sortIndex_;
        column->Title.sortIndex_ = 0;
        for (const auto &c : items_)
            if (c->Title.sortIndex_ > gone)
                --c->Title.sortIndex_;
    }
    // Sort indices affect only how titles are drawn, so this is reported as a look change.
    changed(false);
}

void TGridColumns::changed(bool layout)
{
    // layout true is reported as ccLayout, false as ccLook.
    if (grid_)
        grid_->columnsChanged(layout ? TDataGrid::ccLayout : TDataGrid::ccLook);
}

// ---------------------------------------------------------------- column-list text

namespace {

// This accepts only non-negative integers that fit an int. "-3", "abc" and an overflowing value
// all throw, naming the line, what was read and the text.
int number(const QString &text, int line, const char *what)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        throw std::invalid_argument(QStringLiteral("Column list, line %1: the %2 \"%3\" is not a "
                                                   "whole number")
                                        .arg(line)
                                        .arg(QLatin1String(what), text)
                                        .toStdString());
    return value;
}

QStringList commaList(const QString &text)
{
    // Items are split on commas and trimmed: "a, b ,c" gives a, b and c. An empty value ("keys=")
    // gives one empty string, not an empty list.
    QStringList items = text.split(QLatin1Char(','));
    for (QString &item : items)
        item = item.trimmed();
    return items;
}

void readOption(TGridColumnDecl &decl, const QString &option, int line)
{
    // An option without '=' is a flag; one with '=' is split at the first '='. The name is
    // compared in lowercase and the value kept as written, so "Min=40" works and "hint=a=b" gives
    // the hint "a=b". A flag given a value, such as "hidden=1", is an unknown option.
    const qsizetype eq = option.indexOf(QLatin1Char('='));
    const QString name = (eq < 0 ? option : option.left(eq)).toLower();
    const QString value = eq < 0 ? QString() : option.mid(eq + 1);
    if (eq < 0 && name == QLatin1String("hidden"))
        decl.visible = false;
    else if (eq < 0 && name == QLatin1String("readonly"))
        decl.readOnly = true;
    else if (eq < 0 && name == QLatin1String("nobutton"))
        decl.titleButton = false;
    else if (eq >= 0 && name == QLatin1String("min"))
        decl.minWidth = number(value, line, "minimum width");
    else if (eq >= 0 && name == QLatin1String("images"))
        decl.imageList = value;
    else if (eq >= 0 && name == QLatin1String("keys"))
        decl.keys = commaList(value);
    else if (eq >= 0 && name == QLatin1String("picks"))
        decl.picks = commaList(value);
    else if (eq >= 0 && name == QLatin1String("hint"))
        decl.hint = value;
    else
        throw std::invalid_argument(
            QStringLiteral("Column list, line %1: unknown option \"%2\"").arg(line).arg(option).toStdString());
}

} // namespace

std::vector<TGridColumnDecl> ParseGridColumnList(const QString &text)
{
    std::vector<TGridColumnDecl> decls;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The pattern is static, so it is compiled once for all calls.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Line numbers count from 1 and include blank and comment lines, so errors point at the
        // line as it stands in the text.
        const int line = int(i) + 1;
        // The line is trimmed before the '#' test, so an indented '#' line is skipped too.
        const QString trimmed = lines[i].trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = trimmed.split(QLatin1Char('|'));
        // A '|' inside a title makes a fifth part here and throws.
        if (parts.size() > 4)
            throw std::invalid_argument(QStringLiteral("Column list, line %1: more than four parts "
                                                       "(field | title | width | options)")
                                            .arg(line)
                                            .toStdString());
        TGridColumnDecl decl;
        decl.fieldName = parts[0].trimmed();
        if (decl.fieldName.isEmpty())
            throw std::invalid_argument(
                QStringLiteral("Column list, line %1: the field name is missing").arg(line).toStdString());
        if (parts.size() > 1)
            decl.caption = parts[1].trimmed();
        // An empty or absent width part leaves width at 0, the default.
        if (parts.size() > 2 && !parts[2].trimmed().isEmpty())
            decl.width = number(parts[2].trimmed(), line, "width");
        // Options are split on runs of whitespace, so no option value, hints included, can hold a
        // blank.
        if (parts.size() > 3)
            for (const QString &option : parts[3].split(blanks, Qt::SkipEmptyParts))
                readOption(decl, option, line);
        // Declarations keep text order. Any throw ends the parse, and none of the lines read so
        // far are returned.
        decls.push_back(std::move(decl));
    }
    return decls;
}
