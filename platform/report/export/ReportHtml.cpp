/*
 * Writes a prepared report as one self-contained HTML file: each page becomes a relatively
 * positioned div of its paper's size, holding an absolutely placed div for each text, an inline
 * SVG for each line or rectangle, and an img with base64 PNG data for each picture, drawing or
 * check box. While HtmlWriter writes the body it gathers two things the head needs: the distinct
 * text style strings, each made a numbered CSS class, and the distinct paper sizes, each given a
 * named @page rule. So Write must call body before paperRules and styles, then wrap the head
 * around the finished body.
 */
#include "EReportError.h"
#include "ReportExport.h"
#include "ReportGrid.h"

#include <QFile>
#include <QHash>
#include <QSizeF>

#include <utility>
#include <vector>

namespace {

// Millimetres with two decimals, e.g. 12.3 gives "12.30mm".
QByteArray mm(double value)
{
    return QByteArray::number(value, 'f', 2) + "mm";
}

// A colour with any transparency is written with its alpha, as Qt's #AARRGGBB; an opaque one as
// #RRGGBB.
QByteArray css(const QColor &c)
{
    return c.name(c.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb).toLatin1();
}

QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// An invisible side gives nothing. The width is floored at 0.1 mm so a zero-width pen still draws,
// e.g. width 0, solid, black gives "border-left:0.10mm solid #000000;".
QByteArray borderCss(const char *side, const TFrameSide &s)
{
    if (!s.visible)
        return {};
    const char *style =
        s.pen.style == TLineStyle::Dash || s.pen.style == TLineStyle::DashDot || s.pen.style == TLineStyle::DashDotDot
            ? "dashed"
        : s.pen.style == TLineStyle::Dot    ? "dotted"
        : s.pen.style == TLineStyle::Double ? "double"
                                            : "solid";
    return QByteArray("border-") + side + ':' + mm(std::max(s.pen.width, 0.1)) + ' ' + style + ' ' + css(s.pen.color) +
           ';';
}

// An empty fill gives nothing and a plain one a flat colour. A gradient runs from fill.color to
// gradientEnd, and any direction not matched here falls to "to top right".
QByteArray backgroundCss(const TReportFill &fill)
{
    if (fill.isEmpty())
        return {};
    if (!fill.isGradient())
        return "background:" + css(fill.color) + ';';
    const char *direction = fill.direction == TGradientDirection::Vertical          ? "to bottom"
                            : fill.direction == TGradientDirection::Horizontal      ? "to right"
                            : fill.direction == TGradientDirection::ForwardDiagonal ? "to bottom right"
                                                                                    : "to top right";
    return QByteArray("background:linear-gradient(") + direction + ',' + css(fill.color) + ',' + css(fill.gradientEnd) +
           ");";
}

class HtmlWriter {
public:
    explicit HtmlWriter(const THtmlExport &filter) : filter_(filter) {}

    // Progress is reported with each page's index before it is written, then with the page count
    // once all are done. Page ids count from 1, and paperName registers each paper for paperRules.
    QByteArray body(const TPreparedReport &report, TExportTicker &ticker)
    {
        QByteArray out;
        for (int p = 0; p < report.PageCount(); ++p) {
            ticker.page(p);
            const TPreparedPage &page = report.pages[p];
            out += "<div class=\"page\" id=\"page" + QByteArray::number(p + 1) +
                   "\" style=\"width:" + mm(page.page.width) + ";height:" + mm(page.page.height) +
                   ";page:" + paperName(page.page) + "\">\n";
            for (const auto &o : page.objects)
                object(out, o);
            out += "</div>\n";
        }
        ticker.page(report.PageCount());
        return out;
    }

    // A printed sheet per page, of the page's paper: the page's margins are inside it, where the
    // report placed its objects, so the sheet has none of its own. The first paper is also the
    // sheet of a browser that knows no named pages.
    QByteArray paperRules() const
    {
        QByteArray out;
        for (const auto &[name, size] : papers_) {
            const QByteArray rule = "{size:" + mm(size.width()) + ' ' + mm(size.height()) + ";margin:0}\n";
            // The first paper gets two rules, one unnamed as the default sheet and one under its
            // name.
            if (name == "paper0")
                out += "@page" + rule;
            out += "@page " + name + rule;
        }
        return out;
    }

    QByteArray styles() const
    {
        QByteArray out;
        // QHash order is arbitrary, but each rule carries its own class number, so order does not
        // matter.
        for (auto it = classes_.cbegin(); it != classes_.cend(); ++it)
            out += ".s" + QByteArray::number(it.value()) + '{' + it.key() + "}\n";
        return out;
    }

private:
    // A size equal to one already seen reuses its name, otherwise the next number is taken, e.g.
    // A4, landscape A4, A4 give paper0, paper1, paper0.
    QByteArray paperName(const TReportPage &page)
    {
        const QSizeF size(page.width, page.height);
        for (const auto &[name, known] : papers_)
            if (known == size)
                return name;
        papers_.emplace_back("paper" + QByteArray::number(papers_.size()), size);
        return papers_.back().first;
    }

    static QByteArray place(const QRectF &r)
    {
        return "left:" + mm(r.left()) + ";top:" + mm(r.top()) + ";width:" + mm(r.width()) +
               ";height:" + mm(r.height()) + ';';
    }

    // Identical style strings share one class; the number is the count of styles before it, so the
    // first is s0.
    QByteArray styleClass(const QByteArray &style)
    {
        auto it = classes_.find(style);
        if (it == classes_.end())
            it = classes_.insert(style, static_cast<int>(classes_.size()));
        return "s" + QByteArray::number(it.value());
    }

    // A font size of zero or less becomes 10pt, and black text sets no colour. Left alignment
    // writes no text-align. The vertical alignment is set with justify-content because .t is a
    // flex column; with neither top nor bottom it is centred.
    QByteArray textStyle(const TPreparedObject &o)
    {
        const TReportStyle &s = o.style;
        QByteArray style = "font-family:'" + escaped(s.font.family) +
                           "',sans-serif;font-size:" + QByteArray::number(s.font.size > 0 ? s.font.size : 10) + "pt;";
        if (s.font.bold)
            style += "font-weight:bold;";
        if (s.font.italic)
            style += "font-style:italic;";
        if (s.font.underline)
            style += "text-decoration:underline;";
        if (s.font.color.isValid() && s.font.color != Qt::black)
            style += "color:" + css(s.font.color) + ';';
        const Qt::Alignment a = s.alignment;
        style += (a & Qt::AlignHCenter)   ? "text-align:center;"
                 : (a & Qt::AlignRight)   ? "text-align:right;"
                 : (a & Qt::AlignJustify) ? "text-align:justify;"
                                          : "";
        style += (a & Qt::AlignTop)      ? "justify-content:flex-start;"
                 : (a & Qt::AlignBottom) ? "justify-content:flex-end;"
                                         : "justify-content:center;";
        style += frameAndFill(o);
        return style;
    }

    QByteArray frameAndFill(const TPreparedObject &o) const
    {
        QByteArray style = borderCss("left", o.style.frame.left) + borderCss("top", o.style.frame.top) +
                           borderCss("right", o.style.frame.right) + borderCss("bottom", o.style.frame.bottom);
        // Fills appear only when the Background option is on; frames always do.
        if (filter_.Background)
            style += backgroundCss(o.style.fill);
        return style;
    }

    void object(QByteArray &out, const TPreparedObject &o)
    {
        const QRectF &r = o.rect;
        switch (o.kind) {
        case TPreparedKind::Text: {
            out += "<div class=\"t " + styleClass(textStyle(o)) + "\" style=\"" + place(r);
            // These declarations follow place() in the same style, so they override it. For a 40 ×
            // 10 mm object at (0, 0), centre (20, 5): the box is 10 wide and 40 high, left 20 − 5
            // = 15, top 5 − 20 = −15. A rotation of 90 turns it the other way in CSS, by −90deg.
            if (o.style.rotation == 90 || o.style.rotation == 270) {
                // The box turned about its centre: its width becomes the object's height.
                out += "width:" + mm(r.height()) + ";height:" + mm(r.width()) +
                       ";left:" + mm(r.center().x() - r.height() / 2) + ";top:" + mm(r.center().y() - r.width() / 2) +
                       ";transform:rotate(" + (o.style.rotation == 90 ? "-90" : "90") + "deg);";
            }
            out += "\"><div>";
            // The object's already broken lines win; without them the text is split at its
            // newlines. Each line is escaped and joined with <br>.
            const QStringList lines = o.lines.isEmpty() ? o.text.split('\n') : o.lines;
            for (int i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    out += "<br>";
                out += escaped(lines[i]);
            }
            out += "</div></div>\n";
            break;
        }
        case TPreparedKind::Line:
        case TPreparedKind::Rect: {
            // A zero extent, as in a horizontal line, is raised to 0.01 mm so the viewBox has an
            // area. The box grows by the pen width (at least 0.1 mm) on every side and the viewBox
            // starts at −pad, so strokes on the edges are not clipped and object coordinates start
            // at 0 in millimetres. E.g. a 50 × 0 line with a 0.3 pen gets the viewBox "-0.3 -0.3
            // 50.6 0.61".
            const double w = std::max(r.width(), 0.01), h = std::max(r.height(), 0.01);
            const double pad = std::max(o.pen.width, 0.1);
            out += "<svg class=\"g\" style=\"" + place(r.adjusted(-pad, -pad, pad, pad)) + "\" viewBox=\"" +
                   QByteArray::number(-pad) + ' ' + QByteArray::number(-pad) + ' ' + QByteArray::number(w + 2 * pad) +
                   ' ' + QByteArray::number(h + 2 * pad) + "\">";
            // A pen without a valid colour draws no stroke.
            const QByteArray stroke = o.pen.color.isValid() ? " stroke=\"" + css(o.pen.color) + "\" stroke-width=\"" +
                                                                  QByteArray::number(o.pen.width) + '"'
                                                            : QByteArray(" stroke=\"none\"");
            // A line runs from its rectangle's top-left corner to its bottom-right one.
            if (o.kind == TPreparedKind::Line) {
                out += "<line x1=\"0\" y1=\"0\" x2=\"" + QByteArray::number(r.width()) + "\" y2=\"" +
                       QByteArray::number(r.height()) + '"' + stroke + "/>";
            } else {
                // Only the fill's first colour is used, so a gradient shows as that colour, and
                // only with Background on.
                const QByteArray fill =
                    filter_.Background && !o.style.fill.isEmpty() ? css(o.style.fill.color) : QByteArray("none");
                out += "<rect x=\"0\" y=\"0\" width=\"" + QByteArray::number(w) + "\" height=\"" +
                       QByteArray::number(h) + "\" rx=\"" + QByteArray::number(o.cornerRadius) + "\" fill=\"" + fill +
                       '"' + stroke + "/>";
            }
            out += "</svg>\n";
            break;
        }
        case TPreparedKind::Picture:
        case TPreparedKind::Drawing:
        case TPreparedKind::CheckBox: {
            // Pictures and drawings are left out unless ExportPictures is set, while check boxes
            // always appear, with the alt text "X" when checked.
            if (o.kind != TPreparedKind::CheckBox && !filter_.ExportPictures)
                break;
            const QByteArray png = objectPng(o, kPictureDotsPerMm);
            out += "<img class=\"p\" style=\"" + place(r) + "\" alt=\"" +
                   (o.kind == TPreparedKind::CheckBox ? escaped(checkBoxAlt(o)) : QByteArray()) +
                   "\" src=\"data:image/png;base64," + png.toBase64() + "\">\n";
            break;
        }
        }
    }

    static QString checkBoxAlt(const TPreparedObject &o) { return o.checked ? QStringLiteral("X") : QString(); }

    // Held by reference: the writer is made and used only inside Write.
    const THtmlExport &filter_;
    // Style string to class number, filled by styleClass and read by styles.
    QHash<QByteArray, int> classes_;
    std::vector<std::pair<QByteArray, QSizeF>> papers_; // the pages' papers, in order of appearance
};

} // namespace

std::vector<TExportOption> THtmlExport::Options()
{
    return {TExportOption::of("Рисунки", ExportPictures), TExportOption::of("Фон", Background),
            TExportOption::of("Заголовок", Title)};
}

// Only the first file name is used. The body is built first so that the writer's paper and style
// rules are complete when the head is put together.
void THtmlExport::Write(const TPreparedReport &report, const QStringList &files, TExportTicker &ticker)
{
    HtmlWriter writer(*this);
    const QByteArray body = writer.body(report, ticker);
    QByteArray out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                     escaped(Title.isEmpty() ? QStringLiteral("Отчёт") : Title) +
                     "</title>\n<style>\n"
                     "body{background:#e0e0e0;margin:0;padding:8mm 0}\n"
                     ".page{position:relative;overflow:hidden;background:#fff;margin:0 auto 8mm auto;"
                     "box-shadow:0 0 2mm #888}\n"
                     ".t{position:absolute;box-sizing:border-box;overflow:hidden;padding:0.5mm;display:flex;"
                     "flex-direction:column;white-space:pre;line-height:1.15}\n"
                     ".g,.p{position:absolute;overflow:visible}\n"
                     "@media print{body{background:none;padding:0}.page{margin:0;box-shadow:none;"
                     "page-break-after:always}.page:last-child{page-break-after:auto}}\n" +
                     writer.paperRules() + writer.styles() + "</style>\n</head>\n<body>\n" + body +
                     "</body>\n</html>\n";
    QFile file(files.first());
    // A short write fails like a failed open, with the file's error text in the exception.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size())
        throw EReportError(QString("Не удалось записать %1: %2").arg(files.first(), file.errorString()));
}
