/*
 * Tests what the run loop records and commits when a script ends in an unusual way: a trailing
 * batch or description, an error of the runner itself, a batch left open, a row locked by another
 * attachment, a connection lost at three different points, a journal that cannot be created, a
 * DISCONNECT, and Qt's real message box. Each test seeds bd_scripts with addScript, runs, and then
 * checks the dialogs the seam recorded, each script's row through state(), and the rows left in
 * rl_t. The connection tests shorten the reconnect wait and pump events with waitFor until dm is
 * connected again.
 */
#include "RunLoopFixture.h"

#include "QtDialogs.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"
#include "datam.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimer>

#include <utility>

namespace {

// cleanRun: unmarked, applied, no error, run time set; untouched: still marked and nothing
// written; leftFailed: unmarked with its error flag and run time set.
const ScriptState cleanRun{0, 1, 0, true};
const ScriptState untouched{1, 0, 0, false};
const ScriptState leftFailed{0, 0, 1, true};

// Lets events run (the reconnect timer among them) until `done` holds or 20 s are up.
template <class F> bool waitFor(F done)
{
    QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Each pass handles events for at most 20 ms, so timers such as the reconnect one get to
        // fire between the checks.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Work that no after-statement commit follows is committed when its script ends, so it
// outlives the program.
TEST_F(RunLoopTest, WorkWithoutAnAfterStatementCommitIsCommittedWhenTheScriptEnds)
{
    struct Case {
        const char *name;
        QString sql;
        QList<int> rows;
        QString description;
    };
    const Case cases[] = {
        {"a script ending in a batch",
         "insert into rl_t (id) values (11);\r\nBATCH START;\r\ninsert into rl_t (id) values (12);\r\n"
         "insert into rl_t (id) values (13);\r\nBATCH EXECUTE;\r\n",
         {11, 12, 13},
         {}},
        {"a script ending in a description",
         "insert into rl_t (id) values (11);\r\nDESCRIBE TABLE RL_T 'rows of the run loop';\r\n",
         {11},
         "rows of the run loop"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Called again for each case to clear the tables and rewire the runner; the fixture
        // already ran it once before the first case.
        SetUp();
        // Clears the comment so that the description check sees only what this case wrote.
        observer.exec(QStringLiteral("comment on table rl_t is null"));
        addScript(1, 1, 1, c.sql);

        run();

        EXPECT_TRUE(seam.dialogs.Calls().empty()) << seam.dialogs.Errors().join('|').toStdString();
        EXPECT_EQ(state(1), cleanRun);
        EXPECT_EQ(committedRows(), c.rows) << "seen by another attachment after the run";
        // The program closes: whatever it had not committed is rolled back now.
        dm->db->Close();
        EXPECT_EQ(committedRows(), c.rows) << "still there after the program closed";
        const QVariantList description =
            observer.row(QStringLiteral("select rdb$description from rdb$relations where rdb$relation_name = 'RL_T'"));
        ASSERT_EQ(description.size(), 1);
        // A null rdb$description reads as an empty string, which is what the batch case expects.
        EXPECT_EQ(description[0].toString(), c.description);
        // Reopens the connection and starts both transactions, as the connected data module had
        // them, for the next case.
        dm->db->Open();
        dm->SelectTrans->StartTransaction();
        dm->WriteTrans->StartTransaction();
    }
}

// A script an error of the runner itself ends: what it left unsaved is undone, so that no
// later commit of the write transaction stores half a script.
TEST_F(RunLoopTest, WorkLeftUnsavedByAScriptThatRaisedIsUndone)
{
    observer.exec(QStringLiteral("comment on table rl_t is null"));
    // The third statement raises because DESCRIBE INDEX is unsupported; the insert before it has
    // already been committed, while the description is still pending.
    addScript(1, 1, 1,
              QStringLiteral("insert into rl_t (id) values (11);\r\nDESCRIBE TABLE RL_T 'half a script';\r\n"
                             "DESCRIBE INDEX RL_NONE 'not supported';\r\n"));

    run();

    EXPECT_EQ(seam.dialogs.Errors(), QStringList{QStringLiteral("Unsupported DESCRIBE type INDEX")});
    // The error ends the run before the outcome is written, so the script stays marked.
    EXPECT_EQ(state(1), untouched);
    EXPECT_EQ(committedRows(), QList<int>{11}) << "committed by its after-statement commit";
    // Committing now shows that the pending description was undone, not merely held back.
    dm->WriteTrans->Commit(); // the next write of any window commits whatever is pending
    EXPECT_TRUE(
        observer.row(QStringLiteral("select rdb$description from rdb$relations where rdb$relation_name = 'RL_T'"))
            .value(0)
            .isNull());
}

TEST_F(RunLoopTest, AScriptEndingInsideABatchFailsAndItsStatementsGoNowhere)
{
    // BATCH START with no BATCH EXECUTE: the insert of 12 is queued and never sent.
    addScript(1, 1, 1,
              QStringLiteral("insert into rl_t (id) values (11);\r\nBATCH START;\r\n"
                             "insert into rl_t (id) values (12);\r\n"));
    addScript(2, 1, 2, cleanScript(2));
    // No is "ignore and continue", which leaves script 1 recorded as failed and goes on to script
    // 2.
    seam.dialogs.AnswerAsk(mrNo);

    run();

    const QStringList questions = seam.dialogs.Texts(TScriptedDialogs::ckQuestion);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(
        questions.front(),
        QStringLiteral("Скрипт № 1\n (скрипт 1)\nне выполнился из-за ошибки:\n\n"
                       "Пакет операторов не выполнен: нет BATCH EXECUTE до конца скрипта\n\n"
                       "Да: пометить как выполненный и продолжить\nНет: игнорировать и продолжить\nОтмена: стоп"));
    EXPECT_EQ(state(1), leftFailed);
    EXPECT_EQ(state(2), cleanRun) << "the next script runs, it is not collected";
    // 11 from script 1, then 21 and 22 from script 2.
    EXPECT_EQ(committedRows(), (QList<int>{11, 21, 22}));
    EXPECT_FALSE(qExec.BatchPending());
}

// Another user holds the script's row: its outcome cannot be written, and the user hears so.
TEST_F(RunLoopTest, AnOutcomeBlockedByAnotherAttachmentIsReportedNamingTheScript)
{
    addScript(1, 1, 1, cleanScript(1));
    addScript(2, 1, 2, cleanScript(2));
    // A second attachment updates script 1's row inside an open transaction and holds that row's
    // lock until the rollback; an update that changes nothing still takes the lock.
    TDbDatabase other;
    other.SetDBName(database->connectionString());
    other.ConnectParams().UserName = QStringLiteral("SYSDBA");
    other.ConnectParams().Password = testdb::sysdbaPassword();
    other.Open();
    TDbTransaction holding;
    holding.SetDefaultDatabase(&other);
    holding.StartTransaction();
    other.QueryValues(QStringLiteral("update bd_scripts set name = name where field_key = 1"), &holding);

    run();

    // Rolled back before the assertions, so that a failing ASSERT cannot leave the lock held.
    holding.Rollback();
    ASSERT_EQ(seam.dialogs.Errors().size(), 1);
    const QString error = seam.dialogs.Errors().front();
    EXPECT_TRUE(error.startsWith(QStringLiteral("Результат выполнения записать не удалось: Скрипт № 1 (скрипт 1)")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("update conflicts with concurrent update"))) << error.toStdString();
    EXPECT_EQ(state(1), untouched) << "mark, run time and flags stay together";
    EXPECT_EQ(state(2), untouched) << "the run stops";
    EXPECT_EQ(committedRows(), (QList<int>{11, 12}));
}

TEST_F(RunLoopTest, AConnectionCutInsideAScriptRecordsItAsFailedOnceRestoredAndNothingRunsTwice)
{
    // Shortens the wait between reconnect attempts so the connection comes back within waitFor's
    // deadline.
    dm->db->SetWaitForRestoreConnect(100);
    QString insertFive;
    for (int id = 11; id <= 15; ++id)
        insertFive += QStringLiteral("insert into rl_t (id) values (%1);\r\n").arg(id);
    addScript(1, 1, 1, insertFive);
    addScript(2, 1, 2, cleanScript(2));
    // Cuts the attachment just before statement 4, so 11, 12 and 13 are committed and 14 and 15
    // are never sent.
    qExec.BeforeStatementExecute = [this](QObject *, int, int no, TStatementDesc &, const QStringList *) {
        if (no == 4)
            connected.cutAttachment();
    };
    seam.dialogs.AnswerAsk(mrNo); // "Соединение потеряно! Выйти из программы?": wait for the server
    QStringList status;

    try {
        // The third argument collects the status lines the run reports.
        RunMarkedScripts(qExec, &Memo1, [&](const QString &text) { status << text; });
    } catch (...) {
        HandleException();
    }

    EXPECT_EQ(seam.dialogs.Texts(TScriptedDialogs::ckQuestion),
              QStringList{QStringLiteral("Соединение потеряно! Выйти из программы?")});
    EXPECT_TRUE(seam.dialogs.Errors().isEmpty()) << seam.dialogs.Errors().join('|').toStdString();
    ASSERT_EQ(status.size(), 1);
    EXPECT_TRUE(status.front().contains(QStringLiteral("Скрипт № 1 (скрипт 1) остановлен после оператора № 3")))
        << status.front().toStdString();
    EXPECT_EQ(committedRows(), (QList<int>{11, 12, 13}));

    ASSERT_TRUE(waitFor([] { return dm->db->Connected(); })) << "the connection comes back";
    EXPECT_EQ(seam.dialogs.Texts(TScriptedDialogs::ckMessage),
              QStringList{QStringLiteral("Соединение восстановлено!")});
    // The failure is written only once the connection is back.
    EXPECT_EQ(state(1), leftFailed);
    EXPECT_EQ(state(2), untouched);

    // The user runs the marked scripts again: only the second one is still marked.
    qExec.BeforeStatementExecute = nullptr;
    seam.dialogs.ClearCalls();
    // Script 1 is no longer marked, so only script 2 runs and 11 to 13 are not inserted again.
    run();

    EXPECT_TRUE(seam.dialogs.Calls().empty()) << seam.dialogs.Errors().join('|').toStdString();
    EXPECT_EQ(state(1), leftFailed);
    EXPECT_EQ(state(2), cleanRun);
    EXPECT_EQ(committedRows(), (QList<int>{11, 12, 13, 21, 22}));
}

// The connection goes after the last statement of a script was committed and before its
// outcome was written: every statement ran, so the script is recorded applied once the
// connection is back, and the next run goes on with the following script.
TEST_F(RunLoopTest, AConnectionCutAfterAScriptsLastCommitRecordsItAppliedOnceRestored)
{
    dm->db->SetWaitForRestoreConnect(100);
    addScript(1, 1, 1, cleanScript(1));
    addScript(2, 1, 2, cleanScript(2));
    // The wired after-statement handler commits, so the hook calls it first and cuts only after
    // statement 2, the last of cleanScript(1), has been committed and before the outcome is
    // written.
    const TOnStatementExecute commit = qExec.AfterStatementExecute;
    qExec.AfterStatementExecute = [&](QObject *Sender, int Line, int no, TStatementDesc &Desc,
                                      const QStringList *Statement) {
        commit(Sender, Line, no, Desc, Statement);
        if (no == 2 && state(2) == untouched)
            connected.cutAttachment();
    };
    seam.dialogs.AnswerAsk(mrNo); // "Соединение потеряно! Выйти из программы?": wait for the server
    QStringList status;

    RunMarkedScripts(qExec, &Memo1, [&](const QString &text) { status << text; });

    EXPECT_EQ(status, QStringList{QStringLiteral("СТАТУС: соединение с базой потеряно. Скрипт № 1 (скрипт 1) "
                                                 "выполнен; его результат будет записан, когда соединение "
                                                 "восстановится.")});
    ASSERT_TRUE(waitFor([] { return dm->db->Connected(); }));
    EXPECT_EQ(state(1), cleanRun);
    EXPECT_EQ(state(2), untouched);

    qExec.AfterStatementExecute = commit;
    seam.dialogs.ClearCalls();
    run();
    EXPECT_TRUE(seam.dialogs.Calls().empty()) << seam.dialogs.Errors().join('|').toStdString();
    EXPECT_EQ(state(1), cleanRun);
    EXPECT_EQ(state(2), cleanRun);
    // 11 and 12 appear once each: script 1 did not run a second time.
    EXPECT_EQ(committedRows(), (QList<int>{11, 12, 21, 22}));
}

// The seam with a hook on the outcome question: the connection goes while the user answers.
class CutWhileAnswering : public TScriptedDialogs {
public:
    std::function<void()> onOutcomeQuestion;
    int Ask(const TQuestion &question) override
    {
        // std::exchange clears the hook before calling it, so it fires on the first outcome
        // question only.
        if (question.caption == QStringLiteral("Пометить как выполненный?") && onOutcomeQuestion)
            std::exchange(onOutcomeQuestion, nullptr)();
        return TScriptedDialogs::Ask(question);
    }
};

TEST_F(RunLoopTest, AnAnswerTheLostConnectionKeptFromTheDatabaseIsWrittenOnceRestored)
{
    dm->db->SetWaitForRestoreConnect(100);
    addScript(1, 1, 1, failingScript(1));
    addScript(2, 1, 2, cleanScript(2));
    CutWhileAnswering dialogs;
    dialogs.SetFailureHandler([](const QString &why) { ADD_FAILURE() << why.toStdString(); });
    // Replaces the fixture seam's dialogs with this one for the rest of the test.
    TDialogsInstaller installed(dialogs);
    dialogs.onOutcomeQuestion = [this] { connected.cutAttachment(); };
    // Yes marks script 1 applied despite its error; No answers the lost-connection question by
    // waiting for the server.
    dialogs.AnswerAsk(mrYes).AnswerAsk(mrNo); // applied with its error; then wait for the server
    QStringList status;

    RunMarkedScripts(qExec, &Memo1, [&](const QString &text) { status << text; });

    EXPECT_EQ(dialogs.Texts(TScriptedDialogs::ckQuestion).size(), 2);
    EXPECT_TRUE(dialogs.Errors().isEmpty()) << dialogs.Errors().join('|').toStdString();
    EXPECT_EQ(status, QStringList{QStringLiteral("СТАТУС: соединение с базой потеряно. Скрипт № 1 (скрипт 1) "
                                                 "выполнен; его результат будет записан, когда соединение "
                                                 "восстановится.")});
    ASSERT_TRUE(waitFor([] { return dm->db->Connected(); }));
    // Applied and error are both set: the user's answer is written once the connection returns.
    EXPECT_EQ(state(1), (ScriptState{0, 1, 1, true})) << "the answer given";
    EXPECT_EQ(state(2), untouched);
    // Only statement 1 committed; the block failed and its 12 was undone with it.
    EXPECT_EQ(committedRows(), QList<int>{11});
}

// Without its journal a killed run could not be found again: a run that cannot keep one
// does not start.
TEST_F(RunLoopTest, ARunThatCannotKeepItsJournalRunsNothing)
{
    addScript(1, 1, 1, cleanScript(1));
    // The folder does not exist, so the journal file cannot be created and nothing may run.
    app_path = folder.path() + QStringLiteral("/no_such_folder/");

    run();

    ASSERT_EQ(seam.dialogs.Errors().size(), 1);
    EXPECT_TRUE(seam.dialogs.Errors().front().startsWith(QStringLiteral("Файл хода выполнения \"") + app_path))
        << seam.dialogs.Errors().front().toStdString();
    EXPECT_TRUE(seam.dialogs.Errors().front().endsWith(QStringLiteral("скрипты не запущены.")));
    EXPECT_EQ(state(1), untouched);
    EXPECT_TRUE(committedRows().isEmpty());
}

TEST_F(RunLoopTest, AScriptThatDisconnectsStopsTheRunNamingIt)
{
    // DISCONNECT closes dm's connection mid-run; the 11 inserted before it stays committed, and
    // neither script's row is written.
    addScript(1, 1, 1, QStringLiteral("insert into rl_t (id) values (11);\r\nDISCONNECT;\r\n"));
    addScript(2, 1, 2, cleanScript(2));

    run();

    ASSERT_EQ(seam.dialogs.Errors().size(), 1);
    EXPECT_TRUE(seam.dialogs.Errors().front().startsWith(
        QStringLiteral("Скрипт № 1 (скрипт 1) закрыл соединение с базой данных (DISCONNECT)")))
        << seam.dialogs.Errors().front().toStdString();
    EXPECT_EQ(committedRows(), QList<int>{11});
    EXPECT_EQ(state(1), untouched);
    EXPECT_EQ(state(2), untouched);
}

// The outcome dialog on Qt's own message box: a script's name is text, not markup.
TEST_F(RunLoopTest, TheOutcomeDialogShowsTheScriptsNameAsPlainText)
{
    addScript(1, 1, 1, failingScript(1));
    // Renamed through the observer after addScript, so the name carries markup.
    observer.exec(QStringLiteral("update bd_scripts set name = '<b>x</b>' where field_key = 1"));
    TQtDialogs qt;
    TDialogsInstaller installed(qt);
    bool seen = false;
    // A zero-delay timer fires inside the message box's modal loop; clicking "Нет" makes the
    // script recorded as failed.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_TRUE(box->text().contains(QStringLiteral(" (<b>x</b>)"))) << box->text().toStdString();
        seen = true;
        for (QAbstractButton *b : box->buttons())
            if (b->text() == QStringLiteral("Нет"))
                b->click();
    });

    run();

    // A failed ASSERT inside the lambda leaves only the lambda, so seen staying false shows that
    // the box was not checked.
    EXPECT_TRUE(seen);
    EXPECT_EQ(state(1), leftFailed);
}

} // namespace
