/*
 * Tests the data module Tdm against a database that the suite fills once with sampleData. The
 * tests cover how a new module wires its connection, transactions and datasets, the order and
 * computed columns of its queries, how a post commits the update transaction, and how a cut
 * attachment is asked about and then recovered. Each test builds its own Tdm in the global dm and
 * connects it through apptest::connectDm. Dialogs go through the fixture's ScriptedSeam, whose
 * recorded calls and preset answers the lost-connection tests read and set. Because the rows are
 * shared by the whole suite, a test that adds rows deletes them again before it ends.
 */
#include "AppTestSupport.h"

#include "TDbQuery.h"
#include "datam.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using apptest::ScriptedSeam;

// Scripts whose applied flags contradict the release order, news tied and untied to a
// release, one tip, and work records covering every status.
const char *const sampleData = R"(
insert into bd_version (field_key, name, ts_create) values (1, '2.0', '2026-09-01 10:00:00');
insert into bd_version (field_key, name, ts_create) values (2, '2.1', '2026-10-15 10:00:00');
insert into bd_scripts (field_key, fk_version, number_in_update, name, applied_flag) values (10, 2, 1, 'b1', 0);
insert into bd_scripts (field_key, fk_version, number_in_update, name, applied_flag) values (11, 1, 2, 'a2', 1);
insert into bd_scripts (field_key, fk_version, number_in_update, name, applied_flag) values (12, 1, 1, 'a1', 0);
insert into bd_news (field_key, name, make_in_ver) values (20, 'tied', '2.1');
insert into bd_news (field_key, name, make_in_ver) values (21, 'unknown release', '9.9');
insert into bd_news (field_key, name, make_in_ver) values (22, 'no release', null);
insert into bd_tips (field_key, note) values (30, 'совет');
insert into bd_face (field_key, name) values (1, 'Иванов');
insert into bd_task (field_key, name) values (1, 'Склад');
insert into bd_version_history (field_key, priority, stop_flag, test_ok, cnt_back, add_text_ok, fk_developer, fk_version, fk_bd_task, ts, ts_vyp)
  values (40, 5, 1, 1, 2, 0, 1, 2, 1, '2026-11-01 12:30:00', '2026-11-03 09:00:00');
insert into bd_version_history (field_key, priority, test_ok, vypolneno, cnt_back, add_text_ok) values (41, 4, 1, 1, 2, 1);
insert into bd_version_history (field_key, priority, vypolneno, peredano, cnt_back) values (42, 3, 1, 1, null);
insert into bd_version_history (field_key, priority, peredano, cnt_back, add_text_ok) values (43, 2, 1, 1, null);
insert into bd_version_history (field_key, priority) values (44, 1);
)";

// Fixture for the suite: one database and one load of sampleData for all tests, plus a fresh
// module and a fresh seam for each test.
class DataModule : public apptest::DatabaseSuite {
protected:
    // The base suite sets up the database first, so sampleData runs against it only once for every
    // test here.
    static void SetUpTestSuite()
    {
        DatabaseSuite::SetUpTestSuite();
        database->exec(QString::fromUtf8(sampleData));
    }
    // Stored in the global dm, which the module's own code and the case lambdas below read.
    // TearDown nulls it again so that no later code reaches a deleted module.
    void SetUp() override { dm = new Tdm; }
    void TearDown() override
    {
        delete dm;
        dm = nullptr;
    }

    // Lists field_key for each row in the order the dataset holds them, looking the column up only
    // once. An empty dataset gives an empty list, which lets tests compare whole orders with one
    // EXPECT_EQ.
    static QList<int> keys(TDbDataSet *ds)
    {
        QList<int> result;
        const int column = ds->FieldIndex(QStringLiteral("field_key"));
        for (int row = 0; row < ds->RowCount(); ++row)
            result << ds->Value(row, column).toInt();
        return result;
    }

    // Its dialogs answer Ask with whatever AnswerAsk last set, and they record each question and
    // message that Calls, Texts and Errors return.
    ScriptedSeam seam;
};

// The 5000 ms restore wait checked here is the delay that the answered-No recovery test measures.
TEST_F(DataModule, StartsClosedWithEveryDatasetOnTheConnectionAndItsTransactions)
{
    EXPECT_FALSE(dm->db->Connected());
    EXPECT_EQ(dm->db->DefaultTransaction(), dm->SelectTrans);
    EXPECT_EQ(dm->db->DefaultUpdateTransaction(), dm->WriteTrans);
    EXPECT_EQ(dm->db->WaitForRestoreConnect(), 5000);
    for (TDbTransaction *t : {dm->SelectTrans, dm->WriteTrans, dm->smartprint_tr}) {
        EXPECT_EQ(t->DefaultDatabase(), dm->db);
        EXPECT_FALSE(t->Active());
    }
    // Each of the four datasets reads in SelectTrans and writes through WriteTrans, so a commit of
    // WriteTrans covers their posts.
    for (TDbDataSet *ds : {dm->qScript, dm->qNews, dm->qTips, dm->qinwork}) {
        EXPECT_EQ(ds->Database(), dm->db);
        EXPECT_EQ(ds->Transaction(), dm->SelectTrans);
        EXPECT_EQ(ds->UpdateTransaction(), dm->WriteTrans);
        EXPECT_FALSE(ds->Active());
    }
    // The ds names are the same objects as the queries, not copies.
    EXPECT_EQ(dm->dsscript, dm->qScript);
    EXPECT_EQ(dm->dsNews, dm->qNews);
    EXPECT_EQ(dm->dsTips, dm->qTips);
    EXPECT_EQ(dm->Img16->Count(), TImageList::Standard16Count);
}

// Traced from sampleData: a1 (key 12, release 1, number 1), then a2 (key 11, release 1, number 2),
// then b1 (key 10, release 2). Sorting on the applied flags 0, 1, 0 would break this order.
// Opening the scripts also opens news and tips, but not the work records.
TEST_F(DataModule, ScriptsComeInReleaseAndOrderNumberOrderAndOpenNewsAndTips)
{
    apptest::connectDm(database->connectionString());
    dm->qScript->Open();
    // The applied flag is commented out of the order.
    EXPECT_EQ(keys(dm->qScript), (QList<int>{12, 11, 10}));
    EXPECT_TRUE(dm->qNews->Active());
    EXPECT_TRUE(dm->qTips->Active());
    EXPECT_TRUE(dm->qTips->Locate(QStringLiteral("field_key"), 30));
    EXPECT_EQ(dm->qTips->FieldByName(QStringLiteral("note")).AsString(), "совет");
    EXPECT_FALSE(dm->qinwork->Active());
}

// Rows inserted after news and tips were opened do not show, so opening the scripts does not
// re-read datasets that are already open. The extra rows are deleted so that later tests see
// sampleData unchanged.
TEST_F(DataModule, OpeningScriptsLeavesNewsAndTipsThatAreOpenAsTheyWereRead)
{
    apptest::connectDm(database->connectionString());
    dm->qNews->Open();
    dm->qTips->Open();
    const int news = dm->qNews->RowCount();
    const int tips = dm->qTips->RowCount();
    database->exec(QStringLiteral("insert into bd_news (field_key, name) values (23, 'later');"
                                  "insert into bd_tips (field_key, note) values (33, 'later');"));
    dm->qScript->Open();
    EXPECT_EQ(dm->qNews->RowCount(), news);
    EXPECT_EQ(dm->qTips->RowCount(), tips);
    database->exec(
        QStringLiteral("delete from bd_news where field_key = 23; delete from bd_tips where field_key = 33;"));
}

// tied_with_version is the key of the release whose name matches make_in_ver. '2.1' gives key 2,
// while both the unknown '9.9' and a null give -1.
TEST_F(DataModule, NewsCarryTheKeyOfTheReleaseTheyNameOrMinusOne)
{
    apptest::connectDm(database->connectionString());
    dm->qNews->Open();
    const struct {
        int key;
        int tied;
    } expected[] = {{20, 2}, {21, -1}, {22, -1}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.key);
        ASSERT_TRUE(dm->qNews->Locate(QStringLiteral("field_key"), e.key));
        EXPECT_EQ(dm->qNews->FieldByName(QStringLiteral("tied_with_version")).AsInteger(), e.tied);
    }
}

// Rows come in by priority from 5 down to 1. Their flags give these statuses: key 40 with
// stop_flag 4, key 41 vypolneno with test_ok 3, key 42 vypolneno with peredano 2, key 43 peredano
// alone 1, key 44 nothing 0. has_add is 1 for key 40 (cnt_back 2, add_text_ok 0) and for key 43
// (cnt_back 1, add_text_ok null), and 0 elsewhere.
TEST_F(DataModule, WorkRecordsCarryNamesDatesStatusAndAdditionsByDescendingPriority)
{
    apptest::connectDm(database->connectionString());
    dm->qinwork->Open();
    ASSERT_EQ(keys(dm->qinwork), (QList<int>{40, 41, 42, 43, 44}));
    const struct {
        int status;
        int hasAdd;
    } expected[] = {{4, 1}, {3, 0}, {2, 0}, {1, 1}, {0, 0}};
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        dm->qinwork->SetCurrentRow(row);
        EXPECT_EQ(dm->qinwork->FieldByName(QStringLiteral("status")).AsInteger(), expected[row].status);
        EXPECT_EQ(dm->qinwork->FieldByName(QStringLiteral("has_add")).AsInteger(), expected[row].hasAdd);
    }
    // Row 40 carries its joins: developer 1, release 2 (with that release's creation date) and
    // task 1. The three dates are the date parts of ts, ts_vyp and the release's ts_create.
    dm->qinwork->First();
    EXPECT_EQ(dm->qinwork->FieldByName(QStringLiteral("name")).AsString(), "Иванов");
    EXPECT_EQ(dm->qinwork->FieldByName(QStringLiteral("reliz")).AsString(), "2.1");
    EXPECT_EQ(dm->qinwork->FieldByName(QStringLiteral("task_name")).AsString(), "Склад");
    EXPECT_EQ(dm->qinwork->FieldByName(QStringLiteral("date_create")).AsDate(), QDate(2026, 11, 1));
    EXPECT_EQ(dm->qinwork->FieldByName(QStringLiteral("date_vyp")).AsDate(), QDate(2026, 11, 3));
    EXPECT_EQ(dm->qinwork->FieldByName(QStringLiteral("date_version")).AsDate(), QDate(2026, 10, 15));
    EXPECT_EQ(dm->qinwork->FieldByName(QStringLiteral("priority")).AsInteger(), 5);
}

// Tip 31 is written in WriteTrans before any post, so it is still pending when the post commits
// that whole transaction. The read-back then sees both rows, and tip 31 is deleted afterwards.
TEST_F(DataModule, PostingAScriptCommitsEveryPendingWriteOfTheUpdateTransaction)
{
    apptest::connectDm(database->connectionString());
    TDbQuery pending;
    pending.SetDatabase(dm->db);
    pending.SetTransaction(dm->WriteTrans);
    pending.SetSQL(QStringLiteral("insert into bd_tips (field_key, note) values (31, 'pending')"));
    pending.ExecQuery();

    dm->qScript->Open();
    ASSERT_TRUE(dm->qScript->Locate(QStringLiteral("field_key"), 10));
    dm->qScript->Edit();
    dm->qScript->FieldByName(QStringLiteral("note")).SetAsString(QStringLiteral("изменён"));
    dm->qScript->Post();

    EXPECT_FALSE(dm->WriteTrans->Active());
    // Read in a transaction of its own: both writes are committed.
    EXPECT_EQ(dm->db->QueryValueAsStr(QStringLiteral("select note from bd_scripts where field_key = 10")), "изменён");
    EXPECT_EQ(dm->db->QueryValueAsStr(QStringLiteral("select note from bd_tips where field_key = 31")), "pending");
    dm->db->Execute(QStringLiteral("delete from bd_tips where field_key = 31"));
}

// After the attachment is cut, the next query asks once, closes the scripts list and throws. The
// module then waits its restore delay, reconnects, shows the notice and reopens SelectTrans, the
// work records and the scripts. The 20000 ms given to waitFor leaves room beyond the 5000 ms
// delay.
TEST_F(DataModule, LostConnectionAnsweredNoWaitsForTheServerThenReopensTheScriptsList)
{
    apptest::connectDm(database->connectionString());
    dm->qScript->Open();
    int terminated = 0;
    dm->db->TerminateApp = [&] { ++terminated; };
    seam.dialogs.AnswerAsk(mrNo);

    apptest::cutDmAttachment(*database);
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    EXPECT_THROW(dm->db->QueryValue(QStringLiteral("select count(*) from bd_scripts"), 0), EDbError);

    // At this point there is only the warning question with Yes and No buttons. The notice comes
    // later, as a second call.
    ASSERT_EQ(seam.dialogs.Calls().size(), 1u);
    const auto &question = seam.dialogs.Calls()[0];
    EXPECT_EQ(question.kind, TScriptedDialogs::ckQuestion);
    EXPECT_EQ(question.type, mtWarning);
    EXPECT_EQ(question.text, "Соединение потеряно! Выйти из программы?");
    EXPECT_EQ(question.buttons, (std::vector<int>{mrYes, mrNo}));
    EXPECT_FALSE(dm->qScript->Active());

    const auto restored = [&] { return seam.dialogs.Calls().size() == 2; };
    ASSERT_TRUE(apptest::waitFor(restored, 20000));
    // The retry waits its 5000 ms (a coarse timer may fire up to 5 % early).
    EXPECT_GE(sinceLoss.elapsed(), 4700);
    const auto &message = seam.dialogs.Calls()[1];
    EXPECT_EQ(message.type, mtInformation);
    EXPECT_EQ(message.text, "Соединение восстановлено!");
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(dm->db->Connected());
    EXPECT_TRUE(dm->SelectTrans->Active());
    EXPECT_TRUE(dm->qinwork->Active());
    EXPECT_TRUE(dm->qScript->Active());
    EXPECT_EQ(keys(dm->qScript), (QList<int>{12, 11, 10}));
    // A nonzero id shows that a new attachment exists after the recovery.
    EXPECT_NE(apptest::dmAttachmentId(), 0);
}

TEST_F(DataModule, LostConnectionFoundByTheScriptsListReReadAsksOnceAndComesBackWithoutBlocking)
{
    // The main window re-reads qScript on activation: the loss is found by a dataset.
    apptest::connectDm(database->connectionString());
    // If the program were told to end, the test fails.
    dm->qScript->Open();
    dm->db->TerminateApp = [] { ADD_FAILURE() << "the program was told to end"; };
    seam.dialogs.AnswerAsk(mrNo);

    apptest::cutDmAttachment(*database);
    QElapsedTimer found;
    found.start();
    // The throw must come back well within the time limit, and the reconnect happens later while
    // waitFor runs.
    EXPECT_THROW(dm->qScript->FullRefresh(), EDbError);
    EXPECT_LT(found.elapsed(), 20000) << "finding the loss blocked";
    ASSERT_EQ(seam.dialogs.Calls().size(), 1u);
    EXPECT_EQ(seam.dialogs.Calls()[0].text, "Соединение потеряно! Выйти из программы?");

    ASSERT_TRUE(apptest::waitFor([&] { return seam.dialogs.Calls().size() == 2; }, 20000));
    EXPECT_EQ(seam.dialogs.Calls()[1].text, "Соединение восстановлено!");
    EXPECT_TRUE(dm->db->Connected());
    EXPECT_TRUE(dm->qScript->Active());
    EXPECT_EQ(keys(dm->qScript), (QList<int>{12, 11, 10}));
}

TEST_F(DataModule, LostConnectionAnsweredYesEndsTheProgram)
{
    // With a Yes answer, TerminateApp runs exactly once and the scripts list stays closed.
    apptest::connectDm(database->connectionString());
    dm->qScript->Open();
    int terminated = 0;
    dm->db->TerminateApp = [&] { ++terminated; };
    seam.dialogs.AnswerAsk(mrYes);

    apptest::cutDmAttachment(*database);
    EXPECT_THROW(dm->db->QueryValue(QStringLiteral("select count(*) from bd_scripts"), 0), EDbError);

    EXPECT_EQ(terminated, 1);
    ASSERT_EQ(seam.dialogs.Calls().size(), 1u);
    EXPECT_EQ(seam.dialogs.Calls()[0].text, "Соединение потеряно! Выйти из программы?");
    // Nothing is retried behind the user's back.
    apptest::waitFor([] { return false; }, 300);
    EXPECT_EQ(seam.dialogs.Calls().size(), 1u);
    EXPECT_FALSE(dm->qScript->Active());
}

// Whatever the click that finds the loss, the user sees the question, and once the server
// answers again the notice: no error box of the failed read before or after them.
TEST_F(DataModule, ALostConnectionIsToldOnlyByItsQuestionAndOneNoticeAfterIt)
{
    // Each case is a label and one user action that meets the cut attachment.
    struct Case {
        const char *name;
        std::function<void()> click;
    };
    TDbQuery pending; // a query whose cursor is still open when the attachment is cut
    const Case cases[] = {
        {"re-reading the scripts list", [] { dm->qScript->FullRefresh(); }},
        {"reopening the scripts list", [] { dm->qScript->CloseOpen(true); }},
        {"a statement, then a re-read",
         [] {
             dm->db->Execute(QStringLiteral("update bd_scripts set to_run=0 where 1=0"));
             dm->qScript->FullRefresh();
         }},
        {"posting a run mark",
         [] {
             dm->qScript->Edit();
             dm->qScript->FieldByName(QStringLiteral("to_run")).SetValue(1);
             dm->qScript->Post();
         }},
        // The client library refuses this by itself ("Attempt to reopen an open cursor")
        // before the server's word on the loss.
        {"a query run again with its cursor open", [&] { pending.ExecQuery(); }},
    };
    // Each case reconnects, lowers the restore wait to 100 ms so that recovery is quick, and opens
    // both the scripts list and a live cursor on pending in SelectTrans. It then clears earlier
    // calls before cutting the attachment.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        apptest::connectDm(database->connectionString());
        dm->db->SetWaitForRestoreConnect(100);
        dm->db->TerminateApp = [] { ADD_FAILURE() << "the program was told to end"; };
        dm->qScript->Open();
        pending.SetDatabase(dm->db);
        pending.SetTransaction(dm->SelectTrans);
        pending.SetSQL(QStringLiteral("select field_key from bd_scripts"));
        pending.ExecQuery();
        seam.dialogs.ClearCalls();
        seam.dialogs.AnswerAsk(mrNo);

        apptest::cutDmAttachment(*database);
        try { // as the application's event dispatch shows what a click lets through
            c.click();
        } catch (...) {
            // Any error box that HandleException raised would show in Errors(), which must stay
            // empty.
            HandleException();
        }
        EXPECT_EQ(seam.dialogs.Texts(TScriptedDialogs::ckQuestion),
                  QStringList{QStringLiteral("Соединение потеряно! Выйти из программы?")});
        EXPECT_TRUE(seam.dialogs.Errors().isEmpty()) << seam.dialogs.Errors().join('|').toStdString();

        // The scripts list being active again marks the end of recovery. After that there must be
        // exactly two calls in all: the question and the notice.
        ASSERT_TRUE(apptest::waitFor([] { return dm->qScript->Active(); }, 20000));
        EXPECT_EQ(seam.dialogs.Texts(TScriptedDialogs::ckMessage),
                  QStringList{QStringLiteral("Соединение восстановлено!")});
        EXPECT_EQ(seam.dialogs.Calls().size(), 2u);
        // Pending is closed and detached, and the connection is closed, so that the next case
        // starts from a closed module that connectDm can attach again.
        pending.Close();
        pending.SetDatabase(nullptr);
        dm->db->Close();
    }
}

} // namespace
