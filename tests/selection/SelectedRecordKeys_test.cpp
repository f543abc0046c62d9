/*
 * Tests of TSelectedRecord's keyboard commands, mark walking, inverting, summing and clipboard
 * copying on the suite's ten-row dataset, plus a table check of TCurrency::FromDecimalText. Most
 * tests take a component from make() or build one on the suite grid, set the marked keys with
 * SetBufferRec and the cursor with SetRecNo, then call one operation. They then check the key code
 * KeyDown leaves, BufferRec, RecNo, the clipboard text or the status panel. Several also check
 * that the cursor comes back to where it was and that the dataset's controls are enabled again
 * afterwards.
 */
#include "SelRecsTestSupport.h"

#include "EDbError.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>

namespace {

using SelectedRecordKeys = SelRecsSuite;

// Builds the decimal texts of from..to inclusive, e.g. keys(1, 3) gives "1", "2", "3", and an
// empty list when from > to; the expected mark lists use it because the dataset's keys are 1..10.
QStringList keys(int from, int to)
{
    QStringList out;
    for (int k = from; k <= to; ++k)
        out << QString::number(k);
    return out;
}

TEST_F(SelectedRecordKeys, EachKeyReachesItsOperationAndIsConsumedOrLeftToTheGrid)
{
    // One row per key: the key and shift state given to KeyDown, the code KeyDown must leave (0
    // when it consumes the key, the same code when the grid still gets it), and the marks and
    // record number expected afterwards.
    struct Case {
        const char *name;
        int key;
        TShiftState shift;
        int keyAfter;
        QStringList marksAfter;
        int recNoAfter;
    };
    // Every case starts from keys 2 and 5 marked with the cursor on record 3, so a walk, a mark
    // change or no change at all shows in the expected values.
    const QStringList marked{"2", "5"};
    // Traced from that start: Insert marks 3 and steps to 4; Num * turns {2, 5} into the other
    // eight keys; Alt+Down stops at 5 and Alt+Up at 2; Num - clears even with Shift held, while
    // Num + does nothing once Shift is held.
    const Case cases[] = {
        {"Insert toggles the current record and still reaches the grid",
         vk::Insert,
         {},
         vk::Insert,
         {"2", "5", "3"},
         4},
        {"Num + marks every record", vk::Add, {}, 0, keys(1, 10), 3},
        {"Shift+Num + does nothing and is consumed", vk::Add, ssShift, 0, marked, 3},
        {"Ctrl+Shift+Num + does nothing and is consumed", vk::Add, ssCtrl | ssShift, 0, marked, 3},
        {"Num - unmarks every record", vk::Subtract, ssShift, 0, {}, 3},
        {"Num * inverts every mark", vk::Multiply, {}, 0, {"1", "3", "4", "6", "7", "8", "9", "10"}, 3},
        {"Alt+Down goes to the next marked record", vk::Down, ssAlt, 0, marked, 5},
        {"Down without Alt is left to the grid", vk::Down, {}, vk::Down, marked, 3},
        {"Alt+Up goes to the previous marked record", vk::Up, ssAlt | ssCtrl, 0, marked, 2},
        {"Up without Alt is left to the grid", vk::Up, ssCtrl, vk::Up, marked, 3},
        {"End goes to the last record and still reaches the grid", vk::End, {}, vk::End, marked, 10},
        {"Home goes to the first record and still reaches the grid", vk::Home, {}, vk::Home, marked, 1},
        {"C without Ctrl does nothing", 'C', ssShift, 'C', marked, 3},
        {"a key without a command is left alone", vk::F2, {}, vk::F2, marked, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh component per case on the stack, so no marks carry from one case into the next;
        // with the temp table off nothing is written to z_selrecs.
        TSelectedRecord marks(&form, grid, "field_key", "name", 255);
        marks.SetUseTempTableFB(false);
        marks.SetBufferRec(marked);
        data.SetRecNo(3);
        // KeyDown takes the key by reference and may zero it, so a copy is passed and then
        // checked.
        int key = c.key;
        marks.KeyDown(key, c.shift);
        EXPECT_EQ(key, c.keyAfter);
        EXPECT_EQ(marks.BufferRec(), c.marksAfter);
        EXPECT_EQ(data.RecNo(), c.recNoAfter);
    }
}

TEST_F(SelectedRecordKeys, CtrlNumPlusRestoresAndCtrlCCopiesAlsoWithShift)
{
    // A stored mark of key 2 under an earlier handle and this form's name, for Ctrl+Num + to
    // restore.
    ASSERT_TRUE(db.Execute("insert into z_selrecs (frmhandle, fkbd, frmname) values (9001, '2', 'FrmSelTest')"));
    TSelectedRecord *marks = make();
    int key = vk::Add;
    marks->KeyDown(key, ssCtrl);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(marks->Handle(), static_cast<qint32>(form.winId()));
    EXPECT_EQ(marks->BufferRec(), QStringList{"2"});

    grid->SetColumnList("name | Name");
    // The clipboard is reset before each copy so a copy that did not happen fails the check; the
    // text is a title line and then marked record 2, each cell ending in a tab and each line in a
    // carriage return.
    for (TShiftState shift : {TShiftState(ssCtrl), ssCtrl | ssShift}) {
        QApplication::clipboard()->setText("before");
        key = 'C';
        marks->KeyDown(key, shift);
        EXPECT_EQ(key, 'C');
        EXPECT_EQ(QApplication::clipboard()->text(), "Name\t\rЮг\t\r");
    }
}

TEST_F(SelectedRecordKeys, KeysTypedInTheGridReachTheComponentThroughTheHostsHandlers)
{
    TSelectedRecord *marks = make();
    // Without this forwarding the grid's key events would never reach the component.
    forwardGridEvents(marks);
    show();
    data.SetRecNo(2);
    // Insert on record 2 marks key 2 and steps to record 3.
    key(Qt::Key_Insert);
    EXPECT_EQ(marks->BufferRec(), QStringList{"2"});
    EXPECT_EQ(data.RecNo(), 3);
    // The second Insert marks 3 and steps to 4; Alt+Up then returns to 3, the nearest earlier
    // mark.
    key(Qt::Key_Insert);
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(data.RecNo(), 3) << "the grid does not move on from the marked record";
    data.SetRecNo(8);
    // From record 8, Alt+Up passes the unmarked 4..7 and lands on 3.
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(data.RecNo(), 3);
    key(Qt::Key_Minus, Qt::KeypadModifier, "-");
    EXPECT_TRUE(marks->BufferRec().isEmpty());
    // The keypad + carries the text "+"; had the grid still typed it, it would show in the search
    // buffer.
    key(Qt::Key_Plus, Qt::KeypadModifier, "+");
    EXPECT_EQ(marks->BufferRec().size(), 10);
    EXPECT_TRUE(marks->SearchBuffer().isEmpty()) << "a consumed key types nothing";
    key(Qt::Key_Asterisk, Qt::KeypadModifier, "*");
    EXPECT_TRUE(marks->BufferRec().isEmpty());
    EXPECT_TRUE(markRows(marks->Handle()).empty());
}

TEST_F(SelectedRecordKeys, SteppingThroughMarksStaysPutWhereNoMarkLiesAhead)
{
    TSelectedRecord *marks = make();
    // Nothing marked: the cursor stays on record 1.
    marks->SelNext();
    EXPECT_EQ(data.RecNo(), 1) << "nothing marked: no walk";

    // Marks at both ends and in the middle show that the walk reaches the first and last records
    // and stays put past them.
    marks->SetBufferRec({"1", "4", "10"});
    data.SetRecNo(4);
    marks->SelNext();
    EXPECT_EQ(data.RecNo(), 10) << "a marked last record is found";
    marks->SelNext();
    EXPECT_EQ(data.RecNo(), 10);
    marks->SelPrior();
    EXPECT_EQ(data.RecNo(), 4);
    marks->SelPrior();
    EXPECT_EQ(data.RecNo(), 1) << "a marked first record is found";
    marks->SelPrior();
    EXPECT_EQ(data.RecNo(), 1);

    // Only key 4 marked and the cursor on 6: nothing lies ahead, so the cursor stays and the
    // controls are enabled again.
    marks->SetBufferRec({"4"});
    data.SetRecNo(6);
    marks->SelNext();
    EXPECT_EQ(data.RecNo(), 6) << "no mark after the current record";
    EXPECT_FALSE(data.ControlsDisabled());
}

TEST_F(SelectedRecordKeys, InvertingAFullyMarkedDatasetRemovesEveryMarkAndRow)
{
    TSelectedRecord *marks = make();
    marks->SelectAllRec();
    ASSERT_EQ(markRows(marks->Handle()).size(), 10u);
    data.SetRecNo(7);
    marks->SelectInverse();
    EXPECT_TRUE(marks->BufferRec().isEmpty());
    EXPECT_TRUE(markRows(marks->Handle()).empty());
    EXPECT_EQ(data.RecNo(), 7);
    EXPECT_FALSE(data.ControlsDisabled());

    // With GotoNextRec off, key 77 has no record, so inverting keeps it and appends 1..10 after
    // it.
    marks->SetGotoNextRec(false);
    marks->SetBufferRec({"77"});
    marks->SelectInverse();
    EXPECT_EQ(marks->BufferRec(), QStringList({"77"}) + keys(1, 10)) << "a mark whose record the dataset lacks stays";
}

TEST_F(SelectedRecordKeys, TheSumOverMarkedRecordsCountsTextsThatAreNoAmountAsZero)
{
    const QLocale before;
    // The default locale is switched to C and put back at the end, so decimal text is read with a
    // dot.
    QLocale::setDefault(QLocale::c());
    TSelectedRecord *marks = make();
    data.SetRecNo(6);
    marks->SetBufferRec({"1", "3"});
    // Units are ten-thousandths: 10.25 gives 102500 and "abc" adds zero; then 10.25 + 2.5 + 4 =
    // 16.75 gives 167500, and tovar 11 + 14 with the null as zero gives 250000.
    EXPECT_EQ(marks->GetSumma("amount"), TCurrency::FromUnits(102500)) << "10.25 and abc";
    EXPECT_EQ(data.RecNo(), 6);
    marks->SetBufferRec({"1", "2", "4"});
    EXPECT_EQ(marks->GetSumma("amount"), TCurrency::FromUnits(167500));
    EXPECT_EQ(marks->GetSumma("tovar"), TCurrency::FromUnits(250000)) << "11 + null + 14";
    // An unknown field or an empty list sums to a default TCurrency.
    EXPECT_EQ(marks->GetSumma("no_such_field"), TCurrency());
    marks->SetBufferRec({});
    EXPECT_EQ(marks->GetSumma("amount"), TCurrency());
    QLocale::setDefault(before);
}

TEST_F(SelectedRecordKeys, CopyingPutsATitleLineAndOneLinePerMarkedKeyOnTheClipboard)
{
    // The amount column with its fourth part set to hidden gets neither title nor cell in the
    // copy.
    grid->SetColumnList("field_key | A\nname | B\namount | C | | hidden");
    TSelectedRecord *marks = make();
    // Keys are copied in list order, not dataset order; 77 has no record and gives a line with
    // only the carriage return.
    marks->SetBufferRec({"4", "1", "77", "3"});
    data.SetRecNo(6);
    marks->CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "A\tB\t\r4\tЗапад\t\r1\tСевер\t\r\r3\tВосток\t\r")
        << "a key whose record is not found gives an empty line";
    EXPECT_EQ(data.RecNo(), 6);
    EXPECT_FALSE(data.ControlsDisabled());
    EXPECT_EQ(marks->StatusPanel()->text(), "Копируем в буфер");

    marks->SetBufferRec({"77", "1"});
    marks->CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "A\tB\t\r\r1\tСевер\t\r")
        << "the titles also when the first key's record is not found";
}

TEST_F(SelectedRecordKeys, CopyingLeavesTheClipboardAloneWithNothingMarkedOrAColumnWithoutField)
{
    // A column whose field the dataset lacks.
    grid->SetColumnList("field_key | A\nno_such_field | X");
    TSelectedRecord *marks = make();
    QApplication::clipboard()->setText("before");
    // Nothing marked: the copy returns without touching the clipboard.
    marks->CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    marks->SetBufferRec({"1"});
    data.SetRecNo(3);
    // With a mark, the missing field throws EDbError before the clipboard is written, and the
    // cursor and controls are still restored.
    EXPECT_THROW(marks->CopyToClipboard(), EDbError);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_FALSE(data.ControlsDisabled());
    EXPECT_EQ(data.RecNo(), 3);
}

TEST_F(SelectedRecordKeys, TheAnalysisPanelOnlySaysSoWhenNothingIsMarked)
{
    // Built with tovar in the goods position; GetAnalizPanel does nothing unless its sender is the
    // grid.
    auto *marks = new TSelectedRecord(&form, grid, "field_key", "name", 255, "", "tovar");
    marks->GetAnalizPanel(&form);
    EXPECT_TRUE(marks->StatusPanel()->isHidden()) << "the sender is no grid";
    marks->GetAnalizPanel(grid);
    // With nothing marked the panel shows the not-marked warning; OnTmer then hides it, and with a
    // mark the panel stays hidden.
    EXPECT_EQ(marks->StatusPanel()->text(), "Не отмечено ни одной записи!");
    marks->OnTmer();
    marks->SetBufferRec({"1"});
    marks->GetAnalizPanel(grid);
    EXPECT_TRUE(marks->StatusPanel()->isHidden());
    EXPECT_EQ(marks->deleteAllSelRecord("z_selrecs", "fkbd", true, true), "");
}

} // namespace

TEST_F(SelectedRecordKeys, TheSumOfNumericAmountsIsExactAndTheCopyKeepsTheirDecimals)
{
    data.Close();
    // Exact numeric(18,2) amounts: 9876543210987.65 for key 1, 0.35 for key 2 and 1000000 for the
    // rest.
    data.SetSelectSQL({"select field_key, cast(case field_key when 1 then 9876543210987.65 when 2 then 0.35"
                       " else 1000000 end as numeric(18,2)) as amount from sel_rows order by field_key"});
    data.Open();
    grid->SetColumnList("amount | Сумма");
    TSelectedRecord *marks = make();
    marks->SetBufferRec({"1", "2", "3"});
    // 9876543210987.65 + 0.35 + 1000000 = 9876544210988.00, times 10000 gives 98765442109880000
    // units, past the integers a double holds exactly.
    EXPECT_EQ(marks->GetSumma("amount"), TCurrency::FromUnits(98765442109880000))
        << "9876543210987.65 + 0.35 + 1000000";
    marks->SetBufferRec({"3", "1"});
    // The copy keeps both decimals of each amount, in the order 3 then 1 of the list.
    marks->CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "Сумма\t\r1000000.00\t\r9876543210987.65\t\r");
}

TEST(CurrencyText, DecimalTextsAreTakenDigitByDigitAndRoundedToFourDecimals)
{
    // Each text maps to its units in ten-thousandths, or to nullopt when rejected.
    struct Case {
        const char *text;
        std::optional<qint64> units;
    };
    // 12.34565 rounds up at the fifth decimal and 12.34564 down; a sign, outer spaces or a missing
    // integer or fraction part are accepted, while an exponent, a comma, a second dot or a lone
    // sign are not; 922337203685477.5807 is exactly INT64_MAX units and 922337203685478 overflows.
    const Case cases[] = {
        {"1000000.00", 10000000000},
        {"-0.05", -500},
        {"12.34565", 123457},
        {"12.34564", 123456},
        {"+7", 70000},
        {" 3.5 ", 35000},
        {".25", 2500},
        {"5.", 50000},
        {"1e6", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.2.3", std::nullopt},
        {"12,5", std::nullopt},
        {"922337203685477.5807", 9223372036854775807},
        {"922337203685478", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto amount = TCurrency::FromDecimalText(QString::fromLatin1(c.text));
        // ASSERT so that *c.units is only read when both sides hold a value.
        ASSERT_EQ(amount.has_value(), c.units.has_value());
        if (amount) {
            EXPECT_EQ(amount->Units(), *c.units);
        }
    }
}
