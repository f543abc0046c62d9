/*
 * Gives every test a four-row table in a fresh database and a grid bound to a dataset over it,
 * with the test's center installed as the hook. The table is created once per suite. Each test
 * then opens its own dataset ordered by id, attaches the grid with the column list and
 * title-sorting options, and detaches it again on teardown. Helpers build the indicator title menu
 * through the center, read and search menu captions, show the grid, and list the names in the
 * dataset's current row order.
 */
#include "GridCenterFixture.h"

// The second id entry is hidden, so columns 0 to 3 are key, name, kind and note. The kind column
// shows its keys 0 and 1 through the pick texts.
const char *const GridCenterSuite::columns = "id | Ключ | 40\n"
                                             "name | Название | 160\n"
                                             "kind | Вид | 60 | keys=0,1 picks=Скрипт,Отчёт\n"
                                             "note | Примечание | 120\n"
                                             "id | Код | 40 | hidden";

void GridCenterSuite::SetUpTestSuite()
{
    FreshDatabaseSuite::SetUpTestSuite();
    fresh->exec("create table center_rows (id integer not null primary key, name varchar(40),"
                " kind smallint, note varchar(20));\n"
                "insert into center_rows values (1, 'Delta', 0, 'x');\n"
                "insert into center_rows values (2, 'Alpha', 1, null);\n"
                "insert into center_rows values (3, 'Charlie', 0, 'y');\n"
                "insert into center_rows values (4, 'Bravo', 1, 'x');\n"
                "commit;\n");
}

GridCenterSuite::GridCenterSuite()
{
    data.SetDatabase(&connection.db);
    data.SetSelectSQL({"select id, name, kind, note from center_rows order by id"});
    data.Open();
    grid.SetColumnList(columns);
    grid.SetIndicatorTitleButton(true);
    grid.SetAutoFitColWidths(true);
    grid.SetAutoSortMarking(true);
    grid.SetDataSet(&data);
    TGridCenterHook::Install(&center);
}

GridCenterSuite::~GridCenterSuite()
{
    // The grid is unbound before the dataset closes, so it no longer watches the dataset while it
    // closes.
    grid.SetDataSet(nullptr);
    data.Close();
}

QMenu &GridCenterSuite::menuOf(TDataGrid &target)
{
    QMenu *menu = nullptr;
    center.BuildIndicatorTitleMenu(target, menu);
    EXPECT_NE(menu, nullptr);
    return *menu;
}

QStringList GridCenterSuite::captions(const QMenu &menu)
{
    QStringList out;
    for (const QAction *a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

QAction *GridCenterSuite::item(const QMenu &menu, const QString &caption)
{
    for (QAction *a : menu.actions())
        if (a->text() == caption)
            return a;
    // ADD_FAILURE lets the test continue with a null item. submenu turns that null into an
    // exception, so the test stops there.
    ADD_FAILURE() << "no item " << caption.toStdString() << " in " << captions(menu).join(", ").toStdString();
    return nullptr;
}

QMenu &GridCenterSuite::submenu(const QMenu &menu, const QString &caption)
{
    QAction *entry = item(menu, caption);
    if (!entry || !entry->menu())
        throw std::runtime_error("no submenu " + caption.toStdString());
    return *entry->menu();
}

void GridCenterSuite::show(TDataGrid &target)
{
    target.resize(500, 250);
    target.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&target));
}

QStringList GridCenterSuite::names() const
{
    QStringList out;
    const int name = data.FieldIndex("name");
    // Names are read in the dataset's present row order, which shows the effect of sorting. The
    // unsorted order is Delta, Alpha, Charlie, Bravo.
    for (int row = 0; row < data.RowCount(); ++row)
        out << data.Value(row, name).toString();
    return out;
}
