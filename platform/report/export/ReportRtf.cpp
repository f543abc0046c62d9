#include "EReportError.h"
#include "ReportEmf.h"
#include "ReportExport.h"
#include "ReportGrid.h"
#include "ReportPainter.h"

#include <QBuffer>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cmath>

// RTF: each page a section of its own (a new page per section), its objects in a table
// whose columns and rows are the edges of the objects, so every text keeps its place and
// flows as text for readers that know no frames. The page header's and footer's objects
// go into the section's header and footer as paragraphs of text, placed by indents, tab
// stops and spacing. Pictures are enhanced metafiles.

namespace {

constexpr double kTwipsPerMm = 1440.0 / 25.4;
constexpr double kMinimalParagraph = 0.35; // mm: a point
constexpr double kTextPadding = 0.5;       // mm: a text's padding inside its object
constexpr double kPointMm = 25.4 / 72;

QByteArray twips(double mm)
{
    return QByteArray::number(std::lround(mm * kTwipsPerMm));
}

// RTF text: the three control characters escaped, line breaks as \line, everything beyond
// ASCII as \uN with '?' for readers that do not know it (N signed, as RTF wants).
QByteArray rtfText(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\r') {
            continue;
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += static_cast<char>(u);
        } else if (u >= 0x80) {
            out += "\\u" + QByteArray::number(static_cast<short>(u)) + '?';
        }
    }
    return out;
}

QByteArray borderWord(const TFrameSide &side)
{
    switch (side.pen.style) {
    case TLineStyle::Dash:
        return "\\brdrdash";
    case TLineStyle::Dot:
        return "\\brdrdot";
    case TLineStyle::DashDot:
        return "\\brdrdashd";
    case TLineStyle::DashDotDot:
        return "\\brdrdashdd";
    case TLineStyle::Double:
        return "\\brdrdb";
    case TLineStyle::Solid:
        break;
    }
    return "\\brdrs";
}

class RtfWriter {
public:
    explicit RtfWriter(const TRtfExport &filter) : filter_(filter) {}

    QByteArray document(const TPreparedReport &report, TExportTicker &ticker)
    {
        // Pages that run on have no page of their own to head: their headers and footers stay
        // in the body where the report has them.
        if (filter_.PageBreaks)
            for (const TPreparedPage &page : report.pages)
                for (const TPreparedObject &o : page.objects)
                    headersAndFooters_ = headersAndFooters_ || o.band != TPreparedBand::Body;
        const TReportGrid grid = buildReportGrid(
            report, {filter_.Wysiwyg || filter_.EmptyLines, filter_.ExportPictures, headersAndFooters_});
        QByteArray body;
        for (int p = 0; p < report.PageCount(); ++p) {
            ticker.page(p);
            page(body, report.pages[p], grid, p);
        }
        ticker.page(report.PageCount());

        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        if (fonts_.isEmpty())
            fontIndex(QStringLiteral("DejaVu Sans"));
        for (int i = 0; i < fonts_.size(); ++i)
            out += "{\\f" + QByteArray::number(i) + "\\fnil " + rtfText(fonts_[i]) + ";}";
        out += "}\n{\\colortbl;";
        for (const QColor &c : colors_)
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
                   QByteArray::number(c.blue()) + ';';
        out += "}\n{\\info{\\author " + rtfText(filter_.Creator) + "}{\\operator " + rtfText(filter_.Creator) + "}}\n";
        const TReportPage &first = report.pages.empty() ? report.page : report.pages.front().page;
        out += "\\paperw" + twips(first.width) + "\\paperh" + twips(first.height) + "\\margl" +
               twips(first.marginLeft) + "\\margr" + twips(first.marginRight) + "\\margt" + twips(first.marginTop) +
               "\\margb" + twips(std::min(first.marginBottom, 3.0));
        if (first.landscape())
            out += "\\landscape";
        out += "\n" + body + "}\n";
        return out;
    }

private:
    int fontIndex(const QString &family)
    {
        auto i = static_cast<int>(fonts_.indexOf(family));
        if (i < 0) {
            fonts_ << family;
            i = static_cast<int>(fonts_.size()) - 1;
        }
        return i;
    }

    int colorIndex(const QColor &color)
    {
        const QRgb key = color.rgb();
        auto it = colorIndexes_.find(key);
        if (it == colorIndexes_.end()) {
            colors_.push_back(color);
            it = colorIndexes_.insert(key, static_cast<int>(colors_.size()));
        }
        return it.value();
    }

    void page(QByteArray &out, const TPreparedPage &page, const TReportGrid &grid, int p)
    {
        const TReportPage &size = page.page;
        std::vector<const TPreparedObject *> header, footer;
        for (const TPreparedObject &o : page.objects)
            if (headersAndFooters_ && o.band != TPreparedBand::Body && carriedAsContent(o, filter_.ExportPictures))
                (o.band == TPreparedBand::PageHeader ? header : footer).push_back(&o);
        // The body begins below the header's objects and ends above the footer's; the
        // header begins where its first object does, the footer ends where its last does.
        double bodyTop = size.marginTop, headerTop = size.marginTop / 2;
        double bodyBottom = std::min(size.marginBottom, 3.0), footerBottom = size.marginBottom / 2;
        if (!header.empty()) {
            headerTop = size.height;
            bodyTop = 0;
            for (const TPreparedObject *o : header) {
                headerTop = std::min(headerTop, o->rect.top());
                bodyTop = std::max(bodyTop, o->rect.bottom());
            }
        }
        if (!footer.empty()) {
            double top = size.height, bottom = 0;
            for (const TPreparedObject *o : footer) {
                top = std::min(top, o->rect.top());
                bottom = std::max(bottom, o->rect.bottom());
            }
            bodyBottom = size.height - top;
            footerBottom = size.height - bottom;
        }

        // A section per page: a new page each (pages run on when page breaks are off).
        if (p > 0)
            out += "\\sect";
        out += "\\sectd" + QByteArray(filter_.PageBreaks ? "\\sbkpage" : "\\sbknone") + "\\pgwsxn" + twips(size.width) +
               "\\pghsxn" + twips(size.height) + "\\marglsxn" + twips(size.marginLeft) + "\\margrsxn" +
               twips(size.marginRight) + "\\margtsxn" + twips(bodyTop) + "\\margbsxn" + twips(bodyBottom);
        if (headersAndFooters_)
            out += "\\headery" + twips(std::max(0.0, headerTop)) + "\\footery" + twips(std::max(0.0, footerBottom));
        if (size.landscape())
            out += "\\lndscpsxn";
        out += '\n';
        // Every section says its header and footer, empty ones too: a section without them
        // would show the ones of the section before.
        if (headersAndFooters_) {
            headerOrFooter(out, "\\header", header, headerTop, size);
            headerOrFooter(out, "\\footer", footer, size.height - bodyBottom, size);
        }

        const auto [first, end] = pageRows(grid, p);
        // A paragraph before the table, as high as the space above the first object (a
        // point at least): Writer loses the section's page break when a table opens it.
        double above = kMinimalParagraph;
        if (first < end && filter_.Wysiwyg)
            above = std::max(above, grid.rows[first].top - bodyTop);
        out += "\\pard\\plain\\sl-" + twips(above) + "\\slmult0\\fs2\\par\n";
        const auto rowSlots = pageSlots(grid, p);
        for (int r = first; r < end; ++r)
            row(out, grid, r, rowSlots[r - first], size);
        // The paragraph a table needs after it; as small as a paragraph can be.
        out += "\\pard\\plain\\sl-20\\slmult0\\fs2 ";
        if (p + 1 == static_cast<int>(grid.pageFirstRow.size()))
            out += "\\par\n";
    }

    // A header or footer: its objects as paragraphs from `top` (mm from the page's top)
    // down, the objects side by side on one paragraph each, kept apart by tab stops.
    void headerOrFooter(QByteArray &out, const char *word, std::vector<const TPreparedObject *> objects, double top,
                        const TReportPage &size)
    {
        out += '{';
        out += word;
        out += '\n';
        std::stable_sort(objects.begin(), objects.end(), [](const TPreparedObject *a, const TPreparedObject *b) {
            return a->rect.top() < b->rect.top();
        });
        double y = top;
        for (std::size_t i = 0; i < objects.size();) {
            // The objects beside the first: those beginning above its bottom.
            std::vector<const TPreparedObject *> line{objects[i]};
            double bottom = objects[i]->rect.bottom();
            for (++i; i < objects.size() && objects[i]->rect.top() < bottom - 0.1; ++i) {
                line.push_back(objects[i]);
                bottom = std::max(bottom, objects[i]->rect.bottom());
            }
            std::stable_sort(line.begin(), line.end(), [](const TPreparedObject *a, const TPreparedObject *b) {
                return a->rect.left() < b->rect.left();
            });
            y = headerLine(out, line, y, size);
        }
        if (objects.empty())
            out += "\\pard\\plain\\sl-20\\slmult0\\fs2\\par\n";
        out += "}\n";
    }

    // One paragraph of a header or footer; returns where it ends (mm from the page's top).
    double headerLine(QByteArray &out, const std::vector<const TPreparedObject *> &line, double y,
                      const TReportPage &size)
    {
        const TPreparedObject &lead = *line.front();
        bool pictures = false;
        double lineHeight = 0;
        int lines = 1;
        for (const TPreparedObject *o : line) {
            if (o->kind == TPreparedKind::Picture || o->kind == TPreparedKind::Drawing) {
                pictures = true;
                continue;
            }
            const double fontHeight = (o->style.font.size > 0 ? o->style.font.size : 10) * kPointMm * 1.15;
            lineHeight = std::max(lineHeight, o->lineHeight > 0 ? o->lineHeight : fontHeight);
            if (line.size() == 1)
                lines = std::max<int>(1, int(o->lines.size()));
        }
        // The text's block placed in its object as the page shows it.
        double textTop = lead.rect.top(), height = lead.rect.height();
        if (!pictures) {
            height = lineHeight * lines;
            const double rest = std::max(0.0, lead.rect.height() - height);
            const Qt::Alignment a = lead.style.alignment;
            textTop += (a & Qt::AlignBottom) ? rest : (a & Qt::AlignTop) ? 0 : rest / 2;
        } else {
            for (const TPreparedObject *o : line)
                height = std::max(height, o->rect.bottom() - textTop);
        }
        out += "\\pard\\plain\\sb" + twips(std::max(0.0, textTop - y));
        if (!pictures)
            out += "\\sl-" + twips(lineHeight) + "\\slmult0";
        const double left = size.marginLeft;
        if (line.size() == 1) {
            const Qt::Alignment a = lead.style.alignment;
            out += (a & Qt::AlignHCenter)   ? "\\qc"
                   : (a & Qt::AlignRight)   ? "\\qr"
                   : (a & Qt::AlignJustify) ? "\\qj"
                                            : "\\ql";
            out += "\\li" + twips(lead.rect.left() - left + kTextPadding) + "\\ri" +
                   twips(size.width - size.marginRight - lead.rect.right() + kTextPadding) + ' ';
            headerObject(out, lead, true);
        } else {
            // A tab stop per object: at its left, centre or right edge by its alignment,
            // each after the one before.
            long last = -1;
            QByteArray stops, text;
            for (const TPreparedObject *o : line) {
                const Qt::Alignment a = o->style.alignment;
                const bool text_ = o->kind == TPreparedKind::Text || o->kind == TPreparedKind::CheckBox;
                double at = o->rect.left() - left + (text_ ? kTextPadding : 0);
                const char *kind = "";
                if (text_ && (a & Qt::AlignHCenter)) {
                    at = o->rect.center().x() - left;
                    kind = "\\tqc";
                } else if (text_ && (a & Qt::AlignRight)) {
                    at = o->rect.right() - left - kTextPadding;
                    kind = "\\tqr";
                }
                const long stop = std::max(last + 1, std::lround(std::max(0.0, at) * kTwipsPerMm));
                last = stop;
                stops += QByteArray(kind) + "\\tx" + QByteArray::number(stop);
                text += "\\tab ";
                headerObject(text, *o, false);
            }
            out += "\\ql\\li0\\ri0" + stops + ' ' + text;
        }
        out += "\\par\n";
        return textTop + height;
    }

    void headerObject(QByteArray &out, const TPreparedObject &o, bool alone)
    {
        if (o.kind == TPreparedKind::Picture || o.kind == TPreparedKind::Drawing) {
            picture(out, o);
            return;
        }
        QString text = o.kind == TPreparedKind::CheckBox ? checkBoxText(o)
                       : o.lines.isEmpty()               ? o.text
                                                         : o.lines.join('\n');
        if (!alone)
            text.replace('\n', ' ');
        run(out, o, text);
    }

    void run(QByteArray &out, const TPreparedObject &o, const QString &text)
    {
        const TReportFont &f = o.style.font;
        out += "{\\f" + QByteArray::number(fontIndex(f.family)) + "\\fs" +
               QByteArray::number(std::lround((f.size > 0 ? f.size : 10) * 2));
        if (f.bold)
            out += "\\b";
        if (f.italic)
            out += "\\i";
        if (f.underline)
            out += "\\ul";
        if (f.color.isValid() && f.color != Qt::black)
            out += "\\cf" + QByteArray::number(colorIndex(f.color));
        out += ' ' + rtfText(text) + '}';
    }

    void row(QByteArray &out, const TReportGrid &grid, int r, const std::vector<TGridSlot> &rowSlots,
             const TReportPage &size)
    {
        // A row's height from its edges rounded, so the rows add up to where the page has them.
        const TGridRow &row = grid.rows[r];
        const double left = grid.columnEdges.front();
        out +=
            "\\trowd\\trgaph0\\trleft" + twips(left - size.marginLeft) + "\\trrh" + (filter_.Wysiwyg ? "-" : "") +
            QByteArray::number(std::lround((row.top + row.height) * kTwipsPerMm) - std::lround(row.top * kTwipsPerMm)) +
            "\\trpaddl28\\trpaddr28\\trpaddt0\\trpaddb0\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3\n";
        for (const TGridSlot &slot : rowSlots) {
            if (slot.cell) {
                const TPreparedObject &o = *slot.cell->object;
                if (slot.cell->rowSpan > 1)
                    out += slot.continued ? "\\clvmrg" : "\\clvmgf";
                const Qt::Alignment a = o.style.alignment;
                out += (a & Qt::AlignTop) ? "\\clvertalt" : (a & Qt::AlignBottom) ? "\\clvertalb" : "\\clvertalc";
                if (o.style.rotation == 90)
                    out += "\\cltxbtlr";
                else if (o.style.rotation == 270)
                    out += "\\cltxtbrl";
            }
            if (const QColor fill = slotFill(grid, r, slot); fill.isValid())
                out += "\\clcbpat" + QByteArray::number(colorIndex(fill));
            // A merged cell's rows: the top side on its first, the bottom on its last.
            TReportFrame frame = slotFrame(grid, r, slot);
            if (slot.continued)
                frame.top.visible = false;
            if (slot.cell && r < slot.cell->row + slot.cell->rowSpan - 1)
                frame.bottom.visible = false;
            border(out, "\\clbrdrl", frame.left);
            border(out, "\\clbrdrt", frame.top);
            border(out, "\\clbrdrr", frame.right);
            border(out, "\\clbrdrb", frame.bottom);
            out += "\\cellx" + twips(grid.columnEdges[slot.column + slot.columnSpan] - size.marginLeft) + '\n';
        }
        for (const TGridSlot &slot : rowSlots) {
            out += "\\pard\\plain\\intbl";
            if (slot.cell && !slot.continued)
                content(out, *slot.cell);
            out += "\\cell\n";
        }
        out += "\\row\n";
    }

    void border(QByteArray &out, const char *word, const TFrameSide &side)
    {
        if (!side.visible)
            return;
        out += word + borderWord(side) + "\\brdrw" +
               QByteArray::number(std::clamp(std::lround(side.pen.width * kTwipsPerMm), 2L, 75L)) + "\\brdrcf" +
               QByteArray::number(colorIndex(side.pen.color));
    }

    void content(QByteArray &out, const TGridCell &cell)
    {
        const TPreparedObject &o = *cell.object;
        const Qt::Alignment a = o.style.alignment;
        out += (a & Qt::AlignHCenter)   ? "\\qc"
               : (a & Qt::AlignRight)   ? "\\qr"
               : (a & Qt::AlignJustify) ? "\\qj"
                                        : "\\ql";
        if (o.kind == TPreparedKind::Picture || o.kind == TPreparedKind::Drawing) {
            picture(out, o);
            return;
        }
        run(out, o, cell.text);
    }

    void picture(QByteArray &out, const TPreparedObject &o)
    {
        const QImage image = objectImage(o, kPictureDotsPerMm);
        if (image.isNull())
            return;
        const QByteArray emf = emfOfImage(image, o.rect.size());
        // A metafile's width and height in hundredths of a millimetre, as its frame says.
        out += "{\\pict\\emfblip\\picw" + QByteArray::number(std::lround(o.rect.width() * 100)) + "\\pich" +
               QByteArray::number(std::lround(o.rect.height() * 100)) + "\\picwgoal" + twips(o.rect.width()) +
               "\\pichgoal" + twips(o.rect.height()) + '\n';
        const QByteArray hex = emf.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128)
            out += hex.mid(i, 128) + '\n';
        out += '}';
    }

    const TRtfExport &filter_;
    bool headersAndFooters_ = false; // some page has objects of a page header or footer
    QStringList fonts_;
    std::vector<QColor> colors_;
    QHash<QRgb, int> colorIndexes_;
};

} // namespace

std::vector<TExportOption> TRtfExport::Options()
{
    return {TExportOption::of("Разрывы страниц", PageBreaks), TExportOption::of("Как на экране (WYSIWYG)", Wysiwyg),
            TExportOption::of("Пустые строки", EmptyLines), TExportOption::of("Рисунки", ExportPictures),
            TExportOption::of("Автор", Creator)};
}

void TRtfExport::Write(const TPreparedReport &report, const QStringList &files, TExportTicker &ticker)
{
    const QByteArray bytes = RtfWriter(*this).document(report, ticker);
    QFile file(files.first());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw EReportError(QString("Не удалось записать %1: %2").arg(files.first(), file.errorString()));
}
