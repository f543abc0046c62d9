/*
 * Checks that a TDbDataSet's generated insert, update and delete statements stay prepared and
 * correct across commits, reconnections and changes of statement text, and that TDbQuery's row
 * counts last. bindFaces binds a dataset to bd_face rows with keys from 100 in auto-commit mode,
 * with key-based generated statements that write only modified fields. preparedOn counts this
 * attachment's statements in mon$statements by the start of their text, so a test can see how many
 * distinct statements are held prepared. Every test deletes its keys of 100 and above at the end.
 */
#include "DbTestSupport.h"

#include "TDbDataSet.h"
#include "TDbQuery.h"

#include <gtest/gtest.h>

namespace {

class DbDataSetStatements : public FreshDatabaseSuite {
protected:
    // Reads run in readTr and writes in writeTr; the select is passed as parts, with the order by
    // in a part of its own.
    static void bindFaces(TDbDataSet &ds, TestConnection &c)
    {
        ds.SetDatabase(&c.db);
        ds.SetTransaction(&c.readTr);
        ds.SetUpdateTransaction(&c.writeTr);
        ds.SetSelectSQL({"select * from bd_face where field_key >= 100", "order by field_key"});
        ds.AutoUpdateOptions().UpdateTableName = "bd_face";
        ds.AutoUpdateOptions().KeyFields = "field_key";
        ds.AutoUpdateOptions().UpdateOnlyModifiedFields = true;
        ds.SetAutoCommit(true);
    }
    static void append(TDbDataSet &ds, int key, const QString &name)
    {
        ds.Append();
        ds.FieldByName("field_key").SetAsInteger(key);
        ds.FieldByName("name").SetAsString(name);
        ds.Post();
    }
    // Statements the connection holds prepared on the server whose text starts so.
    static int preparedOn(TDbDatabase &db, const QString &start)
    {
        // Only this attachment's statements are counted. The counting query itself starts with
        // "select", so it never matches the prefixes "insert into", "update" or "delete" that the
        // tests look for.
        return db
            .QueryValue("select count(*) from mon$statements where mon$attachment_id = current_connection"
                        " and mon$sql_text starting with ?",
                        0, {start})
            .toInt();
    }
};

// Five appends share one insert text, so one insert is prepared. The edits touch name, email and
// name again, which gives two update texts (name only and email only), so two updates are
// prepared. The phone set by the other connection survives because neither update mentions phone.
TEST_F(DbDataSetStatements, GeneratedStatementsStayPreparedThroughCommitsOnePerTextWritten)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    bindFaces(ds, c);
    ds.Open();
    for (int key = 100; key < 105; ++key)
        append(ds, key, QString("face %1").arg(key));
    EXPECT_EQ(preparedOn(c.db, "insert into"), 1);

    // Each set of modified fields is its own update; another user's change of a field not
    // written is kept.
    TestConnection other(*fresh);
    ASSERT_TRUE(other.db.Execute("update bd_face set phone = 'elsewhere' where field_key between 100 and 104"));
    const struct Case {
        int key;
        const char *field;
        const char *value;
    } edits[] = {{100, "name", "renamed"}, {101, "email", "a@example.org"}, {102, "name", "renamed too"}};
    for (const Case &e : edits) {
        ASSERT_TRUE(ds.Locate("field_key", e.key));
        ds.Edit();
        ds.FieldByName(e.field).SetAsString(e.value);
        ds.Post();
    }
    EXPECT_EQ(preparedOn(c.db, "update"), 2);
    EXPECT_EQ(other.db.QueryValues("select name, email, phone from bd_face where field_key = 100"),
              (QVariantList{"renamed", QVariant(), "elsewhere"}));
    EXPECT_EQ(other.db.QueryValues("select name, email, phone from bd_face where field_key = 101"),
              (QVariantList{"face 101", "a@example.org", "elsewhere"}));
    EXPECT_EQ(other.db.QueryValue("select name from bd_face where field_key = 102", 0).toString(), "renamed too");

    // A failed run leaves nothing behind that would spoil the next post.
    ds.Append();
    ds.FieldByName("field_key").SetAsInteger(100);
    EXPECT_THROW(ds.Post(), EDbError);
    ds.FieldByName("field_key").SetAsInteger(105);
    ds.Post();

    // Both deletes use one text, so one delete is prepared, and the list shows the rows that
    // remain.
    for (int key : {103, 104}) {
        ASSERT_TRUE(ds.Locate("field_key", key));
        ds.Delete();
    }
    EXPECT_EQ(preparedOn(c.db, "delete"), 1);
    EXPECT_EQ(other.db.QueryValue("select list(field_key) from bd_face where field_key >= 100", 0).toString(),
              "100,101,102,105");
    ASSERT_TRUE(other.db.Execute("delete from bd_face where field_key >= 100"));
}

// Assigning InsertSQL replaces the generated insert, and each new text takes effect at the next
// post. Clearing it goes back to the generated statement, which stores the name without a prefix.
TEST_F(DbDataSetStatements, ANewCustomTextOrUpdateTableIsPreparedAfresh)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    bindFaces(ds, c);
    ds.Open();
    ds.InsertSQL() = QStringList{"insert into bd_face (field_key, name) values (:field_key, 'first ' || :name)"};
    append(ds, 110, "a");
    ds.InsertSQL() = QStringList{"insert into bd_face (field_key, name) values (:field_key, 'second ' || :name)"};
    append(ds, 111, "b");
    ds.InsertSQL().clear();
    append(ds, 112, "c");
    EXPECT_EQ(c.db.QueryValue("select list(name, '|') from (select name from bd_face where field_key between 110 and"
                              " 112 order by field_key)",
                              0)
                  .toString(),
              "first a|second b|c");

    // The same edit against another table writes there.
    ASSERT_TRUE(c.db.Execute("create table face_copy (field_key integer not null primary key, name varchar(100))"));
    // UpdateTableName is changed while the dataset is closed; the generated insert must then
    // target face_copy and leave bd_face untouched.
    ds.Close();
    ds.AutoUpdateOptions().UpdateTableName = "face_copy";
    ds.SetSelectSQL({"select * from face_copy"});
    ds.Open();
    append(ds, 113, "copy");
    EXPECT_EQ(c.db.QueryValue("select name from face_copy where field_key = 113", 0).toString(), "copy");
    EXPECT_EQ(c.db.QueryValue("select count(*) from bd_face where field_key = 113", 0).toInt(), 0);
    ASSERT_TRUE(c.db.Execute("delete from bd_face where field_key >= 100"));
}

// Closing the connection ends readTr, so it is restarted by hand before the dataset reopens. The
// dataset's next insert must run on the new attachment, where exactly one insert is counted.
TEST_F(DbDataSetStatements, AReopenedConnectionPreparesTheStatementsAgain)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    bindFaces(ds, c);
    ds.Open();
    append(ds, 120, "before");
    c.db.Close();
    c.db.Open();
    c.readTr.StartTransaction();
    ds.Open();
    append(ds, 121, "after");
    EXPECT_EQ(preparedOn(c.db, "insert into"), 1);
    EXPECT_EQ(c.db.QueryValue("select count(*) from bd_face where field_key in (120, 121)", 0).toInt(), 2);
    ASSERT_TRUE(c.db.Execute("delete from bd_face where field_key >= 100"));
}

// The setup expects relation ids 0, 1 and 2, which give keys 130 to 132. RowsAffected reports the
// last execution only: 3 for 130..132, and 2 after running 130..130 and then 131..132. Changing
// the text or preparing a select keeps the count at 3. The delete of key 130 makes it 1, even
// after the connection closes, and executing a select makes it 0.
TEST_F(DbDataSetStatements, RowsAffectedCountsTheLastExecutionWhenAskedLater)
{
    TestConnection c(*fresh);
    ASSERT_TRUE(
        c.db.Execute("insert into bd_face (field_key, name) select 130 + rdb$relation_id, 'x' from rdb$relations"
                     " where rdb$relation_id < 3"));
    TDbQuery q;
    q.SetDatabase(&c.db);
    q.SetTransaction(&c.writeTr);
    q.SetOptions(qoAutoCommit);
    q.SetSQL("update bd_face set name = 'y' where field_key between :a and :b");
    q.ExecQuery({130, 132});
    EXPECT_EQ(q.RowsAffected(), 3); // after the commit that followed the statement
    q.ExecQuery({130, 130});
    q.ExecQuery({131, 132});
    EXPECT_EQ(q.RowsAffected(), 2);
    q.ExecQuery({130, 132});
    q.SetSQL("select name from bd_face where field_key between 130 and 132"); // the count is kept
    q.Prepare();
    q.SetSQL("delete from bd_face where field_key = 130");
    EXPECT_EQ(q.RowsAffected(), 3);
    q.ExecQuery();
    q.SetSQL("select name from bd_face where field_key between 130 and 132");
    c.db.Close(); // and outlives the connection
    EXPECT_EQ(q.RowsAffected(), 1);
    c.db.Open();
    c.writeTr.StartTransaction();
    q.ExecQuery();
    EXPECT_EQ(q.RowsAffected(), 0);
    ASSERT_TRUE(c.db.Execute("delete from bd_face where field_key >= 100"));
}

} // namespace
