/*
 * Checks how TGridCenter routes grid operations against the fixture's four-row table. It covers
 * the initial settings and hook, change-notification registration, sorting and filtering with and
 * without handlers, and text search by field, direction, matching and case. It also covers a
 * replacing search handler, the find dialog answered by scripted dialogs, the default filter
 * operator per operand type, and the command and value entries of the filter list.
 */
#include "GridCenterFixture.h"

#include "ScriptedDialogs.h"

namespace {

using GridCenterRouting = GridCenterSuite;

QStringList texts(const TSTFilterList &list)
{
    QStringList out;
    for (const TSTFilterListEntry &e : list)
        out << e.Text;
    return out;
}

TEST_F(GridCenterRouting, TheCenterStartsWithTheDocumentedSettingsAndIsTheInstalledOne)
{
    EXPECT_EQ(TGridCenter::Current(), &center);
    EXPECT_FALSE(center.FilterEditCloseUpApplyFilter());
    EXPECT_EQ(center.IndicatorTitleMenus(), TIndicatorTitleMenus::All());
    EXPECT_FALSE(center.PreferEditFormatForNumberFields());
    EXPECT_EQ(center.STFilterDefaultStringOperator(), fdoAuto);
    EXPECT_EQ(center.STFilterDefaultNumberOperator(), fdoAuto);
    EXPECT_EQ(center.STFilterDefaultBooleanOperator(), fdoAuto);
    EXPECT_EQ(center.STFilterDefaultDateTimeOperator(), fdoAuto);
    EXPECT_TRUE(center.UseExtendedScrollingForMemTable());
    {
        // A second center installed and then destroyed leaves no hook at all. Installed() does not
        // fall back to `center`.
        TGridCenter other;
        TGridCenterHook::Install(&other);
    }
    EXPECT_EQ(TGridCenterHook::Installed(), nullptr) << "a destroyed center leaves no dangling hook";
}

TEST_F(GridCenterRouting, GridsRegisterForChangeNotificationOnce)
{
    EXPECT_FALSE(center.GridInChangeNotification(&grid));
    center.AddChangeNotification(&grid);
    center.AddChangeNotification(&grid);
    EXPECT_TRUE(center.GridInChangeNotification(&grid));
    center.RemoveChangeNotification(&grid);
    EXPECT_FALSE(center.GridInChangeNotification(&grid));
    {
        TDataGrid passing;
        center.AddChangeNotification(&passing);
    }
    center.AddChangeNotification(&grid);
    EXPECT_TRUE(center.GridInChangeNotification(&grid)) << "a destroyed grid is dropped, not kept as a null";
}

TEST_F(GridCenterRouting, SortingGoesToTheDatasetUnlessAHandlerIsAssigned)
{
    // Column 1 is name. A down marker applied without a handler sorts the names from A to Z.
    grid.Columns()[1]->Title.SetSortMarker(smDown);
    center.ApplySorting(grid);
    EXPECT_EQ(names(), QStringList({"Alpha", "Bravo", "Charlie", "Delta"}));

    int handled = 0;
    // After a handler is assigned, the up marker is not applied by the dataset: the order stays
    // from the earlier sort, and the handler is called once with this grid.
    center.SetOnApplySorting([&](TDataGrid &g) { handled += &g == &grid; });
    grid.Columns()[1]->Title.SetSortMarker(smUp);
    center.ApplySorting(grid);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(names(), QStringList({"Alpha", "Bravo", "Charlie", "Delta"})) << "the handler replaced the sorting";
}

TEST_F(GridCenterRouting, FilteringCallsAnAssignedHandlerAndOtherwiseLeavesTheDatasetAlone)
{
    center.ApplyFilter(grid);
    EXPECT_FALSE(data.Filtered());
    EXPECT_EQ(data.RowCount(), 4);
    TDataGrid *seen = nullptr;
    center.SetOnApplyFilter([&](TDataGrid &g) { seen = &g; });
    center.ApplyFilter(grid);
    EXPECT_EQ(seen, &grid);
}

TEST_F(GridCenterRouting, TextSearchHonoursFieldDirectionMatchingAndCase)
{
    struct Case {
        const char *name;
        QString field;
        QString text;
        TLocateTextOptions options;
        TLocateTextDirection direction;
        TLocateTextMatching matching;
        int startRow;
        bool found;
        int row;
        int column;
    };
    // Rows by id are Delta, Alpha, Charlie and Bravo. "ar" first occurs in Charlie at row 2.
    // Downwards from row 1 never reaches Delta at row 0. "rav" occurs in Bravo but not at its
    // start. The kind text "Отчёт" shows key 1 on Alpha's row 1, column 2. An empty field searches
    // every visible column and finds note "y" on row 2, column 3.
    const Case cases[] = {
        {"any part of the name, onwards", "name", "ar", ltoCaseInsensitive, ltdAll, ltmAnyPart, 0, true, 2, 1},
        {"wraps round to the rows above", "name", "delta", ltoCaseInsensitive, ltdAll, ltmAnyPart, 1, true, 0, 1},
        {"downwards stops at the last row", "name", "Delta", {}, ltdDown, ltmAnyPart, 1, false, 1, 1},
        {"upwards finds the row above", "name", "Delta", {}, ltdUp, ltmAnyPart, 1, true, 0, 1},
        {"case counts without the option", "name", "alpha", {}, ltdAll, ltmAnyPart, 0, false, 0, 1},
        {"whole field", "name", "Alph", ltoCaseInsensitive, ltdAll, ltmWholeField, 0, false, 0, 1},
        {"from the beginning", "name", "rav", ltoCaseInsensitive, ltdAll, ltmFromBeginning, 0, false, 0, 1},
        {"the shown pick-list text", "kind", "Отчёт", {}, ltdAll, ltmWholeField, 0, true, 1, 2},
        {"every visible column", "", "y", {}, ltdAll, ltmWholeField, 0, true, 2, 3},
    };
    show(grid);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        grid.setCurrentIndex(grid.model()->index(c.startRow, 1));
        EXPECT_EQ(center.LocateText(grid, c.field, c.text, c.options, c.direction, c.matching, lttInAll), c.found);
        // A failed search leaves the current row and column at the start position.
        const int row = c.found ? c.row : c.startRow;
        const int column = c.found ? c.column : 1;
        EXPECT_EQ(grid.currentIndex().row(), row);
        EXPECT_EQ(grid.currentIndex().column(), column);
        EXPECT_EQ(data.CurrentRow(), row) << "the dataset follows";
    }
}

TEST_F(GridCenterRouting, AnAssignedSearchHandlerReplacesTheSearchAndRecordsCannotBeMoved)
{
    // The handler answers true only for the text "ok". MoveRecords fails in both directions and
    // the id order stays as loaded.
    center.SetOnLocateText([](TDataGrid &, const QString &, const QString &text, TLocateTextOptions,
                              TLocateTextDirection, TLocateTextMatching,
                              TLocateTextTreeFindRange) { return text == "ok"; });
    EXPECT_TRUE(center.LocateText(grid, "name", "ok", {}, ltdAll, ltmAnyPart, lttInAll));
    EXPECT_FALSE(center.LocateText(grid, "name", "Alpha", {}, ltdAll, ltmAnyPart, lttInAll));
    EXPECT_FALSE(center.MoveRecords(grid, {0, 1}, 3, true));
    EXPECT_FALSE(center.MoveRecords(grid, {0}, 2, false));
    EXPECT_EQ(names(), QStringList({"Delta", "Alpha", "Charlie", "Bravo"}));
}

TEST_F(GridCenterRouting, TheFindDialogIsTheGridsOwn)
{
    TScriptedDialogs dialogs;
    TDialogs::Install(&dialogs);
    show(grid);
    dialogs.AnswerInput(QString("Charlie"));
    // The scripted dialog answers the prompt with "Charlie", and the grid's own dialog moves to
    // row 2.
    center.ExecuteFindDialog(grid, "ignored", "name", true);
    EXPECT_EQ(data.CurrentRow(), 2);
    TDialogs::Install(nullptr);
}

TEST_F(GridCenterRouting, TheDefaultFilterOperatorDependsOnTheOperandType)
{
    center.SetSTFilterDefaultStringOperator(fdoLike);
    center.SetSTFilterDefaultNumberOperator(fdoEqual);
    center.SetSTFilterDefaultDateTimeOperator(fdoBeginsWith);
    center.SetSTFilterDefaultBooleanOperator(fdoAuto);
    // An operand without a type takes the string operator, and each typed operand takes its own
    // setting.
    const std::pair<TSTFilterOperandType, TSTFilterDefaultOperator> cases[] = {{botNon, fdoLike},
                                                                               {botString, fdoLike},
                                                                               {botNumber, fdoEqual},
                                                                               {botDateTime, fdoBeginsWith},
                                                                               {botBoolean, fdoAuto}};
    for (auto [type, expected] : cases) {
        TSTFilterExpression e{type};
        EXPECT_EQ(center.GetSTFilterDefaultOperator(grid, *grid.Columns()[0], e), expected) << int(type);
    }
}

TEST_F(GridCenterRouting, TheFilterListCommandsOfferSortingOnlyForTitleButtonsThatSort)
{
    // Sorting entries and their separator head the list only for a column with a title button on a
    // grid with automatic sort marking. Turning either off leaves only the filter commands.
    const QStringList filters = {"(Очистить фильтр)", "(Применить фильтр)", "(Условие...)", "(Все)", "(Не пустые)",
                                 "(Пустые)"};
    TSTFilterList list;
    center.DefaultFillSTFilterListCommandValues(grid, *grid.Columns()[1], list);
    EXPECT_EQ(texts(list), QStringList({"(Сортировка по возрастанию)", "(Сортировка по убыванию)", "-"}) + filters);
    EXPECT_EQ(list[0].Command, stcSortAscending);
    EXPECT_EQ(list.last().Command, stcEmpty);

    list.clear();
    grid.Columns()[1]->Title.SetTitleButton(false);
    center.DefaultFillSTFilterListCommandValues(grid, *grid.Columns()[1], list);
    EXPECT_EQ(texts(list), filters);

    list.clear();
    grid.SetAutoSortMarking(false);
    center.DefaultFillSTFilterListCommandValues(grid, *grid.Columns()[0], list);
    EXPECT_EQ(texts(list), filters);
}

TEST_F(GridCenterRouting, TheFilterListValuesAreTheColumnsDistinctValuesWithPickListTexts)
{
    struct Case {
        const char *name;
        int column;
        QStringList expected;
    };
    // Values are distinct and in sorted order rather than row order. Pick-list keys appear as
    // their texts, the repeated "x" appears once, and NULL is left out.
    const Case cases[] = {
        {"names in order", 1, {"Alpha", "Bravo", "Charlie", "Delta"}},
        {"keys shown as their pick-list texts", 2, {"Скрипт", "Отчёт"}},
        {"repeated values once, NULL left out", 3, {"x", "y"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSTFilterList list;
        center.DefaultFillSTFilterListDataValues(grid, *grid.Columns()[c.column], list);
        EXPECT_EQ(texts(list), c.expected);
        for (const TSTFilterListEntry &e : list)
            EXPECT_EQ(e.Command, stdData);
    }
    TSTFilterList all;
    center.DefaultFillSTFilterListValues(grid, *grid.Columns()[3], all);
    // The full list ends with the empties command followed by the data values.
    EXPECT_EQ(texts(all).mid(all.size() - 3), QStringList({"(Пустые)", "x", "y"}));

    // With the filter on, only the values of the rows the grid still shows are offered.
    data.SetFilter("name = 'Alpha'");
    data.SetFiltered(true);
    TSTFilterList filtered;
    center.DefaultFillSTFilterListDataValues(grid, *grid.Columns()[1], filtered);
    EXPECT_EQ(texts(filtered), QStringList({"Alpha"})) << "the rows the grid shows";
}

} // namespace
