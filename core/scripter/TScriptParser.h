#pragma once

// Splits an SQL script into statements and classifies them by their leading keywords.
// This is the one place that reads SQL text character by character: quotes, comments,
// keywords at a position, tokens and terminators. Everything else that must skip quotes or
// comments (the runner's directive operands in particular) calls into it.
// No database, settings, logging or widgets: a pure function over text.

#include <QChar>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

// A position in the script text.
struct TStmtCoord {
    quint16 X = 0; // 1-based column; 0 means no position (or, in a statement's end, not closed yet)
    qint32 Y = 0;  // 0-based line index

    friend bool operator==(const TStmtCoord &, const TStmtCoord &) = default;
};

// Statement kinds. sBatch and sExecute are intermediate: classification turns them into
// other kinds, except an EXECUTE with nothing after it.
enum TStmtType : quint8 {
    sUnknown, // no known leading keyword; goes to the server unchanged
    sInvalid, // begins with a lone "-" or "/", or BATCH without START or EXECUTE
    sDML,     // INSERT, UPDATE, DELETE, MERGE, EXECUTE PROCEDURE, EXECUTE BLOCK
    sConnect,
    sDisconnect,
    sReconnect,
    sCreateDatabase,
    sDropDatabase,
    sCommit,
    sRollBack,
    sCreate,
    sAlter,
    sRecreate,
    sDrop,
    sSet,
    sSetGenerator,
    sSetStatistics,
    sDescribe,
    sDeclare,
    sComment,
    sGrant,       // GRANT and REVOKE
    sRunFromFile, // INPUT
    sBatch,
    sBatchStart,
    sBatchExecute,
    sExecute,
};

// The kind of database object a statement concerns.
enum TObjectType : quint8 {
    otNone,
    otDatabase,
    otDomain,
    otTable,
    otView,
    otProcedure,
    otTrigger,
    otFunction,
    otException,
    otGenerator,
    otIndex,
    otConstraint,
    otFilter,
    otField,
    otParameter,
    otRole,
    otBlock, // only from EXECUTE BLOCK
};

// One statement of the map.
struct TStatementDesc {
    TStmtCoord smdBegin; // the statement's first character
    TStmtCoord smdEnd;   // the last character before its terminator; X = 0 while not closed
    TStmtType smtType = sUnknown;
    TObjectType objType = otNone;
    QString objName; // for connection statements: the database name
};

using PStatementDesc = TStatementDesc *;
// In text order; statement number n (1-based) is element n-1.
using TScriptMap = std::vector<TStatementDesc>;

// A script that cannot be split: "Can't find end token" (a quoted word the classification
// must read has no closing quote on its line) or a line too long for a 16-bit column.
class EScriptParseError : public std::runtime_error {
public:
    EScriptParseError(const QString &message, int line);
    // 1-based line of the offending text.
    int Line() const { return line_; }

private:
    int line_;
};

class TScriptParser {
public:
    // Columns are 16-bit: longer lines are refused by ParseScript.
    static constexpr int MaxLineLength = 65535;

    // Splits and classifies AScript into FScriptMap (its previous content is discarded).
    // Terminator is the terminator in force at the start; on return it holds the one in force
    // at the end (SET TERM changes it). With IgnoreLastTerm a last statement without
    // terminator runs to the end of the text and is classified; without it that statement is
    // left unclosed (smdEnd.X = 0), so a caller reading text piecewise can add lines and parse
    // again. Throws EScriptParseError; the map then holds the statements found up to and
    // including the one whose classification failed (none for a refused line).
    void ParseScript(const QStringList &AScript, QChar &Terminator, TScriptMap &FScriptMap, bool IgnoreLastTerm);

    // The lines NextTokenPos and GetTokenAt read: those of the last ParseScript, or SetScript.
    const QStringList &Script() const { return FScript; }
    void SetScript(const QStringList &lines) { FScript = lines; }
    // The last parsed script holds a CONNECT or CREATE DATABASE statement.
    bool MakeConnectInScript() const { return FMakeConnectInScript; }

    // --- token operations ---

    // The upper-case ASCII keyword stands in `line` at 1-based `column`, followed by the end of
    // the line or one of TAB, LF, CR, space, ",", "-", "/", ";", "^" ("(" and "." are not
    // delimiters). Lower-case ASCII matches. The character before the column is not tested.
    static bool IsKeywordAt(QLatin1String keyword, const QString &line, int column);
    // Start of the token after the one at `from`, skipping blanks, comments and a lone "-" or
    // "/" (so the operand -1 yields 1); never beyond `stmtEnd` (X = 0 there: to the end of the
    // text). X = 0 when there is none.
    TStmtCoord NextTokenPos(TStmtCoord from, TStmtCoord stmtEnd) const;
    // The token at `pos`, read as the Windows-1251 code page would hold it (characters it
    // cannot represent come back as "?"). A quoted token is the text up to the next same quote
    // on its line, without the quotes when `unquote` (no un-doubling); throws
    // EScriptParseError "Can't find end token" when that quote is missing. Any other token
    // runs to TAB, LF, CR, space, "(", ",", "-", "/", ";" or the end of the line. Empty for a
    // position outside the text.
    QString GetTokenAt(TStmtCoord pos, bool unquote) const;
    // The statement kind of the keyword at `column`; sUnknown when none.
    static TStmtType StatementTypeAt(const QString &line, int column);
    // The object kind of the word at `column`; otNone when none.
    static TObjectType ObjectTypeAt(const QString &line, int column);

    // --- statement texts ---

    // A statement's text as the server receives it: comments and blanks before the terminator
    // kept, the terminator left out. smdEnd.X = 0 runs to the end of the last line.
    static QStringList StatementText(const QStringList &lines, const TStatementDesc &desc);
    // Lines from `from` to `end` cut the same way: the first line from column from.X, the last
    // up to and including column end.X (end.X = 0: to the end of the text). Empty when from.X
    // is 0 or outside the text.
    static QStringList TextBetween(const QStringList &lines, TStmtCoord from, TStmtCoord end);
    // A quoted text without its quotes and with doubled quotes made single, when `text` begins
    // with `quote` (line breaks inside kept; an unclosed quote runs to the end); otherwise
    // `text` unchanged.
    static QString UnquoteText(const QString &text, QChar quote);

private:
    struct TokenScan;
    struct BodyScan;

    // Sets kind, object kind and name of `desc` from its text up to smdEnd; false when the
    // body check (only with `bodyCheck`) finds a PSQL body still open. A pending `body` is
    // resumed instead of classifying again.
    bool classifyStatement(TStatementDesc &desc, bool bodyCheck, BodyScan &body);
    void classifyObjectStatement(TStatementDesc &desc, TStmtCoord &namePos);
    void scanObjectType(TStatementDesc &desc, TStmtCoord &pos, bool grantMode) const;
    bool continueBodyCheck(const TStatementDesc &desc, BodyScan &body) const;
    // The search state just after the token at `from`; false for a position outside the text.
    bool startAfterToken(TStmtCoord from, TokenScan &scan) const;
    // Goes on with a search up to `end` (X = 0: the end of the text); the token found, or X = 0
    // with `scan` left where the search stopped.
    TStmtCoord skipToToken(TokenScan &scan, TStmtCoord end) const;
    // Moves `pos` to the next token (X = 0 when none) and reads it unquoted.
    QString readNext(TStmtCoord &pos, TStmtCoord end) const;

    QStringList FScript;
    QString FCurDBName;
    bool FMakeConnectInScript = false;
};
