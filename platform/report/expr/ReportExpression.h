#pragma once

#include "ReportStyle.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// Expressions in a template's texts, written in square brackets: "Итого: [SUM(data4print."AMOUNT")]".
//
//   fields       data4print."AMOUNT", data4print.AMOUNT (the dataset's user name, a dot, the field)
//   constants    12, 12.5, 'text' (an apostrophe inside doubled), True, False
//   operators    + - * / (+ joins texts), = <> < > <= >=, and, or, not, parentheses
//   functions    IIF(c, a, b), UpperCase, LowerCase, Trim, Copy(s, from, count), Length(s),
//                Pos(part, s), FormatFloat(pattern, x), FormatDateTime(pattern, d), Date, Time, Now
//   variables    Page#, TotalPages#, Line#
//   aggregates   SUM, AVG, MIN, MAX (expression [, band [, running]]), COUNT([band]);
//                the band is the data band whose rows are counted (by its name), running
//                a non-zero number when the value is never reset
// Names of functions, variables and keywords are compared without regard to case. A NULL
// operand of arithmetic counts as zero, of a text operation as the empty text.

enum class TExprOp {
    Constant,
    Field,     // name: dataset, field: field name
    Variable,  // name: Page#, TotalPages#, Line#
    Function,  // name: the function, args
    Aggregate, // name: SUM..MAX, args: [expression], band, running
    Neg,
    Not,
    Add,
    Sub,
    Mul,
    Div,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    And,
    Or,
};

enum class TReportVariable { Page, TotalPages, Line };

struct TExprNode {
    TExprOp op = TExprOp::Constant;
    QVariant value;      // Constant
    QString name;        // Field: dataset; Variable, Function, Aggregate: the name in upper case
    QString field;       // Field: the field's name
    bool quoted = false; // Field: the field's name stood in double quotes
    std::vector<std::unique_ptr<TExprNode>> args;
    // Aggregate: the band named and whether the value runs on.
    QString band;
    bool running = false;
    // Set when the expression is bound: the field's or aggregate's slot in its host, and the
    // decimals the value keeps (-1: as needed).
    int slot = -1;
    int scale = -1;
};

// What an expression reads: the host (the layout) binds fields and aggregates to slots,
// and gives their values while the report is prepared.
class TExpressionHost {
public:
    virtual ~TExpressionHost() = default;
    // Binds a field: sets node.slot and node.scale. False when no dataset has the node's
    // dataset name (the brackets are then no expression); EReportError for a known dataset
    // without that field.
    virtual bool bindField(TExprNode &node) = 0;
    // Binds an aggregate: sets node.slot. EReportError for a band it cannot refer to.
    virtual void bindAggregate(TExprNode &node) = 0;
    virtual QVariant fieldValue(const TExprNode &node) = 0;
    virtual QVariant aggregateValue(const TExprNode &node) = 0;
    virtual QVariant variableValue(TReportVariable variable) = 0;
};

// A parsed expression.
class TExpression {
public:
    // Parses the source (without its brackets). EReportError "…: <what> at position N" when
    // it is malformed.
    static TExpression parse(const QString &source);

    // Binds fields and aggregates through the host. False when the expression names a
    // dataset the host does not know, or a plain word that is no function or variable.
    bool bind(TExpressionHost &host);
    QVariant evaluate(TExpressionHost &host) const;

    const TExprNode &root() const { return *root_; }
    // The decimals of its value when it is known from its fields (-1 otherwise).
    int scale() const { return root_->scale; }
    // Calls f for every aggregate node, outermost first.
    template <class F> void forEachAggregate(F f) const { visit(*root_, f); }

private:
    template <class F> static void visit(const TExprNode &n, F &f)
    {
        if (n.op == TExprOp::Aggregate)
            f(n);
        for (const auto &a : n.args)
            if (a)
                visit(*a, f);
    }
    std::shared_ptr<TExprNode> root_;
};

// A text with expressions in brackets, compiled once and evaluated for every row.
// Brackets whose inside is no expression of this report (plain words, "[see p. 2]", a
// name.WORD of no dataset) stay as typed; brackets that look like an expression but do not
// parse throw EReportError.
class TReportTextTemplate {
public:
    // `objectName` names the object in errors: "Text3: malformed expression [1 +]: …".
    static TReportTextTemplate compile(const QString &text, TExpressionHost &host, const QString &objectName);

    struct TResult {
        QString text;
        QVariant value;    // the value when the text is one expression alone
        int decimals = -1; // the decimals a number was printed with
    };
    TResult evaluate(TExpressionHost &host, const TDisplayFormat &format) const;

    bool isConstant() const { return parts_.size() <= 1 && (parts_.empty() || !parts_[0].expression); }
    bool isSingleExpression() const { return parts_.size() == 1 && parts_[0].expression; }
    // Calls f for every aggregate of its expressions.
    template <class F> void forEachAggregate(F f) const
    {
        for (const auto &p : parts_)
            if (p.expression)
                p.expression->forEachAggregate(f);
    }
    bool usesVariable(TReportVariable v) const;

private:
    struct Part {
        QString literal;
        std::shared_ptr<TExpression> expression;
        QString source;
    };
    std::vector<Part> parts_;
    QString objectName_;
};

// The value of one node of a bound expression (an aggregate's argument).
QVariant evaluateExpressionNode(const TExprNode &node, TExpressionHost &host);

// A value as a report prints it by default (dates as dd.MM.yyyy, numbers as they need).
QString reportValueText(const QVariant &value);

// `[name."FIELD"]`, as the designer inserts it.
QString fieldExpression(const QString &dataSet, const QString &field);

// True when the value reads as true: a true boolean, a non-zero number, the texts "1",
// "true", "yes" and "да" in any case.
bool reportValueTrue(const QVariant &value);
