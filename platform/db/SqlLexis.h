#pragma once

// How SQL text reads strings, quoted names and comments: the one scanner of the program. The
// data-access layer's text helpers (DbSqlText) read a whole statement with it, the script
// parser reads a script line by line; the state carries over from one call to the next, so a
// string or a comment may span lines.
//
// The reader walks the text itself and asks at each character of plain text whether something
// opens there (open); inside, it asks where that ends (close). Everything else (terminators,
// words, parentheses) is the reader's own business.

#include <QtGlobal>

#include <algorithm>

namespace sqllex {

// Where the reading stands.
enum class Lex : quint8 { Plain, BlockComment, Apostrophe, DoubleQuote };

inline bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

inline bool isQuote(char16_t c)
{
    return c == u'\'' || c == u'"';
}

// Which star may close a block comment. The server takes a star of the comment's own
// (ServerRules: "/*/" opens a comment that goes on). The script parser lets the opener's star
// close it as well (OpenerStar: "/*/" is a whole comment); scripts written for the program
// rely on it, so the parser keeps it.
enum class CommentEnd : quint8 { ServerRules, OpenerStar };

// At s[i] of plain text: whether a string, a quoted name or a comment opens there. Returns
// where reading goes on and sets `lex`:
//  - a quote: just past it, Apostrophe or DoubleQuote;
//  - "--": the end of the line (the next LF, or n), lex stays Plain;
//  - "/*": BlockComment, at the first character that may close it (see CommentEnd);
//  - anything else: i itself, lex stays Plain.
inline qsizetype open(const char16_t *s, qsizetype i, qsizetype n, Lex &lex, CommentEnd rule)
{
    const char16_t c = s[i];
    if (c == u'\'') {
        lex = Lex::Apostrophe;
        return i + 1;
    }
    if (c == u'"') {
        lex = Lex::DoubleQuote;
        return i + 1;
    }
    if (c == u'-' && i + 1 < n && s[i + 1] == u'-')
        return std::find(s + i + 2, s + n, u'\n') - s;
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
        lex = Lex::BlockComment;
        // close() takes a slash after a star: from the opener's star on, or from the
        // character after the comment's first own one.
        return rule == CommentEnd::OpenerStar ? i + 1 : std::min(i + 3, n);
    }
    return i;
}

// Inside a string, a quoted name or a block comment at s[i]: the index just past its end,
// lex back to Plain; or n when it goes on past the text, lex unchanged. A doubled quote
// closes the text and at once opens it again, so a reader going on with open() needs no rule
// of its own for it. A block comment ends at a slash whose star stands right before it on the
// same text (at i - 1 too: see open()).
inline qsizetype close(const char16_t *s, qsizetype i, qsizetype n, Lex &lex)
{
    switch (lex) {
    case Lex::Plain:
        return i;
    case Lex::Apostrophe:
    case Lex::DoubleQuote: {
        const char16_t quote = lex == Lex::Apostrophe ? u'\'' : u'"';
        i = std::find(s + i, s + n, quote) - s;
        break;
    }
    case Lex::BlockComment:
        while (i < n && !(s[i] == u'/' && i > 0 && s[i - 1] == u'*'))
            ++i;
        break;
    }
    if (i == n)
        return n;
    lex = Lex::Plain;
    return i + 1;
}

} // namespace sqllex
