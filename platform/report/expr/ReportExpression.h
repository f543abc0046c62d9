#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <map>

class TReportDataSet;

// Finds a report dataset by its user name (compared without regard to letter case);
// nullptr when the report knows none of that name.
using TDataSetLookup = std::function<TReportDataSet *(const QString &userName)>;

// Where expressions take their values: a dataset's row is its current row while its master
// band repeats, the row last printed after that, and its first row before.
struct TExpressionContext {
    TDataSetLookup lookup;
    std::map<TReportDataSet *, int> currentRow;
};

// The text of an expression `[name."FIELD"]` (or `[name.FIELD]`) and, when the whole text
// is that one expression, the field's value itself (so an export can keep numbers numbers).
struct TExpandedText {
    QString text;
    QVariant value;
};

// Replaces every dataset expression by its field's value (NULL as the empty text). The
// page tokens [PAGE#] and [TOTALPAGES#] are left for the layout; brackets holding anything
// else stay as they are, and so does `[name.WORD]` when no dataset has that name. EReportError
// for an unknown field, or an unknown dataset before a quoted field name.
TExpandedText expandReportText(const QString &text, TExpressionContext &context);

// A value as a report prints it: the data layer's text of it (DbValueText), a NUMERIC with
// its scale's decimals, times as hh:mm:ss.
QString reportValueText(const QVariant &value, int scale = 0);

// `[name."FIELD"]`, as the designer inserts it.
QString fieldExpression(const QString &dataSet, const QString &field);
