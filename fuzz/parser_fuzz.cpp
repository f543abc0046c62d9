// libFuzzer target: splitting any text must end, never read out of bounds, and give a map
// whose coordinates lie inside the text in text order; the token operations over that map
// must end too. A refused parse is a normal outcome.
//
// The first input byte chooses the starting terminator (bits 0-1: ";", "^", "!", or the
// second byte itself when bit 2 is set), IgnoreLastTerm (bit 3) and how the rest becomes text
// (bit 4: UTF-16LE code units, lone surrogates included; otherwise one character per byte).
// The text is split into lines at LF.

#include "TScriptParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool inText(const QStringList &lines, TStmtCoord c)
{
    return c.X >= 1 && c.Y >= 0 && c.Y < lines.size() && c.X <= lines.at(c.Y).size();
}

bool before(TStmtCoord a, TStmtCoord b)
{
    return a.Y < b.Y || (a.Y == b.Y && a.X < b.X);
}

// Walks the operands of one statement as the runner's directives do.
void walkTokens(const TScriptParser &parser, const TStatementDesc &desc)
{
    TStmtCoord pos = desc.smdBegin;
    for (int guard = 0; guard < 100000; ++guard) {
        try {
            (void)parser.GetTokenAt(pos, true);
        } catch (const EScriptParseError &) {
        }
        (void)TScriptParser::IsKeywordAt(QLatin1String("TERM"), parser.Script().at(pos.Y), pos.X);
        const TStmtCoord next = parser.NextTokenPos(pos, desc.smdEnd);
        if (next.X == 0)
            return;
        require(inText(parser.Script(), next) && before(pos, next));
        pos = next;
    }
    require(false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t mode = data[0];
    const QChar terminator = (mode & 4) ? QChar(char16_t(data[1])) : QLatin1Char(";^!;"[mode & 3]);
    const bool ignoreLastTerm = mode & 8;
    const auto *rest = reinterpret_cast<const char *>(data + 2);
    const auto restSize = static_cast<qsizetype>(size - 2);
    QString text;
    if (mode & 16) {
        text = QString(restSize / 2, Qt::Uninitialized);
        std::memcpy(text.data(), rest, std::size_t(text.size()) * 2);
    } else {
        text = QString::fromLatin1(rest, restSize);
    }
    const QStringList lines = text.split(QLatin1Char('\n'));

    TScriptParser parser;
    TScriptMap map;
    QChar term = terminator;
    bool failed = false;
    try {
        parser.ParseScript(lines, term, map, ignoreLastTerm);
    } catch (const EScriptParseError &) {
        failed = true;
    }

    TStmtCoord previousEnd{};
    for (std::size_t i = 0; i < map.size(); ++i) {
        const TStatementDesc &d = map[i];
        const bool last = i + 1 == map.size();
        require(inText(lines, d.smdBegin));
        require(i == 0 || before(previousEnd, d.smdBegin));
        require(d.smtType <= sExecute && d.objType <= otBlock);
        if (d.smdEnd.X != 0) {
            require(inText(lines, d.smdEnd) && !before(d.smdEnd, d.smdBegin));
            previousEnd = d.smdEnd;
        } else {
            // Only the last statement stays open: left unclosed, or the one that failed.
            require(last && (!ignoreLastTerm || failed));
        }
        (void)TScriptParser::StatementText(lines, d);
        walkTokens(parser, d);
    }
    return 0;
}
