/*
 * Tests of how transactions and queries behave against the suite's shared fresh database. Each
 * test opens its own TestConnection, so it starts with a read transaction and a write transaction
 * that are both active. The tests cover when one transaction sees another's rows, and what Commit,
 * CommitRetaining and Rollback do to transactions and open datasets. They also cover parameter
 * binding, statement kinds, batches, blob and null parameters, and starting a transaction on
 * demand. Each test uses its own key numbers because committed rows stay in the database that the
 * suite shares.
 */
#include "DbTestSupport.h"

#include "TDbDataSet.h"
#include "TDbQuery.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

class DbTransactionQuery : public FreshDatabaseSuite {};

// The write transaction inserts a row, and the read transaction sees it only once it is committed,
// at its next statement, while staying open.
TEST_F(DbTransactionQuery, ReadCommittedSeesOtherTransactionsCommitsAtTheNextStatement)
{
    TestConnection c(*fresh);
    TDbQuery w;
    w.SetDatabase(&c.db);
    w.SetTransaction(&c.writeTr);
    w.SetSQL("insert into bd_version (field_key, name) values (:k, :n)");
    w.ParamByName("k").SetAsInteger(501);
    w.ParamByName("n").SetAsString("r501");
    w.ExecQuery();
    const QString read = "select count(*) from bd_version where field_key = 501";
    // The row belongs to the write transaction, which has not committed yet, so the read
    // transaction counts 0.
    EXPECT_EQ(c.db.QueryValue(read, 0, &c.readTr).toInt(), 0); // not committed yet
    c.writeTr.Commit();
    EXPECT_TRUE(c.readTr.Active());
    EXPECT_EQ(c.db.QueryValue(read, 0, &c.readTr).toInt(), 1); // same read transaction, new statement
}

TEST_F(DbTransactionQuery, CommitClosesTheDatasetsReadingInItAndCommitRetainingKeepsThem)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    ds.SetDatabase(&c.db);
    // No transaction is set, so the dataset reads in the database's default transaction, readTr,
    // which is why committing readTr closes it.
    ds.SetSelectSQL({"select * from bd_version"});
    ds.Open();
    c.readTr.CommitRetaining();
    EXPECT_TRUE(c.readTr.Active());
    EXPECT_TRUE(ds.Active());
    c.readTr.Commit();
    EXPECT_FALSE(c.readTr.Active());
    EXPECT_FALSE(ds.Active());

    // A dataset with cached updates keeps its rows through the end of its transaction.
    TDbDataSet cached;
    cached.SetDatabase(&c.db);
    cached.SetCachedUpdates(true);
    cached.SetSelectSQL({"select * from bd_version"});
    cached.Open(); // starts the read transaction again
    EXPECT_TRUE(c.readTr.Active());
    // Rollback ends readTr, but a cached dataset holds its rows itself and stays open.
    c.readTr.Rollback();
    EXPECT_TRUE(cached.Active());
}

// The second connection sees only committed work. The 600 row is rolled back and never shows,
// while 601 shows after CommitRetaining even though writeTr stays active.
TEST_F(DbTransactionQuery, RollbackDropsTheWorkAndCommitRetainingMakesItVisible)
{
    TestConnection c(*fresh);
    TestConnection other(*fresh);
    const QString count = "select count(*) from bd_firm where field_key between 600 and 699";
    // The returning clause lets QueryValue run the insert and give back the key.
    c.db.QueryValue("insert into bd_firm (field_key, name) values (600, 'a') returning field_key", 0, &c.writeTr);
    c.writeTr.Rollback();
    // With no transaction given, the other connection reads in its default read transaction, and
    // read-committed lets it see commits at each new statement.
    EXPECT_EQ(other.db.QueryValue(count, 0).toInt(), 0);
    // Rollback ended writeTr, so it has to be started again before the next statement.
    c.writeTr.StartTransaction();
    c.db.QueryValue("insert into bd_firm (field_key, name) values (601, 'b') returning field_key", 0, &c.writeTr);
    c.writeTr.CommitRetaining();
    EXPECT_TRUE(c.writeTr.Active());
    EXPECT_EQ(other.db.QueryValue(count, 0).toInt(), 1);
    EXPECT_THROW(c.writeTr.StartTransaction(), EDbError); // already active
}

TEST_F(DbTransactionQuery, ParametersByNameRepeatedAndByIndex)
{
    TestConnection c(*fresh);
    TDbQuery q;
    q.SetDatabase(&c.db);
    // ":k" and "?k" name the same parameter, so three markers give only two parameters. The bare
    // "?" gets an empty name.
    q.SetSQL(QStringList{"select field_key, name from bd_face", "where field_key = :k or field_key = ?k or name = ?"});
    ASSERT_EQ(q.ParamCount(), 2);
    EXPECT_EQ(q.ParamName(0), "k");
    EXPECT_EQ(q.ParamName(1), "");
    ASSERT_TRUE(c.db.Execute("insert into bd_face (field_key, name) values (901, 'nine')"));
    ASSERT_TRUE(c.db.Execute("insert into bd_face (field_key, name) values (902, 'ten')"));
    // The query and Execute run in the default read transaction, and CommitRetaining commits the
    // two rows while keeping that transaction open.
    c.readTr.CommitRetaining();
    // Parameter names compare without case, so "K" finds "k".
    q.ParamByName("K").SetAsInteger(901);
    q.Params(1).SetAsString("ten");
    q.ExecQuery();
    QStringList names;
    while (!q.Eof()) {
        names << q.FieldByName("name").AsString();
        EXPECT_EQ(q.Fields(0).AsInteger(), q.FieldByName("FIELD_KEY").AsInteger());
        q.Next();
    }
    // The select has no order by, so the names are sorted before they are compared.
    names.sort();
    EXPECT_EQ(names, (QStringList{"nine", "ten"}));
    EXPECT_EQ(q.FieldsCount(), 2);
    EXPECT_EQ(q.FieldIndex("name"), 1);
    EXPECT_THROW(q.FieldByName("nope"), EDbError);
    EXPECT_THROW(q.ParamByName("nope"), EDbError);
}

// SetSQL alone is enough to learn the kind, so none of these statements runs and the create table
// leaves no table. A leading comment does not hide DDL, and execute block counts as a procedure.
TEST_F(DbTransactionQuery, StatementKindIsTheOneTheServerReports)
{
    TestConnection c(*fresh);
    TDbQuery q;
    q.SetDatabase(&c.db);
    q.SetTransaction(&c.writeTr);
    const std::pair<const char *, TSQLKind> cases[] = {
        {"select * from bd_face", skSelect},
        {"-- a comment first\ncreate table kind_probe (a integer)", skDDL},
        {"insert into bd_face (field_key) values (1)", skInsert},
        {"update bd_face set name = 'x'", skUpdate},
        {"delete from bd_face where field_key = 0", skDelete},
        {"execute block as begin end", skExecProcedure},
    };
    for (const auto &[sql, kind] : cases) {
        SCOPED_TRACE(sql);
        q.SetSQL(QString::fromLatin1(sql));
        EXPECT_EQ(q.SQLKind(), kind);
    }
}

// ExecuteAsBatch runs the texts in order in writeTr. In the failing batch, 703 is inserted, the
// bad table throws, and 704 never runs, so the count is 1. The final rollback removes 701 to 703.
TEST_F(DbTransactionQuery, BatchRunsEveryTextAndStopsAtTheFirstFailure)
{
    TestConnection c(*fresh);
    TDbQuery q;
    q.SetDatabase(&c.db);
    q.SetTransaction(&c.writeTr);
    q.ExecuteAsBatch({"insert into bd_task (field_key, name) values (701, 'a')\n",
                      "insert into bd_task (field_key, name) values (702, 'b')\n"});
    EXPECT_EQ(c.db.QueryValue("select count(*) from bd_task where field_key in (701, 702)", 0, &c.writeTr).toInt(), 2);
    EXPECT_THROW(q.ExecuteAsBatch({"insert into bd_task (field_key, name) values (703, 'c')",
                                   "insert into no_such_table values (1)",
                                   "insert into bd_task (field_key, name) values (704, 'd')"}),
                 EDbError);
    EXPECT_EQ(c.db.QueryValue("select count(*) from bd_task where field_key in (703, 704)", 0, &c.writeTr).toInt(), 1);
    c.writeTr.Rollback();
}

TEST_F(DbTransactionQuery, BlobParametersTakeBytesFromAStreamAndNullByClear)
{
    TestConnection c(*fresh);
    TDbQuery q;
    q.SetDatabase(&c.db);
    q.SetTransaction(&c.writeTr);
    // H0_4 is the name the parameter for report_txt is given here.
    q.SetSQL("insert into bd_news (field_key, report_txt, name) values (:k, :H0_4, :n)");
    QByteArray bytes("text");
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    q.ParamByName("k").SetAsInteger(801);
    // LoadFromStream takes the blob's bytes from the open buffer, here "text".
    q.ParamByName("H0_4").LoadFromStream(buf);
    q.ParamByName("n").Clear();
    q.ExecQuery();
    EXPECT_EQ(q.RowsAffected(), 1);
    // The default read transaction cannot see writeTr's uncommitted row, so the text is empty.
    // Reading through writeTr gives the bytes.
    EXPECT_EQ(c.db.QueryValueAsStr("select report_txt from bd_news where field_key = 801", 0), "");
    EXPECT_EQ(c.db.QueryValue("select report_txt from bd_news where field_key = 801", 0, &c.writeTr).toString(),
              "text");
    EXPECT_TRUE(c.db.QueryValue("select name from bd_news where field_key = 801", 0, &c.writeTr).isNull());
    c.writeTr.Rollback();
}

// After readTr is committed, the database has no active transaction to run a statement in. With
// qoStartTransaction, the query starts readTr itself, and the one-row result reads 1 and then
// reaches Eof.
TEST_F(DbTransactionQuery, AQueryNeedsAnActiveTransactionUnlessAskedToStartOne)
{
    TestConnection c(*fresh);
    c.readTr.Commit();
    TDbQuery q;
    q.SetDatabase(&c.db);
    q.SetSQL("select 1 from rdb$database");
    EXPECT_THROW(q.ExecQuery(), EDbError);
    q.SetOptions(qoStartTransaction);
    q.ExecQuery();
    EXPECT_TRUE(c.readTr.Active());
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
    q.Next();
    EXPECT_TRUE(q.Eof());
}

} // namespace
