// TDataGrid: dataset binding, columns and their layout, current row, sort markers.

#include "TDataGrid.h"

#include "DataGridParts.h"
#include "TDbDataSet.h"

#include "Dialogs.h"

#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <utility>

// The model reads the grid's column collection. The headers and the delegate take the grid by
// reference and call back into it.
TDataGrid::TDataGrid(QWidget *parent) : QTableView(parent), model_(std::make_unique<TDataSetModel>(columns_))
{
    titleHeader_ = new TGridTitleHeader(*this);
    indicator_ = new TGridIndicator(*this);
    setHorizontalHeader(titleHeader_);
    setVerticalHeader(indicator_);
    setItemDelegate(new TGridCellDelegate(*this));
    setModel(model_.get());
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    // Created last. Until it exists, updateGeometries, which the setup above can trigger, returns
    // early.
    indicatorTitle_ = new TIndicatorTitle(*this);

    // During a column-structure change (columnsChanging_) the value saved is -1, because an old
    // index need not name the same column afterwards.
    connect(model_.get(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The rows are read anew (opened, sorted, refreshed): the cursor keeps its column.
        columnBeforeReset_ = columnsChanging_ ? -1 : SelectedIndex();
    });
    connect(model_.get(), &QAbstractItemModel::modelReset, this, &TDataGrid::modelWasReset);
    connect(model_.get(), &QAbstractItemModel::rowsInserted, this, [this] {
        indicator_->fitWidth();
        followDataSet();
    });
    connect(model_.get(), &QAbstractItemModel::rowsRemoved, this, [this] {
        indicator_->fitWidth();
        followDataSet();
    });
    connect(titleHeader_, &QHeaderView::sectionResized, this, &TDataGrid::sectionResized);
    connect(titleHeader_, &QHeaderView::sectionMoved, this, &TDataGrid::sectionMoved);
    // Lays out the empty model once, as a reset would.
    modelWasReset();
}

TDataGrid::~TDataGrid()
{
    // The view lets go of the model before the model goes.
    setModel(nullptr);
}

// ---------------------------------------------------------------- data

void TDataGrid::SetDataSet(TDbDataSet *dataSet)
{
    if (dataSet_ == dataSet)
        return;
    // Removes every connection from the old dataset to this grid, including the lambda below.
    if (dataSet_)
        disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    if (dataSet_) {
        // Connected before the model's own reset, so default columns are in place first.
        connect(dataSet_, &TDbDataSet::opened, this, &TDataGrid::dataSetOpened);
        connect(dataSet_, &TDbDataSet::currentRowChanged, this, &TDataGrid::followDataSet);
        connect(dataSet_, &TDbDataSet::stateChanged, this, [this] { viewport()->update(); });
        // A dataset that is already open gets its columns at once, since its opened signal has
        // passed. Declared, non-default columns are kept.
        if (dataSet_->Active() && (columns_.Count() == 0 || columns_.DefaultColumns()))
            buildDefaultColumns();
    }
    // The model is switched last, so its reset finds the columns already built.
    model_->SetDataSet(dataSet);
}

TDbDataSet *TDataGrid::DataSet() const
{
    return dataSet_;
}

void TDataGrid::dataSetOpened()
{
    if (columns_.Count() == 0 || columns_.DefaultColumns())
        buildDefaultColumns();
}

void TDataGrid::buildDefaultColumns()
{
    {
        QScopedValueRollback guard(layingOut_, true);
        columns_.items_.clear();
        for (int f = 0; f < dataSet_->FieldCount(); ++f) {
            columns_.items_.push_back(std::make_unique<TGridColumn>(columns_));
            TGridColumn *c = columns_.items_.back().get();
            c->fieldName_ = dataSet_->FieldName(f);
            c->Title.caption_ = c->fieldName_;
        }
        // Marks the columns as generated, so the next open rebuilds them for that dataset's
        // fields.
        columns_.defaultColumns_ = true;
    }
    columnsChanged(ccStructure);
}

void TDataGrid::modelWasReset()
{
    indicator_->fitWidth();
    applyColumnLayout();
    // The exchange clears the saved column, so it is used for one reset only; -1 skips the
    // restore.
    const int column = std::exchange(columnBeforeReset_, -1);
    // The saved column is used only if it still exists and is visible. Otherwise followDataSet
    // falls back to the first visible column.
    if (dataSet_ && column >= 0 && column < columns_.Count() && columns_[column]->Visible())
        moveTo(dataSet_->CurrentRow(), column);
    followDataSet();
    Repaint();
}

TDbField *TDataGrid::fieldOf(const TGridColumn &column) const
{
    // Null also when FindField finds no field by that name.
    if (!dataSet_ || !dataSet_->Active())
        return nullptr;
    return dataSet_->FindField(column.FieldName());
}

// ---------------------------------------------------------------- columns

void TDataGrid::SetColumnList(const QString &text)
{
    // The list is parsed first, and only then are the text and the columns replaced.
    const std::vector<TGridColumnDecl> decls = ParseGridColumnList(text);
    columnList_ = text;
    {
        QScopedValueRollback guard(layingOut_, true);
        columns_.items_.clear();
        for (const TGridColumnDecl &s : decls) {
            columns_.items_.push_back(std::make_unique<TGridColumn>(columns_));
            TGridColumn *c = columns_.items_.back().get();
            c->fieldName_ = s.fieldName;
            c->Title.caption_ = s.caption;
            c->Title.hint_ = s.hint;
            c->Title.titleButton_ = s.titleButton;
            c->visible_ = s.visible;
            c->width_ = s.width;
            c->minWidth_ = s.minWidth;
            c->readOnly_ = s.readOnly;
            c->imageListName_ = s.imageList;
            c->keyList_ = s.keys;
            c->pickList_ = s.picks;
            // An image list registered earlier under the same name, in any case, is attached now.
            // With several registrations under one name, the last one wins, since the loop goes on
            // after a match.
            for (const auto &[name, list] : imageLists_)
                if (name.compare(s.imageList, Qt::CaseInsensitive) == 0)
                    c->imageList_ = list;
        }
        columns_.defaultColumns_ = decls.empty();
    }
    columnsChanged(ccStructure);
}

void TDataGrid::SetImageList(const QString &name, const TImageList *list)
{
    // Entries are appended, never replaced, and a list registered later also reaches columns built
    // earlier.
    imageLists_.emplace_back(name, list);
    for (const auto &c : columns_)
        if (c->ImageListName().compare(name, Qt::CaseInsensitive) == 0)
            c->imageList_ = list;
    viewport()->update();
}

void TDataGrid::columnsChanged(TColumnsChange change)
{
    // While laying out, layout and look changes from column setters are dropped, because the
    // layout pass applies them itself. A structure change always goes through.
    if (layingOut_ && change != ccStructure)
        return;
    switch (change) {
    case ccStructure: {
        // columnsChanging_ stays true through the model's reset signals, so the
        // modelAboutToBeReset handler saves no column.
        QScopedValueRollback guard(columnsChanging_, true);
        model_->ColumnsReset(); // modelWasReset lays the columns out again
        break;
    }
    case ccLayout:
        applyColumnLayout();
        Repaint();
        break;
    case ccLook:
        Repaint();
        break;
    }
}

TGridColumn *TDataGrid::FindFieldColumn(const QString &fieldName) const
{
    for (const auto &c : columns_)
        if (c->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

int TDataGrid::SelectedIndex() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : -1;
}

// Hidden or out-of-range indexes change nothing. Without a current cell, the dataset's current row
// is used.
void TDataGrid::SetSelectedIndex(int index)
{
    if (index < 0 || index >= columns_.Count() || !columns_[index]->Visible())
        return;
    const int row = currentIndex().isValid() ? currentIndex().row() : (dataSet_ ? dataSet_->CurrentRow() : -1);
    moveTo(row, index);
}

TDbField *TDataGrid::SelectedField() const
{
    const int index = SelectedIndex();
    return index < 0 ? nullptr : fieldOf(*columns_[index]);
}

// Counts the visible columns before the selected one, plus one for the indicator. Example: A
// hidden, B and C visible, C selected, indicator shown: 1 + 1 = 2.
int TDataGrid::Col() const
{
    const int index = SelectedIndex();
    int position = 0;
    for (int c = 0; c < index; ++c)
        position += columns_[c]->Visible() ? 1 : 0;
    return position + (showIndicator_ ? 1 : 0);
}

void TDataGrid::SetCol(int col)
{
    // Inverse of Col: with the indicator shown, col 1 is the first visible column. A col on the
    // indicator or past the last visible column changes nothing.
    int position = col - (showIndicator_ ? 1 : 0);
    for (int c = 0; c < columns_.Count(); ++c) {
        if (!columns_[c]->Visible())
            continue;
        if (position-- == 0)
            return SetSelectedIndex(c);
    }
}

int TDataGrid::VisibleColumnCount() const
{
    return int(std::count_if(columns_.begin(), columns_.end(), [](const auto &c) { return c->Visible(); }));
}

int TDataGrid::firstVisibleColumn() const
{
    for (int c = 0; c < columns_.Count(); ++c)
        if (columns_[c]->Visible())
            return c;
    return -1;
}

// ---------------------------------------------------------------- current row

void TDataGrid::followDataSet()
{
    // syncing_ breaks the loop: currentChanged sets the dataset's row, and the dataset's
    // currentRowChanged calls back here.
    if (syncing_ || !dataSet_)
        return;
    int column = SelectedIndex();
    if (column < 0 || column >= columns_.Count() || !columns_[column]->Visible())
        column = firstVisibleColumn();
    moveTo(dataSet_->CurrentRow(), column);
}

void TDataGrid::moveTo(int row, int column)
{
    // column is negative when firstVisibleColumn found no visible column; nothing moves then.
    if (row < 0 || row >= model_->rowCount() || column < 0)
        return;
    const QModelIndex target = model_->index(row, column);
    if (target != currentIndex())
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    scrollTo(target);
}

void TDataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (!searching_) // the incremental search ends when the cursor moves otherwise
        searchText_.clear();
    viewport()->update(); // the current row's highlight spans the whole row
    indicator_->viewport()->update();
    // Returns for moves made while syncing and for rows the dataset is already on, so
    // SetCurrentRow is called only for moves that started in the view.
    if (syncing_ || !dataSet_ || !current.isValid() || current.row() == dataSet_->CurrentRow())
        return;
    QScopedValueRollback guard(syncing_, true);
    try {
        dataSet_->SetCurrentRow(current.row()); // posts an edit in progress first
    } catch (...) {
        // The row could not be left (its edit did not post): stay on it and say why.
        syncing_ = false;
        followDataSet();
        HandleException(std::current_exception());
    }
}

// ---------------------------------------------------------------- layout

void TDataGrid::SetShowIndicator(bool on)
{
    // The geometry update reserves or frees the indicator's room and shows or hides the top-left
    // cell.
    showIndicator_ = on;
    indicator_->setVisible(on);
    updateGeometries();
}

bool TDataGrid::ShowTitles() const
{
    return !titleHeader_->isHidden();
}

void TDataGrid::SetShowTitles(bool on)
{
    titleHeader_->setVisible(on);
    updateGeometries();
}

void TDataGrid::SetIndicatorTitleButton(bool on)
{
    indicatorTitleButton_ = on;
    indicatorTitle_->update();
}

void TDataGrid::SetAutoFitColWidths(bool on)
{
    if (autoFit_ == on)
        return;
    if (!on) // the widths the user sees become the columns' own
        for (int c = 0; c < columns_.Count(); ++c)
            if (columns_[c]->Visible())
                columns_[c]->width_ = titleHeader_->sectionSize(c);
    autoFit_ = on;
    // Auto-fit shares out the viewport width, so it turns the horizontal scroll bar off.
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    applyColumnLayout();
}

// A declared width wins, raised to MinWidth. Otherwise the caption plus 16, at least 64: a 30 px
// caption gives max(64, 46) = 64.
int TDataGrid::defaultWidth(const TGridColumn &column) const
{
    if (column.Width() > 0)
        return std::max(column.Width(), column.MinWidth());
    const int title = titleHeader_->fontMetrics().horizontalAdvance(column.Title.Caption()) + 16;
    return std::max({64, title, column.MinWidth()});
}

// Example: caption 50, margin 4, marker 8 gives 50 + 12 + 8 + 1 = 71.
int TDataGrid::titleWidth(const TGridColumn &column) const
{
    // Room for the sort marker and the section's margins besides the caption.
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, titleHeader_);
    const int marker = style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, titleHeader_);
    return titleHeader_->fontMetrics().horizontalAdvance(column.Title.Caption()) + 3 * margin + marker + 1;
}

void TDataGrid::measureContents()
{
    // The widest text of each column over the first rows and the rows in view, written in
    // bold (rows a handler makes bold are the widest): a bounded sample, so that a list of
    // tens of thousands of rows costs no more than a short one.
    contentWidths_.assign(std::size_t(columns_.Count()), 0);
    // Marks text, varying and blob columns: fitColumns lets only these shrink below their content.
    textColumns_.assign(std::size_t(columns_.Count()), false);
    for (int c = 0; c < columns_.Count(); ++c)
        if (const int field = model_->FieldIndexOf(c); field >= 0 && dataSet_) {
            const int type = dataSet_->FieldInfo(field).sqlType;
            textColumns_[std::size_t(c)] =
                type == DbSqlType::Text || type == DbSqlType::Varying || type == DbSqlType::Blob;
        }
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    QFont bold = viewport()->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    std::vector<int> sample;
    // The sample holds the first kMeasuredRows rows, plus as many from the top visible row when
    // that row lies past the first block.
    for (int row = 0; row < std::min(rows, kMeasuredRows); ++row)
        sample.push_back(row);
    const int top = rowAt(0);
    if (top >= kMeasuredRows)
        for (int row = top; row < std::min(rows, top + kMeasuredRows); ++row)
            sample.push_back(row);
    for (int c = 0; c < columns_.Count(); ++c) {
        const TGridColumn &column = *columns_[c];
        if (column.IsImageColumn()) {
            // Image columns get a fixed 16 + 8 px, without measuring.
            contentWidths_[std::size_t(c)] = 16 + 8;
            continue;
        }
        int widest = 0;
        for (int row : sample)
            widest = std::max(widest, metrics.horizontalAdvance(model_->CellText(row, c)));
        // A column with no text stays 0, so only its title sets its need; otherwise 10 px is added
        // for padding.
        contentWidths_[std::size_t(c)] = widest > 0 ? widest + 10 : 0;
    }
}

void TDataGrid::applyColumnLayout()
{
    QScopedValueRollback guard(layingOut_, true);
    if (autoFit_)
        measureContents();
    // Also bounded by the header's count, since the columns and the model's sections can differ in
    // number during a change.
    for (int c = 0; c < columns_.Count() && c < titleHeader_->count(); ++c) {
        titleHeader_->setSectionHidden(c, !columns_[c]->Visible());
        if (!autoFit_)
            titleHeader_->resizeSection(c, defaultWidth(*columns_[c]));
    }
    // Fitting needs the viewport's real width, so a hidden grid defers it to showEvent through
    // fitPending_.
    if (autoFit_ && isVisible())
        fitColumns();
    else if (autoFit_)
        fitPending_ = true;
    const int current = SelectedIndex();
    if (current >= 0 && current < columns_.Count() && !columns_[current]->Visible())
        followDataSet(); // the cursor leaves a column that was hidden
}

void TDataGrid::fitColumns()
{
    // The columns share the grid's width. First every column gets what its title and its
    // contents need: numbers, dates, times and pictures always, texts (names, descriptions)
    // as far as the width allows: they give way first, the long ones most, and show the rest
    // of a cut text as a tool tip. Width left over is shared in the proportions the columns
    // were declared with.
    QScopedValueRollback guard(layingOut_, true);
    fitPending_ = false;
    const int available = viewport()->width();
    struct Shown {
        int index;
        double declared, floor, need;
    };
    std::vector<Shown> shown;
    double declared = 0, floors = 0, needs = 0;
    for (int c = 0; c < columns_.Count() && c < titleHeader_->count(); ++c) {
        if (!columns_[c]->Visible())
            continue;
        const TGridColumn &column = *columns_[c];
        const int content = std::size_t(c) < contentWidths_.size() ? contentWidths_[std::size_t(c)] : 0;
        // A title never needs less than 24 px.
        const double title = std::max({titleWidth(column), column.MinWidth(), 24});
        const double need = std::max(title, double(content));
        const bool text = std::size_t(c) < textColumns_.size() && textColumns_[std::size_t(c)];
        // A non-text column's floor is its need. A text column's floor is the larger of its title
        // and kShortTextWidth, but never above its need.
        const double floor = text ? std::min(need, std::max(title, double(kShortTextWidth))) : need;
        shown.push_back({c, double(defaultWidth(column)), floor, need});
        declared += shown.back().declared;
        floors += floor;
        needs += need;
    }
    if (shown.empty() || available <= 0)
        return;
    std::vector<double> widths(shown.size());
    // Everything fits, and the spare width goes by declared width. Example: available 500, needs
    // 100 and 200, declared 64 and 64: each gets 100 more, so 200 and 300.
    if (needs <= available) {
        for (std::size_t i = 0; i < shown.size(); ++i)
            widths[i] = shown[i].need + (available - needs) * shown[i].declared / declared;
    } else if (floors <= available) {
        // The texts give way from the widest down: all are cut at one width, the widest that
        // lets the columns fit, so that short texts (names, titles) stay whole as long as
        // long ones (descriptions) can give.
        auto widthsAt = [&](double cut) {
            // Clamps each column to its floor and need at the cut and returns the total. The total
            // never falls as the cut rises, which the bisection below depends on.
            double total = 0;
            for (std::size_t i = 0; i < shown.size(); ++i) {
                widths[i] = std::max(shown[i].floor, std::min(shown[i].need, cut));
                total += widths[i];
            }
            return total;
        };
        // At high, the largest need, every column gets its full need, which is too wide here. At
        // low, 0, every column gets its floor, which fits.
        double low = 0, high = 0;
        for (const Shown &column : shown)
            high = std::max(high, column.need);
        // Thirty halvings bring the cut within high/2^30 of the widest one that fits, and low is
        // always a cut that fits.
        for (int i = 0; i < 30; ++i) {
            const double cut = (low + high) / 2;
            (widthsAt(cut) <= available ? low : high) = cut;
        }
        // Computed again because the last probe may have been a cut that did not fit and overwrote
        // widths.
        const double fitted = widthsAt(low);
        // What the cut leaves over goes to the columns that were cut.
        double cutShort = 0;
        for (std::size_t i = 0; i < shown.size(); ++i)
            cutShort += shown[i].need - widths[i];
        // The remaining gap goes in proportion to how much each column was cut, so a column
        // already at its need gets none of it.
        if (cutShort > 0)
            for (std::size_t i = 0; i < shown.size(); ++i)
                widths[i] += (available - fitted) * (shown[i].need - widths[i]) / cutShort;
    } else {
        // Even the floors do not fit, so every floor is scaled by available/floors. Example:
        // floors 300 and 100, available 200: 150 and 50.
        for (std::size_t i = 0; i < shown.size(); ++i)
            widths[i] = shown[i].floor * available / floors;
    }
    int used = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const TGridColumn &column = *columns_[shown[i].index];
        int width = int(std::floor(widths[i]));
        if (i + 1 == shown.size())
            width = available - used; // the last column takes what rounding left over
        // Minimums can push the total past available.
        width = std::max({width, column.MinWidth(), 8});
        titleHeader_->resizeSection(shown[i].index, width);
        used += width;
    }
}

void TDataGrid::resizeEvent(QResizeEvent *event)
{
    {
        // resizing_ lets updateGeometries run during the base class's resize even while the grid
        // is not yet visible.
        QScopedValueRollback guard(resizing_, true);
        QTableView::resizeEvent(event);
    }
    if (autoFit_)
        fitColumns();
}

void TDataGrid::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    // Read before updateGeometries clears geometriesPending_.
    const bool refit = fitPending_ || geometriesPending_; // the room for the columns changed
    if (geometriesPending_)
        updateGeometries();
    if (autoFit_ && refit)
        fitColumns();
}

void TDataGrid::sectionResized(int logical, int, int newSize)
{
    // Resizes the grid makes itself are not taken as the user's widths.
    if (layingOut_ || logical >= columns_.Count())
        return;
    if (!autoFit_) {
        columns_[logical]->width_ = newSize;
        return;
    }
    // Fitting again waits for the mouse to let go, so the section follows the drag.
    for (int c = 0; c < columns_.Count(); ++c)
        if (columns_[c]->Visible())
            columns_[c]->width_ = titleHeader_->sectionSize(c);
    // titleMouseReleased fits again once the mouse is released.
    refitAfterResize_ = true;
}

void TDataGrid::titleMouseReleased()
{
    if (refitAfterResize_) {
        refitAfterResize_ = false;
        fitColumns();
    }
}

void TDataGrid::sectionMoved(int, int oldVisual, int newVisual)
{
    if (layingOut_)
        return;
    // The collection's order is the order shown: undo the header's own move and move the
    // column instead.
    {
        QScopedValueRollback guard(layingOut_, true);
        // Moving the section back undoes the header's move, and the guard keeps that move from
        // re-entering here.
        titleHeader_->moveSection(newVisual, oldVisual);
    }
    columns_.Move(oldVisual, newVisual);
}

void TDataGrid::updateGeometries()
{
    // A hidden grid postpones geometry work to showEvent, except while resizeEvent runs.
    if (!isVisible() && !resizing_) {
        geometriesPending_ = true;
        return;
    }
    geometriesPending_ = false;
    QTableView::updateGeometries();
    if (!indicatorTitle_) // still being built
        return;
    const bool shown = showIndicator_ && ShowTitles();
    indicatorTitle_->setVisible(shown);
    if (shown) {
        indicatorTitle_->setGeometry(IndicatorTitleRect());
        indicatorTitle_->raise();
    }
}

QRect TDataGrid::IndicatorTitleRect() const
{
    if (!showIndicator_ || !ShowTitles())
        return {};
    // The cell sits where the indicator's column and the title row cross.
    return QRect(indicator_->geometry().left(), titleHeader_->geometry().top(), indicator_->width(),
                 titleHeader_->height());
}

void TDataGrid::Repaint()
{
    viewport()->update();
    titleHeader_->viewport()->update();
    indicator_->viewport()->update();
    indicatorTitle_->update();
}

// ---------------------------------------------------------------- sort markers

QList<TGridColumn *> TDataGrid::SortMarkedColumns() const
{
    QList<TGridColumn *> marked;
    for (const auto &c : columns_)
        if (c->Title.SortMarker() != smNone)
            marked << c.get();
    // Sorted by sort index, which sets the order in which the fields go to DoSort.
    std::sort(marked.begin(), marked.end(),
              [](TGridColumn *a, TGridColumn *b) { return a->Title.SortIndex() < b->Title.SortIndex(); });
    return marked;
}

void TDataGrid::ApplySorting()
{
    if (!dataSet_ || !dataSet_->Active())
        return;
    QStringList fields;
    QList<bool> ascending;
    for (TGridColumn *c : SortMarkedColumns()) {
        fields << c->FieldName();
        // The flag is true for smDown, so a down marker is passed as ascending.
        ascending << (c->Title.SortMarker() == smDown);
    }
    dataSet_->DoSort(fields, ascending);
}

void TDataGrid::titleClicked(int logical, Qt::KeyboardModifiers modifiers)
{
    if (!autoSortMarking_ || logical < 0 || logical >= columns_.Count())
        return;
    TGridColumn *clicked = columns_[logical];
    if (!clicked->Title.TitleButton())
        return;
    const TSortMarker now = clicked->Title.SortMarker();
    // Ctrl cycles this column through none, down and up while the other markers stay. A plain
    // click clears all other markers and toggles this one, starting with down.
    if (modifiers & Qt::ControlModifier) {
        clicked->Title.SetSortMarker(now == smNone ? smDown : (now == smDown ? smUp : smNone));
    } else {
        for (const auto &c : columns_)
            if (c.get() != clicked)
                c->Title.SetSortMarker(smNone);
        clicked->Title.SetSortMarker(now == smDown ? smUp : smDown);
    }
    ApplySorting();
}
