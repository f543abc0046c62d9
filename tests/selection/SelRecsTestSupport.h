#pragma once

#include "DbTestSupport.h"
#include "TDataGrid.h"
#include "TDbDataSet.h"
#include "TSelectedRecord.h"

#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

// A suite's database with the table the marking tests show (sel_rows, ordered by key):
//   field_key name                amount tovar firm note
//   1         Север               10.25  11    21   n1
//   2         Юг                  2.5    null  null n2
//   3         Восток              abc    13    23   null
//   4         Запад               4      14    24   it's
//   5         Склад номер один    1      null  25   n5
//   6         ООО "Ромашка"       0      null  null null
//   7         Г.Москва            0      null  null null
//   8         Alpha               0      null  null null
//   9         Alpine              0      null  null null
//   10        Beta                0      null  null null
// and big_rows: 1200 rows (field_key 1..1200, name 'r<key>').
class SelRecsSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static testdb::FreshDatabase *fresh;

    SelRecsSuite();
    ~SelRecsSuite() override;

    // One row of z_selrecs.
    struct MarkRow {
        QString fkbd;
        QVariant rezerv1, tovar, firm;
        QString frmname;
    };
    // The table's rows of a handle, by key text.
    std::vector<MarkRow> markRows(qint32 handle);
    QStringList markKeys(qint32 handle);
    // A component on the suite's grid owned by the form, as the persons list makes it.
    TSelectedRecord *make(const QString &key = "field_key", const QString &search = "name");
    // Forwards the grid's key-down, key-press, drawing and cell parameters to the component,
    // as a host window does.
    void forwardGridEvents(TSelectedRecord *marks);
    // Shows the form offscreen and waits until it is painted.
    void show();
    void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {});
    // The value of a field on the current record.
    QString current(const QString &field = "name");

    TestConnection connection{*fresh};
    TDbDatabase &db = connection.db;
    TDbDataSet data;
    QWidget form;
    TDataGrid *grid = nullptr;
};
