#include "ReportExport.h"
#include "ReportGrid.h"
#include "ReportOdf.h"

#include <QHash>

// OpenDocument text: each page a table of its own, starting a new page, whose columns and
// rows are the objects' edges (as in the RTF export), so every text keeps its place.

namespace {

class OdtWriter {
public:
    OdtWriter(const TOdtExport &filter, TOdfPackage &package) : filter_(filter), package_(package) {}

    QByteArray content(const TPreparedReport &report, TExportTicker &ticker)
    {
        const TReportGrid grid = buildReportGrid(report, {true, filter_.ExportPictures});
        double tableWidth = 0;
        for (int c = 0; c < grid.columnCount(); ++c)
            tableWidth += grid.columnWidth(c);
        QByteArray body;
        for (int p = 0; p < report.PageCount(); ++p) {
            ticker.page(p);
            const TReportPage &size = report.pages[p].page;
            const auto [first, end] = pageRows(grid, p);
            const bool pageBreak = filter_.PageBreaks && p > 0;
            if (first == end) {
                // A page with nothing on the grid still is a page.
                body += "<text:p text:style-name=\"" + (pageBreak ? QByteArray("PB") : QByteArray("P0")) + "\"/>\n";
                continue;
            }
            const double indent = grid.columnEdges.front() - size.marginLeft;
            const double above = std::max(0.0, grid.rows[first].top - size.marginTop);
            body += "<table:table table:name=\"" + odfText(QString("Страница %1").arg(p + 1)) +
                    "\" table:style-name=\"" + tableStyle(tableWidth, indent, above, pageBreak) + "\">\n";
            for (int c = 0; c < grid.columnCount(); ++c)
                body += "<table:table-column table:style-name=\"" + columnStyle(grid.columnWidth(c)) + "\"/>\n";
            const auto rowSlots = pageSlots(grid, p);
            for (int r = first; r < end; ++r) {
                body += "<table:table-row table:style-name=\"" + rowStyle(grid.rows[r].height) + "\">";
                for (const TGridSlot &slot : rowSlots[r - first])
                    cell(body, grid, r, slot);
                body += "</table:table-row>\n";
            }
            body += "</table:table>\n";
        }
        ticker.page(report.PageCount());
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content" + odfNamespaces() +
               ">\n<office:automatic-styles>\n"
               "<style:style style:name=\"P0\" style:family=\"paragraph\"/>\n"
               "<style:style style:name=\"PB\" style:family=\"paragraph\">"
               "<style:paragraph-properties fo:break-before=\"page\"/></style:style>\n" +
               styles_.xml() + "</office:automatic-styles>\n<office:body><office:text>\n" + body +
               "</office:text></office:body>\n</office:document-content>\n";
    }

private:
    template <class Make> QByteArray named(const char *prefix, const QByteArray &key, Make make)
    {
        return styles_.name(prefix, key, make);
    }

    QByteArray tableStyle(double width, double indent, double above, bool pageBreak)
    {
        const QByteArray key = "t" + odfMm(width) + odfMm(indent) + odfMm(above) + (pageBreak ? "b" : "");
        return named("Tb", key, [&](const QByteArray &name) {
            return "<style:style style:name=\"" + name +
                   "\" style:family=\"table\"><style:table-properties"
                   " style:width=\"" +
                   odfMm(width) + "\" table:align=\"left\" fo:margin-left=\"" + odfMm(indent) + "\" fo:margin-top=\"" +
                   odfMm(above) + "\" fo:margin-bottom=\"0mm\"" + (pageBreak ? " fo:break-before=\"page\"" : "") +
                   "/></style:style>\n";
        });
    }

    QByteArray columnStyle(double width)
    {
        return named("Tc", "c" + odfMm(width), [&](const QByteArray &name) {
            return "<style:style style:name=\"" + name +
                   "\" style:family=\"table-column\">"
                   "<style:table-column-properties style:column-width=\"" +
                   odfMm(width) + "\"/></style:style>\n";
        });
    }

    QByteArray rowStyle(double height)
    {
        return named("Tr", "r" + odfMm(height), [&](const QByteArray &name) {
            return "<style:style style:name=\"" + name +
                   "\" style:family=\"table-row\">"
                   "<style:table-row-properties style:row-height=\"" +
                   odfMm(height) + "\"/></style:style>\n";
        });
    }

    QByteArray cellStyle(const QByteArray &box)
    {
        return named("Tx", "x" + box, [&](const QByteArray &name) {
            return "<style:style style:name=\"" + name + "\" style:family=\"table-cell\">" + box + "</style:style>\n";
        });
    }

    void cell(QByteArray &out, const TReportGrid &grid, int row, const TGridSlot &slot)
    {
        if (!slot.cell) {
            // A gap with lines on it: its cells one by one, each with its own sides.
            const std::vector<QByteArray> boxes = odfGapBoxes(grid, row, slot, filter_.Background);
            for (const QByteArray &box : boxes)
                out += "<table:table-cell table:style-name=\"" + cellStyle(box) +
                       "\"><text:p text:style-name=\"P0\"/></table:table-cell>";
            if (!boxes.empty())
                return;
        }
        if (!slot.cell) {
            out += "<table:table-cell";
            if (slot.columnSpan > 1)
                out += " table:number-columns-spanned=\"" + QByteArray::number(slot.columnSpan) + '"';
            out += "><text:p text:style-name=\"P0\"/></table:table-cell>";
            odfCovered(out, slot.columnSpan - 1);
            return;
        }
        if (slot.continued) {
            odfCovered(out, slot.columnSpan);
            return;
        }
        const TGridCell &c = *slot.cell;
        const TPreparedObject &o = *c.object;
        const QByteArray box = odfCellBoxProperties(&o, slotFrame(grid, row, slot),
                                                      filter_.Background ? slotFill(grid, row, slot) : QColor(), false);
        const QByteArray cellStyle = this->cellStyle(box);
        const QByteArray text = odfTextProperties(o);
        const QByteArray paragraph = named("Px", "p" + text, [&](const QByteArray &name) {
            return "<style:style style:name=\"" + name + "\" style:family=\"paragraph\">" + text + "</style:style>\n";
        });
        out += "<table:table-cell table:style-name=\"" + cellStyle + "\" office:value-type=\"string\"";
        if (c.columnSpan > 1 || c.rowSpan > 1)
            out += " table:number-columns-spanned=\"" + QByteArray::number(c.columnSpan) +
                   "\" table:number-rows-spanned=\"" + QByteArray::number(c.rowSpan) + '"';
        out += '>';
        if (o.kind == TPreparedKind::Picture || o.kind == TPreparedKind::Drawing) {
            out += "<text:p text:style-name=\"" + paragraph + "\">" + picture(o) + "</text:p>";
        } else {
            for (const QString &line : c.text.split('\n'))
                out += "<text:p text:style-name=\"" + paragraph + "\">" + spaced(line) + "</text:p>";
        }
        out += "</table:table-cell>";
        odfCovered(out, c.columnSpan - 1);
    }

    // Runs of spaces kept, as ODF collapses them otherwise.
    static QByteArray spaced(const QString &line)
    {
        QByteArray out;
        int spaces = 0;
        const auto flush = [&]() {
            if (spaces == 1)
                out += ' ';
            else if (spaces > 1)
                out += "<text:s text:c=\"" + QByteArray::number(spaces) + "\"/>";
            spaces = 0;
        };
        for (const QChar ch : line) {
            if (ch == ' ') {
                ++spaces;
                continue;
            }
            flush();
            out += odfText(QString(ch));
        }
        flush();
        return out;
    }

    QByteArray picture(const TPreparedObject &o)
    {
        const QByteArray png = objectPng(o, kPictureDotsPerMm);
        if (png.isEmpty())
            return {};
        const QString name = QString("Pictures/image%1.png").arg(++pictures_);
        package_.add(name, png, "image/png");
        return "<draw:frame draw:name=\"" + odfText(name) + "\" text:anchor-type=\"as-char\" svg:width=\"" +
               odfMm(o.rect.width()) + "\" svg:height=\"" + odfMm(o.rect.height()) + "\"><draw:image xlink:href=\"" +
               odfText(name) + "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>";
    }

    const TOdtExport &filter_;
    TOdfPackage &package_;
    TOdfStyles styles_;
    int pictures_ = 0;
};

} // namespace

std::vector<TExportOption> TOdtExport::Options()
{
    return {TExportOption::of("Разрывы страниц", PageBreaks), TExportOption::of("Рисунки", ExportPictures),
            TExportOption::of("Фон", Background)};
}

void TOdtExport::Write(const TPreparedReport &report, const QStringList &files, TExportTicker &ticker)
{
    TOdfPackage package(files.first(), "application/vnd.oasis.opendocument.text");
    OdtWriter writer(*this, package);
    const QByteArray content = writer.content(report, ticker);
    package.add("content.xml", content, "text/xml");
    const TReportPage &page = report.pages.empty() ? report.page : report.pages.front().page;
    // The bottom margin no wider than 3 mm: a table ending at the foot of a page stays on it.
    package.add("styles.xml", odfPageStyles(page, "Standard", std::min(page.marginBottom, 3.0)), "text/xml");
    package.close();
}
