/*
 * Turns report fonts and pens into Qt's QFont and QPen for drawing, converting pen widths from
 * millimetres by the device's dots per millimetre, and sets a frame's sides together.
 */
#include "ReportStyle.h"

QFont reportQFont(const TReportFont &font)
{
    QFont f(font.family);
    // A size of zero or below falls back to 10 points, so the font never gets an invalid point
    // size.
    f.setPointSizeF(font.size > 0 ? font.size : 10);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

QPen reportQPen(const TReportPen &pen, double dotsPerMm)
{
    QPen p(pen.color);
    // Widths under 0.05 mm are raised to it, so a zero width never becomes a cosmetic pen; 0.2 mm
    // at 11.81 dots/mm gives about 2.36 px.
    p.setWidthF(std::max(pen.width, 0.05) * dotsPerMm);
    p.setCapStyle(Qt::FlatCap);
    switch (pen.style) {
    case TLineStyle::Solid:
    case TLineStyle::Double:
        p.setStyle(Qt::SolidLine);
        break;
    case TLineStyle::Dash:
        p.setStyle(Qt::DashLine);
        break;
    case TLineStyle::Dot:
        p.setStyle(Qt::DotLine);
        break;
    case TLineStyle::DashDot:
        p.setStyle(Qt::DashDotLine);
        break;
    case TLineStyle::DashDotDot:
        p.setStyle(Qt::DashDotDotLine);
        break;
    }
    return p;
}

void TReportFrame::setAll(bool visible, const TReportPen &pen)
{
    // Every side takes the same pen, even when visible is false.
    for (TFrameSide *side : {&left, &top, &right, &bottom}) {
        side->visible = visible;
        side->pen = pen;
    }
}
