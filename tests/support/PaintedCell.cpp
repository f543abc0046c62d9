/*
 * Pixel helpers for widget tests: WCAG relative luminance and contrast ratio, reading the ink
 * colour of painted text against a sampled ground, comparing colours within a tolerance, and
 * counting pixels of an exact colour. Pixels are forced opaque before each comparison, so alpha in
 * the image never affects a match.
 */
#include "PaintedCell.h"

#include <algorithm>
#include <cmath>
#include <map>

double WcagLuminance(const QColor &color)
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        // sRGB linearisation: 255 gives 1.0, and 128 gives c = 0.502 and ((0.502 + 0.055) /
        // 1.055)^2.4 ≈ 0.216.
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

double WcagContrast(const QColor &a, const QColor &b)
{
    const double la = WcagLuminance(a), lb = WcagLuminance(b);
    // The ratio ranges from 1 to 21. White against black gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

PaintedText ReadPaintedText(const QImage &image, const QRect &area, const QPoint &groundAt,
                            const std::vector<QColor> &ignore)
{
    PaintedText read;
    read.ground = image.pixelColor(groundAt);
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // QColor::rgb() carries a full alpha, so forcing the pixel opaque lets the equality
            // tests match whatever alpha the image holds.
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            if (pixel == read.ground.rgb() ||
                std::any_of(ignore.begin(), ignore.end(), [&](const QColor &c) { return c.rgb() == pixel; }))
                continue;
            ++counts[pixel];
        }
    // Smoothed edges are blends of the text's colour and the ground, on the line between the
    // two in RGB: the text's own colour is the one farthest from the ground.
    auto distance = [&](QRgb pixel) {
        const int r = qRed(pixel) - read.ground.red(), g = qGreen(pixel) - read.ground.green(),
                  b = qBlue(pixel) - read.ground.blue();
        return r * r + g * g + b * b;
    };
    int farthest = 0;
    for (const auto &[pixel, count] : counts) {
        // A tie in distance keeps the colour met first in ascending QRgb order. inkPixels counts
        // only that exact colour, not its blended edges.
        if (distance(pixel) <= farthest)
            continue;
        farthest = distance(pixel);
        read.ink = QColor::fromRgb(pixel);
        read.inkPixels = count;
    }
    // When every pixel matches the ground or an ignored colour, nothing is counted and the
    // contrast is reported as 0.
    read.contrast = read.inkPixels > 0 ? WcagContrast(read.ink, read.ground) : 0;
    return read;
}

bool NearColour(const QColor &a, const QColor &b, int tolerance)
{
    // Each channel is compared on its own within the tolerance, and alpha is ignored.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

int CountPixels(const QImage &image, const QRect &area, const QColor &color)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += (image.pixel(x, y) | 0xff000000u) == color.rgb();
    return count;
}
