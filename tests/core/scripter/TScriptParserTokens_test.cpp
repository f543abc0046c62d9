// Token operations, statement texts and the parse failures.

#include "ParserTestSupport.h"

using namespace parsertest;

// IsKeywordAt takes a 1-based column and compares case-insensitively. The character after the
// keyword must be a blank, tab, semicolon, caret, comma or dash, or the line must end there; a
// letter, parenthesis or dot rejects the match.
TEST(ScriptParserTokens, KeywordMatchesOnlyWhenADelimiterOrTheLineEndFollows)
{
    const struct {
        const char *name;
        const char *keyword;
        QString line;
        // 1-based column of the keyword's first character; column 0 and a column past the line end
        // give false rather than an error.
        int column;
        bool expected;
    } cases[] = {
        {"blank after", "SET", "SET TERM", 1, true},
        {"lower case at the line end", "SET", "set", 1, true},
        {"mid-line column", "AS", "x AS\tBEGIN", 3, true},
        {"semicolon after", "END", "END;", 1, true},
        {"caret after", "END", "END^", 1, true},
        {"comma, dash and slash after", "A", "A,A-A/", 3, true},
        {"letter after", "SET", "SETX", 1, false},
        {"parenthesis after", "SET", "SET(", 1, false},
        {"closing parenthesis after", "END", "END)", 1, false},
        {"dot after", "END", "END.", 1, false},
        {"keyword longer than the rest of the line", "SET", "SE", 1, false},
        {"column zero", "SET", "SET", 0, false},
        {"column beyond the line", "SET", "SET", 5, false},
        {"Cyrillic a is no Latin A", "AS", QString::fromUtf8("\xD0\xB0S"), 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The keyword goes in as Latin-1 while the line is a QString, so the last case checks that
        // a different letter that looks the same does not match.
        EXPECT_EQ(TScriptParser::IsKeywordAt(QLatin1String(c.keyword), c.line, c.column), c.expected);
    }
}

TEST(ScriptParserTokens, NextTokenSkipsBlanksCommentsAndLoneSigns)
{
    TScriptParser parser;
    // A value-initialised coordinate as end sets no limit; the same value as a result means no
    // further token was found.
    const TStmtCoord open{};
    // X is the 1-based column and Y the 0-based line. In the first case the quoted token spans
    // columns 9 to 13 with its blank inside and column 14 is a blank, so the next token, USER,
    // starts at 15.
    const struct {
        const char *name;
        QStringList lines;
        TStmtCoord from;
        // The end is inclusive. From SET with end {3,0}, AUTODDL at column 5 is out of reach, so
        // the result is empty; with end {13,0}, ON at column 13 is returned.
        TStmtCoord end;
        // In the operand case TO takes columns 17–18 and the lone '-' at 20 is skipped, giving the
        // 1 at 21. In the procedure case P(1,2);X from 19 to 26 is one token, so Y at 28 follows.
        TStmtCoord expected;
    } cases[] = {
        {"after a quoted token with blanks", {"CONNECT 'a b' USER 'x'"}, {9, 0}, open, {15, 0}},
        {"the operand -1 yields 1", {"SET GENERATOR G TO -1"}, {17, 0}, open, {21, 0}},
        {"block comment across lines", {"SET /* c", "d */ AUTODDL -- x", "ON"}, {1, 0}, open, {6, 1}},
        {"line comment up to the line end", {"SET /* c", "d */ AUTODDL -- x", "ON"}, {6, 1}, open, {1, 2}},
        {"a token at the line end goes on at the next line", {"SET", "", "AUTODDL"}, {1, 0}, open, {1, 2}},
        {"parentheses, commas and ; belong to the token", {"EXECUTE PROCEDURE P(1,2);X Y"}, {19, 0}, open, {28, 0}},
        {"never beyond the statement end", {"SET AUTODDL ON"}, {1, 0}, {3, 0}, {}},
        {"the statement end itself is in reach", {"SET AUTODDL ON"}, {5, 0}, {13, 0}, {13, 0}},
        {"nothing after the last token", {"COMMIT"}, {1, 0}, open, {}},
        {"a position outside the text", {"COMMIT"}, {1, 3}, open, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // SetScript replaces the text for each case, so one parser serves all of them.
        parser.SetScript(c.lines);
        EXPECT_EQ(coord(parser.NextTokenPos(c.from, c.end)), coord(c.expected));
    }
}

// GetTokenAt reads the token starting at pos and ends it at a blank, '(' , comma or ';'.
// NextTokenPos, by contrast, keeps those characters inside a token. Characters outside the code
// page come back as '?'.
TEST(ScriptParserTokens, TokenTextIsReadInTheAnsiCodePage)
{
    TScriptParser parser;
    parser.SetScript({"CONNECT 'a b' USER \"Sys\" PASSWORD masterkey;", "T(A a.b^c 'it''s' x,y",
                      QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82\xAC \xC3\xA9 "
                                        "\xE6\x97\xA5\xF0\x9F\x98\x80")});
    // CONNECT takes columns 1–7, so the apostrophe at 9 opens 'a b'. After USER at 15–18 and a
    // blank, the double quote of "Sys" sits at 20.
    const struct {
        const char *name;
        TStmtCoord pos;
        // With unquote false the enclosing quotes stay in the result, as the second case shows.
        bool unquote;
        // Each UTF-16 unit outside the code page becomes one '?', so a character stored as a
        // surrogate pair costs two. A position past the line end, or the value-initialised one,
        // gives an empty string.
        QString expected;
    } cases[] = {
        {"apostrophe text unquoted", {9, 0}, true, "a b"},
        {"apostrophe text kept quoted", {9, 0}, false, "'a b'"},
        {"double-quoted name", {20, 0}, true, "Sys"},
        {"plain word up to ;", {35, 0}, true, "masterkey"},
        {"up to (", {1, 1}, true, "T"},
        {"dot and caret do not end a token", {5, 1}, true, "a.b^c"},
        {"doubled quotes are not undoubled", {11, 1}, true, "it"},
        {"up to a comma", {19, 1}, true, "x"},
        {"Cyrillic is kept", {1, 2}, true, QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82")},
        {"the euro sign is in the code page", {8, 2}, true, QString::fromUtf8("\xE2\x82\xAC")},
        {"e acute is not", {10, 2}, true, "?"},
        {"CJK and an emoji become one ? per unit", {12, 2}, true, "???"},
        {"position outside the line", {60, 0}, true, ""},
        {"no position", {0, 0}, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // For 'it''s' at column 11 the token stops at the first closing quote and gives "it".
        // UnquoteText below, by contrast, turns the doubled quote into one.
        EXPECT_EQ(parser.GetTokenAt(c.pos, c.unquote), c.expected);
    }
}

// A quote with no closing quote on its own line raises EScriptParseError, even though a later line
// holds one. Line() reports the 1-based line of the opening quote, here 1 for line index 0.
TEST(ScriptParserTokens, QuotedTokenWithoutClosingQuoteOnItsLineFails)
{
    TScriptParser parser;
    parser.SetScript({"CONNECT 'abc", "def'"});
    try {
        parser.GetTokenAt({9, 0}, true);
        FAIL() << "no error";
    } catch (const EScriptParseError &e) {
        EXPECT_STREQ(e.what(), "Can't find end token");
        EXPECT_EQ(e.Line(), 1);
    }
}

// Both lookups take a 1-based column, and a letter following the word rejects it, so COMMITTED is
// no COMMIT.
TEST(ScriptParserTokens, KeywordTablesDispatchOnTheFirstLetter)
{
    // Column 3 skips the two leading blanks, and lower case still matches.
    EXPECT_EQ(TScriptParser::StatementTypeAt("  commit work", 3), sCommit);
    EXPECT_EQ(TScriptParser::StatementTypeAt("COMMITTED", 1), sUnknown);
    // REVOKE maps to the same statement type as GRANT.
    EXPECT_EQ(TScriptParser::StatementTypeAt("revoke all", 1), sGrant);
    // A column past the line end yields sUnknown rather than an error.
    EXPECT_EQ(TScriptParser::StatementTypeAt("x", 5), sUnknown);
    EXPECT_EQ(TScriptParser::ObjectTypeAt("column x", 1), otField);
    // SEQUENCE is not among the object keywords, so it gives otNone.
    EXPECT_EQ(TScriptParser::ObjectTypeAt("SEQUENCE S", 1), otNone);
    EXPECT_EQ(TScriptParser::ObjectTypeAt("PARAMETER", 1), otParameter);
}

// TextBetween cuts from the start column of the first line to the end column of the last, both
// 1-based and inclusive.
TEST(ScriptParserTokens, StatementTextsAreCutByColumns)
{
    const QStringList lines{"ab CONNECT 'x'", "  USER 'u'; tail"};
    EXPECT_EQ(TScriptParser::TextBetween(lines, {4, 0}, {10, 1}), (QStringList{"CONNECT 'x'", "  USER 'u'"}));
    EXPECT_EQ(TScriptParser::TextBetween(lines, {4, 0}, {10, 0}), QStringList{"CONNECT"});
    // An empty end runs to the end of the text and keeps the tail after the terminator.
    EXPECT_EQ(TScriptParser::TextBetween(lines, {4, 0}, {}), (QStringList{"CONNECT 'x'", "  USER 'u'; tail"}));
    // An empty start, or a start on a line beyond the text, gives no lines.
    EXPECT_EQ(TScriptParser::TextBetween(lines, {}, {10, 1}), QStringList{});
    EXPECT_EQ(TScriptParser::TextBetween(lines, {1, 7}, {10, 1}), QStringList{});
}

// UnquoteText turns doubled quotes into one, keeps line breaks inside the quotes and drops what
// follows the closing quote. Text that does not open with the quote comes back unchanged, and an
// unclosed quote yields the rest without it.
TEST(ScriptParserTokens, QuotedTextsAreUnquotedWithDoubledQuotesMadeSingle)
{
    EXPECT_EQ(TScriptParser::UnquoteText("'it''s\nok' rest\n", QLatin1Char('\'')), "it's\nok");
    EXPECT_EQ(TScriptParser::UnquoteText("plain\n", QLatin1Char('\'')), "plain\n");
    EXPECT_EQ(TScriptParser::UnquoteText("'open", QLatin1Char('\'')), "open");
    EXPECT_EQ(TScriptParser::UnquoteText("", QLatin1Char('\'')), "");
}

TEST(ScriptParserFailures, ParseFailsAndKeepsTheStatementsFoundSoFar)
{
    const struct {
        const char *name;
        QStringList lines;
        const char *message;
        int line;
        std::size_t statementsKept;
    } cases[] = {
        {"CONNECT with a file name whose quote closes on a later line",
         {"insert into t values (1);", "CONNECT 'abc", "def';", "select 1 from t;"},
         "Can't find end token",
         2,
         2},
        {"the word after EXECUTE", {"EXECUTE 'x", "y';"}, "Can't find end token", 1, 1},
        {"a GRANT token before ON", {"GRANT \"A", "B\" ON T TO U;"}, "Can't find end token", 1, 1},
        {"an object name", {"select 1 from t;", "DROP TABLE \"A", "B\";"}, "Can't find end token", 2, 2},
        {"a line too long for a 16-bit column",
         {"select 1 from t;", QString(70000, QLatin1Char('x'))},
         "Line 2 of the script is 70000 characters long; a line may hold at most 65535 characters",
         2,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TScriptParser parser;
        // The map starts with one entry, so the zero expected in the line-length case shows that
        // ParseScript empties the map even when it fails before finding any statement.
        TScriptMap map{TStatementDesc{}};
        QChar term = QLatin1Char(';');
        try {
            // Each case either has an unclosed quote in some statement's token or a line over
            // MaxLineLength. The message is compared exactly, and Line() is 1-based.
            parser.ParseScript(c.lines, term, map, true);
            ADD_FAILURE() << "no error";
        } catch (const EScriptParseError &e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.Line(), c.line);
        }
        // Checked after the try block, so the count is verified whether or not the error was
        // raised.
        EXPECT_EQ(map.size(), c.statementsKept);
    }
}

TEST(ScriptParserFailures, LongestAllowedLineIsParsed)
{
    TScriptParser parser;
    TScriptMap map;
    QChar term = QLatin1Char(';');
    // "select " takes 7 characters, so subtracting 7 makes the line exactly MaxLineLength long,
    // with no terminator.
    const QString line = QStringLiteral("select ") + QString(TScriptParser::MaxLineLength - 7, QLatin1Char('x'));
    parser.ParseScript({line}, term, map, true);
    ASSERT_EQ(map.size(), 1u);
    // The end column is 1-based and inclusive, so the last character of the full-length line sits
    // at MaxLineLength itself.
    EXPECT_EQ(map[0].smdEnd.X, TScriptParser::MaxLineLength);
}
