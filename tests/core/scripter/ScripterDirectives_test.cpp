/*
 * Tests how TScripter carries out the directives it runs itself: SET, CONNECT, CREATE and DROP
 * DATABASE, DISCONNECT, RECONNECT, DESCRIBE and COMMIT. Most tests run a short script through the
 * RunnerTest fixture and check the recorded events, the handler's offered answers, the runner's
 * transaction tr and the database's state. Tests that need a database or runner of their own build
 * them locally. Some faults throw EScripterError out of ExecuteScript, while others reach
 * OnExecuteError.
 */
#include "RunnerFixture.h"

#include <QFileInfo>

namespace {

// Wraps s in single quotes without doubling any quote inside it.
QString quoted(const QString &s)
{
    return "'" + s + "'";
}

class RunnerDirectives : public RunnerTest {};

// A malformed dialect throws out of ExecuteScript instead of reaching the error handler. The run
// stops there, so the insert never starts tr.
TEST_F(RunnerDirectives, SetSqlDialectWithoutANumberRaisesAndEndsTheRun)
{
    runner.SetScript({"set sql dialect x;", "insert into t (id) values (1);"});
    try {
        runner.ExecuteScript(1);
        FAIL() << "no error";
    } catch (const EScripterError &e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
    EXPECT_TRUE(ofKind("error").empty());
    EXPECT_FALSE(tr.Active()) << "the insert did not run";
}

// Each of the four statements fires only its before event. None starts the transaction, and
// AutoDDL reads true afterwards.
TEST_F(RunnerDirectives, OtherSetStatementsDoNothingAndReachNoServer)
{
    run(QStringLiteral("set transaction read committed;\nset names win1251;\nset autoddl;\nset sql dialect;"));
    ASSERT_EQ(events.size(), 4u);
    for (const RunnerEvent &e : events) {
        EXPECT_EQ(e.kind, "before");
        EXPECT_EQ(e.type, sSet);
    }
    EXPECT_FALSE(tr.Active());
    EXPECT_TRUE(runner.AutoDDL());
}

// The dialect and client library from the SET lines and the USER, PASSWORD and ROLE clauses all
// reach db. The character-set clause still leaves CharSet empty and the attachment's character-set
// id at 0. Only the select fires an after event.
TEST_F(RunnerDirectives, ConnectSetsUserPasswordRoleAndAlwaysAnEmptyCharacterSet)
{
    run("set sql dialect 1;\nset clientlib 'libfbclient.so.2';\nCONNECT " + quoted(fresh_->connectionString()) +
        " USER 'SYSDBA' PASSWORD " + quoted(testdb::sysdbaPassword()) +
        " ROLE 'RDB$ADMIN' SET CHARACTER WIN1251;\nselect 1 from rdb$database;");
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(db.DBName(), fresh_->connectionString());
    EXPECT_EQ(db.ConnectParams().UserName, "SYSDBA");
    EXPECT_EQ(db.ConnectParams().Password, testdb::sysdbaPassword());
    EXPECT_EQ(db.ConnectParams().RoleName, "RDB$ADMIN");
    EXPECT_EQ(db.ConnectParams().CharSet, "");
    EXPECT_EQ(db.SQLDialect(), 1);
    EXPECT_EQ(db.LibraryName(), "libfbclient.so.2");
    EXPECT_EQ(db.AttachmentCharSetId(), 0);
    EXPECT_EQ(ofKind("after").size(), 1u);
    EXPECT_TRUE(runner.MakeConnectInScript());

    run("connect " + quoted(fresh_->connectionString()) + " user 'SYSDBA' password " +
        quoted(testdb::sysdbaPassword()) + ";");
    EXPECT_EQ(db.SQLDialect(), 3) << "the dialect is back to 3 in the next run";
    EXPECT_EQ(db.LibraryName(), "gds32.dll");
    EXPECT_EQ(db.ConnectParams().RoleName, "RDB$ADMIN") << "clauses not given keep their values";
}

// The handler is offered stop but no rollback. Its stop answer makes StopStatementNo 2, the
// statement after the failed one.
TEST_F(RunnerDirectives, FailedConnectIsRoutedWithoutRollback)
{
    run("connect 'localhost:/nonexistent/solvarn.fdb' user 'SYSDBA' password " + quoted(testdb::sysdbaPassword()) +
        ";\ninsert into t (id) values (1);");
    const auto errors = ofKind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].number, 1);
    EXPECT_FALSE(rollBackOffered);
    EXPECT_TRUE(stopOffered);
    EXPECT_EQ(runner.StopStatementNo(), 2);
    EXPECT_FALSE(db.Connected());
}

// Uses a runner on its own database. The three-line CREATE DATABASE creates and attaches the file,
// and forced writes read "1" after the run. The later runs disconnect, then connect and drop the
// file.
TEST_F(RunnerDirectives, CreateDatabaseThenDropDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("created.fdb");
    TDbDatabase created;
    TDbTransaction createdTr;
    TScripter own;
    own.SetDatabase(&created);
    own.SetTransaction(&createdTr);
    own.SetScript(QString("create database " + quoted(testdb::host() + ":" + file) + "\n  user 'SYSDBA' password " +
                          quoted(testdb::sysdbaPassword()) +
                          "\n  page_size 8192 default character set WIN1251;\n"
                          "create table nine (id integer);\ninsert into nine values (9);\ncommit;")
                      .split('\n'));
    own.ExecuteScript(1);
    EXPECT_TRUE(QFileInfo::exists(file));
    ASSERT_TRUE(created.Connected());
    EXPECT_EQ(created.DBParamValue("force_write"), "1") << "forced writes are restored at the end of the run";
    EXPECT_EQ(created.QueryValue("select id from nine", 0).toInt(), 9);

    own.SetScript({"disconnect;"});
    own.ExecuteScript(1);
    EXPECT_FALSE(created.Connected()) << "a disconnected database is not reattached to restore forced writes";

    own.SetScript(QString("connect " + quoted(testdb::host() + ":" + file) + " user 'SYSDBA' password " +
                          quoted(testdb::sysdbaPassword()) + ";\ndrop database;")
                      .split('\n'));
    own.ExecuteScript(1);
    EXPECT_FALSE(created.Connected());
    EXPECT_FALSE(QFileInfo::exists(file));
}

// A runner with no database builds one for CONNECT and releases it when the run ends. The insert
// is committed first, so the fixture's connection can count it.
TEST_F(RunnerDirectives, ConnectWithoutDatabaseUsesOneOfItsOwnForTheRun)
{
    TScripter own;
    own.SetScript(QString("connect " + quoted(fresh_->connectionString()) + " user 'SYSDBA' password " +
                          quoted(testdb::sysdbaPassword()) + ";\ninsert into t (id) values (11);")
                      .split('\n'));
    own.ExecuteScript(1);
    EXPECT_EQ(own.Database(), nullptr) << "released at the end of the run";
    EXPECT_EQ(committed("select count(*) from t where id = 11"), 1) << "committed before the release";
}

// Each statement throws with "needs a database" in its message.
TEST_F(RunnerDirectives, ConnectionStatementsWithoutDatabaseRaise)
{
    for (const char *statement : {"disconnect;", "reconnect;", "drop database;"}) {
        SCOPED_TRACE(statement);
        TScripter own;
        own.SetScript({statement});
        try {
            own.ExecuteScript(1);
            ADD_FAILURE() << "no error";
        } catch (const EScripterError &e) {
            EXPECT_TRUE(QString(e.what()).contains("needs a database")) << e.what();
        }
    }
}

// The insert is only pending when RECONNECT runs, so the count of 1 shows that it was committed.
TEST_F(RunnerDirectives, DisconnectAndReconnect)
{
    run(QStringLiteral("insert into t (id) values (1);\nreconnect;"));
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(committed("select count(*) from t"), 1) << "RECONNECT commits first";
    run(QStringLiteral("disconnect;"));
    EXPECT_FALSE(db.Connected());
}

// One DESCRIBE: the statement, a query reading the stored description back, and the text expected.
struct DescribeCase {
    const char *name;
    const char *statement;
    const char *readBack;
    const char *expected;
};

TEST_F(RunnerDirectives, DescribeStoresTheDescriptionOfEachObjectKind)
{
    const DescribeCase cases[] = {
        {"table with a doubled apostrophe", "DESCRIBE TABLE DESCRIBED 'It''s a table';",
         "select rdb$description from rdb$relations where rdb$relation_name = 'DESCRIBED'", "It's a table"},
        {"field of its owner table, over two lines", "DESCRIBE FIELD NOTE TABLE DESCRIBED 'first\nsecond';",
         "select rdb$description from rdb$relation_fields where rdb$relation_name = 'DESCRIBED' and "
         "rdb$field_name = 'NOTE'",
         "first\nsecond"},
        {"domain", "describe domain DESCRIBED_DOMAIN 'dom';",
         "select rdb$description from rdb$fields where rdb$field_name = 'DESCRIBED_DOMAIN'", "dom"},
        {"procedure", "DESCRIBE PROCEDURE DESCRIBED_PROC 'proc';",
         "select rdb$description from rdb$procedures where rdb$procedure_name = 'DESCRIBED_PROC'", "proc"},
        {"procedure parameter", "DESCRIBE PARAMETER P_IN PROCEDURE DESCRIBED_PROC 'in';",
         "select rdb$description from rdb$procedure_parameters where rdb$procedure_name = 'DESCRIBED_PROC' "
         "and rdb$parameter_name = 'P_IN'",
         "in"},
        {"trigger", "DESCRIBE TRIGGER DESCRIBED_TRIGGER 'trg';",
         "select rdb$description from rdb$triggers where rdb$trigger_name = 'DESCRIBED_TRIGGER'", "trg"},
        {"function", "DESCRIBE FUNCTION DESCRIBED_FUNC 'fn';",
         "select rdb$description from rdb$functions where rdb$function_name = 'DESCRIBED_FUNC'", "fn"},
        {"exception", "DESCRIBE EXCEPTION DESCRIBED_ERROR 'exc';",
         "select rdb$description from rdb$exceptions where rdb$exception_name = 'DESCRIBED_ERROR'", "exc"},
        {"generator", "DESCRIBE GENERATOR DESCRIBED_GEN 'gen';",
         "select rdb$description from rdb$generators where rdb$generator_name = 'DESCRIBED_GEN'", "gen"},
        {"object that does not exist is passed over", "DESCRIBE TABLE described 'lower case names no table';",
         "select coalesce(rdb$description, 'none') from rdb$relations where rdb$relation_name = 'DESCRIBED'", "none"},
        {"text without quotes is taken whole", "DESCRIBE VIEW DESCRIBED plain text;",
         "select rdb$description from rdb$relations where rdb$relation_name = 'DESCRIBED'", "plain text\n"},
    };
    // The description is written in the runner's transaction, so it is read back through tr and
    // rolled back afterwards. That way each case starts without the previous description. The
    // lower-case name matches no object and is passed over, giving 'none'. Unquoted text keeps the
    // line break that the split left.
    for (const DescribeCase &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        run(QString::fromUtf8(c.statement));
        ASSERT_TRUE(tr.Active());
        EXPECT_EQ(db.QueryValue(QString::fromUtf8(c.readBack), 0, &tr).toString(), QString::fromUtf8(c.expected));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, "before") << "DESCRIBE fires no after-statement event";
        tr.Rollback();
    }
}

// Only the kinds listed above are accepted; INDEX throws with its kind named.
TEST_F(RunnerDirectives, DescribeOfAnUnsupportedKindRaises)
{
    runner.SetScript({"DESCRIBE INDEX RDB$PRIMARY1 'idx';"});
    try {
        runner.ExecuteScript(1);
        FAIL() << "no error";
    } catch (const EScripterError &e) {
        EXPECT_STREQ(e.what(), "Unsupported DESCRIBE type INDEX");
    }
}

// The commit is statement 2. The handler is offered no rollback, yet tr ends inactive. The run
// stops at 3, and nothing is committed.
TEST_F(RunnerDirectives, FailedCommitIsRoutedAndRollsBack)
{
    // The schema's commit trigger refuses a transaction that holds the id -1.
    run(QStringLiteral("insert into t (id) values (-1);\ncommit;\ninsert into t (id) values (2);"));
    const auto errors = ofKind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].number, 2);
    EXPECT_TRUE(errors[0].message.contains("described")) << errors[0].message.toStdString();
    EXPECT_FALSE(rollBackOffered);
    EXPECT_FALSE(tr.Active()) << "rolled back after the handler";
    EXPECT_EQ(runner.StopStatementNo(), 3);
    EXPECT_EQ(committed("select count(*) from t"), 0);
}

} // namespace
