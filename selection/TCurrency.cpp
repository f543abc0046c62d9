/*
 * Turns doubles and texts into TCurrency counts of ten-thousandths. FromText first puts the
 * locale's decimal point and minus sign into plain form and tries the exact digit-by-digit
 * FromDecimalText. Only text that fails there goes through the locale's double conversion and then
 * FromDouble.
 */
#include "TCurrency.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

TCurrency TCurrency::FromDouble(double value)
{
    return TCurrency(std::llround(value * 10000.0));
}

std::optional<TCurrency> TCurrency::FromDecimalText(const QString &text)
{
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    qint64 units = 0;
    int decimals = -1; // digits after the full stop, -1 before it
    bool digits = false;
    bool roundUp = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        digits = true;
        // Digits past the fourth decimal are not added: only the fifth decides the rounding, and
        // later ones are checked only as digits. Example: "1.23456" gives units 12345 with roundUp
        // set, so the result is 12346.
        if (decimals >= 4) {
            if (decimals == 4)
                roundUp = c.unicode() >= u'5';
            ++decimals;
            continue;
        }
        const int digit = c.unicode() - u'0';
        // Rejects the digit before units * 10 + digit could pass the largest qint64.
        if (units > (most - digit) / 10)
            return std::nullopt;
        units = units * 10 + digit;
        if (decimals >= 0)
            ++decimals;
    }
    if (!digits)
        return std::nullopt;
    // Pads the count to four decimals: "12.5" leaves units 125 with one decimal, so three
    // multiplications give 125000.
    for (int d = std::max(decimals, 0); d < 4; ++d) {
        if (units > most / 10)
            return std::nullopt;
        units *= 10;
    }
    if (roundUp) {
        if (units == most)
            return std::nullopt;
        ++units;
    }
    return TCurrency(negative ? -units : units);
}

std::optional<TCurrency> TCurrency::FromText(const QString &text)
{
    // The locale's decimal text, digit by digit where it is plain; anything else (exponents,
    // other forms the locale reads) through its number conversion.
    QLocale locale;
    QString plain = text.trimmed();
    plain.replace(locale.decimalPoint(), QStringLiteral("."));
    plain.replace(locale.negativeSign(), QStringLiteral("-"));
    if (const auto exact = FromDecimalText(plain))
        return exact;
    // The locale conversion reads the original trimmed text, not the normalised copy.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) >= 922337203685477.0)
        return std::nullopt;
    return FromDouble(value);
}
