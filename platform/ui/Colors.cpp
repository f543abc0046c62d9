/*
 * Converts between the platform's 0x00BBGGRR colour values and QColor by masking and shifting
 * single bytes, e.g. 0x0000FF is pure red.
 */
#include "Colors.h"

QColor ColorFromBGR(quint32 value)
{
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

quint32 ColorToBGR(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return static_cast<quint32>(rgb.red()) | (static_cast<quint32>(rgb.green()) << 8) |
           (static_cast<quint32>(rgb.blue()) << 16);
}
