#pragma once

// Add-ons of the data grid: re-sorting its dataset by the title sort markers after the
// dataset was read again, keeping each column's visibility in an INI file, and column
// filters kept in the column titles.
//
// They hold no state: the sort markers, the column visibility and the titles live in the
// grid, the filter in the grid's dataset.
//
// A column is filtered exactly when its title contains "=": the title then reads
// "title = value" and the value is read back from it whenever the filter is built.

#include <QString>

class QObject;
class TDataGrid;
class TDbDataSet;

// Sorts `dataSet` in memory by the grid's sort-marked columns (first marked first, ascending
// for the down marker) and puts the cursor back: on the record whose `keyFieldName` has the
// value the current record had, when a key field is named (the cursor stays where the sort
// left it when there is none), else on the same row number. Does nothing when `grid` is not
// a data grid. With no marked column the order stays as it is.
void SortDataSetByGrid(QObject *grid, TDbDataSet *dataSet, const QString &keyFieldName);

// Writes, for every column (hidden ones included), the key named by its field name with "1"
// for visible and "0" for hidden, into section "<window name>.<grid name>" of the INI file
// at `fileName`. Each value reaches the file at once; a failed write throws
// std::runtime_error and the columns after it are not written.
void SaveGridColumnsVisible(TDataGrid &grid, const QString &fileName);
// Sets every column's visibility from the INI file: a missing file, section or key, or a
// value that is not an integer, makes the column visible; "0" hides it. No minimum of
// visible columns is kept.
void LoadGridColumnsVisible(TDataGrid &grid, const QString &fileName);

// Cuts the filter part (" = value") from the title of the column at `columnIndex` (0-based
// in the grid's columns); a title without "=" stays as it is.
void ClearColumnFilterCaption(TDataGrid &grid, int columnIndex);
// Builds the dataset's filter from every column title that carries a filter, in column
// order: `field = 'value'` terms (apostrophes doubled) joined by " and ", then switches
// filtering on. A filter the dataset rejects shows "Неверное значение для фильтра!" once,
// removes the filter from every title and leaves the dataset filtered by the empty text.
void ApplyGridColumnFilters(TDataGrid &grid);
// F2 of a grid with an indicator column: asks for a filter value of the current column,
// proposing the current cell's text; OK puts it into the title (also an empty value),
// Cancel removes the column's filter; the filters are applied again either way.
void PromptColumnFilter(TDataGrid &grid);

// The dataset filter term of one column: `field = 'value'` with apostrophes doubled.
QString ColumnFilterTerm(const QString &fieldName, const QString &value);
