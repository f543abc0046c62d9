/*
 * Tests of TSelectedRecord's marking: handle numbering and enabling, the field-name setters,
 * toggling the current record, marking, unmarking and restoring all, and the rows each of these
 * writes to z_selrecs under the component's handle. The tables are read back with markRows and
 * markKeys, which order rows by key text, so key 10 comes right after 1. Commits are counted
 * through the write transaction's ended signal, and status panel texts are sampled by a
 * zero-interval timer that fires whenever the component lets events be processed. Several tests
 * also check that the cursor returns and that the dataset's controls are enabled after a walk.
 */
#include "SelRecsTestSupport.h"
#include "WaitUntil.h"

#include "Colors.h"
#include "EDbError.h"
#include "TDbQuery.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <tuple>
#include <vector>

namespace {

using SelectedRecordMarks = SelRecsSuite;

TEST_F(SelectedRecordMarks, ComponentsAreNumberedInOrderOfCreationAlsoWhenNotEnabled)
{
    TSelectedRecord *first = make();
    TDataGrid bare(&form);
    // A component on a grid without dataset is disabled yet still takes the next handle, so
    // handles follow creation order alone.
    auto *second = new TSelectedRecord(&form, &bare, "field_key", "name", 255);
    TSelectedRecord *third = make();
    EXPECT_GE(first->Handle(), 1);
    EXPECT_TRUE(first->Enabled());
    EXPECT_FALSE(second->Enabled());
    EXPECT_EQ(second->Handle(), first->Handle() + 1);
    EXPECT_EQ(third->Handle(), first->Handle() + 2);
}

TEST_F(SelectedRecordMarks, AGridWithoutDatasetGivesADisabledComponentThatDoesNothing)
{
    TDataGrid bare(&form);
    TSelectedRecord marks(&form, &bare, "field_key", "name", 255);
    // Enabling has no effect without a dataset, and every operation below leaves the list empty.
    marks.SetEnabled(true);
    EXPECT_FALSE(marks.Enabled());
    marks.SelectCurRec();
    marks.SelectAllRec();
    marks.RestoreRec();
    EXPECT_TRUE(marks.BufferRec().isEmpty());
    EXPECT_FALSE(marks.Selected());
    int key = vk::Add;
    // The key code is left unchanged, so the grid still gets it.
    marks.KeyDown(key, {});
    EXPECT_EQ(key, vk::Add) << "a disabled component leaves every key to the grid";
    EXPECT_TRUE(marks.StatusPanel()->isHidden());
}

TEST_F(SelectedRecordMarks, GoodsAndFirmFieldsTakeOnlyNamesOfTheDatasetsFields)
{
    TSelectedRecord *marks = make();
    marks->SetFieldKeyFirm("firm");
    marks->SetFieldKeyTovar("tovar");
    EXPECT_EQ(marks->FieldKeyFirm(), "firm");
    EXPECT_EQ(marks->FieldKeyTovar(), "tovar");
    // Names the dataset lacks are refused and the earlier names kept, but an empty name clears the
    // firm field.
    marks->SetFieldKeyFirm("no_such_field");
    marks->SetFieldKeyTovar("no_such_field");
    EXPECT_EQ(marks->FieldKeyFirm(), "firm");
    EXPECT_EQ(marks->FieldKeyTovar(), "tovar");
    marks->SetFieldKeyFirm("");
    EXPECT_EQ(marks->FieldKeyFirm(), "");
    // The search field refuses an unknown name and keeps name, then accepts note.
    marks->SetFieldSearchName("no_such_field");
    EXPECT_EQ(marks->FieldSearchName(), "name");
    marks->SetFieldSearchName("note");
    EXPECT_EQ(marks->FieldSearchName(), "note");
}

TEST_F(SelectedRecordMarks, MarkingTheCurrentRecordStoresItsKeyAndARowThenUnmarkingRemovesBoth)
{
    TSelectedRecord *marks = make();
    data.SetRecNo(3);
    // One toggle writes one row: key 3, an empty but not null reserve text, a null goods key, firm
    // 0 and the form's name.
    marks->SelectCurRec();
    EXPECT_EQ(marks->BufferRec(), QStringList{"3"});
    EXPECT_EQ(data.RecNo(), 4) << "the cursor moves on to the next record";
    EXPECT_EQ(marks->StatusPanel()->text(), "Отмечено: 1");
    EXPECT_FALSE(marks->StatusPanel()->isHidden());
    const auto rows = markRows(marks->Handle());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fkbd, "3");
    EXPECT_EQ(rows[0].rezerv1.toString(), "") << "no reserve field: empty text";
    EXPECT_FALSE(rows[0].rezerv1.isNull());
    EXPECT_TRUE(rows[0].tovar.isNull());
    EXPECT_EQ(rows[0].firm.toInt(), 0);
    EXPECT_EQ(rows[0].frmname, "FrmSelTest");

    data.SetRecNo(3);
    EXPECT_TRUE(marks->Selected());
    // Toggling the marked record again removes both the key and the row, and the count text drops
    // to 0.
    marks->SelectCurRec();
    EXPECT_TRUE(marks->BufferRec().isEmpty());
    EXPECT_TRUE(markRows(marks->Handle()).empty());
    EXPECT_EQ(marks->StatusPanel()->text(), "Отмечено: 0");
}

TEST_F(SelectedRecordMarks, ATextKeyIsMarkedAndUnmarkedInTheTableAndComparedWithoutLetterCase)
{
    // The key field is name, so keys are texts such as Запад.
    TSelectedRecord *marks = make("name");
    marks->SetGotoNextRec(false);
    data.SetRecNo(4); // Запад
    marks->SelectCurRec();
    EXPECT_EQ(markKeys(marks->Handle()), QStringList{"Запад"});
    marks->SelectCurRec();
    EXPECT_TRUE(markKeys(marks->Handle()).empty()) << "a key that is no number is removed too";

    // An uppercase text still counts as the current record's key and toggling removes it from the
    // list.
    marks->SetBufferRec({"ЗАПАД"});
    EXPECT_TRUE(marks->Selected());
    marks->SetUseTempTableFB(false);
    marks->SelectCurRec();
    EXPECT_TRUE(marks->BufferRec().isEmpty());
}

TEST_F(SelectedRecordMarks, TogglingTheLastRecordLeavesItCurrent)
{
    TSelectedRecord *marks = make();
    data.Last();
    // On the last record a toggle marks it and the cursor stays there, as there is no next record.
    marks->SelectCurRec();
    EXPECT_EQ(data.RecNo(), data.RecordCount());
    EXPECT_TRUE(marks->Selected());
}

TEST_F(SelectedRecordMarks, SingleMarksWriteTheReserveGoodsAndFirmValuesOfTheRecord)
{
    // tovar, firm and note are in the goods, firm and reserve positions, as the checks below show.
    auto *marks = new TSelectedRecord(&form, grid, "field_key", "name", 255, "", "tovar", 0, "firm", "", "note");
    marks->SetGotoNextRec(false);
    for (int recNo : {1, 2, 3, 4}) {
        data.SetRecNo(recNo);
        marks->SelectCurRec();
    }
    const auto rows = markRows(marks->Handle());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].rezerv1.toString(), "n1");
    EXPECT_EQ(rows[0].tovar.toInt(), 11);
    EXPECT_EQ(rows[0].firm.toInt(), 21);
    EXPECT_EQ(rows[1].rezerv1.toString(), "n2");
    EXPECT_TRUE(rows[1].tovar.isNull()) << "a null goods key";
    EXPECT_TRUE(rows[1].firm.isNull()) << "a null firm key from the field";
    // A null note is written as an empty text, not NULL.
    EXPECT_EQ(rows[2].rezerv1.toString(), "") << "a null reserve text is written as its text";
    EXPECT_FALSE(rows[2].rezerv1.isNull());
    EXPECT_EQ(rows[3].rezerv1.toString(), "it's") << "an apostrophe in the reserve text";

    // A 7 in the position of the 0 above is a fixed firm key and is written in place of the firm
    // field's 21.
    auto *fixed = new TSelectedRecord(&form, grid, "field_key", "name", 255, "", "", 7, "firm");
    data.SetRecNo(1);
    fixed->SelectCurRec();
    const auto fixedRows = markRows(fixed->Handle());
    ASSERT_EQ(fixedRows.size(), 1u);
    EXPECT_EQ(fixedRows[0].firm.toInt(), 7) << "a fixed firm key wins over the firm field";
}

TEST_F(SelectedRecordMarks, MarkingAllStoresEveryKeyInOrderAndPutsTheCursorBack)
{
    TSelectedRecord *marks = make();
    // Marking all from record 6 lists keys in dataset order, puts the cursor back on 6 and writes
    // ten rows.
    data.SetRecNo(6);
    marks->SelectAllRec();
    EXPECT_EQ(marks->BufferRec(), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(data.RecNo(), 6);
    EXPECT_FALSE(data.ControlsDisabled());
    EXPECT_EQ(marks->StatusPanel()->text(), "Отмечено: 10");
    const auto rows = markRows(marks->Handle());
    ASSERT_EQ(rows.size(), 10u);
    for (const MarkRow &row : rows) {
        SCOPED_TRACE(row.fkbd.toStdString());
        EXPECT_TRUE(row.rezerv1.isNull()) << "mark-all writes NULL where a single mark writes ''";
        EXPECT_TRUE(row.tovar.isNull());
        EXPECT_EQ(row.firm.toInt(), 0);
        EXPECT_EQ(row.frmname, "FrmSelTest");
    }

    // A second mark-all updates the ten existing rows and list entries instead of adding more.
    marks->SelectAllRec();
    EXPECT_EQ(markRows(marks->Handle()).size(), 10u) << "rows already there are updated, not doubled";
    EXPECT_EQ(marks->BufferRec().size(), 10);
}

TEST_F(SelectedRecordMarks, MarkingAllWritesTheReserveGoodsAndFirmValuesOfEachRecord)
{
    auto *marks = new TSelectedRecord(&form, grid, "field_key", "name", 255, "", "tovar", 0, "firm", "", "note");
    marks->SelectAllRec();
    const auto rows = markRows(marks->Handle()); // by key text: 1, 10, 2, 3, 4, …
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].rezerv1.toString(), "n1");
    EXPECT_EQ(rows[0].tovar.toInt(), 11);
    EXPECT_EQ(rows[0].firm.toInt(), 21);
    EXPECT_EQ(rows[2].fkbd, "2");
    EXPECT_TRUE(rows[2].tovar.isNull());
    EXPECT_TRUE(rows[2].firm.isNull());
    EXPECT_EQ(rows[4].fkbd, "4");
    EXPECT_EQ(rows[4].rezerv1.toString(), "it's");
}

TEST_F(SelectedRecordMarks, MarkingAllCommitsEveryFiveHundredRecordsAndReportsEveryThousand)
{
    data.Close();
    // 1200 rows: commits after the 500th and 1000th record and once at the end make 3, and the
    // panel is only seen at 1000 and at the end.
    data.SetSelectSQL({"select field_key, name from big_rows order by field_key"});
    data.Open();
    TSelectedRecord *marks = make();
    QLabel label;
    marks->SetLabelForShowRecCnt(&label);
    // The cursor starts on 17 to check that the long walk returns to it.
    data.SetRecNo(17);
    int commits = 0;
    // The counter lives in this test only; the transaction outlives it.
    QObject counting;
    QObject::connect(&connection.writeTr, &TDbTransaction::ended, &counting, [&] { ++commits; });
    // Runs whenever the component lets pending events be processed.
    QStringList shown;
    QTimer watch;
    watch.setInterval(0);
    // A text is added only when it differs from the last one seen, so each panel text appears once
    // however often the timer fires.
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (shown.isEmpty() || shown.last() != marks->StatusPanel()->text())
            shown << marks->StatusPanel()->text();
    });
    watch.start();
    marks->SelectAllRec();
    watch.stop();

    EXPECT_EQ(commits, 3) << "after the 500th and 1000th record and at the end";
    EXPECT_EQ(shown, QStringList({"Отмечено: 1000", "Отмечено: 1200"}));
    EXPECT_EQ(label.text(), "Отмечено: 1200");
    EXPECT_EQ(data.RecNo(), 17);
    EXPECT_EQ(markRows(marks->Handle()).size(), 1200u);
    EXPECT_EQ(marks->BufferRec().size(), 1200);
}

TEST_F(SelectedRecordMarks, MarkingAllOfAnEmptyDatasetKeepsTheEarlierMarks)
{
    data.Close();
    // A filter no key meets gives an empty dataset.
    data.SetSelectSQL({"select field_key, name from sel_rows where field_key < 0"});
    data.Open();
    TSelectedRecord *marks = make();
    marks->SetBufferRec({"4"});
    // Marking all of no records keeps the earlier mark 4 instead of clearing the list.
    marks->SelectAllRec();
    EXPECT_EQ(marks->BufferRec(), QStringList{"4"});
}

TEST_F(SelectedRecordMarks, MarkingAllWithoutTheTableSendsNoStatementAndNoCommit)
{
    TSelectedRecord *marks = make();
    // With the temp table off the ten keys are listed in memory, with no row and no commit.
    marks->SetUseTempTableFB(false);
    int commits = 0;
    QObject counting;
    QObject::connect(&connection.writeTr, &TDbTransaction::ended, &counting, [&] { ++commits; });
    marks->SelectAllRec();
    EXPECT_EQ(marks->BufferRec().size(), 10);
    EXPECT_EQ(commits, 0);
    EXPECT_TRUE(markRows(marks->Handle()).empty());
}

TEST_F(SelectedRecordMarks, UnmarkingAllClearsTheListAndTheRowsEvenWithoutTheTable)
{
    TSelectedRecord *marks = make();
    QLabel label;
    marks->SetLabelForShowRecCnt(&label);
    marks->SelectAllRec();
    marks->StatusPanel()->hide();
    // The temp table is turned off only after marking, so the ten rows exist; unmarking all still
    // deletes them, sets the label to 0 and shows no panel.
    marks->SetUseTempTableFB(false);
    marks->UnselAllRecord();
    EXPECT_TRUE(marks->BufferRec().isEmpty());
    EXPECT_TRUE(markRows(marks->Handle()).empty());
    EXPECT_EQ(label.text(), "Отмечено: 0");
    EXPECT_TRUE(marks->StatusPanel()->isHidden()) << "unmarking all shows no status text";
}

TEST_F(SelectedRecordMarks, RestoringTakesTheWindowsStoredMarksAndWritesNewOnesUnderTheWindowHandle)
{
    // Marks an earlier run left under this window's name, and one of another window.
    ASSERT_TRUE(db.Execute("insert into z_selrecs (frmhandle, fkbd, frmname) values (9001, '2', 'FrmSelTest')"));
    // Two rows under this form's name and different handles, one of them a key the dataset lacks,
    // and one row of another form.
    ASSERT_TRUE(db.Execute("insert into z_selrecs (frmhandle, fkbd, frmname) values (9002, '77', 'FrmSelTest')"));
    ASSERT_TRUE(db.Execute("insert into z_selrecs (frmhandle, fkbd, frmname) values (9003, '5', 'OtherForm')"));
    TSelectedRecord *marks = make();
    // Key 9 exists only in memory and is gone after the restore.
    marks->SetBufferRec({"9"});
    // Restoring takes every FrmSelTest row whatever its handle, moves those rows to the window's
    // id, and leaves the OtherForm row under 9003.
    marks->RestoreRec();

    const qint32 window = static_cast<qint32>(form.winId());
    EXPECT_EQ(marks->Handle(), window);
    QStringList restored = marks->BufferRec();
    restored.sort();
    EXPECT_EQ(restored, QStringList({"2", "77"})) << "a key the dataset lacks is restored too";
    EXPECT_EQ(markKeys(window), QStringList({"2", "77"}));
    EXPECT_EQ(markKeys(9003), QStringList{"5"});

    data.SetRecNo(2);
    EXPECT_TRUE(marks->Selected());
    data.SetRecNo(4);
    // A new mark is written under the window handle next to the restored ones.
    marks->SelectCurRec();
    EXPECT_EQ(markKeys(window), QStringList({"2", "4", "77"}));
}

TEST_F(SelectedRecordMarks, ASecondStatusTextKeepsThePanelUpForThreeSecondsFromIt)
{
    TSelectedRecord *marks = make();
    show();
    marks->ShowStatusPanel("one");
    // The first text's time runs down a little, so that a panel kept for it shows.
    ASSERT_TRUE(testwait::until([&] { return marks->StatusTimer()->remainingTime() < 2700; }));
    marks->ShowStatusPanel("two");
    EXPECT_EQ(marks->StatusPanel()->text(), "two");
    EXPECT_TRUE(marks->StatusPanel()->isVisible());
    EXPECT_EQ(marks->StatusTimer()->interval(), 3000);
    EXPECT_GT(marks->StatusTimer()->remainingTime(), 2800);
    // The panel is 185 by 41 and sits 30 pixels in from the grid's right and bottom edges.
    EXPECT_EQ(marks->StatusPanel()->geometry(), QRect(grid->width() - 185 - 30, grid->height() - 41 - 30, 185, 41));
    // After the form grows, the panel follows the grid's new bottom-right corner.
    form.resize(form.width() + 100, form.height() + 80);
    QApplication::processEvents();
    EXPECT_EQ(marks->StatusPanel()->pos(), QPoint(grid->width() - 185 - 30, grid->height() - 41 - 30))
        << "kept at the corner";
    // OnTmer hides the panel and stops the timer.
    marks->OnTmer();
    EXPECT_FALSE(marks->StatusPanel()->isVisible());
    EXPECT_FALSE(marks->StatusTimer()->isActive());
}

TEST_F(SelectedRecordMarks, WithoutTheCountShownAToggleStillSetsTheLabel)
{
    TSelectedRecord *marks = make();
    QLabel label;
    marks->SetLabelForShowRecCnt(&label);
    // With the count off a toggle leaves the panel hidden and empty, but the label still gets the
    // count text.
    marks->SetShowSelCnt(false);
    marks->SelectCurRec();
    EXPECT_TRUE(marks->StatusPanel()->isHidden());
    EXPECT_EQ(marks->StatusPanel()->text(), "");
    EXPECT_EQ(label.text(), "Отмечено: 1");
}

TEST_F(SelectedRecordMarks, AnOwnerThatIsNoWindowFailsTableWritesButMarksInMemory)
{
    QObject owner;
    // The owner is a plain QObject, not a window.
    TSelectedRecord marks(&owner, grid, "field_key", "name", 255);
    // Writing or reading the table throws EInvalidCast; with the temp table off, unmarking,
    // toggling and marking all work in memory and list ten keys.
    EXPECT_THROW(marks.SelectCurRec(), EInvalidCast);
    EXPECT_THROW(marks.RestoreRec(), EInvalidCast);
    marks.SetUseTempTableFB(false);
    marks.UnselAllRecord();
    marks.SelectCurRec();
    marks.SelectAllRec();
    EXPECT_EQ(marks.BufferRec().size(), 10);
}

TEST_F(SelectedRecordMarks, MarkedRowsArePaintedInTheMarkedRowColour)
{
    // Fixed widths put the name column at 200 pixels, leaving background near its right edge.
    grid->SetColumnList("field_key | Key | 60\nname | Name | 200");
    TSelectedRecord *marks = make();
    forwardGridEvents(marks);
    marks->SetGotoNextRec(false);
    data.SetRecNo(2);
    // Record 2 is marked with GotoNextRec off, then the cursor is moved to 5 so neither sampled
    // row is the current one.
    marks->SelectCurRec();
    data.SetRecNo(5);
    show();
    const QImage image = grid->grab().toImage();
    // A point 4 pixels inside the right edge of a row's name cell, mapped from viewport to grid
    // coordinates, where the short names leave only background.
    auto blank = [&](int row) {
        const QRect r = grid->visualRect(grid->model()->index(row, 1));
        return grid->viewport()->mapTo(grid, QPoint(r.right() - 4, r.center().y()));
    };
    // Grid row 1 is record 2, as the Selected checks on TGridRow rows 1 and 2 below confirm.
    EXPECT_EQ(image.pixelColor(blank(1)), QColor(202, 255, 255)) << "the marked row";
    // The same colour read from the shared MarkedRowColor value through ColorFromBGR.
    EXPECT_EQ(ColorFromBGR(MarkedRowColor), QColor(202, 255, 255));
    EXPECT_EQ(image.pixelColor(blank(2)), grid->palette().color(QPalette::Base)) << "an unmarked row";
    EXPECT_TRUE(marks->Selected(TGridRow(&data, 1)));
    EXPECT_FALSE(marks->Selected(TGridRow(&data, 2)));
}

} // namespace

TEST_F(SelectedRecordMarks, RestoringKeepsEveryMarkOfTheWindowOnceWhenAKeyIsStoredUnderSeveralHandles)
{
    // Key 2 is stored under 9001, 9002 and the window itself; restoring must list it once and
    // leave one row under the window.
    TSelectedRecord *marks = make();
    const qint32 window = static_cast<qint32>(form.winId());
    // Key 2 under two earlier openings and under the window handle itself; key 3 under two
    // earlier openings; key 4 once; key 2 of another window stays where it is.
    for (const auto &[handle, key, name] :
         std::vector<std::tuple<qint32, QString, QString>>{{9001, "2", "FrmSelTest"},
                                                           {9002, "2", "FrmSelTest"},
                                                           {window, "2", "FrmSelTest"},
                                                           {9001, "3", "FrmSelTest"},
                                                           {9002, "3", "FrmSelTest"},
                                                           {9002, "4", "FrmSelTest"},
                                                           {9003, "2", "OtherForm"}})
        ASSERT_TRUE(
            db.Execute("insert into z_selrecs (frmhandle, fkbd, frmname) values (?, ?, ?)", {handle, key, name}));

    // Rows of 9001 and 9002 are moved or removed, so none are left under those handles, while the
    // OtherForm key 2 stays under 9003.
    marks->RestoreRec();
    QStringList restored = marks->BufferRec();
    restored.sort();
    EXPECT_EQ(restored, QStringList({"2", "3", "4"}));
    EXPECT_EQ(markKeys(window), QStringList({"2", "3", "4"}));
    EXPECT_TRUE(markKeys(9001).isEmpty());
    EXPECT_TRUE(markKeys(9002).isEmpty());
    EXPECT_EQ(markKeys(9003), QStringList{"2"});

    // Marking again after the restore and restoring once more keeps them all.
    data.SetRecNo(5);
    // Marking 5 after the restore and restoring again keeps all four keys.
    marks->SelectCurRec();
    marks->RestoreRec();
    restored = marks->BufferRec();
    restored.sort();
    EXPECT_EQ(restored, QStringList({"2", "3", "4", "5"}));
}

TEST_F(SelectedRecordMarks, AMarkAllThatFailsPartWayLeavesTheTableAndTheListAgreeing)
{
    data.Close();
    // The seventh key is too long for the table's key column: its upsert fails.
    data.SetSelectSQL(
        {"select case when field_key = 7 then cast(lpad('', 150, 'x') as varchar(200))"
         " else cast(field_key as varchar(200)) end as field_key, name from sel_rows order by sel_rows.field_key"});
    // With a key field of varchar text, the seventh key is 150 characters long.
    data.Open();
    TSelectedRecord *marks = make();
    // The cursor starts on 2 to check that it is put back even after the failure.
    data.SetRecNo(2);
    // The upsert for the seventh key throws EDbError and the walk stops there.
    EXPECT_THROW(marks->SelectAllRec(), EDbError);

    const QStringList listed = marks->BufferRec();
    // Six keys are listed and the same six are stored, with no write left pending in the
    // transaction.
    EXPECT_EQ(listed.size(), 6);
    EXPECT_FALSE(connection.writeTr.Active()) << "nothing of the walk is left pending";
    QStringList stored = markKeys(marks->Handle());
    QStringList sortedList = listed;
    sortedList.sort();
    EXPECT_EQ(stored, sortedList);
    // The next commit of the shared transaction (an editor's save) brings nothing more.
    connection.writeTr.StartTransaction();
    connection.writeTr.Commit();
    EXPECT_EQ(markKeys(marks->Handle()), sortedList);
    EXPECT_EQ(data.RecNo(), 2);
}
