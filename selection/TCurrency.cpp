#include "TCurrency.h"

#include <QLocale>

#include <cmath>

TCurrency TCurrency::FromDouble(double value)
{
    return TCurrency(std::llround(value * 10000.0));
}

std::optional<TCurrency> TCurrency::FromText(const QString &text)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) >= 922337203685477.0)
        return std::nullopt;
    return FromDouble(value);
}
