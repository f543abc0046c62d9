#pragma once

#include "DbTestSupport.h"
#include "GridCenter.h"
#include "TDataGrid.h"
#include "TDbDataSet.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

// A suite's database with one small table, and a grid set up as the main window sets up its
// grids: an indicator title button, automatic column widths, sorting by title clicks.
//   id name    kind note
//   1  Delta   0    x
//   2  Alpha   1    NULL
//   3  Charlie 0    y
//   4  Bravo   1    x
class GridCenterSuite : public FreshDatabaseSuite {
protected:
    static void SetUpTestSuite();

    GridCenterSuite();
    ~GridCenterSuite() override;

    // The columns of the grid: key, name, kind (keys 0,1 shown as Скрипт, Отчёт), note, and a
    // second key column the layout hides.
    static const char *const columns;

    // Builds the title menu of `grid` through the center.
    QMenu &menuOf(TDataGrid &grid);
    // The captions of a menu's items in order ("-" for a separator).
    static QStringList captions(const QMenu &menu);
    // The item of a menu with the caption; fails the test when there is none.
    static QAction *item(const QMenu &menu, const QString &caption);
    // The submenu behind an item of a menu.
    static QMenu &submenu(const QMenu &menu, const QString &caption);
    // Shows the grid offscreen, 500 x 250, and waits until it is painted.
    void show(TDataGrid &grid);
    QStringList names() const;

    TestConnection connection{*fresh};
    TDbDataSet data;
    TDataGrid grid;
    TGridCenter center;
};
