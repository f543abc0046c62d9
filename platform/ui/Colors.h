#pragma once

#include <QColor>

// Colour values of the platform: 0x00BBGGRR, red in the low byte, blue in the high byte.
QColor ColorFromBGR(quint32 value);
quint32 ColorToBGR(const QColor &color);
