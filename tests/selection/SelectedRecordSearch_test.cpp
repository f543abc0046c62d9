/*
 * Exercises the incremental search of TSelectedRecord over the suite's grid and data set. Each
 * typed character goes through Search_InputChar, either directly through the type helper or
 * through key events forwarded from the grid. A character stays in the search buffer only while
 * some record still begins with the buffer, and the first such record becomes current. The tests
 * also cover the sort and column changes the first character brings, word stepping with Left and
 * Right, the timer that empties the buffer, red painting of the matched beginning, server-side
 * re-querying and the disabled state.
 */
#include "PaintedCell.h"
#include "SelRecsTestSupport.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QTest>

namespace {

using SelectedRecordSearch = SelRecsSuite;

// Feeds the text one character at a time, as separate keystrokes, so each character is checked on
// its own and can be dropped while the ones before it stay in the buffer.
void type(TSelectedRecord &marks, TDataGrid *grid, const QString &text)
{
    for (QChar c : text)
        marks.Search_InputChar(grid, c);
}

// Pixels of the search colour (pure red) inside a cell of the painted grid.
int searchColoured(const QImage &image, const QRect &cell)
{
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Counts pure red and also the blended edge pixels of red letters. For example, (200,
            // 60, 60) is counted, while (200, 100, 100) is not.
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                ++n;
        }
    return n;
}

TEST_F(SelectedRecordSearch, TypingGoesToTheFirstRecordBeginningWithTheBufferOrWithItsNextWord)
{
    struct Case {
        const char *name;
        QString typed;
        QString buffer;
        QString current;
    };
    // The buffer keeps the letter case as typed, but it takes on the separators the matched record
    // has between words: a blank, a blank and a quotation mark, or a full stop. That is why a
    // typed string and its buffer can differ in length.
    const Case cases[] = {
        {"a beginning in any letter case finds its record", "СЕв", "СЕв", "Север"},
        {"a letter that no record continues is dropped", "севю", "сев", "Север"},
        {"a letter may begin the next word after a blank", "складн", "склад н", "Склад номер один"},
        {"a letter may follow a blank and a quotation mark", "оооР", "ооо \"Р", "ООО \"Ромашка\""},
        {"a letter may follow a full stop", "гм", "г.м", "Г.Москва"},
        {"plus, minus, asterisk, Enter and Esc never enter the buffer", "al+-*\r\x1b", "al", "Alpha"},
        {"Backspace shortens the buffer without moving", "alpi\b", "alp", "Alpine"},
    };
    TSelectedRecord *marks = make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Firing the timer handler empties whatever the previous case left in the buffer, so every
        // case starts from nothing.
        marks->OnSearchTimer();
        ASSERT_TRUE(marks->SearchBuffer().isEmpty());
        // Every case starts from the first record, so the record found does not depend on where
        // the previous case stopped.
        data.SetRecNo(1);
        type(*marks, grid, c.typed);
        EXPECT_EQ(marks->SearchBuffer(), c.buffer);
        EXPECT_EQ(current(), c.current);
    }
}

TEST_F(SelectedRecordSearch, BackspaceOnAnEmptyBufferDoesNothingAndTheTimerResetsTheBuffer)
{
    TSelectedRecord *marks = make();
    // A Backspace with nothing to shorten does not start the timer; only a character that enters
    // the buffer starts it.
    type(*marks, grid, "\b");
    EXPECT_FALSE(marks->SearchTimer()->isActive());
    type(*marks, grid, "сев");
    EXPECT_TRUE(marks->SearchTimer()->isActive());
    EXPECT_EQ(marks->SearchTimer()->interval(), 5000);
    // Restarting with 50 ms instead of the 5000 ms default lets the wait end quickly; the wait
    // ends once the expiry leaves the timer inactive.
    marks->SearchTimer()->setInterval(50);
    marks->SearchTimer()->start();
    ASSERT_TRUE(testwait::until([&] { return !marks->SearchTimer()->isActive(); }));
    EXPECT_TRUE(marks->SearchBuffer().isEmpty());
    EXPECT_FALSE(marks->SearchTimer()->isActive());
    EXPECT_EQ(current(), "Север") << "the record found stays current";
}

TEST_F(SelectedRecordSearch, TheFirstTypedCharacterSortsByTheSearchFieldUnlessAlreadySorted)
{
    grid->SetColumnList("field_key | K\nname | N");
    TGridColumn *key = grid->Columns()[0];
    TGridColumn *name = grid->Columns()[1];
    key->Title.SetSortMarker(smUp);
    // Before anything is typed, the data is sorted by the key column and that column shows the up
    // marker.
    data.DoSort({"field_key"}, {false});
    TSelectedRecord *marks = make();
    type(*marks, grid, "a");
    // The first character re-sorts by the search field. Only the field list is checked here, not
    // the direction.
    EXPECT_EQ(data.SortFieldNames(), QStringList{"name"});
    EXPECT_EQ(name->Title.SortMarker(), smDown);
    EXPECT_EQ(key->Title.SortMarker(), smNone) << "other markers are cleared";
    // After the re-sort, the first record beginning with "a" is current.
    EXPECT_EQ(data.FieldByName("name").AsString(), "Alpha");

    key->Title.SetSortMarker(smUp);
    // The data is already sorted by the search field, though descending. The next character must
    // keep both this order and the key column's marker.
    data.DoSort({"name"}, {false});
    type(*marks, grid, "l");
    EXPECT_EQ(data.SortAscending(), QList<bool>{false}) << "already sorted by the search field";
    EXPECT_EQ(key->Title.SortMarker(), smUp);
}

TEST_F(SelectedRecordSearch, AnAdditionalSortFieldSortsDescendingAfterTheSearchField)
{
    grid->SetColumnList("field_key | K\nname | N");
    // The last argument names an additional sort field. It follows the search field in the sort,
    // descending, while the search field sorts ascending.
    auto *marks = new TSelectedRecord(&form, grid, "field_key", "name", 255, "field_key");
    type(*marks, grid, "b");
    EXPECT_EQ(data.SortFieldNames(), QStringList({"name", "field_key"}));
    EXPECT_EQ(data.SortAscending(), QList<bool>({true, false}));
    // The pairing matches the earlier test: the ascending search field shows smDown, and the
    // descending additional field shows smUp.
    EXPECT_EQ(grid->Columns()[1]->Title.SortMarker(), smDown);
    EXPECT_EQ(grid->Columns()[0]->Title.SortMarker(), smUp);
}

TEST_F(SelectedRecordSearch, TypingMovesTheGridToTheSearchColumnPastHiddenColumns)
{
    // The amount column is marked hidden, so the name column is fourth in the list.
    grid->SetColumnList("field_key | K\namount | A | | hidden\nnote | R\nname | N");
    TSelectedRecord *marks = make();
    grid->SetSelectedIndex(0);
    type(*marks, grid, "a");
    // The index counts positions in the column list, hidden column included. It comes out as 3
    // both with and without the indicator column.
    EXPECT_EQ(grid->SelectedIndex(), 3);

    grid->SetShowIndicator(false);
    grid->SetSelectedIndex(0);
    type(*marks, grid, "l");
    EXPECT_EQ(grid->SelectedIndex(), 3) << "also in a grid without the indicator column";

    // With going to the search field turned off, typing leaves the selected column where it was.
    marks->SetGotoSearchField(false);
    grid->SetSelectedIndex(0);
    type(*marks, grid, "p");
    EXPECT_EQ(grid->SelectedIndex(), 0);
}

TEST_F(SelectedRecordSearch, LeftAndRightStepTheBufferWordByWordThroughTheCurrentText)
{
    data.DoSort({"name"}, {true});
    ASSERT_TRUE(data.Locate("name", "Склад номер один"));
    TSelectedRecord *marks = make();
    const QString whole = "Склад номер один";
    const struct Step {
        int key;
        TShiftState shift;
        int keyAfter;
        int index;
        QString buffer;
    } steps[] = {
        {vk::Right, {}, 0, 1, "Склад"},
        {vk::Right, ssShift, 0, 2, "номер"},
        {vk::Right, ssCtrl | ssAlt, 0, 3, whole},
        {vk::Right, {}, 0, 4, whole},
        {vk::Left, ssShift, vk::Left, 4, whole},
        {vk::Left, ssCtrl, vk::Left, 4, whole},
        {vk::Left, {}, 0, 3, whole},
        {vk::Left, {}, 0, 2, "номер"},
        {vk::Left, {}, 0, 1, "Склад"},
        {vk::Left, {}, 0, 0, ""},
        {vk::Left, {}, 0, 0, ""},
    };
    int n = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        int key = s.key;
        marks->KeyDown(key, s.shift);
        EXPECT_EQ(key, s.keyAfter);
        EXPECT_EQ(marks->SearchWordIndex(), s.index);
        EXPECT_EQ(marks->SearchBuffer(), s.buffer);
    }
    // Stepping through words changes only the buffer, never the current record.
    EXPECT_EQ(current(), whole);
}

TEST_F(SelectedRecordSearch, WithAWordSelectedTheTimerFallsBackToThatWordOfTheCurrentRecord)
{
    data.DoSort({"name"}, {true});
    ASSERT_TRUE(data.Locate("name", "Склад номер один"));
    TSelectedRecord *marks = make();
    int key = vk::Right;
    // A plain Right acts like the first step of the previous test: it selects word 1, the first
    // word of the current record.
    marks->Search_ADDWord(grid, key, {});
    type(*marks, grid, "ов");
    EXPECT_EQ(marks->SearchBuffer(), "Склад") << "ов continues no record";
    data.SetRecNo(1);
    // With a word selected, the timer does not empty the buffer. It reloads the selected word from
    // the record that is current now, which is record 1 after the move.
    marks->OnSearchTimer();
    EXPECT_EQ(marks->SearchBuffer(), current().section(' ', 0, 0));
}

TEST_F(SelectedRecordSearch, TheBeginningOfEverySearchCellIsPaintedInTheSearchColour)
{
    grid->SetColumnList("field_key | K | 60\nname | N | 200");
    TSelectedRecord *marks = make();
    forwardGridEvents(marks);
    show();
    auto cell = [&](int row, int column) {
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        // grab() images the whole grid widget, headers included, so the viewport-relative cell
        // rectangle is moved into grid coordinates.
        return QRect(grid->viewport()->mapTo(grid, r.topLeft()), r.size());
    };
    EXPECT_EQ(searchColoured(grid->grab().toImage(), cell(2, 1)), 0) << "nothing typed yet";
    key(Qt::Key_A, Qt::NoModifier, "a");
    key(Qt::Key_L, Qt::NoModifier, "l");
    ASSERT_EQ(marks->SearchBuffer(), "al");
    ASSERT_EQ(current(), "Alpha");
    const QImage image = grid->grab().toImage();
    EXPECT_GT(searchColoured(image, cell(2, 1)), 0) << "a row other than the current one";
    EXPECT_EQ(searchColoured(image, cell(2, 0)), 0) << "other columns keep their colour";
    const QRect start = cell(2, 1);
    // The width of two characters plus a 4 px margin. Red beyond it would mean more leading
    // characters are painted than the two the buffer holds.
    const int prefixWidth = grid->fontMetrics().horizontalAdvance("Be") + 4;
    EXPECT_EQ(searchColoured(image, QRect(start.left() + prefixWidth, start.top(), 80, start.height())), 0)
        << "only as many characters as the buffer has";
    // Emptying the buffer through the timer handler also removes the painting.
    marks->OnSearchTimer();
    EXPECT_EQ(searchColoured(grid->grab().toImage(), cell(2, 1)), 0);
}

TEST_F(SelectedRecordSearch, ServerSideModeRequeriesFromTheThirdCharacterOn)
{
    // With SQL conditions turned on, the component adds a disabled condition named
    // SelrecsCondition whose text wraps both sides in UPPER, so the server match ignores letter
    // case.
    auto *marks = new TSelectedRecord(&form, grid, "field_key", "name", 255, "", "", 0, "", " name ");
    marks->SetUseSQLConditions(true);
    ASSERT_TRUE(marks->UseSQLConditions());
    const TDbCondition *condition = data.Conditions().FindCondition("SelrecsCondition");
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(condition->Text, "UPPER(name) starting UPPER(:SelrecsParam)");
    EXPECT_FALSE(condition->Enabled);

    type(*marks, grid, "al");
    // Typing one or two characters leaves all 10 records in place. From the third character on,
    // the data is re-queried with the buffer as typed, "alp" giving 2 rows and "alph" giving 1.
    EXPECT_EQ(data.RecordCount(), 10) << "one or two characters re-query nothing";
    type(*marks, grid, "p");
    EXPECT_TRUE(data.Active());
    EXPECT_EQ(data.RecordCount(), 2);
    EXPECT_EQ(data.ParamByName("SelrecsParam").AsString(), "alp");
    type(*marks, grid, "h");
    EXPECT_EQ(data.RecordCount(), 1);
    EXPECT_EQ(current(), "Alpha");

    // Turning the mode off removes the condition, and reopening restores all 10 records.
    marks->SetUseSQLConditions(false);
    EXPECT_FALSE(marks->UseSQLConditions());
    EXPECT_EQ(data.Conditions().FindCondition("SelrecsCondition"), nullptr);
    data.CloseOpen();
    EXPECT_EQ(data.RecordCount(), 10);

    data.Conditions().AddCondition("SelrecsCondition", "1=1", false);
    marks->SetUseSQLConditions(true);
    // A condition that already carries the name makes turning the mode on fail silently, and the
    // flag stays false.
    EXPECT_FALSE(marks->UseSQLConditions()) << "a condition of that name is already there";
}

TEST_F(SelectedRecordSearch, ADisabledComponentSearchesNothing)
{
    TSelectedRecord *marks = make();
    marks->SetEnabled(false);
    type(*marks, grid, "сев");
    int key = vk::Right;
    marks->KeyDown(key, {});
    // A disabled component leaves Right unconsumed, keeps the buffer empty and does not move from
    // record 1.
    EXPECT_EQ(key, vk::Right);
    EXPECT_TRUE(marks->SearchBuffer().isEmpty());
    EXPECT_EQ(data.RecNo(), 1);
}

} // namespace

TEST_F(SelectedRecordSearch, TheSearchLettersOnTheCurrentRowReadAtFourAndAHalfToOne)
{
    grid->SetColumnList("name | Name | 300");
    TSelectedRecord *marks = make();
    forwardGridEvents(marks);
    show();
    grid->setFocus();
    // Real key events with text only (key code 0) go through the forwarded grid events, as a
    // user's typing would.
    key(0, Qt::NoModifier, "С");
    key(0, Qt::NoModifier, "е");
    ASSERT_EQ(current(), "Север");
    // Lets the pending repaint run, so the grab shows the painted search letters.
    QApplication::processEvents();
    const QImage image = grid->grab().toImage();
    const QRect cell = grid->visualRect(grid->model()->index(data.RecNo() - 1, 0))
                           .translated(grid->viewport()->mapTo(grid, QPoint(0, 0)));
    // The letters start 2 px inside the cell and span the advance of the two typed letters. Their
    // ground is sampled 1 px inside the left edge, at the vertical centre.
    const int lettersEnd = cell.left() + 2 + QFontMetrics(grid->viewport()->font()).horizontalAdvance("Се") - 1;
    const PaintedText letters =
        ReadPaintedText(image, QRect(QPoint(cell.left() + 2, cell.top() + 1), QPoint(lettersEnd, cell.bottom() - 1)),
                        QPoint(cell.left() + 1, cell.center().y()));
    EXPECT_TRUE(NearColour(letters.ink, QColor(255, 0, 0))) << "the letters are painted in the search colour";
    // 4.5:1 is the WCAG minimum contrast for normal text.
    EXPECT_GE(letters.contrast, 4.5) << letters.ground.name().toStdString();
    // Sampled 4 px from the cell's right end, past the letters. A colour other than the Base
    // palette colour shows that the current row's own background stays.
    const QColor row = image.pixelColor(cell.right() - 4, cell.center().y());
    EXPECT_NE(row, grid->palette().color(QPalette::Active, QPalette::Base)) << "the row keeps the current row's look";
}
