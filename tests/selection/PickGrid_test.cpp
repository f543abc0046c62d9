/*
 * Tests the drop-down pick grid TSelectFromSQL: how it is created under its owner control, opened
 * with a query, sized and placed, closed by picking, Esc or focus loss, and how it marks, searches
 * and colours rows. PickGridSuite adds four BD_FIRM rows, two of them warehouses, to the sel_rows
 * and big_rows tables set up by SelRecsSuite, and builds a host window with a panel and two line
 * edits. Tests create grids through make, which parents each grid to the owner's window, so the
 * window deletes them. Tests that check focus or visibility call showHost first. PaintProbe lets
 * the colour test read the background a row would get without painting.
 */
#include "SelRecsTestSupport.h"

#include "Colors.h"
#include "TSelectFromSQL.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// The ten sel_rows in key order, so row index i holds key i + 1; the double-click test relies on
// index 6 being key 7.
const QString kRowsSql = QStringLiteral("select field_key, name from sel_rows order by field_key");
// Names the table in upper case; the colour test checks that a lower-case query of the same table
// is coloured too.
const QString kFirmsSql = QStringLiteral("select field_key, name from BD_FIRM order by field_key");

// Lets a test ask for the cell parameters a row would be painted with.
class PaintProbe : public TSelectFromSQL {
public:
    using TSelectFromSQL::TSelectFromSQL;
    // Fills cell parameters for the given row with a white default and lets GetCellParams adjust
    // them for the list column at index 1. The grid must be open with its two columns, or
    // Columns()[1] does not exist.
    QColor background(int row)
    {
        TGridCellParams params;
        params.Row = TGridRow(DataSet(), row);
        params.Background = Qt::white;
        GetCellParams(Columns()[1], params);
        return params.Background;
    }
};

} // namespace

// A window 600x400 holding a panel at (20, 30) with the owner control edFirm at (10, 40),
// 150x22, and a second control edOther directly on the window. Firms 1 and 3 of BD_FIRM are
// warehouses.
class PickGridSuite : public SelRecsSuite {
protected:
    // The base setup must run first because it creates the fresh database that the inserts go
    // into. Firm 4 is inserted without sklad, so its flag is null, and the colour test shows it is
    // painted plain.
    static void SetUpTestSuite()
    {
        SelRecsSuite::SetUpTestSuite();
        fresh->exec("insert into bd_firm (field_key, name, sklad) values (1, 'Склад центральный', 1);\n"
                    "insert into bd_firm (field_key, name, sklad) values (2, 'ООО Альфа', 0);\n"
                    "insert into bd_firm (field_key, name, sklad) values (3, 'Склад северный', 1);\n"
                    "insert into bd_firm (field_key, name) values (4, 'ИП Борисов');\n"
                    "commit;\n");
    }

    // In window coordinates edFirm's top-left is the panel's (20, 30) plus (10, 40), which is (30,
    // 70), and its bottom edge is at 70 + 22 = 92.
    PickGridSuite()
    {
        host.setObjectName("FrmPickTest");
        host.resize(600, 400);
        panel = new QFrame(&host);
        panel->setGeometry(20, 30, 300, 200);
        edFirm = new QLineEdit(panel);
        edFirm->setObjectName("edFirm");
        edFirm->setGeometry(10, 40, 150, 22);
        edOther = new QLineEdit(&host);
        edOther->setObjectName("edOther");
        edOther->setGeometry(400, 10, 100, 22);
    }

    // Arguments are owner, database, key field, list field, maximum height, top, left and width;
    // zeros for top, left and width place the grid below the owner at the owner's width.
    TSelectFromSQL *make(QWidget *owner, int height = 200, int width = 0)
    {
        return new TSelectFromSQL(owner, &db, "field_key", "name", height, 0, 0, width);
    }
    // The window must be active, or the hasFocus checks after ShowForSelect fail.
    void showHost()
    {
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    // Sends the press and the release straight to the target, whatever holds the focus; text is
    // needed for character keys, which drive the incremental search.
    static void press(QWidget *target, int qtKey, const QString &text = {})
    {
        QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, qtKey, Qt::NoModifier, text);
        QApplication::sendEvent(target, &up);
    }
    // Reads the given field of the dataset's current row, the row the grid's cursor is on.
    static QString currentValue(TSelectFromSQL *pick, const QString &field = "name")
    {
        return pick->DataSet()->FieldByName(field).AsString();
    }
    // Moves the grid's cursor to the row with that key; the assertion fails the test if no row has
    // it.
    static void goToKey(TSelectFromSQL *pick, const QString &key)
    {
        ASSERT_TRUE(pick->DataSet()->Locate("field_key", key));
    }

    QWidget host;
    QFrame *panel = nullptr;
    QLineEdit *edFirm = nullptr;
    QLineEdit *edOther = nullptr;
};

// ---------------------------------------------------------------- creation

TEST_F(PickGridSuite, IsCreatedHiddenOnTheWindowBelowItsOwnerControlWithTheWarehouseList)
{
    // The raw pointer is not deleted here because the host window becomes the grid's parent and
    // deletes it.
    TSelectFromSQL *pick = make(edFirm);
    EXPECT_TRUE(pick->isHidden());
    EXPECT_EQ(pick->objectName(), "SelByedFirm");
    EXPECT_EQ(pick->parentWidget(), &host);
    // x is 20 + 10 = 30 and y is the owner's bottom 92 plus a 2-pixel gap, which is 94.
    EXPECT_EQ(pick->pos(), QPoint(30, 30 + 40 + 22 + 2));
    EXPECT_EQ(pick->width(), 150);
    EXPECT_EQ(pick->maximumHeight(), 200);
    // The keys of the warehouse firms, 1 and 3, each closed by a tilde.
    EXPECT_EQ(pick->sklad_list(), "~1~3~");
    EXPECT_EQ(pick->SelRecs()->parent(), &host);
    // Each grid is registered by its owner, so an owner without a grid gives nullptr.
    EXPECT_EQ(TSelectFromSQL::FindByOwner(edFirm), pick);
    EXPECT_EQ(TSelectFromSQL::FindByOwner(edOther), nullptr);
}

TEST_F(PickGridSuite, GivenPlaceAndWidthAreKeptButTheWidthNeverPassesTheWindowsRightEdge)
{
    struct Case {
        const char *name;
        int top, left, width;
        QRect expected;
    };
    // Only the top-left and the width are compared, so the zero heights are never checked. A width
    // of 1000 at left 60 is cut to 600 - 60 - 10 = 530, leaving 10 pixels to the window's right
    // edge.
    const Case cases[] = {
        {"given top, left and width", 50, 60, 200, QRect(60, 50, 200, 0)},
        {"too wide for the window", 50, 60, 1000, QRect(60, 50, 600 - 60 - 10, 0)},
        {"owner's width at the owner's left", 0, 0, 0, QRect(30, 94, 150, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Height 0 is passed as the maximum height.
        auto *pick = new TSelectFromSQL(edFirm, &db, "field_key", "name", 0, c.top, c.left, c.width);
        EXPECT_EQ(pick->geometry().topLeft(), c.expected.topLeft());
        EXPECT_EQ(pick->width(), c.expected.width());
        // Deleting must release the owner's registration, or the next case's grid for edFirm would
        // throw as a second grid does.
        delete pick;
    }
}

TEST_F(PickGridSuite, WarehouseListIsATildeAloneWhenNoFirmIsAWarehouse)
{
    // The warehouse flags are cleared only while the grid is built and restored before the check,
    // so the shared table stays as the other tests expect; the list is still a lone tilde, so it
    // is read once, at creation.
    ASSERT_TRUE(db.Execute("update bd_firm set sklad = 0 where field_key in (1, 3)"));
    std::unique_ptr<TSelectFromSQL> pick(make(edFirm));
    EXPECT_TRUE(db.Execute("update bd_firm set sklad = 1 where field_key in (1, 3)"));
    EXPECT_EQ(pick->sklad_list(), "~");
}

TEST_F(PickGridSuite, RefusesASecondGridForTheSameOwnerAndAnOwnerOnNoWindow)
{
    // The first grid stays registered and is deleted with the host.
    make(edFirm);
    EXPECT_THROW(make(edFirm), EPickGridError);
    // A control with no parent is a window of its own, with no window above it to hold a grid.
    QLineEdit alone;
    alone.setObjectName("alone");
    EXPECT_THROW(make(&alone), EPickGridError);
}

TEST_F(PickGridSuite, AFailingWarehouseQueryReachesTheCreatorAndLeavesNothingOnTheWindow)
{
    // A database that was never opened, so the warehouse query run by the constructor fails.
    TDbDatabase closed;
    // Counting the host's children before and after shows that neither the grid nor its marks
    // object stays parented to the window.
    const int children = int(host.children().size());
    EXPECT_ANY_THROW(new TSelectFromSQL(edFirm, &closed, "field_key", "name", 200, 0, 0, 0));
    EXPECT_EQ(int(host.children().size()), children);
    EXPECT_EQ(TSelectFromSQL::FindByOwner(edFirm), nullptr);
}

// ---------------------------------------------------------------- opening

TEST_F(PickGridSuite, OpensWithTheQuerysRowsSizedToThemAndTheKeyColumnHidden)
{
    struct Case {
        const char *name;
        QString sql;
        bool addAll;
        int rows;
        int height;
    };
    // Heights rise 16 pixels a row over a 21-pixel base: 10 rows give 181, 11 give 197 and 1 gives
    // 37, while 20 would give 341 and stop at the 200 maximum. An empty list is 40 high. The
    // upper- and mixed-case field names show the key column is found however it is spelled.
    const Case cases[] = {
        {"ten rows", kRowsSql, false, 10, 181},
        {"twenty rows stop at the maximum height", "select FIELD_KEY, NAME from big_rows where field_key <= 20", false,
         20, 200},
        {"no rows", "select field_key, name from sel_rows where field_key < 0", false, 0, 40},
        {"no rows but the all row", "select Field_Key, name from sel_rows where field_key < 0", true, 1, 37},
        {"the all row ahead of ten", kRowsSql, true, 11, 197},
    };
    showHost();
    TSelectFromSQL *pick = make(edFirm);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Opening a visible grid hides it instead, so each case ends with a second call that
        // leaves the grid closed for the next case.
        pick->ShowForSelect(c.sql, c.addAll);
        ASSERT_TRUE(pick->isVisible());
        EXPECT_TRUE(pick->hasFocus());
        EXPECT_EQ(pick->DataSet()->RowCount(), c.rows);
        EXPECT_EQ(pick->height(), c.height);
        ASSERT_EQ(pick->Columns().Count(), 2);
        EXPECT_FALSE(pick->Columns()[0]->Visible());
        EXPECT_TRUE(pick->Columns()[1]->Visible());
        // The visible column's title acts as a button; a click on it sorts the list.
        EXPECT_TRUE(pick->Columns()[1]->Title.TitleButton());
        if (c.addAll) {
            pick->DataSet()->First();
            // The all row comes first with key -1.
            EXPECT_EQ(currentValue(pick, "field_key"), "-1");
            EXPECT_EQ(currentValue(pick), " <Все>");
        }
        pick->ShowForSelect(c.sql, c.addAll); // a second show only hides
        EXPECT_TRUE(pick->isHidden());
    }
}

TEST_F(PickGridSuite, ABlankQueryRunsThePreviousOneAgainAndTheCursorGoesToTheLastPick)
{
    showHost();
    TSelectFromSQL *pick = make(edFirm);
    // Enter on key 4 stores it as the last pick, which the blank query below uses.
    pick->ShowForSelect(kRowsSql, false);
    goToKey(pick, "4");
    press(pick, Qt::Key_Return);
    ASSERT_EQ(pick->lastvalue(), "4");

    // A query of only blanks and line breaks counts as blank; the grid reruns the stored query and
    // puts its cursor on the last picked key, 4, whose name is checked next.
    pick->ShowForSelect("  \n ", false);
    ASSERT_TRUE(pick->isVisible());
    EXPECT_EQ(pick->DataSet()->RowCount(), 10);
    EXPECT_EQ(currentValue(pick), "Запад");
    EXPECT_EQ(pick->sql(), QStringList{kRowsSql});
}

TEST_F(PickGridSuite, AnErrorWhileOpeningLeavesTheGridHiddenAndABadQueryReachesTheCaller)
{
    showHost();
    // The list field names no column of the query.
    auto *pick = new TSelectFromSQL(edFirm, &db, "field_key", "no_such_field", 200, 0, 0, 0);
    // The grid does not open, and no exception reaches the caller.
    pick->ShowForSelect(kRowsSql, true); // the all row cannot be filled
    EXPECT_TRUE(pick->isHidden());
    // Without the all row the same grid opens.
    pick->ShowForSelect(kRowsSql, false);
    EXPECT_TRUE(pick->isVisible());
    // Hidden first, so the next call tries to open instead of hiding.
    pick->hide();
    // A query the database rejects throws EDbError out of ShowForSelect, and the grid stays
    // hidden.
    EXPECT_THROW(pick->ShowForSelect("select nothing from nowhere", false), EDbError);
    EXPECT_TRUE(pick->isHidden());
}

TEST_F(PickGridSuite, OpensUpwardOntoTheOwnersTopEdgeWhenTheWindowHasNoRoomBelow)
{
    showHost();
    // The owner now spans y 350 to 372 in a 400-pixel window, so even the 53-pixel list would not
    // fit below it.
    edOther->setGeometry(20, 350, 150, 22);
    TSelectFromSQL *pick = make(edOther);
    struct Case {
        const char *name;
        QString sql;
        int height;
    };
    const Case cases[] = {
        {"ten rows", kRowsSql, 181},
        {"then two rows", "select field_key, name from sel_rows where field_key <= 2", 53},
        {"then ten again", kRowsSql, 181},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pick->ShowForSelect(c.sql, false);
        ASSERT_TRUE(pick->isVisible());
        EXPECT_EQ(pick->height(), c.height);
        // The grid's last pixel row sits right above the owner's top, so its top moves with each
        // list height.
        EXPECT_EQ(pick->geometry().bottom() + 1, edOther->y());
        // Hidden so the next case opens the grid instead of hiding it.
        pick->hide();
    }
    // Near the top of the window the same list opens below its owner.
    edOther->move(20, 10);
    // Recomputes the place of each grid of the window after its owner moved.
    TSelectFromSQL::RepositionAll(&host);
    // The owner's bottom is now 10 + 22 = 32, so the grid opens 2 pixels below it.
    pick->ShowForSelect(kRowsSql, false);
    EXPECT_EQ(pick->y(), 10 + 22 + 2);
}

TEST_F(PickGridSuite, ATitleClickSortsTheListAndKeepsItOpen)
{
    showHost();
    TSelectFromSQL *pick = make(edFirm);
    pick->ShowForSelect(kRowsSql, false);
    QHeaderView *titles = pick->horizontalHeader();
    // Five pixels into the list column's title, halfway down the header.
    const QPoint title(titles->sectionViewportPosition(1) + 5, titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, title);
    EXPECT_TRUE(pick->isVisible());
    EXPECT_TRUE(pick->hasFocus());
    pick->DataSet()->First();
    // Sorted by name, Alpha comes first instead of key 1's row.
    EXPECT_EQ(currentValue(pick), "Alpha");
}

// ---------------------------------------------------------------- picking and closing

TEST_F(PickGridSuite, EnterAndDoubleClickPickTheCurrentRowAndAnnounceIt)
{
    showHost();
    TSelectFromSQL *pick = make(edFirm);
    // OnSelect carries the grid itself as its only argument.
    QSignalSpy selected(pick, &TSelectFromSQL::OnSelect);

    pick->ShowForSelect(kRowsSql, false);
    goToKey(pick, "3");
    press(pick, Qt::Key_Return);
    EXPECT_TRUE(pick->isHidden());
    EXPECT_EQ(pick->lastvalue(), "3");
    EXPECT_EQ(pick->lastvaluetext(), "Восток");
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<TSelectFromSQL *>(), pick);

    pick->ShowForSelect(kRowsSql, false);
    // Row index 6 holds key 7.
    const QRect cell = pick->visualRect(pick->model()->index(6, 1));
    QTest::mouseDClick(pick->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(pick->isHidden());
    EXPECT_EQ(pick->lastvalue(), "7");
    EXPECT_EQ(pick->lastvaluetext(), "Г.Москва");
    EXPECT_EQ(selected.count(), 2);

    pick->ShowForSelect(kRowsSql, true);
    pick->DataSet()->First();
    // Keypad Enter picks as Return does, here the all row, so the last pick becomes key -1.
    press(pick, Qt::Key_Enter);
    EXPECT_EQ(pick->lastvalue(), "-1");
    EXPECT_EQ(pick->lastvaluetext(), " <Все>");
    EXPECT_EQ(selected.count(), 3);
}

TEST_F(PickGridSuite, EnterOnAnEmptyListAnnouncesOnlyAnEarlierPick)
{
    showHost();
    TSelectFromSQL *pick = make(edFirm);
    QSignalSpy selected(pick, &TSelectFromSQL::OnSelect);
    const QString none = "select field_key, name from sel_rows where field_key < 0";

    // An empty list has no current row to pick.
    pick->ShowForSelect(none, false);
    press(pick, Qt::Key_Return);
    EXPECT_TRUE(pick->isHidden());
    EXPECT_EQ(selected.count(), 0);

    // Setting an earlier pick by hand makes Enter on the empty list announce it, with the stored
    // value kept.
    pick->Setlastvalue("5");
    pick->Setlastvaluetext("Склад номер один");
    pick->ShowForSelect(none, false);
    press(pick, Qt::Key_Return);
    EXPECT_TRUE(pick->isHidden());
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(pick->lastvalue(), "5");
}

TEST_F(PickGridSuite, EscGivesUpThePickAnnouncesItAndReturnsTheFocusToTheOwner)
{
    showHost();
    TSelectFromSQL *pick = make(edFirm);
    QSignalSpy selected(pick, &TSelectFromSQL::OnSelect);
    // The grid opens with its cursor on the last picked key, 2.
    pick->Setlastvalue("2");
    pick->Setlastvaluetext("Юг");
    pick->ShowForSelect(kRowsSql, false);
    EXPECT_EQ(currentValue(pick), "Юг");

    // Esc clears both the value and the text, but still emits OnSelect once and gives the focus
    // back to the owner.
    press(pick, Qt::Key_Escape);
    EXPECT_TRUE(pick->isHidden());
    EXPECT_EQ(pick->lastvalue(), "");
    EXPECT_EQ(pick->lastvaluetext(), "");
    EXPECT_EQ(selected.count(), 1);
    EXPECT_TRUE(edFirm->hasFocus());
}

TEST_F(PickGridSuite, LeavingTheGridHidesItWithoutAPick)
{
    showHost();
    TSelectFromSQL *pick = make(edFirm);
    QSignalSpy selected(pick, &TSelectFromSQL::OnSelect);
    pick->Setlastvalue("2");
    pick->ShowForSelect(kRowsSql, false);
    // Reports whether any grid of the given window is open.
    ASSERT_TRUE(TSelectFromSQL::exists_opened(&host));

    // Another window taking the focus is no leaving.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    EXPECT_TRUE(pick->isVisible());
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    ASSERT_TRUE(pick->hasFocus());

    // Focus moving to another control of the same window hides the grid without emitting OnSelect
    // or changing the last pick.
    edOther->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(pick->isHidden());
    EXPECT_FALSE(TSelectFromSQL::exists_opened(&host));
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(pick->lastvalue(), "2");
}

TEST_F(PickGridSuite, ShowingOneGridHidesTheOtherGridsOfTheWindow)
{
    showHost();
    TSelectFromSQL *firms = make(edFirm);
    TSelectFromSQL *others = make(edOther);
    firms->ShowForSelect(kFirmsSql, false);
    ASSERT_TRUE(firms->isVisible());
    // Only one grid of a window is open at a time; opening one hides the rest.
    others->ShowForSelect(kRowsSql, false);
    EXPECT_TRUE(firms->isHidden());
    EXPECT_TRUE(others->isVisible());

    // ReShow opens the grid again, focused, and hides the other grid.
    firms->ReShow();
    EXPECT_TRUE(firms->isVisible());
    EXPECT_TRUE(firms->hasFocus());
    EXPECT_TRUE(others->isHidden());

    // Closes every grid of the given window.
    TSelectFromSQL::HideAll(&host);
    EXPECT_TRUE(firms->isHidden());
}

// ---------------------------------------------------------------- marking and searching

TEST_F(PickGridSuite, RowsAreMarkedAndSearchedByTheListFieldInsideTheList)
{
    showHost();
    TSelectFromSQL *pick = make(edFirm);
    pick->ShowForSelect(kRowsSql, false);
    TSelectedRecord *marks = pick->SelRecs();
    // The marks object is enabled for a grid opened with a query.
    ASSERT_TRUE(marks->Enabled());

    goToKey(pick, "2");
    // Insert marks the current row and steps the cursor on to the next row.
    press(pick, Qt::Key_Insert);
    goToKey(pick, "4");
    press(pick, Qt::Key_Insert);
    // BufferRec lists marked keys in marking order, and the same keys are stored in z_selrecs
    // under the marks' handle.
    EXPECT_EQ(marks->BufferRec(), (QStringList{"2", "4"}));
    EXPECT_EQ(markKeys(marks->Handle()), (QStringList{"2", "4"}));
    EXPECT_TRUE(pick->isVisible());

    // Typed characters search the list field: after "Alp" the cursor is on Alpha, and "i" moves it
    // to Alpine.
    press(pick, Qt::Key_A, "A");
    press(pick, Qt::Key_L, "l");
    press(pick, Qt::Key_P, "p");
    press(pick, Qt::Key_I, "i");
    EXPECT_EQ(currentValue(pick), "Alpine");

    // The copy keys put the marked rows on the clipboard, not the current cell.
    QApplication::clipboard()->setText("before");
    QTest::keyClick(pick, Qt::Key_C, Qt::ControlModifier);
    // A NAME header line, then each marked row's name, each line ending in a tab and a carriage
    // return.
    EXPECT_EQ(QApplication::clipboard()->text(), "NAME\t\rЮг\t\rЗапад\t\r");
    EXPECT_EQ(currentValue(pick), "Alpine");
    // Ctrl+Insert marks the current row, as Insert does, then copies.
    QApplication::clipboard()->setText("before");
    QTest::keyClick(pick, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "NAME\t\rЮг\t\rЗапад\t\rAlpine\t\r");
    EXPECT_EQ(currentValue(pick), "Beta") << "the cursor steps on, as with Insert";
    goToKey(pick, "9");
    // Insert on a marked row unmarks it, so the marks go back to keys 2 and 4.
    press(pick, Qt::Key_Insert);
    // Insert stepped the cursor on, so it is moved back to key 9 for the pick.
    goToKey(pick, "9");
    EXPECT_TRUE(pick->IncrementalSearchText().isEmpty()) << "the grid's own search stays off";

    // Enter picks the current row and leaves the marks as they are.
    press(pick, Qt::Key_Return);
    EXPECT_EQ(pick->lastvalue(), "9");
    EXPECT_EQ(marks->BufferRec(), (QStringList{"2", "4"}));
}

// ---------------------------------------------------------------- colours

TEST_F(PickGridSuite, WarehouseFirmsAreColouredAndAMarkedRowWins)
{
    showHost();
    auto *pick = new PaintProbe(edFirm, &db, "field_key", "name", 200, 0, 0, 0);
    const QColor plain(Qt::white);
    // The colour constants hold BGR values and must be converted before they are compared with
    // QColor.
    const QColor warehouse = ColorFromBGR(WarehouseRowColor);
    const QColor marked = ColorFromBGR(MarkedRowColor);
    EXPECT_EQ(warehouse, QColor(166, 202, 240));

    pick->ShowForSelect(kFirmsSql, false);
    // Rows 0 and 2 are the warehouse firms 1 and 3; row 3 is firm 4, whose null flag gives plain
    // white.
    EXPECT_EQ(pick->background(0), warehouse);
    EXPECT_EQ(pick->background(1), plain);
    EXPECT_EQ(pick->background(2), warehouse);
    EXPECT_EQ(pick->background(3), plain);

    goToKey(pick, "1");
    press(pick, Qt::Key_Insert);
    goToKey(pick, "2");
    press(pick, Qt::Key_Insert);
    // Marking firms 1 and 2 paints both rows in the marked colour, over the warehouse colour of
    // row 0; row 2, unmarked, stays warehouse-coloured.
    EXPECT_EQ(pick->background(0), marked);
    EXPECT_EQ(pick->background(1), marked);
    EXPECT_EQ(pick->background(2), warehouse);
    // Clears the marks so the cases below start with none.
    pick->SelRecs()->UnselAllRecord();

    struct Case {
        const char *name;
        QString sql;
        QColor first;
    };
    // The warehouse colour follows the queried table, whatever its case, and not the key alone:
    // key 1 of sel_rows stays plain.
    const Case cases[] = {
        {"firms named in lower case", "SELECT field_key, name FROM bd_firm ORDER BY field_key", warehouse},
        {"another table with the same keys", kRowsSql, plain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Hidden first, so ShowForSelect opens the grid instead of hiding it.
        pick->hide();
        pick->ShowForSelect(c.sql, false);
        ASSERT_TRUE(pick->isVisible());
        EXPECT_EQ(pick->background(0), c.first);
    }
}
