#pragma once

// Reading back what a widget painted: the colours of a grabbed cell and their contrast as
// WCAG 2 defines it, computed here on its own so that a test does not lean on the code it
// checks.

#include <QColor>
#include <QImage>
#include <QRect>

#include <vector>

// Relative luminance (0 black .. 1 white) and contrast ratio (1 .. 21).
double WcagLuminance(const QColor &color);
double WcagContrast(const QColor &a, const QColor &b);

struct PaintedText {
    QColor ground;       // the colour at the sampled blank point
    QColor ink;          // the other colour of the area farthest from the ground: the text's own
    int inkPixels = 0;   // pixels of exactly that colour
    double contrast = 0; // of ink and ground
};

// The text painted in `area` of `image` on the colour found at `groundAt`; colours listed in
// `ignore` (bands, frames) are not taken for the text.
PaintedText ReadPaintedText(const QImage &image, const QRect &area, const QPoint &groundAt,
                            const std::vector<QColor> &ignore = {});
// Whether two colours differ by no more than `tolerance` in each channel (text smoothing
// seldom leaves a pixel of the exact colour of a thin letter).
bool NearColour(const QColor &a, const QColor &b, int tolerance = 16);
// Pixels of exactly `color` in `area`.
int CountPixels(const QImage &image, const QRect &area, const QColor &color);
