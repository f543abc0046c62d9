/*
 * Runs scripts through the TScripter held by the RunnerTest fixture and checks the before, after
 * and error events it reports for each statement, with the statement's number, 1-based line and
 * text. Tests show how an error handler's rollback and stop answers steer the run and its
 * transaction, and how AutoDDL and SET AUTODDL carry over between runs. They also check that
 * statements sent in one call fail exactly as prepared ones do. Others cover SET TERM, starting
 * from a given statement, parsing again after a script change, and which transaction and database
 * the runner uses.
 */
#include "RunnerFixture.h"

namespace {

const QString threeInsertsSecondFails = QStringLiteral("insert into t (id, name) values (1, 'one');\n"
                                                       "\n"
                                                       "insert into no_such_table (id)\n"
                                                       "  values (2);\n"
                                                       "insert into t (id, name) values (3, 'three');");

class ScriptRunner : public RunnerTest {};

TEST_F(ScriptRunner, ReportsEachStatementWithItsNumberLineAndText)
{
    run(QStringLiteral("-- leading comment\n"
                       "insert into t (id, name)\n"
                       "  values (1, 'one');  insert into t (id) values (2);\n"
                       "select count(*) from t;"));
    // One before and one after event per statement: three statements give six events.
    ASSERT_EQ(events.size(), 6u);
    const struct {
        const char *kind;
        int line;
        int number;
        QStringList text;
    } expected[] = {
        {"before", 2, 1, {"insert into t (id, name)", "  values (1, 'one')"}},
        {"after", 2, 1, {"insert into t (id, name)", "  values (1, 'one')"}},
        {"before", 3, 2, {"insert into t (id) values (2)"}},
        {"after", 3, 2, {"insert into t (id) values (2)"}},
        {"before", 4, 3, {"select count(*) from t"}},
        {"after", 4, 3, {"select count(*) from t"}},
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].kind, expected[i].kind);
        EXPECT_EQ(events[i].line, expected[i].line);
        EXPECT_EQ(events[i].number, expected[i].number);
        EXPECT_EQ(events[i].text, expected[i].text);
    }
    // The select ran as statement 3, and both inserts are visible to seenByRunner.
    EXPECT_EQ(seenByRunner("select count(*) from t"), 2);
}

// With the fixture's default answers, the handler is offered both rollback and stop. The rollback
// undoes insert 1, and the runner pauses with statement 3 as the next to run.
TEST_F(ScriptRunner, RoutedErrorRollsBackAndStopsBeforeTheNextStatement)
{
    run(threeInsertsSecondFails);

    const auto errors = ofKind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].number, 2);
    EXPECT_EQ(errors[0].line, 3);
    EXPECT_EQ(errors[0].sqlCode, -204);
    EXPECT_TRUE(errors[0].message.contains("Table unknown")) << errors[0].message.toStdString();
    // The server's message names the table in upper case.
    EXPECT_TRUE(errors[0].message.contains("NO_SUCH_TABLE")) << errors[0].message.toStdString();
    EXPECT_EQ(errors[0].text, (QStringList{"insert into no_such_table (id)", "  values (2)"}));
    EXPECT_TRUE(rollBackOffered);
    EXPECT_TRUE(stopOffered);
    EXPECT_EQ(ofKind("after").size(), 1u);
    // StopStatementNo is the statement after the failing one, where a resumed run would start.
    EXPECT_EQ(runner.StopStatementNo(), 3);
    EXPECT_TRUE(runner.Paused());
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(committed("select count(*) from t"), 0);
}

// Answering no to both keeps inserts 1 and 3 in the active transaction, skips only the failing
// statement and leaves no stop point.
TEST_F(ScriptRunner, HandlerThatClearsStopAndRollBackLetsTheRunGoOn)
{
    answerRollBack = false;
    answerStop = false;
    run(threeInsertsSecondFails);

    EXPECT_EQ(ofKind("after").size(), 2u);
    ASSERT_TRUE(tr.Active());
    EXPECT_EQ(seenByRunner("select count(*) from t where id in (1, 3)"), 2);
    EXPECT_FALSE(runner.Paused());
    EXPECT_EQ(runner.StopStatementNo(), 0);
}

// The second run fails at its last statement, so there is nothing to stop before, and the 3 left
// by the first run stays.
TEST_F(ScriptRunner, FailingLastStatementEndsTheRunNormallyAndKeepsStopStatementNo)
{
    run(threeInsertsSecondFails); // stops with 3
    // Clearing events makes ofKind count only the second run's events.
    events.clear();
    run(QStringLiteral("insert into t (id) values (10);\ninsert into t (id) values (10);"));
    ASSERT_EQ(ofKind("error").size(), 1u);
    EXPECT_EQ(runner.StopStatementNo(), 3);
}

// Without OnExecuteError the EDbError leaves ExecuteScript and nothing is rolled back, so insert 1
// stays in the still-active transaction.
TEST_F(ScriptRunner, ErrorWithoutHandlerLeavesTheRunWithoutRollback)
{
    runner.OnExecuteError = nullptr;
    runner.SetScript(threeInsertsSecondFails.split('\n'));
    try {
        runner.ExecuteScript(1);
        FAIL() << "the error did not leave ExecuteScript";
    } catch (const EDbError &e) {
        EXPECT_EQ(e.SQLCode(), -204);
    }
    ASSERT_TRUE(tr.Active());
    EXPECT_EQ(seenByRunner("select count(*) from t"), 1);
}

TEST_F(ScriptRunner, ErrorRaisedByTheAfterStatementHandlerIsRouted)
{
    // An exception thrown by this handler for statement 2 is routed like a server error, with the
    // same rollback and stop.
    runner.AfterStatementExecute = [](QObject *, int, int no, TStatementDesc &, const QStringList *) {
        if (no == 2)
            throw EDbError(QStringLiteral("commit refused"), -901);
    };
    // The copy is needed because replace changes the string it is called on, and the shared script
    // is const; renaming the table lets every statement succeed.
    run(QString(threeInsertsSecondFails).replace("no_such_table", "t"));
    const auto errors = ofKind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].number, 2);
    EXPECT_EQ(errors[0].sqlCode, -901);
    EXPECT_EQ(errors[0].message, "commit refused");
    EXPECT_EQ(runner.StopStatementNo(), 3);
    EXPECT_EQ(committed("select count(*) from t"), 0);
}

// Committing after each successful statement makes insert 1 permanent before statement 2 fails, so
// the rollback reaches only later work and one row survives.
TEST_F(ScriptRunner, AfterStatementCommitRetainingKeepsWorkPastALaterFailure)
{
    runner.AfterStatementExecute = [this](QObject *, int, int, TStatementDesc &, const QStringList *) {
        tr.CommitRetaining();
    };
    run(threeInsertsSecondFails);
    EXPECT_EQ(committed("select count(*) from t"), 1);
}

TEST_F(ScriptRunner, AutoDdlCommitsDdlAndSetAutoDdlLastsIntoTheNextRun)
{
    // AutoDDL is on by default, and a DDL statement then commits the transaction, including the
    // earlier insert.
    ASSERT_TRUE(runner.AutoDDL());
    run(QStringLiteral("insert into t (id) values (1);\ncreate table auto1 (id integer);"));
    EXPECT_FALSE(tr.Active()) << "DDL is committed at once";
    EXPECT_EQ(committed("select count(*) from t"), 1);

    // SET AUTODDL OFF changes the runner's own setting, so it holds into the next run and leaves
    // the DDL uncommitted.
    run(QStringLiteral("set autoddl off;\ncreate table auto2 (id integer);"));
    EXPECT_FALSE(runner.AutoDDL());
    EXPECT_TRUE(tr.Active());
    tr.Rollback();

    run(QStringLiteral("create table auto3 (id integer);"));
    EXPECT_TRUE(tr.Active()) << "AUTODDL OFF holds in the next run";
    tr.Rollback();
    // Both tables were rolled back, so neither appears among the committed relations.
    EXPECT_EQ(committed("select count(*) from rdb$relations where rdb$relation_name in ('AUTO2', 'AUTO3')"), 0);

    // The keyword matches in mixed case, and an unknown value such as MAYBE leaves the setting as
    // it was.
    run(QStringLiteral("SET AutoDDL ON;"));
    EXPECT_TRUE(runner.AutoDDL());
    run(QStringLiteral("SET AUTODDL MAYBE;"));
    EXPECT_TRUE(runner.AutoDDL());
}

// Plain DML, procedure calls and DDL go to the server in one call, the rest prepared first: a
// failure reads the same either way, and statements that return values run as before.
TEST_F(ScriptRunner, StatementsSentInOneCallFailAsPreparedOnesDo)
{
    ASSERT_TRUE(db.Execute(QStringLiteral("insert into t (id, name) values (1, 'one')")));
    const QString statements[] = {
        QStringLiteral("insert into t (id) values (1)"),
        QStringLiteral("insert into t (id, name) values (2, '%1')").arg(QString(61, 'x')),
        QStringLiteral("insert into no_such_table (id) values (1)"),
        QStringLiteral("update t set nosuchcolumn = 1"),
        QStringLiteral("delete from t where id = 'x'"),
        QStringLiteral("insert into t (id) valuez (3)"),
        QStringLiteral("merge into t using rdb$database on 1 = 1 when matched then update set id = null"),
        QStringLiteral("create table t (id integer)"),
        QStringLiteral("drop table no_such_table"),
        QStringLiteral("execute procedure no_such_proc"),
        QStringLiteral("execute procedure described_proc 'x'"),
        QStringLiteral("execute block as begin exception described_error; end"),
    };
    // AutoDDL off keeps the DDL cases inside the transaction. Answering yes to rollback clears
    // each failed run's work before the prepared comparison.
    runner.SetAutoDDL(false);
    answerRollBack = true;
    for (const QString &sql : statements) {
        SCOPED_TRACE(sql.toStdString());
        events.clear();
        run(sql + ';');
        const auto errors = ofKind("error");
        ASSERT_EQ(errors.size(), 1u);

        // The same SQL, run as a prepared query on the same transaction, must fail with the SQL
        // code and message the one-call run reported.
        TDbQuery prepared;
        prepared.SetDatabase(&db);
        prepared.SetTransaction(&tr);
        prepared.SetOptions(qoStartTransaction);
        prepared.SetSQL(sql);
        try {
            prepared.ExecQuery();
            ADD_FAILURE() << "the prepared statement ran";
        } catch (const EDbError &e) {
            EXPECT_EQ(errors[0].sqlCode, e.SQLCode());
            EXPECT_EQ(errors[0].message, e.Message());
        }
        // The prepared attempt may have started the transaction; rolling it back keeps its effects
        // out of the next case.
        if (tr.Active())
            tr.Rollback();
    }

    events.clear();
    // Without rollback, the work of statements 1 to 4 survives the failure of statement 5.
    answerRollBack = false;
    run(QStringLiteral("insert into t (id, name) values (5, 'five') returning id;\n"
                       "update t set name = 'uno' where id = 1 returning old.name;\n"
                       "execute procedure described_proc 7;\n"
                       "execute block returns (x integer) as begin x = 1; end;\n"
                       "update t set name = 'all' returning id;"));
    EXPECT_EQ(ofKind("after").size(), 4u);
    const auto errors = ofKind("error");
    // The last update returns id for every row of t, which holds more than one row, so it fails.
    ASSERT_EQ(errors.size(), 1u) << "more than one row returned fails as ever";
    EXPECT_EQ(errors[0].number, 5);
    // The two rows are id 5 from the insert and id 1, renamed to 'uno' by the second statement.
    EXPECT_EQ(seenByRunner("select count(*) from t where id = 5 or name = 'uno'"), 2);
}

// With ^ as terminator, the semicolons inside the procedure body stay within one statement.
TEST_F(ScriptRunner, ProcedureBodyWithVariablesRunsAfterSetTerm)
{
    run(QStringLiteral("set term ^ ;\n"
                       "create procedure runner_proc (a integer) returns (b integer) as\n"
                       "begin\n"
                       "  b = :a * 2;\n"
                       "  suspend;\n"
                       "end^\n"
                       "set term ; ^\n"
                       "insert into t (id) select b from runner_proc(21);"));
    EXPECT_TRUE(ofKind("error").empty());
    const auto after = ofKind("after");
    ASSERT_EQ(after.size(), 2u) << "SET TERM statements are not numbered";
    EXPECT_EQ(after[0].number, 1);
    EXPECT_EQ(after[0].line, 2);
    EXPECT_EQ(after[1].number, 2);
    EXPECT_EQ(after[1].line, 8);
    // The procedure returns :a * 2, and with 21 passed in, the inserted id is 42.
    EXPECT_EQ(seenByRunner("select id from t"), 42);
}

// The second argument to run is the 1-based statement to start from; statements 1 and 2 never run,
// so the smallest id is 3.
TEST_F(ScriptRunner, RunsFromTheGivenStatementAndReportsItsNumbers)
{
    run(QStringLiteral("insert into t (id) values (1);\ninsert into t (id) values (2);\n"
                       "insert into t (id) values (3);\ninsert into t (id) values (4);\n"
                       "insert into t (id) values (5);"),
        3);
    std::vector<int> numbers;
    for (const RunnerEvent &e : ofKind("after"))
        numbers.push_back(e.number);
    EXPECT_EQ(numbers, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(seenByRunner("select min(id) from t"), 3);
}

TEST_F(ScriptRunner, ScriptOfCommentsOnlyFiresNothing)
{
    // Empty statements between the terminators are not counted, and no transaction is started.
    run(QStringLiteral("-- nothing here\n/* nor\nhere */\n;;"));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(runner.StatementsCount(), 0);
    EXPECT_FALSE(tr.Active());
}

// GetStatement numbers statements from 1 and fills text without the terminator. A number past the
// last raises an exception with exactly this message.
TEST_F(ScriptRunner, GetStatementBeyondTheLastRaises)
{
    runner.SetScript({"insert into t (id) values (1);", "commit;"});
    runner.Parse(';');
    QStringList text;
    EXPECT_EQ(runner.GetStatement(2, text)->smtType, sCommit);
    EXPECT_EQ(text, QStringList{"commit"});
    try {
        runner.GetStatement(3, text);
        FAIL();
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Statement №3 don't exist");
    }
}

// Changing a line discards the parse. The next ExecuteScript parses again and finds two statements
// in that line, and together with the first run's row the count is three.
TEST_F(ScriptRunner, ChangingTheScriptDropsTheParse)
{
    run(QStringLiteral("insert into t (id) values (1);"));
    EXPECT_TRUE(runner.Prepared());
    runner.SetScriptLine(0, QStringLiteral("insert into t (id) values (2); insert into t (id) values (3);"));
    EXPECT_FALSE(runner.Prepared());
    EXPECT_EQ(runner.StatementsCount(), 0);
    runner.ExecuteScript(1);
    EXPECT_EQ(runner.StatementsCount(), 2);
    EXPECT_EQ(seenByRunner("select count(*) from t"), 3);
}

TEST_F(ScriptRunner, UnclosedQuoteInAConnectNameFailsTheParseAndRunsNothing)
{
    runner.SetScript({"insert into t (id) values (1);", "connect 'no end"});
    EXPECT_THROW(runner.ExecuteScript(1), std::exception);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(runner.Prepared());
}

// COMMIT and ROLLBACK fire a before event but no after event. Insert 1 is committed and insert 2
// is rolled back.
TEST_F(ScriptRunner, CommitAndRollbackEndTheTransaction)
{
    run(QStringLiteral("insert into t (id) values (1);\ncommit;\ninsert into t (id) values (2);\nrollback;"));
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(committed("select count(*) from t"), 1);
    EXPECT_EQ(ofKind("after").size(), 2u) << "directives fire no after-statement event";
    EXPECT_EQ(ofKind("before").size(), 4u);
}

// With no transaction set, the scripter runs in one of its own, and the script's COMMIT commits
// it.
TEST_F(ScriptRunner, WithoutExternalTransactionTheInternalOneIsUsed)
{
    TScripter own;
    own.SetDatabase(&db);
    own.SetAutoDDL(false);
    own.SetScript({"insert into t (id) values (7);", "commit;"});
    own.ExecuteScript(1);
    EXPECT_EQ(committed("select count(*) from t where id = 7"), 1);
    EXPECT_NE(own.GetCurrentTransaction(), &tr);
}

// Once the database and transaction go out of scope, the scripter reports nullptr for both and can
// still be pointed at another database.
TEST_F(ScriptRunner, ForgetsADatabaseAndTransactionThatAreDestroyed)
{
    TScripter own;
    {
        TDbDatabase other;
        TDbTransaction otherTr;
        own.SetDatabase(&other);
        own.SetTransaction(&otherTr);
    }
    EXPECT_EQ(own.Database(), nullptr);
    EXPECT_EQ(own.Transaction(), nullptr);
    own.SetDatabase(&db);
    own.SetScript({"insert into t (id) values (8);", "commit;"});
    own.ExecuteScript(1);
    EXPECT_EQ(committed("select count(*) from t where id = 8"), 1);
}

} // namespace
