/*
 * Tests of TDataGrid's events and input on the GridSuite fixture, which provides the grid, its
 * dataset data, the database db, and helpers to show, click, press keys and find cell pixels.
 * Painting tests grab the grid and check pixel colours to see what the OnGetCellParams and
 * OnDrawColumnCell handlers changed. Other tests drive keys and double clicks and check the key
 * events, image-column stepping, incremental search, the find dialog answered by scripted dialogs,
 * and the indicator title button. The title button hands its press to the installed
 * TGridCenterHook.
 */
#include "GridTestSupport.h"

#include "TGridCenterHook.h"

#include "ImageList.h"
#include "ScriptedDialogs.h"

#include <QLineEdit>
#include <QPainter>

#include <vector>

namespace {

using DataGridEvents = GridSuite;

// A column list has one line per column, giving field, title, width and options separated by " |
// ". The flag column shows the image from the "flags" list whose place matches the value's place
// in keys 0,1, and it is the only column that is not read-only.
const char *const fourColumns = "id | Key | 40 | readonly\n"
                                "name | Name | 200 | readonly\n"
                                "flag | Flag | 60 | images=flags keys=0,1\n"
                                "amount | Amount | 80 | readonly";

// One solid colour fills the whole icon, so a single pixel at a cell's centre shows which image
// was drawn.
QIcon solid(Qt::GlobalColor color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// ---------------------------------------------------------------- painting

TEST_F(DataGridEvents, CellParametersAreAskedWithThePaintedRowsValuesAndColourThatRow)
{
    grid.SetColumnList(fourColumns);
    std::vector<std::pair<int, QString>> asked;
    // The handler runs for each painted cell with the row being painted, not the current one. It
    // records the name seen in the name column and paints every cell of a row whose flag is 1 red
    // and bold.
    QObject::connect(&grid, &TDataGrid::OnGetCellParams, [&](TGridColumn *column, TGridCellParams &p) {
        if (column->FieldName() == "name")
            asked.emplace_back(p.Row.Index(), p.Row.AsString("NAME"));
        // Field names in AsString compare without case, as "NAME" above shows.
        if (p.Row.AsString("flag") == "1") {
            p.Background = Qt::red;
            p.Bold = true;
        }
    });
    show();
    data.SetRecNo(5); // the current row is highlighted: paint the others
    const QImage image = grid.grab().toImage();

    ASSERT_FALSE(asked.empty());
    // Each recorded name must be the one at that row index, which proves p.Row is the painted row.
    for (const auto &[row, name] : asked)
        EXPECT_EQ(name, names()[row]) << "row " << row;
    // Row 1 is Alpha, whose flag is 1, and row 0 is Delta, whose flag is 0.
    EXPECT_EQ(image.pixelColor(cellBlank(1, 1)), QColor(Qt::red)) << "Alpha has flag 1";
    EXPECT_EQ(image.pixelColor(cellCenter(3, 2)), QColor(Qt::red)) << "every cell of the row";
    EXPECT_EQ(image.pixelColor(cellBlank(0, 1)), grid.palette().color(QPalette::Base)) << "Delta has flag 0";
}

TEST_F(DataGridEvents, TheCurrentCellStaysHighlightedWhenTheGridLosesTheFocus)
{
    grid.SetColumnList(fourColumns);
    QLineEdit other;
    show();
    clickCell(2, 1);
    other.show();
    other.setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(grid.hasFocus());
    const QImage image = grid.grab().toImage();
    // The expected colour comes from the Active highlight even though the grid has lost the focus,
    // so the current row keeps its focused look.
    const QColor currentRow = CurrentRowColor(grid.palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(image.pixelColor(cellBlank(2, 1)).rgb(), currentRow.rgb());
    // Left in the number column, away from its right-aligned text.
    const QRect flag = grid.visualRect(grid.model()->index(2, 2));
    const QPoint blank = grid.viewport()->mapTo(&grid, QPoint(flag.left() + 5, flag.center().y()));
    EXPECT_EQ(image.pixelColor(blank).rgb(), currentRow.rgb()) << "the whole row";
}

// The draw handler runs after the grid has drawn a cell, with the cell's column index, its shown
// text and a painter clipped to the cell. Only Charlie's name cell is filled blue.
TEST_F(DataGridEvents, CellDrawingHandlersDrawOverTheCellTheGridDrew)
{
    grid.SetColumnList(fourColumns);
    std::vector<QString> texts;
    QObject::connect(&grid, &TDataGrid::OnDrawColumnCell, [&](const TGridDrawCell &cell) {
        if (cell.DataCol != 1)
            return;
        texts.push_back(cell.Text);
        if (cell.Row.AsString("name") == "Charlie")
            cell.Canvas->fillRect(cell.Rect, Qt::blue);
        cell.Canvas->fillRect(cell.Rect.adjusted(-50, 0, 0, 0), Qt::transparent); // clipped to the cell
    });
    show();
    const QImage image = grid.grab().toImage();
    EXPECT_EQ(image.pixelColor(cellBlank(2, 1)), QColor(Qt::blue));
    EXPECT_NE(image.pixelColor(cellBlank(1, 1)), QColor(Qt::blue));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Bravo"), texts.end()) << "the text the grid showed";
}

// Row 0 (Delta, flag 0) shows the first image, green, and row 1 (Alpha, flag 1) shows the second,
// magenta. Setting RecNo to 5 moves the current-row highlight away from both.
TEST_F(DataGridEvents, ImageColumnsShowTheImageOfTheValuesPlaceInTheKeyList)
{
    TImageList flags({solid(Qt::green), solid(Qt::magenta)});
    grid.SetColumnList(fourColumns);
    grid.SetImageList("flags", &flags);
    show();
    data.SetRecNo(5);
    const QImage image = grid.grab().toImage();
    EXPECT_EQ(image.pixelColor(cellCenter(0, 2)), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(cellCenter(1, 2)), QColor(Qt::magenta));
}

// ---------------------------------------------------------------- image column stepping

TEST_F(DataGridEvents, DoubleClickStepsAnImageColumnToTheNextKeyAndTheRowIsWrittenWhenLeft)
{
    TImageList flags({solid(Qt::green), solid(Qt::magenta)});
    grid.SetColumnList(fourColumns);
    grid.SetImageList("flags", &flags);
    QString seenText;
    QVariant seenValue;
    int doubleClicks = 0;
    QObject::connect(&grid, &TDataGrid::OnColumnUpdateData,
                     [&](TGridColumn *column, QString &text, QVariant &value, bool &, bool &) {
                         EXPECT_EQ(column->FieldName(), "flag");
                         seenText = text;
                         seenValue = value;
                     });
    QObject::connect(&grid, &TDataGrid::OnDblClick, [&] { ++doubleClicks; });
    show();
    // Delta's flag is 0, so the next key is 1.
    doubleClickCell(0, 2);
    EXPECT_EQ(seenText, "1");
    EXPECT_EQ(seenValue, QVariant(1));
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(data.State(), dsEdit) << "the value waits in the record";
    EXPECT_EQ(data.FieldByName("flag").AsString(), "1");

    clickCell(2, 1);
    EXPECT_EQ(data.State(), dsBrowse);
    // Delta is id 1, so the step was posted to the database.
    EXPECT_EQ(db.QueryValue("select flag from grid_rows where id = 1", 0).toInt(), 1);

    doubleClickCell(1, 2); // Alpha: 1 steps round to 0
    EXPECT_EQ(seenText, "0");
    // Cancel drops Alpha's pending step. The update then puts Delta's flag back to 0 for the tests
    // that read the same rows.
    data.Cancel();
    db.Execute("update grid_rows set flag = 0 where id = 1");
}

// When a handler sets handled, the grid writes nothing and the dataset stays in browse. On a
// read-only column or a read-only grid, the handler is not called at all, so the count stays 1.
TEST_F(DataGridEvents, AHandledUpdateOrAReadOnlyColumnLeavesTheRecordAlone)
{
    TImageList flags({solid(Qt::green), solid(Qt::magenta)});
    grid.SetColumnList(fourColumns);
    grid.SetImageList("flags", &flags);
    int updates = 0;
    QObject::connect(&grid, &TDataGrid::OnColumnUpdateData,
                     [&](TGridColumn *, QString &, QVariant &, bool &, bool &handled) {
                         ++updates;
                         handled = true;
                     });
    show();
    doubleClickCell(0, 2);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(data.State(), dsBrowse);

    grid.Columns()[2]->SetReadOnly(true);
    doubleClickCell(0, 2);
    grid.Columns()[2]->SetReadOnly(false);
    grid.SetReadOnly(true);
    doubleClickCell(0, 2);
    EXPECT_EQ(updates, 1) << "read-only columns and grids do not step";
}

// ---------------------------------------------------------------- keys

TEST_F(DataGridEvents, KeyHandlersGetVirtualKeyNumbersAndMayConsumeTheKey)
{
    grid.SetColumnList(fourColumns);
    std::vector<std::pair<int, TShiftState>> downs;
    QString typed;
    bool consumeDown = false;
    QObject::connect(&grid, &TDataGrid::OnKeyDown, [&](int &k, TShiftState shift) {
        downs.emplace_back(k, shift);
        if (k == 40 && consumeDown)
            k = 0;
        if (k == 'X')
            k = 0;
    });
    QObject::connect(&grid, &TDataGrid::OnKeyPress, [&](QChar &c) { typed += c; });
    show();
    // The cursor starts on the first row, in the name column.
    clickCell(0, 1);

    key(Qt::Key_Plus, Qt::KeypadModifier, "+");
    key(Qt::Key_Plus, Qt::KeypadModifier | Qt::ControlModifier, "+");
    key(Qt::Key_F2);
    key(Qt::Key_Tab, Qt::NoModifier, "\t");
    ASSERT_EQ(downs.size(), 4u);
    EXPECT_EQ(downs[0], std::make_pair(107, TShiftState()));
    EXPECT_EQ(downs[1], std::make_pair(107, TShiftState(ssCtrl)));
    EXPECT_EQ(downs[2].first, 113);
    EXPECT_EQ(downs[3].first, 9) << "Tab reaches the handlers first";
    // After the handlers, Tab moves the cursor from column 1 to column 2.
    EXPECT_EQ(grid.SelectedIndex(), 2) << "then moves to the next cell";

    // An untouched Down moves from record 1 to record 2. Once consumeDown is set, the next Down is
    // zeroed and the cursor stays.
    key(Qt::Key_Down);
    EXPECT_EQ(data.RecNo(), 2) << "a key left alone reaches the grid";
    consumeDown = true;
    key(Qt::Key_Down);
    EXPECT_EQ(data.RecNo(), 2) << "a consumed key does nothing more";

    typed.clear();
    key(Qt::Key_A, Qt::NoModifier, "a");
    key(Qt::Key_X, Qt::NoModifier, "x");
    key(Qt::Key_Backspace, Qt::NoModifier, "\b");
    key(Qt::Key_C, Qt::ControlModifier, QString(QChar(3)));
    // Backspace arrives as character 8. The consumed X and Ctrl+C produce no key press.
    EXPECT_EQ(typed, QString("a") + QChar(8)) << "no key press after a consumed key-down, none with Ctrl";
}

// When OnKeyPress blanks the character, neither the search text nor the record moves.
TEST_F(DataGridEvents, KeyPressHandlersMayConsumeTheCharacterBeforeTheGridSearches)
{
    grid.SetColumnList(fourColumns);
    grid.SetIncrementalSearch(true);
    QObject::connect(&grid, &TDataGrid::OnKeyPress, [&](QChar &c) {
        if (c == 'c')
            c = QChar();
    });
    show();
    clickCell(0, 1);
    key(Qt::Key_C, Qt::NoModifier, "c");
    EXPECT_EQ(data.RecNo(), 1);
    EXPECT_TRUE(grid.IncrementalSearchText().isEmpty());
}

// ---------------------------------------------------------------- searching

TEST_F(DataGridEvents, TypingSearchesTheCurrentColumnIncrementally)
{
    grid.SetColumnList(fourColumns);
    grid.SetIncrementalSearch(true);
    show();
    clickCell(0, 1);
    key(Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(data.FieldByName("name").AsString(), "Bravo");
    key(Qt::Key_Z, Qt::NoModifier, "z");
    EXPECT_EQ(data.FieldByName("name").AsString(), "Bravo") << "no row begins with bz";
    EXPECT_EQ(grid.IncrementalSearchText(), "b");
    key(Qt::Key_Backspace, Qt::NoModifier, "\b");
    key(Qt::Key_E, Qt::NoModifier, "e");
    EXPECT_EQ(data.FieldByName("name").AsString(), "Echo");
    key(Qt::Key_Plus, Qt::KeypadModifier, "+");
    EXPECT_EQ(grid.IncrementalSearchText(), "e") << "keypad operators are no text";
    key(Qt::Key_Up);
    EXPECT_TRUE(grid.IncrementalSearchText().isEmpty()) << "moving otherwise ends the search";
}

TEST_F(DataGridEvents, TheFindDialogAsksThroughTheSeamAndMovesToTheNextMatch)
{
    // The installer routes the grid's dialogs to the scripted ones for as long as it lives.
    TScriptedDialogs dialogs;
    TDialogsInstaller installed(dialogs);
    grid.SetColumnList(fourColumns);
    grid.SetFindDialog(true);
    show();
    // The search starts from the id column, yet "ARLI" finds Charlie's name without case and moves
    // the cursor to column 1.
    clickCell(0, 0);
    dialogs.AnswerInput(QString("ARLI"));
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(data.RecNo(), 3);
    EXPECT_EQ(grid.SelectedIndex(), 1);

    // A text with no match leaves the row where it was and shows one message that names the text.
    dialogs.AnswerInput(QString("nowhere"));
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(data.RecNo(), 3);
    ASSERT_EQ(dialogs.Texts(TScriptedDialogs::ckMessage).size(), 1);
    EXPECT_TRUE(dialogs.Texts(TScriptedDialogs::ckMessage)[0].contains("nowhere"));
    // The second prompt offers "ARLI", the text of the first search.
    EXPECT_EQ(dialogs.Calls()[1].value, "ARLI") << "the dialog proposes the last text";
}

// ---------------------------------------------------------------- indicator title

int darkPixels(const QImage &image, const QRect &area)
{
    int dark = 0;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            dark += image.pixelColor(x, y).lightness() < 110 ? 1 : 0;
    return dark;
}

TEST_F(DataGridEvents, TheIndicatorShowsRowNumbersAndItsTitleButtonADropDownSign)
{
    grid.SetColumnList(fourColumns);
    show();
    // A 2-pixel inset keeps the title's frame lines out of the count.
    const QRect title = grid.IndicatorTitleRect().adjusted(2, 2, -2, -2);
    EXPECT_EQ(darkPixels(grid.grab().toImage(), title), 0);
    grid.SetIndicatorTitleButton(true);
    EXPECT_GT(darkPixels(grid.grab().toImage(), title), 0);

    const QImage image = grid.grab().toImage();
    const QPoint cell = cellCenter(2, 0);
    // A band 10 pixels high around the middle of row 2 in the indicator column must hold the row
    // number's dark pixels.
    const QRect rowNumber(grid.IndicatorTitleRect().left() + 2, cell.y() - 5, grid.IndicatorTitleRect().width() - 4,
                          10);
    EXPECT_GT(darkPixels(image, rowNumber), 0);
}

// Records the grid and the position of each press that the indicator title hands on.
struct RecordingCenter : TGridCenterHook {
    void IndicatorTitleMouseDown(TDataGrid &grid, const QPoint &pos) override
    {
        grids.push_back(&grid);
        points.push_back(pos);
    }
    std::vector<TDataGrid *> grids;
    std::vector<QPoint> points;
};

TEST_F(DataGridEvents, TheIndicatorTitleButtonHandsItsPressToTheGridCenter)
{
    RecordingCenter center;
    // The hook is global and center lives only in this test, so the test removes it again at the
    // end.
    TGridCenterHook::Install(&center);
    grid.SetColumnList(fourColumns);
    show();
    const QRect title = grid.IndicatorTitleRect();
    ASSERT_FALSE(title.isEmpty());
    // This is the widget under the indicator title, the corner of the grid, and clicks go to it
    // directly.
    QWidget *cell = grid.childAt(title.center());
    ASSERT_NE(cell, nullptr);
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    EXPECT_TRUE(center.grids.empty()) << "an indicator title that is no button";

    grid.SetIndicatorTitleButton(true);
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    ASSERT_EQ(center.grids.size(), 1u);
    EXPECT_EQ(center.grids[0], &grid);
    // The position arrives in the grid's coordinates, inside the title rectangle.
    EXPECT_TRUE(title.contains(center.points[0]));

    grid.SetShowIndicator(false);
    EXPECT_TRUE(grid.IndicatorTitleRect().isEmpty());
    TGridCenterHook::Install(nullptr);
}

} // namespace
