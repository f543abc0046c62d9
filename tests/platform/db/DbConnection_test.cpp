/*
 * Integration tests that open real connections to a fresh test database. They cover text encoding,
 * the statement helpers, transactions, generators, error reporting, and creating and dropping a
 * database. Each test builds its own TestConnection or TDbDatabase on the suite's database and
 * reads results back through either the same connection or a second one. A second connection shows
 * only what was committed. The character-set tests compare the server's own char_length with
 * QString::size, so a byte-versus-character mix-up shows up as a count that differs.
 */
#include "DbTestSupport.h"

#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

class DbConnection : public FreshDatabaseSuite {};

// Three paths must agree for the WIN1251 column and the text blob: parameters written and read
// back, the server's character count, and a row written by isql in a UTF-8 session.
TEST_F(DbConnection, CyrillicRoundTripsThroughWin1251ColumnsAndTextBlobs)
{
    TestConnection c(*fresh);
    const QString name = QString::fromUtf8("Привет, мир! Ёё №");
    const QString blob = QString::fromUtf8("Текст скрипта\nвторая строка «кавычки»");
    ASSERT_TRUE(c.db.Execute("insert into bd_tips (field_key, note) values (?, ?)", {1001, blob}));
    ASSERT_TRUE(c.db.Execute("insert into bd_version (field_key, name) values (?, ?)", {1001, name}));
    EXPECT_EQ(c.db.QueryValueAsStr("select note from bd_tips where field_key = ?", 0, {1001}), blob);
    EXPECT_EQ(c.db.QueryValueAsStr("select name from bd_version where field_key = ?", 0, {1001}), name);
    // The server itself counts the right characters, not bytes taken for another set.
    EXPECT_EQ(c.db.QueryValue("select char_length(name) from bd_version where field_key = 1001", 0).toInt(),
              name.size());
    EXPECT_EQ(c.db.QueryValue("select char_length(note) from bd_tips where field_key = 1001", 0).toInt(), blob.size());
    // And what isql (UTF-8) wrote reads back the same.
    fresh->exec(QString::fromUtf8("insert into bd_version (field_key, name) values (1002, 'Ёлка');"));
    EXPECT_EQ(c.db.QueryValueAsStr("select name from bd_version where field_key = 1002"), QString::fromUtf8("Ёлка"));
}

// The first loop stops at the first line that takes the text past 1,500,000 characters. 250000
// repeats of the six-character word then add exactly 1,500,000 more, and the closing word adds 5,
// so the blob holds a little over 3,000,005 characters.
TEST_F(DbConnection, LongTextBlobsReadBackWholeInEitherCharacterSet)
{
    // Megabytes of text: Cyrillic lines and ASCII ones, and a long stretch with never two ASCII
    // bytes side by side (single spaces between Cyrillic words).
    QString text;
    for (int i = 0; text.size() < 1500000; ++i)
        text += QString::fromUtf8("Строка № %1: «текст»;\r\nINSERT INTO T VALUES (%1, 'ёЁ');\n").arg(i);
    for (int i = 0; i < 250000; ++i)
        text += QString::fromUtf8("слово ");
    text += QString::fromUtf8("конец");
    // Each pass opens its own attachment with the given character set, so one stored blob is
    // written and read under both WIN1251 and UTF8.
    for (const char *charset : {"WIN1251", "UTF8"}) {
        TDbDatabase db;
        db.SetDBName(fresh->connectionString());
        db.ConnectParams().UserName = "SYSDBA";
        db.ConnectParams().Password = testdb::sysdbaPassword();
        db.ConnectParams().CharSet = charset;
        db.SetSQLDialect(3);
        db.Open();
        // The WIN1251 pass leaves key 1003 behind, so each pass clears it first and the read below
        // sees only this pass's insert.
        ASSERT_TRUE(db.Execute("delete from bd_tips where field_key = 1003"));
        ASSERT_TRUE(db.Execute("insert into bd_tips (field_key, note) values (?, ?)", {1003, text}));
        const QString back = db.QueryValueAsStr("select note from bd_tips where field_key = ?", 0, {1003});
        // Sizes are compared with EXPECT_EQ for a readable failure; the whole text goes through
        // EXPECT_TRUE so a mismatch does not print megabytes.
        EXPECT_EQ(back.size(), text.size()) << charset;
        EXPECT_TRUE(back == text) << charset;
    }
}

// No CharSet is set, so the attachment reports charset id 0. The test expects both a literal and a
// bound parameter to be stored as the right Cyrillic, and checks this again from an ordinary
// WIN1251 TestConnection.
TEST_F(DbConnection, WithoutACharacterSetLiteralsAreSentInTheDatabasesDefaultSet)
{
    TDbDatabase none;
    none.SetDBName(fresh->connectionString());
    none.ConnectParams().UserName = "SYSDBA";
    none.ConnectParams().Password = testdb::sysdbaPassword();
    none.Open();
    EXPECT_EQ(none.AttachmentCharSetId(), 0);
    ASSERT_TRUE(none.Execute(QString::fromUtf8("insert into bd_version (field_key, name) values (1201, 'Литерал')")));
    ASSERT_TRUE(
        none.Execute("insert into bd_version (field_key, name) values (1202, ?)", {QString::fromUtf8("Параметр")}));
    EXPECT_EQ(none.QueryValueAsStr("select name from bd_version where field_key = 1201"), QString::fromUtf8("Литерал"));
    TestConnection win(*fresh);
    EXPECT_EQ(win.db.QueryValueAsStr("select name from bd_version where field_key = 1201"),
              QString::fromUtf8("Литерал"));
    EXPECT_EQ(win.db.QueryValueAsStr("select name from bd_version where field_key = 1202"),
              QString::fromUtf8("Параметр"));
}

// QueryValues is expected to throw with an error naming WIN1251, and Execute to return false. The
// final count of 0 shows that neither call stored a row with the characters replaced.
TEST_F(DbConnection, TextThatWin1251CannotHoldIsRefusedNotStoredAsQuestionMarks)
{
    TestConnection c(*fresh);
    try {
        c.db.QueryValues("insert into bd_version (field_key, name) values (?, ?) returning field_key",
                         {1101, QString::fromUtf8("日本語")});
        FAIL() << "no error";
    } catch (const EDbError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("WIN1251")) << e.what();
    }
    EXPECT_FALSE(
        c.db.Execute("insert into bd_version (field_key, name) values (?, ?)", {1102, QString::fromUtf8("日本")}));
    EXPECT_EQ(c.db.QueryValue("select count(*) from bd_version where field_key in (1101, 1102)", 0).toInt(), 0);
}

// Execute reports both a duplicate key and a statement that does not parse as false rather than
// throwing.
TEST_F(DbConnection, ExecuteCommitsOnSuccessAndReportsFailureAsFalse)
{
    TestConnection c(*fresh);
    EXPECT_TRUE(c.db.Execute("insert into bd_firm (field_key, name) values (1, 'a')"));
    EXPECT_FALSE(c.db.Execute("insert into bd_firm (field_key, name) values (1, 'duplicate')"));
    EXPECT_FALSE(c.db.Execute("this is no statement"));
    // Committed at once: a second connection sees the row.
    TestConnection other(*fresh);
    EXPECT_EQ(other.db.QueryValueAsStr("select name from bd_firm where field_key = 1"), "a");
}

// QueryValues returns every column of the first row: NULL comes back as an invalid QVariant, and
// no row gives an empty list. QueryValueAsStr turns both NULL and no row into an empty string. A
// statement the server rejects still throws.
TEST_F(DbConnection, QueryHelpersReadTheFirstRowAndTreatNoRowAsEmpty)
{
    TestConnection c(*fresh);
    ASSERT_TRUE(c.db.Execute("insert into bd_face (field_key, name, phone) values (7, 'Иван', null)"));
    // The named marker :k is bound from the positional list, just as the ? markers are elsewhere.
    EXPECT_EQ(c.db.QueryValues("select field_key, name, phone from bd_face where field_key = :k", {7}),
              (QVariantList{7, QString::fromUtf8("Иван"), QVariant()}));
    EXPECT_TRUE(c.db.QueryValues("select field_key from bd_face where field_key = -1").isEmpty());
    EXPECT_EQ(c.db.QueryValueAsStr("select phone from bd_face where field_key = 7"), "");
    EXPECT_EQ(c.db.QueryValueAsStr("select name from bd_face where field_key = -1"), "");
    EXPECT_EQ(c.db.QueryValue("select name from bd_face where field_key = ?", 0, {7}).toString(),
              QString::fromUtf8("Иван"));
    EXPECT_THROW(c.db.QueryValueAsStr("select nothing from nowhere"), EDbError);
}

// The insert is left uncommitted in writeTr. A query given no transaction does not see it, while
// the same query run in writeTr does. The rollback then ends writeTr.
TEST_F(DbConnection, QueryInAGivenTransactionSeesItsOwnUncommittedWork)
{
    TestConnection c(*fresh);
    c.db.QueryValue("insert into bd_face (field_key, name) values (?, ?) returning field_key", 0, {8, "pending"},
                    &c.writeTr);
    EXPECT_EQ(c.db.QueryValueAsStr("select name from bd_face where field_key = 8"), "");
    EXPECT_EQ(c.db.QueryValue("select name from bd_face where field_key = 8", 0, &c.writeTr).toString(), "pending");
    c.writeTr.Rollback();
    EXPECT_FALSE(c.writeTr.Active());
}

// The generator name matches regardless of case, and the second argument is the step. From a, the
// calls give a+1 and then a+1+10 = a+11.
TEST_F(DbConnection, GeneratorGivesIncreasingValues)
{
    TestConnection c(*fresh);
    const qint64 a = c.db.Gen_Id("gen_bd_face_id");
    EXPECT_EQ(c.db.Gen_Id("GEN_BD_FACE_ID"), a + 1);
    EXPECT_EQ(c.db.Gen_Id("gen_bd_face_id", 10), a + 11);
}

// Inserting key 1 into bd_task twice raises an exception carrying the SQL code, the server's
// status code and a message naming the table, without marking the connection as lost.
TEST_F(DbConnection, ErrorsCarryTheServersCodesAndMessage)
{
    TestConnection c(*fresh);
    ASSERT_TRUE(c.db.Execute("insert into bd_task (field_key, name) values (1, 'x')"));
    try {
        c.db.QueryValues("insert into bd_task (field_key, name) values (1, 'y') returning field_key");
        FAIL() << "no error";
    } catch (const EDbError &e) {
        EXPECT_EQ(e.SQLCode(), -803);
        EXPECT_EQ(e.GDSCode(), 335544665L); // unique key violation
        EXPECT_TRUE(e.Message().contains("BD_TASK", Qt::CaseInsensitive)) << e.what();
        EXPECT_FALSE(e.IsConnectionLost());
    }
}

// A failed login must surface the server's login message, keep the supplied password out of it,
// and leave the database unconnected.
TEST_F(DbConnection, AWrongPasswordIsReportedWithTheServersLoginMessageWithoutThePassword)
{
    TDbDatabase db;
    db.SetDBName(fresh->connectionString());
    db.ConnectParams().UserName = "SYSDBA";
    db.ConnectParams().Password = "wrong-secret-42";
    try {
        db.Open();
        FAIL() << "connected with a wrong password";
    } catch (const EDbError &e) {
        const QString msg = e.Message();
        EXPECT_TRUE(msg.contains("login")) << e.what();
        EXPECT_FALSE(msg.contains("wrong-secret-42"));
    }
    EXPECT_FALSE(db.Connected());
}

// The UUID file name gives every run a database of its own. DBParams holds the creation clauses,
// and CreateDatabase leaves the database attached. That attachment is expected to use charset id 0
// and so to need UTF encoding of DDL.
TEST_F(DbConnection, CreatesAndDropsADatabaseFromCreationClauses)
{
    const QString path = "/tmp/solvarn-testdb/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".fdb";
    TDbDatabase db;
    db.SetDBName("localhost:" + path);
    db.DBParams() << "PAGE_SIZE 8192"
                  << "USER 'SYSDBA' PASSWORD '" + testdb::sysdbaPassword() + "'"
                  << "DEFAULT CHARACTER SET WIN1251";
    db.CreateDatabase();
    ASSERT_TRUE(db.Connected());
    EXPECT_EQ(db.QueryValue("select mon$page_size from mon$database", 0).toInt(), 8192);
    EXPECT_EQ(db.QueryValueAsStr("select rdb$character_set_name from rdb$database").trimmed(), "WIN1251");
    EXPECT_EQ(db.AttachmentCharSetId(), 0); // no lc_ctype given: NONE
    EXPECT_TRUE(db.NeedUTFEncodeDDL());
    // Dropping disconnects and deletes the file, which the test checks on disk through the same
    // path, since the server is on localhost.
    db.DropDatabase();
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A clause word that is not recognised makes CreateDatabase throw and leaves nothing connected.
TEST_F(DbConnection, UnknownCreationClauseIsRefused)
{
    TDbDatabase db;
    db.SetDBName("localhost:/tmp/solvarn-testdb/never.fdb");
    db.DBParams() << "PAGE_SIZE 8192 BANANAS 3";
    EXPECT_THROW(db.CreateDatabase(), EDbError);
    EXPECT_FALSE(db.Connected());
}

} // namespace
