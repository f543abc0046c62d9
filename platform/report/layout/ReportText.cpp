#include "ReportLayout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <limits>
#include <memory>

// Texts are measured on an image of 1200 dots per inch with the font's hinting off, so the
// widths scale to any device the report is drawn on.

namespace {

constexpr double kMeasureDpi = 1200;
constexpr double kDotsPerMm = kMeasureDpi / 25.4;
constexpr qsizetype kLongestWord = 4096; // letters measured whole

struct Metrics {
    QFontMetricsF metrics;
    QHash<QString, double> words; // widths of words met, in dots
    double space = 0;

    double width(const QString &word)
    {
        if (auto it = words.constFind(word); it != words.constEnd())
            return it.value();
        const double w = metrics.horizontalAdvance(word);
        if (words.size() < 20000)
            words.insert(word, w);
        return w;
    }
};

QImage &measureDevice()
{
    static QImage image = [] {
        QImage i(4, 4, QImage::Format_ARGB32);
        const int dpm = int(kMeasureDpi / 0.0254 + 0.5);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return image;
}

Metrics &metricsOf(const TReportFont &font)
{
    static QHash<QString, std::shared_ptr<Metrics>> cache;
    static TReportFont lastFont;
    static Metrics *last = nullptr;
    if (last && font == lastFont)
        return *last;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(font.family)
                            .arg(font.size)
                            .arg(font.bold)
                            .arg(font.italic)
                            .arg(font.underline);
    auto &m = cache[key];
    if (!m) {
        m = std::make_shared<Metrics>(Metrics{QFontMetricsF(reportQFont(font), &measureDevice()), {}, 0});
        m->space = m->metrics.horizontalAdvance(QLatin1Char(' '));
    }
    lastFont = font;
    last = m.get();
    return *m;
}

// Breaks a word wider than the line into pieces that fit (each at least one letter), the
// last one left in `word`. Each piece is found in a window of the letters that follow, just
// wider than the line, by halving: time linear in the word, however long.
void breakLongWord(Metrics &m, QString &word, double width, QStringList &lines)
{
    const auto advance = [&](qsizetype from, qsizetype n) { return m.metrics.horizontalAdvance(word.mid(from, n)); };
    qsizetype from = 0;
    while (word.size() - from > 1) {
        const qsizetype left = word.size() - from;
        qsizetype window = 16;
        while (window < left && advance(from, window) <= width)
            window *= 2;
        window = std::min(window, left);
        if (window == left && advance(from, left) <= width)
            break; // the rest fits
        // `fit` letters fit (or are one letter), `over` letters do not.
        qsizetype fit = 1, over = window;
        while (over - fit > 1) {
            const qsizetype mid = (fit + over) / 2;
            (advance(from, mid) <= width ? fit : over) = mid;
        }
        lines << word.mid(from, fit);
        from += fit;
    }
    word = word.mid(from);
}

// Greedy wrapping by the widths of the words (kept per font), the lines cut out of the
// paragraph as they stand.
void wrapParagraph(Metrics &m, const QString &paragraph, double width, QStringList &lines)
{
    if (paragraph.isEmpty()) {
        lines << paragraph;
        return;
    }
    qsizetype lineStart = 0, lineEnd = 0; // the current line: [lineStart, lineEnd)
    double lineWidth = 0;
    bool started = false;
    qsizetype pos = 0;
    while (pos <= paragraph.size()) {
        qsizetype end = paragraph.indexOf(QLatin1Char(' '), pos);
        if (end < 0)
            end = paragraph.size();
        const QString word = paragraph.mid(pos, end - pos);
        // Qt's advances are fixed-point: a word of some hundred thousand letters would measure
        // short (or below nothing). No line holds that many; such a word is broken by pieces.
        const double w = word.size() > kLongestWord ? std::numeric_limits<double>::infinity() : m.width(word);
        if (started && lineWidth + m.space + w <= width) {
            lineEnd = end;
            lineWidth += m.space + w;
        } else {
            if (started)
                lines << paragraph.mid(lineStart, lineEnd - lineStart);
            lineStart = pos;
            lineEnd = end;
            lineWidth = w;
            if (w > width) { // a word longer than the line is broken
                QString rest = word;
                breakLongWord(m, rest, width, lines);
                lineStart = end - rest.size();
                lineWidth = m.metrics.horizontalAdvance(rest);
            }
            started = true;
        }
        pos = end + 1;
    }
    lines << paragraph.mid(lineStart, lineEnd - lineStart);
}

} // namespace

double reportTextWidth(const QString &text, const TReportFont &font)
{
    return metricsOf(font).metrics.horizontalAdvance(text) / kDotsPerMm;
}

double reportLineHeight(const TReportFont &font)
{
    return metricsOf(font).metrics.lineSpacing() / kDotsPerMm;
}

QStringList wrapReportText(const QString &text, const TReportFont &font, double width, bool wordWrap)
{
    QString plain = text;
    plain.remove(QLatin1Char('\r'));
    const QStringList paragraphs = plain.split(QLatin1Char('\n'));
    if (!wordWrap)
        return paragraphs;
    Metrics &m = metricsOf(font);
    const double dots = std::max(width, 0.5) * kDotsPerMm;
    QStringList lines;
    for (const QString &p : paragraphs)
        wrapParagraph(m, p, dots, lines);
    return lines;
}
