/*
 * Reads SQL text by the server's rules for quotes and comments in order to quote identifiers, find
 * and replace parameter placeholders, add WHERE conditions and spot blank statements. scanCode is
 * the shared walker: it hands each code character to a callback, skipping the bodies of strings,
 * quoted names and comments, and the callback can end the walk by returning false. words builds on
 * it to list identifiers with their parenthesis depth. FindPlaceholders uses that list to find
 * where a PSQL body starts, and AddWhereConditions uses it to find the outer FROM, WHERE and
 * trailing clauses. Identifier quoting rests on a fixed reserved-word set that is built once, on
 * first use.
 */
#include "DbSqlText.h"

#include "SqlLexis.h"

#include <QSet>

namespace DbSql {

namespace {

// Any Unicode letter counts here, not only ASCII; a digit or '$' cannot start a word or a
// placeholder name.
bool isIdentStart(QChar c)
{
    return c.isLetter() || c == '_';
}
// '$' is allowed inside names, so RDB$DB_KEY reads as one word.
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_' || c == '$';
}

const QSet<QString> &reservedWords()
{
    // The lambda fills the set once, on the first call. Every entry is upper case, so a name must
    // be upper-cased before it is looked up.
    static const QSet<QString> words = [] {
        const char *list[] = {"ADD",
                              "ADMIN",
                              "ALL",
                              "ALTER",
                              "AND",
                              "ANY",
                              "AS",
                              "AT",
                              "AVG",
                              "BEGIN",
                              "BETWEEN",
                              "BIGINT",
                              "BIT_LENGTH",
                              "BLOB",
                              "BOOLEAN",
                              "BOTH",
                              "BY",
                              "CASE",
                              "CAST",
                              "CHAR",
                              "CHAR_LENGTH",
                              "CHARACTER",
                              "CHARACTER_LENGTH",
                              "CHECK",
                              "CLOSE",
                              "COLLATE",
                              "COLUMN",
                              "COMMENT",
                              "COMMIT",
                              "CONNECT",
                              "CONSTRAINT",
                              "CORR",
                              "COUNT",
                              "COVAR_POP",
                              "COVAR_SAMP",
                              "CREATE",
                              "CROSS",
                              "CURRENT",
                              "CURRENT_CONNECTION",
                              "CURRENT_DATE",
                              "CURRENT_ROLE",
                              "CURRENT_TIME",
                              "CURRENT_TIMESTAMP",
                              "CURRENT_TRANSACTION",
                              "CURRENT_USER",
                              "CURSOR",
                              "DATE",
                              "DAY",
                              "DEC",
                              "DECIMAL",
                              "DECLARE",
                              "DEFAULT",
                              "DELETE",
                              "DELETING",
                              "DETERMINISTIC",
                              "DISCONNECT",
                              "DISTINCT",
                              "DOUBLE",
                              "DROP",
                              "ELSE",
                              "END",
                              "ESCAPE",
                              "EXECUTE",
                              "EXISTS",
                              "EXTERNAL",
                              "EXTRACT",
                              "FALSE",
                              "FETCH",
                              "FILTER",
                              "FLOAT",
                              "FOR",
                              "FOREIGN",
                              "FROM",
                              "FULL",
                              "FUNCTION",
                              "GDSCODE",
                              "GLOBAL",
                              "GRANT",
                              "GROUP",
                              "HAVING",
                              "HOUR",
                              "IN",
                              "INDEX",
                              "INNER",
                              "INSENSITIVE",
                              "INSERT",
                              "INSERTING",
                              "INT",
                              "INTEGER",
                              "INTO",
                              "IS",
                              "JOIN",
                              "KEY",
                              "LEADING",
                              "LEFT",
                              "LIKE",
                              "LONG",
                              "LOWER",
                              "MAX",
                              "MERGE",
                              "MIN",
                              "MINUTE",
                              "MONTH",
                              "NATIONAL",
                              "NATURAL",
                              "NCHAR",
                              "NO",
                              "NOT",
                              "NULL",
                              "NUMERIC",
                              "OCTET_LENGTH",
                              "OF",
                              "OFFSET",
                              "ON",
                              "ONLY",
                              "OPEN",
                              "OR",
                              "ORDER",
                              "OUTER",
                              "OVER",
                              "PARAMETER",
                              "PASSWORD",
                              "PLAN",
                              "POSITION",
                              "POST_EVENT",
                              "PRECISION",
                              "PRIMARY",
                              "PROCEDURE",
                              "RDB$DB_KEY",
                              "RDB$RECORD_VERSION",
                              "REAL",
                              "RECORD_VERSION",
                              "RECREATE",
                              "RECURSIVE",
                              "REFERENCES",
                              "RELEASE",
                              "RETURN",
                              "RETURNING",
                              "RETURNING_VALUES",
                              "RETURNS",
                              "REVOKE",
                              "RIGHT",
                              "ROLE",
                              "ROLLBACK",
                              "ROW",
                              "ROW_COUNT",
                              "ROWS",
                              "SAVEPOINT",
                              "SCROLL",
                              "SECOND",
                              "SELECT",
                              "SENSITIVE",
                              "SET",
                              "SIMILAR",
                              "SMALLINT",
                              "SOME",
                              "SQL",
                              "SQLCODE",
                              "SQLSTATE",
                              "START",
                              "STDDEV_POP",
                              "STDDEV_SAMP",
                              "SUM",
                              "TABLE",
                              "THEN",
                              "TIME",
                              "TIMESTAMP",
                              "TO",
                              "TRAILING",
                              "TRIGGER",
                              "TRIM",
                              "TRUE",
                              "TYPE",
                              "UNION",
                              "UNIQUE",
                              "UNKNOWN",
                              "UPDATE",
                              "UPDATING",
                              "UPPER",
                              "USER",
                              "USING",
                              "VALUE",
                              "VALUES",
                              "VAR_POP",
                              "VAR_SAMP",
                              "VARCHAR",
                              "VARIABLE",
                              "VARYING",
                              "VIEW",
                              "WHEN",
                              "WHERE",
                              "WHILE",
                              "WITH",
                              "YEAR"};
        QSet<QString> s;
        for (const char *w : list)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

bool isPlain(const QString &name)
{
    // This is stricter than isIdentStart and isIdentChar: only ASCII letters, digits, '_' and '$'
    // are allowed, and the first character must be an ASCII letter. Empty text is not plain.
    // ORDER_1 is plain, while _x, 1x and a name with an accented letter are not, so they get
    // quoted.
    if (name.isEmpty() || !(name[0].isLetter() && name[0].unicode() < 0x80))
        return false;
    for (QChar c : name)
        if (c.unicode() >= 0x80 || !(c.isLetterOrNumber() || c == '_' || c == '$'))
            return false;
    return true;
}

QString quoted(const QString &name)
{
    // Wraps the name in double quotes and doubles any inner quote, so a"b becomes "a""b".
    return '"' + QString(name).replace('"', "\"\"") + '"';
}

// Walks a text the way the server reads it and calls `code` for every character that is
// neither inside a string, a quoted name nor a comment (each quote that opens one is passed).
template <class F> void scanCode(const QString &sql, F &&code)
{
    // The lexer works on UTF-16 code units, so the positions it gives are QString indexes that
    // callbacks can use on sql directly.
    const auto *s = reinterpret_cast<const char16_t *>(sql.constData());
    const qsizetype n = sql.size();
    sqllex::Lex lex = sqllex::Lex::Plain;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype next = sqllex::open(s, i, n, lex, sqllex::CommentEnd::ServerRules);
        // next equals i when nothing opens at i. Otherwise lex tells what opened, and close moves
        // past its end.
        if (next == i) {
            // A false return from the callback ends the whole walk at once.
            if (!code(i))
                return;
            ++i;
            continue;
        }
        // Block comments are skipped whole, with no call. For the other openings only the
        // character at i reaches the callback, so callers learn that a string or quoted name stood
        // there without seeing what it holds.
        if (lex != sqllex::Lex::BlockComment && lex != sqllex::Lex::Plain && !code(i))
            return;
        i = sqllex::close(s, next, n, lex);
    }
}

// pos is the offset of the word's first character in the original text. upper is the word in upper
// case, for keyword comparisons. depth is the number of parentheses open around the word.
struct Word {
    qsizetype pos;
    QString upper;
    int depth;
};

// The words outside strings and comments, with their parenthesis depth.
std::vector<Word> words(const QString &sql)
{
    std::vector<Word> out;
    // depth counts the '(' minus the ')' seen so far in code. Parentheses inside strings or
    // comments never reach the callback, so they leave it alone.
    int depth = 0;
    qsizetype skipTo = -1;
    scanCode(sql, [&](qsizetype i) {
        // Characters of a word already taken are skipped, so no word is listed a second time from
        // its middle.
        if (i < skipTo)
            return true;
        const QChar c = sql[i];
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (isIdentStart(c) && (i == 0 || !isIdentChar(sql[i - 1]))) {
            // A word starts at an identifier-start character that does not follow a name
            // character, so nothing starts after the digit in 1abc. It runs to the first non-name
            // character. For select (a) from t the words are SELECT at depth 0, A at 1, FROM at 0
            // and T at 0.
            qsizetype e = i;
            while (e < sql.size() && isIdentChar(sql[e]))
                ++e;
            out.push_back({i, sql.mid(i, e - i).toUpper(), depth});
            skipTo = e;
        }
        return true;
    });
    return out;
}

// Statements whose bodies hold PSQL variables (`:var`), which are no parameters.
bool hasPsqlBody(const std::vector<Word> &w)
{
    // An empty list, as from blank text, has no body.
    if (w.empty())
        return false;
    const QString &first = w[0].upper;
    // Any statement opening with one of these words counts as having a body, even one such as
    // CREATE TABLE. FindPlaceholders then stops only at a top-level AS.
    if (first == "CREATE" || first == "ALTER" || first == "RECREATE" || first == "DECLARE")
        return true;
    return first == "EXECUTE" && w.size() > 1 && w[1].upper == "BLOCK";
}

} // namespace

QString QuoteIdentifier(const QString &name)
{
    if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
        return name;
    if (isPlain(name))
        return reservedWords().contains(name.toUpper()) ? quoted(name.toUpper()) : name;
    return quoted(name);
}

QString QuoteExactIdentifier(const QString &name)
{
    if (isPlain(name) && name == name.toUpper() && !reservedWords().contains(name))
        return name;
    return quoted(name);
}

std::vector<Placeholder> FindPlaceholders(const QString &sql)
{
    std::vector<Placeholder> out;
    const auto w = words(sql);
    // In a PSQL body (after the AS of CREATE PROCEDURE, EXECUTE BLOCK …) ':' marks variables.
    qsizetype bodyStart = sql.size();
    // bodyStart stays at the end of the text when there is no body, so the whole text is searched.
    // Otherwise the first AS outside parentheses marks the body, and an AS inside a parameter list
    // is passed over.
    if (hasPsqlBody(w))
        for (const Word &x : w)
            if (x.upper == "AS" && x.depth == 0) {
                bodyStart = x.pos;
                break;
            }
    qsizetype skipTo = -1;
    scanCode(sql, [&](qsizetype i) {
        // Returning false ends the scan, so no ':' or '?' at or after the body start is taken.
        if (i >= bodyStart)
            return false;
        if (i < skipTo)
            return true;
        const QChar c = sql[i];
        if (c != ':' && c != '?')
            return true;
        qsizetype e = i + 1;
        // A ':' or '?' followed by a name start is a named placeholder, and its length covers the
        // sign and the name. In where id = :id and x = ? this gives {11, 3, id} and then {23, 1,
        // empty}. A ':' followed by anything else, as in ': x', is no placeholder.
        if (e < sql.size() && isIdentStart(sql[e])) {
            while (e < sql.size() && isIdentChar(sql[e]))
                ++e;
            out.push_back({int(i), int(e - i), sql.mid(i + 1, e - i - 1)});
            skipTo = e;
        } else if (c == '?') {
            // A bare '?' is an unnamed parameter one character long.
            out.push_back({int(i), 1, QString()});
        }
        return true;
    });
    return out;
}

QString ReplacePlaceholders(const QString &sql, const std::vector<Placeholder> &placeholders)
{
    QString out = sql;
    // Replacing from the last placeholder back keeps the earlier positions valid. Turning :id at
    // 11 into ? shortens the text by two, which moves only what follows it.
    for (auto it = placeholders.rbegin(); it != placeholders.rend(); ++it)
        out.replace(it->position, it->length, QStringLiteral("?"));
    return out;
}

QString AddWhereConditions(const QString &select, const QStringList &conditions)
{
    if (conditions.isEmpty())
        return select;
    QStringList parts;
    // Each condition gets its own parentheses so that an OR inside it cannot reach across the AND.
    // The newline before ')' keeps a -- comment at the end of a condition from hiding the
    // parenthesis.
    for (const QString &c : conditions)
        parts << "(" + c + "\n)";
    const QString joined = parts.join(QStringLiteral(" and "));

    // These clauses follow WHERE in a select. The first of them found at depth 0 after FROM marks
    // where the conditions go.
    static const QSet<QString> tail = {"GROUP", "HAVING", "PLAN", "UNION", "ORDER", "ROWS", "FOR", "OFFSET", "FETCH"};
    const auto w = words(select);
    qsizetype wherePos = -1, tailPos = -1;
    bool seenFrom = false;
    // Only words outside parentheses count, so a FROM, WHERE or ORDER inside a subquery is
    // ignored. A WHERE or tail word before the first FROM, as in a select list, is ignored too.
    for (const Word &x : w) {
        if (x.depth != 0)
            continue;
        if (x.upper == "FROM")
            seenFrom = true;
        else if (seenFrom && wherePos < 0 && x.upper == "WHERE")
            wherePos = x.pos;
        else if (seenFrom && tail.contains(x.upper)) {
            tailPos = x.pos;
            break;
        }
    }
    QString out = select;
    // With no tail clause the conditions go at the very end.
    const qsizetype end = tailPos < 0 ? out.size() : tailPos;
    // The insertion at the end comes first because it lies after WHERE and so leaves wherePos
    // valid. Then " (" goes right after the five letters of WHERE. For select * from t where a=1
    // order by x with b=2, the old a=1 becomes ( a=1 ) and (b=2), with a newline before each
    // closing parenthesis and before ORDER.
    if (wherePos >= 0) {
        out.insert(end, "\n) and " + joined + "\n");
        out.insert(wherePos + 5, QStringLiteral(" ("));
    } else {
        // Without a WHERE, a new clause is added on its own line before the tail.
        out.insert(end, "\nwhere " + joined + "\n");
    }
    return out;
}

bool IsBlankStatement(const QString &sql)
{
    // Empty text never calls the callback, so it counts as blank.
    bool blank = true;
    scanCode(sql, [&](qsizetype i) {
        // The first non-space code character ends the scan. scanCode passes a string's opening
        // quote, so a text holding only '' is not blank.
        if (!sql[i].isSpace()) {
            blank = false;
            return false;
        }
        return true;
    });
    return blank;
}

} // namespace DbSql
