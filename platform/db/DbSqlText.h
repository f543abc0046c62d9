#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// SQL text helpers of the data-access layer: they read quotes and comments the way the
// server does, so a ':' or a keyword inside a string, a quoted name or a comment is ignored.
namespace DbSql {

// An identifier as it must appear in generated SQL: unchanged when it is a plain name
// (letters, digits, '_', '$', starting with a letter) that is not a reserved word, else in
// double quotes with inner quotes doubled. Plain names are compared in upper case by the
// server, so "field_key" and FIELD_KEY are the same column.
QString QuoteIdentifier(const QString &name);

// One placeholder found in a statement text.
struct Placeholder {
    int position = 0; // offset of the ':' or '?'
    int length = 0;   // characters to replace with '?'
    QString name;     // empty for a bare '?'
};

// The parameters of a statement, in text order.
std::vector<Placeholder> FindPlaceholders(const QString &sql);
// The text with every placeholder replaced by '?', as the server takes it.
QString ReplacePlaceholders(const QString &sql, const std::vector<Placeholder> &placeholders);

// A select text with `conditions` joined by AND into its WHERE clause: an existing WHERE
// is kept in parentheses and ANDed; otherwise a WHERE is placed before GROUP BY, HAVING,
// PLAN, UNION, ORDER BY, ROWS or FOR UPDATE of the outer select, or at the end.
// Comment lines stay where they were. Returns `select` unchanged for no conditions.
QString AddWhereConditions(const QString &select, const QStringList &conditions);

// True when the text holds nothing but blanks and comments.
bool IsBlankStatement(const QString &sql);

} // namespace DbSql

namespace DbSql {
// A name exactly as the server reported it (case kept): unchanged when it is a plain
// upper-case name that is not a reserved word, else in double quotes.
QString QuoteExactIdentifier(const QString &name);
} // namespace DbSql
