#pragma once

#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>

// The look of a report object, shared by the template (what the designer sets) and the
// prepared report (what a painter or an export draws). Lengths are in millimetres, font
// sizes in points.

struct TReportFont {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;

    bool operator==(const TReportFont &) const = default;
};

// The QFont of a report font. Hinting is off, so a text measures the same at every
// resolution: the layout measures it once and every device draws it as measured.
QFont reportQFont(const TReportFont &font);

enum class TLineStyle { Solid, Dash, Dot, DashDot, DashDotDot, Double };

// A line: a frame's side, a line object, a rectangle's outline.
struct TReportPen {
    QColor color = Qt::black;
    double width = 0.2; // mm
    TLineStyle style = TLineStyle::Solid;

    bool operator==(const TReportPen &) const = default;
};

// The QPen of a report pen at a device resolution (pixels per millimetre). Double lines
// come out solid: a painter draws them as two thin lines itself.
QPen reportQPen(const TReportPen &pen, double dotsPerMm);

struct TFrameSide {
    bool visible = false;
    TReportPen pen;

    bool operator==(const TFrameSide &) const = default;
};

// A frame drawn on the sides of an object's rectangle, each side on its own.
struct TReportFrame {
    TFrameSide left, top, right, bottom;

    bool any() const { return left.visible || top.visible || right.visible || bottom.visible; }
    bool all() const { return left.visible && top.visible && right.visible && bottom.visible; }
    // Every side visible (or none) with one pen.
    void setAll(bool visible, const TReportPen &pen = {});
    bool operator==(const TReportFrame &) const = default;
};

enum class TGradientDirection { Vertical, Horizontal, ForwardDiagonal, BackwardDiagonal };

// An object's background: none (an invalid colour), a colour, or a gradient from `color`
// to `gradientEnd` (when that is valid) in the given direction (vertical: top to bottom;
// horizontal: left to right; forward diagonal: top-left to bottom-right; backward
// diagonal: bottom-left to top-right).
struct TReportFill {
    QColor color;
    QColor gradientEnd;
    TGradientDirection direction = TGradientDirection::Vertical;

    bool isEmpty() const { return !color.isValid(); }
    bool isGradient() const { return color.isValid() && gradientEnd.isValid(); }
    bool operator==(const TReportFill &) const = default;
};

enum class TFormatKind {
    Auto,     // integers plain, other numbers grouped with the decimals of their field (or as
              // they need), dates dd.MM.yyyy, timestamps dd.MM.yyyy hh:mm:ss
    Number,   // decimals and separators as below
    DateTime, // `pattern` in Qt's date-time pattern letters ("dd.MM.yyyy hh:mm")
    Text,     // the value's plain text, untouched
};

// How an object prints the value of an expression. The separators default to the
// program's Russian ones: the group separator is the no-break space (U+00A0), the decimal
// separator the comma: "1 234,50". Numbers never come out in exponent notation.
struct TDisplayFormat {
    TFormatKind kind = TFormatKind::Auto;
    int decimals = -1; // Number: digits after the separator; -1: the field's scale, else as needed
    bool thousands = true;
    QString thousandsSeparator = QString(QChar(0x00A0));
    QString decimalSeparator = QStringLiteral(",");
    QString pattern; // DateTime

    bool operator==(const TDisplayFormat &) const = default;
};

// The common look of a text object and of most others: font, alignment, rotation, frame
// and fill. `alignment` holds one horizontal (left, centre, right, justify) and one vertical
// flag (top, centre, bottom). `rotation` is 0, 90 (text running upwards) or 270 (downwards).
struct TReportStyle {
    TReportFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int rotation = 0;
    bool wordWrap = true;
    TReportFrame frame;
    TReportFill fill;

    bool operator==(const TReportStyle &) const = default;
};

// The inner margin (mm) between a text object's rectangle and its text, on each side.
constexpr double kTextPadding = 0.5;
