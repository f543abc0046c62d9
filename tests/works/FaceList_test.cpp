/*
 * Tests the persons list TFrmFace: its layout, how it re-reads bd_face each time it is activated,
 * how F3, F4, F8 and the tool buttons drive the editor and the delete question, and how the
 * marking component selrec_telo takes Insert, the keypad keys, typed letters and the copy keys.
 * Each test starts from the three persons with keys 1 to 3 added in SetUp. The editor is driven
 * through onEditor callbacks, questions go through the scripted dialogs, and database effects are
 * checked with committedPersons() and the observer connection. OtherUser opens a second connection
 * whose open transaction holds rows locked, so that a delete or a mark write meets a conflict.
 */
#include "FaceTestSupport.h"

#include "Colors.h"
#include "PaintedCell.h"
#include "TDataGrid.h"
#include "TDbDataSet.h"
#include "TDbDatabase.h"
#include "TDbQuery.h"
#include "TDbTransaction.h"
#include "TSelectedRecord.h"
#include "datam.h"
#include "editface.h"
#include "face.h"
#include "main.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

class FaceList : public FaceSuite {
protected:
    void SetUp() override
    {
        // Rows 0 to 2 carry keys 1 to 3 in this order, so SetRecNo(n), which is 1-based here,
        // makes key n current.
        addPersons({{1, "Иванов Иван", "11-11", "ivanov@example.org", "", {}},
                    {2, "Петров Пётр", "22-22", "", "", {}},
                    {3, "Сидоров Сидор", "", "", "", {}}});
    }

    // A new list, shown and activated as its opener shows it.
    TFrmFace &open()
    {
        // Assigning to the unique_ptr destroys any list opened earlier. The grid takes the focus
        // so that key() events reach it first.
        list = std::make_unique<TFrmFace>();
        showActive(*list);
        grid()->setFocus();
        return *list;
    }
    TDataGrid *grid() { return list->GridFace(); }
    TDbDataSet &qFace() { return *list->qFace; }
    // Reads the names in the dataset's row order, not in the grid's on-screen order.
    QStringList listedNames()
    {
        QStringList names;
        for (int row = 0; row < qFace().RowCount(); ++row)
            names << qFace().Value(row, qFace().FieldIndex("name")).toString();
        return names;
    }
    int currentKey() { return qFace().FieldByName("field_key").AsInteger(); }
    void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(grid(), Qt::Key(qtKey), modifiers);
    }
    // The background the grid would give a row.
    QColor background(int row)
    {
        TGridCellParams params;
        params.Row = TGridRow(&qFace(), row);
        params.Background = Qt::white;
        list->GridFaceGetCellParams(grid()->Columns()[0], params);
        return params.Background;
    }

    // Another user's connection and transaction, left open so that the rows it writes stay
    // locked until the test rolls it back.
    struct OtherUser {
        TDbDatabase db;
        // The transaction that exec starts through qoStartTransaction. It is never committed here,
        // so the rows it writes stay locked until the test calls Rollback.
        TDbTransaction holding;
        explicit OtherUser(const testdb::FreshDatabase &database)
        {
            db.SetDBName(database.connectionString());
            db.ConnectParams().UserName = QStringLiteral("SYSDBA");
            db.ConnectParams().Password = testdb::sysdbaPassword();
            db.Open();
            holding.SetDefaultDatabase(&db);
        }
        void exec(const QString &sql, const QVariantList &params)
        {
            TDbQuery q;
            q.SetDatabase(&db);
            q.SetTransaction(&holding);
            q.SetOptions(qoStartTransaction);
            q.SetSQL(sql);
            q.ExecQuery(params);
        }
    };

    std::unique_ptr<TFrmFace> list;
};

TEST_F(FaceList, LaysOutTheToolBarTheShortcutsAndTheGrid)
{
    open();
    EXPECT_EQ(list->objectName(), "FrmFace");
    EXPECT_EQ(list->windowTitle(), "Сотрудники");
    EXPECT_EQ(list->size(), QSize(603, 550));

    struct Button {
        const char *name;
        const char *caption;
        const char *hint;
        int image;
    };
    const Button buttons[] = {{"TBAdd", "    Создать    ", "Создать лицо", 1},
                              {"TBdel", "Удалить", "Удалить лицо", 94},
                              {"TBRedo", "Изменить", "Редактировать", 101}};
    for (const Button &b : buttons) {
        SCOPED_TRACE(b.name);
        auto *button = list->findChild<QToolButton *>(QLatin1String(b.name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), b.caption);
        EXPECT_EQ(button->toolTip(), b.hint);
        EXPECT_EQ(button->property("imageIndex").toInt(), b.image);
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_GE(button->width(), 74);
        EXPECT_GE(button->height(), 36);
        // A button narrower than its size hint would cut off its caption.
        EXPECT_GE(button->width(), button->sizeHint().width()) << "the caption is shown whole";
    }
    for (auto [name, shortcut] : {std::pair{"f3", "F3"}, std::pair{"f4", "F4"}, std::pair{"f8", "F8"}}) {
        auto *action = list->findChild<QAction *>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->shortcut(), QKeySequence(QLatin1String(shortcut)));
        EXPECT_TRUE(list->actions().contains(action)) << name;
    }

    TGridColumns &columns = grid()->Columns();
    ASSERT_EQ(columns.Count(), 3);
    EXPECT_EQ(columns[0]->FieldName(), "NAME");
    EXPECT_EQ(columns[0]->Title.Caption(), "Имя");
    EXPECT_TRUE(columns[0]->Visible());
    EXPECT_TRUE(columns[0]->Title.TitleButton());
    EXPECT_EQ(columns[0]->Width(), 459);
    EXPECT_EQ(columns[1]->FieldName(), "PHONE");
    EXPECT_EQ(columns[1]->Title.Caption(), "Телефон");
    EXPECT_EQ(columns[1]->Title.Hint(), "Раб.телефон");
    EXPECT_FALSE(columns[1]->Visible());
    EXPECT_EQ(columns[2]->FieldName(), "EMAIL");
    EXPECT_EQ(columns[2]->Title.Caption(), "email");
    EXPECT_FALSE(columns[2]->Visible());
    EXPECT_TRUE(grid()->ReadOnly());
    EXPECT_TRUE(grid()->ShowIndicator());
    EXPECT_TRUE(grid()->IndicatorTitleButton());
    EXPECT_TRUE(grid()->AutoFitColWidths());
    EXPECT_TRUE(grid()->AutoSortMarking());
    EXPECT_FALSE(grid()->IncrementalSearch()) << "typing belongs to the marking component's search";
    EXPECT_TRUE(grid()->FindDialog());
    EXPECT_EQ(grid()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // The marking component must be a child of the list, bound to this grid, and must key on
    // field_key and search by NAME.
    TSelectedRecord *marks = list->selrec_telo;
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->parent(), list.get());
    EXPECT_EQ(marks->DBgrid(), grid());
    EXPECT_TRUE(marks->Enabled());
    EXPECT_EQ(marks->FieldKeyName(), "field_key");
    EXPECT_EQ(marks->FieldSearchName(), "NAME");
}

TEST_F(FaceList, ShowsEveryPersonOnItsFirstActivationAndReReadsOnEveryLaterOne)
{
    open();
    ASSERT_TRUE(qFace().Active());
    EXPECT_EQ(listedNames(), QStringList({"Иванов Иван", "Петров Пётр", "Сидоров Сидор"}));

    // Key 2 is made current so the test can check that the re-read keeps it current.
    qFace().SetRecNo(2);
    addPersons({{4, "Кузнецов", "", "", "", {}}});
    observer.exec("update bd_face set name = 'Петров П.' where field_key = 2");
    // Activating another window and then the list again triggers the re-read. Both the added
    // person and the observer's update must show, and key 2 must still be current.
    QWidget elsewhere;
    showActive(elsewhere);
    showActive(*list);

    EXPECT_EQ(listedNames(), QStringList({"Иванов Иван", "Петров П.", "Сидоров Сидор", "Кузнецов"}));
    EXPECT_EQ(currentKey(), 2) << "the re-read keeps the current person";
}

TEST_F(FaceList, F4OpensTheEditorForANewPersonAndTheListShowsItOnceTheEditorCloses)
{
    open();
    const qint64 before = generatorValue();
    // Registered before the F4 press that opens the editor. It types a name and saves.
    onEditor([](Tfrmeditface &editor) {
        EXPECT_EQ(editor.windowTitle(), "Новый");
        EXPECT_EQ(edit_face_key, 0);
        typeInto(editor.findChild<QLineEdit *>("edName"), QStringLiteral("Кузнецов"));
        editor.btnokClick();
    });
    key(Qt::Key_F4);

    EXPECT_TRUE(seam.dialogs.Errors().isEmpty()) << seam.dialogs.Errors().join('\n').toStdString();
    const auto rows = committedPersons();
    ASSERT_EQ(rows.size(), 4u);
    // The new person takes key before + 1 and is the fourth committed row.
    EXPECT_EQ(rows[3].key, before + 1);
    EXPECT_EQ(rows[3].name, "Кузнецов");
    // Waits for the list to be active again, because the list re-reads only on activation.
    EXPECT_TRUE(QTest::qWaitForWindowActive(list.get()));
    EXPECT_TRUE(listedNames().contains("Кузнецов")) << "the list re-reads itself when it is active again";
}

TEST_F(FaceList, F3TheEditButtonAndADoubleClickEditTheCurrentPerson)
{
    open();
    struct Trigger {
        const char *name;
        std::function<void()> fire;
    };
    const Trigger triggers[] = {
        {"F3", [this] { key(Qt::Key_F3); }},
        {"the button", [this] { list->findChild<QToolButton *>("TBRedo")->click(); }},
        {"a double click",
         [this] {
             const QRect cell = grid()->visualRect(grid()->model()->index(qFace().CurrentRow(), 0));
             QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
         }},
    };
    // n gives each trigger its own phone (33-01, 33-02, 33-03), so each save is a real change.
    int n = 0;
    for (const Trigger &t : triggers) {
        SCOPED_TRACE(t.name);
        // Key 2 is made current again before each trigger, so each one edits the same person.
        qFace().SetRecNo(2);
        const QString phone = QStringLiteral("33-0%1").arg(++n);
        onEditor([phone](Tfrmeditface &editor) {
            EXPECT_EQ(edit_face_key, 2);
            EXPECT_EQ(editor.windowTitle(), "Петров Пётр");
            typeInto(editor.findChild<QLineEdit *>("edPhone"), phone);
            editor.btnokClick();
        });
        t.fire();
        EXPECT_TRUE(seam.dialogs.Errors().isEmpty());
        EXPECT_EQ(committedPersons()[1].phone, phone);
        ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
        EXPECT_EQ(qFace().FieldByName("phone").AsString(), phone) << "re-read, on the same person";
    }
}

TEST_F(FaceList, ClosingTheEditorWithoutSavingChangesNothingButTheListIsReadAgain)
{
    open();
    qFace().SetRecNo(1);
    // The change is made outside the editor. Seeing it after Cancel proves that the list re-read
    // even though nothing was saved.
    observer.exec("update bd_face set email = 'new@example.org' where field_key = 1");
    onEditor([](Tfrmeditface &editor) {
        typeInto(editor.findChild<QLineEdit *>("edName"), QStringLiteral("Другой"));
        editor.btncancelClick();
    });
    key(Qt::Key_F3);
    EXPECT_EQ(committedPersons()[0].name, "Иванов Иван");
    ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
    EXPECT_EQ(qFace().FieldByName("email").AsString(), "new@example.org");
}

TEST_F(FaceList, WithAnEmptyListEditAndDeleteDoNothingWhileNewStillOpensTheEditor)
{
    // With no rows, F3, F8, the edit and delete buttons and a double click open no editor and ask
    // nothing; the global frmeditface stays null.
    observer.exec("delete from bd_face");
    open();
    ASSERT_TRUE(qFace().IsEmpty());
    key(Qt::Key_F3);
    key(Qt::Key_F8);
    list->findChild<QToolButton *>("TBRedo")->click();
    list->findChild<QToolButton *>("TBdel")->click();
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(frmeditface, nullptr);
    EXPECT_TRUE(seam.dialogs.Calls().empty()) << "no question and no message";

    for (const char *how : {"F4", "the button"}) {
        SCOPED_TRACE(how);
        bool opened = false;
        onEditor([&opened](Tfrmeditface &editor) {
            opened = true;
            EXPECT_EQ(editor.windowTitle(), "Новый");
            editor.btncancelClick();
        });
        // Both F4 and the TBAdd button must open the editor for a new person.
        if (QLatin1String(how) == QLatin1String("F4"))
            key(Qt::Key_F4);
        else
            list->findChild<QToolButton *>("TBAdd")->click();
        EXPECT_TRUE(opened);
        ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
    }
    EXPECT_TRUE(committedPersons().empty());
}

TEST_F(FaceList, F8AsksAndDeletesTheCurrentPersonOnlyOnYes)
{
    open();
    qFace().SetRecNo(2);
    // Answered No: exactly one Yes/No confirmation is recorded, with Yes as the default, nothing
    // is deleted and no cached update is left pending.
    seam.dialogs.AnswerAsk(mrNo);
    key(Qt::Key_F8);
    ASSERT_EQ(seam.dialogs.Calls().size(), 1u);
    const auto &question = seam.dialogs.Calls()[0];
    EXPECT_EQ(question.kind, TScriptedDialogs::ckQuestion);
    EXPECT_EQ(question.type, mtConfirmation);
    EXPECT_EQ(question.text, "Удалить ответственное лицо?");
    EXPECT_EQ(question.buttons, (std::vector<int>{mrYes, mrNo}));
    EXPECT_EQ(question.defaultButton, mrYes);
    EXPECT_EQ(committedPersons().size(), 3u);
    EXPECT_EQ(qFace().RowCount(), 3);
    EXPECT_FALSE(qFace().UpdatesPending());

    seam.dialogs.AnswerAsk(mrYes);
    // The delete button with a Yes answer removes key 2 and leaves keys 1 and 3.
    list->findChild<QToolButton *>("TBdel")->click();
    EXPECT_TRUE(seam.dialogs.Errors().isEmpty());
    const auto rows = committedPersons();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key, 1);
    EXPECT_EQ(rows[1].key, 3);
    EXPECT_EQ(listedNames(), QStringList({"Иванов Иван", "Сидоров Сидор"}));
}

TEST_F(FaceList, ADeleteTheServerRefusesIsShownAndThePersonStaysListed)
{
    open();
    qFace().SetRecNo(2);
    // Another user holds the row in an open transaction: the delete meets a lock conflict.
    OtherUser other(*database);
    other.exec(QStringLiteral("update bd_face set phone = 'held' where field_key = ?"), {2});

    seam.dialogs.AnswerAsk(mrYes);
    key(Qt::Key_F8);
    // Rolled back only after the key press, so the row was locked while the delete ran.
    other.holding.Rollback();

    EXPECT_EQ(seam.dialogs.Errors().size(), 1);
    EXPECT_EQ(committedPersons().size(), 3u);
    QStringList names = listedNames();
    // Sorted so the check does not depend on the row order after the failed delete.
    names.sort();
    EXPECT_EQ(names, QStringList({"Иванов Иван", "Петров Пётр", "Сидоров Сидор"}));
    EXPECT_FALSE(qFace().UpdatesPending()) << "the refused delete is not left to a later apply";
}

TEST_F(FaceList, MarkingKeysReachTheComponentAndMarkedRowsGetTheirColour)
{
    open();
    std::vector<int> seen;
    // Records each key the grid's OnKeyDown handler sees, to show which keys could reach the
    // marking component.
    QObject::connect(grid(), &TDataGrid::OnKeyDown, grid(), [&seen](int &k, TShiftState) { seen.push_back(k); });
    TSelectedRecord &marks = *list->selrec_telo;

    qFace().SetRecNo(1);
    key(Qt::Key_Insert); // marks and moves on
    key(Qt::Key_Insert);
    // Starting on key 1, two presses of Insert mark keys 1 and 2. The marks appear both in the
    // component's buffer and in z_selrecs under the form's handle.
    EXPECT_EQ(marks.BufferRec(), QStringList({"1", "2"}));
    EXPECT_EQ(observer.column("select fkbd from z_selrecs where frmhandle = ? order by fkbd", {marks.Handle()}),
              QVariantList({"1", "2"}));
    EXPECT_EQ(background(0), ColorFromBGR(MarkedRowColor));
    EXPECT_EQ(background(1), ColorFromBGR(MarkedRowColor));
    EXPECT_EQ(background(2), QColor(Qt::white));

    key(Qt::Key_Minus, Qt::KeypadModifier); // unmark all
    EXPECT_TRUE(marks.BufferRec().isEmpty());
    EXPECT_EQ(background(0), QColor(Qt::white));

    // The window's own keys never reach the grid's handler, so never the component.
    seam.dialogs.AnswerAsk(mrNo);
    // F8 is answered No, and the editors opened by F4 and F3 are cancelled, so each key runs its
    // action and the list stays open.
    key(Qt::Key_F8);
    onEditor([](Tfrmeditface &editor) { editor.btncancelClick(); });
    key(Qt::Key_F4);
    ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
    onEditor([](Tfrmeditface &editor) { editor.btncancelClick(); });
    key(Qt::Key_F3);
    ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
    grid()->setFocus();
    key(Qt::Key_Escape);
    // None of the window's own keys reach the handler, while Insert was seen exactly twice, once
    // for each of the two marks above.
    for (int k : {vk::F3, vk::F4, vk::F8, vk::Escape})
        EXPECT_EQ(std::count(seen.begin(), seen.end(), k), 0) << k;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), vk::Insert), 2);
}

// Every state a person's row can be in, as the current row and as another row, read back
// from the pixels of the list: the name and the search's letters on the current row read at
// 4.5:1 at least, and a marked current row still shows its mark. Other rows keep the marked
// colour and the search colour as they are (the red letters read at 4.0:1 on white).
TEST_F(FaceList, MarksAndTheSearchStayVisibleAndReadableOnTheCurrentRow)
{
    open();
    qFace().SetRecNo(1);
    key(Qt::Key_Insert); // Иванов and Петров marked
    key(Qt::Key_Insert);
    // A key code of 0 carrying the text "С" puts that letter in the component's search, which
    // makes key 3 current.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("С"));
    QApplication::sendEvent(grid(), &press);
    ASSERT_EQ(currentKey(), 3);
    // The active Base colour of the palette is the background of an unmarked, non-current row.
    const QColor white = grid()->palette().color(QPalette::Active, QPalette::Base);
    const QColor marked = ColorFromBGR(MarkedRowColor);
    const QColor red(255, 0, 0);
    // Moves the cell from viewport to grid coordinates, because the image is grabbed from the
    // whole grid widget.
    auto cellOf = [&](int row) {
        const QRect cell = grid()->visualRect(grid()->model()->index(row, 0));
        return QRect(grid()->viewport()->mapTo(grid(), cell.topLeft()), cell.size());
    };
    const QFontMetrics metrics(grid()->viewport()->font());
    for (int current = 0; current < 3; ++current) {
        // SetRecNo is 1-based, so each row in turn becomes current.
        qFace().SetRecNo(current + 1);
        ASSERT_EQ(list->selrec_telo->SearchBuffer(), QStringLiteral("С"));
        // Lets the grid repaint before it is grabbed.
        QApplication::processEvents();
        const QImage image = grid()->grab().toImage();
        for (int row = 0; row < 3; ++row) {
            // Rows 0 and 1 (keys 1 and 2) were marked above; row 2 is not.
            const bool isMarked = row < 2;
            SCOPED_TRACE(std::string(isMarked ? "marked" : "not marked") + (row == current ? ", current" : ""));
            const QColor own = isMarked ? marked : white;
            const QRect cell = cellOf(row);
            const QString name = qFace().Value(row, qFace().FieldIndex("name")).toString();
            // The search buffer holds one letter, so the red letters end at the advance of the
            // name's first character. The rest area starts two pixels past that point. The ground
            // is sampled one pixel inside the left edge and three pixels from the right edge, and
            // the row's own colour is ignored so that it is not taken for ink.
            const int lettersEnd = cell.left() + 1 + metrics.horizontalAdvance(name.left(1));
            const PaintedText letters = ReadPaintedText(
                image, QRect(QPoint(cell.left() + 2, cell.top() + 1), QPoint(lettersEnd, cell.bottom() - 1)),
                QPoint(cell.left() + 1, cell.center().y()), {own});
            const PaintedText rest = ReadPaintedText(
                image, QRect(QPoint(lettersEnd + 2, cell.top() + 1), QPoint(cell.right() - 2, cell.bottom() - 1)),
                QPoint(cell.right() - 3, cell.center().y()), {own});
            ASSERT_GT(letters.inkPixels, 0);
            ASSERT_GT(rest.inkPixels, 0);
            // NearColour allows 16 per channel, because smoothing seldom leaves a pixel of exactly
            // the letter's colour.
            EXPECT_TRUE(NearColour(letters.ink, red))
                << "the search's letters keep their colour, not " << letters.ink.name().toStdString();
            // A row that is not current must keep its own background under both areas.
            if (row != current) {
                EXPECT_EQ(rest.ground, own);
                EXPECT_EQ(letters.ground, own);
                continue;
            }
            EXPECT_GE(letters.contrast, 4.5)
                << letters.ink.name().toStdString() << " on " << letters.ground.name().toStdString();
            EXPECT_GE(rest.contrast, 4.5)
                << rest.ink.name().toStdString() << " on " << rest.ground.name().toStdString();
            // The current row's ground must stand apart from both the white and the marked
            // background by at least 3:1.
            EXPECT_GE(WcagContrast(rest.ground, white), 3.0) << "the current row stands out";
            EXPECT_GE(WcagContrast(rest.ground, marked), 3.0);
            // Bands CurrentRowBand pixels high along the top and bottom edges of the cell.
            const QRect top(cell.left(), cell.top(), cell.width(), CurrentRowBand);
            const QRect bottom(cell.left(), cell.bottom() - CurrentRowBand + 1, cell.width(), CurrentRowBand);
            if (isMarked) {
                // A marked current row must fill both bands with the marked colour alone, so the
                // count must equal 2 × width × CurrentRowBand.
                EXPECT_EQ(CountPixels(image, top, marked) + CountPixels(image, bottom, marked),
                          top.width() * 2 * CurrentRowBand)
                    << "a band of the marked colour, clear of text";
            } else {
                EXPECT_EQ(CountPixels(image, top, marked), 0);
            }
        }
    }
}

TEST_F(FaceList, AFailingMarkingKeyIsDroppedWithoutAMessage)
{
    open();
    // Mark-all writes the first person's mark where another user holds the same mark row.
    OtherUser other(*database);
    other.exec(QStringLiteral("insert into z_selrecs (frmhandle, fkbd) values (?, '1')"),
               {list->selrec_telo->Handle()});

    // Keypad Plus marks every row. Writing key 1's mark meets the row held by the other
    // transaction, and the failure must show no dialog and leave the list open with all three
    // rows.
    key(Qt::Key_Plus, Qt::KeypadModifier);
    other.holding.Rollback();

    EXPECT_TRUE(seam.dialogs.Calls().empty());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(qFace().RowCount(), 3);
}

TEST_F(FaceList, TypedLettersSearchByName)
{
    struct Case {
        const char *name;
        int qtKey; // what the keyboard reports; 0 for a key the platform numbers not
        QString text;
        int expectedKey;
    };
    // Key_G carrying "П" has a key code that differs from its text; the search goes by the text
    // and finds key 2.
    const Case cases[] = {
        {"a letter on a lettered key", Qt::Key_G, QStringLiteral("П"), 2},
        {"a letter of a key without a number of its own", 0, QStringLiteral("С"), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list for each case, so the search buffer starts empty.
        open();
        QKeyEvent press(QEvent::KeyPress, c.qtKey, Qt::NoModifier, c.text);
        QApplication::sendEvent(grid(), &press);
        EXPECT_EQ(list->selrec_telo->SearchBuffer(), c.text);
        EXPECT_EQ(currentKey(), c.expectedKey);
    }
}

TEST_F(FaceList, EnterNeitherEditsNorClosesWhileEscClosesTheList)
{
    open();
    // Return opens no editor and does not close the list. Escape hides the list without any
    // dialog.
    key(Qt::Key_Return);
    EXPECT_EQ(frmeditface, nullptr);
    EXPECT_TRUE(list->isVisible());

    key(Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(seam.dialogs.Calls().empty());
}

TEST_F(FaceList, TheMainWindowOpensANewModalListEachTimeWithNoMarksAndTheFirstRowCurrent)
{
    Tfrmmain main;
    // Makes NsotrudClick open the list through ShowPersonsList. The hook is reset at the end so
    // that later tests do not inherit it.
    Tfrmmain::OpenPersonsList = &ShowPersonsList;
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        bool shown = false;
        // A zero-delay timer runs inside the modal loop that NsotrudClick enters. It checks the
        // list, marks one row and closes the list with Escape. The second opening must show no
        // marks left over from the first.
        QTimer::singleShot(0, [&] {
            ASSERT_NE(FrmFace, nullptr);
            shown = true;
            EXPECT_TRUE(FrmFace->isModal());
            EXPECT_EQ(FrmFace->parentWidget(), &main);
            ASSERT_TRUE(QTest::qWaitForWindowActive(FrmFace));
            EXPECT_EQ(FrmFace->qFace->RowCount(), 3);
            EXPECT_EQ(FrmFace->qFace->RecNo(), 1);
            EXPECT_TRUE(FrmFace->selrec_telo->BufferRec().isEmpty());
            QTest::keyClick(FrmFace->GridFace(), Qt::Key_Insert);
            QTest::keyClick(FrmFace->GridFace(), Qt::Key_Down);
            EXPECT_EQ(FrmFace->selrec_telo->BufferRec().size(), 1);
            QTest::keyClick(FrmFace->GridFace(), Qt::Key_Escape);
        });
        main.NsotrudClick();
        EXPECT_TRUE(shown);
        // After the list closes, the global FrmFace must be null again.
        EXPECT_EQ(FrmFace, nullptr) << "the closed list is freed";
    }
    Tfrmmain::OpenPersonsList = nullptr;
}

} // namespace

TEST_F(FaceList, CopyKeysPutTheMarkedPersonsOnTheClipboardAndTheCurrentCellWithoutMarks)
{
    open();
    qFace().SetRecNo(3);
    QApplication::clipboard()->setText("before");
    key(Qt::Key_C, Qt::ControlModifier);
    // With nothing marked, Ctrl+C copies only the current cell's text.
    EXPECT_EQ(QApplication::clipboard()->text(), "Сидоров Сидор") << "nothing marked: the grid copies its cell";

    qFace().SetRecNo(1);
    key(Qt::Key_Insert);
    qFace().SetRecNo(3);
    key(Qt::Key_Insert);
    qFace().SetRecNo(2);
    QApplication::clipboard()->setText("before");
    key(Qt::Key_C, Qt::ControlModifier);
    // With keys 1 and 3 marked, the copy is the title "Имя" followed by each marked person in mark
    // order, each line ending in a tab and a CR. The current row (key 2) is left out, and Ctrl+C
    // adds no mark.
    EXPECT_EQ(QApplication::clipboard()->text(), "Имя\t\rИванов Иван\t\rСидоров Сидор\t\r");
    EXPECT_EQ(list->selrec_telo->BufferRec(), QStringList({"1", "3"})) << "Ctrl+C marks nothing";
    EXPECT_EQ(currentKey(), 2);

    // Insert marks with any modifiers; as the other copy key, Ctrl+Insert then copies.
    QApplication::clipboard()->setText("before");
    // Insert with Ctrl still marks key 2, appending "2" to the buffer. The copy that follows then
    // ends with that person.
    key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(list->selrec_telo->BufferRec(), QStringList({"1", "3", "2"}));
    EXPECT_EQ(QApplication::clipboard()->text(), "Имя\t\rИванов Иван\t\rСидоров Сидор\t\rПетров Пётр\t\r");
}

TEST_F(FaceList, TypingIsTheMarkingComponentsSearchAloneTheGridsOwnStaysOff)
{
    open();
    qFace().SetRecNo(3);
    for (const QString &letter : {QStringLiteral("П"), QStringLiteral("е")}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, letter);
        QApplication::sendEvent(grid(), &press);
    }
    EXPECT_EQ(list->selrec_telo->SearchBuffer(), "Пе");
    EXPECT_EQ(currentKey(), 2);
    // The grid's own incremental search stays off, so its search text stays empty while the
    // component's search moves the cursor.
    EXPECT_TRUE(grid()->IncrementalSearchText().isEmpty());
    // A letter the component finds nowhere leaves the cursor where the component left it.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("я"));
    QApplication::sendEvent(grid(), &press);
    // "я" matches no name, and key 2 stays current.
    EXPECT_EQ(currentKey(), 2);
    EXPECT_TRUE(grid()->IncrementalSearchText().isEmpty());
}
