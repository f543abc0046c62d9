/*
 * Helpers for table-driven parser tests. runCases parses each case's lines with its start
 * terminator and ignoreLastTerm flag into a fresh map, and compares each statement's span, kinds,
 * name and rebuilt text through expectStatements. It then checks the terminator value held in term
 * after parsing.
 */
#pragma once

#include "TScriptParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parsertest {

// One expected statement: "Y:X-Y:X" as the map holds it (Y 0-based, X 1-based), kind,
// object kind, object name and text (lines joined with "\n").
struct Stmt {
    // Compared as a string, for example "0:1-2:5".
    const char *span;
    TStmtType kind;
    TObjectType obj;
    const char *name;
    const char *text;
};

struct Case {
    const char *name;
    QStringList lines;
    std::vector<Stmt> expected;
    // The defaults cover the common case: a ';' script whose final terminator may be left off.
    char terminator = ';';
    bool ignoreLastTerm = true;
    char finalTerminator = ';';
};

// For example {Y=0, X=1} gives "0:1".
inline std::string coord(TStmtCoord c)
{
    return std::to_string(c.Y) + ":" + std::to_string(c.X);
}

inline std::string span(const TStatementDesc &d)
{
    return coord(d.smdBegin) + "-" + coord(d.smdEnd);
}

inline void expectStatements(const TScriptMap &map, const QStringList &lines, const std::vector<Stmt> &expected)
{
    // The ASSERT stops here on a count mismatch, before the loop could index past either list.
    ASSERT_EQ(map.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("statement " + std::to_string(i + 1));
        const TStatementDesc &d = map[i];
        const Stmt &e = expected[i];
        EXPECT_EQ(span(d), e.span);
        EXPECT_EQ(int(d.smtType), int(e.kind));
        EXPECT_EQ(int(d.objType), int(e.obj));
        EXPECT_EQ(d.objName.toStdString(), e.name);
        // The text is rebuilt from the lines with StatementText, joined with "\n".
        EXPECT_EQ(TScriptParser::StatementText(lines, d).join(QLatin1Char('\n')).toStdString(), e.text);
    }
}

inline void runCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TScriptParser parser;
        TScriptMap map;
        QChar term = QLatin1Char(c.terminator);
        parser.ParseScript(c.lines, term, map, c.ignoreLastTerm);
        expectStatements(map, c.lines, c.expected);
        EXPECT_EQ(term, QLatin1Char(c.finalTerminator));
    }
}

} // namespace parsertest
