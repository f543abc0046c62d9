/*
 * Turns the QVariant that the field's store holds for the current row into the typed values the
 * As… readers return, and defines DbValueText, the one text rule for fields. Each reader asks the
 * store afresh on every call, so nothing is cached between rows.
 */
#include "TDbField.h"

#include <QIODevice>
#include <QLocale>

QString DbValueText(const QVariant &v, int scale)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Only a negative scale fixes the decimals: with scale -2, 1000000.0 becomes "1000000.00".
        // Any other double uses the shortest form that reads back the same, and 'f' keeps it out
        // of exponent notation.
        if (scale < 0)
            return QString::number(d, 'f', -scale);
        return QString::number(d, 'f', QLocale::FloatingPointShortest);
    }
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

QString TDbField::AsString() const
{
    return DbValueText(AsVariant(), info_.scale);
}

int TDbField::AsInteger() const
{
    const QVariant v = AsVariant();
    // Text is trimmed before parsing, so " 42 " gives 42; text that is no number gives 0.
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toInt();
    // Doubles are rounded to the nearest integer, so 2.5 gives 3.
    if (v.typeId() == QMetaType::Double)
        return int(qRound64(v.toDouble()));
    return v.toInt();
}

qint64 TDbField::AsInt64() const
{
    const QVariant v = AsVariant();
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toLongLong();
    if (v.typeId() == QMetaType::Double)
        return qRound64(v.toDouble());
    return v.toLongLong();
}

double TDbField::AsFloat() const
{
    return AsVariant().toDouble();
}

bool TDbField::AsBoolean() const
{
    const QVariant v = AsVariant();
    // For text, only "1" or "true" (any case, after trimming) count as true; "yes" gives false.
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed() == "1" || v.toString().trimmed().compare("true", Qt::CaseInsensitive) == 0;
    return v.toBool();
}

QDateTime TDbField::AsDateTime() const
{
    const QVariant v = AsVariant();
    // A DATE column holds a QDate, taken here as the start of that day in local time.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return v.toDateTime();
}

QDate TDbField::AsDate() const
{
    return AsDateTime().date();
}

QByteArray TDbField::AsBytes() const
{
    const QVariant v = AsVariant();
    // Text is returned as UTF-8, the same encoding DbValueText uses to read bytes.
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

void TDbParam::LoadFromStream(QIODevice &device)
{
    // Replaces any earlier value with the bytes from the device's current position to its end.
    value_ = device.readAll();
}
