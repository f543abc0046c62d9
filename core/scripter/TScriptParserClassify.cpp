// Statement classification: kind, object kind and name from the leading keywords, and the
// check that decides whether a ";" inside a PSQL body ends the statement.

#include "TScriptParser.h"

#include "ScriptParserLexis.h"

using namespace scriptlex;

QString TScriptParser::readNext(TStmtCoord &pos, TStmtCoord end) const
{
    pos = NextTokenPos(pos, end);
    return pos.X == 0 ? QString() : GetTokenAt(pos, true);
}

bool TScriptParser::classifyStatement(TStatementDesc &desc, bool bodyCheck, BodyScan &body)
{
    // The words classification reads all stand before the tokens the body check is waiting
    // for, so a statement still inside its body keeps its kind and name and only the new
    // tokens are examined: a long body costs one pass, not one pass per terminator.
    if (body.pending)
        return continueBodyCheck(desc, body);

    const TStmtCoord end = desc.smdEnd;
    desc.smtType = StatementTypeAt(FScript.at(desc.smdBegin.Y), desc.smdBegin.X);
    desc.objType = otNone;
    desc.objName.clear();
    TStmtCoord pos = desc.smdBegin;
    TStmtCoord bodyFrom; // the body check starts after this token
    const auto isWord = [this](TStmtCoord at, const char *word) {
        return at.X != 0 && IsKeywordAt(QLatin1String(word), FScript.at(at.Y), at.X);
    };
    const auto readAfterNextWord = [&](TStmtCoord &at) {
        at = NextTokenPos(at, end);
        return at.X == 0 ? QString() : readNext(at, end);
    };

    switch (desc.smtType) {
    case sConnect:
        desc.objType = otDatabase;
        FMakeConnectInScript = true;
        desc.objName = readNext(pos, end);
        if (pos.X != 0)
            FCurDBName = desc.objName;
        break;
    case sDisconnect:
    case sReconnect:
    case sCommit:
    case sRollBack:
        desc.objType = otDatabase;
        desc.objName = FCurDBName;
        break;
    case sCreate:
    case sAlter:
    case sRecreate:
    case sDrop:
        classifyObjectStatement(desc, bodyFrom);
        if (desc.smtType == sDrop || (desc.objType != otProcedure && desc.objType != otTrigger))
            bodyFrom = {};
        break;
    case sExecute:
        pos = NextTokenPos(pos, end);
        if (pos.X == 0)
            break; // EXECUTE alone stays sExecute
        desc.smtType = sDML;
        if (pos.X - 1 < FScript.at(pos.Y).size() && !isQuote(FScript.at(pos.Y).at(pos.X - 1).unicode())
                ? plainTokenIs(FScript.at(pos.Y), pos.X - 1, "BLOCK")
                : sameWord(GetTokenAt(pos, true), "BLOCK")) {
            desc.objType = otBlock;
            bodyFrom = pos;
        }
        break;
    case sSet:
        pos = NextTokenPos(pos, end);
        if (isWord(pos, "GENERATOR")) {
            desc.smtType = sSetGenerator;
            desc.objType = otGenerator;
            desc.objName = readNext(pos, end);
        } else if (isWord(pos, "STATISTICS")) {
            desc.smtType = sSetStatistics;
            desc.objType = otIndex;
            desc.objName = readAfterNextWord(pos); // SET STATISTICS INDEX name
        }
        break;
    case sDeclare:
        pos = NextTokenPos(pos, end);
        if (isWord(pos, "EXTERNAL")) {
            desc.objType = otFunction;
            desc.objName = readAfterNextWord(pos); // DECLARE EXTERNAL FUNCTION name
        } else if (isWord(pos, "FILTER")) {
            desc.objType = otFilter;
        }
        break;
    case sDescribe: {
        pos = NextTokenPos(pos, end);
        if (pos.X == 0)
            break;
        desc.objType = ObjectTypeAt(FScript.at(pos.Y), pos.X);
        const QString name = readNext(pos, end);
        if (pos.X == 0)
            break;
        desc.objName = name;
        if (desc.objType == otField || desc.objType == otParameter) {
            // DESCRIBE FIELD f TABLE t: the owner follows the TABLE or PROCEDURE word.
            const QString owner = readAfterNextWord(pos);
            desc.objName = pos.X == 0 ? QString() : owner + QLatin1Char('.') + name;
        }
        break;
    }
    case sComment:
        pos = NextTokenPos(pos, end); // ON
        if (pos.X != 0)
            pos = NextTokenPos(pos, end);
        if (pos.X == 0)
            break;
        desc.objType = ObjectTypeAt(FScript.at(pos.Y), pos.X);
        desc.objName = readNext(pos, end);
        break;
    case sGrant:
        scanObjectType(desc, pos, true);
        break;
    case sBatch:
        pos = NextTokenPos(pos, end);
        if (isWord(pos, "START"))
            desc.smtType = sBatchStart;
        else if (isWord(pos, "EXECUTE"))
            desc.smtType = sBatchExecute;
        else
            desc.smtType = sInvalid;
        break;
    default:
        break;
    }

    if (!bodyCheck || bodyFrom.X == 0)
        return true;
    body = BodyScan{};
    body.last = bodyFrom;
    return continueBodyCheck(desc, body);
}

// CREATE, ALTER, RECREATE and DROP: the object word is the next token or, failing that, the
// first later one (CREATE OR ALTER PROCEDURE, CREATE UNIQUE INDEX); the name follows it.
void TScriptParser::classifyObjectStatement(TStatementDesc &desc, TStmtCoord &namePos)
{
    const TStmtCoord end = desc.smdEnd;
    TStmtCoord pos = NextTokenPos(desc.smdBegin, end);
    if (pos.X == 0)
        return;
    desc.objType = ObjectTypeAt(FScript.at(pos.Y), pos.X);
    if (desc.objType == otNone)
        scanObjectType(desc, pos, false);
    namePos = pos;
    desc.objName = readNext(namePos, end);
    if (desc.objType != otDatabase)
        return;
    if (desc.smtType == sCreate) {
        desc.smtType = sCreateDatabase;
        FMakeConnectInScript = true;
        if (namePos.X != 0)
            FCurDBName = desc.objName;
    } else if (desc.smtType == sDrop) {
        desc.smtType = sDropDatabase;
        desc.objName = FCurDBName;
    }
}

void TScriptParser::scanObjectType(TStatementDesc &desc, TStmtCoord &pos, bool grantMode) const
{
    const TStmtCoord end = desc.smdEnd;
    for (TStmtCoord p = NextTokenPos(pos, end); p.X != 0; p = NextTokenPos(p, end)) {
        if (!grantMode) {
            const TObjectType kind = ObjectTypeAt(FScript.at(p.Y), p.X);
            if (kind != otNone) {
                desc.objType = kind;
                pos = p;
                return;
            }
        } else if (sameWord(GetTokenAt(p, true), "ON")) {
            // GRANT SELECT ON T TO U names T; GRANT EXECUTE ON PROCEDURE P TO U names P.
            TStmtCoord word = NextTokenPos(p, end);
            if (word.X == 0)
                return;
            const TObjectType kind = ObjectTypeAt(FScript.at(word.Y), word.X);
            if (kind == otNone) {
                desc.objName = GetTokenAt(word, true);
            } else {
                desc.objType = kind;
                desc.objName = readNext(word, end);
            }
            pos = word;
            return;
        }
    }
}

// A PSQL body is open while an AS came without BEGIN, or while BEGIN and CASE outnumber END.
// Tokens start with their quote when quoted, so keywords inside quotes are not seen.
bool TScriptParser::continueBodyCheck(const TStatementDesc &desc, BodyScan &body) const
{
    for (;;) {
        if (!body.resumeScan && !startAfterToken(body.last, body.scan))
            return true;
        const TStmtCoord p = skipToToken(body.scan, desc.smdEnd);
        body.resumeScan = p.X == 0;
        if (p.X == 0) {
            // ALTER TRIGGER t INACTIVE and a procedure header without AS are complete.
            body.pending = body.secondPass || body.sawAs;
            return !body.pending;
        }
        body.last = p;
        const QString &line = FScript.at(p.Y);
        if (!body.secondPass) {
            if (IsKeywordAt(QLatin1String("AS"), line, p.X)) {
                body.sawAs = true;
            } else if (IsKeywordAt(QLatin1String("BEGIN"), line, p.X)) {
                body.secondPass = true;
                body.depth = 1;
            }
        } else if (IsKeywordAt(QLatin1String("BEGIN"), line, p.X) || IsKeywordAt(QLatin1String("CASE"), line, p.X)) {
            ++body.depth;
        } else if (IsKeywordAt(QLatin1String("END"), line, p.X) && --body.depth == 0) {
            body.pending = false;
            return true;
        }
    }
}
