/*
 * Turns report values into text. Numbers are rounded on the 15 significant decimal digits a double
 * holds and written out positionally. Dates and times go through a shared parser that accepts
 * typed values or text. formatReportValue chooses a path by display format and value type and
 * hands numbers to formatReportNumber. formatFloatPattern and formatDateTimePattern read pattern
 * strings and reuse the same digit splitting, grouping and date parsing. The number paths first
 * split a value into unsigned integral and fraction digit strings, then add a minus sign only when
 * some printed digit is not zero.
 */
#include "ReportFormat.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>

namespace {

const QString kGroup = QString(QChar(0x00A0));
const QString kDecimal = QStringLiteral(",");

QString groupDigits(const QString &digits, const QString &separator)
{
    if (separator.isEmpty() || digits.size() <= 3)
        return digits;
    QString out;
    out.reserve(digits.size() + digits.size() / 3 * separator.size());
    // The first group takes the leftover digits, so only it can be shorter than three. For
    // "1234567" first is 1, and the output is "1", separator, "234", separator, "567".
    const qsizetype first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out += digits.left(first);
    for (qsizetype i = first; i < digits.size(); i += 3) {
        out += separator;
        out += QStringView(digits).mid(i, 3);
    }
    return out;
}

// The digits of |value| with at most 15 significant ones (what a double holds reliably),
// written out positionally: integral and fraction digits, trailing zeros of the fraction
// dropped. 12345678.9 is "12345678" and "9", not the "9000000004" of its binary value.
void shortestDigits(double value, QString &integral, QString &fraction)
{
    // d.dddddddddddddde±x: the mantissa's 15 digits, rounded, and the decimal exponent.
    const QString e = QString::number(std::fabs(value), 'e', 14);
    const qsizetype mark = e.indexOf('e');
    QString digits = e.left(mark);
    digits.remove('.');
    const int exponent = e.mid(mark + 1).toInt();
    // Trailing zeros of the mantissa are dropped, but one digit always remains. A zero value
    // therefore ends as "0" and is caught just below.
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);
    if (digits == "0") {
        integral = QStringLiteral("0");
        fraction.clear();
        return;
    }
    // The decimal exponent places the digits. For 0.00123 the digits are "123" and the exponent is
    // -3, giving integral "0" and fraction "00123". For 1200 the digits are "12" and the exponent
    // is 3, giving "1200" with no fraction. For 12.5 the result is "12" and "5".
    if (exponent < 0) {
        integral = QStringLiteral("0");
        fraction = QString(-exponent - 1, '0') + digits;
    } else if (digits.size() <= exponent + 1) {
        integral = digits + QString(exponent + 1 - digits.size(), '0');
        fraction.clear();
    } else {
        integral = digits.left(exponent + 1);
        fraction = digits.mid(exponent + 1);
    }
}

// Integral and fraction digits of |value| rounded to `decimals` (or as needed for -1).
void splitNumber(double value, int decimals, QString &integral, QString &fraction)
{
    if (decimals < 0) {
        shortestDigits(value, integral, fraction);
        return;
    }
    // Rounded half away from zero on the value's 15 significant digits, as money is rounded
    // (and as the server's ROUND does): 2.675 is "2" and "68", though its binary value lies
    // just below 2.675. Where `decimals` keeps all 15 digits nothing of them is cut: the
    // binary value's own digits are written.
    const QString e = QString::number(std::fabs(value), 'e', 14);
    const qsizetype mark = e.indexOf('e');
    QString digits = e.left(mark);
    digits.remove('.');
    // keep counts the mantissa digits that lie left of the rounding point. If no exponent mark is
    // found, keep is 15, which sends the value to the plain fixed-point branch.
    const int keep = mark < 0 ? 15 : e.mid(mark + 1).toInt() + 1 + decimals; // the digits left of the cut
    QString text;
    // When keep is 0 or negative, every digit lies right of the cut. With keep 0 only the first
    // digit decides rounding: 0.006 at 2 decimals becomes "1", padded to "001", giving "0.01",
    // while 0.004 gives "0.00". A negative keep gives "0.00" with no rounding.
    if (keep < 15) {
        QString kept = keep > 0 ? digits.left(keep) : QString();
        if (keep >= 0 && digits.at(keep) >= '5') {
            // The carry runs left through nines. For 9.99 at 1 decimal, kept "99" becomes "00", a
            // "1" is prepended to give "100", and the text is "10.0".
            qsizetype i = kept.size() - 1;
            for (; i >= 0 && kept[i] == '9'; --i)
                kept[i] = '0';
            if (i >= 0)
                kept[i] = QChar(kept[i].unicode() + 1);
            else
                kept.prepend('1');
        }
        // kept: |value| * 10^decimals as a whole number.
        if (kept.size() <= decimals)
            kept.prepend(QString(decimals + 1 - kept.size(), '0'));
        // The dot is put back so that the split below serves both branches alike.
        text = decimals > 0 ? kept.left(kept.size() - decimals) + '.' + kept.right(decimals) : kept;
    } else {
        text = QString::number(std::fabs(value), 'f', decimals);
    }
    const qsizetype dot = text.indexOf('.');
    integral = dot < 0 ? text : text.left(dot);
    fraction = dot < 0 ? QString() : text.mid(dot + 1);
}

// This decides the sign: -0.001 at 2 decimals prints "0,00" with no minus.
bool roundsToZero(const QString &integral, const QString &fraction)
{
    for (const QChar c : integral + fraction)
        if (c != '0')
            return false;
    return true;
}

QDateTime asDateTime(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        // A date alone becomes midnight of that day.
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QTime:
        // A time alone is joined to a fixed date so that it forms a valid QDateTime. Callers that
        // print it check the value's type and use only the time part.
        return QDateTime(QDate(1899, 12, 30), value.toTime());
    case QMetaType::QDateTime:
        return value.toDateTime();
    default:
        break;
    }
    const QString text = value.toString();
    // Each pattern must match the whole text, so a date with a time only parses with the pattern
    // that includes that time. If none matches, ISO text is tried, and the result stays invalid
    // when that fails too.
    for (const char *pattern : {"dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm", "dd.MM.yyyy"}) {
        const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(pattern));
        if (dt.isValid())
            return dt;
    }
    return QDateTime::fromString(text, Qt::ISODate);
}

} // namespace

bool isReportNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString formatReportNumber(double value, int decimals, const QString &thousandsSeparator,
                           const QString &decimalSeparator)
{
    if (!std::isfinite(value))
        return {};
    QString integral, fraction;
    splitNumber(value, decimals, integral, fraction);
    QString out;
    if (value < 0 && !roundsToZero(integral, fraction))
        out += '-';
    out += groupDigits(integral, thousandsSeparator);
    if (!fraction.isEmpty())
        out += decimalSeparator + fraction;
    return out;
}

QString formatReportValue(const QVariant &value, const TDisplayFormat &format, int scale, int *decimalsUsed)
{
    // The value starts at -1 so that every return that prints no number leaves -1 behind.
    if (decimalsUsed)
        *decimalsUsed = -1;
    if (value.isNull() || !value.isValid())
        return {};
    // Text format bypasses all number and date handling, so a number prints with QVariant's own
    // conversion.
    if (format.kind == TFormatKind::Text)
        return value.toString();
    const int type = value.typeId();
    // If the value cannot be read as a date, the code falls through to the number and type paths
    // below.
    if (format.kind == TFormatKind::DateTime && !format.pattern.isEmpty()) {
        const QDateTime dt = asDateTime(value);
        if (dt.isValid())
            return type == QMetaType::QTime ? dt.time().toString(format.pattern) : dt.toString(format.pattern);
    }
    if (isReportNumber(value)) {
        const bool integer = type != QMetaType::Double && type != QMetaType::Float;
        const QString group = format.thousands ? format.thousandsSeparator : QString();
        if (format.kind == TFormatKind::Number) {
            // A negative format.decimals defers to the field's scale. When that is -1 too, the
            // number prints with as many digits as it needs.
            const int decimals = format.decimals >= 0 ? format.decimals : scale;
            if (decimalsUsed)
                *decimalsUsed = decimals;
            return formatReportNumber(value.toDouble(), decimals, group, format.decimalSeparator);
        }
        // Auto: integers as they are, other numbers by their field's scale, grouped.
        if (integer)
            return QString::number(value.toLongLong());
        if (decimalsUsed)
            *decimalsUsed = scale;
        return formatReportNumber(value.toDouble(), scale, group, format.decimalSeparator);
    }
    switch (type) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

QString formatFloatPattern(const QString &pattern, double value)
{
    // An empty pattern gives the shortest digits with the comma decimal separator and no grouping.
    if (pattern.isEmpty())
        return formatReportNumber(value, -1, QString(), kDecimal);
    // The pattern's parts: what precedes the first digit placeholder, the placeholders, the rest.
    qsizetype first = -1, last = -1;
    // Everything from the first placeholder character to the last one is read as the number's
    // pattern. A '.' or ',' before or after that span is copied as plain text.
    for (qsizetype i = 0; i < pattern.size(); ++i)
        if (pattern[i] == '0' || pattern[i] == '#' || pattern[i] == '.' || pattern[i] == ',') {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return pattern;
    const QString prefix = pattern.left(first), suffix = pattern.mid(last + 1);
    const QString digits = pattern.mid(first, last - first + 1);
    const qsizetype dot = digits.indexOf('.');
    const QString intPart = dot < 0 ? digits : digits.left(dot);
    const QString fracPart = dot < 0 ? QString() : digits.mid(dot + 1);
    const bool grouped = intPart.contains(',');
    const int minInt = int(intPart.count('0'));
    const int minFrac = int(fracPart.count('0'));
    // For "#,##0.0#" the results are grouped, minInt 1, minFrac 1 and maxFrac 2. 1234.5 rounds to
    // "1234" and "50", the fraction is trimmed to "5", and the output is "1" kGroup "234,5".
    const int maxFrac = minFrac + int(fracPart.count('#'));

    QString integral, fraction;
    splitNumber(value, maxFrac, integral, fraction);
    while (fraction.size() > minFrac && fraction.endsWith('0'))
        fraction.chop(1);
    // Leading zeros: as many as the pattern's zeros ask for, none beyond.
    while (integral.size() > 1 && integral.startsWith('0'))
        integral.remove(0, 1);
    // With no '0' in the integral pattern, a zero integral part prints nothing: ".##" with 0.5
    // gives ",5".
    if (integral == "0" && minInt == 0)
        integral.clear();
    while (integral.size() < minInt)
        integral.prepend('0');
    QString out = prefix;
    // The sign goes after the prefix, so it sits next to the digits.
    if (value < 0 && !roundsToZero(integral, fraction))
        out += '-';
    out += grouped ? groupDigits(integral, kGroup) : integral;
    if (!fraction.isEmpty())
        out += kDecimal + fraction;
    return out + suffix;
}

QString formatDateTimePattern(const QString &pattern, const QVariant &value)
{
    if (value.isNull())
        return {};
    const QDateTime dt = asDateTime(value);
    // Text that cannot be read as a date is printed as it stands.
    if (!dt.isValid())
        return value.toString();
    // Day and month names always come from the Russian locale, whatever the system locale is.
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    bool afterHour = false;
    qsizetype i = 0;
    // run counts how many times the current letter repeats from position i, ignoring case.
    const auto run = [&](QChar c) {
        qsizetype n = 0;
        while (i + n < pattern.size() && pattern[i + n].toLower() == c)
            ++n;
        return int(n);
    };
    const auto two = [](int v) { return QString::number(v).rightJustified(2, '0'); };
    while (i < pattern.size()) {
        const QChar c = pattern[i].toLower();
        if (c == '\'' || c == '"') {
            // A quote closes at the next quote of the same kind. If none follows, the rest of the
            // pattern is copied.
            const qsizetype close = pattern.indexOf(pattern[i], i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            out += pattern.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const int n = run(c);
        // Characters that are not pattern letters are copied one at a time and leave afterHour as
        // it was. In "hh:mm" the colon does not stop mm from meaning minutes.
        if (n == 0 || !QStringLiteral("dmyhnsz").contains(c)) {
            out += pattern[i++];
            continue;
        }
        switch (c.unicode()) {
        case 'd':
            out += n == 1   ? QString::number(d.day())
                   : n == 2 ? two(d.day())
                   : n == 3 ? ru.dayName(d.dayOfWeek(), QLocale::ShortFormat)
                            : ru.dayName(d.dayOfWeek(), QLocale::LongFormat);
            break;
        case 'm':
            // The same letters print months in "dd.mm.yyyy", because no hour token came before
            // them. Three or more m's always print month names, even after an hour.
            if (afterHour && n <= 2)
                out += n == 1 ? QString::number(t.minute()) : two(t.minute());
            else
                out += n == 1   ? QString::number(d.month())
                       : n == 2 ? two(d.month())
                       : n == 3 ? ru.monthName(d.month(), QLocale::ShortFormat)
                                : ru.monthName(d.month(), QLocale::LongFormat);
            break;
        case 'y':
            // One or two y's print the last two digits of the year. Three or more print at least
            // four digits, so year 5 prints "0005".
            out += n <= 2 ? two(d.year() % 100) : QString::number(d.year()).rightJustified(4, '0');
            break;
        case 'h':
            out += n == 1 ? QString::number(t.hour()) : two(t.hour());
            break;
        case 'n':
            out += n == 1 ? QString::number(t.minute()) : two(t.minute());
            break;
        case 's':
            out += n == 1 ? QString::number(t.second()) : two(t.second());
            break;
        case 'z':
            // Milliseconds are zero-padded only with three or more z's.
            out += n < 3 ? QString::number(t.msec()) : QString::number(t.msec()).rightJustified(3, '0');
            break;
        default:
            break;
        }
        // Only the token just before decides afterHour, so any other letter group between an hour
        // and m resets it.
        afterHour = c == 'h';
        i += n;
    }
    return out;
}
