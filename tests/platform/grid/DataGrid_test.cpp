/*
 * Tests of TDataGrid's columns, sort markers, current-row linkage, keys, number text, clipboard,
 * current-row colours and tool tips, on the GridSuite fixture. In the fixture's order the rows are
 * Delta, Alpha, Charlie, Bravo and Echo, so a grid row is always RecNo − 1. Columns are declared
 * from a column-list text, a property a ui file sets, or the dataset's fields. The GridForm test
 * checks that a designer form sets up columns, settings and handlers in the same way. The colour
 * tests read painted pixels and check contrast with the ReadPaintedText and WcagContrast helpers.
 */
#include "GridTestSupport.h"
#include "PaintedCell.h"

#include "TGridCenterHook.h"

#include "ImageList.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <tuple>
#include <vector>

namespace {

using DataGrid = GridSuite;

// Only the flag column can be edited, and unlike the events tests it has no image list.
const char *const fourColumns = "id | Key | 40 | readonly\n"
                                "name | Name | 200 | readonly\n"
                                "flag | Flag | 60\n"
                                "amount | Amount | 80 | readonly";

// ---------------------------------------------------------------- columns

TEST_F(DataGrid, ColumnListPropertyDeclaresTheColumnsAsAUiFileSetsIt)
{
    // uic writes a property with stdset="0" as setProperty.
    ASSERT_TRUE(grid.setProperty("columnList", QString::fromUtf8("name | Имя | 120\nphone | Телефон | | hidden")));
    // An empty width keeps the default, and "hidden" makes a column invisible.
    ASSERT_TRUE(grid.setProperty("autoSortMarking", true));
    ASSERT_EQ(grid.Columns().Count(), 2);
    EXPECT_EQ(grid.Columns()[0]->Title.Caption(), QString::fromUtf8("Имя"));
    EXPECT_EQ(grid.Columns()[0]->Width(), 120);
    EXPECT_FALSE(grid.Columns()[1]->Visible());
    EXPECT_TRUE(grid.AutoSortMarking());
    EXPECT_EQ(grid.FindFieldColumn("NAME"), grid.Columns()[0]) << "field names compare without case";
    EXPECT_EQ(grid.FindFieldColumn("nothing"), nullptr);
    // A column whose field is not in the dataset still exists, with no field.
    EXPECT_EQ(grid.Columns()[1]->Field(), nullptr) << "the dataset has no phone field";
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 0)).toString(), "Delta");
}

// With no column list, each open builds one column per dataset field, titled with the field name
// as the server reports it. Reopening with another select rebuilds the columns.
TEST_F(DataGrid, WithoutDeclaredColumnsEveryFieldGetsAColumnAtEachOpen)
{
    ASSERT_EQ(grid.Columns().Count(), 4);
    EXPECT_TRUE(grid.Columns().DefaultColumns());
    EXPECT_EQ(grid.Columns()[1]->FieldName(), "NAME");
    data.Close();
    data.SetSelectSQL({"select name, amount from grid_rows"});
    data.Open();
    ASSERT_EQ(grid.Columns().Count(), 2);
    EXPECT_EQ(grid.Columns()[1]->Title.Caption(), "AMOUNT");
}

// Col counts the indicator as 0 and skips hidden columns, while SelectedIndex is the place in the
// collection. With id hidden, flag (index 2) is Col 2 and SetCol(3) picks amount (index 3).
// Without the indicator, amount is Col 2.
TEST_F(DataGrid, ColCountsTheIndicatorAndOnlyVisibleColumns)
{
    grid.SetColumnList(fourColumns);
    grid.Columns()[0]->SetVisible(false);
    grid.SetSelectedIndex(2);
    EXPECT_EQ(grid.Col(), 2) << "indicator 0, name 1, flag 2";
    EXPECT_EQ(grid.SelectedField()->FieldName(), "FLAG");
    grid.SetCol(3);
    EXPECT_EQ(grid.SelectedIndex(), 3);
    grid.SetCol(9);
    EXPECT_EQ(grid.SelectedIndex(), 3) << "a number past the visible columns is ignored";
    grid.SetShowIndicator(false);
    EXPECT_EQ(grid.Col(), 2);
}

TEST_F(DataGrid, AutomaticWidthsFillTheGridAndHorizontalScrollingKeepsThemAsSet)
{
    // The id column asks for 40 pixels but has a minimum of 70. Name at 400 must stay wider than
    // flag at 100 after fitting, and amount stays hidden.
    grid.SetColumnList("id | Key | 40 | min=70\nname | Name | 400\nflag | Flag | 100\namount | Amount | 100 | hidden");
    // With the scroll bar always on, the viewport's width does not depend on how many rows there
    // are.
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid.SetAutoFitColWidths(true);
    show();
    const QHeaderView *titles = grid.horizontalHeader();
    EXPECT_EQ(titles->length(), grid.viewport()->width());
    EXPECT_GE(titles->sectionSize(0), 70) << "minimum width";
    EXPECT_GT(titles->sectionSize(1), titles->sectionSize(2));
    EXPECT_TRUE(titles->isSectionHidden(3));

    // Once fitting stops, widths stay fixed, so a narrower grid scrolls sideways instead of
    // squeezing its columns.
    grid.SetAutoFitColWidths(false);
    const int nameWidth = titles->sectionSize(1);
    grid.resize(300, 300);
    QApplication::processEvents();
    EXPECT_EQ(titles->sectionSize(1), nameWidth) << "widths stay as they were when fitting stopped";
    EXPECT_GT(grid.horizontalScrollBar()->maximum(), 0);
}

TEST_F(DataGrid, ColumnsDeclaredWhileTheGridIsHiddenAreFittedAndHaveTheirTitlesWhenItShowsAgain)
{
    grid.SetAutoFitColWidths(true);
    show();
    grid.hide();
    grid.SetColumnList("id | Key | 40\nname | Name | 400\nflag | Flag | 100");
    grid.show(); // at the size it had: no resize tells it
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QHeaderView *titles = grid.horizontalHeader();
    EXPECT_EQ(titles->count(), 3);
    EXPECT_EQ(titles->length(), grid.viewport()->width());
    // The titles must sit right after the indicator column and be tall enough for the text.
    EXPECT_EQ(titles->geometry().left(), grid.verticalHeader()->geometry().right() + 1) << "beside the indicator";
    EXPECT_GE(titles->height(), titles->fontMetrics().height());
}

TEST_F(DataGrid, DraggingATitleMovesTheColumnInTheCollection)
{
    grid.SetColumnList(fourColumns);
    // Dragging visual section 1 to 3 moves name to index 3 and shifts flag and amount down by one.
    // The view is then reset so visual and collection order match, and model column 3 shows Delta.
    grid.horizontalHeader()->moveSection(1, 3);
    ASSERT_EQ(grid.Columns().Count(), 4);
    EXPECT_EQ(grid.Columns()[3]->FieldName(), "name");
    EXPECT_EQ(grid.Columns()[1]->FieldName(), "flag");
    EXPECT_EQ(grid.horizontalHeader()->visualIndex(3), 3) << "the view shows the collection's order";
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 3)).toString(), "Delta");
}

TEST_F(DataGrid, TheCurrentCellStaysOnItsColumnAndRowWhenColumnsAreDragged)
{
    grid.SetColumnList(fourColumns);
    show();
    clickCell(2, 2); // Charlie's flag
    struct Case {
        const char *name;
        int from, to;
    };
    const Case cases[] = {
        {"another column dragged across it", 3, 0},
        {"another column dragged beside it", 0, 1},
        {"the current column itself dragged", 2, 3},
    };
    // moveSection takes visual places, and after each drag these equal collection indexes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        grid.horizontalHeader()->moveSection(c.from, c.to);
        ASSERT_NE(grid.SelectedIndex(), -1);
        EXPECT_EQ(grid.Columns()[grid.SelectedIndex()]->FieldName(), "flag");
        EXPECT_EQ(grid.currentIndex().row(), 2);
        EXPECT_EQ(data.RecNo(), 3);
    }
}

// ---------------------------------------------------------------- sort markers

TEST_F(DataGrid, TitleClicksMarkOneColumnAndSortTheRowsUpThenDown)
{
    grid.SetColumnList(fourColumns);
    grid.SetAutoSortMarking(true);
    show();
    clickTitle(1);
    EXPECT_EQ(grid.Columns()[1]->Title.SortMarker(), smDown);
    EXPECT_EQ(names(), QStringList({"Alpha", "Bravo", "Charlie", "Delta", "Echo"})) << "smDown is ascending";
    clickTitle(1);
    EXPECT_EQ(grid.Columns()[1]->Title.SortMarker(), smUp);
    EXPECT_EQ(names(), QStringList({"Echo", "Delta", "Charlie", "Bravo", "Alpha"}));
    clickTitle(3);
    EXPECT_EQ(grid.Columns()[1]->Title.SortMarker(), smNone) << "a plain click marks its column alone";
    EXPECT_EQ(grid.SortMarkedColumns(), QList<TGridColumn *>({grid.Columns()[3]}));
}

TEST_F(DataGrid, SortingOrReadingTheRowsAgainKeepsTheCursorInItsColumn)
{
    grid.SetColumnList(fourColumns);
    grid.SetAutoSortMarking(true);
    show();
    clickCell(0, 2); // Delta's flag
    clickTitle(1);
    // After the sort, the cursor keeps the flag column and the dataset stays on Delta's record,
    // wherever that row has moved.
    EXPECT_EQ(grid.SelectedIndex(), 2) << "after a sort";
    EXPECT_EQ(data.FieldByName("name").AsString(), "Delta");
    EXPECT_EQ(grid.currentIndex().row(), data.RecNo() - 1);
    // Reading the rows again also keeps the flag column current.
    data.FullRefresh();
    EXPECT_EQ(grid.SelectedIndex(), 2) << "after the rows are read again";
}

// Each Ctrl-click adds its column as the next sort key or steps that column from ascending to
// descending to unmarked. SortIndex is the 1-based key position. Sorted by amount, then name
// descending, the rows read Echo, Alpha, Charlie, Bravo, Delta. When amount is unmarked, name
// becomes key 1 alone.
TEST_F(DataGrid, CtrlClicksMarkSeveralColumnsInTheOrderClicked)
{
    grid.SetColumnList(fourColumns);
    grid.SetAutoSortMarking(true);
    show();
    clickTitle(3);                      // amount ascending
    clickTitle(1, Qt::ControlModifier); // then name ascending
    clickTitle(1, Qt::ControlModifier); // name descending
    EXPECT_EQ(grid.SortMarkedColumns(), QList<TGridColumn *>({grid.Columns()[3], grid.Columns()[1]}));
    EXPECT_EQ(grid.Columns()[1]->Title.SortIndex(), 2);
    EXPECT_EQ(names(), QStringList({"Echo", "Alpha", "Charlie", "Bravo", "Delta"}));
    EXPECT_EQ(data.SortedFields(), "amount;name");

    clickTitle(3, Qt::ControlModifier); // amount descending
    clickTitle(3, Qt::ControlModifier); // amount unmarked: name is now the first key
    EXPECT_EQ(grid.SortMarkedColumns(), QList<TGridColumn *>({grid.Columns()[1]}));
    EXPECT_EQ(grid.Columns()[1]->Title.SortIndex(), 1);
    EXPECT_EQ(names(), QStringList({"Echo", "Delta", "Charlie", "Bravo", "Alpha"}));
}

// Without automatic sort marking, a click marks nothing. The name column has "nobutton", so even
// with marking on, its click does nothing and Delta stays first.
TEST_F(DataGrid, TitlesMarkNothingWithoutAutomaticSortMarkingOrWhenNoButton)
{
    grid.SetColumnList("id | Key\nname | Name | | nobutton");
    show();
    clickTitle(0);
    EXPECT_TRUE(grid.SortMarkedColumns().isEmpty());
    grid.SetAutoSortMarking(true);
    clickTitle(1);
    EXPECT_TRUE(grid.SortMarkedColumns().isEmpty());
    EXPECT_EQ(names().first(), "Delta");
}

// A marker set in code only sorts when ApplySorting is called. ApplySorting with no markers leaves
// the rows in their present order, Echo first, and clears the sorted fields.
TEST_F(DataGrid, MarkersSetInCodeDoNotSortUntilAskedAndNoMarkerKeepsTheOrder)
{
    grid.SetColumnList(fourColumns);
    grid.Columns()[1]->Title.SetSortMarker(smUp);
    EXPECT_EQ(names().first(), "Delta");
    grid.ApplySorting();
    EXPECT_EQ(names().first(), "Echo");
    grid.Columns()[1]->Title.SetSortMarker(smNone);
    grid.ApplySorting();
    EXPECT_EQ(names().first(), "Echo");
    EXPECT_TRUE(data.SortedFields().isEmpty());
}

// ---------------------------------------------------------------- current row

TEST_F(DataGrid, CurrentRowFollowsTheDataSetAndTheDataSetFollowsTheGrid)
{
    grid.SetColumnList(fourColumns);
    show();
    data.SetRecNo(4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    clickCell(1, 1);
    EXPECT_EQ(data.RecNo(), 2);
    key(Qt::Key_Down);
    EXPECT_EQ(data.RecNo(), 3);

    // While controls are disabled, the grid stays on row 2. EnableControls brings it to the last
    // row, 4.
    data.DisableControls();
    data.Last();
    EXPECT_EQ(grid.currentIndex().row(), 2) << "a walk with the controls disabled is not followed";
    data.EnableControls();
    EXPECT_EQ(grid.currentIndex().row(), 4);
}

// When the new row is cancelled, the cursor goes back to Delta. Alpha, the next record, must never
// become current on the way.
TEST_F(DataGrid, ARowTakenOutOfTheDataSetNeverMovesTheCursorOntoAnotherRecord)
{
    grid.SetColumnList(fourColumns);
    show();
    data.First();
    data.Insert(); // a new first row, current in the grid
    ASSERT_EQ(grid.currentIndex().row(), 0);
    QStringList visited;
    const int name = data.FieldIndex("name");
    // The grid is the context, so the connection ends when the grid is destroyed.
    QObject::connect(&data, &TDbDataSet::currentRowChanged, &grid, [&](int row) {
        if (data.State() != dsInsert)
            visited << data.Value(row, name).toString();
    });
    data.Cancel();
    EXPECT_EQ(data.FieldByName("name").AsString(), "Delta");
    EXPECT_FALSE(visited.contains("Alpha")) << visited.join(", ").toStdString();
    EXPECT_EQ(grid.currentIndex().row(), 0);
}
// The 60-character name does not fit the column, so the post that leaving the row triggers fails.
// The cursor stays on record 1 and grid row 0, and the scripted dialogs receive one error.
TEST_F(DataGrid, ARowWhoseEditCannotBePostedKeepsTheCursorAndTheErrorIsShown)
{
    TScriptedDialogs dialogs;
    TDialogsInstaller installed(dialogs);
    grid.SetColumnList(fourColumns);
    show();
    clickCell(0, 1);
    data.Edit();
    data.FieldByName("name").SetAsString(QString(60, QLatin1Char('x'))); // longer than the column
    clickCell(3, 1);
    EXPECT_EQ(data.RecNo(), 1);
    EXPECT_EQ(grid.currentIndex().row(), 0) << "the grid stays on the row the dataset is on";
    EXPECT_EQ(dialogs.Errors().size(), 1);
    data.Cancel();
}

// Without EnterToNextCell, Enter leaves the cell as it is. With it, Enter moves to the next
// visible column, skipping the hidden flag. After amount, the last column, it moves to column 0 of
// the next record.
TEST_F(DataGrid, EnterMovesToTheNextCellOnlyWhereTheWindowAsksForIt)
{
    grid.SetColumnList(fourColumns);
    grid.Columns()[2]->SetVisible(false);
    show();
    clickCell(0, 1);
    key(Qt::Key_Return);
    EXPECT_EQ(grid.SelectedIndex(), 1);
    grid.SetEnterToNextCell(true);
    key(Qt::Key_Return);
    EXPECT_EQ(grid.SelectedIndex(), 3) << "the hidden column is passed over";
    key(Qt::Key_Return);
    EXPECT_EQ(grid.SelectedIndex(), 0);
    EXPECT_EQ(data.RecNo(), 2) << "after the last cell comes the next row";
}

} // namespace

#include "GridForm.h"

namespace {

// The image list is bound afterwards by the name the ui file gives it, "ilFlags".
TEST_F(DataGrid, AWindowDeclaresItsGridColumnsSettingsAndEventsInItsUiFile)
{
    TImageList flags({QIcon(), QIcon()});
    GridForm form;
    TDataGrid &g = form.grid();
    g.SetImageList("ilFlags", &flags);
    g.SetDataSet(&data);
    ASSERT_EQ(g.Columns().Count(), 3);
    EXPECT_EQ(g.Columns()[0]->Title.Caption(), QString::fromUtf8("Отметка"));
    EXPECT_EQ(g.Columns()[0]->MinWidth(), 60);
    EXPECT_EQ(g.Columns()[0]->ImageList(), &flags);
    EXPECT_TRUE(g.Columns()[1]->ReadOnly());
    EXPECT_FALSE(g.Columns()[2]->Visible());
    EXPECT_TRUE(g.AutoFitColWidths());
    EXPECT_TRUE(g.AutoSortMarking());
    EXPECT_TRUE(g.IndicatorTitleButton());
    EXPECT_TRUE(g.EnterToNextCell());

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_Plus, Qt::KeypadModifier);
    // The form's key handler got 107 for keypad plus, and its cell-parameter handler ran during
    // painting, so the ui file connected both.
    EXPECT_EQ(form.keys, std::vector<int>({107}));
    EXPECT_GT(form.cellParams, 0);
}

} // namespace

// Numerics keep their scale, so numeric(9,3) 1234.5 reads "1234.500". Doubles never use an
// exponent, so 1e20 reads as 21 digits and 0.1 stays "0.1". The cell, the model, a TGridRow on row
// 0 and the field all give the same text.
TEST_F(DataGrid, NumbersShowWithoutExponentsAndNumericsKeepTheirScaleInCellsRowsAndFields)
{
    data.Close();
    data.SetSelectSQL({"select cast(1000000 as numeric(18,2)) as big, cast(1234.5 as numeric(9,3)) as three,"
                       " cast(-0.05 as numeric(4,2)) as small, cast(1e20 as double precision) as huge,"
                       " cast(0.1 as double precision) as tenth, cast(12345678901234.56 as numeric(18,2)) as wide"
                       " from rdb$database"});
    data.Open();
    grid.SetColumnList("big | A\nthree | B\nsmall | C\nhuge | D\ntenth | E\nwide | F");
    const QStringList expected{"1000000.00", "1234.500", "-0.05", "100000000000000000000", "0.1", "12345678901234.56"};
    const TGridRow row(&data, 0);
    for (int c = 0; c < expected.size(); ++c) {
        SCOPED_TRACE(c);
        const QString field = grid.Columns()[c]->FieldName();
        EXPECT_EQ(grid.Model().CellText(0, c), expected[c]);
        EXPECT_EQ(grid.Model().data(grid.Model().index(0, c)).toString(), expected[c]);
        EXPECT_EQ(row.AsString(field), expected[c]);
        EXPECT_EQ(data.FieldByName(field).AsString(), expected[c]);
    }
}

TEST_F(DataGrid, CtrlCAndCtrlInsertCopyTheCurrentCellUnlessAKeyHandlerFilledTheClipboard)
{
    grid.SetColumnList(fourColumns);
    show();
    grid.setFocus();
    // The current cell is record 2 in the name column, which holds Alpha.
    data.SetRecNo(2);
    grid.SetSelectedIndex(1);
    for (Qt::Key copyKey : {Qt::Key_C, Qt::Key_Insert}) {
        // Setting the clipboard to "before" first shows that each key really copied.
        QApplication::clipboard()->setText("before");
        QTest::keyClick(&grid, copyKey, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), "Alpha");
    }
    // Both this handler and its connection end at the end of the test. While it is connected, the
    // text it puts on the clipboard is not overwritten by the cell's.
    QObject handler;
    QObject::connect(&grid, &TDataGrid::OnKeyDown, &handler,
                     [](int &, TShiftState) { QApplication::clipboard()->setText("the handler's own"); });
    for (Qt::Key copyKey : {Qt::Key_C, Qt::Key_Insert}) {
        QTest::keyClick(&grid, copyKey, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), "the handler's own");
    }
}

// Every look a handler may give a row, as the current row and as another row: the text on
// the current row reads at 4.5:1 at least, whatever colour the handler gave it, the current
// row stands out from the rows around it, and a row's own colour shows on its current row as
// bands along the top and the bottom.
TEST_F(DataGrid, TextOnTheCurrentRowReadsAtFourAndAHalfToOneInEveryLookAHandlerGivesARow)
{
    grid.SetColumnList(fourColumns);
    const QColor base = grid.palette().color(QPalette::Active, QPalette::Base);
    const QColor text = grid.palette().color(QPalette::Active, QPalette::Text);
    const QColor marked(202, 255, 255);
    const QColor blue(166, 202, 240);
    struct Case {
        const char *name;
        QColor background; // invalid: the grid's own
        QColor font;       // invalid: the grid's own
        bool bold;
    };
    const Case cases[] = {
        {"plain", {}, {}, false},
        {"a pale colour of its own", marked, {}, false},
        {"blue and bold", blue, {}, true},
        {"red text", {}, QColor(255, 0, 0), false},
        {"red text, blue and bold", blue, QColor(255, 0, 0), true},
        {"red text on a pale colour", marked, QColor(255, 0, 0), false},
        {"dark blue text", {}, QColor(0, 0, 139), false},
        {"yellow text", {}, QColor(255, 255, 0), false},
    };
    // The handler reads the current case, so changing it and repainting gives each case a new
    // look.
    Case now = cases[0];
    QObject handler;
    // Rows 2 and 3 (Charlie and Bravo) carry the case's look; row 0 is plain.
    QObject::connect(&grid, &TDataGrid::OnGetCellParams, &handler, [&](TGridColumn *, TGridCellParams &p) {
        if (p.Row.Index() != 2 && p.Row.Index() != 3)
            return;
        if (now.background.isValid())
            p.Background = now.background;
        if (now.font.isValid())
            p.FontColor = now.font;
        p.Bold = now.bold;
    });
    show();
    grid.setFocus();
    // Record 3 puts the current row on Charlie (row 2), and Bravo (row 3) shows the same look as a
    // row that is not current.
    data.SetRecNo(3);
    grid.SetSelectedIndex(0); // the name cell is not the framed current cell
    auto cellRect = [&](int row, int column) {
        const QRect r = grid.visualRect(grid.model()->index(row, column));
        return QRect(grid.viewport()->mapTo(&grid, r.topLeft()), r.size());
    };
    const QRect current = cellRect(2, 1), other = cellRect(3, 1);
    // A point 3 pixels inside the cell's right edge, at mid-height, lies to the right of the short
    // name text.
    const QPoint middle(current.right() - 3, current.center().y());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        now = c;
        grid.viewport()->update();
        const QImage image = grid.grab().toImage();
        // The colours the case should produce, with the grid's own palette used where the case
        // gives none.
        const QColor own = c.background.isValid() ? c.background : base;
        const QColor font = c.font.isValid() ? c.font : text;

        const PaintedText onOther = ReadPaintedText(image, other.adjusted(2, 1, -2, -1), cellBlank(3, 1));
        EXPECT_EQ(onOther.ground, own) << "another row keeps the handler's colours";
        EXPECT_TRUE(NearColour(onOther.ink, font)) << onOther.ink.name().toStdString();

        const PaintedText onCurrent = ReadPaintedText(image, current.adjusted(2, 1, -2, -1), middle, {own});
        ASSERT_GT(onCurrent.inkPixels, 0);
        EXPECT_GE(onCurrent.contrast, 4.5)
            << onCurrent.ink.name().toStdString() << " on " << onCurrent.ground.name().toStdString();
        if (c.font.isValid())
            EXPECT_TRUE(NearColour(onCurrent.ink, c.font)) << "the handler's font colour stays";
        EXPECT_GE(WcagContrast(onCurrent.ground, base), 3.0) << "the current row stands out from a plain row";
        EXPECT_GE(WcagContrast(onCurrent.ground, own), 3.0) << "and from the rows of its own look";

        // Counts pixels of the row's own colour in the top 2 lines of the current cell. At least
        // one full line of them means the colour shows as a band.
        const int band = CountPixels(image, QRect(current.left(), current.top(), current.width(), 2), own);
        if (c.background.isValid()) {
            EXPECT_GE(band, current.width()) << "the row's own colour shows as a band";
        } else {
            EXPECT_EQ(band, 0) << "no band on a row of the grid's own colour";
        }
    }
}

// Ink is taken as the pixels of Charlie's current name cell that differ from the cell's background
// sample, and bold must give more of them than plain text.
TEST_F(DataGrid, BoldTextStaysBoldOnTheCurrentRow)
{
    grid.SetColumnList(fourColumns);
    bool bold = false;
    QObject handler;
    QObject::connect(&grid, &TDataGrid::OnGetCellParams, &handler, [&](TGridColumn *, TGridCellParams &p) {
        if (p.Row.Index() == 2)
            p.Bold = bold;
    });
    show();
    grid.setFocus();
    data.SetRecNo(3);
    grid.SetSelectedIndex(0);
    const QRect r = grid.visualRect(grid.model()->index(2, 1));
    const QRect cell(grid.viewport()->mapTo(&grid, r.topLeft()), r.size());
    auto ink = [&] {
        grid.viewport()->update();
        const QImage image = grid.grab().toImage();
        const QColor ground = image.pixelColor(cellBlank(2, 1));
        return cell.width() * cell.height() - CountPixels(image, cell, ground);
    };
    const int plain = ink();
    bold = true;
    EXPECT_GT(ink(), plain);
}

TEST_F(DataGrid, ACellTooNarrowForItsTextShowsTheWholeTextAsAToolTip)
{
    data.Close();
    // Each name is made longer than the 60-pixel column can show.
    data.SetSelectSQL({"select id, name || ' - a name much longer than its column is wide' as name from grid_rows"
                       " order by id"});
    data.Open();
    grid.SetColumnList("id | Key | 40\nname | Name | 60");
    show();
    auto tipAt = [&](int row, int column) {
        const QRect cell = grid.visualRect(grid.model()->index(row, column));
        // Sending a tool-tip help event straight to the viewport asks the grid for the tip at that
        // cell. No tip showing counts as an empty text.
        QHelpEvent help(QEvent::ToolTip, cell.center(), grid.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(0, 0), "") << "a whole text needs none";
    EXPECT_EQ(tipAt(0, 1), "Delta - a name much longer than its column is wide");
}
