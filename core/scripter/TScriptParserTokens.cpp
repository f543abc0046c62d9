// Token operations of the script parser: keyword tests, token positions and texts, the two
// keyword tables, and the statement-text rule.

#include "TScriptParser.h"

#include "ScriptParserLexis.h"

#include <algorithm>
#include <array>

using namespace scriptlex;

// Compares with ASCII lower case folded to upper, and only whole tokens match: "on" against "ON"
// gives true, "ONE" stops with k = 2 and n = 3 and gives false.
bool scriptlex::sameWord(const QString &token, const char *upperWord)
{
    const char16_t *t = chars(token);
    const qsizetype n = token.size();
    qsizetype k = 0;
    for (; upperWord[k] != '\0'; ++k) {
        if (k >= n)
            return false;
        char16_t c = t[k];
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
        if (c != char16_t(upperWord[k]))
            return false;
    }
    return k == n;
}

namespace {

// Windows-1251 bytes 0x80 to 0xBF (0x98 is unassigned); 0xC0 to 0xFF are U+0410 to U+044F.
constexpr std::array<char16_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Characters below 0x80 and the U+0410 to U+044F block pass at once; everything else is a linear
// search of the 64-entry table.
bool inCp1251(char16_t c)
{
    if (c < 0x80 || (c >= 0x0410 && c <= 0x044F))
        return true;
    return c != 0 && std::find(kCp1251High.begin(), kCp1251High.end(), c) != kCp1251High.end();
}

// The text as the ANSI code page (Windows-1251) holds it: one "?" for every UTF-16 unit it
// cannot represent, so columns stay where they were.
QString asAnsi(QString text)
{
    // Replaces one UTF-16 unit at a time, so a surrogate pair becomes two "?" and the length never
    // changes; the caller's string is untouched because the parameter is a copy.
    for (QChar &c : text) {
        if (!inCp1251(c.unicode()))
            c = QLatin1Char('?');
    }
    return text;
}

// Where a token that does not start with a quote ends, for NextTokenPos.
bool endsSkippedToken(char16_t c)
{
    // Unlike endsReadToken, "(", "," and ";" do not end the token here: from PROC in "PROC(a, b)"
    // NextTokenPos skips "PROC(a," and lands on "b)", while GetTokenAt at PROC reads "PROC".
    return isBlank(c) || c == u'-' || c == u'/';
}

// Where a token that does not start with a quote ends, for GetTokenAt.
bool endsReadToken(char16_t c)
{
    return isBlank(c) || c == u'(' || c == u',' || c == u'-' || c == u'/' || c == u';';
}

} // namespace

// Takes a 0-based start, unlike the 1-based columns of IsKeywordAt, and folds ASCII lower case the
// same way sameWord does.
bool scriptlex::plainTokenIs(const QString &line, qsizetype start, const char *upperWord)
{
    // A character the code page lacks reads as "?": it never equals a letter of the word.
    const char16_t *s = chars(line);
    const qsizetype n = line.size();
    qsizetype at = start;
    for (const char *w = upperWord; *w != '\0'; ++w, ++at) {
        if (at >= n)
            return false;
        char16_t c = s[at];
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
        if (c != char16_t(*w))
            return false;
    }
    // The word must be followed by the end of the line or a GetTokenAt delimiter: "BLOCK(" and
    // "block " match, "BLOCKS" does not.
    return at >= n || endsReadToken(s[at]);
}

namespace {

struct Keyword {
    const char *word;
    // Holds a TStmtType or a TObjectType value, both quint8 enums.
    quint8 kind;
};

// The cheap first-letter test skips most entries before IsKeywordAt runs. No match gives 0, which
// is sUnknown and otNone, the first enumerator of each enum.
template <std::size_t N> quint8 firstMatch(const Keyword (&table)[N], char16_t letter, const QString &line, int column)
{
    for (const Keyword &k : table) {
        if (k.word[0] == letter && TScriptParser::IsKeywordAt(QLatin1String(k.word), line, column))
            return k.kind;
    }
    return 0;
}

// Tried in this order for the statement's first letter; the first match wins.
constexpr Keyword kStatementWords[] = {
    {"ALTER", sAlter},
    {"BATCH", sBatch},
    {"CREATE", sCreate},
    {"COMMIT", sCommit},
    {"COMMENT", sComment},
    {"CONNECT", sConnect},
    {"DROP", sDrop},
    {"DECLARE", sDeclare},
    {"DESCRIBE", sDescribe},
    {"DELETE", sDML},
    {"DISCONNECT", sDisconnect},
    {"EXECUTE", sExecute},
    {"GRANT", sGrant},
    {"INSERT", sDML},
    {"INPUT", sRunFromFile},
    {"MERGE", sDML},
    {"RECREATE", sRecreate},
    {"ROLLBACK", sRollBack},
    {"RECONNECT", sReconnect},
    {"REVOKE", sGrant},
    {"SET", sSet},
    {"UPDATE", sDML},
};

constexpr Keyword kObjectWords[] = {
    {"CONSTRAINT", otConstraint},
    {"COLUMN", otField},
    {"DATABASE", otDatabase},
    {"DOMAIN", otDomain},
    {"EXCEPTION", otException},
    {"FIELD", otField},
    {"FUNCTION", otFunction},
    {"FILTER", otFilter},
    {"GENERATOR", otGenerator},
    {"INDEX", otIndex},
    {"PROCEDURE", otProcedure},
    {"PARAMETER", otParameter},
    {"ROLE", otRole},
    {"TABLE", otTable},
    {"TRIGGER", otTrigger},
    {"VIEW", otView},
};

// The upper-case ASCII letter at a valid column, or 0.
char16_t dispatchLetter(const QString &line, int column)
{
    // A column outside the line, or a first character that is not an ASCII letter (a quote, a
    // digit), gives 0, so the callers return "none" without scanning a table.
    if (column < 1 || column > line.size())
        return 0;
    char16_t c = line.at(column - 1).unicode();
    if (c >= u'a' && c <= u'z')
        c = char16_t(c - 32);
    return c >= u'A' && c <= u'Z' ? c : 0;
}

} // namespace

bool TScriptParser::IsKeywordAt(QLatin1String keyword, const QString &line, int column)
{
    const qsizetype len = keyword.size();
    const qsizetype start = qsizetype(column) - 1;
    // Rejects a keyword that would run past the line, so the loop and s[len] below stay inside it.
    if (column < 1 || len == 0 || start + len > line.size())
        return false;
    const char16_t *s = chars(line) + start;
    for (qsizetype k = 0; k < len; ++k) {
        const int want = static_cast<unsigned char>(keyword[k].toLatin1());
        const int have = s[k];
        // Lower-case ASCII is the letter plus 32; the test is made on the low byte.
        if (have != want && (have & 0xFF) - 32 != want)
            return false;
    }
    // A keyword that ends the line needs no delimiter after it.
    if (start + len == line.size())
        return true;
    switch (s[len]) {
    case u'\t':
    case u'\n':
    case u'\r':
    case u' ':
    case u',':
    case u'-':
    case u'/':
    case u';':
    // "(" and "." are absent, so "SET(" is no SET keyword.
    case u'^':
        return true;
    default:
        return false;
    }
}

// Works on FScript. Returns false for X = 0, a line outside the script or a column past the line's
// end. A quoted token is skipped with the same lexer the splitter uses; any other token runs to a
// blank, "-" or "/". The search that follows always starts in plain text.
bool TScriptParser::startAfterToken(TStmtCoord from, TokenScan &scan) const
{
    if (from.X == 0 || from.Y < 0 || from.Y >= FScript.size())
        return false;
    const QString &line = FScript.at(from.Y);
    const qsizetype n = line.size();
    if (from.X > n)
        return false;
    const char16_t *s = chars(line);
    qsizetype i = from.X - 1;
    if (isQuote(s[i])) {
        sqllex::Lex lex = sqllex::Lex::Plain;
        i = sqllex::close(s, sqllex::open(s, i, n, lex, sqllex::CommentEnd::OpenerStar), n, lex);
    } else {
        while (i < n && !endsSkippedToken(s[i]))
            ++i;
    }
    scan = TokenScan{from.Y, i, sqllex::Lex::Plain};
    return true;
}

// Resumable: scan keeps the line, the index and the lexer state, so a block comment carries over
// to the next line, and a caller can go on from where an earlier call stopped.
TStmtCoord TScriptParser::skipToToken(TokenScan &scan, TStmtCoord end) const
{
    const qsizetype lineCount = FScript.size();
    const bool bounded = end.X != 0;
    for (; scan.y < lineCount; ++scan.y, scan.i = 0) {
        // Lines after the statement's last line are never searched.
        if (bounded && scan.y > end.Y)
            return {};
        const QString &line = FScript.at(scan.y);
        const char16_t *s = chars(line);
        const qsizetype n = line.size();
        // On the statement's last line the search stops after its end, where it may go on
        // once the statement grows.
        const qsizetype limit = bounded && scan.y == end.Y ? std::min<qsizetype>(n, end.X) : n;
        while (scan.i < limit) {
            if (scan.lex != sqllex::Lex::Plain) {
                // A quote or comment still open is closed only up to the limit, so nothing past
                // the statement's end is consumed.
                scan.i = sqllex::close(s, scan.i, limit, scan.lex);
                continue;
            }
            const char16_t c = s[scan.i];
            if (c == u'-' || c == u'/') {
                // The comment's opener is read on the whole line, as the scanner reads it.
                const qsizetype next = sqllex::open(s, scan.i, n, scan.lex, sqllex::CommentEnd::OpenerStar);
                if (next != scan.i) {
                    scan.i = next;
                    continue;
                }
            } else if (!isBlank(c)) {
                // The 0-based index i becomes the 1-based column i + 1.
                return scan.i < MaxLineLength ? TStmtCoord{quint16(scan.i + 1), scan.y} : TStmtCoord{};
            }
            ++scan.i;
        }
        // Stopped at the limit before the line's end: the statement ends here, and scan stays put
        // so the search can resume once smdEnd moves.
        if (scan.i < n)
            return {};
    }
    return {};
}

TStmtCoord TScriptParser::NextTokenPos(TStmtCoord from, TStmtCoord stmtEnd) const
{
    TokenScan scan;
    return startAfterToken(from, scan) ? skipToToken(scan, stmtEnd) : TStmtCoord{};
}

// Reads FScript, so the lines must be those of the last ParseScript or SetScript.
QString TScriptParser::GetTokenAt(TStmtCoord pos, bool unquote) const
{
    if (pos.X == 0 || pos.Y < 0 || pos.Y >= FScript.size())
        return {};
    const QString &line = FScript.at(pos.Y);
    const qsizetype start = pos.X - 1;
    if (start >= line.size())
        return {};
    const QChar first = line.at(start);
    if (isQuote(first.unicode())) {
        // Finds the next identical quote with no un-doubling, so 'it''s' reads as "it".
        const qsizetype close = line.indexOf(first, start + 1);
        if (close < 0)
            throw EScriptParseError(QStringLiteral("Can't find end token"), pos.Y + 1);
        // With unquote both quotes are dropped; without it they are kept.
        return unquote ? asAnsi(line.mid(start + 1, close - start - 1)) : asAnsi(line.mid(start, close - start + 1));
    }
    const char16_t *s = chars(line);
    qsizetype end = start;
    while (end < line.size() && !endsReadToken(s[end]))
        ++end;
    return asAnsi(line.mid(start, end - start));
}

TStmtType TScriptParser::StatementTypeAt(const QString &line, int column)
{
    const char16_t letter = dispatchLetter(line, column);
    return letter ? TStmtType(firstMatch(kStatementWords, letter, line, column)) : sUnknown;
}

TObjectType TScriptParser::ObjectTypeAt(const QString &line, int column)
{
    const char16_t letter = dispatchLetter(line, column);
    return letter ? TObjectType(firstMatch(kObjectWords, letter, line, column)) : otNone;
}

QStringList TScriptParser::StatementText(const QStringList &lines, const TStatementDesc &desc)
{
    return TextBetween(lines, desc.smdBegin, desc.smdEnd);
}

QStringList TScriptParser::TextBetween(const QStringList &lines, TStmtCoord from, TStmtCoord end)
{
    QStringList out;
    if (from.X == 0 || from.Y < 0 || from.Y >= lines.size())
        return out;
    // With end.X = 0, or end.Y past the text, the cut runs to the last line.
    const qsizetype last = end.X == 0 ? lines.size() - 1 : std::min<qsizetype>(end.Y, lines.size() - 1);
    // The last line is cut only when it really is end's line.
    const bool cutLast = end.X != 0 && last == end.Y;
    for (qsizetype y = from.Y; y <= last; ++y) {
        QString line = lines.at(y);
        // Truncating before the leading part is removed keeps end.X a column of the original line:
        // on "SELECT 1;" with from.X = 3 and end.X = 8, truncate(8) gives "SELECT 1", then
        // remove(0, 2) gives "LECT 1".
        if (y == last && cutLast)
            line.truncate(end.X);
        if (y == from.Y)
            line.remove(0, from.X - 1);
        out << line;
    }
    return out;
}

QString TScriptParser::UnquoteText(const QString &text, QChar quote)
{
    if (!text.startsWith(quote))
        return text;
    QString out;
    out.reserve(text.size());
    // Starts after the opening quote. A lone quote ends the text; without one the loop runs to the
    // end: "'a''b'" gives a'b.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text.at(i) == quote) {
            if (i + 1 < text.size() && text.at(i + 1) == quote)
                ++i; // a doubled quote stands for one
            else
                break;
        }
        out += text.at(i);
    }
    return out;
}
