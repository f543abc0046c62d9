/*
 * Drives the work-record editor TfrmEditWork through its entry points (add, edit, copy, and the
 * main window's commands) against one database seeded once per suite. Each test checks what the
 * editor shows, what the scripted dialogs seam was asked, what reaches bd_version_history, and
 * where the shared work list dm->qinwork stands afterwards. whileOpen queues the test's actions
 * before the modal display starts, so they run while the editor is up, and it then checks that the
 * editor freed itself. The globals edit_work_key, edit_work_parent and edit_work_task choose what
 * the editor opens on, and SetUp resets them before each test.
 */
#include "editwork.h"

#include "DmTestSupport.h"
#include "TDataSource.h"
#include "TDbDataSet.h"
#include "TDbDatabase.h"
#include "datam.h"
#include "main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Work record 100 carries a value in every column, so that a copy can be compared column
// by column; 101 has no follow-up text and no module.
const QString kFullRecord = QStringLiteral(
    "insert into bd_version_history (field_key, fk_version, modul_name, proj_name, text, tech_text, add_text,"
    " add_text_ok, into_news_flag, vne_versii, priority, cnt_back, fk_developer, plan_time, fact_time, peredano,"
    " vypolneno, test_ok, code_review_made_flag, stop_flag, ts, ts_vyp, fk_parent, fk_bd_task, login)"
    " values (100, 1, 'Склад', 'Отчёты', 'Остатки по складу', 'Технические подробности', 'Доработать печать',"
    " 1, 1, 1, 4, 2, 2, 3.5, 4.25, 1, 1, 1, 1, 1, '2020-01-02 03:04:05', '2020-02-03 04:05:06', 101, 7, 'ivanov')");

class EditWork : public ::testing::Test {
protected:
    // The seed holds two releases, two developers whose names sort opposite to their keys, one
    // task, and work records 100 and 101. Tests read these rows, or change them only through a
    // cancelled editor.
    static void SetUpTestSuite()
    {
        database = new testdb::FreshDatabase;
        dmtest::Observer seed(*database);
        seed.exec(QStringLiteral("insert into bd_version (field_key, name) values (1, '1.0')"));
        // This release name contains an apostrophe, which the release-lookup cases type as a
        // number.
        seed.exec(QStringLiteral("insert into bd_version (field_key, name) values (2, ?)"),
                  {QStringLiteral("O'Brien 2")});
        seed.exec(QStringLiteral("insert into bd_face (field_key, name) values (1, 'Борис')"));
        seed.exec(QStringLiteral("insert into bd_face (field_key, name) values (2, 'Анна')"));
        seed.exec(QStringLiteral("insert into bd_task (field_key, name, prim, prioritet)"
                                 " values (7, 'Задача из плана', 'Что сделать', 4)"));
        seed.exec(kFullRecord);
        seed.exec(QStringLiteral("insert into bd_version_history (field_key, text, priority, proj_name)"
                                 " values (101, 'Без модуля', 1, null)"));
    }
    static void TearDownTestSuite()
    {
        delete database;
        database = nullptr;
    }

    void SetUp() override
    {
        // A key of 0 opens a new record; a non-empty parent or task string is copied into a new
        // record, and closing the editor empties both strings.
        edit_work_key = 0;
        edit_work_parent.clear();
        edit_work_task.clear();
    }

    // Opens the editor the way `open` does (modally) and runs `act` on it while it is shown;
    // closes it afterwards when `act` left it open. Returns once it is freed.
    void whileOpen(
        const std::function<void(TfrmEditWork &)> &act,
        const std::function<void()> &open = [] { OpenEditWork(nullptr); })
    {
        bool ran = false;
        // Queued before open() because open() blocks in the modal display, and this timer fires
        // from inside that loop.
        QTimer::singleShot(0, [&] {
            // A failing ASSERT returns only from the lambda, so ran stays false and the check
            // after open() reports it.
            ASSERT_NE(frmEditWork, nullptr);
            EXPECT_TRUE(QTest::qWaitForWindowActive(frmEditWork));
            ran = true;
            act(*frmEditWork);
            // act may already have closed the editor; closing here ends the modal loop, which lets
            // open() return.
            if (frmEditWork)
                frmEditWork->close();
        });
        open();
        EXPECT_TRUE(ran) << "the editor was not opened";
        EXPECT_EQ(frmEditWork, nullptr) << "the editor frees itself when it closes";
    }

    QVariantList workRow(qint64 key, const QString &columns)
    {
        // columns is pasted into the SQL text, so callers pass fixed lists. A key with no row
        // gives an empty list, which the tests use to show that a record was not written.
        return observer.row("select " + columns + " from bd_version_history where field_key=?", {key});
    }
    qint64 generator()
    {
        // A step of 0 reads the value without drawing one, so calling this never moves the
        // generator.
        return observer.row(QStringLiteral("select gen_id(gen_bd_version_history_id, 0) from rdb$database"))
            .value(0)
            .toLongLong();
    }

    template <class T> static T *control(TfrmEditWork &w, const char *name)
    {
        // Found by object name; a missing widget, or one of another type, fails the test and
        // prints that name.
        T *c = w.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static QVariant field(TfrmEditWork &w, const char *name)
    {
        // Reads the editor's own dataset qwork rather than the database, so it sees values that
        // are not yet saved.
        return w.qwork->FieldByName(QString::fromLatin1(name)).AsVariant();
    }

    static testdb::FreshDatabase *database;
    dmtest::Seam seam;
    dmtest::ConnectedDm connected{*database};
    dmtest::Observer observer{*database};
};

testdb::FreshDatabase *EditWork::database = nullptr;

bool isNow(const QVariant &stamp)
{
    // One minute either way lets a timestamp written while the test ran count as now.
    return std::abs(stamp.toDateTime().secsTo(QDateTime::currentDateTime())) < 60;
}

TEST_F(EditWork, ANewRecordTakesTheGeneratorsKeyAndItsDefaultsAndSavingInsertsIt)
{
    const qint64 before = generator();
    qint64 key = 0;
    whileOpen(
        [&](TfrmEditWork &w) {
            EXPECT_EQ(w.windowTitle(), QStringLiteral("Задача: Добавление"));
            key = field(w, "field_key").toLongLong();
            EXPECT_EQ(key, before + 2) << "one value opens the dataset empty, the next is the key";
            EXPECT_EQ(control<QLineEdit>(w, "DBTextEdit2")->text(), "1");
            EXPECT_TRUE(control<QRadioButton>(w, "rbOrange")->isChecked());
            for (const char *box : {"DBCheckBox1", "DBCheckBox2", "DBCheckBox3", "DBCheckBox6", "DBCheckBox8"})
                EXPECT_FALSE(control<QCheckBox>(w, box)->isChecked()) << box;
            EXPECT_TRUE(control<QCheckBox>(w, "cbadd_text_ok")->isHidden());
            EXPECT_FALSE(control<QPushButton>(w, "BtSave")->icon().isNull());
            EXPECT_FALSE(control<QPushButton>(w, "BtCancel")->icon().isNull());
            EXPECT_EQ(observer.row("select count(*) from bd_version_history where field_key=?", {key}).value(0), 0)
                << "nothing is written before the save";
            w.BtSaveClick();
        },
        [] { BtnAddworkClick(nullptr); });

    // The indexes below follow this list: 0–3 are the four flags, 4 is plan_time, 5 is priority,
    // 6–7 are add_text_ok and code_review_made_flag, 8 is ts, and 9–12 are the links and texts
    // left empty.
    const QVariantList row = workRow(key, QStringLiteral("peredano, vypolneno, test_ok, into_news_flag, plan_time,"
                                                         " priority, add_text_ok, code_review_made_flag, ts,"
                                                         " fk_parent, fk_bd_task, text, vne_versii"));
    // A missing row gives an empty list; this assertion stops the test before the list is indexed.
    ASSERT_EQ(row.size(), 13) << "the new record was inserted";
    for (int i : {0, 1, 2, 3, 6, 7})
        EXPECT_EQ(row[i].toInt(), 0) << i;
    // A new record gets plan_time 1 and priority 3 as defaults.
    EXPECT_DOUBLE_EQ(row[4].toDouble(), 1.0);
    EXPECT_EQ(row[5].toInt(), 3);
    EXPECT_TRUE(isNow(row[8]));
    for (int i : {9, 10, 11, 12})
        EXPECT_TRUE(row[i].isNull()) << i;
    ASSERT_TRUE(dm->qinwork->Active()) << "the work list is re-read";
    EXPECT_EQ(dm->qinwork->FieldByName("field_key").AsInt64(), key) << "and stands on the saved record";
    EXPECT_TRUE(seam.dialogs.Errors().isEmpty()) << seam.dialogs.Errors().join('\n').toStdString();
}

TEST_F(EditWork, ANewRecordFromATaskTakesItsTextsPriorityKeyAndTheParent)
{
    struct Case {
        const char *name;
        QString task;
        QVariantList expected; // text, tech_text, priority, fk_bd_task
    };
    // Task 7 exists, so its name, prim and prioritet become text, tech_text and priority. Task
    // 9999 has no row, so those three columns stay NULL while fk_bd_task still takes 9999 as
    // given.
    const Case cases[] = {
        {"an existing task fills the record", "7", {"Задача из плана", "Что сделать", 4, 7}},
        {"a missing task leaves its columns NULL", "9999", {QVariant(), QVariant(), QVariant(), 9999}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        edit_work_task = c.task;
        // Both globals are set again on each pass because closing the editor empties them.
        edit_work_parent = QStringLiteral("100");
        qint64 key = 0;
        whileOpen([&](TfrmEditWork &w) {
            key = field(w, "field_key").toLongLong();
            EXPECT_EQ(control<QLineEdit>(w, "DBTextEdit1")->text(), c.expected[0].toString());
            w.BtSaveClick();
        });
        EXPECT_TRUE(edit_work_task.isEmpty()) << "closing empties the task";
        EXPECT_TRUE(edit_work_parent.isEmpty()) << "and the parent";
        const QVariantList row = workRow(key, QStringLiteral("text, tech_text, priority, fk_bd_task, fk_parent"));
        ASSERT_EQ(row.size(), 5);
        // Compared as strings so that a NULL expected value, which gives an empty string, matches
        // a NULL column.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row[i].toString(), c.expected[i].toString()) << i;
        EXPECT_EQ(row[4].toInt(), 100);
    }
}

TEST_F(EditWork, EditingAnExistingRecordSavesItAndTheWorkListStandsOnIt)
{
    // Record 200 is added by this test. The list is first placed on some other record, so that
    // finding it on 200 at the end shows the save moved it there.
    observer.exec(QStringLiteral("insert into bd_version_history (field_key, text, priority, login)"
                                 " values (200, 'Старый текст', 2, 'petrov')"));
    dm->qinwork->Open();
    dm->qinwork->First();
    ASSERT_NE(dm->qinwork->FieldByName("field_key").AsInt64(), 200);
    // Answers the prompt raised by the release box's button 0; release 1.0 has key 1, which the
    // row check below expects.
    seam.dialogs.AnswerInput(QStringLiteral("1.0"));
    whileOpen(
        [&](TfrmEditWork &w) {
            EXPECT_EQ(w.windowTitle(), QStringLiteral("Задача"));
            EXPECT_EQ(control<QLineEdit>(w, "DBTextEdit1")->text(), QStringLiteral("Старый текст"));
            auto *text = control<QLineEdit>(w, "DBTextEdit1");
            // Selecting first makes the typed text replace the old text; keyClicks works here
            // because the new text is ASCII.
            text->selectAll();
            QTest::keyClicks(text, QStringLiteral("New text"));
            control<QCheckBox>(w, "DBCheckBox2")->click();
            w.DBButtonEdit1PropertiesButtonClick(0);
            EXPECT_EQ(control<QLineEdit>(w, "DBButtonEdit1")->text(), "1.0");
            w.BtSaveClick();
        },
        [] {
            // Set inside open so that it applies to this opening only; SetUp resets it for the
            // next test.
            edit_work_key = 200;
            OpenEditWork(nullptr);
        });

    const QVariantList row = workRow(200, QStringLiteral("text, vypolneno, fk_version, priority, login"));
    EXPECT_EQ(row.value(0).toString(), QStringLiteral("New text")) << "typed text is saved with the record";
    EXPECT_EQ(row.value(1).toInt(), 1);
    EXPECT_EQ(row.value(2).toInt(), 1);
    EXPECT_EQ(row.value(3).toInt(), 2) << "untouched columns stay";
    EXPECT_EQ(row.value(4).toString(), "petrov");
    EXPECT_EQ(dm->qinwork->FieldByName("field_key").AsInt64(), 200);
    EXPECT_EQ(dm->qinwork->FieldByName("text").AsString(), QStringLiteral("New text")) << "the list was re-read";
    EXPECT_TRUE(seam.dialogs.Errors().isEmpty()) << seam.dialogs.Errors().join('\n').toStdString();
}

TEST_F(EditWork, CancelDropsEveryCachedChange)
{
    const QString columns = QStringLiteral("text, cnt_back, plan_time, fk_version, modul_name");
    const QVariantList before = workRow(100, columns);
    // The answers are used in call order: the first for the release prompt, the second for the
    // new-module prompt.
    seam.dialogs.AnswerInput(QStringLiteral("O'Brien 2")).AnswerInput(QStringLiteral("Новый модуль"));
    edit_work_key = 100;
    whileOpen([&](TfrmEditWork &w) {
        // UpdateRecord moves the box's text into qwork, so the cancel below has a cached text
        // change to drop.
        control<QLineEdit>(w, "DBTextEdit1")->setText(QStringLiteral("другое"));
        w.dswork->UpdateRecord();
        w.Btnaddcnt_backClick();
        control<QSpinBox>(w, "UpDown1")->stepUp();
        w.DBButtonEdit1PropertiesButtonClick(0);
        w.BtnAddModalClick();
        // Worked values from record 100: cnt_back 2 plus one click gives 3; plan_time 3.5 stepped
        // up by one gives 4.5; the first answer picks the second release, whose key is 2.
        EXPECT_EQ(field(w, "cnt_back").toInt(), 3);
        EXPECT_DOUBLE_EQ(field(w, "plan_time").toDouble(), 4.5);
        EXPECT_EQ(field(w, "fk_version").toInt(), 2);
        w.BtCancelClick();
    });
    // The seeded columns compare equal after cancel, and so does modul_name, although a module was
    // added to the list.
    EXPECT_EQ(workRow(100, columns), before);

    edit_work_key = 0;
    // Opening a new record draws two values, so the key it would have taken is the current value
    // plus 2.
    const qint64 next = generator() + 2;
    whileOpen([](TfrmEditWork &w) { w.BtCancelClick(); });
    EXPECT_TRUE(workRow(next, QStringLiteral("field_key")).isEmpty()) << "a cancelled new record is not written";
    // The generator is not rolled back when the record is dropped.
    EXPECT_EQ(generator(), next) << "its generator values are used up";
}

TEST_F(EditWork, TheReleaseIsLookedUpByItsNumberAsTypedAndClearedByX)
{
    struct Case {
        const char *name;
        std::optional<QString> answer;
        QVariant key;    // fk_version afterwards
        QString message; // the message shown, if any
    };
    const QString notFound = QStringLiteral("Версия с указанным номером не найдена!");
    // Each case starts from release 1. Answers that match nothing, and empty or cancelled answers,
    // leave key 1; the injected text is matched as a plain value and finds no release.
    const Case cases[] = {
        {"a known number sets the release", QStringLiteral("1.0"), 1, {}},
        {"a number with an apostrophe is a plain value", QStringLiteral("O'Brien 2"), 2, {}},
        {"an unknown number leaves the record", QStringLiteral("9.9"), 1, notFound},
        {"an injected condition matches nothing", QStringLiteral("x' or '1'='1"), 1, notFound},
        {"an empty answer changes nothing", QString(), 1, {}},
        {"cancel changes nothing", std::nullopt, 1, {}},
    };
    edit_work_key = 100;
    whileOpen([&](TfrmEditWork &w) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Button 1 clears the release, and the two fields are then put back by hand, so every
            // case starts from key 1 and name 1.0.
            w.DBButtonEdit1PropertiesButtonClick(1);
            w.qwork->FieldByName("fk_version").SetValue(1);
            w.qwork->FieldByName("ver_name").SetValue("1.0");
            // Clearing the calls makes front() the prompt of this case alone.
            seam.dialogs.ClearCalls();
            // std::nullopt answers the prompt as cancelled, and an empty QString as an accepted
            // empty answer.
            seam.dialogs.AnswerInput(c.answer);
            w.DBButtonEdit1PropertiesButtonClick(0);
            EXPECT_EQ(field(w, "fk_version"), c.key);
            const QStringList messages = seam.dialogs.Texts(TScriptedDialogs::ckMessage);
            EXPECT_EQ(messages.join('|'), c.message);
            EXPECT_TRUE(seam.dialogs.Errors().isEmpty()) << seam.dialogs.Errors().join('\n').toStdString();
            ASSERT_FALSE(seam.dialogs.Calls().empty());
            EXPECT_EQ(seam.dialogs.Calls().front().caption, QStringLiteral("Введите номер версии"));
            EXPECT_EQ(seam.dialogs.Calls().front().text, QStringLiteral("Номер версии"));
        }
        // After the loop, button 1 alone is checked: it leaves fk_version NULL and the box empty.
        w.DBButtonEdit1PropertiesButtonClick(1);
        EXPECT_TRUE(field(w, "fk_version").isNull());
        EXPECT_TRUE(control<QLineEdit>(w, "DBButtonEdit1")->text().isEmpty());
        w.BtCancelClick();
    });
}

TEST_F(EditWork, ACopyTakesANewKeyEveryColumnANullLoginAndTheCurrentTimeAndOpensTheEditorOnIt)
{
    dm->qinwork->Open();
    // The copy is taken from the list's current record, so the list is placed on 100, where every
    // column has a value.
    ASSERT_TRUE(dm->qinwork->Locate("field_key", 100));
    // login, ts and field_key are left out of the comparison because the copy sets them itself.
    const QString columns = QStringLiteral(
        "fk_version, modul_name, proj_name, text, tech_text, add_text, add_text_ok, into_news_flag, vne_versii,"
        " priority, cnt_back, fk_developer, plan_time, fact_time, peredano, vypolneno, test_ok,"
        " code_review_made_flag, stop_flag, ts_vyp, fk_parent, fk_bd_task");
    const QVariantList original = workRow(100, columns);
    qint64 opened = 0;
    whileOpen(
        [&](TfrmEditWork &w) {
            opened = field(w, "field_key").toLongLong();
            EXPECT_EQ(w.windowTitle(), QStringLiteral("Задача"));
            w.BtCancelClick();
        },
        [] { BtnCopyworkClick(nullptr); });

    ASSERT_NE(opened, 100);
    // Unlike a new record, the copy's key equals the generator's current value, so exactly one
    // value was drawn.
    EXPECT_EQ(opened, generator()) << "the copy's key is the generator's next value";
    EXPECT_EQ(workRow(opened, columns), original);
    const QVariantList own = workRow(opened, QStringLiteral("login, ts"));
    ASSERT_EQ(own.size(), 2) << "the copy stays after the editor is cancelled";
    EXPECT_TRUE(own[0].isNull());
    EXPECT_TRUE(isNow(own[1]));
    EXPECT_EQ(dm->qinwork->FieldByName("field_key").AsInt64(), opened) << "the work list stands on the copy";
}

TEST_F(EditWork, TheWorkCommandsDoNothingOnAnEmptyWorkList)
{
    // A filter that matches no key empties the list without changing the table.
    dm->qinwork->SetFilter(QStringLiteral("field_key = 99999"));
    dm->qinwork->SetFiltered(true);
    dm->qinwork->Open();
    ASSERT_TRUE(dm->qinwork->IsEmpty());
    const qint64 before = generator();
    // With no current record, neither command opens the editor, and the copy command draws no
    // generator value.
    BtnEditworkClick(nullptr);
    BtnCopyworkClick(nullptr);
    EXPECT_EQ(frmEditWork, nullptr);
    EXPECT_EQ(generator(), before) << "no copy was drawn";
}

TEST_F(EditWork, TheListsShowDevelopersModulesAndTaskGroupsAndAddedNamesJoinThem)
{
    // Three answers in order: a module name, a task-group name, then an empty group name.
    seam.dialogs.AnswerInput(QStringLiteral("Новый модуль"))
        .AnswerInput(QStringLiteral("Группа О'Нила"))
        .AnswerInput(QString());
    edit_work_key = 101;
    whileOpen([&](TfrmEditWork &w) {
        EXPECT_TRUE(w.qproger->Active() && w.qmodal->Active() && w.qproj->Active()) << "activation opens the lists";
        auto *developers = control<QComboBox>(w, "DBLookupComboBox1");
        // Two developers are seeded and the list is ordered by name, so key 2 comes first.
        ASSERT_EQ(developers->count(), 2);
        EXPECT_EQ(developers->itemText(0), QStringLiteral("Анна")) << "developers come by name";
        auto *modules = control<QComboBox>(w, "cbmodal");
        EXPECT_NE(modules->findText(QStringLiteral("Склад")), -1);
        auto *groups = control<QComboBox>(w, "cbproj");
        // The combo has one entry per qproj row, and record 101's NULL proj_name adds no empty
        // entry.
        EXPECT_EQ(groups->count(), w.qproj->RecordCount());
        for (int i = 0; i < w.qproj->RecordCount(); ++i)
            EXPECT_FALSE(w.qproj->Value(i, 0).isNull()) << "task groups without a name are left out";

        const int modulesBefore = w.qmodal->RecordCount();
        w.BtnAddModalClick();
        EXPECT_EQ(w.qmodal->RecordCount(), modulesBefore + 1);
        EXPECT_EQ(modules->currentText(), QStringLiteral("Новый модуль"));
        w.btnBtnAddProjClick();
        EXPECT_EQ(groups->currentText(), QStringLiteral("Группа О'Нила"));
        w.btnBtnAddProjClick(); // an empty answer adds nothing
        // Two Down presses end on the second entry, the developer whose key is 1, which the row
        // check below expects.
        QTest::keyClick(developers, Qt::Key_Down);
        QTest::keyClick(developers, Qt::Key_Down);
        EXPECT_EQ(developers->currentText(), QStringLiteral("Борис"));
        w.BtSaveClick();
    });
    const QVariantList row = workRow(101, QStringLiteral("modul_name, proj_name, fk_developer"));
    EXPECT_EQ(row.value(0).toString(), QStringLiteral("Новый модуль"));
    EXPECT_EQ(row.value(1).toString(), QStringLiteral("Группа О'Нила"));
    EXPECT_EQ(row.value(2).toInt(), 1) << "the developer is stored by key";
    EXPECT_TRUE(seam.dialogs.Errors().isEmpty()) << seam.dialogs.Errors().join('\n').toStdString();
}

TEST_F(EditWork, TimeStepsTurnOneIntoAHalfAndPriorityAndReturnsStepByOne)
{
    struct Case {
        const char *name;
        QVariant start;
        bool up;
        double expected;
    };
    // The step adds or takes away one, but a result of exactly 1 becomes 0.5. So up from 0 or from
    // empty gives 0.5, down from 2 gives 0.5, and down from 0.5 gives -0.5.
    const Case cases[] = {
        {"up from empty gives a half", QVariant(), true, 0.5}, {"up from 0 gives a half, not 1", 0.0, true, 0.5},
        {"down from 2 gives a half", 2.0, false, 0.5},         {"up from a half gives 1.5", 0.5, true, 1.5},
        {"down from a half goes below 0", 0.5, false, -0.5},   {"up from 3.25 adds one", 3.25, true, 4.25},
    };
    whileOpen([&](TfrmEditWork &w) {
        for (const char *name : {"plan_time", "fact_time"}) {
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(name) + ": " + c.name);
                // The start value is posted before each step, so the step works on a stored value
                // rather than on one left over from the previous case.
                w.qwork->Edit();
                w.qwork->FieldByName(name).SetValue(c.start);
                w.qwork->Post();
                // UpDown1 steps plan_time and ud1 steps fact_time.
                auto *updown = control<QSpinBox>(w, QByteArray(name) == "plan_time" ? "UpDown1" : "ud1");
                c.up ? updown->stepUp() : updown->stepDown();
                EXPECT_DOUBLE_EQ(field(w, name).toDouble(), c.expected);
                EXPECT_EQ(updown->value(), 0) << "the up-down goes back to its rest";
            }
        }
        // The new record's priority is 3: one step up gives 4 and the red button, and two steps
        // down then give 2.
        control<QSpinBox>(w, "UpDown2")->stepUp();
        EXPECT_EQ(field(w, "priority").toInt(), 4);
        EXPECT_TRUE(control<QRadioButton>(w, "rbRed")->isChecked());
        control<QSpinBox>(w, "UpDown2")->stepDown();
        control<QSpinBox>(w, "UpDown2")->stepDown();
        EXPECT_EQ(field(w, "priority").toInt(), 2);

        EXPECT_TRUE(field(w, "cnt_back").isNull());
        control<QPushButton>(w, "Btnaddcnt_back")->click();
        EXPECT_EQ(field(w, "cnt_back").toInt(), 1) << "an empty count counts as 0";
        EXPECT_EQ(control<QLabel>(w, "DBText2")->text(), "1");
        w.BtCancelClick();
    });
}

TEST_F(EditWork, FollowUpsClosedIsShownOnlyWhileThereIsFollowUpText)
{
    edit_work_key = 100;
    whileOpen([&](TfrmEditWork &w) {
        auto *closed = control<QCheckBox>(w, "cbadd_text_ok");
        EXPECT_FALSE(closed->isHidden()) << "a record with follow-up text shows the box at once";
        EXPECT_TRUE(closed->isChecked());
        auto *memo = control<QPlainTextEdit>(w, "DBMemo2");
        // Clearing the memo and pushing it into the record hides the box, and typing text shows it
        // again, so the box follows the field while the editor is open.
        memo->clear();
        w.dswork->UpdateRecord();
        EXPECT_TRUE(closed->isHidden());
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("again"));
        w.dswork->UpdateRecord();
        EXPECT_FALSE(closed->isHidden());
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_NE(frmEditWork, nullptr) << "Esc does not close the editor";
        w.BtCancelClick();
    });
}

TEST_F(EditWork, FailuresOfCreationAndSaveAreShownAndTheEditorStaysUsable)
{
    // A task value that is not a number makes creating the record fail; exactly one error is
    // shown.
    edit_work_task = QStringLiteral("not a key");
    whileOpen([&](TfrmEditWork &w) {
        EXPECT_EQ(seam.dialogs.Errors().size(), 1) << "the creation error is shown";
        EXPECT_TRUE(w.isVisible()) << "and the window opens all the same";
        w.BtCancelClick();
    });

    // A parent value that is not a key still lets the editor open, but the save fails.
    edit_work_parent = QStringLiteral("no parent");
    seam.dialogs.ClearCalls();
    qint64 key = 0;
    whileOpen([&](TfrmEditWork &w) {
        key = field(w, "field_key").toLongLong();
        w.BtSaveClick();
        ASSERT_EQ(seam.dialogs.Errors().size(), 1) << "a failing save is shown";
        EXPECT_EQ(frmEditWork, &w) << "and the editor stays open";
        w.qwork->Edit();
        w.qwork->FieldByName("fk_parent").SetValue(100);
        w.BtSaveClick();
        // Still one error, so the second save reported nothing new.
        EXPECT_EQ(seam.dialogs.Errors().size(), 1) << seam.dialogs.Errors().join('\n').toStdString();
    });
    EXPECT_EQ(workRow(key, QStringLiteral("fk_parent")).value(0).toInt(), 100) << "the corrected record is saved";
}

TEST_F(EditWork, TheMainWindowsWorkCommandsOpenTheEditorOverIt)
{
    // The main window reaches the work commands through these static pointers; they are cleared at
    // the end so later tests do not see them.
    Tfrmmain::AddWork = &BtnAddworkClick;
    Tfrmmain::EditWork = &BtnEditworkClick;
    Tfrmmain::CopyWork = &BtnCopyworkClick;
    Tfrmmain window;
    dm->qinwork->Open();
    // Record 101 is made current so the edit and copy cases have a record to act on.
    ASSERT_TRUE(dm->qinwork->Locate("field_key", 101));
    struct Case {
        const char *name;
        void (Tfrmmain::*command)();
        bool sameKey; // the editor shows the work list's current record
    };
    const Case cases[] = {
        {"a new record", &Tfrmmain::BtnAddworkClick, false},
        {"the current record", &Tfrmmain::BtnEditworkClick, true},
        {"a copy, on which the list then stands", &Tfrmmain::BtnCopyworkClick, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        whileOpen(
            [&](TfrmEditWork &w) {
                EXPECT_EQ(w.parentWidget(), &window);
                // Editing shows the current record, and a copy moves the list onto itself, so both
                // keys match the list; a new record's key does not.
                EXPECT_EQ(field(w, "field_key").toLongLong() == dm->qinwork->FieldByName("field_key").AsInt64(),
                          c.sameKey);
                w.BtCancelClick();
            },
            [&] { (window.*c.command)(); });
    }
    Tfrmmain::AddWork = nullptr;
    Tfrmmain::EditWork = nullptr;
    Tfrmmain::CopyWork = nullptr;
}

} // namespace
