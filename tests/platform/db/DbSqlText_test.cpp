/*
 * Checks the DbSql text helpers through table-driven cases. The helpers cover quoting identifiers,
 * finding placeholders while skipping strings, quoted names, comments and procedure bodies,
 * rewriting placeholders for the server, splicing conditions into the outer select's WHERE clause,
 * and recognising comment-only statements. The placeholder list from FindPlaceholders is also the
 * input of ReplacePlaceholders, so both are checked together once. Each table loop wraps its case
 * in SCOPED_TRACE so that a failure names the case.
 */
#include "DbSqlText.h"

#include <gtest/gtest.h>

namespace {

struct QuoteCase {
    const char *name;
    QString input;
    QString expected;
};

TEST(DbSqlText, IdentifiersAreQuotedOnlyWhenTheServerWouldMisreadThem)
{
    // QuoteIdentifier leaves a plain name in either case unquoted but quotes reserved words,
    // blanks, leading digits and embedded quotes. An embedded quote is doubled, and an already
    // quoted name passes through.
    const QuoteCase cases[] = {
        {"a plain lower-case name stays as it is", "field_key", "field_key"},
        {"a plain upper-case name stays as it is", "BD_SCRIPTS", "BD_SCRIPTS"},
        {"a reserved word is quoted in upper case", "sql", "\"SQL\""},
        {"a name with a blank is quoted", "my column", "\"my column\""},
        {"a quote inside a name is doubled", "a\"b", "\"a\"\"b\""},
        {"an already quoted name is kept", "\"MixedCase\"", "\"MixedCase\""},
        {"a name starting with a digit is quoted", "1abc", "\"1abc\""},
    };
    // Each case is compared for exact text, so quote placement and case both count.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DbSql::QuoteIdentifier(c.input), c.expected);
    }
}

TEST(DbSqlText, ServerNamesKeepTheirCaseWhenQuoted)
{
    // QuoteExactIdentifier treats its input as the server's stored name. An upper-case plain name
    // needs no quotes, mixed case is quoted to keep it, and a reserved word is quoted even when
    // already upper case.
    EXPECT_EQ(DbSql::QuoteExactIdentifier("FIELD_KEY"), "FIELD_KEY");
    EXPECT_EQ(DbSql::QuoteExactIdentifier("MixedCase"), "\"MixedCase\"");
    EXPECT_EQ(DbSql::QuoteExactIdentifier("SQL"), "\"SQL\"");
}

struct PlaceholderCase {
    const char *name;
    QString sql;
    QStringList names; // "" for a bare '?'
};

TEST(DbSqlText, PlaceholdersAreFoundOutsideStringsCommentsAndProcedureBodies)
{
    // The expected list holds the placeholders in text order with duplicates kept. A procedure
    // body hides its :variables, but an EXECUTE BLOCK's input marks before AS still count.
    const PlaceholderCase cases[] = {
        {"colon and question-mark names", "select * from t where a = :a and b = ?b", {"a", "b"}},
        {"a bare question mark", "insert into t values (?, ?)", {"", ""}},
        {"a colon inside a string is text", "select ':x' from t where a = :a", {"a"}},
        {"a colon inside a quoted name is text", "select \"a:b\" from t", {}},
        {"a colon in a line comment is text", "select a -- :x\nfrom t where b = :b", {"b"}},
        {"a colon in a block comment is text", "select /* :x */ a from t", {}},
        {"a block comment needs a star of its own to close, as the server reads it",
         "select a /*/ :x */ from t where b = :b",
         {"b"}},
        {"a doubled quote stays inside the string", "select 'it'':s' from t where a = :a", {"a"}},
        {"an unclosed string hides the rest", "select 'x :a from t", {}},
        {"a repeated name is found each time", "select * from t where a = :p or b = :p", {"p", "p"}},
        {"variables of a procedure body are no parameters",
         "create procedure p (x integer) returns (y integer) as begin y = :x; suspend; end",
         {}},
        {"a block's input marks before AS are parameters",
         "execute block (x integer = ?) as declare v integer; begin v = :x; end",
         {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList found;
        // Only the names are compared; positions are checked indirectly by ReplacePlaceholders
        // below.
        for (const auto &p : DbSql::FindPlaceholders(c.sql))
            found << p.name;
        EXPECT_EQ(found, c.names);
    }
}

TEST(DbSqlText, PlaceholdersBecomeQuestionMarksForTheServer)
{
    // Both :a and ?k become ?, while ':a' inside the string literal is left alone because
    // FindPlaceholders never reported it.
    const QString sql = "update t set a = :a where k = ?k and s = ':a'";
    EXPECT_EQ(DbSql::ReplacePlaceholders(sql, DbSql::FindPlaceholders(sql)),
              "update t set a = ? where k = ? and s = ':a'");
}

struct WhereCase {
    const char *name;
    QString select;
    QStringList conditions;
    QString expected;
};

TEST(DbSqlText, ConditionsGoIntoTheWhereClauseOfTheOuterSelect)
{
    // Each added condition is wrapped as "(cond\n)" and joined by " and ". For example, "select *
    // from t" with {"a=1"} becomes "select * from t\nwhere (a=1\n)\n". An existing outer WHERE
    // body is wrapped the same way before the new conditions.
    const WhereCase cases[] = {
        {"no conditions leave the text alone", "select * from t", {}, "select * from t"},
        {"a select without WHERE gets one at its end", "select * from t", {"a=1"}, "select * from t\nwhere (a=1\n)\n"},
        {"several conditions are joined by AND",
         "select * from t",
         {"a=1", "b=2"},
         "select * from t\nwhere (a=1\n) and (b=2\n)\n"},
        {"the WHERE goes before ORDER BY, past a comment line",
         "select bd_scripts.*\nfrom bd_scripts\norder by \n--applied_flag desc, \nfk_version asc",
         {"BD_SCRIPTS.APPLIED_FLAG<>1"},
         "select bd_scripts.*\nfrom bd_scripts\n\nwhere (BD_SCRIPTS.APPLIED_FLAG<>1\n)\norder by \n--applied_flag "
         "desc, \nfk_version asc"},
        {"an existing WHERE is kept in parentheses and ANDed",
         "select * from t where a=1 or b=2 order by a",
         {"c=3"},
         "select * from t where ( a=1 or b=2 \n) and (c=3\n)\norder by a"},
        {"a WHERE inside a subquery is not the outer one",
         "select * from t where exists (select 1 from u where u.k=t.k)",
         {"c=3"},
         "select * from t where ( exists (select 1 from u where u.k=t.k)\n) and (c=3\n)\n"},
        {"an ORDER BY word in a comment is passed over",
         "select * from t\n-- order by a",
         {"c=3"},
         "select * from t\n-- order by a\nwhere (c=3\n)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DbSql::AddWhereConditions(c.select, c.conditions), c.expected);
    }
}

// Whitespace and comments alone count as blank; a lone string literal does not.
TEST(DbSqlText, AStatementOfCommentsOnlyIsBlank)
{
    EXPECT_TRUE(DbSql::IsBlankStatement("--"));
    EXPECT_TRUE(DbSql::IsBlankStatement("  /* nothing */\n-- here\n"));
    EXPECT_FALSE(DbSql::IsBlankStatement("select * from rdb$database"));
    EXPECT_FALSE(DbSql::IsBlankStatement("'text only'"));
}

} // namespace
