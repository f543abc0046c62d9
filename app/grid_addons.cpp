/*
 * Helpers for a data grid and its dataset that keep their state in the grid itself: sort markers
 * in column titles, per-column visibility in an INI file, and column filters written into the
 * column titles. SortDataSetByGrid reads the sort-marked columns and re-sorts the dataset, then
 * puts the cursor back. The two visibility functions share one INI section per grid, named by
 * gridSection. The filter path runs from PromptColumnFilter to ClearColumnFilterCaption, which
 * edits one title, and then to ApplyGridColumnFilters, which rebuilds the whole filter text from
 * every title through filterValue and ColumnFilterTerm.
 */
#include "grid_addons.h"

#include "Dialogs.h"
#include "IniFile.h"
#include "TDataGrid.h"
#include "TDbDataSet.h"

#include <QCoreApplication>

namespace {

// The section of a grid: the name of the window that holds it, ".", the grid's own name.
QString gridSection(const TDataGrid &grid)
{
    // A grid that is itself a top-level window has no owner name, so its section is just "." plus
    // the grid name; a grid "gridScripts" on window "frmmain" gives "frmmain.gridScripts".
    const QWidget *owner = grid.isWindow() ? nullptr : grid.window();
    return (owner ? owner->objectName() : QString()) + '.' + grid.objectName();
}

// The filter value a title carries: from the second character after the first "=" on.
QString filterValue(const QString &caption)
{
    // For "Name = abc", '=' sits at index 5 and the value starts at 7, giving "abc". The
    // two-character skip matches the " = " that PromptColumnFilter writes.
    return caption.mid(caption.indexOf('=') + 2);
}

} // namespace

void SortDataSetByGrid(QObject *grid, TDbDataSet *dataSet, const QString &keyFieldName)
{
    auto *dataGrid = qobject_cast<TDataGrid *>(grid);
    if (!dataGrid || !dataSet)
        return;
    QString key;
    // The key is only read when there is a current record, so an empty dataset leaves it empty.
    if (dataSet->RecordCount() > 0 && !keyFieldName.isEmpty())
        key = dataSet->FieldByName(keyFieldName).AsString();
    // The row number is taken before sorting, because the sort moves the cursor.
    const int recNo = dataSet->RecNo();

    QStringList fields;
    QList<bool> ascending;
    for (const TGridColumn *column : dataGrid->SortMarkedColumns()) {
        fields << column->FieldName();
        // Marked columns A (down) and B (up) give fields [A, B] and ascending [true, false], so
        // the first marked column is the primary sort key.
        ascending << (column->Title.SortMarker() == smDown);
    }
    if (!fields.isEmpty())
        dataSet->DoSort(fields, ascending);

    // With a key field, the saved key value is searched for again. Without one, only the old row
    // number can be restored, so the cursor can land on a different record.
    if (!keyFieldName.isEmpty())
        dataSet->Locate(keyFieldName, key);
    else if (dataSet->RecordCount() > 0)
        dataSet->SetRecNo(recNo);
}

void SaveGridColumnsVisible(TDataGrid &grid, const QString &fileName)
{
    TIniFile ini(fileName);
    const QString section = gridSection(grid);
    // All columns go into one section, keyed by field name, so two columns with the same field
    // name share a key.
    for (const auto &column : grid.Columns())
        ini.WriteBool(section, column->FieldName(), column->Visible());
}

void LoadGridColumnsVisible(TDataGrid &grid, const QString &fileName)
{
    const TIniFile ini(fileName);
    const QString section = gridSection(grid);
    // The default true keeps a column visible when it has no stored entry.
    for (const auto &column : grid.Columns())
        column->SetVisible(ini.ReadBool(section, column->FieldName(), true));
}

void ClearColumnFilterCaption(TDataGrid &grid, int columnIndex)
{
    TGridColumnTitle &title = grid.Columns()[columnIndex]->Title;
    const QString caption = title.Caption();
    const qsizetype at = caption.indexOf('=');
    if (at < 0)
        return;
    // For "Name = abc", '=' is at 5 and left(4) gives "Name", which drops the space before '='.
    // The max keeps a title that starts with '=' from getting a negative length.
    title.SetCaption(caption.left(std::max<qsizetype>(at - 1, 0)));
}

QString ColumnFilterTerm(const QString &fieldName, const QString &value)
{
    QString quoted = value;
    // Each apostrophe is doubled, so the value O'Brien becomes the term field = 'O''Brien' and
    // cannot end the quoted text early.
    quoted.replace('\'', QLatin1String("''"));
    return fieldName + " = '" + quoted + '\'';
}

void ApplyGridColumnFilters(TDataGrid &grid)
{
    TDbDataSet *dataSet = grid.DataSet();
    if (!dataSet)
        return;
    // The filter is switched off and emptied first, because the text below is built by appending
    // to it.
    dataSet->SetFiltered(false);
    dataSet->SetFilter(QString());
    // Pending events get a turn while the dataset is unfiltered, before the new filter is built.
    QCoreApplication::processEvents();

    const TGridColumns &columns = grid.Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TGridColumn &column = *columns[i];
        const QString caption = column.Title.Caption();
        // Only titles carrying " = value" add a term; the others are skipped.
        if (!caption.contains('='))
            continue;
        try {
            QString term = ColumnFilterTerm(column.FieldName(), filterValue(caption));
            // The first term stands alone, and each later one is appended with " and ", e.g. "A =
            // '1' and B = '2'".
            if (!dataSet->Filter().isEmpty())
                term = " and " + term;
            dataSet->SetFilter(dataSet->Filter() + term);
        } catch (const std::exception &) {
            // After a failure, every title loses its filter, so the rest of the loop finds no '='
            // and adds nothing; the message therefore shows once.
            ShowMessage(QStringLiteral("Неверное значение для фильтра!"));
            dataSet->SetFilter(QString());
            for (int j = 0; j < columns.Count(); ++j)
                ClearColumnFilterCaption(grid, j);
        }
    }
    // Filtering is switched on even with an empty filter text.
    dataSet->SetFiltered(true);
}

void PromptColumnFilter(TDataGrid &grid)
{
    TDbDataSet *dataSet = grid.DataSet();
    QString value;
    // The proposed value is the current cell's text, read through the dataset by the selected
    // field's name.
    if (const TDbField *shown = grid.SelectedField(); shown && dataSet)
        value = dataSet->FieldByName(shown->FieldName()).AsString();

    // The current column itself: counting visible positions from the indicator would pick
    // another column whenever a hidden one stands before it.
    const int index = grid.SelectedIndex();
    if (index < 0)
        return;
    // The old filter is cut from the title before asking, so the prompt shows the bare title and a
    // new value replaces the old one instead of piling up.
    ClearColumnFilterCaption(grid, index);
    TGridColumnTitle &title = grid.Columns()[index]->Title;
    const QString caption = title.Caption();
    if (InputQuery("Фильтр по " + caption, QStringLiteral("Введите значение:"), value))
        title.SetCaption(caption + " = " + value);
    else
        ClearColumnFilterCaption(grid, index);
    // The filters are rebuilt from all titles whether the user confirmed or cancelled.
    ApplyGridColumnFilters(grid);
}
