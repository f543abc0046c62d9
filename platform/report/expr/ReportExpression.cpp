/*
 * Turns bracketed report expressions into trees, binds them to a host and evaluates them. A Lexer
 * hands tokens one at a time to a recursive-descent Parser, which builds TExprNode trees by
 * precedence. SyntaxError carries a message and an offset and becomes EReportError in
 * TExpression::parse. bindNode walks the tree bottom-up so the host can set field and aggregate
 * slots and each node can work out its scale from its children; eval then walks it again, asking
 * the host for field, variable and aggregate values. TReportTextTemplate::compile splits a text
 * into literal and expression parts, parsing then binding each bracket, and evaluate joins the
 * parts back into one text.
 */
#include "ReportExpression.h"

#include "EReportError.h"
#include "ReportFormat.h"

#include <QDate>
#include <QDateTime>
#include <QSet>

#include <cmath>

namespace {

// ------------------------------------------------------------------ tokens

enum class Tok { End, Number, String, Quoted, Ident, Variable, Op, LParen, RParen, Comma, Dot, LBracket, RBracket };

// One lexical unit. pos is the offset where the token starts, after skipped spaces, and is used
// for error positions. integer is set only for a digit run with no fraction and no exponent.
struct Token {
    Tok kind = Tok::End;
    QString text;
    double number = 0;
    bool integer = false;
    qsizetype pos = 0;
};

// Thrown only inside this file. pos is zero-based; TExpression::parse adds one when it reports it.
class SyntaxError {
public:
    QString what;
    qsizetype pos;
};

// Reads the source lazily, one token per next() call. It keeps a reference to the string, so the
// string must outlive the lexer.
class Lexer {
public:
    explicit Lexer(const QString &s) : s_(s) {}

    // Skips whitespace first. At the end of the input it returns an End token on every call, so
    // the parser can look at it more than once.
    Token next()
    {
        while (pos_ < s_.size() && s_[pos_].isSpace())
            ++pos_;
        Token t;
        t.pos = pos_;
        if (pos_ >= s_.size())
            return t;
        const QChar c = s_[pos_];
        if (c.isDigit()) {
            qsizetype end = pos_;
            while (end < s_.size() && s_[end].isDigit())
                ++end;
            t.integer = true;
            // A dot counts as a fraction only when a digit follows it, so "12." lexes as Number 12
            // and then a Dot token.
            if (end + 1 < s_.size() && s_[end] == '.' && s_[end + 1].isDigit()) {
                t.integer = false;
                ++end;
                while (end < s_.size() && s_[end].isDigit())
                    ++end;
            }
            // The exponent is taken only when at least one digit follows the optional sign. "2e"
            // lexes as Number 2 and then Ident "e".
            if (end < s_.size() && (s_[end] == 'e' || s_[end] == 'E')) {
                qsizetype digits = end + 1;
                if (digits < s_.size() && (s_[digits] == '+' || s_[digits] == '-'))
                    ++digits;
                if (digits < s_.size() && s_[digits].isDigit()) {
                    t.integer = false;
                    end = digits;
                    while (end < s_.size() && s_[end].isDigit())
                        ++end;
                }
            }
            t.kind = Tok::Number;
            t.text = s_.mid(pos_, end - pos_);
            t.number = t.text.toDouble();
            pos_ = end;
            return t;
        }
        // Both kinds of quote are read the same way, and a doubled quote stands for one: 'it''s'
        // gives it's. An apostrophe makes a String constant; a double quote makes a Quoted token,
        // which only a field name after a dot accepts.
        if (c == '\'' || c == '"') {
            QString text;
            qsizetype i = pos_ + 1;
            for (;;) {
                if (i >= s_.size())
                    throw SyntaxError{QStringLiteral("незакрытая строка"), pos_};
                if (s_[i] == c) {
                    if (i + 1 < s_.size() && s_[i + 1] == c) {
                        text += c;
                        i += 2;
                        continue;
                    }
                    break;
                }
                text += s_[i++];
            }
            t.kind = c == '\'' ? Tok::String : Tok::Quoted;
            t.text = text;
            pos_ = i + 1;
            return t;
        }
        // Identifiers start with a letter or an underscore and may go on with digits, underscores
        // and '$'. A '#' right after the name turns the token into a Variable whose text leaves
        // the '#' out.
        if (c.isLetter() || c == '_') {
            qsizetype end = pos_;
            while (end < s_.size() && (s_[end].isLetterOrNumber() || s_[end] == '_' || s_[end] == '$'))
                ++end;
            t.text = s_.mid(pos_, end - pos_);
            t.kind = Tok::Ident;
            if (end < s_.size() && s_[end] == '#') {
                t.kind = Tok::Variable;
                ++end;
            }
            pos_ = end;
            return t;
        }
        // pos_ moves on before the switch, but t.pos still points at the character, so errors name
        // the right place.
        pos_++;
        switch (c.unicode()) {
        case '(':
            t.kind = Tok::LParen;
            return t;
        case ')':
            t.kind = Tok::RParen;
            return t;
        case ',':
            t.kind = Tok::Comma;
            return t;
        case '.':
            t.kind = Tok::Dot;
            return t;
        case '[':
            t.kind = Tok::LBracket;
            return t;
        case ']':
            t.kind = Tok::RBracket;
            return t;
        case '+':
        case '-':
        case '*':
        case '/':
        case '=':
            t.kind = Tok::Op;
            t.text = c;
            return t;
        case '<':
        case '>':
            t.kind = Tok::Op;
            t.text = c;
            // Only "<=", ">=" and "<>" are merged. "=>" lexes as '=' followed by '>'.
            if (pos_ < s_.size() && (s_[pos_] == '=' || (c == '<' && s_[pos_] == '>')))
                t.text += s_[pos_++];
            return t;
        default:
            throw SyntaxError{QStringLiteral("недопустимый символ '%1'").arg(c), t.pos};
        }
    }

private:
    const QString &s_;
    qsizetype pos_ = 0;
};

const QSet<QString> &functionNames()
{
    // Built once, on first use. The names are in upper case because the parser upper-cases a word
    // before it looks it up.
    static const QSet<QString> names{"IIF", "UPPERCASE",   "LOWERCASE",      "TRIM", "COPY", "LENGTH",
                                     "POS", "FORMATFLOAT", "FORMATDATETIME", "DATE", "TIME", "NOW"};
    return names;
}

const QSet<QString> &aggregateNames()
{
    static const QSet<QString> names{"SUM", "COUNT", "AVG", "MIN", "MAX"};
    return names;
}

using NodePtr = std::unique_ptr<TExprNode>;

NodePtr node(TExprOp op)
{
    auto n = std::make_unique<TExprNode>();
    n->op = op;
    return n;
}

// args[0] is the left operand and args[1] the right one; bindNode, eval and arithmetic rely on
// this order.
NodePtr binary(TExprOp op, NodePtr a, NodePtr b)
{
    auto n = node(op);
    n->args.push_back(std::move(a));
    n->args.push_back(std::move(b));
    return n;
}

// Keeps one token of lookahead in tok_, and the constructor primes it. Precedence from lowest to
// highest is or, and, not, comparison, + and -, * and /, unary sign, primary. The binary levels
// loop, so they group to the left: 10-2-3 parses as (10-2)-3.
class Parser {
public:
    explicit Parser(const QString &s) : lexer_(s) { advance(); }

    // The whole input must be used. For "1 2", parseOr stops before the second number and the
    // check fails there.
    NodePtr parseAll()
    {
        NodePtr n = parseOr();
        if (tok_.kind != Tok::End)
            fail(QStringLiteral("неожиданное \"%1\"").arg(tokenText()));
        return n;
    }

private:
    void advance() { tok_ = lexer_.next(); }
    [[noreturn]] void fail(const QString &what) const { throw SyntaxError{what, tok_.pos}; }
    // Tokens such as parentheses or commas carry no text, so the message falls back to a generic
    // word.
    QString tokenText() const { return tok_.text.isEmpty() ? QStringLiteral("символ") : tok_.text; }
    bool isKeyword(const char *word) const
    {
        return tok_.kind == Tok::Ident && tok_.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isOp(const char *op) const { return tok_.kind == Tok::Op && tok_.text == QLatin1String(op); }
    // The message differs when the input ended, so the user can tell a missing closing token from
    // a wrong one.
    void expect(Tok kind, const char *what)
    {
        if (tok_.kind != kind)
            fail(tok_.kind == Tok::End ? QStringLiteral("в конце ожидается %1").arg(what)
                                       : QStringLiteral("ожидается %1").arg(what));
        advance();
    }

    NodePtr parseOr()
    {
        NodePtr n = parseAnd();
        while (isKeyword("or")) {
            advance();
            n = binary(TExprOp::Or, std::move(n), parseAnd());
        }
        return n;
    }
    NodePtr parseAnd()
    {
        NodePtr n = parseNot();
        while (isKeyword("and")) {
            advance();
            n = binary(TExprOp::And, std::move(n), parseNot());
        }
        return n;
    }
    // not binds more loosely than a comparison, so "not a = b" means not (a = b). The recursion
    // allows "not not x".
    NodePtr parseNot()
    {
        if (isKeyword("not")) {
            advance();
            auto n = node(TExprOp::Not);
            n->args.push_back(parseNot());
            return n;
        }
        return parseCompare();
    }
    NodePtr parseCompare()
    {
        NodePtr n = parseAdd();
        // Tokens are matched by their whole text, and the lexer has already merged two-character
        // operators, so the order of entries does not matter.
        static const std::pair<const char *, TExprOp> ops[] = {{"=", TExprOp::Eq},  {"<>", TExprOp::Ne},
                                                               {"<", TExprOp::Lt},  {">", TExprOp::Gt},
                                                               {"<=", TExprOp::Le}, {">=", TExprOp::Ge}};
        // Only one comparison is taken and never chained. In "1 < 2 < 3" the second "<" is left
        // over and parseAll fails on it.
        for (const auto &[text, op] : ops)
            if (isOp(text)) {
                advance();
                return binary(op, std::move(n), parseAdd());
            }
        return n;
    }
    NodePtr parseAdd()
    {
        NodePtr n = parseMul();
        while (isOp("+") || isOp("-")) {
            const TExprOp op = isOp("+") ? TExprOp::Add : TExprOp::Sub;
            advance();
            n = binary(op, std::move(n), parseMul());
        }
        return n;
    }
    NodePtr parseMul()
    {
        NodePtr n = parseUnary();
        while (isOp("*") || isOp("/")) {
            const TExprOp op = isOp("*") ? TExprOp::Mul : TExprOp::Div;
            advance();
            n = binary(op, std::move(n), parseUnary());
        }
        return n;
    }
    // Unary minus binds tighter than * and /, so -2*3 is (-2)*3. A unary plus is dropped, and
    // "--1" becomes Neg(Neg(1)).
    NodePtr parseUnary()
    {
        if (isOp("-")) {
            advance();
            auto n = node(TExprOp::Neg);
            n->args.push_back(parseUnary());
            return n;
        }
        if (isOp("+")) {
            advance();
            return parseUnary();
        }
        return parsePrimary();
    }

    NodePtr parsePrimary()
    {
        switch (tok_.kind) {
        case Tok::Number: {
            auto n = node(TExprOp::Constant);
            // Integer literals up to 17 characters fit in a qint64, so they become integers and
            // sums of them stay exact. For example "12" gives 12 as an integer and "12.5" gives a
            // double.
            if (tok_.integer && tok_.text.size() < 18)
                n->value = tok_.text.toLongLong();
            else
                n->value = tok_.number;
            advance();
            return n;
        }
        case Tok::String: {
            auto n = node(TExprOp::Constant);
            n->value = tok_.text;
            advance();
            return n;
        }
        case Tok::LParen: {
            advance();
            NodePtr n = parseOr();
            expect(Tok::RParen, "\")\"");
            return n;
        }
        case Tok::LBracket: { // an expression in brackets inside another: [SUM([ds."X"])]
            advance();
            NodePtr n = parseOr();
            expect(Tok::RBracket, "\"]\"");
            return n;
        }
        // Only PAGE#, TOTALPAGES# and LINE# are accepted, in any case, and the name is stored in
        // upper case for eval and usesVariable.
        case Tok::Variable: {
            auto n = node(TExprOp::Variable);
            n->name = tok_.text.toUpper();
            if (n->name != "PAGE" && n->name != "TOTALPAGES" && n->name != "LINE")
                fail(QStringLiteral("неизвестная переменная %1#").arg(tok_.text));
            advance();
            return n;
        }
        case Tok::Ident:
            return parseName();
        // fail never returns, so neither case falls through.
        case Tok::End:
            fail(QStringLiteral("в конце ожидается операнд"));
        default:
            fail(QStringLiteral("неожиданное \"%1\"").arg(tokenText()));
        }
    }

    // A word followed by a dot is a field: the dataset name keeps its case, and the field is
    // either a quoted text or a word. Otherwise the word is TRUE or FALSE, an aggregate, or a
    // function node with an optional argument list.
    NodePtr parseName()
    {
        const QString name = tok_.text;
        const QString upper = name.toUpper();
        advance();
        if (tok_.kind == Tok::Dot) {
            advance();
            auto n = node(TExprOp::Field);
            n->name = name;
            if (tok_.kind == Tok::Quoted) {
                n->quoted = true;
                n->field = tok_.text;
            } else if (tok_.kind == Tok::Ident) {
                n->field = tok_.text;
            } else {
                fail(QStringLiteral("после \"%1.\" ожидается имя поля").arg(name));
            }
            advance();
            return n;
        }
        if (upper == "TRUE" || upper == "FALSE") {
            auto n = node(TExprOp::Constant);
            n->value = upper == "TRUE";
            return n;
        }
        if (aggregateNames().contains(upper))
            return parseAggregate(upper);
        // A name without parentheses still becomes a call with no arguments, so "Date" calls DATE.
        auto n = node(TExprOp::Function);
        n->name = upper;
        if (tok_.kind == Tok::LParen) {
            advance();
            if (tok_.kind != Tok::RParen) {
                n->args.push_back(parseOr());
                while (tok_.kind == Tok::Comma) {
                    advance();
                    n->args.push_back(parseOr());
                }
            }
            expect(Tok::RParen, "\")\"");
        }
        // An unknown name keeps its original spelling in field, with or without arguments;
        // bindNode then returns false and the brackets stay as text.
        if (functionNames().contains(upper))
            checkArity(*n);
        else
            n->field = name; // a plain word: bound as no expression
        return n;
    }

    // Argument counts are checked against the table, for example IIF needs exactly 3 and COPY 2 or
    // 3. The error points at the token after the closing parenthesis.
    void checkArity(const TExprNode &n)
    {
        static const QHash<QString, std::pair<int, int>> arity{
            {"IIF", {3, 3}},  {"UPPERCASE", {1, 1}},   {"LOWERCASE", {1, 1}},
            {"TRIM", {1, 1}}, {"COPY", {2, 3}},        {"LENGTH", {1, 1}},
            {"POS", {2, 2}},  {"FORMATFLOAT", {2, 2}}, {"FORMATDATETIME", {2, 2}},
            {"DATE", {0, 0}}, {"TIME", {0, 0}},        {"NOW", {0, 0}}};
        const auto [lo, hi] = arity.value(n.name);
        const int count = int(n.args.size());
        if (count < lo || count > hi)
            throw SyntaxError{
                QStringLiteral("%1: нужно аргументов: %2, а передано %3")
                    .arg(n.name, lo == hi ? QString::number(lo) : QStringLiteral("от %1 до %2").arg(lo).arg(hi))
                    .arg(count),
                tok_.pos};
    }

    // Aggregates need parentheses, so a bare "SUM" fails at the expected "(". The arguments are
    // parsed like ordinary expressions and then sorted into an expression, a band and a running
    // flag.
    NodePtr parseAggregate(const QString &name)
    {
        auto n = node(TExprOp::Aggregate);
        n->name = name;
        expect(Tok::LParen, "\"(\"");
        std::vector<NodePtr> args;
        if (tok_.kind != Tok::RParen) {
            args.push_back(parseOr());
            while (tok_.kind == Tok::Comma) {
                advance();
                args.push_back(parseOr());
            }
        }
        expect(Tok::RParen, "\")\"");
        // A band is named by a bare word or a text; COUNT's first argument may be the band.
        const auto bandName = [](const NodePtr &a) -> QString {
            if (a->op == TExprOp::Function && !a->field.isEmpty() && a->args.empty())
                return a->field;
            if (a->op == TExprOp::Constant && a->value.typeId() == QMetaType::QString)
                return a->value.toString();
            return {};
        };
        std::size_t next = 0;
        // For COUNT the first argument is the band when it names one, and otherwise the thing
        // counted. COUNT(MasterData) sets band "MasterData", COUNT(ds."X", Band1) counts the field
        // within Band1, and COUNT() has neither.
        if (name == "COUNT") {
            if (!args.empty() && !bandName(args[0]).isEmpty()) {
                n->band = bandName(args[0]);
                next = 1;
            } else if (!args.empty()) {
                n->args.push_back(std::move(args[0]));
                next = 1;
            }
        } else {
            // Every other aggregate needs an expression as its first argument.
            if (args.empty())
                fail(QStringLiteral("%1: нужно выражение").arg(name));
            n->args.push_back(std::move(args[0]));
            next = 1;
        }
        // The band step is skipped when COUNT already took its band, so in COUNT(Band1, 1) the 1
        // is read as the running flag.
        if (next < args.size() && n->band.isEmpty()) {
            n->band = bandName(args[next]);
            if (n->band.isEmpty())
                fail(QStringLiteral("%1: второй аргумент должен быть именем бэнда").arg(name));
            ++next;
        }
        if (next < args.size()) {
            const auto &a = args[next];
            // Only a literal constant is accepted here. "-1" parses as a Neg node and is rejected.
            // A true value reads as 1, so it makes the aggregate running.
            if (a->op != TExprOp::Constant)
                fail(QStringLiteral("%1: последний аргумент должен быть числом").arg(name));
            n->running = a->value.toDouble() != 0;
            ++next;
        }
        if (next < args.size())
            fail(QStringLiteral("%1: не более трёх аргументов").arg(name));
        return n;
    }

    Lexer lexer_;
    Token tok_;
};

// ------------------------------------------------------------------ binding

bool bindNode(TExprNode &n, TExpressionHost &host)
{
    // Children are bound first, so their scales are known when the parent computes its own. The
    // first false ends the whole binding.
    for (auto &a : n.args)
        if (a && !bindNode(*a, host))
            return false;
    switch (n.op) {
    case TExprOp::Field:
        // The host sets the slot and the scale, and may throw for a known dataset that lacks the
        // field.
        return host.bindField(n);
    case TExprOp::Function:
        // A plain word has no meaning as an expression, so the caller keeps the brackets as text.
        if (!n.field.isEmpty())
            return false; // a plain word
        if (n.name == "IIF")
            n.scale = std::max(n.args[1]->scale, n.args[2]->scale);
        return true;
    case TExprOp::Aggregate:
        host.bindAggregate(n);
        // For COUNT the check on the name comes first, so args[0] is never read there; COUNT may
        // have no argument at all. Every other aggregate is sure to have args[0], because
        // parseAggregate requires it.
        n.scale = n.name == "COUNT" ? -1 : n.args[0]->scale;
        // A mean of NUMERIC values keeps their decimals; one of whole numbers prints as
        // many as it needs.
        if (n.name == "AVG" && n.scale <= 0)
            n.scale = -1;
        return true;
    case TExprOp::Neg:
        n.scale = n.args[0]->scale;
        return true;
    case TExprOp::Add:
    case TExprOp::Sub:
        // Uses the larger scale: 2 and 0 give 2.
        n.scale = std::max(n.args[0]->scale, n.args[1]->scale);
        return true;
    case TExprOp::Mul:
        // An unknown scale on either side makes the product unknown. Otherwise the result takes
        // the larger of the two: 2 and 0 give 2.
        n.scale = n.args[0]->scale >= 0 && n.args[1]->scale >= 0 ? std::max(n.args[0]->scale, n.args[1]->scale) : -1;
        return true;
    // Division, comparisons, logic, constants and variables keep the default -1, so a quotient
    // prints with as many decimals as it needs.
    default:
        return true;
    }
}

// ------------------------------------------------------------------ evaluation

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

bool isInteger(const QVariant &v)
{
    // Any value isReportNumber accepts, except double and float. This decides whether arithmetic
    // stays in qint64.
    return isReportNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

QString textOf(const QVariant &v)
{
    return reportValueText(v);
}

// Null counts as 0 and a bool as 1 or 0. Text is trimmed and a comma is read as a decimal point,
// so " 3,5 " gives 3.5. Any other text throws EReportError.
double numberOf(const QVariant &v)
{
    if (v.isNull())
        return 0;
    if (isReportNumber(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    bool ok = false;
    const double d = v.toString().trimmed().replace(',', '.').toDouble(&ok);
    if (!ok)
        throw EReportError(QStringLiteral("\"%1\" не является числом").arg(v.toString()));
    return d;
}

// The order of checks matters. Text joining comes first, so '1' + 2 gives "12". Two nulls give
// null. A date plus or minus a number shifts it by days, and a date minus a date gives days. Only
// then does the numeric case run.
QVariant arithmetic(TExprOp op, const QVariant &a, const QVariant &b)
{
    // Only + joins texts; '5' - 2 goes the numeric way and gives 3.
    if (op == TExprOp::Add && (isText(a) || isText(b)))
        return textOf(a) + textOf(b);
    if (a.isNull() && b.isNull())
        return {};
    // A date plus or minus days.
    if (a.typeId() == QMetaType::QDate && isReportNumber(b) && (op == TExprOp::Add || op == TExprOp::Sub))
        return a.toDate().addDays(qint64(op == TExprOp::Add ? numberOf(b) : -numberOf(b)));
    if (a.typeId() == QMetaType::QDate && b.typeId() == QMetaType::QDate && op == TExprOp::Sub)
        return qint64(b.toDate().daysTo(a.toDate()));
    const double x = numberOf(a), y = numberOf(b);
    // Null counts as an integer zero here, and toLongLong of a null variant is 0, so null + 5
    // stays the integer 5.
    const bool integers = (isInteger(a) || a.isNull()) && (isInteger(b) || b.isNull());
    switch (op) {
    case TExprOp::Add:
        // Two integers stay a qint64: 7 + 2 gives 9. If either side is a double, the double sums
        // are used: 7 + 2.5 gives 9.5.
        return integers ? QVariant(a.toLongLong() + b.toLongLong()) : QVariant(x + y);
    case TExprOp::Sub:
        return integers ? QVariant(a.toLongLong() - b.toLongLong()) : QVariant(x - y);
    case TExprOp::Mul:
        return integers ? QVariant(a.toLongLong() * b.toLongLong()) : QVariant(x * y);
    // Division always gives a double: 7 / 2 gives 3.5. A zero divisor throws, and so does a null
    // one, since null counts as 0.
    default:
        if (y == 0)
            throw EReportError(QStringLiteral("деление на ноль"));
        return x / y;
    }
}

// Only the sign of the result matters. Nulls sort before every other value and are equal only to
// each other. Numbers and bools compare numerically, and dates and date-times compare as
// date-times with a date taken at midnight.
int compareValues(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if ((isReportNumber(a) || a.typeId() == QMetaType::Bool) && (isReportNumber(b) || b.typeId() == QMetaType::Bool)) {
        const double x = numberOf(a), y = numberOf(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const int ta = a.typeId(), tb = b.typeId();
    if ((ta == QMetaType::QDate || ta == QMetaType::QDateTime) &&
        (tb == QMetaType::QDate || tb == QMetaType::QDateTime)) {
        const QDateTime x = ta == QMetaType::QDate ? QDateTime(a.toDate(), QTime(0, 0)) : a.toDateTime();
        const QDateTime y = tb == QMetaType::QDate ? QDateTime(b.toDate(), QTime(0, 0)) : b.toDateTime();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // A number against a text that parses as a number compares numerically, so 10 against '9'
    // gives 1.
    if (isReportNumber(a) != isReportNumber(b)) { // a number against a text that holds one
        bool ok = false;
        const double other = (isReportNumber(a) ? b : a).toString().trimmed().replace(',', '.').toDouble(&ok);
        if (ok) {
            const double x = isReportNumber(a) ? a.toDouble() : other, y = isReportNumber(a) ? other : b.toDouble();
            return x < y ? -1 : x > y ? 1 : 0;
        }
    }
    // Anything else compares as printed text, so '10' against '9' gives a negative result.
    // QString::compare may return any negative or positive int.
    return textOf(a).compare(textOf(b));
}

// Argument counts were checked at parse time, so every index used here exists. Text functions
// convert any value with reportValueText.
QVariant callFunction(const TExprNode &n, const std::vector<QVariant> &v)
{
    const QString &f = n.name;
    if (f == "UPPERCASE")
        return textOf(v[0]).toUpper();
    if (f == "LOWERCASE")
        return textOf(v[0]).toLower();
    if (f == "TRIM")
        return textOf(v[0]).trimmed();
    if (f == "LENGTH")
        return qint64(textOf(v[0]).size());
    if (f == "COPY") {
        const QString s = textOf(v[0]);
        // from is 1-based and raised to at least 1, and count defaults to the whole length.
        // COPY('abcdef', 2, 3) gives "bcd", and a count of 0 or less gives an empty text.
        const qint64 from = std::max<qint64>(1, qint64(numberOf(v[1])));
        const qint64 count = v.size() > 2 ? qint64(numberOf(v[2])) : s.size();
        return count <= 0 ? QString() : s.mid(from - 1, count);
    }
    if (f == "POS")
        return qint64(textOf(v[1]).indexOf(textOf(v[0])) + 1);
    if (f == "FORMATFLOAT")
        return v[1].isNull() ? QString() : formatFloatPattern(textOf(v[0]), numberOf(v[1]));
    if (f == "FORMATDATETIME")
        return formatDateTimePattern(textOf(v[0]), v[1]);
    if (f == "DATE")
        return QDate::currentDate();
    if (f == "TIME")
        return QTime::currentTime();
    if (f == "NOW")
        return QDateTime::currentDateTime();
    return {};
}

// Evaluates recursively on every call; nothing is cached between rows.
QVariant eval(const TExprNode &n, TExpressionHost &host)
{
    switch (n.op) {
    case TExprOp::Constant:
        return n.value;
    case TExprOp::Field:
        return host.fieldValue(n);
    case TExprOp::Variable:
        return host.variableValue(n.name == "PAGE"         ? TReportVariable::Page
                                  : n.name == "TOTALPAGES" ? TReportVariable::TotalPages
                                                           : TReportVariable::Line);
    case TExprOp::Aggregate:
        return host.aggregateValue(n);
    case TExprOp::Function: {
        if (n.name == "IIF")
            return reportValueTrue(eval(*n.args[0], host)) ? eval(*n.args[1], host) : eval(*n.args[2], host);
        std::vector<QVariant> values;
        values.reserve(n.args.size());
        for (const auto &a : n.args)
            values.push_back(eval(*a, host));
        return callFunction(n, values);
    }
    case TExprOp::Neg: {
        const QVariant v = eval(*n.args[0], host);
        // A null stays null instead of becoming 0.
        if (v.isNull())
            return v;
        // An integer stays an integer: 5 gives -5 as a qint64. Text goes through numberOf, so '3'
        // gives the double -3.0.
        return isInteger(v) ? QVariant(-v.toLongLong()) : QVariant(-numberOf(v));
    }
    case TExprOp::Not:
        return !reportValueTrue(eval(*n.args[0], host));
    case TExprOp::And:
        // The C++ && and || skip the right operand once the left one decides, and the result is
        // always a bool.
        return reportValueTrue(eval(*n.args[0], host)) && reportValueTrue(eval(*n.args[1], host));
    case TExprOp::Or:
        return reportValueTrue(eval(*n.args[0], host)) || reportValueTrue(eval(*n.args[1], host));
    case TExprOp::Add:
    case TExprOp::Sub:
    case TExprOp::Mul:
    case TExprOp::Div:
        return arithmetic(n.op, eval(*n.args[0], host), eval(*n.args[1], host));
    default: {
        // Comparisons lead here: both operands are evaluated and the sign is mapped to a bool, so
        // null = null is true.
        const int c = compareValues(eval(*n.args[0], host), eval(*n.args[1], host));
        switch (n.op) {
        case TExprOp::Eq:
            return c == 0;
        case TExprOp::Ne:
            return c != 0;
        case TExprOp::Lt:
            return c < 0;
        case TExprOp::Gt:
            return c > 0;
        case TExprOp::Le:
            return c <= 0;
        default:
            return c >= 0;
        }
    }
    }
}

// The closing bracket of the one at `open`, skipping nested brackets and quoted texts; -1
// when there is none.
qsizetype closingBracket(const QString &text, qsizetype open)
{
    // depth counts open brackets. For "[a[b]c]" starting at 0 it goes 1, 2, 1, 0 and returns the
    // last index.
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\'' || c == '"') {
            // A quote is skipped up to the next identical quote, so brackets inside texts are
            // ignored. A quote with no partner gives -1 even if a ']' follows it: "[x 'y]" has no
            // closing bracket.
            const qsizetype close = text.indexOf(c, i + 1);
            if (close < 0)
                return -1;
            i = close;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']' && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// Whether the inside of brackets that do not parse was meant as an expression: it starts
// with a number, a quote, an operator or a parenthesis, or calls a function or aggregate.
bool looksLikeExpression(const QString &inside)
{
    const QString s = inside.trimmed();
    if (s.isEmpty())
        return false;
    const QChar c = s[0];
    // Of the quotes, only an apostrophe counts here, as the start of a string constant.
    if (c.isDigit() || c == '\'' || c == '(' || c == '-' || c == '+' || c == '[')
        return true;
    qsizetype end = 0;
    while (end < s.size() && (s[end].isLetterOrNumber() || s[end] == '_'))
        ++end;
    const QString word = s.left(end).toUpper();
    qsizetype after = end;
    while (after < s.size() && s[after].isSpace())
        ++after;
    if (after < s.size() && s[after] == '(' && (functionNames().contains(word) || aggregateNames().contains(word)))
        return true;
    // A word followed by a dot and a double quote reads as a field, so [ds."X"] counts. [see p. 2]
    // does not count, because "see" is followed by neither "(" nor ".".
    return after < s.size() && s[after] == '.' && after + 1 < s.size() && s[after + 1] == '"';
}

} // namespace

// ------------------------------------------------------------------ public

TExpression TExpression::parse(const QString &source)
{
    TExpression e;
    try {
        // parseAll always returns a node or throws, so root_ is set whenever parse returns.
        e.root_ = Parser(source).parseAll();
    } catch (const SyntaxError &error) {
        // The position becomes one-based: an error at offset 0 is reported as position 1.
        throw EReportError(QStringLiteral("%1 (позиция %2)").arg(error.what).arg(error.pos + 1));
    }
    return e;
}

bool TExpression::bind(TExpressionHost &host)
{
    // Fields and aggregates must be bound before evaluate, so that the host has their slots.
    return bindNode(*root_, host);
}

QVariant TExpression::evaluate(TExpressionHost &host) const
{
    return eval(*root_, host);
}

// Scans for each '[', finds its partner with closingBracket, then parses and binds the inside.
// Brackets that fail to parse and do not look like an expression, and brackets whose binding
// returns false, go back into the literal text. Literal text builds up in `literal`, so
// neighbouring literal runs merge into one part before the next expression part.
TReportTextTemplate TReportTextTemplate::compile(const QString &text, TExpressionHost &host, const QString &objectName)
{
    TReportTextTemplate t;
    t.objectName_ = objectName;
    QString literal;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf('[', pos);
        const qsizetype close = open < 0 ? -1 : closingBracket(text, open);
        if (close < 0) {
            // A bracket that never closes stays text, unless an expression began in it.
            const qsizetype plain = open < 0 ? -1 : text.indexOf(']', open);
            if (plain > 0 && looksLikeExpression(text.mid(open + 1, plain - open - 1)))
                throw EReportError(QStringLiteral("%1: ошибка в выражении [%2]: незакрытая строка")
                                       .arg(objectName.isEmpty() ? QStringLiteral("объект") : objectName,
                                            text.mid(open + 1, plain - open - 1)));
            // The rest of the text is taken as is, so brackets after one that never closes are
            // never examined.
            literal += text.mid(pos);
            break;
        }
        literal += text.mid(pos, open - pos);
        const QString source = text.mid(open + 1, close - open - 1);
        pos = close + 1;
        std::shared_ptr<TExpression> expression;
        try {
            expression = std::make_shared<TExpression>(TExpression::parse(source));
        } catch (const EReportError &e) {
            // "[see p. 2]" fails to parse but does not look like an expression, so it stays as
            // typed; "[1 +]" looks like one and throws.
            if (!looksLikeExpression(source)) {
                literal += text.mid(open, close - open + 1);
                continue;
            }
            throw EReportError(
                QStringLiteral("%1: ошибка в выражении [%2]: %3")
                    .arg(objectName.isEmpty() ? QStringLiteral("объект") : objectName, source, e.Message()));
        }
        try {
            // An unknown dataset or a plain word such as "[Name]" leaves the brackets as typed.
            if (!expression->bind(host)) {
                literal += text.mid(open, close - open + 1);
                continue;
            }
        } catch (const EReportError &e) {
            throw EReportError(
                QStringLiteral("%1: [%2]: %3")
                    .arg(objectName.isEmpty() ? QStringLiteral("объект") : objectName, source, e.Message()));
        }
        // Parts alternate: "Total: [1+2] rub" gives the literal "Total: ", the expression 1+2, and
        // the literal " rub".
        if (!literal.isEmpty())
            t.parts_.push_back({literal, nullptr, {}});
        literal.clear();
        t.parts_.push_back({{}, std::move(expression), source});
    }
    // Makes sure there is at least one part, so an empty text compiles to one empty literal.
    if (!literal.isEmpty() || t.parts_.empty())
        t.parts_.push_back({literal, nullptr, {}});
    return t;
}

// Joins the parts in order, evaluating each expression against the host's current row.
TReportTextTemplate::TResult TReportTextTemplate::evaluate(TExpressionHost &host, const TDisplayFormat &format) const
{
    TResult r;
    for (const auto &p : parts_) {
        if (!p.expression) {
            r.text += p.literal;
            continue;
        }
        QVariant v;
        try {
            v = p.expression->evaluate(host);
        } catch (const EReportError &e) {
            throw EReportError(
                QStringLiteral("%1: [%2]: %3")
                    .arg(objectName_.isEmpty() ? QStringLiteral("объект") : objectName_, p.source, e.Message()));
        }
        int decimals = -1;
        // Passes the scale worked out at binding, and formatReportValue reports the decimals it
        // used through the pointer.
        r.text += formatReportValue(v, format, p.expression->scale(), &decimals);
        // value and decimals are filled only when the whole text is one expression; a single
        // literal part leaves value null.
        if (parts_.size() == 1) {
            r.value = v;
            r.decimals = decimals;
        }
    }
    return r;
}

bool TReportTextTemplate::usesVariable(TReportVariable variable) const
{
    // Maps the enum to the upper-case name the parser stored in Variable nodes.
    const QString name = variable == TReportVariable::Page         ? QStringLiteral("PAGE")
                         : variable == TReportVariable::TotalPages ? QStringLiteral("TOTALPAGES")
                                                                   : QStringLiteral("LINE");
    // A std::function is used so that the lambda can call itself while walking the arguments.
    std::function<bool(const TExprNode &)> uses = [&](const TExprNode &n) {
        if (n.op == TExprOp::Variable && n.name == name)
            return true;
        for (const auto &a : n.args)
            if (a && uses(*a))
                return true;
        return false;
    };
    for (const auto &p : parts_)
        if (p.expression && uses(p.expression->root()))
            return true;
    return false;
}

QVariant evaluateExpressionNode(const TExprNode &node, TExpressionHost &host)
{
    // Evaluates a subtree such as an aggregate's argument, with the same rules as a whole
    // expression.
    return eval(node, host);
}

QString reportValueText(const QVariant &value)
{
    // Uses a default display format, so the result depends only on the value's type.
    return formatReportValue(value, TDisplayFormat());
}

QString fieldExpression(const QString &dataSet, const QString &field)
{
    // fieldExpression("data4print", "AMOUNT") gives [data4print."AMOUNT"].
    return QString("[%1.\"%2\"]").arg(dataSet, field);
}

bool reportValueTrue(const QVariant &value)
{
    // Null is false. Values that are neither bool nor number, such as dates, go through toString
    // and are true only when the text matches one of the listed words.
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isReportNumber(value))
        return value.toDouble() != 0;
    const QString s = value.toString().trimmed().toLower();
    return s == "1" || s == "true" || s == "yes" || s == QString::fromUtf8("да");
}
