/*
 * Tests the data-aware bindings between Qt controls and TDbDataSet through TDataSource. Bind and
 * BindLookup attach a control to a field, BindChildren does it from the controls' dynamic
 * properties, and fieldvalues::FromText turns typed text into a field's type. The suite fills one
 * fresh database once. Each test gets its own connection and two datasets over it: faces (bd_face)
 * and works (bd_version_history), both ordered by field_key. Typed text reaches the field on
 * Return, on focus loss or through UpdateRecord, while clicks, picks and spin steps write at once.
 * Conversion errors go to the scripted error display. TearDown closes both datasets and rolls back
 * any open write transaction.
 */
#include "DataBindings.h"
#include "DbTestSupport.h"
#include "FieldValues.h"
#include "ScriptedDialogs.h"
#include "TDataSource.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

class DataBindings : public FreshDatabaseSuite {
protected:
    static void SetUpTestSuite()
    {
        // The base creates the fresh database; the rows below are then committed once for every
        // test of the suite.
        FreshDatabaseSuite::SetUpTestSuite();
        // Face 2 has a NULL phone. Work 1 has values everywhere. Work 2 has peredano 0 and NULLs.
        // Work 3 has NULL peredano and priority, and fk_developer 99, which no face has.
        fresh->exec(QString::fromUtf8(
            "insert into bd_face (field_key, name, phone) values (1, 'Борис', '101');\n"
            "insert into bd_face (field_key, name, phone) values (2, 'Анна', null);\n"
            "insert into bd_face (field_key, name, phone) values (3, 'Вера', '103');\n"
            "insert into bd_version_history (field_key, peredano, priority, fk_developer, tech_text, plan_time, "
            "cnt_back, modul_name) values (1, 1, 4, 2, 'первая строка', 1.5, 2, 'core');\n"
            "insert into bd_version_history (field_key, peredano, priority, fk_developer, tech_text, plan_time, "
            "cnt_back, modul_name) values (2, 0, 1, null, null, null, null, 'misc');\n"
            "insert into bd_version_history (field_key, peredano, priority, fk_developer, tech_text, plan_time, "
            "cnt_back, modul_name) values (3, null, null, 99, null, 0.5, 0, null);\n"
            "commit;\n"));
    }

    void SetUp() override
    {
        // A new connection per test over the shared database.
        conn = std::make_unique<TestConnection>(*fresh);
        prepare(faces, "bd_face", "select * from bd_face order by field_key");
        prepare(works, "bd_version_history", "select * from bd_version_history order by field_key");
    }
    void TearDown() override
    {
        faces.Close();
        // Both datasets are closed before the write transaction is rolled back, so posted but
        // uncommitted edits of one test do not reach the next.
        works.Close();
        if (conn->writeTr.Active())
            conn->writeTr.Rollback();
    }

    void prepare(TDbDataSet &ds, const QString &table, const QString &select)
    {
        ds.SetDatabase(&conn->db);
        // Reads go through readTr and posts through writeTr.
        ds.SetTransaction(&conn->readTr);
        ds.SetUpdateTransaction(&conn->writeTr);
        ds.SetSelectSQL({select});
        ds.AutoUpdateOptions().UpdateTableName = table;
        ds.AutoUpdateOptions().KeyFields = "field_key";
        // Only modified fields are written on post, so an untouched NULL field stays as it was.
        ds.AutoUpdateOptions().UpdateOnlyModifiedFields = true;
    }

    // Key presses carrying the text, Cyrillic included (QTest::keyClicks takes ASCII only).
    static void keyText(QWidget *w, const QString &text)
    {
        for (QChar ch : text) {
            // A newline is sent as the Return key with no text. Every other character is sent as
            // key 0 carrying the character as text, which the edit inserts.
            const int key = ch == QLatin1Char('\n') ? int(Qt::Key_Return) : 0;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key ? QString() : QString(ch));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, key ? QString() : QString(ch));
            // sendEvent delivers at once, so the control has the text when keyText returns.
            QCoreApplication::sendEvent(w, &press);
            QCoreApplication::sendEvent(w, &release);
        }
    }
    // Types text into a line edit as the user does and ends with Return.
    static void typeInto(QLineEdit &edit, const QString &text, bool finish = true)
    {
        // Selecting all first makes the typed text replace the old value.
        edit.selectAll();
        if (text.isEmpty())
            QTest::keyClick(&edit, Qt::Key_Delete);
        keyText(&edit, text);
        // With finish false, the text is left in the control and not yet written to the field.
        if (finish)
            QTest::keyClick(&edit, Qt::Key_Return);
    }

    // Built in SetUp from the shared database.
    std::unique_ptr<TestConnection> conn;
    TDbDataSet faces, works;
    TScriptedDialogs dialogs;
    // Declared after dialogs, so the installer is destroyed first, before the recorder it
    // installed.
    TDialogsInstaller installer{dialogs};
};

TEST_F(DataBindings, ALineEditShowsTheCurrentRecordAndFollowsCursorMovesCloseAndReopen)
{
    TDataSource ds(&faces);
    QLineEdit name, phone;
    // Field names are matched regardless of letter case ("NAME", "phone").
    Bind(&name, &ds, "NAME");
    Bind(&phone, &ds, "phone");
    EXPECT_TRUE(name.text().isEmpty()) << "no open dataset shows nothing";
    EXPECT_TRUE(name.isReadOnly()) << "no open dataset takes no input";

    faces.Open();
    EXPECT_EQ(name.text(), QString::fromUtf8("Борис"));
    EXPECT_FALSE(name.isReadOnly());
    faces.Next();
    EXPECT_EQ(name.text(), QString::fromUtf8("Анна"));
    EXPECT_EQ(phone.text(), "") << "NULL shows as empty text";
    faces.Last();
    EXPECT_EQ(phone.text(), "103");
    faces.Close();
    EXPECT_EQ(name.text(), "");
    EXPECT_TRUE(name.isReadOnly());
    faces.Open();
    // Reopening shows the first record again.
    EXPECT_EQ(name.text(), QString::fromUtf8("Борис"));
}

TEST_F(DataBindings, TypingPutsTheDatasetIntoEditAndReturnWritesTheFieldThatPostStores)
{
    // With autocommit, Post commits, so the CloseOpen below reads the change back from the
    // database.
    faces.SetAutoCommit(true);
    faces.Open();
    TDataSource ds(&faces);
    QLineEdit name, phone;
    Bind(&name, &ds, "NAME");
    Bind(&phone, &ds, "PHONE");
    faces.Next();

    typeInto(name, QString::fromUtf8("Анна Петровна"), false);
    EXPECT_EQ(faces.State(), dsEdit) << "the first key puts the dataset into edit state";
    // The first key enters edit state, but the field takes the text only on Return.
    EXPECT_EQ(faces.FieldByName("NAME").AsString(), QString::fromUtf8("Анна")) << "not written while typing";
    QTest::keyClick(&name, Qt::Key_Return);
    EXPECT_EQ(faces.FieldByName("NAME").AsString(), QString::fromUtf8("Анна Петровна"));
    EXPECT_TRUE(faces.FieldByName("PHONE").IsNull()) << "an untouched control writes nothing";
    // The untouched PHONE is neither written nor marked modified, so the update leaves its NULL.
    EXPECT_FALSE(faces.FieldByName("PHONE").Modified());

    faces.Post();
    faces.CloseOpen();
    ASSERT_TRUE(faces.Locate("FIELD_KEY", 2));
    EXPECT_EQ(name.text(), QString::fromUtf8("Анна Петровна"));
    EXPECT_TRUE(faces.FieldByName("PHONE").IsNull());

    // The change was committed into the shared database, so the old name is typed back and posted.
    typeInto(name, QString::fromUtf8("Анна")); // the name the other tests expect
    faces.Post();
}

TEST_F(DataBindings, CancelShowsTheStoredValuesAgainAndDropsTextStillBeingTyped)
{
    faces.Open();
    TDataSource ds(&faces);
    QLineEdit name, phone;
    Bind(&name, &ds, "NAME");
    Bind(&phone, &ds, "PHONE");
    typeInto(name, "Written");
    // The phone text is typed but not finished, so it is still pending at the cancel.
    typeInto(phone, "999", false);
    ASSERT_EQ(faces.State(), dsEdit);
    faces.Cancel();
    EXPECT_EQ(name.text(), QString::fromUtf8("Борис"));
    EXPECT_EQ(phone.text(), "101");
    QTest::keyClick(&phone, Qt::Key_Return);
    // Cancel dropped the pending text, so a later Return has nothing to write and the dataset
    // stays in browse state.
    EXPECT_EQ(faces.State(), dsBrowse) << "the dropped text is not written when typing ends";
}

TEST_F(DataBindings, TypedTextIsWrittenWhenTheFocusMovesToAnotherControl)
{
    faces.Open();
    TDataSource ds(&faces);
    QWidget window;
    auto *name = new QLineEdit(&window);
    auto *phone = new QLineEdit(&window);
    Bind(name, &ds, "NAME");
    Bind(phone, &ds, "PHONE");
    window.show();
    window.activateWindow();
    // The window must be active for setFocus to produce real focus-in and focus-out events.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    name->setFocus();
    typeInto(*name, "Typed", false);
    EXPECT_EQ(faces.FieldByName("NAME").AsString(), QString::fromUtf8("Борис"));
    // Moving the focus makes the name edit lose it, and losing it writes the typed text.
    phone->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(faces.FieldByName("NAME").AsString(), "Typed");
    EXPECT_EQ(faces.State(), dsEdit);
    faces.Cancel();
}

TEST_F(DataBindings, UpdateRecordWritesTheTextOfAControlThatStillHasTheFocus)
{
    works.Open();
    TDataSource ds(&works);
    QPlainTextEdit memo;
    QLineEdit count;
    Bind(&memo, &ds, "TECH_TEXT");
    Bind(&count, &ds, "CNT_BACK");
    EXPECT_EQ(memo.toPlainText(), QString::fromUtf8("первая строка"));

    memo.selectAll();
    // The newline goes to the memo as Return, which inserts a line break there.
    keyText(&memo, "two\nlines");
    typeInto(count, "7", false);
    EXPECT_EQ(works.State(), dsEdit);
    // Writes the pending text of both controls, even though neither has lost the focus.
    ds.UpdateRecord();
    EXPECT_EQ(works.FieldByName("TECH_TEXT").AsString(), "two\nlines");
    EXPECT_EQ(works.FieldByName("CNT_BACK").AsVariant(), QVariant(7)) << "text becomes the field's type";

    keyText(&memo, "!");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // The focus-out event is sent directly, so the window need not be shown.
    QCoreApplication::sendEvent(&memo, &out);
    EXPECT_EQ(works.FieldByName("TECH_TEXT").AsString(), "two\nlines!") << "a memo writes when it loses the focus";
}

TEST_F(DataBindings, TextThatIsNoValueOfTheFieldIsReportedAndLeavesTheFieldAsItWas)
{
    works.Open();
    TDataSource ds(&works);
    QLineEdit count, plan;
    Bind(&count, &ds, "CNT_BACK");
    Bind(&plan, &ds, "PLAN_TIME");

    // With the Russian locale, "2,25" reads as 2.25.
    typeInto(plan, "2,25");
    EXPECT_DOUBLE_EQ(works.FieldByName("PLAN_TIME").AsFloat(), 2.25) << "a comma is a decimal separator";
    typeInto(count, "abc");
    // The refusal is shown, not thrown: the field keeps 2 and the edit keeps the text.
    EXPECT_EQ(dialogs.Errors(), QStringList{"'abc' is not a valid integer value"});
    EXPECT_EQ(works.FieldByName("CNT_BACK").AsInteger(), 2);
    EXPECT_EQ(count.text(), "abc") << "the text stays for the user to mend";
    // The refused text is still pending, so UpdateRecord converts it again and throws.
    EXPECT_THROW(ds.UpdateRecord(), EConvertError);
    typeInto(count, "");
    // Empty text writes NULL into a numeric field and clears the pending error.
    EXPECT_TRUE(works.FieldByName("CNT_BACK").IsNull()) << "empty text is NULL for a number";
}

TEST_F(DataBindings, ACheckBoxShowsAndStoresItsCheckedAndUncheckedValues)
{
    works.Open();
    TDataSource ds(&works);
    QCheckBox done;
    Bind(&done, &ds, "PEREDANO");
    struct Case {
        const char *name;
        int key;
        bool checked;
    };
    for (const Case &c :
         {Case{"1 is checked", 1, true}, Case{"0 is unchecked", 2, false}, Case{"NULL is unchecked", 3, false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(works.Locate("FIELD_KEY", c.key));
        EXPECT_EQ(done.isChecked(), c.checked);
    }
    // The cursor is on record 3 (NULL), so the first click stores 1 and the second stores 0.
    done.click();
    EXPECT_EQ(works.State(), dsEdit) << "a click writes at once";
    EXPECT_EQ(works.FieldByName("PEREDANO").AsVariant(), QVariant(1));
    done.click();
    EXPECT_EQ(works.FieldByName("PEREDANO").AsVariant(), QVariant(0));
    works.Cancel();
    // Cancel brings back record 3's NULL, which shows unchecked.
    EXPECT_FALSE(done.isChecked());

    QCheckBox text;
    // The checked and unchecked values are given, so the box works on a text field: record 1's
    // "core" shows checked, and a click stores "none".
    Bind(&text, &ds, "MODUL_NAME", TCheckValues{"core", "none"});
    works.First();
    EXPECT_TRUE(text.isChecked());
    text.click();
    EXPECT_EQ(works.FieldByName("MODUL_NAME").AsVariant(), QVariant("none"));
}

TEST_F(DataBindings, ARadioGroupChecksTheButtonOfTheFieldsValueAndStoresTheValueOfTheClickedOne)
{
    works.Open();
    TDataSource ds(&works);
    QWidget box;
    QRadioButton red("Красный", &box), orange("Оранжевый", &box), yellow("Желтый", &box), green("Зеленый", &box);
    QButtonGroup group;
    for (QRadioButton *b : {&red, &orange, &yellow, &green})
        group.addButton(b);
    // The values pair with the group's buttons in the order they were added: red 4, orange 3,
    // yellow 2, green 1. Records 1 to 3 hold 4, 1 and NULL.
    Bind(&group, &ds, "PRIORITY", {"4", "3", "2", "1"});
    EXPECT_TRUE(red.isChecked());
    works.Next();
    EXPECT_TRUE(green.isChecked());
    EXPECT_FALSE(red.isChecked());
    works.Next();
    EXPECT_EQ(group.checkedButton(), nullptr) << "NULL checks no button";

    orange.click();
    EXPECT_EQ(works.State(), dsEdit);
    // The stored text "3" comes back as an integer because the field is numeric.
    EXPECT_EQ(works.FieldByName("PRIORITY").AsVariant(), QVariant(3));
    EXPECT_TRUE(group.exclusive());
}

TEST_F(DataBindings, ALookupComboShowsTheListFieldOfTheKeyAndStoresTheKeyOfThePick)
{
    works.Open();
    TDataSource ds(&works), developers(&faces);
    QComboBox combo;
    // The combo lists faces' NAME and maps the chosen row to its FIELD_KEY. Record 1's
    // fk_developer is 2, so the second face's name is shown.
    BindLookup(&combo, &ds, "FK_DEVELOPER", &developers, "FIELD_KEY", "NAME");
    EXPECT_EQ(combo.currentIndex(), -1) << "a closed list shows nothing";

    faces.Open();
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.currentText(), QString::fromUtf8("Анна")) << "the list follows its dataset's opening";
    works.Next();
    EXPECT_EQ(combo.currentIndex(), -1) << "NULL";
    works.Next();
    EXPECT_EQ(combo.currentIndex(), -1) << "a key that the list lacks";

    // Index 2 is the third face, so key 3 is stored.
    emit combo.activated(2);
    EXPECT_EQ(works.State(), dsEdit);
    EXPECT_EQ(works.FieldByName("FK_DEVELOPER").AsVariant(), QVariant(3));
    EXPECT_EQ(combo.currentText(), QString::fromUtf8("Вера"));
    // Picking does not move the faces cursor.
    EXPECT_EQ(faces.RecNo(), 1) << "the list's cursor stays";

    faces.Append();
    faces.FieldByName("FIELD_KEY").SetValue(99);
    faces.FieldByName("NAME").SetValue("Новый");
    // The appended face shows in the list before any post.
    EXPECT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.currentText(), QString::fromUtf8("Вера"));
    works.Cancel();
    // Cancel brings back record 3's key 99, which the appended face now holds.
    EXPECT_EQ(combo.currentText(), QString::fromUtf8("Новый")) << "the stored key 99 is in the list now";
    faces.Cancel();
}

TEST_F(DataBindings, APickListComboStoresTheTextOfItsItem)
{
    works.Open();
    TDataSource ds(&works);
    QComboBox pick, typed;
    pick.addItems({"core", "misc", "ui"});
    typed.setEditable(true);
    typed.addItems({"core", "misc"});
    // The plain combo stores an item's text, and a value with no matching item leaves it at index
    // -1.
    Bind(&pick, &ds, "MODUL_NAME");
    Bind(&typed, &ds, "MODUL_NAME");
    EXPECT_EQ(pick.currentText(), "core");
    works.Last();
    EXPECT_EQ(pick.currentIndex(), -1);
    // The last record's NULL shows as empty text in the editable combo.
    EXPECT_EQ(typed.currentText(), "");

    emit pick.activated(2);
    EXPECT_EQ(works.FieldByName("MODUL_NAME").AsString(), "ui");
    EXPECT_EQ(typed.currentText(), "ui") << "another control on the field follows";
    typeInto(*typed.lineEdit(), "reports");
    EXPECT_EQ(works.FieldByName("MODUL_NAME").AsString(), "reports");
    // "reports" is no item of the plain combo, so it shows nothing.
    EXPECT_EQ(pick.currentIndex(), -1);
}

TEST_F(DataBindings, SpinBoxesShowTheNumberAndWriteEveryStep)
{
    works.Open();
    TDataSource ds(&works);
    QSpinBox count;
    QDoubleSpinBox plan;
    // Record 2 holds NULL in both fields. With a step of 0.5, one Up from the empty value gives
    // 0.5, and one Up on count gives 1.
    plan.setSingleStep(0.5);
    Bind(&count, &ds, "CNT_BACK");
    Bind(&plan, &ds, "PLAN_TIME");
    EXPECT_EQ(count.value(), 2);
    EXPECT_DOUBLE_EQ(plan.value(), 1.5);
    works.Next();
    EXPECT_EQ(count.text(), "") << "NULL shows empty";
    // Showing NULL in a spin box does not put the dataset into edit state.
    EXPECT_EQ(works.State(), dsBrowse) << "showing NULL writes nothing";

    QTest::keyClick(&plan, Qt::Key_Up);
    EXPECT_EQ(works.State(), dsEdit);
    EXPECT_DOUBLE_EQ(works.FieldByName("PLAN_TIME").AsFloat(), 0.5);
    QTest::keyClick(&count, Qt::Key_Up);
    EXPECT_EQ(works.FieldByName("CNT_BACK").AsVariant(), QVariant(1));
}

TEST_F(DataBindings, ReadOnlyBindingsNeverWriteAndShowTheFieldAgain)
{
    works.Open();
    TDataSource ds(&works);
    QLineEdit text;
    // The line edit is read-only before binding; the test expects the binding to keep it so and
    // write nothing.
    text.setReadOnly(true);
    QCheckBox done;
    QComboBox pick;
    pick.addItems({"core", "misc"});
    QLabel returns;
    Bind(&text, &ds, "MODUL_NAME");
    // Bind returns the binding, so read-only can be set on it directly.
    Bind(&done, &ds, "PEREDANO")->SetReadOnly(true);
    Bind(&pick, &ds, "MODUL_NAME")->SetReadOnly(true);
    // A label only shows the field.
    Bind(&returns, &ds, "CNT_BACK");
    EXPECT_EQ(returns.text(), "2");

    typeInto(text, "x");
    done.click();
    emit pick.activated(1);
    EXPECT_EQ(works.State(), dsBrowse);
    EXPECT_EQ(text.text(), "core");
    EXPECT_TRUE(done.isChecked());
    // After refusing the input, each control shows the field again.
    EXPECT_EQ(pick.currentText(), "core");

    works.Edit();
    works.FieldByName("CNT_BACK").SetValue(3);
    // Changes made by code reach bound controls, read-only ones included.
    EXPECT_EQ(returns.text(), "3") << "a change made elsewhere is shown";
    EXPECT_TRUE(FindBinding(&returns)->ReadOnly());
}

TEST_F(DataBindings, TheDataSourceTellsEachChangedFieldAndEveryRecordChange)
{
    works.Open();
    TDataSource ds(&works);
    QStringList told;
    // A null field means a change of the whole record, listed as "*".
    QObject::connect(&ds, &TDataSource::OnDataChange, [&](TDbField *f) { told << (f ? f->FieldName() : "*"); });
    QList<TDataSetState> states;
    QObject::connect(&ds, &TDataSource::OnStateChange, [&](TDataSetState s) { states << s; });
    QCheckBox done;
    Bind(&done, &ds, "PEREDANO");

    works.Next();
    EXPECT_EQ(told, QStringList{"*"}) << "a cursor move";
    told.clear();
    done.click();
    EXPECT_EQ(told, QStringList{"PEREDANO"}) << "a control's write";
    told.clear();
    works.FieldByName("ADD_TEXT").SetValue("follow-up");
    works.FieldByName("ADD_TEXT").SetValue("follow-up");
    // Writing the same value a second time sends no second notice.
    EXPECT_EQ(told, QStringList{"ADD_TEXT"}) << "a write by code; the same value again is no change";
    told.clear();
    works.Cancel();
    EXPECT_EQ(told, QStringList{"*"});
    // Cancel ends the edit with one record-wide notice and two state changes.
    EXPECT_EQ(states, (QList<TDataSetState>{dsEdit, dsBrowse}));
    EXPECT_FALSE(done.isChecked());

    told.clear();
    works.DisableControls();
    works.Next();
    // Nothing is told while controls are disabled; EnableControls then ends with one record-wide
    // notice.
    EXPECT_TRUE(told.isEmpty()) << "nothing while controls are disabled";
    works.EnableControls();
    EXPECT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), "*");
}

TEST_F(DataBindings, TypingIntoAnEmptyDatasetStartsANewRecord)
{
    faces.SetSelectSQL({"select * from bd_face where field_key < 0"});
    faces.Open();
    TDataSource ds(&faces);
    QLineEdit name;
    Bind(&name, &ds, "NAME");
    // With no rows, the first key appends a new record, so the dataset is in insert state.
    typeInto(name, "Глеб");
    EXPECT_EQ(faces.State(), dsInsert);
    EXPECT_EQ(name.text(), QString::fromUtf8("Глеб"));
    EXPECT_EQ(faces.FieldByName("NAME").AsString(), QString::fromUtf8("Глеб"));
    faces.Cancel();
}

TEST_F(DataBindings, AWindowDeclaresItsBindingsByPropertiesOfItsControls)
{
    works.Open();
    faces.Open();
    QWidget window;
    // dataSource and listSource properties name a TDataSource by its objectName among the window's
    // children.
    TDataSource ds(&works, &window), developers(&faces, &window);
    ds.setObjectName("dswork");
    developers.setObjectName("dsproger");
    auto *memo = new QPlainTextEdit(&window);
    memo->setProperty("dataField", "TECH_TEXT");
    auto *done = new QCheckBox(&window);
    done->setProperty("dataField", "MODUL_NAME");
    done->setProperty("valueChecked", "core");
    // An empty valueUnchecked stores empty text for unchecked.
    done->setProperty("valueUnchecked", "");
    auto *developer = new QComboBox(&window);
    developer->setProperty("dataField", "FK_DEVELOPER");
    developer->setProperty("listSource", "dsproger");
    developer->setProperty("keyField", "FIELD_KEY");
    developer->setProperty("listField", "NAME");
    auto *priority = new QGroupBox("Приоритет", &window);
    priority->setProperty("dataField", "PRIORITY");
    for (const char *v : {"4", "3", "2", "1"}) {
        auto *b = new QRadioButton(QString("&") + v, priority);
        // The button with text "1" gets no dataValue; its text is stored with the '&' taken off.
        if (QByteArray(v) != "1")
            b->setProperty("dataValue", v);
    }
    auto *returns = new QLineEdit(&window);
    returns->setProperty("dataField", "CNT_BACK");
    returns->setProperty("dataReadOnly", true);
    auto *name = new QLineEdit(&window);
    name->setProperty("dataField", "NAME");
    name->setProperty("dataSource", "dsproger");
    // A control without dataField is not bound and not counted.
    new QLineEdit(&window); // no dataField: left alone

    // Six controls have dataField; a second call binds none, because bound controls are skipped.
    EXPECT_EQ(BindChildren(&window, &ds), 6);
    EXPECT_EQ(BindChildren(&window, &ds), 0) << "bound controls stay as they are";
    EXPECT_EQ(memo->toPlainText(), QString::fromUtf8("первая строка"));
    EXPECT_TRUE(done->isChecked());
    EXPECT_EQ(developer->currentText(), QString::fromUtf8("Анна"));
    EXPECT_TRUE(priority->findChildren<QRadioButton *>().first()->isChecked());
    EXPECT_TRUE(returns->isReadOnly());
    EXPECT_TRUE(FindBinding(returns)->ReadOnly());
    EXPECT_EQ(name->text(), QString::fromUtf8("Борис"));
    ASSERT_NE(FindBinding(priority), nullptr);

    works.Next();
    priority->findChildren<QRadioButton *>().last()->click();
    // The text "&1" is stored as 1 in the numeric field.
    EXPECT_EQ(works.FieldByName("PRIORITY").AsVariant(), QVariant(1)) << "a button without dataValue stores its text";
    done->click();
    EXPECT_EQ(works.FieldByName("MODUL_NAME").AsString(), "core");

    QWidget other;
    auto *stray = new QLineEdit(&other);
    stray->setProperty("dataField", "NAME");
    stray->setProperty("dataSource", "nosuch");
    // A dataSource name that matches no child data source throws std::invalid_argument.
    EXPECT_THROW(BindChildren(&other, &ds), std::invalid_argument);
}

TEST(FieldValues, TextBecomesTheFieldsTypeOrIsRefused)
{
    // Builds a field description from an SQL type and a scale.
    auto info = [](int type, int scale = 0) {
        TDbFieldInfo i;
        i.sqlType = type;
        i.scale = scale;
        return i;
    };
    struct Case {
        const char *name;
        TDbFieldInfo info;
        QString text;
        // std::nullopt marks text that must be refused with EConvertError.
        std::optional<QVariant> expected; // nullopt: refused with EConvertError
    };
    const std::optional<QVariant> refused;
    const Case cases[] = {
        {"text stays text, empty included", info(DbSqlType::Varying), "", QString("")},
        {"integer", info(DbSqlType::Long), " 42 ", 42},
        {"integer out of a SMALLINT's range", info(DbSqlType::Short), "40000", refused},
        {"empty number is NULL", info(DbSqlType::Long), "", QVariant()},
        {"numeric with a comma", info(DbSqlType::Long, -2), "0,5", 0.5},
        {"bigint", info(DbSqlType::Int64), "9000000000", qint64(9000000000)},
        {"date as shown", info(DbSqlType::Date), "31.12.2026", QDate(2026, 12, 31)},
        {"date that does not exist", info(DbSqlType::Date), "31.02.2026", refused},
        {"timestamp as shown", info(DbSqlType::Timestamp), "01.02.2026 10:11:12",
         QDateTime(QDate(2026, 2, 1), QTime(10, 11, 12))},
        {"boolean", info(DbSqlType::Boolean), "True", true},
        {"letters for a number", info(DbSqlType::Double), "1e", refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.expected) {
            EXPECT_THROW(fieldvalues::FromText(c.info, c.text), EConvertError);
            continue;
        }
        const QVariant v = fieldvalues::FromText(c.info, c.text);
        EXPECT_EQ(v, *c.expected);
        // The type is checked as well as the value, since a QVariant of another type can still
        // compare equal.
        EXPECT_EQ(v.typeId(), c.expected->typeId());
    }
}

} // namespace
