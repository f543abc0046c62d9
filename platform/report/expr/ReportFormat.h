#pragma once

#include "ReportStyle.h"

#include <QString>
#include <QVariant>

// Values as a report prints them.

// The text of a value by a display format. `scale` is the number of decimals the value's
// field keeps (a NUMERIC(15,2) column: 2), -1 when unknown; it decides the decimals of a
// number whose format asks for none in particular. NULL is the empty text. `decimalsUsed`,
// when given, receives the decimals a number was printed with (-1 for other values).
QString formatReportValue(const QVariant &value, const TDisplayFormat &format, int scale = -1,
                          int *decimalsUsed = nullptr);

// A number with a fixed count of decimals (or, with -1, as many as it needs within 15
// significant digits, trailing zeros dropped: 0.1 + 0.2 is "0,3"), grouped by thousands
// with the separators given; never in exponent notation.
QString formatReportNumber(double value, int decimals, const QString &thousandsSeparator,
                           const QString &decimalSeparator);

// FormatFloat: a number by a pattern of '0' (a digit always printed), '#' (a digit printed
// when significant), '.' (the decimal separator) and ',' (grouping by thousands, anywhere in
// the integral part); anything else in the pattern is copied. The separators printed are
// the program's ones (comma, no-break space). An empty pattern prints as needed.
QString formatFloatPattern(const QString &pattern, double value);

// FormatDateTime: a date, time or timestamp by a pattern of d, dd, ddd, dddd, m, mm, mmm,
// mmmm, yy, yyyy, h, hh, n, nn, s, ss, z, zzz (letters in either case; m or mm right after
// an hour means minutes); text in single or double quotes is copied as it stands.
QString formatDateTimePattern(const QString &pattern, const QVariant &value);

// True for the number types of a QVariant (integers and floating point).
bool isReportNumber(const QVariant &value);
