/*
 * Fixture support for the grid tests: one fresh database per suite holds the grid_rows table, and
 * each test opens its own dataset over it and binds the grid to it. The helpers drive the grid
 * with synthetic clicks and key events at points computed from the view's geometry.
 */
#include "GridTestSupport.h"

#include <QHeaderView>

// Created in SetUpTestSuite before any fixture is built; the connection member reads *fresh in
// every constructor, so it must be set by then.
testdb::FreshDatabase *GridSuite::fresh = nullptr;

void GridSuite::SetUpTestSuite()
{
    fresh = new testdb::FreshDatabase();
    // The script ends with commit so the rows are stored before the tests' connections open.
    fresh->exec("create table grid_rows (id integer not null primary key, name varchar(40),"
                " flag smallint, amount double precision);\n"
                "insert into grid_rows values (1, 'Delta', 0, 10.5);\n"
                "insert into grid_rows values (2, 'Alpha', 1, 2);\n"
                "insert into grid_rows values (3, 'Charlie', 0, 7);\n"
                "insert into grid_rows values (4, 'Bravo', 1, 7);\n"
                "insert into grid_rows values (5, 'Echo', 0, 1);\n"
                "commit;\n");
}

void GridSuite::TearDownTestSuite()
{
    delete fresh;
    fresh = nullptr;
}

GridSuite::GridSuite()
{
    data.SetDatabase(&db);
    // Ordering by id fixes the starting order names() reports: Delta, Alpha, Charlie, Bravo, Echo.
    data.SetSelectSQL({"select id, name, flag, amount from grid_rows order by id"});
    data.AutoUpdateOptions().UpdateTableName = "GRID_ROWS";
    data.AutoUpdateOptions().KeyFields = "ID";
    data.SetAutoCommit(true);
    data.Open();
    grid.SetDataSet(&data);
}

GridSuite::~GridSuite()
{
    // Teardown reverses setup: the grid lets go of the dataset before the dataset closes.
    grid.SetDataSet(nullptr);
    data.Close();
}

QStringList GridSuite::names() const
{
    QStringList out;
    const int name = data.FieldIndex("name");
    for (int row = 0; row < data.RowCount(); ++row)
        out << data.Value(row, name).toString();
    return out;
}

void GridSuite::show()
{
    grid.resize(600, 300);
    grid.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
}

QPoint GridSuite::cellCenter(int row, int column) const
{
    const QRect r = grid.visualRect(grid.model()->index(row, column));
    // visualRect is in viewport coordinates; mapTo turns it into the grid's own, whereas clickCell
    // keeps viewport coordinates because it sends to the viewport.
    return grid.viewport()->mapTo(&grid, r.center());
}

QPoint GridSuite::cellBlank(int row, int column) const
{
    const QRect r = grid.visualRect(grid.model()->index(row, column));
    return grid.viewport()->mapTo(&grid, QPoint(r.right() - 4, r.center().y()));
}

void GridSuite::clickCell(int row, int column, Qt::KeyboardModifiers modifiers)
{
    const QRect r = grid.visualRect(grid.model()->index(row, column));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, r.center());
}

void GridSuite::doubleClickCell(int row, int column)
{
    const QRect r = grid.visualRect(grid.model()->index(row, column));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, r.center());
}

void GridSuite::clickTitle(int column, Qt::KeyboardModifiers modifiers)
{
    QHeaderView *titles = grid.horizontalHeader();
    // The title's midpoint in header viewport coordinates: a section at 120 that is 80 wide gives
    // 160; y is half the header's height.
    const int x = titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2;
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, modifiers, QPoint(x, titles->height() / 2));
}

void GridSuite::key(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text)
{
    // Press then release, each delivered synchronously with sendEvent to the grid widget, not its
    // viewport.
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QApplication::sendEvent(&grid, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
    QApplication::sendEvent(&grid, &release);
}
