#include "EReportError.h"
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
// flows as text for readers that know no frames.

namespace {

constexpr double kTwipsPerMm = 1440.0 / 25.4;
constexpr double kMinimalParagraph = 0.35; // mm: a point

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
        const TReportGrid grid =
            buildReportGrid(report, {filter_.Wysiwyg || filter_.EmptyLines, filter_.ExportPictures});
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
        // A section per page: a new page each (pages run on when page breaks are off).
        if (p > 0)
            out += "\\sect";
        out += "\\sectd" + QByteArray(filter_.PageBreaks ? "\\sbkpage" : "\\sbknone") + "\\pgwsxn" + twips(size.width) +
               "\\pghsxn" + twips(size.height) + "\\marglsxn" + twips(size.marginLeft) + "\\margrsxn" +
               twips(size.marginRight) + "\\margtsxn" + twips(size.marginTop) + "\\margbsxn" +
               twips(std::min(size.marginBottom, 3.0));
        if (size.landscape())
            out += "\\lndscpsxn";
        out += '\n';

        const auto [first, end] = pageRows(grid, p);
        // A paragraph before the table, as high as the space above the first object (a
        // point at least): Writer loses the section's page break when a table opens it.
        double above = kMinimalParagraph;
        if (first < end && filter_.Wysiwyg)
            above = std::max(above, grid.rows[first].top - size.marginTop);
        out += "\\pard\\plain\\sl-" + twips(above) + "\\slmult0\\fs2\\par\n";
        const auto rowSlots = pageSlots(grid, p);
        for (int r = first; r < end; ++r)
            row(out, grid, r, rowSlots[r - first], size);
        // The paragraph a table needs after it; as small as a paragraph can be.
        out += "\\pard\\plain\\sl-20\\slmult0\\fs2 ";
        if (p + 1 == static_cast<int>(grid.pageFirstRow.size()))
            out += "\\par\n";
    }

    void row(QByteArray &out, const TReportGrid &grid, int r, const std::vector<TGridSlot> &rowSlots,
             const TReportPage &size)
    {
        const TGridRow &row = grid.rows[r];
        const double left = grid.columnEdges.front();
        out += "\\trowd\\trgaph0\\trleft" + twips(left - size.marginLeft) + "\\trrh" + (filter_.Wysiwyg ? "-" : "") +
               twips(row.height) +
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
                if (!o.style.fill.isEmpty())
                    out += "\\clcbpat" + QByteArray::number(colorIndex(flatFillColor(o.style.fill)));
            }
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
        out += ' ' + rtfText(cell.text) + '}';
    }

    void picture(QByteArray &out, const TPreparedObject &o)
    {
        const QImage image = objectImage(o, kPictureDotsPerMm);
        if (image.isNull())
            return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        out += "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich" +
               QByteArray::number(image.height()) + "\\picwgoal" + twips(o.rect.width()) + "\\pichgoal" +
               twips(o.rect.height()) + '\n';
        const QByteArray hex = png.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128)
            out += hex.mid(i, 128) + '\n';
        out += '}';
    }

    const TRtfExport &filter_;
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
