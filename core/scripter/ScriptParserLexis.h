#pragma once

// Helpers shared by the parser's walk over the script and its token operations. Internal to
// the parser: callers go through TScriptParser. Strings, quoted names and comments are read
// by the program's one SQL scanner (SqlLexis.h of the data-access layer).

#include "SqlLexis.h"
#include "TScriptParser.h"

#include <QString>

namespace scriptlex {

using sqllex::isBlank;
using sqllex::isQuote;

inline const char16_t *chars(const QString &s)
{
    return reinterpret_cast<const char16_t *>(s.constData());
}

// Position a is after position b (line first, then column).
inline bool after(qint64 ay, qint64 ax, qint64 by, qint64 bx)
{
    return ay > by || (ay == by && ax > bx);
}

// ASCII case-insensitive equality with an upper-case ASCII word.
bool sameWord(const QString &token, const char *upperWord);

// Whether the token that does not start with a quote at 0-based `start` of `line` is the
// upper-case ASCII word (ASCII case-insensitive), as GetTokenAt would read it.
bool plainTokenIs(const QString &line, qsizetype start, const char *upperWord);

} // namespace scriptlex

// A search for the next token: line, 0-based index, inside a block comment or not.
struct TScriptParser::TokenScan {
    qint32 y = 0;
    qsizetype i = 0;
    sqllex::Lex lex = sqllex::Lex::Plain; // Plain or BlockComment
};

// Where the body check of a PSQL statement stands between two terminators. The tokens before
// the last one examined never change when the statement grows, so each terminator inside a
// body examines only the tokens it adds.
struct TScriptParser::BodyScan {
    bool pending = false; // found incomplete at the last terminator: resume at the next one
    bool secondPass = false;
    bool sawAs = false;
    int depth = 0;
    TStmtCoord last; // the last token examined
    // Where the search for the token after `last` stopped at the statement's end; it goes on
    // from there, comment state included, so a long stretch the search sees as a comment is
    // not read again at every terminator.
    TokenScan scan;
    bool resumeScan = false;
};
