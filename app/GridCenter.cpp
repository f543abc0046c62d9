/*
 * Routes a grid's requests through the installed center: an assigned event handler replaces the
 * matching Default method, which runs otherwise. The center keeps guarded pointers to grids
 * registered for change notification. It also provides a text search over the grid model's cells
 * and fills filter-row lists with command entries followed by the column's distinct values. A
 * press reported through the hook is turned into the general indicator-title handler with a fixed
 * cell and button.
 */
#include "GridCenter.h"

#include "TDataGrid.h"
#include "TGridColumn.h"

#include <QGuiApplication>
#include <QPoint>

#include <algorithm>

TColumnMenuItem::TColumnMenuItem(TDataGrid &grid, TGridColumn &column, QObject *owner)
    : QAction(owner), Column(&column), grid_(&grid)
{
}

TGridMenuItem::TGridMenuItem(TIndicatorTitleMenu kind, QObject *owner) : QAction(owner), TitleMenu(kind) {}

TGridCenter::TGridCenter(QObject *parent) : QObject(parent) {}

TGridCenter::~TGridCenter() = default;

TGridCenter *TGridCenter::Current()
{
    // Yields null when no hook is installed or the installed hook is not a `TGridCenter`.
    return dynamic_cast<TGridCenter *>(TGridCenterHook::Installed());
}

// ---------------------------------------------------------------- change notification

bool TGridCenter::GridInChangeNotification(const TDataGrid *grid) const
{
    // A null grid is never reported as registered.
    return grid && std::any_of(FGrids.begin(), FGrids.end(), [grid](const auto &g) { return g == grid; });
}

void TGridCenter::AddChangeNotification(TDataGrid *grid)
{
    // Destroyed grids leave null guarded pointers behind, so they are dropped before the duplicate
    // check; a grid is stored at most once.
    FGrids.removeAll(nullptr); // grids destroyed since
    if (grid && !GridInChangeNotification(grid))
        FGrids.append(grid);
}

void TGridCenter::RemoveChangeNotification(TDataGrid *grid)
{
    FGrids.removeAll(nullptr);
    FGrids.removeAll(grid);
}

// ---------------------------------------------------------------- text search and moving rows

namespace {

// `ltmAnyPart` and any value outside the switch fall through to a substring match.
bool textMatches(const QString &cell, const QString &text, TLocateTextMatching matching, Qt::CaseSensitivity cs)
{
    switch (matching) {
    case ltmWholeField:
        return cell.compare(text, cs) == 0;
    case ltmFromBeginning:
        return cell.startsWith(text, cs);
    case ltmAnyPart:
        break;
    }
    return cell.contains(text, cs);
}

} // namespace

bool TGridCenter::DefaultLocateText(TDataGrid &grid, const QString &fieldName, const QString &text,
                                    TLocateTextOptions options, TLocateTextDirection direction,
                                    TLocateTextMatching matching, TLocateTextTreeFindRange)
{
    const TDataSetModel &model = grid.Model();
    std::vector<int> columns;
    // A named field that has no column leaves `columns` empty, and the search then returns false.
    if (!fieldName.isEmpty() && !(options & ltoAllFields)) {
        if (TGridColumn *column = grid.FindFieldColumn(fieldName))
            columns.push_back(column->Index());
    } else {
        for (int c = 0; c < grid.Columns().Count(); ++c)
            if (grid.Columns()[c]->Visible())
                columns.push_back(c);
    }
    const qint64 rows = model.rowCount();
    const qint64 width = qint64(columns.size());
    if (text.isEmpty() || columns.empty() || rows == 0)
        return false;

    // Cells are numbered row by row; the search starts next to the current cell.
    const QModelIndex current = grid.currentIndex();
    qint64 start = -1;
    if (current.isValid()) {
        const auto at = std::find(columns.begin(), columns.end(), current.column());
        // Cells are numbered row by row over the searched columns. With 3 columns, the current
        // cell in row 2 and in the second searched column gives start 2*3+1 = 7. A current column
        // that is not searched counts as the first searched column of its row.
        start = qint64(current.row()) * width + (at == columns.end() ? 0 : qint64(at - columns.begin()));
    }
    const qint64 cells = rows * width;
    const Qt::CaseSensitivity cs = (options & ltoCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (qint64 step = 1; step <= cells; ++step) {
        qint64 cell = 0;
        if (direction == ltdUp) {
            // Without a current cell, searching up begins at the last cell: with 6 cells, step 1
            // gives cell 5. Reaching a negative cell ends the search without wrapping.
            cell = (start < 0 ? cells : start) - step;
            if (cell < 0)
                return false;
        } else {
            // Without a current cell, start is -1, so step 1 gives cell 0.
            cell = start + step;
            if (cell >= cells) {
                if (direction == ltdDown)
                    return false;
                // Only `ltdAll` wraps. With 6 cells and start 4, step 3 gives 7 % 6 = 1. The last
                // step equals the cell count and lands back on the current cell, so that cell is
                // checked last.
                cell %= cells;
            }
        }
        // Cell 7 with 3 columns maps to row 2 and `columns[1]`.
        const int row = int(cell / width);
        const int column = columns[std::size_t(cell % width)];
        if (textMatches(model.CellText(row, column), text, matching, cs)) {
            grid.setCurrentIndex(model.index(row, column));
            return true;
        }
    }
    return false;
}

bool TGridCenter::DefaultMoveRecords(TDataGrid &, const QList<int> &, int, bool)
{
    return false;
}

bool TGridCenter::LocateText(TDataGrid &grid, const QString &fieldName, const QString &text, TLocateTextOptions options,
                             TLocateTextDirection direction, TLocateTextMatching matching,
                             TLocateTextTreeFindRange treeFindRange)
{
    if (FOnLocateText)
        return FOnLocateText(grid, fieldName, text, options, direction, matching, treeFindRange);
    return DefaultLocateText(grid, fieldName, text, options, direction, matching, treeFindRange);
}

bool TGridCenter::MoveRecords(TDataGrid &grid, const QList<int> &rows, int targetRow, bool checkOnly)
{
    // Moving records has no event, so the default, which refuses, always decides.
    return DefaultMoveRecords(grid, rows, targetRow, checkOnly);
}

// The text, field name and modal flag are ignored; the grid opens its own dialog.
void TGridCenter::ExecuteFindDialog(TDataGrid &grid, const QString &, const QString &, bool)
{
    grid.ExecuteFindDialog();
}

// ---------------------------------------------------------------- sorting and filtering

void TGridCenter::ApplyFilter(TDataGrid &grid)
{
    if (FOnApplyFilter)
        FOnApplyFilter(grid);
    else
        DefaultApplyFilter(grid);
}

void TGridCenter::ApplySorting(TDataGrid &grid)
{
    if (FOnApplySorting)
        FOnApplySorting(grid);
    else
        DefaultApplySorting(grid);
}

void TGridCenter::DefaultApplyFilter(TDataGrid &) {}

void TGridCenter::DefaultApplySorting(TDataGrid &grid)
{
    grid.ApplySorting();
}

TSTFilterDefaultOperator TGridCenter::GetSTFilterDefaultOperator(TDataGrid &, TGridColumn &,
                                                                 TSTFilterExpression &expression)
{
    // `botNon` and `botString` share the string operator.
    switch (expression.ExpressionType) {
    case botNumber:
        return FSTFilterDefaultNumberOperator;
    case botDateTime:
        return FSTFilterDefaultDateTimeOperator;
    case botBoolean:
        return FSTFilterDefaultBooleanOperator;
    case botNon:
    case botString:
        break;
    }
    return FSTFilterDefaultStringOperator;
}

// ---------------------------------------------------------------- filter-row lists

void TGridCenter::DefaultFillSTFilterListCommandValues(TDataGrid &grid, TGridColumn &column, TSTFilterList &list)
{
    // Sorting commands are offered only when the grid marks sorting automatically and the column
    // title acts as a button.
    if (grid.AutoSortMarking() && column.Title.TitleButton()) {
        list.append({QStringLiteral("(Сортировка по возрастанию)"), stcSortAscending, {}});
        list.append({QStringLiteral("(Сортировка по убыванию)"), stcSortDescending, {}});
        list.append({QStringLiteral("-"), stcSeparator, {}});
    }
    list.append({QStringLiteral("(Очистить фильтр)"), stcClearFilter, {}});
    // The data grid applies nothing as it is typed, so applying is always a command of its own.
    list.append({QStringLiteral("(Применить фильтр)"), stcApplyFilter, {}});
    list.append({QStringLiteral("(Условие...)"), stcCustomize, {}});
    list.append({QStringLiteral("(Все)"), stcAll, {}});
    list.append({QStringLiteral("(Не пустые)"), stcNotEmpty, {}});
    list.append({QStringLiteral("(Пустые)"), stcEmpty, {}});
}

void TGridCenter::DefaultFillSTFilterListDataValues(TDataGrid &grid, TGridColumn &column, TSTFilterList &list)
{
    StandardFillSTFilterListDataValues(grid, column, list);
}

void TGridCenter::StandardFillSTFilterListDataValues(TDataGrid &grid, TGridColumn &column, TSTFilterList &list)
{
    const TDataSetModel &model = grid.Model();
    const int index = column.Index();
    // A column that is not bound to a field gets no data values.
    if (index < 0 || model.FieldIndexOf(index) < 0)
        return;
    QList<QVariant> values;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QVariant value = model.CellValue(row, index);
        if (!value.isNull())
            values.append(value);
    }
    // Values of different types do not compare as Less in either direction, so the stable sort
    // keeps them in their row order. `unique` then drops adjacent equal values: 3,1,3 sorts to
    // 1,3,3 and becomes 1,3.
    std::stable_sort(values.begin(), values.end(), [](const QVariant &a, const QVariant &b) {
        return QVariant::compare(a, b) == QPartialOrdering::Less;
    });
    values.erase(std::unique(values.begin(), values.end()), values.end());

    const QStringList &keys = column.KeyList();
    const QStringList &picks = column.PickList();
    for (const QVariant &value : values) {
        // The key lookup compares the value's display text, formatted with the field's scale. A
        // key found at index 1 shows `picks[1]`, and the entry still carries the raw value.
        QString text = GridValueText(value, grid.DataSet()->FieldInfo(model.FieldIndexOf(index)).scale);
        if (!keys.isEmpty() && !picks.isEmpty()) {
            const qsizetype at = keys.indexOf(text);
            // A pick list shorter than the key list leaves unmatched values with their own text.
            if (at >= 0 && at < picks.size())
                text = picks[at];
        }
        list.append({text, stdData, value});
    }
}

// Both calls are virtual, so an override of either part still applies here.
void TGridCenter::DefaultFillSTFilterListValues(TDataGrid &grid, TGridColumn &column, TSTFilterList &list)
{
    DefaultFillSTFilterListCommandValues(grid, column, list);
    DefaultFillSTFilterListDataValues(grid, column, list);
}

// ---------------------------------------------------------------- cell clicks

void TGridCenter::CellMouseClick(TDataGrid &grid, TGridCoord cell, Qt::MouseButton button, TShiftState shift, int X,
                                 int Y)
{
    if (FOnCellMouseClick)
        FOnCellMouseClick(grid, cell, button, shift, X, Y);
    else
        DefaultCellMouseClick(grid, cell, button, shift, X, Y);
}

void TGridCenter::DefaultCellMouseClick(TDataGrid &, TGridCoord, Qt::MouseButton, TShiftState, int, int) {}

void TGridCenter::IndicatorTitleMouseDown(TDataGrid &grid, TGridCoord cell, Qt::MouseButton button, TShiftState shift,
                                          int X, int Y)
{
    if (FOnIndicatorTitleMouseDown)
        FOnIndicatorTitleMouseDown(grid, cell, button, shift, X, Y);
    else
        DefaultIndicatorTitleMouseDown(grid, cell, button, shift, X, Y);
}

void TGridCenter::IndicatorTitleMouseDown(TDataGrid &grid, const QPoint &pos)
{
    // A hook press always counts as a left click on the indicator title cell (0,0). The modifier
    // keys are queried as they stand at the time of the call.
    IndicatorTitleMouseDown(grid, TGridCoord{0, 0}, Qt::LeftButton,
                            ShiftStateFromQt(QGuiApplication::queryKeyboardModifiers()), pos.x(), pos.y());
}
