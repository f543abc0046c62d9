/*
 * Shared fixture for the selection tests. Once per suite it creates a fresh database with
 * sel_rows, ten rows including nulls, quote characters and a non-numeric amount, and big_rows with
 * 1200 generated rows. For each test the constructor empties z_selrecs and builds a form holding a
 * TDataGrid bound to an open dataset over sel_rows. The helpers read stored marks back from
 * z_selrecs, create TSelectedRecord objects for the grid, connect grid signals to them and send
 * keys to the grid.
 */
#include "SelRecsTestSupport.h"

#include "TDbQuery.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

// One database for every test in a suite, created in SetUpTestSuite and deleted in
// TearDownTestSuite.
testdb::FreshDatabase *SelRecsSuite::fresh = nullptr;

void SelRecsSuite::SetUpTestSuite()
{
    fresh = new testdb::FreshDatabase();
    // The execute block's body contains semicolons, so the terminator is switched to ^ around it
    // and switched back afterwards.
    fresh->exec("create table sel_rows (field_key integer not null primary key, name varchar(60),"
                " amount varchar(20), tovar integer, firm integer, note varchar(40));\n"
                "insert into sel_rows values (1, 'Север', '10.25', 11, 21, 'n1');\n"
                "insert into sel_rows values (2, 'Юг', '2.5', null, null, 'n2');\n"
                "insert into sel_rows values (3, 'Восток', 'abc', 13, 23, null);\n"
                "insert into sel_rows values (4, 'Запад', '4', 14, 24, 'it''s');\n"
                "insert into sel_rows values (5, 'Склад номер один', '1', null, 25, 'n5');\n"
                "insert into sel_rows values (6, 'ООО \"Ромашка\"', '0', null, null, null);\n"
                "insert into sel_rows values (7, 'Г.Москва', '0', null, null, null);\n"
                "insert into sel_rows values (8, 'Alpha', '0', null, null, null);\n"
                "insert into sel_rows values (9, 'Alpine', '0', null, null, null);\n"
                "insert into sel_rows values (10, 'Beta', '0', null, null, null);\n"
                "create table big_rows (field_key integer not null primary key, name varchar(20));\n"
                "commit;\n"
                "set term ^;\n"
                "execute block as declare i integer = 1; begin\n"
                "  while (i <= 1200) do begin insert into big_rows values (:i, 'r' || :i); i = i + 1; end\n"
                "end^\n"
                "set term ;^\n"
                "commit;\n");
}

void SelRecsSuite::TearDownTestSuite()
{
    delete fresh;
    fresh = nullptr;
}

SelRecsSuite::SelRecsSuite()
{
    // Marks are kept in z_selrecs in the shared database, so rows left by the previous test are
    // removed before the grid is built.
    EXPECT_TRUE(db.Execute("delete from z_selrecs"));
    form.setObjectName("FrmSelTest");
    form.resize(600, 320);
    grid = new TDataGrid(&form);
    grid->setObjectName("GridFace");
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(grid);
    data.SetDatabase(&db);
    data.SetSelectSQL({"select field_key, name, amount, tovar, firm, note from sel_rows order by field_key"});
    data.Open();
    grid->SetDataSet(&data);
}

SelRecsSuite::~SelRecsSuite()
{
    // Unbinds the grid before the dataset is closed, so the grid no longer refers to it.
    grid->SetDataSet(nullptr);
    data.Close();
}

// Reads the mark rows stored under one marks handle, sorted by key. Value() is used for the
// nullable columns so a null stays distinct from an empty string.
std::vector<SelRecsSuite::MarkRow> SelRecsSuite::markRows(qint32 handle)
{
    std::vector<MarkRow> rows;
    testdb::runCommitted(
        db, "select fkbd, rezerv1, fk_bd_tovar, fk_bd_firm, frmname from z_selrecs where frmhandle = ? order by fkbd",
        {handle}, [&](TDbQuery &q) {
            for (; !q.Eof(); q.Next())
                rows.push_back({q.Fields(0).AsString(), q.Fields(1).Value(), q.Fields(2).Value(), q.Fields(3).Value(),
                                q.Fields(4).AsString()});
            q.Close();
        });
    return rows;
}

QStringList SelRecsSuite::markKeys(qint32 handle)
{
    QStringList keys;
    for (const MarkRow &row : markRows(handle))
        keys << row.fkbd;
    return keys;
}

TSelectedRecord *SelRecsSuite::make(const QString &key, const QString &search)
{
    return new TSelectedRecord(&form, grid, key, search, 255);
}

void SelRecsSuite::forwardGridEvents(TSelectedRecord *marks)
{
    // Return and Escape are not passed on, so the marks object never handles them; other keys go
    // to KeyDown with their shift state.
    QObject::connect(grid, &TDataGrid::OnKeyDown, marks, [marks](int &k, TShiftState s) {
        if (k != vk::Return && k != vk::Escape)
            marks->KeyDown(k, s);
    });
    QObject::connect(grid, &TDataGrid::OnKeyPress, marks,
                     [this, marks](QChar &c) { marks->Search_InputChar(grid, c); });
    QObject::connect(grid, &TDataGrid::OnDrawColumnCell, marks,
                     [this, marks](const TGridDrawCell &cell) { marks->Search_DrawText(grid, cell); });
    // Lets the marks object set the background of a marked row whenever the grid asks for cell
    // parameters.
    QObject::connect(grid, &TDataGrid::OnGetCellParams, marks,
                     [marks](TGridColumn *, TGridCellParams &p) { marks->PaintMarkedRow(p); });
}

void SelRecsSuite::show()
{
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
}

void SelRecsSuite::key(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text)
{
    // Sends the press and the release straight to the grid, whatever holds the focus.
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QApplication::sendEvent(grid, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
    QApplication::sendEvent(grid, &release);
}

QString SelRecsSuite::current(const QString &field)
{
    return data.FieldByName(field).AsString();
}
