#include "GridTestSupport.h"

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

const char *const fourColumns = "id | Key | 40 | readonly\n"
                                "name | Name | 200 | readonly\n"
                                "flag | Flag | 60\n"
                                "amount | Amount | 80 | readonly";

// ---------------------------------------------------------------- columns

TEST_F(DataGrid, ColumnListPropertyDeclaresTheColumnsAsAUiFileSetsIt)
{
    // uic writes a property with stdset="0" as setProperty.
    ASSERT_TRUE(grid.setProperty("columnList", QString::fromUtf8("name | Имя | 120\nphone | Телефон | | hidden")));
    ASSERT_TRUE(grid.setProperty("autoSortMarking", true));
    ASSERT_EQ(grid.Columns().Count(), 2);
    EXPECT_EQ(grid.Columns()[0]->Title.Caption(), QString::fromUtf8("Имя"));
    EXPECT_EQ(grid.Columns()[0]->Width(), 120);
    EXPECT_FALSE(grid.Columns()[1]->Visible());
    EXPECT_TRUE(grid.AutoSortMarking());
    EXPECT_EQ(grid.FindFieldColumn("NAME"), grid.Columns()[0]) << "field names compare without case";
    EXPECT_EQ(grid.FindFieldColumn("nothing"), nullptr);
    EXPECT_EQ(grid.Columns()[1]->Field(), nullptr) << "the dataset has no phone field";
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 0)).toString(), "Delta");
}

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
    grid.SetColumnList("id | Key | 40 | min=70\nname | Name | 400\nflag | Flag | 100\namount | Amount | 100 | hidden");
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid.SetAutoFitColWidths(true);
    show();
    const QHeaderView *titles = grid.horizontalHeader();
    EXPECT_EQ(titles->length(), grid.viewport()->width());
    EXPECT_GE(titles->sectionSize(0), 70) << "minimum width";
    EXPECT_GT(titles->sectionSize(1), titles->sectionSize(2));
    EXPECT_TRUE(titles->isSectionHidden(3));

    grid.SetAutoFitColWidths(false);
    const int nameWidth = titles->sectionSize(1);
    grid.resize(300, 300);
    QApplication::processEvents();
    EXPECT_EQ(titles->sectionSize(1), nameWidth) << "widths stay as they were when fitting stopped";
    EXPECT_GT(grid.horizontalScrollBar()->maximum(), 0);
}

TEST_F(DataGrid, DraggingATitleMovesTheColumnInTheCollection)
{
    grid.SetColumnList(fourColumns);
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
    EXPECT_EQ(grid.SelectedIndex(), 2) << "after a sort";
    EXPECT_EQ(data.FieldByName("name").AsString(), "Delta");
    EXPECT_EQ(grid.currentIndex().row(), data.RecNo() - 1);
    data.FullRefresh();
    EXPECT_EQ(grid.SelectedIndex(), 2) << "after the rows are read again";
}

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

    data.DisableControls();
    data.Last();
    EXPECT_EQ(grid.currentIndex().row(), 2) << "a walk with the controls disabled is not followed";
    data.EnableControls();
    EXPECT_EQ(grid.currentIndex().row(), 4);
}


TEST_F(DataGrid, ARowTakenOutOfTheDataSetNeverMovesTheCursorOntoAnotherRecord)
{
    grid.SetColumnList(fourColumns);
    show();
    data.First();
    data.Insert(); // a new first row, current in the grid
    ASSERT_EQ(grid.currentIndex().row(), 0);
    QStringList visited;
    const int name = data.FieldIndex("name");
    QObject::connect(&data, &TDbDataSet::currentRowChanged, &grid, [&](int row) {
        if (data.State() != dsInsert)
            visited << data.Value(row, name).toString();
    });
    data.Cancel();
    EXPECT_EQ(data.FieldByName("name").AsString(), "Delta");
    EXPECT_FALSE(visited.contains("Alpha")) << visited.join(", ").toStdString();
    EXPECT_EQ(grid.currentIndex().row(), 0);
}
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
    EXPECT_EQ(form.keys, std::vector<int>({107}));
    EXPECT_GT(form.cellParams, 0);
}

} // namespace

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
    data.SetRecNo(2);
    grid.SetSelectedIndex(1);
    for (Qt::Key copyKey : {Qt::Key_C, Qt::Key_Insert}) {
        QApplication::clipboard()->setText("before");
        QTest::keyClick(&grid, copyKey, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), "Alpha");
    }
    QObject handler;
    QObject::connect(&grid, &TDataGrid::OnKeyDown, &handler,
                     [](int &, TShiftState) { QApplication::clipboard()->setText("the handler's own"); });
    for (Qt::Key copyKey : {Qt::Key_C, Qt::Key_Insert}) {
        QTest::keyClick(&grid, copyKey, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), "the handler's own");
    }
}

TEST_F(DataGrid, TheCurrentRowAColouredRowAndAColouredCurrentRowDifferByAContrastOfThreeToOne)
{
    grid.SetColumnList(fourColumns);
    // Rows 1 and 3 carry a pale colour of their handler's, as marked rows do.
    const QColor marked(202, 255, 255);
    QObject handler;
    QObject::connect(&grid, &TDataGrid::OnGetCellParams, &handler, [&](TGridColumn *, TGridCellParams &p) {
        if (p.Row.Index() == 1 || p.Row.Index() == 3)
            p.Background = marked;
    });
    show();
    grid.setFocus();
    auto colourAt = [&](int row) { return QColor(grid.grab().toImage().pixel(cellBlank(row, 1))); };
    data.SetRecNo(3); // a plain current row
    QApplication::processEvents();
    const QColor plain = colourAt(0);
    const QColor coloured = colourAt(1);
    const QColor current = colourAt(2);
    data.SetRecNo(4); // a coloured current row
    QApplication::processEvents();
    const QColor colouredCurrent = colourAt(3);

    EXPECT_EQ(coloured, marked) << "the handler's colour shows unchanged on other rows";
    for (const auto &[name, a, b] : std::vector<std::tuple<const char *, QColor, QColor>>{
             {"current / plain", current, plain},
             {"current / coloured", current, coloured},
             {"coloured current / coloured", colouredCurrent, coloured},
             {"coloured current / current", colouredCurrent, current}}) {
        SCOPED_TRACE(name);
        EXPECT_GE(ContrastRatio(a, b), 3.0) << a.name().toStdString() << " " << b.name().toStdString();
    }
    // The text of the current rows reads well on them.
    const QColor text = grid.palette().color(QPalette::Active, QPalette::HighlightedText);
    EXPECT_GE(ContrastRatio(text, current), 4.5);
    EXPECT_GE(ContrastRatio(text, colouredCurrent), 4.5);
}

// Pixels of a grid cell: how many have exactly the colour, and how many differ from the
// cell's background (ink).
struct CellInk {
    int ofColour = 0;
    int ink = 0;
};
CellInk inkIn(const QImage &image, const QRect &cell, const QColor &colour, const QColor &background)
{
    CellInk counted;
    for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
        for (int x = cell.left() + 2; x < cell.right() - 1; ++x) {
            const QRgb pixel = image.pixel(x, y);
            counted.ofColour += pixel == colour.rgb();
            counted.ink += pixel != background.rgb();
        }
    return counted;
}

TEST_F(DataGrid, TheCurrentRowKeepsItsHandlersFontColourOnAShadeTheTextReadsOn)
{
    grid.SetColumnList(fourColumns);
    const QColor marked(202, 255, 255);
    struct Case {
        const char *name;
        QColor font;
        bool coloured;
    };
    const Case cases[] = {
        {"red", QColor(255, 0, 0), false},
        {"red on a coloured row", QColor(255, 0, 0), true},
        {"dark blue", QColor(0, 0, 139), false},
        {"dark blue on a coloured row", QColor(0, 0, 139), true},
        {"yellow", QColor(255, 255, 0), false},
    };
    Case now = cases[0];
    bool bold = false;
    QObject handler;
    // Row 2 (Charlie, the current row) and row 3 carry the case's colours; row 0 is plain.
    QObject::connect(&grid, &TDataGrid::OnGetCellParams, &handler, [&](TGridColumn *, TGridCellParams &p) {
        if (p.Row.Index() != 2 && p.Row.Index() != 3)
            return;
        p.FontColor = now.font;
        p.Bold = bold;
        if (now.coloured)
            p.Background = marked;
    });
    show();
    grid.setFocus();
    data.SetRecNo(3);
    grid.SetSelectedIndex(0); // the name cell is not the framed current cell
    const QColor highlightedText = grid.palette().color(QPalette::Active, QPalette::HighlightedText);
    const QColor highlight = grid.palette().color(QPalette::Active, QPalette::Highlight);
    const QRect nameCell = [&] {
        const QRect r = grid.visualRect(grid.model()->index(2, 1));
        return QRect(grid.viewport()->mapTo(&grid, r.topLeft()), r.size());
    }();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        now = c;
        bold = false;
        grid.viewport()->update();
        const QImage image = grid.grab().toImage();
        const QColor current = image.pixelColor(cellBlank(2, 1));
        const QColor plain = image.pixelColor(cellBlank(0, 1));
        const QColor other = image.pixelColor(cellBlank(3, 1));
        EXPECT_EQ(other, c.coloured ? marked : plain) << "the other row keeps its colours";

        const CellInk text = inkIn(image, nameCell, c.font, current);
        EXPECT_GT(text.ofColour, 0) << "the text is drawn in the handler's colour";
        EXPECT_EQ(inkIn(image, nameCell, highlightedText, current).ofColour, 0)
            << "nothing in the highlighted text colour";
        EXPECT_GE(ContrastRatio(c.font, current), 3.0) << current.name().toStdString();
        EXPECT_GE(ContrastRatio(current, plain), 3.0) << "the current row stands out from a plain row";
        EXPECT_NEAR(current.hsvHueF(), highlight.hsvHueF(), 0.05) << "a shade of the highlight, not black";
        if (c.coloured) {
            EXPECT_GE(ContrastRatio(current, marked), 3.0) << "and from a coloured one";
        }

        bold = true;
        grid.viewport()->update();
        const QImage boldImage = grid.grab().toImage();
        EXPECT_EQ(boldImage.pixelColor(cellBlank(2, 1)), current);
        EXPECT_GT(inkIn(boldImage, nameCell, c.font, current).ink, text.ink) << "bold stays bold";
    }
}

TEST_F(DataGrid, ACellTooNarrowForItsTextShowsTheWholeTextAsAToolTip)
{
    data.Close();
    data.SetSelectSQL({"select id, name || ' - a name much longer than its column is wide' as name from grid_rows"
                       " order by id"});
    data.Open();
    grid.SetColumnList("id | Key | 40\nname | Name | 60");
    show();
    auto tipAt = [&](int row, int column) {
        const QRect cell = grid.visualRect(grid.model()->index(row, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(), grid.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(0, 0), "") << "a whole text needs none";
    EXPECT_EQ(tipAt(0, 1), "Delta - a name much longer than its column is wide");
}
