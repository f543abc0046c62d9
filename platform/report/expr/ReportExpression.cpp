#include "ReportExpression.h"

#include "EReportError.h"
#include "TDbDataSet.h"
#include "TReportDataSet.h"

#include <QDate>
#include <QDateTime>

namespace {

struct FieldRef {
    QString dataSet;
    QString field;
    bool quoted = false; // the field name stood in double quotes
};

// `name."FIELD"` or `name.FIELD`; false for anything else.
bool parseFieldRef(const QString &inner, FieldRef &ref)
{
    const qsizetype dot = inner.indexOf('.');
    if (dot <= 0)
        return false;
    ref.dataSet = inner.left(dot).trimmed();
    QString field = inner.mid(dot + 1).trimmed();
    ref.quoted = field.size() >= 2 && field.startsWith('"') && field.endsWith('"');
    if (ref.quoted)
        field = field.mid(1, field.size() - 2);
    ref.field = field;
    return !ref.dataSet.isEmpty() && !ref.field.isEmpty() && !ref.dataSet.contains(' ');
}

QVariant fieldValue(const FieldRef &ref, const QString &expression, TExpressionContext &context, int &scale)
{
    TReportDataSet *rds = context.lookup ? context.lookup(ref.dataSet) : nullptr;
    if (!rds)
        throw EReportError(QString("Unknown dataset \"%1\" in %2").arg(ref.dataSet, expression));
    TDbDataSet &ds = rds->OpenedDataSet();
    const int field = ds.FieldIndex(ref.field);
    if (field < 0)
        throw EReportError(
            QString("Field \"%1\" not found in dataset \"%2\" (%3)").arg(ref.field, ref.dataSet, expression));
    scale = ds.FieldInfo(field).scale;
    const auto it = context.currentRow.find(rds);
    const int row = it == context.currentRow.end() ? 0 : it->second;
    if (row < 0 || row >= ds.RowCount())
        return {};
    return ds.Value(row, field);
}

// Plain text in brackets such as "[see p. 2]" reads like `name.FIELD`: only a known dataset,
// or a field name in quotes, makes it an expression.
bool isExpression(const FieldRef &ref, const TExpressionContext &context)
{
    return ref.quoted || (context.lookup && context.lookup(ref.dataSet));
}

} // namespace

QString reportValueText(const QVariant &value, int scale)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString("dd.MM.yyyy");
    case QMetaType::QDateTime:
        return value.toDateTime().toString("dd.MM.yyyy hh:mm:ss");
    case QMetaType::QTime:
        return value.toTime().toString("hh:mm:ss");
    case QMetaType::Double:
    case QMetaType::Float:
        return DbValueText(value, scale);
    default:
        return value.toString();
    }
}

QString fieldExpression(const QString &dataSet, const QString &field)
{
    return QString("[%1.\"%2\"]").arg(dataSet, field);
}

TExpandedText expandReportText(const QString &text, TExpressionContext &context)
{
    TExpandedText out;
    qsizetype pos = 0;
    int expressions = 0;
    bool onlyExpression = false;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf('[', pos);
        const qsizetype close = open < 0 ? -1 : text.indexOf(']', open + 1);
        if (close < 0) {
            out.text += text.mid(pos);
            break;
        }
        out.text += text.mid(pos, open - pos);
        const QString expression = text.mid(open, close - open + 1);
        FieldRef ref;
        if (parseFieldRef(expression.mid(1, expression.size() - 2), ref) && isExpression(ref, context)) {
            int scale = 0;
            const QVariant value = fieldValue(ref, expression, context, scale);
            out.text += reportValueText(value, scale);
            ++expressions;
            onlyExpression = open == 0 && close == text.size() - 1;
            if (onlyExpression)
                out.value = value;
        } else {
            out.text += expression;
        }
        pos = close + 1;
    }
    if (!(onlyExpression && expressions == 1))
        out.value = QVariant();
    return out;
}
