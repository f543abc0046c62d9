#include "ReportLayout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>

#include <memory>

// Texts are measured on an image of 1200 dots per inch with the font's hinting off, so the
// widths scale to any device the report is drawn on.

namespace {

constexpr double kMeasureDpi = 1200;
constexpr double kDotsPerMm = kMeasureDpi / 25.4;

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
    return *m;
}

// Breaks a word wider than the line into pieces that fit, the last one left in `word`.
void breakLongWord(Metrics &m, QString &word, double width, QStringList &lines)
{
    while (word.size() > 1 && m.metrics.horizontalAdvance(word) > width) {
        qsizetype fit = 1;
        while (fit < word.size() && m.metrics.horizontalAdvance(word.left(fit + 1)) <= width)
            ++fit;
        lines << word.left(fit);
        word = word.mid(fit);
    }
}

void wrapParagraph(Metrics &m, const QString &paragraph, double width, QStringList &lines)
{
    if (paragraph.isEmpty() || m.metrics.horizontalAdvance(paragraph) <= width) {
        lines << paragraph;
        return;
    }
    const QStringList words = paragraph.split(QLatin1Char(' '));
    QString line;
    double lineWidth = 0;
    bool started = false;
    for (QString word : words) {
        double w = m.width(word);
        if (started && lineWidth + m.space + w <= width) {
            line += QLatin1Char(' ') + word;
            lineWidth += m.space + w;
            continue;
        }
        if (started)
            lines << line;
        if (w > width) {
            breakLongWord(m, word, width, lines);
            w = m.metrics.horizontalAdvance(word);
        }
        line = word;
        lineWidth = w;
        started = true;
    }
    lines << line;
}

} // namespace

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
