// What each statement is: kind, object kind and name from its leading keywords.

#include "ParserTestSupport.h"

using namespace parsertest;

// Each case lists input lines and the expected entries. Coordinates are start line:column-end
// line:column, with lines counted from 0 and columns from 1, and the end on the last character
// before the terminator. Then come statement kind, object kind, object name and text. For example,
// "insert into t values (1)" has 24 characters, so it spans 0:1-0:24.
TEST(ScriptParserClassify, StatementsAreClassifiedByTheirLeadingKeywords)
{
    // Keywords match as whole words in any case: INSERTED and a leading "(" stay unknown, and a
    // bare EXECUTE is sExecute, not DML. A quoted name loses its quotes but keeps blanks and case.
    // A sequence gets its name with otNone. Bare BATCH and BATCH STOP are sInvalid. DESCRIBE FIELD
    // F TABLE T names "T.F". GRANT and REVOKE both give sGrant, naming what follows ON.
    runCases({
        {"DML in any case",
         {"insert into t values (1);", "UPDATE t SET a = 1;", "Delete from t;", "MERGE INTO t USING s ON 1=1;",
          "EXECUTE PROCEDURE P(1);", "EXECUTE;"},
         {{"0:1-0:24", sDML, otNone, "", "insert into t values (1)"},
          {"1:1-1:18", sDML, otNone, "", "UPDATE t SET a = 1"},
          {"2:1-2:13", sDML, otNone, "", "Delete from t"},
          {"3:1-3:27", sDML, otNone, "", "MERGE INTO t USING s ON 1=1"},
          {"4:1-4:22", sDML, otNone, "", "EXECUTE PROCEDURE P(1)"},
          {"5:1-5:7", sExecute, otNone, "", "EXECUTE"}}},
        {"statements without a known keyword are unknown",
         {"WITH X AS (SELECT 1 FROM R) SELECT * FROM X;", "select 1 from t;", "INSERTED = 1;", "(select 1 from t);"},
         {{"0:1-0:43", sUnknown, otNone, "", "WITH X AS (SELECT 1 FROM R) SELECT * FROM X"},
          {"1:1-1:15", sUnknown, otNone, "", "select 1 from t"},
          {"2:1-2:12", sUnknown, otNone, "", "INSERTED = 1"},
          {"3:1-3:17", sUnknown, otNone, "", "(select 1 from t)"}}},
        {"object statements find their object word, also after other words",
         {"CREATE TABLE T(A INTEGER);", "CREATE UNIQUE INDEX IX ON T (A);", "CREATE GLOBAL TEMPORARY TABLE G (A INT);",
          "ALTER TABLE T ADD B INTEGER;", "RECREATE VIEW V AS SELECT 1 FROM T;", "DROP TABLE \"Quoted Name\";",
          "create sequence S;", "ALTER DOMAIN D SET DEFAULT 0;"},
         {{"0:1-0:25", sCreate, otTable, "T", "CREATE TABLE T(A INTEGER)"},
          {"1:1-1:31", sCreate, otIndex, "IX", "CREATE UNIQUE INDEX IX ON T (A)"},
          {"2:1-2:39", sCreate, otTable, "G", "CREATE GLOBAL TEMPORARY TABLE G (A INT)"},
          {"3:1-3:27", sAlter, otTable, "T", "ALTER TABLE T ADD B INTEGER"},
          {"4:1-4:34", sRecreate, otView, "V", "RECREATE VIEW V AS SELECT 1 FROM T"},
          {"5:1-5:24", sDrop, otTable, "Quoted Name", "DROP TABLE \"Quoted Name\""},
          {"6:1-6:17", sCreate, otNone, "S", "create sequence S"},
          {"7:1-7:28", sAlter, otDomain, "D", "ALTER DOMAIN D SET DEFAULT 0"}}},
        {"SET, DECLARE and BATCH variants",
         {"SET GENERATOR G TO 5;", "SET STATISTICS INDEX IX;", "SET AUTODDL ON;",
          "DECLARE EXTERNAL FUNCTION F INTEGER RETURNS INTEGER;", "DECLARE FILTER X INPUT_TYPE 1;", "BATCH START;",
          "batch execute;", "BATCH;", "BATCH STOP;", "INPUT 'other.sql';"},
         {{"0:1-0:20", sSetGenerator, otGenerator, "G", "SET GENERATOR G TO 5"},
          {"1:1-1:23", sSetStatistics, otIndex, "IX", "SET STATISTICS INDEX IX"},
          {"2:1-2:14", sSet, otNone, "", "SET AUTODDL ON"},
          {"3:1-3:51", sDeclare, otFunction, "F", "DECLARE EXTERNAL FUNCTION F INTEGER RETURNS INTEGER"},
          {"4:1-4:29", sDeclare, otFilter, "", "DECLARE FILTER X INPUT_TYPE 1"},
          {"5:1-5:11", sBatchStart, otNone, "", "BATCH START"},
          {"6:1-6:13", sBatchExecute, otNone, "", "batch execute"},
          {"7:1-7:5", sInvalid, otNone, "", "BATCH"},
          {"8:1-8:10", sInvalid, otNone, "", "BATCH STOP"},
          {"9:1-9:17", sRunFromFile, otNone, "", "INPUT 'other.sql'"}}},
        {"DESCRIBE and COMMENT name their object",
         {"DESCRIBE TABLE T 'text';", "DESCRIBE FIELD F TABLE T 'text';", "DESCRIBE PARAMETER X;", "COMMENT ON",
          "TABLE T IS 'x';"},
         {{"0:1-0:23", sDescribe, otTable, "T", "DESCRIBE TABLE T 'text'"},
          {"1:1-1:31", sDescribe, otField, "T.F", "DESCRIBE FIELD F TABLE T 'text'"},
          {"2:1-2:20", sDescribe, otParameter, "", "DESCRIBE PARAMETER X"},
          {"3:1-4:14", sComment, otTable, "T", "COMMENT ON\nTABLE T IS 'x'"}}},
        {"GRANT and REVOKE name what follows ON",
         {"GRANT SELECT ON T TO U;", "GRANT EXECUTE ON PROCEDURE P TO U;", "REVOKE ALL ON \"T 2\" FROM U;",
          "GRANT R TO U;"},
         {{"0:1-0:22", sGrant, otNone, "T", "GRANT SELECT ON T TO U"},
          {"1:1-1:33", sGrant, otProcedure, "P", "GRANT EXECUTE ON PROCEDURE P TO U"},
          {"2:1-2:26", sGrant, otNone, "T 2", "REVOKE ALL ON \"T 2\" FROM U"},
          {"3:1-3:12", sGrant, otNone, "", "GRANT R TO U"}}},
    });
}

// The database named by the last CONNECT or CREATE DATABASE becomes the object name of later
// connection statements. A COMMIT before any CONNECT has an empty name, and DROP DATABASE carries
// the name just created.
TEST(ScriptParserClassify, ConnectionStatementsCarryTheCurrentDatabaseName)
{
    runCases({
        {"CONNECT names the database for the statements after it",
         {"COMMIT;", "CONNECT 'localhost:/db/erp.fdb' USER 'SYSDBA';", "COMMIT;", "ROLLBACK;", "RECONNECT;",
          "DISCONNECT;"},
         {{"0:1-0:6", sCommit, otDatabase, "", "COMMIT"},
          {"1:1-1:45", sConnect, otDatabase, "localhost:/db/erp.fdb", "CONNECT 'localhost:/db/erp.fdb' USER 'SYSDBA'"},
          {"2:1-2:6", sCommit, otDatabase, "localhost:/db/erp.fdb", "COMMIT"},
          {"3:1-3:8", sRollBack, otDatabase, "localhost:/db/erp.fdb", "ROLLBACK"},
          {"4:1-4:9", sReconnect, otDatabase, "localhost:/db/erp.fdb", "RECONNECT"},
          {"5:1-5:10", sDisconnect, otDatabase, "localhost:/db/erp.fdb", "DISCONNECT"}}},
        {"CREATE DATABASE and DROP DATABASE",
         {"CREATE DATABASE '/tmp/x.fdb' PAGE_SIZE 8192;", "DROP DATABASE;"},
         {{"0:1-0:43", sCreateDatabase, otDatabase, "/tmp/x.fdb", "CREATE DATABASE '/tmp/x.fdb' PAGE_SIZE 8192"},
          {"1:1-1:13", sDropDatabase, otDatabase, "/tmp/x.fdb", "DROP DATABASE"}}},
    });
}

TEST(ScriptParserClassify, EachParseStartsAfresh)
{
    TScriptParser parser;
    TScriptMap map;
    QChar term = QLatin1Char(';');
    // A CONNECT in the script sets MakeConnectInScript.
    parser.ParseScript({"CONNECT 'a.fdb';", "select 1 from t;"}, term, map, true);
    EXPECT_TRUE(parser.MakeConnectInScript());
    ASSERT_EQ(map.size(), 2u);

    // Parsing again replaces the map, so it holds one entry rather than three, and
    // MakeConnectInScript falls back to false.
    parser.ParseScript({"COMMIT;"}, term, map, true);
    EXPECT_FALSE(parser.MakeConnectInScript());
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].objName, QString()); // no database name carried over
    // Script() returns the lines of the latest parse.
    EXPECT_EQ(parser.Script(), QStringList{"COMMIT;"});

    // CREATE DATABASE sets the flag as CONNECT does.
    parser.ParseScript({"CREATE DATABASE 'b.fdb';"}, term, map, true);
    EXPECT_TRUE(parser.MakeConnectInScript());
}
