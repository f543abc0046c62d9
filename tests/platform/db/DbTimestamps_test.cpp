// Timestamp cells are local date-times: the value QDateTime(date, time) gives for their fields,
// in zones with changes of offset, around those changes and far from them.

#include "DbTestSupport.h"

#include "TDbQuery.h"

#include <QDateTime>

#include <ctime>

namespace {

class Timestamps : public FreshDatabaseSuite {};

// Every 7 minutes for a day around the spring and the autumn change of 2021 in the northern
// and the southern hemisphere, and a few far ones.
const char *const timestampsSql =
    "with recursive r (n) as (select 0 from rdb$database union all select n + 1 from r where n < 205),\n"
    "  base (ts) as (\n"
    "    select timestamp '2021-03-27 12:00:00' from rdb$database union all\n"
    "    select timestamp '2021-03-13 12:00:00' from rdb$database union all\n"
    "    select timestamp '2021-04-03 12:00:00' from rdb$database union all\n"
    "    select timestamp '2021-10-30 12:00:00' from rdb$database union all\n"
    "    select timestamp '2021-11-06 12:00:00' from rdb$database union all\n"
    "    select timestamp '2021-10-02 12:00:00' from rdb$database)\n"
    "select ts, cast(ts as varchar(30)) from (\n"
    "select dateadd(n * 7 minute to ts) + n * 0.0000001 ts from base cross join r\n"
    "union all select timestamp '1900-01-01 00:00:00' from rdb$database\n"
    "union all select timestamp '1969-12-31 23:59:59.999' from rdb$database\n"
    "union all select timestamp '1970-01-01 00:00:00' from rdb$database\n"
    "union all select timestamp '2038-01-19 03:14:08' from rdb$database\n"
    "union all select timestamp '2199-07-01 12:34:56.789' from rdb$database\n"
    "union all select timestamp '0001-01-01 00:00:00' from rdb$database\n"
    "union all select timestamp '9999-12-31 23:59:59.999' from rdb$database)";

TEST_F(Timestamps, ReadAsTheLocalDateTimeOfTheirFields)
{
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const QByteArray zone = qgetenv("TZ");
    for (const char *name : {"Europe/Berlin", "America/New_York", "Australia/Sydney", "Australia/Lord_Howe",
                             "America/Sao_Paulo", "Europe/Moscow", "UTC"}) {
        SCOPED_TRACE(name);
        qputenv("TZ", name);
        tzset();
        TestConnection c(*fresh);
        TDbQuery q;
        q.SetDatabase(&c.db);
        q.SetSQL(QString::fromLatin1(timestampsSql));
        // Twice: the second reading meets what the first one learnt of the zone.
        for (int round = 0; round < 2; ++round) {
            int rows = 0;
            for (q.ExecQuery(); !q.Eof(); q.Next(), ++rows) {
                const QDateTime read = q.Fields(0).Value().toDateTime();
                const QString text = q.Fields(1).Value().toString();
                const QDateTime plain(QDate::fromString(text.left(10), Qt::ISODate),
                                      QTime::fromString(text.mid(11, 12), QStringLiteral("hh:mm:ss.zzz")));
                SCOPED_TRACE(text.toStdString());
                ASSERT_TRUE(plain.date().isValid() && plain.time().isValid());
                ASSERT_EQ(read.isValid(), plain.isValid());
                ASSERT_EQ(read.date(), plain.date());
                ASSERT_EQ(read.time(), plain.time());
                ASSERT_EQ(read.timeSpec(), Qt::LocalTime);
                ASSERT_EQ(read.toMSecsSinceEpoch(), plain.toMSecsSinceEpoch());
                ASSERT_EQ(read.offsetFromUtc(), plain.offsetFromUtc());
                ASSERT_EQ(read.isDaylightTime(), plain.isDaylightTime());
            }
            EXPECT_EQ(rows, 6 * 206 + 7);
        }
    }
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    tzset();
}

} // namespace
