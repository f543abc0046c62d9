#pragma once

#include "TDbField.h"

#include <QString>
#include <QVariant>

#include <stdexcept>

// A text or value a control holds that its field cannot take ("'abc' is not a valid integer
// value"); the field is left as it was.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// What a bound control puts into a field, converted to the field's type so that the record
// holds what a read from the server would give (int for SMALLINT and INTEGER, qint64 for
// BIGINT, double for NUMERIC, FLOAT and DOUBLE, QDate, QTime, QDateTime, bool, QString).
namespace fieldvalues {

// Text typed by the user. Empty text is an empty string for a text field and NULL for any
// other. Numbers take '.' or ',' as the decimal separator; dates are dd.MM.yyyy (a time
// hh:mm[:ss] may follow), as TDbField::AsString writes them. EConvertError otherwise.
QVariant FromText(const TDbFieldInfo &info, const QString &text);

// A value of a control (a number of a spin box, a stored value of a check box or radio
// button given as text): NULL stays NULL, text goes through FromText, numbers are cast.
QVariant FromValue(const TDbFieldInfo &info, const QVariant &value);

// Whether two field values are the same value: NULL equals only NULL; numbers compare as
// numbers whatever their type; anything else compares as text without trailing blanks
// (CHAR columns come padded).
bool Same(const QVariant &a, const QVariant &b);

} // namespace fieldvalues
