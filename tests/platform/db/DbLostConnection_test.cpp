#include "DbTestSupport.h"

#include "TDbDataSet.h"
#include "TDbQuery.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class DbLostConnection : public FreshDatabaseSuite {
protected:
    // Cuts the attachment of `victim` from a second connection, as an administrator would.
    static void cut(TDbDatabase &victim)
    {
        const QVariant id = victim.QueryValue("select current_connection from rdb$database", 0);
        TestConnection admin(*fresh);
        ASSERT_TRUE(admin.db.Execute("delete from mon$attachments where mon$attachment_id = ?", {id}));
    }
};

TEST_F(DbLostConnection, ACutAttachmentIsReportedOnceAndRestoredWhenTheServerAnswersAgain)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    ds.SetDatabase(&c.db);
    ds.SetSelectSQL({"select * from bd_version"});
    ds.Open();

    int lostCalls = 0, restored = 0;
    long lostCode = 0;
    c.db.SetWaitForRestoreConnect(50);
    const QString name = c.db.DBName();
    c.db.OnLostConnect = [&](TDbDatabase &db, const EDbError &e, TLostConnectAction &action) {
        ++lostCalls;
        lostCode = e.GDSCode();
        EXPECT_EQ(action, laTerminateApp); // the question's default
        action = laWaitRestore;
        // The server "does not answer" for a while: the first attempts fail.
        db.SetDBName(name + ".not-there-yet");
        QTimer::singleShot(300, &db, [&db, name] { db.SetDBName(name); });
    };
    c.db.AfterRestoreConnect = [&](TDbDatabase &db) {
        ++restored;
        EXPECT_TRUE(db.Connected());
    };
    bool terminated = false;
    c.db.TerminateApp = [&] { terminated = true; };

    cut(c.db);
    EXPECT_THROW(c.db.QueryValue("select count(*) from bd_version", 0), EDbError);
    EXPECT_EQ(lostCalls, 1);
    EXPECT_NE(lostCode, 0);
    EXPECT_TRUE(c.db.ConnectionLost());
    EXPECT_FALSE(c.db.Connected());
    EXPECT_FALSE(ds.Active());
    EXPECT_FALSE(c.readTr.Active());
    // Further failures while waiting are not reported again.
    EXPECT_THROW(c.db.QueryValue("select 1 from rdb$database", 0), EDbError);
    EXPECT_FALSE(c.db.Execute("update bd_version set name = name"));
    EXPECT_EQ(lostCalls, 1);

    ASSERT_TRUE(testwait::until([&] { return restored > 0; }));
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(lostCalls, 1);
    EXPECT_FALSE(terminated);
    EXPECT_TRUE(c.db.Connected());
    EXPECT_TRUE(c.readTr.Active()); // the transactions active before the loss run again
    EXPECT_TRUE(c.writeTr.Active());
    EXPECT_EQ(c.db.QueryValue("select 1 from rdb$database", 0).toInt(), 1);
    ds.Open();
    EXPECT_TRUE(ds.Active());
}

TEST_F(DbLostConnection, ADatasetFindingTheCutAttachmentReturnsPromptlyAndTheConnectionComesBack)
{
    // The loss is found by a dataset's re-read, which then lets go of its statement and of the
    // transactions it read in. Letting go must not wait on the dead attachment: the client
    // used to hang for minutes here now and then, so the cycle is repeated.
    struct Case {
        const char *name;
        void (*find)(TDbDataSet &ds);
    };
    const Case cases[] = {
        {"full refresh", [](TDbDataSet &ds) { ds.FullRefresh(); }},
        {"open",
         [](TDbDataSet &ds) {
             ds.Close();
             ds.Open();
         }},
    };
    constexpr qint64 hangGuardMs = 20000;
    TestConnection c(*fresh);
    TDbDataSet ds;
    ds.SetDatabase(&c.db);
    ds.SetSelectSQL({"select * from bd_version"});
    int lostCalls = 0, restored = 0;
    c.db.SetWaitForRestoreConnect(50);
    c.db.OnLostConnect = [&](TDbDatabase &, const EDbError &, TLostConnectAction &action) {
        ++lostCalls;
        action = laWaitRestore;
    };
    c.db.AfterRestoreConnect = [&](TDbDatabase &) { ++restored; };
    c.db.TerminateApp = [] { ADD_FAILURE() << "the program was told to end"; };

    for (int round = 0; round < 6; ++round) {
        const Case &cs = cases[round % 2];
        SCOPED_TRACE(testing::Message() << cs.name << ", round " << round);
        ds.Open();
        ASSERT_TRUE(ds.Active());
        const int rows = ds.RecordCount();
        lostCalls = restored = 0;

        cut(c.db);
        QElapsedTimer found;
        found.start();
        EXPECT_THROW(cs.find(ds), EDbError);
        EXPECT_LT(found.elapsed(), hangGuardMs) << "finding the loss blocked";
        EXPECT_EQ(lostCalls, 1);
        EXPECT_TRUE(c.db.ConnectionLost());
        EXPECT_FALSE(ds.Active());

        ASSERT_TRUE(testwait::until([&] { return restored > 0; }));
        EXPECT_EQ(restored, 1);
        EXPECT_TRUE(c.db.Connected());
        EXPECT_TRUE(c.readTr.Active());
        QElapsedTimer reread;
        reread.start();
        ds.Open();
        EXPECT_LT(reread.elapsed(), hangGuardMs) << "reading again blocked";
        EXPECT_EQ(ds.RecordCount(), rows);
        // A connection of its own in the same process is not hurt by the loss either.
        TestConnection other(*fresh);
        EXPECT_EQ(other.db.QueryValue("select 1 from rdb$database", 0).toInt(), 1);
    }
}

TEST_F(DbLostConnection, ClosingAConnectionWhoseAttachmentWasCutReturnsPromptlyAndItOpensAgain)
{
    // Nothing has found the loss yet: closing is what meets it, with a dataset's statement
    // and the transactions still holding handles.
    TestConnection c(*fresh);
    TDbDataSet ds;
    ds.SetDatabase(&c.db);
    ds.SetSelectSQL({"select * from bd_version"});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        if (!c.db.Connected())
            c.db.Open();
        ds.Open();
        cut(c.db);
        QElapsedTimer closing;
        closing.start();
        c.db.Close();
        EXPECT_LT(closing.elapsed(), 20000) << "closing blocked";
        EXPECT_FALSE(c.db.Connected());
        EXPECT_FALSE(ds.Active());
        EXPECT_FALSE(c.readTr.Active());
        c.db.Open();
        EXPECT_EQ(c.db.QueryValue("select 1 from rdb$database", 0).toInt(), 1);
    }
}

TEST_F(DbLostConnection, AnsweringTerminateEndsTheProgramThroughTheHook)
{
    TestConnection c(*fresh);
    int terminated = 0;
    c.db.OnLostConnect = [](TDbDatabase &, const EDbError &, TLostConnectAction &) {};
    c.db.TerminateApp = [&] { ++terminated; };
    cut(c.db);
    TDbTransaction &t = c.writeTr;
    EXPECT_THROW(t.Commit(), EDbError);
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(c.db.Connected());
}

} // namespace

namespace {

TEST_F(DbLostConnection, PostingAfterTheConnectionCameBackPreparesTheInsertAgain)
{
    TestConnection c(*fresh);
    int restored = 0;
    c.db.SetWaitForRestoreConnect(50);
    c.db.OnLostConnect = [](TDbDatabase &, const EDbError &, TLostConnectAction &action) { action = laWaitRestore; };
    c.db.AfterRestoreConnect = [&](TDbDatabase &) { ++restored; };
    c.db.TerminateApp = [] { ADD_FAILURE() << "the program was told to end"; };
    TDbDataSet ds;
    ds.SetDatabase(&c.db);
    ds.SetSelectSQL({"select * from bd_version where field_key >= 900"});
    ds.AutoUpdateOptions().UpdateTableName = "bd_version";
    ds.AutoUpdateOptions().KeyFields = "field_key";
    ds.SetAutoCommit(true);
    ds.Open();
    auto append = [&](int key) {
        ds.Append();
        ds.FieldByName("field_key").SetAsInteger(key);
        ds.Post();
    };
    append(900);

    cut(c.db);
    EXPECT_THROW(append(901), EDbError); // the kept insert is what meets the loss
    ASSERT_TRUE(testwait::until([&] { return restored > 0; }));
    ds.Open();
    append(902);
    EXPECT_EQ(c.db.QueryValue("select list(field_key) from bd_version where field_key >= 900", 0).toString(),
              "900,902");
    ASSERT_TRUE(c.db.Execute("delete from bd_version where field_key >= 900"));
}

// An error the client library raises by itself on a dead attachment comes before the
// server's word on the loss: the connection asks the server and reports the loss at once.
TEST_F(DbLostConnection, AClientSideErrorOnACutAttachmentIsTakenForTheLoss)
{
    TestConnection c(*fresh);
    ASSERT_TRUE(c.db.Execute("insert into bd_version (field_key, name) values (801, 'a')"));
    ASSERT_TRUE(c.db.Execute("insert into bd_version (field_key, name) values (802, 'b')"));
    TDbQuery q;
    q.SetDatabase(&c.db);
    q.SetTransaction(&c.readTr);
    q.SetSQL("select * from bd_version where field_key in (801, 802)");
    q.ExecQuery(); // its cursor stays open
    int lostCalls = 0;
    c.db.OnLostConnect = [&](TDbDatabase &, const EDbError &, TLostConnectAction &action) {
        ++lostCalls;
        action = laWaitRestore;
    };

    q.ExecQuery(); // on a live attachment the open cursor is closed first
    EXPECT_EQ(lostCalls, 0);

    cut(c.db);
    try {
        q.ExecQuery();
        ADD_FAILURE() << "a dead attachment answered";
    } catch (const EDbError &e) {
        EXPECT_TRUE(e.Reported()) << e.what();
    }
    EXPECT_EQ(lostCalls, 1);
    EXPECT_TRUE(c.db.ConnectionLost());
    try {
        q.ExecQuery();
    } catch (const EDbError &e) {
        EXPECT_TRUE(e.Reported()) << "what follows the loss is told by the same question: " << e.what();
    }
    EXPECT_EQ(lostCalls, 1);
    TestConnection admin(*fresh);
    EXPECT_TRUE(admin.db.Execute("delete from bd_version where field_key in (801, 802)"));
}

} // namespace

namespace {

// The database of the termination-signal test, handed from the test to its child process.
constexpr char signalTestDatabase[] = "SOLVARN_SIGNAL_TEST_DATABASE";

// Connects to `database`, waits until the client library is ready for signals, gets a
// termination signal and keeps using the connection. Returns (exit code 0) only if the
// signal did not end the process; stderr then says whether the loss was reported.
void connectAndGetTerminated(const QString &database)
{
    TDbDatabase db;
    db.SetDBName(database);
    db.ConnectParams().UserName = "SYSDBA";
    db.ConnectParams().Password = testdb::sysdbaPassword();
    db.ConnectParams().CharSet = "WIN1251";
    bool reported = false;
    db.OnLostConnect = [&](TDbDatabase &, const EDbError &, TLostConnectAction &action) {
        reported = true;
        action = laWaitRestore;
    };
    db.Open();
    // The client's signal thread starts with the first attachment; a signal it is not yet
    // waiting for is lost, and on a loaded machine it may not be ready for a while. So the
    // signal comes again every quarter of a second, for up to ten seconds, while the program
    // goes on working with the database; the first one that arrives ends it.
    QDeadlineTimer deadline(10000);
    QDeadlineTimer nextSignal(0);
    while (!deadline.hasExpired()) {
        if (nextSignal.hasExpired()) {
            std::raise(SIGTERM);
            nextSignal.setRemainingTime(250);
        }
        try {
            db.QueryValue("select 1 from rdb$database", 0);
        } catch (const EDbError &) {
        }
    }
    std::fprintf(stderr, "still running after SIGTERM; lost connection %s\n", reported ? "reported" : "not reported");
    std::exit(0);
}

// SIGTERM (the end of a session, kill, a time limit) or Ctrl-C ends the program as it
// ends any other, while it works with the database: the client library's own shutdown on
// the signal would leave it running with a connection it takes for lost.
TEST(DbTerminationSignalDeathTest, ATerminationSignalEndsTheProgramAndIsNotTakenForALostConnection)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process runs this test again up to the statement: it finds the parent's
    // database in its environment.
    std::unique_ptr<testdb::FreshDatabase> fresh;
    if (qEnvironmentVariableIsEmpty(signalTestDatabase)) {
        fresh = std::make_unique<testdb::FreshDatabase>();
        qputenv(signalTestDatabase, fresh->connectionString().toUtf8());
    }
    const QString database = qEnvironmentVariable(signalTestDatabase);
    EXPECT_EXIT(connectAndGetTerminated(database), testing::KilledBySignal(SIGTERM), "");
    qunsetenv(signalTestDatabase);
}

} // namespace
