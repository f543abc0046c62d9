#include "ReportExport.h"
#include "ReportGrid.h"
#include "ReportOdf.h"

#include <QHash>

// OpenDocument text: each page a table of its own, starting a new page, whose columns and
// rows are the objects' edges (as in the RTF export), so every text keeps its place. The
// objects of a page's header and footer go into the header and footer of its page style,
// laid on a grid of their own; pages whose headers, footers and margins are alike share a
// page style.

namespace {

// Where a page's header, body and footer lie (mm from the paper's top; the footer's bottom
// from the paper's bottom).
struct PageFrame {
    double headerTop = 0, bodyTop = 0, footerTop = 0, footerBottom = 0;
};

class OdtWriter {
public:
    OdtWriter(const TOdtExport &filter, TOdfPackage &package) : filter_(filter), pictures_(package) {}

    QByteArray content(const TPreparedReport &report, TExportTicker &ticker)
    {
        // Pages that run on have no page of their own to head: their headers and footers stay
        // in the body where the report has them.
        bool headed = false;
        if (filter_.PageBreaks)
            for (const TPreparedPage &page : report.pages)
                for (const TPreparedObject &o : page.objects)
                    headed = headed || o.band != TPreparedBand::Body;
        const TReportGrid grid = buildReportGrid(report, {true, filter_.ExportPictures, headed});
        // The headers' and footers' objects, page by page, each on a grid of their own.
        TPreparedReport headers, footers;
        if (headed) {
            for (const TPreparedPage &page : report.pages) {
                TPreparedPage &header = headers.pages.emplace_back(), &footer = footers.pages.emplace_back();
                header.page = footer.page = page.page;
                for (TPreparedObject o : page.objects) {
                    if (o.band == TPreparedBand::Body)
                        continue;
                    TPreparedPage &into = o.band == TPreparedBand::PageHeader ? header : footer;
                    o.band = TPreparedBand::Body;
                    into.objects.push_back(std::move(o));
                }
            }
        }
        const TReportGrid headerGrid = buildReportGrid(headers, {true, filter_.ExportPictures});
        const TReportGrid footerGrid = buildReportGrid(footers, {true, filter_.ExportPictures});

        double tableWidth = 0;
        for (int c = 0; c < grid.columnCount(); ++c)
            tableWidth += grid.columnWidth(c);
        QByteArray body, masterBefore;
        for (int p = 0; p < report.PageCount(); ++p) {
            ticker.page(p);
            const TReportPage &size = report.pages[p].page;
            PageFrame frame{size.marginTop, size.marginTop, size.height - std::min(size.marginBottom, 3.0),
                            std::min(size.marginBottom, 3.0)};
            QByteArray master;
            if (headed) {
                master = masterPage(size, headerGrid, footerGrid, p, frame);
                if (master == masterBefore)
                    master.clear();
                else
                    masterBefore = master;
            }
            // A new page style is a new page; otherwise a break before it.
            const bool pageBreak = filter_.PageBreaks && p > 0 && master.isEmpty();
            const auto [first, end] = pageRows(grid, p);
            if (first == end) {
                // A page with nothing on the grid still is a page.
                body += "<text:p text:style-name=\"" + emptyParagraph(pageBreak, master) + "\"/>\n";
                continue;
            }
            const double above = std::max(0.0, grid.rows[first].top - frame.bodyTop);
            body += table(grid, p, QString("Страница %1").arg(p + 1), tableWidth,
                          grid.columnEdges.front() - size.marginLeft, above, pageBreak, master);
        }
        ticker.page(report.PageCount());
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content" + odfNamespaces() +
               ">\n<office:automatic-styles>\n"
               "<style:style style:name=\"P0\" style:family=\"paragraph\"/>\n"
               "<style:style style:name=\"PB\" style:family=\"paragraph\">"
               "<style:paragraph-properties fo:break-before=\"page\"/></style:style>\n" +
               contentStyles_.xml() + "</office:automatic-styles>\n<office:body><office:text>\n" + body +
               "</office:text></office:body>\n</office:document-content>\n";
    }

    // styles.xml: the page layouts, the master pages with their headers and footers and the
    // styles these use; without headers and footers one page style for every page.
    QByteArray pageStyles(const TPreparedReport &report) const
    {
        const TReportPage &page = report.pages.empty() ? report.page : report.pages.front().page;
        if (masters_.isEmpty())
            // The bottom margin no wider than 3 mm: a table ending at the foot of a page stays on it.
            return odfPageStyles(page, "Standard", std::min(page.marginBottom, 3.0));
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles" + odfNamespaces() +
               ">\n<office:automatic-styles>\n"
               "<style:style style:name=\"P0\" style:family=\"paragraph\"/>\n"
               "<style:style style:name=\"HP\" style:family=\"paragraph\"><style:paragraph-properties"
               " fo:line-height=\"0.35mm\" fo:margin-top=\"0mm\" fo:margin-bottom=\"0mm\"/>"
               "<style:text-properties fo:font-size=\"1pt\"/></style:style>\n" +
               layouts_ + pageStyles_.xml() + "</office:automatic-styles>\n<office:master-styles>\n" + masters_ +
               "</office:master-styles>\n</office:document-styles>\n";
    }

private:
    template <class Make> QByteArray named(const char *prefix, const QByteArray &key, Make make)
    {
        return styles_->name(prefix, key, make);
    }

    // A page's table: its grid rows in the grid's columns.
    QByteArray table(const TReportGrid &grid, int p, const QString &name, double width, double indent, double above,
                     bool pageBreak, const QByteArray &master)
    {
        const auto [first, end] = pageRows(grid, p);
        QByteArray out = "<table:table table:name=\"" + odfText(name) + "\" table:style-name=\"" +
                         tableStyle(width, indent, above, pageBreak, master) + "\">\n";
        for (int c = 0; c < grid.columnCount(); ++c)
            out += "<table:table-column table:style-name=\"" + columnStyle(grid.columnWidth(c)) + "\"/>\n";
        const auto rowSlots = pageSlots(grid, p);
        for (int r = first; r < end; ++r) {
            out += "<table:table-row table:style-name=\"" + rowStyle(grid.rows[r].height) + "\">";
            for (const TGridSlot &slot : rowSlots[r - first])
                cell(out, grid, r, slot);
            out += "</table:table-row>\n";
        }
        out += "</table:table>\n";
        return out;
    }

    QByteArray emptyParagraph(bool pageBreak, const QByteArray &master)
    {
        if (master.isEmpty())
            return pageBreak ? QByteArray("PB") : QByteArray("P0");
        return named("Pm", "m" + master, [&](const QByteArray &name) {
            return "<style:style style:name=\"" + name + "\" style:family=\"paragraph\" style:master-page-name=\"" +
                   master + "\"/>\n";
        });
    }

    // The master page of page p: its header and footer from their grids, the page's margins
    // around them; `frame` gets where the body lies.
    QByteArray masterPage(const TReportPage &size, const TReportGrid &headerGrid, const TReportGrid &footerGrid, int p,
                          PageFrame &frame)
    {
        styles_ = &pageStyles_;
        QByteArray header, footer;
        if (const auto [first, end] = pageRows(headerGrid, p); first < end) {
            frame.headerTop = headerGrid.rows[first].top;
            frame.bodyTop = headerGrid.rows[end - 1].top + headerGrid.rows[end - 1].height;
            // Table names say the page in the body only: a header alike on every page is one.
            header = table(headerGrid, p, QStringLiteral("Шапка"),
                           headerGrid.columnEdges.back() - headerGrid.columnEdges.front(),
                           headerGrid.columnEdges.front() - size.marginLeft, 0, false, {});
        }
        if (const auto [first, end] = pageRows(footerGrid, p); first < end) {
            frame.footerTop = footerGrid.rows[first].top;
            frame.footerBottom = size.height - (footerGrid.rows[end - 1].top + footerGrid.rows[end - 1].height);
            footer = table(footerGrid, p, QStringLiteral("Подвал"),
                           footerGrid.columnEdges.back() - footerGrid.columnEdges.front(),
                           footerGrid.columnEdges.front() - size.marginLeft, 0, false, {});
        }
        styles_ = &contentStyles_;
        // The header and footer are as high as their objects reach, fixed: the body keeps
        // the place the report gives it. A paragraph as small as can be closes each, as a
        // header may not end with a table.
        const auto part = [](const char *kind, double height) {
            return QByteArray("<style:") + kind + "-style><style:header-footer-properties svg:height=\"" +
                   odfMm(std::max(height, 0.5)) + "\" fo:margin-left=\"0mm\" fo:margin-right=\"0mm\"" +
                   " fo:margin-top=\"0mm\" fo:margin-bottom=\"0mm\"/></style:" + kind + "-style>";
        };
        const double top = header.isEmpty() ? size.marginTop : frame.headerTop;
        const double bottom = footer.isEmpty() ? std::min(size.marginBottom, 3.0) : frame.footerBottom;
        const QByteArray layoutKey = odfMm(size.width) + odfMm(size.height) + odfMm(size.marginLeft) +
                                     odfMm(size.marginRight) + odfMm(top) + odfMm(bottom) +
                                     (header.isEmpty() ? "-" : odfMm(frame.bodyTop - frame.headerTop)) +
                                     (footer.isEmpty() ? "-" : odfMm(size.height - bottom - frame.footerTop));
        QByteArray &layout = layoutNames_[layoutKey];
        if (layout.isEmpty()) {
            layout = "pm" + QByteArray::number(layoutNames_.size());
            layouts_ += "<style:page-layout style:name=\"" + layout +
                        "\"><style:page-layout-properties fo:page-width=\"" + odfMm(size.width) +
                        "\" fo:page-height=\"" + odfMm(size.height) + "\" style:print-orientation=\"" +
                        (size.landscape() ? "landscape" : "portrait") + "\" fo:margin-left=\"" +
                        odfMm(size.marginLeft) + "\" fo:margin-right=\"" + odfMm(size.marginRight) +
                        "\" fo:margin-top=\"" + odfMm(top) + "\" fo:margin-bottom=\"" + odfMm(bottom) + "\"/>" +
                        (header.isEmpty() ? QByteArray() : part("header", frame.bodyTop - frame.headerTop)) +
                        (footer.isEmpty() ? QByteArray() : part("footer", size.height - bottom - frame.footerTop)) +
                        "</style:page-layout>\n";
        }
        if (header.isEmpty())
            frame.bodyTop = size.marginTop;
        QByteArray parts;
        if (!header.isEmpty())
            parts += "<style:header>" + header + "<text:p text:style-name=\"HP\"/></style:header>";
        if (!footer.isEmpty())
            parts += "<style:footer>" + footer + "<text:p text:style-name=\"HP\"/></style:footer>";
        // The page's number in the texts becomes a page-number field: pages that differ in
        // nothing else share one page style (each page of the document is a page of the report).
        const QByteArray number = QByteArray::number(p + 1);
        QByteArray &name = masterNames_[layout + '|' + withPageNumber(parts, number, "#")];
        if (name.isEmpty()) {
            name = "Mp" + QByteArray::number(masterNames_.size());
            masters_ +=
                "<style:master-page style:name=\"" + name + "\" style:page-layout-name=\"" + layout + "\">" +
                withPageNumber(parts, number,
                               "<text:page-number text:select-page=\"current\">" + number + "</text:page-number>") +
                "</style:master-page>\n";
        }
        return name;
    }

    // `xml` with every whole `number` in its texts (not in its tags) replaced by `by`.
    static QByteArray withPageNumber(const QByteArray &xml, const QByteArray &number, const QByteArray &by)
    {
        QByteArray out;
        out.reserve(xml.size());
        bool inTag = false;
        for (qsizetype i = 0; i < xml.size();) {
            const char ch = xml[i];
            if (ch == '<' || ch == '>')
                inTag = ch == '<';
            const auto digit = [&xml](qsizetype at) {
                return at >= 0 && at < xml.size() && xml[at] >= '0' && xml[at] <= '9';
            };
            // Not a part of a longer number (nor of an entity such as &#160;).
            if (!inTag && xml.mid(i, number.size()) == number && !digit(i - 1) && !digit(i + number.size()) &&
                (i == 0 || xml[i - 1] != '#')) {
                out += by;
                i += number.size();
                continue;
            }
            out += ch;
            ++i;
        }
        return out;
    }

    QByteArray tableStyle(double width, double indent, double above, bool pageBreak, const QByteArray &master)
    {
        const QByteArray key = "t" + odfMm(width) + odfMm(indent) + odfMm(above) + (pageBreak ? "b" : "") + master;
        return named("Tb", key, [&](const QByteArray &name) {
            return "<style:style style:name=\"" + name + "\" style:family=\"table\"" +
                   (master.isEmpty() ? QByteArray() : " style:master-page-name=\"" + master + '"') +
                   "><style:table-properties"
                   " style:width=\"" +
                   odfMm(width) + "\" table:align=\"left\" fo:margin-left=\"" + odfMm(indent) + "\" fo:margin-top=\"" +
                   odfMm(above) + "\" fo:margin-bottom=\"0mm\"" + (pageBreak ? " fo:break-before=\"page\"" : "") +
                   "/></style:style>\n";
        });
    }

    QByteArray columnStyle(double width) { return odfColumnStyle(*styles_, "Tc", width); }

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
        out +=
            "<table:table-cell table:style-name=\"" + cellStyle + "\" office:value-type=\"string\"" + odfSpans(c) + '>';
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

    QByteArray picture(const TPreparedObject &o) { return pictures_.frame(o, "text:anchor-type=\"as-char\""); }

    const TOdtExport &filter_;
    TOdfPictures pictures_;
    TOdfStyles contentStyles_;
    TOdfStyles pageStyles_{"H"};                // the styles the headers and footers use, in styles.xml
    TOdfStyles *styles_ = &contentStyles_;      // where the styles of what is being written go
    QHash<QByteArray, QByteArray> layoutNames_; // a page layout's properties to its name
    QHash<QByteArray, QByteArray> masterNames_; // a master page's content to its name
    QByteArray layouts_, masters_;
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
    package.add("styles.xml", writer.pageStyles(report), "text/xml");
    package.close();
}
