#include "TScriptParser.h"

#include "ScriptParserLexis.h"

#include <algorithm>
#include <array>
#include <limits>

using namespace scriptlex;

EScriptParseError::EScriptParseError(const QString &message, int line)
    : std::runtime_error(message.toStdString()), line_(line)
{
}

namespace {

using sqllex::Lex;
// "/*/" is a whole comment in a script (see sqllex::CommentEnd).
constexpr sqllex::CommentEnd kCommentEnd = sqllex::CommentEnd::OpenerStar;

enum class SetTerm : quint8 { None, AfterSet, AfterTerm };

// Characters that need a look inside a statement outside quotes and comments, apart from the
// terminator itself.
constexpr std::array<bool, 128> plainStops()
{
    std::array<bool, 128> t{};
    t[u'/'] = t[u'-'] = t[u'\''] = t[u'"'] = true;
    return t;
}
constexpr std::array<bool, 128> kPlainStops = plainStops();

void refuseLongLines(const QStringList &lines)
{
    if (lines.size() > std::numeric_limits<qint32>::max())
        throw EScriptParseError(
            QStringLiteral("The script has more than %1 lines").arg(std::numeric_limits<qint32>::max()), 0);
    for (qsizetype y = 0; y < lines.size(); ++y) {
        const qsizetype len = lines.at(y).size();
        if (len > TScriptParser::MaxLineLength)
            throw EScriptParseError(QStringLiteral("Line %1 of the script is %2 characters long; a line may "
                                                   "hold at most %3 characters")
                                        .arg(y + 1)
                                        .arg(len)
                                        .arg(TScriptParser::MaxLineLength),
                                    int(y + 1));
    }
}

// The walk over the lines. Quote, comment and SET TERM state carry over from line to line.
class Splitter {
public:
    Splitter(const QStringList &lines, char16_t terminator, TScriptMap &map)
        : lines_(lines), term_(terminator), map_(map)
    {
    }

    // Calls onTerminator(desc) when a statement reaches a terminator; it returns whether the
    // statement is complete there.
    template <typename OnTerminator> void run(OnTerminator &&onTerminator);

    bool inStatement() const { return inStmt_; }
    char16_t terminator() const { return term_; }
    // The last character of the last non-empty line: where an unclosed statement ends.
    TStmtCoord textEnd() const
    {
        return lastNonEmpty_ < 0 ? TStmtCoord{} : TStmtCoord{quint16(lines_.at(lastNonEmpty_).size()), lastNonEmpty_};
    }

private:
    void start(TStmtType kind, int i, qint32 y)
    {
        map_.push_back(TStatementDesc{{quint16(i + 1), y}, {}, kind, otNone, {}});
        inStmt_ = true;
    }

    const QStringList &lines_;
    char16_t term_;
    TScriptMap &map_;
    bool inStmt_ = false;
    Lex lex_ = Lex::Plain;
    SetTerm setTerm_ = SetTerm::None;
    char16_t candidate_ = 0;
    qint32 lastNonEmpty_ = -1;
};

template <typename OnTerminator> void Splitter::run(OnTerminator &&onTerminator)
{
    const qint32 lineCount = qint32(lines_.size());
    for (qint32 y = 0; y < lineCount; ++y) {
        const QString &line = lines_.at(y);
        const int n = int(line.size());
        if (n == 0)
            continue;
        const char16_t *s = chars(line);
        int i = 0;
        while (i < n) {
            const char16_t c = s[i];
            if (!inStmt_) {
                if (lex_ == Lex::BlockComment) {
                    i = int(sqllex::close(s, i, n, lex_));
                } else if (isBlank(c)) {
                    ++i;
                } else if (c == u'-' || c == u'/') {
                    // A comment, or a statement no keyword can start.
                    const int next = int(sqllex::open(s, i, n, lex_, kCommentEnd));
                    if (next == i) {
                        start(sInvalid, i, y);
                        ++i;
                    } else {
                        i = next;
                    }
                } else if (c == term_) {
                    ++i; // closes an empty statement: nothing to record
                } else if ((c == u'S' || c == u's') && TScriptParser::IsKeywordAt(QLatin1String("SET"), line, i + 1)) {
                    start(sSet, i, y);
                    setTerm_ = SetTerm::AfterSet;
                    i += 3;
                } else {
                    // A quote that starts a statement opens no quoted text.
                    start(sUnknown, i, y);
                    ++i;
                }
                continue;
            }

            if (lex_ != Lex::Plain) {
                i = int(sqllex::close(s, i, n, lex_));
                continue;
            }

            if (setTerm_ == SetTerm::None) {
                // Fast path through ordinary statement text.
                while (i < n && !(s[i] < 128 ? kPlainStops[s[i]] : false) && s[i] != term_)
                    ++i;
                if (i == n)
                    break;
            }
            const char16_t ch = s[i];
            if (isBlank(ch)) {
                ++i;
                continue;
            }
            if (ch == u'-' || ch == u'/') {
                // A comment is no word after SET and holds no terminator.
                const int next = int(sqllex::open(s, i, n, lex_, kCommentEnd));
                if (next != i) {
                    i = next;
                    continue;
                }
            }
            if (setTerm_ == SetTerm::AfterSet) {
                // Only TERM as the first word after SET makes a SET TERM; its letters are
                // never candidates, so SET TERM; and SET GENERATOR GENTERM TO 5; stay sound.
                if ((ch == u'T' || ch == u't') && TScriptParser::IsKeywordAt(QLatin1String("TERM"), line, i + 1)) {
                    setTerm_ = SetTerm::AfterTerm;
                    candidate_ = term_;
                    i += 4;
                    continue;
                }
                setTerm_ = SetTerm::None;
            }
            if (isQuote(ch)) {
                i = int(sqllex::open(s, i, n, lex_, kCommentEnd));
                continue;
            }
            if (ch == u'-' || ch == u'/' || ch == u'T' || ch == u't') {
                ++i; // never a terminator, never a candidate
                continue;
            }
            if (setTerm_ == SetTerm::AfterTerm && ch != term_)
                candidate_ = ch;
            if (ch != term_) {
                ++i;
                continue;
            }

            // A terminator.
            if (setTerm_ == SetTerm::AfterTerm) {
                term_ = candidate_;
                setTerm_ = SetTerm::None;
                map_.pop_back(); // SET TERM is never numbered nor executed
                inStmt_ = false;
                ++i;
                continue;
            }
            setTerm_ = SetTerm::None;
            TStatementDesc &desc = map_.back();
            desc.smdEnd = i > 0 ? TStmtCoord{quint16(i), y} : textEnd();
            if (desc.smtType == sInvalid || onTerminator(desc))
                inStmt_ = false;
            else
                desc.smdEnd.X = 0; // inside a PSQL body: the statement goes on
            ++i;
        }
        lastNonEmpty_ = y;
    }
}

} // namespace

void TScriptParser::ParseScript(const QStringList &AScript, QChar &Terminator, TScriptMap &FScriptMap,
                                bool IgnoreLastTerm)
{
    FScript = AScript;
    FCurDBName.clear();
    FMakeConnectInScript = false;
    FScriptMap.clear();
    refuseLongLines(AScript);
    // About a statement a line: the map of a long script then never grows with a copy.
    FScriptMap.reserve(std::size_t(std::max<qsizetype>(3, AScript.size())));

    Splitter splitter(AScript, Terminator.unicode(), FScriptMap);
    BodyScan body;
    try {
        splitter.run(
            [&](TStatementDesc &desc) { return classifyStatement(desc, splitter.terminator() == u';', body); });
        if (splitter.inStatement() && IgnoreLastTerm) {
            TStatementDesc &desc = FScriptMap.back();
            desc.smdEnd = splitter.textEnd();
            if (desc.smtType != sInvalid) {
                BodyScan fresh;
                classifyStatement(desc, false, fresh);
            }
        }
    } catch (const EScriptParseError &) {
        Terminator = QChar(splitter.terminator());
        throw;
    }
    Terminator = QChar(splitter.terminator());
}
