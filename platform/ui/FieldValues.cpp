/*
 * Converts what a bound control holds into a QVariant of the field's own type, and compares two
 * field values. FromText parses typed text by the field's sqlType through the helpers in the
 * anonymous namespace, each of which throws EConvertError through invalid on bad input. FromValue
 * passes NULL and values that are neither numbers nor strings through unchanged, and sends
 * strings, and any value for a text-like field, to FromText. It casts other numbers itself,
 * reusing FromText for the SMALLINT and INTEGER range checks. Same stands apart from both and
 * keeps its NULL, numeric and text comparisons separate.
 */
#include "FieldValues.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <limits>

namespace fieldvalues {
namespace {

// True for fields that take the text without parsing: Varying, Text, Blob and a zero sqlType;
// FromText then decides between a string and bytes for a Blob.
bool isTextType(const TDbFieldInfo &info)
{
    switch (info.sqlType) {
    case DbSqlType::Varying:
    case DbSqlType::Text:
        return true;
    case DbSqlType::Blob:
        return true; // a memo: binary blobs take the text's bytes below
    default:
        return info.sqlType == 0; // a field of unknown type takes the text as it is
    }
}

// Bool counts as a number here, so Same treats true and 1 as equal and FromValue casts a check
// box's bool like any other number.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Every parse failure ends here; the message quotes the text as it was given, before trimming.
[[noreturn]] void invalid(const QString &text, const char *what)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1String(what)));
}

double toDouble(const QString &text)
{
    QString t = text.trimmed();
    // Commas become points so that both separators parse: " 3,5" gives 3.5. NaN and infinities are
    // rejected as well.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        invalid(text, "floating point value");
    return v;
}

// The range check lets one parser serve all integer widths: "40000" passes for Long but throws for
// Short, whose range is -32768..32767.
qint64 toInt64(const QString &text, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < low || v > high)
        invalid(text, "integer value");
    return v;
}

QDate toDate(const QString &text)
{
    const QString t = text.trimmed();
    // Formats are tried in order and the first valid date wins; a one-digit day or month fails
    // dd.MM.yyyy and is parsed by d.M.yyyy.
    for (const char *format : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"}) {
        const QDate d = QDate::fromString(t, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    invalid(text, "date");
}

QTime toTime(const QString &text)
{
    const QString t = text.trimmed();
    // Seconds are optional and the hour may have one digit; a time without seconds gets zero
    // seconds.
    for (const char *format : {"hh:mm:ss", "h:mm:ss", "hh:mm", "h:mm"}) {
        const QTime v = QTime::fromString(t, QLatin1String(format));
        if (v.isValid())
            return v;
    }
    invalid(text, "time");
}

QDateTime toDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // Text before the first blank is the date and the rest is the time; with no blank the time is
    // midnight. A failure in either part is reported once, as a bad date and time.
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    try {
        if (blank < 0)
            return QDateTime(toDate(t), QTime(0, 0));
        return QDateTime(toDate(t.left(blank)), toTime(t.mid(blank + 1)));
    } catch (const EConvertError &) {
        invalid(text, "date and time");
    }
}

bool toBool(const QString &text)
{
    // Compared case-insensitively: "TRUE", "1", "false" and "0" are accepted; anything else, "yes"
    // included, throws.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    invalid(text, "boolean value");
}

} // namespace

QVariant FromText(const TDbFieldInfo &info, const QString &text)
{
    // Text fields keep the text even when it is empty; a Blob that is not a text blob gets the
    // text's UTF-8 bytes.
    if (isTextType(info)) {
        if (info.sqlType == DbSqlType::Blob && !info.isTextBlob())
            return text.toUtf8();
        return text;
    }
    // For any other type, blank text is NULL rather than a parse error.
    if (text.trimmed().isEmpty())
        return {};
    switch (info.sqlType) {
    case DbSqlType::Short:
    case DbSqlType::Long:
    case DbSqlType::Int64:
        // With a negative scale the text is parsed as a double, whatever the integer type.
        if (info.scale < 0)
            return toDouble(text);
        if (info.sqlType == DbSqlType::Int64)
            return toInt64(text, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        if (info.sqlType == DbSqlType::Short)
            return int(toInt64(text, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
        // Long is checked against the qint32 range and stored as int.
        return int(toInt64(text, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    case DbSqlType::Float:
    case DbSqlType::Double:
        return toDouble(text);
    case DbSqlType::Date:
        return toDate(text);
    case DbSqlType::Time:
        return toTime(text);
    case DbSqlType::Timestamp:
        return toDateTime(text);
    case DbSqlType::Boolean:
        return toBool(text);
    default:
        return text;
    }
}

QVariant FromValue(const TDbFieldInfo &info, const QVariant &value)
{
    if (value.isNull())
        return {};
    // Dates, times, bytes: a control gives them in the field's own type already.
    if (!isNumber(value) && value.typeId() != QMetaType::QString)
        return value;
    // From here the value is a number or a string; strings, and numbers for text-like fields, are
    // formatted and parsed as text.
    if (!isNumber(value) || isTextType(info))
        return FromText(info, value.toString());
    switch (info.sqlType) {
    case DbSqlType::Short:
    case DbSqlType::Long:
    case DbSqlType::Int64:
        if (info.scale < 0)
            return value.toDouble();
        // A fraction given to an integer field is rounded, as the server rounds it.
        if (info.sqlType == DbSqlType::Int64)
            return qint64(std::llround(value.toDouble()));
        // Short and Long go back through FromText so that the range check applies: 2.6 rounds to 3
        // and gives int 3, while 70000.0 for a Short throws.
        return FromText(info, QString::number(std::llround(value.toDouble())));
    case DbSqlType::Float:
    case DbSqlType::Double:
        return value.toDouble();
    case DbSqlType::Boolean:
        // Any nonzero number is true: 0.5 gives true.
        return value.toDouble() != 0;
    default:
        return FromText(info, value.toString());
    }
}

bool Same(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    // Numbers compare by their double value, so int 3, qint64 3 and 3.0 are equal, and so are true
    // and 1.
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    auto text = [](const QVariant &v) {
        // Byte arrays are decoded as UTF-8 so that a Blob read back compares with the text it came
        // from; trailing blanks are stripped on both sides, so "ab  " equals "ab".
        QString s = v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return s;
    };
    return text(a) == text(b);
}

} // namespace fieldvalues
