#include "FreshDatabase.h"
#include "TCustomSqlTh.h"
#include "TDbDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Enough rows that a worker is still delivering when a test stops it.
const QString ManyRows = "select a.rdb$type, b.rdb$type from rdb$types a cross join rdb$types b";

struct Call {
    bool final; // OnQueryFinal rather than OnResult
    QVariant value;
    bool onUiThread;
};

// Records every callback a worker makes; its callbacks are bound to it.
class Recorder : public QObject {
public:
    std::vector<Call> calls;
    // Runs inside OnResult before the call is recorded (a test makes it throw); gets the
    // number of OnResult calls before this one.
    std::function<void(int rowIndex)> beforeRow;
    std::function<void()> beforeFinal;

    TSyncSQLValResult OnResult()
    {
        return {this, [this](const QVariant &v) {
                    if (beforeRow)
                        beforeRow(rowCalls_++);
                    record(false, v);
                }};
    }
    TSyncSQLValResult OnQueryFinal()
    {
        return {this, [this](const QVariant &v) {
                    if (beforeFinal)
                        beforeFinal();
                    record(true, v);
                }};
    }
    int rows() const
    {
        int n = 0;
        for (const Call &c : calls)
            n += c.final ? 0 : 1;
        return n;
    }
    bool finished() const { return !calls.empty() && calls.back().final; }

private:
    int rowCalls_ = 0;
    void record(bool final, const QVariant &v)
    {
        calls.push_back({final, v, QThread::currentThread() == QCoreApplication::instance()->thread()});
    }
};

// Lets the user-interface thread process its events until `done` or the time is up.
bool pumpUntil(const std::function<bool()> &done, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Delivers what is queued to the user-interface thread now: once a worker is freed, a
// callback it made would be among it.
void deliverQueued()
{
    QCoreApplication::processEvents();
}

bool allWorkersFreed()
{
    return pumpUntil([] { return TCustomSqlTh::RunningCount() == 0; });
}

class QueryWorker : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fresh = new testdb::FreshDatabase();
        fresh->exec("create table qw_items (n integer not null, name varchar(20), note blob sub_type text,"
                    " price numeric(10,2));\n"
                    "insert into qw_items values (1, 'Болт', 'первая строка', 1.50);\n"
                    "insert into qw_items values (2, 'Nut', null, null);\n"
                    "insert into qw_items values (3, null, 'third', 300);\n");
    }
    static void TearDownTestSuite()
    {
        delete fresh;
        fresh = nullptr;
    }
    void TearDown() override
    {
        TCustomSqlTh::StopAll();
        EXPECT_EQ(TCustomSqlTh::RunningCount(), 0);
    }

    static bool start(const QString &sql, Recorder &r)
    {
        return TCustomSqlTh::Create(fresh->connectionString(), "SYSDBA", testdb::sysdbaPassword(), sql, r.OnResult(),
                                    r.OnQueryFinal());
    }

    static testdb::FreshDatabase *fresh;
};
testdb::FreshDatabase *QueryWorker::fresh = nullptr;

TEST_F(QueryWorker, BlankOrFailingStatementEndsWithoutAnyCallback)
{
    struct Case {
        const char *name;
        QString sql;
    } cases[] = {
        {"empty statement", ""},
        {"only blanks and line breaks", "  \n\t \r\n"},
        {"statement the server refuses", "select no_such_column from qw_items"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        ASSERT_TRUE(start(c.sql, r));
        ASSERT_TRUE(allWorkersFreed());
        deliverQueued();
        EXPECT_TRUE(r.calls.empty());
    }
}

TEST_F(QueryWorker, StatementWithoutRowsCallsOnlyTheClosingCallbackWithZero)
{
    Recorder r;
    ASSERT_TRUE(start("select n, name from qw_items where n < 0", r));
    ASSERT_TRUE(pumpUntil([&] { return r.finished(); }));
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].value.typeId(), QMetaType::Int);
    EXPECT_EQ(r.calls[0].value.toInt(), 0);
    EXPECT_TRUE(allWorkersFreed());
}

TEST_F(QueryWorker, EveryRowArrivesOnTheUserInterfaceThreadAsAnArrayFromIndexZeroThenTheClosingZero)
{
    Recorder r;
    ASSERT_TRUE(start("select n, name, price from qw_items order by n", r));
    ASSERT_TRUE(pumpUntil([&] { return r.finished(); }));
    EXPECT_TRUE(allWorkersFreed());

    ASSERT_EQ(r.calls.size(), 4u);
    const QVariantList expected[] = {
        {1, QString("Болт"), 1.5},
        {2, QString("Nut"), QVariant()},
        {3, QVariant(), 300.0},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(r.calls[i].final);
        ASSERT_EQ(r.calls[i].value.typeId(), QMetaType::QVariantList);
        const QVariantList row = r.calls[i].value.toList();
        ASSERT_EQ(row.size(), 3);
        EXPECT_EQ(row[0].toInt(), expected[i][0].toInt());
        EXPECT_EQ(row[1].isNull(), expected[i][1].isNull());
        EXPECT_EQ(row[1].toString(), expected[i][1].toString());
        EXPECT_EQ(row[2].isNull(), expected[i][2].isNull());
        EXPECT_DOUBLE_EQ(row[2].toDouble(), expected[i][2].toDouble());
    }
    EXPECT_TRUE(r.calls[3].final);
    EXPECT_EQ(r.calls[3].value.toInt(), 0);
    for (const Call &c : r.calls)
        EXPECT_TRUE(c.onUiThread);
}

TEST_F(QueryWorker, BlobColumnsArriveAsText)
{
    Recorder r;
    ASSERT_TRUE(start("select note, cast('raw bytes' as blob sub_type 0) from qw_items order by n", r));
    ASSERT_TRUE(pumpUntil([&] { return r.finished(); }));
    ASSERT_EQ(r.rows(), 3);
    const QString notes[] = {"первая строка", "", "third"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QVariantList row = r.calls[i].value.toList();
        ASSERT_EQ(row.size(), 2);
        EXPECT_EQ(row[0].typeId(), QMetaType::QString);
        EXPECT_EQ(row[0].toString(), notes[i]);
        EXPECT_EQ(row[1].typeId(), QMetaType::QString);
        EXPECT_EQ(row[1].toString(), "raw bytes");
    }
}

TEST_F(QueryWorker, CallbacksThatThrowDoNotStopTheDelivery)
{
    Recorder r;
    r.beforeRow = [](int rowIndex) {
        if (rowIndex == 0)
            throw std::runtime_error("first row refused");
        if (rowIndex == 1)
            throw 42; // not even an exception class
    };
    int finals = 0;
    r.beforeFinal = [&] {
        ++finals;
        throw std::runtime_error("closing call refused");
    };
    ASSERT_TRUE(start("select n from qw_items order by n", r));
    ASSERT_TRUE(pumpUntil([&] { return finals == 1; }));
    EXPECT_TRUE(allWorkersFreed());
    // The two refused rows never reached the recorder; the third did, and the closing call came.
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].value.toList().value(0).toInt(), 3);
}

TEST_F(QueryWorker, WrongCredentialsOrDatabaseRunNothing)
{
    struct Case {
        const char *name;
        QString database, user, password;
    } cases[] = {
        {"wrong password", fresh->connectionString(), "SYSDBA", "not-the-password"},
        {"unknown user", fresh->connectionString(), "NO_SUCH_USER", "x"},
        {"missing database file", "localhost:/tmp/no_such_database_here.fdb", "SYSDBA", testdb::sysdbaPassword()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        EXPECT_FALSE(TCustomSqlTh::Create(c.database, c.user, c.password, "select n from qw_items", r.OnResult(),
                                          r.OnQueryFinal()));
        EXPECT_EQ(TCustomSqlTh::RunningCount(), 0);
        deliverQueued();
        EXPECT_TRUE(r.calls.empty());
    }
}

TEST_F(QueryWorker, UnsetCallbacksAndCallbacksWhoseObjectIsGoneAreSkipped)
{
    // No callbacks at all: the worker still runs to its end and frees itself.
    ASSERT_TRUE(TCustomSqlTh::Create(fresh->connectionString(), "SYSDBA", testdb::sysdbaPassword(),
                                     "select n from qw_items", {}, {}));
    EXPECT_TRUE(allWorkersFreed());

    // The window that asked is closed before the rows arrive.
    auto calls = std::make_shared<int>(0);
    auto *owner = new QObject;
    const TSyncSQLValResult count(owner, [calls](const QVariant &) { ++*calls; });
    ASSERT_TRUE(TCustomSqlTh::Create(fresh->connectionString(), "SYSDBA", testdb::sysdbaPassword(),
                                     "select n from qw_items", count, count));
    delete owner;
    EXPECT_TRUE(allWorkersFreed());
    EXPECT_EQ(*calls, 0);
}

TEST_F(QueryWorker, StopAllWhileWorkersDeliverReturnsAndNoCallbackFollows)
{
    Recorder a, b;
    ASSERT_TRUE(start(ManyRows, a));
    ASSERT_TRUE(start(ManyRows, b));
    ASSERT_TRUE(pumpUntil([&] { return a.rows() >= 3 && b.rows() >= 3; }));
    // Both workers are now waiting for their next callback to be run.
    const std::size_t aCalls = a.calls.size(), bCalls = b.calls.size();
    TCustomSqlTh::StopAll();
    EXPECT_EQ(TCustomSqlTh::RunningCount(), 0);
    deliverQueued();
    EXPECT_EQ(a.calls.size(), aCalls);
    EXPECT_EQ(b.calls.size(), bCalls);
    EXPECT_FALSE(a.finished());
    EXPECT_FALSE(b.finished());
}

// A worker whose statement runs for hours on the server: the stop cancels it there instead
// of waiting for its end.
TEST_F(QueryWorker, StopAllCancelsALongStatementOnTheServer)
{
    TDbDatabase observer;
    observer.SetDBName(fresh->connectionString());
    observer.ConnectParams().UserName = "SYSDBA";
    observer.ConnectParams().Password = testdb::sysdbaPassword();
    observer.Open();
    const auto running = [&] {
        return observer
            .QueryValue("select count(*) from mon$statements where mon$state = 1"
                        " and mon$attachment_id <> current_connection",
                        0)
            .toInt();
    };
    Recorder r;
    ASSERT_TRUE(start("select count(*) from rdb$types a, rdb$types b, rdb$types c, rdb$types d, rdb$types e", r));
    ASSERT_TRUE(pumpUntil([&] { return running() == 1; })) << "the long statement never started";
    // A stop that waited for the statement would not return for hours (the test's time limit
    // ends it); the deadline is far above what a cancel takes.
    QDeadlineTimer deadline(30000);
    TCustomSqlTh::StopAll();
    EXPECT_FALSE(deadline.hasExpired()) << "the stop waited for the statement";
    EXPECT_EQ(TCustomSqlTh::RunningCount(), 0);
    EXPECT_EQ(running(), 0);
    EXPECT_TRUE(r.calls.empty());
}

// The program ends while a worker delivers: through the end of its event loop, or by
// destroying the application object without running one.
TEST_F(QueryWorker, ProgramClosingWhileAWorkerDeliversNeitherCrashesNorHangs)
{
    for (const char *mode : {"quit", "destroy"}) {
        SCOPED_TRACE(mode);
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QUERYWORKER_EXIT_PROBE, {mode, fresh->connectionString(), testdb::sysdbaPassword(), ManyRows});
        ASSERT_TRUE(probe.waitForFinished(60000)) << "the program did not end";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAll().toStdString();
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAll().toStdString();
    }
}

} // namespace
