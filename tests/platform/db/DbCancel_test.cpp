// Cancelling a running statement from another thread.

#include "DbTestSupport.h"

#include "TDbQuery.h"

#include <QDeadlineTimer>

#include <ibase.h>

#include <future>
#include <thread>

namespace {

class DbCancel : public FreshDatabaseSuite {};

// Five copies of rdb$types crossed: counting them keeps the server busy for hours.
const QString LongCount = "select count(*) from rdb$types a, rdb$types b, rdb$types c, rdb$types d, rdb$types e";

// Statements other attachments are running now, as the server's monitoring tables show them.
int runningElsewhere(TDbDatabase &observer)
{
    return observer
        .QueryValue("select count(*) from mon$statements where mon$state = 1"
                    " and mon$attachment_id <> current_connection",
                    0)
        .toInt();
}

// Waits until `done` holds or the deadline passes; true when it held.
template <class F> bool waitUntil(F done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST_F(DbCancel, CancellingEndsTheRunningStatementWithTheServersErrorAndTheConnectionGoesOn)
{
    TestConnection c(*fresh);
    TestConnection observer(*fresh);
    TDbQuery q;
    q.SetDatabase(&c.db);
    q.SetTransaction(&c.readTr);
    q.SetSQL(LongCount);
    std::future<long> outcome = std::async(std::launch::async, [&q]() -> long {
        try {
            q.ExecQuery();
            return 0;
        } catch (const EDbError &e) {
            return e.GDSCode();
        }
    });
    ASSERT_TRUE(waitUntil([&] { return runningElsewhere(observer.db) == 1; }, 30000))
        << "the long statement never started";
    ASSERT_TRUE(c.db.CancelOperation());
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the statement went on after the cancel";
    EXPECT_EQ(outcome.get(), isc_cancelled);
    // The server lists the failed statement as active while it stays allocated; freed, nothing
    // of it is left running.
    q.Unprepare();
    EXPECT_EQ(runningElsewhere(observer.db), 0);
    // The connection and its transaction serve the next statement.
    EXPECT_EQ(c.db.QueryValue("select 7 from rdb$database", 0, &c.readTr).toInt(), 7);
}

TEST_F(DbCancel, CancellingWithNothingRunningOrNoConnectionAsksNothing)
{
    TDbDatabase closed;
    EXPECT_FALSE(closed.CancelOperation());
    TestConnection c(*fresh);
    EXPECT_FALSE(c.db.CancelOperation()); // the server has nothing to cancel
    EXPECT_EQ(c.db.QueryValue("select 7 from rdb$database", 0, &c.readTr).toInt(), 7);
}

} // namespace
