#pragma once

#include "DbTestSupport.h"
#include "TDataGrid.h"
#include "TDbDataSet.h"

#include <QTest>

#include <gtest/gtest.h>

// A suite's database: a table of five rows the grid tests show.
//   id name    flag amount
//   1  Delta   0    10.5
//   2  Alpha   1    2
//   3  Charlie 0    7
//   4  Bravo   1    7
//   5  Echo    0    1
class GridSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static testdb::FreshDatabase *fresh;

    GridSuite();
    ~GridSuite() override;

    // The rows' names in the order the dataset holds them now.
    QStringList names() const;
    // Shows the grid offscreen, 600 x 300, and waits until it is painted.
    void show();
    // The centre of a data cell in the grid's coordinates.
    QPoint cellCenter(int row, int column) const;
    // A point of a data cell near its right edge, away from its text.
    QPoint cellBlank(int row, int column) const;
    void clickCell(int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void doubleClickCell(int row, int column);
    void clickTitle(int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {});

    TestConnection connection{*fresh};
    TDbDatabase &db = connection.db;
    TDbDataSet data;
    TDataGrid grid;
};
