// Where statements begin and end: terminators, quotes, comments, SET TERM, PSQL bodies.

#include "ParserTestSupport.h"

using namespace parsertest;

// The end column is the last character before the terminator. So the second statement of the first
// case starts at 28 after two blanks, and the last case, with two blanks before ';', ends at 17. A
// ';' inside apostrophes (doubled ones included), double quotes, a -- comment or a block comment
// ends nothing, and comments inside a statement stay in its text.
TEST(ScriptParserSplit, StatementsEndAtTheTerminatorOutsideQuotesAndComments)
{
    runCases({
        {"two statements on one line",
         {"insert into t values (1);  delete from t;"},
         {{"0:1-0:24", sDML, otNone, "", "insert into t values (1)"},
          {"0:28-0:40", sDML, otNone, "", "delete from t"}}},
        {"terminator inside apostrophes, doubled apostrophes included",
         {"insert into t values ('a;b', 'it''s;');"},
         {{"0:1-0:38", sDML, otNone, "", "insert into t values ('a;b', 'it''s;')"}}},
        {"terminator inside a double-quoted name",
         {"select \"a;b\" from t;"},
         {{"0:1-0:19", sUnknown, otNone, "", "select \"a;b\" from t"}}},
        {"terminator after -- is part of the comment",
         {"select 1 -- not here;", "from t;"},
         {{"0:1-1:6", sUnknown, otNone, "", "select 1 -- not here;\nfrom t"}}},
        {"terminator inside a block comment spanning lines",
         {"select /* a;", "b; */ 1 from t;"},
         {{"0:1-1:14", sUnknown, otNone, "", "select /* a;\nb; */ 1 from t"}}},
        {"apostrophe text spanning lines",
         {"insert into t values ('a;", "b');"},
         {{"0:1-1:3", sDML, otNone, "", "insert into t values ('a;\nb')"}}},
        {"blanks before the terminator belong to the text",
         {"select 1 from t  ;"},
         {{"0:1-0:17", sUnknown, otNone, "", "select 1 from t  "}}},
    });
}

TEST(ScriptParserSplit, TerminatorInColumnOneClosesAtTheLastNonEmptyLine)
{
    runCases({
        {"after empty lines",
         {"update t", "  set a = 1", "", "", ";select 1 from rdb$database;"},
         {{"0:1-1:11", sDML, otNone, "", "update t\n  set a = 1"},
          {"4:2-4:27", sUnknown, otNone, "", "select 1 from rdb$database"}}},
        {"after a comment line, which stays in the text",
         {"delete from t", "-- all of it", ";"},
         {{"0:1-1:12", sDML, otNone, "", "delete from t\n-- all of it"}}},
    });
}

TEST(ScriptParserSplit, EmptyStatementsAndCommentsProduceNothing)
{
    runCases({
        {"empty script", {}, {}},
        {"one empty line", {""}, {}},
        {"comments only", {"-- c;", "/* x;", " y; */", "   "}, {}},
        {"terminators in a row and at the start",
         {";select 1 from t;;  ; select 2 from t;"},
         {{"0:2-0:16", sUnknown, otNone, "", "select 1 from t"},
          {"0:23-0:37", sUnknown, otNone, "", "select 2 from t"}}},
        {"comments between statements are not statements",
         {"select 1 from t; /* between; */ -- and here;", "select 2 from t;"},
         {{"0:1-0:15", sUnknown, otNone, "", "select 1 from t"},
          {"1:1-1:15", sUnknown, otNone, "", "select 2 from t"}}},
        {"the opener's star closes a block comment, between statements and inside one",
         {"/*/ select 1 from t;", "select /*/ 2 from t;"},
         {{"0:5-0:19", sUnknown, otNone, "", "select 1 from t"},
          {"1:1-1:19", sUnknown, otNone, "", "select /*/ 2 from t"}}},
    });
}

// An apostrophe at the start of a statement opens no quoted text, so the first ';' ends "'abc". In
// "def';" the apostrophe does open a text that never closes, so the statement runs to the end, its
// ';' included, ending at 0:10. A statement starting with a lone '-' or '/' is sInvalid and not
// classified further, so "- CONNECT 'x;" is no CONNECT.
TEST(ScriptParserSplit, LeadingQuoteOrLoneDashOrSlashStartsAnOddStatement)
{
    runCases({
        {"a leading apostrophe opens no quoted text",
         {"'abc;def';"},
         {{"0:1-0:4", sUnknown, otNone, "", "'abc"}, {"0:6-0:10", sUnknown, otNone, "", "def';"}}},
        {"a lone dash is invalid and not classified",
         {"-1;", "/ 2;", "- CONNECT 'x;"},
         {{"0:1-0:2", sInvalid, otNone, "", "-1"},
          {"1:1-1:3", sInvalid, otNone, "", "/ 2"},
          {"2:1-2:13", sInvalid, otNone, "", "- CONNECT 'x;"}}},
    });
}

// The trailing arguments give the starting terminator and whether the last statement closes at the
// end of the text. With false, the open statement ends at column 0, as "0:18-0:0" shows. Trailing
// empty lines stay out of the last statement, and an unclosed quote swallows every later
// terminator.
TEST(ScriptParserSplit, LastStatementWithoutTerminator)
{
    runCases({
        {"closed at the end of the text when ignoring the last terminator",
         {"select 1 from t"},
         {{"0:1-0:15", sUnknown, otNone, "", "select 1 from t"}}},
        {"left open otherwise",
         {"select 1 from t; select 2", "from t"},
         {{"0:1-0:15", sUnknown, otNone, "", "select 1 from t"},
          {"0:18-0:0", sUnknown, otNone, "", "select 2\nfrom t"}},
         ';',
         false},
        {"closed at the last non-empty line when the text ends with empty lines",
         {"insert into t values (1)", "", ""},
         {{"0:1-0:24", sDML, otNone, "", "insert into t values (1)"}}},
        {"an unclosed quote runs to the end of the text",
         {"insert into t values ('x;", "y);"},
         {{"0:1-1:3", sDML, otNone, "", "insert into t values ('x;\ny);"}}},
    });
}

// SET TERM changes the terminator and leaves no entry; the fifth argument is the terminator
// expected in force after the parse. Under ^ the procedure keeps its inner ';' and ends at 4:3 on
// END. With comments and line breaks before TERM !!, the ';' in column one, still the old
// terminator, closes the SET TERM, so the select starts at column 2 and ends at '!'. GENTERM, a
// later TERM and TERMINATOR do not count.
TEST(ScriptParserSplit, SetTermChangesTheTerminatorAndIsDropped)
{
    runCases({
        {"procedure between SET TERM ^ and SET TERM ;",
         {"SET TERM ^ ;", "CREATE PROCEDURE P AS", "BEGIN", "  x = 1;", "END^", "SET TERM ; ^", "select 1 from t;"},
         {{"1:1-4:3", sCreate, otProcedure, "P", "CREATE PROCEDURE P AS\nBEGIN\n  x = 1;\nEND"},
          {"6:1-6:15", sUnknown, otNone, "", "select 1 from t"}}},
        {"the terminator in force at the end is handed back",
         {"set term ^ ;", "select 1 from t; select 2 from t^"},
         {{"1:1-1:32", sUnknown, otNone, "", "select 1 from t; select 2 from t"}},
         ';',
         true,
         '^'},
        {"comments and line breaks between SET and TERM",
         {"SET /* c */", "-- d", "TERM !!", ";select 1 from t!"},
         {{"3:2-3:16", sUnknown, otNone, "", "select 1 from t"}},
         ';',
         true,
         '!'},
        {"SET TERM ; with ; in force leaves it and is dropped",
         {"SET TERM ;", "select 1 from t;"},
         {{"1:1-1:15", sUnknown, otNone, "", "select 1 from t"}}},
        {"SET TERM; without a blank leaves ; in force and is dropped",
         {"SET TERM;", "select 1 from t;"},
         {{"1:1-1:15", sUnknown, otNone, "", "select 1 from t"}}},
        {"TERM inside another word is no SET TERM",
         {"SET GENERATOR GENTERM TO 5;", "select 1 from t;"},
         {{"0:1-0:26", sSetGenerator, otGenerator, "GENTERM", "SET GENERATOR GENTERM TO 5"},
          {"1:1-1:15", sUnknown, otNone, "", "select 1 from t"}}},
        {"TERM as a later word is no SET TERM",
         {"SET AUTODDL TERM ^;"},
         {{"0:1-0:18", sSet, otNone, "", "SET AUTODDL TERM ^"}}},
        {"a longer first word is no SET TERM",
         {"SET TERMINATOR ^;"},
         {{"0:1-0:16", sSet, otNone, "", "SET TERMINATOR ^"}}},
        {"back to ; after a body without SET TERM ; is not needed",
         {"SET TERM ^;", "SET TERM ;^", "select 1 from t;"},
         {{"2:1-2:15", sUnknown, otNone, "", "select 1 from t"}}},
    });
}

// Under ';', the ';'s after AS, inside BEGIN ... END and after nested blocks or CASE ... END do
// not end a body; the ';' after its final END does. END inside quotes or followed by ")" closes
// nothing. EXECUTE BLOCK is sDML with otBlock. Without AS, the first ';' ends the statement. AS
// without BEGIN, or a quote left open on a body line, runs to the end of the text. Under '^' the
// body check is skipped.
TEST(ScriptParserSplit, PsqlBodiesKeepTheirSemicolonsWhileTheTerminatorIsSemicolon)
{
    runCases({
        {"procedure with declarations and nested blocks",
         {"CREATE PROCEDURE P AS", "DECLARE VARIABLE X INTEGER;", "BEGIN", "  X = 1;", "  IF (X = 1) THEN BEGIN",
          "    X = 2;", "  END", "END;", "select 1 from t;"},
         {{"0:1-7:3", sCreate, otProcedure, "P",
           "CREATE PROCEDURE P AS\nDECLARE VARIABLE X INTEGER;\nBEGIN\n  X = 1;\n  IF (X = 1) THEN BEGIN\n    X = 2;\n"
           "  END\nEND"},
          {"8:1-8:15", sUnknown, otNone, "", "select 1 from t"}}},
        {"execute block",
         {"EXECUTE BLOCK AS", "BEGIN", "  INSERT INTO T VALUES (1);", "END;"},
         {{"0:1-3:3", sDML, otBlock, "", "EXECUTE BLOCK AS\nBEGIN\n  INSERT INTO T VALUES (1);\nEND"}}},
        {"trigger with CASE ... END inside",
         {"CREATE OR ALTER TRIGGER TR FOR T ACTIVE BEFORE INSERT AS", "BEGIN",
          "  NEW.A = CASE WHEN NEW.B = 1 THEN 2 ELSE 3 END;", "END;"},
         {{"0:1-3:3", sCreate, otTrigger, "TR",
           "CREATE OR ALTER TRIGGER TR FOR T ACTIVE BEFORE INSERT AS\nBEGIN\n"
           "  NEW.A = CASE WHEN NEW.B = 1 THEN 2 ELSE 3 END;\nEND"}}},
        {"keywords inside quotes are not seen",
         {"CREATE PROCEDURE P AS BEGIN", "  X = 'END';", "  Y = \"END\";", "END;"},
         {{"0:1-3:3", sCreate, otProcedure, "P", "CREATE PROCEDURE P AS BEGIN\n  X = 'END';\n  Y = \"END\";\nEND"}}},
        {"ALTER TRIGGER without body and a header without AS end at their ;",
         {"ALTER TRIGGER T INACTIVE;", "CREATE PROCEDURE P;", "DROP PROCEDURE P;"},
         {{"0:1-0:24", sAlter, otTrigger, "T", "ALTER TRIGGER T INACTIVE"},
          {"1:1-1:18", sCreate, otProcedure, "P", "CREATE PROCEDURE P"},
          {"2:1-2:16", sDrop, otProcedure, "P", "DROP PROCEDURE P"}}},
        {"AS without BEGIN runs to the end of the text",
         {"CREATE PROCEDURE P AS", "DECLARE X INT;", "select 1 from t;"},
         {{"0:1-2:16", sCreate, otProcedure, "P", "CREATE PROCEDURE P AS\nDECLARE X INT;\nselect 1 from t;"}}},
        {"an unclosed body stays open without the last terminator",
         {"CREATE PROCEDURE P AS BEGIN", "  X = 1;"},
         {{"0:1-1:0", sCreate, otProcedure, "P", "CREATE PROCEDURE P AS BEGIN\n  X = 1;"}},
         ';',
         false},
        {"no body check under another terminator",
         {"CREATE PROCEDURE P AS^", "select 1 from t^"},
         {{"0:1-0:21", sCreate, otProcedure, "P", "CREATE PROCEDURE P AS"},
          {"1:1-1:15", sUnknown, otNone, "", "select 1 from t"}},
         '^',
         true,
         '^'},
        {"a text left open on its line hides the rest of the body from the token search",
         {"CREATE PROCEDURE P AS BEGIN", "  X = '", "/*';", "  X = 1;", "END;", "select 1 from t;"},
         {{"0:1-5:16", sCreate, otProcedure, "P",
           "CREATE PROCEDURE P AS BEGIN\n  X = '\n/*';\n  X = 1;\nEND;\nselect 1 from t;"}}},
        {"END followed by ) does not close a block",
         {"EXECUTE BLOCK AS BEGIN", "  X = (SELECT 1 FROM T WHERE A = END);", "END;"},
         {{"0:1-2:3", sDML, otBlock, "", "EXECUTE BLOCK AS BEGIN\n  X = (SELECT 1 FROM T WHERE A = END);\nEND"}}},
    });
}
