/*
 * Reads and writes one group of an INI-format QSettings store in the user's scope. The group is
 * opened by the constructor and closed and synced by the destructor. Every typed reader goes
 * through Text, which passes on only scalar values, then parses and range-checks the text, giving
 * the caller's default on any mismatch.
 */
#include "ReportSettings.h"

#include <cmath>

TReportSettings::TReportSettings(const QString &group)
    : settings_(QSettings::IniFormat, QSettings::UserScope, Organisation, FileName)
{
    // All keys read or written through this object are relative to this group until the destructor
    // ends it.
    settings_.beginGroup(group);
}

TReportSettings::~TReportSettings()
{
    settings_.endGroup();
    // Written now; a store that cannot be written keeps what it had.
    settings_.sync();
}

bool TReportSettings::Contains(const QString &key) const
{
    return settings_.contains(key);
}

QByteArray TReportSettings::Bytes(const QString &key) const
{
    const QVariant v = settings_.value(key);
    // A value of any other type, or a missing key, gives an empty array.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QString TReportSettings::Text(const QString &key, const QString &otherwise) const
{
    // A file read back gives texts; values written in this run come back as they were set.
    const QVariant v = settings_.value(key);
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return v.toString();
    default:
        return otherwise;
    }
}

bool TReportSettings::Flag(const QString &key, bool otherwise) const
{
    const QString text = Text(key).trimmed().toLower();
    // Only true, false, 1 and 0 are understood, trimmed and in any case; "yes" or a missing key
    // gives the default.
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return otherwise;
}

int TReportSettings::Number(const QString &key, int otherwise, int minimum, int maximum) const
{
    bool ok = false;
    const int value = Text(key).trimmed().toInt(&ok);
    // Example: Number("Copies", 1, 1, 9999) with a stored "0" is out of range and gives 1.
    return ok && value >= minimum && value <= maximum ? value : otherwise;
}

double TReportSettings::Real(const QString &key, double otherwise, double minimum, double maximum) const
{
    bool ok = false;
    const double value = Text(key).trimmed().toDouble(&ok);
    // isfinite rejects the infinities and NaN that the text may parse to, before the range test.
    return ok && std::isfinite(value) && value >= minimum && value <= maximum ? value : otherwise;
}

void TReportSettings::Set(const QString &key, const QVariant &value)
{
    settings_.setValue(key, value);
}
