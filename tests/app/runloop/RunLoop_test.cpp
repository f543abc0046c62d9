/*
 * Runs the script loop through the RunLoopTest fixture and checks what each run leaves behind. A
 * test fills bd_scripts with addScript, may open the dm->qScript list, and queues dialog answers
 * on seam. It then calls run() and reads each script's state, the committed rows and the recorded
 * dialog calls. The cases cover clean runs, the Yes/No/Cancel answers after a failure, the run
 * order, scripts that send nothing, a script the parser cannot split, line breaks, and a script
 * too large to keep.
 */
#include "RunLoopFixture.h"

#include "datam.h"

namespace {

// cleanRun is a script run without failure; untouched is a marked script the run never reached.
const ScriptState cleanRun{0, 1, 0, true};
const ScriptState untouched{1, 0, 0, false};

TEST_F(RunLoopTest, CleanScriptsRunAndAreMarkedAppliedWithoutAQuestion)
{
    addScript(1, 1, 1, cleanScript(1));
    addScript(2, 1, 2, cleanScript(2));
    addScript(3, 1, 3, cleanScript(3), 0, 0, 0);

    run();

    EXPECT_EQ(state(1), cleanRun);
    EXPECT_EQ(state(2), cleanRun);
    // Script 3 is added with three trailing zeros, and its state shows it was neither run nor
    // stamped.
    EXPECT_EQ(state(3), (ScriptState{0, 0, 0, false})) << "an unmarked script does not run";
    EXPECT_EQ(committedRows(), (QList<int>{11, 12, 21, 22}));
    EXPECT_TRUE(seam.dialogs.Calls().empty());
    EXPECT_FALSE(script_error);
    // The memo shows CR LF as LF.
    EXPECT_EQ(Memo1.toPlainText(), cleanScript(2).replace("\r\n", "\n")) << "the memo holds the last script";
}

// Three scripts that each fail on their second statement, and the user's answers.
TEST_F(RunLoopTest, AnswersToFailuresSetTheFlagsOrStopTheRun)
{
    // These are the states after each answer: accepted after Yes, leftFailed after No, and
    // stoppedAt after Cancel, which is stamped with a run time but has neither flag set.
    const ScriptState accepted{0, 1, 1, true};
    const ScriptState leftFailed{0, 0, 1, true};
    const ScriptState stoppedAt{0, 0, 0, true};
    struct Case {
        const char *name;
        std::vector<int> answers;
        ScriptState expected[3];
        QList<int> rows;
    } cases[] = {
        {"Yes on every failure marks each applied with its error",
         {mrYes, mrYes, mrYes},
         {accepted, accepted, accepted},
         {11, 21, 31}},
        {"No on every failure leaves each failed and not applied",
         {mrNo, mrNo, mrNo},
         {leftFailed, leftFailed, leftFailed},
         {11, 21, 31}},
        {"Cancel on the first stamps it and runs nothing more", {mrCancel}, {stoppedAt, untouched, untouched}, {11}},
        {"Cancel on the second keeps the first answer and leaves the third marked",
         {mrYes, mrCancel},
         {accepted, stoppedAt, untouched},
         {11, 21}},
        {"Cancel on the third keeps both earlier answers",
         {mrNo, mrYes, mrCancel},
         {leftFailed, accepted, stoppedAt},
         {11, 21, 31}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp is called again for each case so that every case starts the way the first one did.
        SetUp();
        for (int key = 1; key <= 3; ++key)
            addScript(key, 1, key, failingScript(key));
        // The list is opened before the run so the check at the end can tell whether the run
        // re-read it.
        dm->qScript->Open();
        // Answers are used in the order the failures come; PendingAnswers() being 0 afterwards
        // shows that Cancel leaves no question still to be asked.
        for (int answer : c.answers)
            seam.dialogs.AnswerAsk(answer);

        run();

        for (int key = 1; key <= 3; ++key)
            EXPECT_EQ(state(key), c.expected[key - 1]) << "script " << key;
        // After Cancel on the first script only row 11 remains, because scripts 2 and 3 never
        // start.
        EXPECT_EQ(committedRows(), c.rows) << "first statements committed, failing blocks undone";
        EXPECT_EQ(seam.dialogs.PendingAnswers(), 0);
        EXPECT_TRUE(seam.dialogs.Errors().isEmpty());
        const bool stopped = c.answers.back() == mrCancel;
        const int mark = dm->qScript->FieldIndex(QStringLiteral("to_run"));
        EXPECT_EQ(dm->qScript->Value(0, mark).toInt(), stopped ? 1 : 0)
            << "the list is re-read after a full run, not after a stop";
        dm->qScript->Close();
        seam.dialogs.ClearCalls();
    }
}

TEST_F(RunLoopTest, FailureQuestionNamesTheScriptTheStatementAndTheServerMessage)
{
    addScript(7, 1, 1, failingScript(7));
    seam.dialogs.AnswerAsk(mrNo);

    run();

    ASSERT_EQ(seam.dialogs.Calls().size(), 1u);
    const TScriptedDialogs::TCall &q = seam.dialogs.Calls().front();
    EXPECT_EQ(q.kind, TScriptedDialogs::ckQuestion);
    EXPECT_EQ(q.type, mtWarning);
    EXPECT_EQ(q.caption, QStringLiteral("Пометить как выполненный?"));
    EXPECT_EQ(q.buttons, (std::vector<int>{mrYes, mrNo, mrCancel}));
    EXPECT_EQ(q.buttonCaptions, (std::map<int, QString>{{mrYes, "Да"}, {mrNo, "Нет"}, {mrCancel, "Отмена"}}));
    // The question shows with LF breaks where ScriptFailureMessage uses CR, and the statement is
    // quoted up to fifty characters followed by "...".
    const QString head =
        QStringLiteral("Скрипт № 7\n (скрипт 7)\nне выполнился из-за ошибки:\n\n"
                       "Ошибка в выражении \n\"execute block as begin insert into rl_t (id, v) va...\"\n"
                       "\nСообщение Firebird:\n\"");
    EXPECT_TRUE(q.text.startsWith(head)) << q.text.toStdString();
    // Only the key-violation words are checked, since the rest of the message is the server's own
    // wording.
    EXPECT_TRUE(q.text.contains(QStringLiteral("violation of PRIMARY or UNIQUE KEY"))) << q.text.toStdString();
    EXPECT_TRUE(q.text.endsWith(QStringLiteral("\"\n\nДа: пометить как выполненный и продолжить\n"
                                               "Нет: игнорировать и продолжить\nОтмена: стоп")))
        << q.text.toStdString();
    EXPECT_TRUE(script_error);
    // script_error_text keeps CR LF breaks, while the dialog shows LF.
    EXPECT_TRUE(script_error_text.startsWith(QStringLiteral("Ошибка в выражении \r\n\"execute block")));
}

TEST_F(RunLoopTest, ScriptsRunByReleaseThenByOrderWithinTheRelease)
{
    const struct {
        int key, version, order;
    } scripts[] = {{1, 3, 1}, {2, 1, 2}, {3, 2, 1}, {4, 1, 1}, {5, 1, 10}, {6, 2, 2}};
    for (const auto &s : scripts)
        addScript(
            s.key, s.version, s.order,
            QStringLiteral("insert into rl_order (n, script_key) values (gen_id(g_rl_order, 1), %1);").arg(s.key));

    run();

    QList<int> order;
    for (const QVariant &v : observer.column(QStringLiteral("select script_key from rl_order order by n")))
        order << v.toInt();
    // Scripts go by version, then by order within it. Version 1 holds keys 4, 2 and 5 (orders 1,
    // 2, 10), version 2 holds 3 and 6, and version 3 holds 1. Order 10 comes after 2 because it is
    // compared as a number.
    EXPECT_EQ(order, (QList<int>{4, 2, 5, 3, 6, 1}));
}

TEST_F(RunLoopTest, MarkedScriptsRunWhateverTheListShowsAndAppliedOnesRunAgain)
{
    addScript(1, 1, 1, cleanScript(1), 1, 1); // accepted after a failure: hidden by "Только невыполненные"
    addScript(2, 1, 2, cleanScript(2), 1, 0); // applied before
    addScript(3, 1, 3, cleanScript(3), 0, 0, 0);
    TDbDataSet &list = *dm->qScript;
    // The filter hides rows with APPLIED_FLAG 1, so the list shows only script 3, which is not yet
    // marked.
    list.Conditions().AddCondition(QStringLiteral("by_new"), QStringLiteral("BD_SCRIPTS.APPLIED_FLAG<>1"), true);
    list.ApplyConditions();
    list.Open();
    ASSERT_EQ(list.RowCount(), 1);
    // A mark set in the list and not yet posted counts: the run posts it first.
    list.Edit();
    list.FieldByName(QStringLiteral("to_run")).SetAsInteger(1);

    run();

    // Being back in browse state shows the pending edit was posted before the scripts ran.
    EXPECT_EQ(list.State(), dsBrowse);
    EXPECT_EQ(state(1), cleanRun);
    EXPECT_EQ(state(2), cleanRun);
    EXPECT_EQ(state(3), cleanRun);
    // All three ran, including script 1, which the list hides, and script 2, which was applied
    // before.
    EXPECT_EQ(committedRows(), (QList<int>{11, 12, 21, 22, 31, 32}));
}

TEST_F(RunLoopTest, ScriptsThatSendNothingCountAsAppliedAlsoAfterAFailure)
{
    addScript(1, 1, 1, failingScript(1));
    addScript(2, 1, 2, QString());
    addScript(3, 1, 3, QStringLiteral("-- nothing to do\r\n/* still nothing */\r\n"));
    addScript(4, 1, 4, QStringLiteral("set term ^ ;\r\nset term ; ^\r\n"));
    addScript(5, 1, 5, QStringLiteral("set autoddl off;"));
    // Only one answer is queued: scripts 2 to 5 hold nothing but empty text, comments or client
    // directives, so they raise no question and are still marked applied.
    seam.dialogs.AnswerAsk(mrNo);

    run();

    EXPECT_EQ(state(1), (ScriptState{0, 0, 1, true}));
    for (int key = 2; key <= 5; ++key)
        EXPECT_EQ(state(key), cleanRun) << "script " << key;
    EXPECT_EQ(seam.dialogs.Texts(TScriptedDialogs::ckQuestion).size(), 1);
}

TEST_F(RunLoopTest, UnparsableScriptStopsTheRunWithItsMarkAndLaterScriptsUnrun)
{
    addScript(1, 1, 1, cleanScript(1));
    // The quoted name breaks across a line, so splitting the script fails before any of its
    // statements runs, and its row 21 never commits.
    addScript(2, 1, 2, QStringLiteral("insert into rl_t (id, v) values (21, 'x');\r\nDROP TABLE \"RL\r\nT\";\r\n"), 0,
              1);
    addScript(3, 1, 3, cleanScript(3));
    dm->qScript->Open();

    run();

    EXPECT_EQ(seam.dialogs.Errors(), QStringList{QStringLiteral("Can't find end token")});
    EXPECT_EQ(state(1), cleanRun);
    // Script 2 keeps its mark and gets the error flag, but no run time.
    EXPECT_EQ(state(2), (ScriptState{1, 0, 1, false}));
    EXPECT_EQ(state(3), untouched);
    EXPECT_EQ(committedRows(), (QList<int>{11, 12}));
    const int applied = dm->qScript->FieldIndex(QStringLiteral("applied_flag"));
    // Row 0 still shows applied_flag 0 even though script 1 ran.
    EXPECT_EQ(dm->qScript->Value(0, applied).toInt(), 0) << "the list is not re-read";
}

TEST_F(RunLoopTest, WithNothingMarkedNothingRunsAndTheListIsReRead)
{
    addScript(1, 1, 1, cleanScript(1), 0, 0, 0);
    dm->qScript->Open();
    // The name is changed after the list is opened, so reading it back after the run shows whether
    // the list was re-read.
    observer.exec(QStringLiteral("update bd_scripts set name = 'renamed'"));

    run();

    EXPECT_EQ(state(1), (ScriptState{0, 0, 0, false}));
    EXPECT_EQ(dm->qScript->FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("renamed"));
    EXPECT_TRUE(seam.dialogs.Calls().empty());
}

TEST_F(RunLoopTest, LinesBreakAtCrLfLfAndLoneCr)
{
    // Were a lone CR or LF not a break, the insert would sit inside the comment line.
    addScript(1, 1, 1,
              QStringLiteral("-- comment\rinsert into rl_t (id, v) values (11, 'a');\n"
                             "-- comment\r\ninsert into rl_t (id, v) values (12, 'b');"));

    run();

    EXPECT_EQ(committedRows(), (QList<int>{11, 12}));
    // The lines held by the runner show that each of a lone CR, a lone LF and CR LF ends a line.
    EXPECT_EQ(qExec.Script(), (QStringList{"-- comment", "insert into rl_t (id, v) values (11, 'a');", "-- comment",
                                           "insert into rl_t (id, v) values (12, 'b');"}));
}

// A script of more than a million characters runs like any other, but neither the hidden memo
// nor the runner holds it after the run; a small one after it is held again.
TEST_F(RunLoopTest, AVeryLargeScriptIsNotKeptAfterItsRun)
{
    QString large;
    // The text grows past 1,100,000 characters, with the only statement at its end.
    while (large.size() <= 1100000)
        large += QStringLiteral("-- a comment line that only makes the script large; it runs nothing\r\n");
    large += QStringLiteral("insert into rl_t (id, v) values (11, 'a');\r\n");
    addScript(1, 1, 1, large);

    run();

    EXPECT_EQ(committedRows(), (QList<int>{11}));
    EXPECT_TRUE(Memo1.toPlainText().isEmpty());
    EXPECT_TRUE(qExec.Script().isEmpty());

    addScript(2, 1, 2, QStringLiteral("insert into rl_t (id, v) values (12, 'b');"));
    // The second run commits only row 12, since script 1 is no longer marked; the small script is
    // then held again, so the clearing depends on size.
    run();
    EXPECT_EQ(committedRows(), (QList<int>{11, 12}));
    EXPECT_EQ(Memo1.toPlainText(), QStringLiteral("insert into rl_t (id, v) values (12, 'b');"));
    EXPECT_EQ(qExec.Script(), QStringList{QStringLiteral("insert into rl_t (id, v) values (12, 'b');")});
}

} // namespace
