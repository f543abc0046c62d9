/*
 * Writes the report as an OpenDocument spreadsheet with one table. A grid built from all pages
 * supplies the rows; each row's slots become cells, and the covered cells after a spanned one fill
 * the places it takes. OdsWriter collects automatic styles in TOdfStyles and picture frames in
 * shapes_ while it writes rows, so content.xml is put together only at the end. TOdsExport::Write
 * adds content.xml first, since writing it adds the picture parts, then styles.xml with the
 * "Report" master page that the table style names, then meta.xml, and finally closes the package.
 */
#include "ReportExport.h"
#include "ReportGrid.h"
#include "ReportOdf.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

// OpenDocument spreadsheet: the report on one sheet, as the Excel export lays it out.

namespace {

const QString kSheetName = QStringLiteral("Отчёт");
// One twip is 1/1440 inch, about 0.0176 mm.
constexpr double kTwip = 25.4 / 1440; // mm

class OdsWriter {
public:
    OdsWriter(const TOdsExport &filter, TOdfPackage &package) : filter_(filter), pictures_(package) {}

    QByteArray content(const TPreparedReport &report, TExportTicker &ticker)
    {
        // The filter decides whether empty lines and pictures are kept in the grid.
        const TReportGrid grid = buildReportGrid(report, {filter_.EmptyLines, filter_.ExportPictures});
        // The sheet prints on the report's paper (the master page of styles.xml).
        const QByteArray tableStyle = named("ta", "t", [](const QByteArray &name) {
            return "<style:style style:name=\"" + name +
                   "\" style:family=\"table\" style:master-page-name=\"Report\">"
                   "<style:table-properties table:display=\"true\"/></style:style>\n";
        });
        // One column element per grid column; columns of equal width share a style.
        QByteArray columns;
        for (int c = 0; c < grid.columnCount(); ++c)
            columns += "<table:table-column table:style-name=\"" + columnStyle(grid.columnWidth(c)) + "\"/>\n";
        QByteArray table;
        double sheetHeight = 0; // mm from the sheet's top to the row being written
        for (int p = 0; p < report.PageCount(); ++p) {
            ticker.page(p);
            // The page's rows form the half-open range [first, end), and rowSlots is indexed from
            // first.
            const auto [first, end] = pageRows(grid, p);
            const auto rowSlots = pageSlots(grid, p);
            for (int r = first; r < end; ++r) {
                // With page breaks on, a break goes before the first row of every page except the
                // first.
                const bool pageBreak = filter_.PageBreaks && p > 0 && r == first;
                // rowTop_ is set before the row's height is added, so a picture in this row is
                // placed at its top: with rows of 5 and 7 mm, the second row's top is 5 mm.
                rowTop_ = sheetHeight;
                sheetHeight += grid.rows[r].height;
                table += "<table:table-row table:style-name=\"" + rowStyle(grid.rows[r].height, pageBreak) + "\">";
                for (const TGridSlot &slot : rowSlots[r - first])
                    cell(table, grid, r, slot);
                table += "</table:table-row>\n";
            }
        }
        ticker.page(report.PageCount());
        // An empty report still gets one row holding one empty cell.
        if (grid.rows.empty())
            table += "<table:table-row><table:table-cell/></table:table-row>\n";
        // The shapes can go in only now, because they collect while the rows are written; they
        // come before the column definitions.
        table = "<table:table table:name=\"" + odfText(kSheetName) + "\" table:style-name=\"" + tableStyle + "\">\n" +
                (shapes_.isEmpty() ? QByteArray() : "<table:shapes>" + shapes_ + "</table:shapes>\n") + columns +
                table + "</table:table>\n";
        // The styles are read after every row is written, so each style a cell names is already in
        // them.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content" + odfNamespaces() +
               ">\n<office:automatic-styles>\n" + styles_.xml() +
               "</office:automatic-styles>\n"
               "<office:body><office:spreadsheet>\n" +
               table +
               "</office:spreadsheet></office:body>\n"
               "</office:document-content>\n";
    }

private:
    QByteArray columnStyle(double width) { return odfColumnStyle(styles_, "co", width); }

    QByteArray rowStyle(double height, bool pageBreak)
    {
        // The break is part of the key, so rows of equal height with and without a break get
        // different styles, e.g. "r5.00mm" and "r5.00mmb".
        return named("ro", "r" + odfMm(height) + (pageBreak ? "b" : ""), [&](const QByteArray &name) {
            return "<style:style style:name=\"" + name +
                   "\" style:family=\"table-row\">"
                   "<style:table-row-properties style:row-height=\"" +
                   odfMm(height) + "\" style:use-optimal-row-height=\"false\"" +
                   (pageBreak ? " fo:break-before=\"page\"" : "") + "/></style:style>\n";
        });
    }

    QByteArray cellStyle(const TPreparedObject &o, const TReportFrame &frame, const QColor &fill, TCellType type)
    {
        QByteArray dataStyle;
        if (type == TCellType::Number) {
            // Number formats are shared by their decimals and grouping: two decimals with grouping
            // give the key "n2t".
            const QByteArray key = "n" + QByteArray::number(decimalsOf(o)) + (o.format.thousands ? "t" : "");
            dataStyle = named("N", key, [&](const QByteArray &name) { return odfNumberStyle(name, o) + '\n'; });
        } else if (type == TCellType::Date || type == TCellType::DateTime) {
            dataStyle = named("D", "d" + datePatternOf(o).toUtf8(),
                              [&](const QByteArray &name) { return odfDateStyle(name, o) + '\n'; });
        }
        // Without the background option the fill is dropped, and the cell's frame and text still
        // apply.
        const QByteArray properties =
            odfCellBoxProperties(&o, frame, filter_.Background ? fill : QColor(), true) + odfTextProperties(o);
        // The key joins the data style name and all the properties, so cells that look the same
        // and share a format share one style.
        return named("ce", "s" + dataStyle + properties, [&](const QByteArray &name) {
            return "<style:style style:name=\"" + name + "\" style:family=\"table-cell\"" +
                   (dataStyle.isEmpty() ? QByteArray() : " style:data-style-name=\"" + dataStyle + '"') + '>' +
                   properties + "</style:style>\n";
        });
    }

    template <class Make> QByteArray named(const char *prefix, const QByteArray &key, Make make)
    {
        return styles_.name(prefix, key, make);
    }

    // A gap's cells one by one when lines or a fill lie on it, each with its own sides.
    bool borderedGap(QByteArray &out, const TReportGrid &grid, int row, const TGridSlot &slot)
    {
        // Writes one bordered cell per column and returns true only when it wrote any; otherwise
        // the caller writes a plain gap.
        const std::vector<QByteArray> boxes = odfGapBoxes(grid, row, slot, filter_.Background);
        for (const QByteArray &box : boxes)
            out += "<table:table-cell table:style-name=\"" +
                   named("ce", "s" + box,
                         [&](const QByteArray &name) {
                             return "<style:style style:name=\"" + name + "\" style:family=\"table-cell\">" + box +
                                    "</style:style>\n";
                         }) +
                   "\"/>";
        return !boxes.empty();
    }

    void cell(QByteArray &out, const TReportGrid &grid, int row, const TGridSlot &slot)
    {
        // A gap with lines or a fill is written by borderedGap. Any other gap becomes empty cells,
        // repeated across its span: a span of 3 gives number-columns-repeated="3".
        if (!slot.cell && borderedGap(out, grid, row, slot))
            return;
        if (!slot.cell) {
            out += slot.columnSpan > 1 ? "<table:table-cell table:number-columns-repeated=\"" +
                                             QByteArray::number(slot.columnSpan) + "\"/>"
                                       : QByteArray("<table:table-cell/>");
            return;
        }
        // A slot that continues a cell from an earlier row writes only covered cells for its
        // columns.
        if (slot.continued) {
            odfCovered(out, slot.columnSpan);
            return;
        }
        const TGridCell &c = *slot.cell;
        const TPreparedObject &o = *c.object;
        // When the text shown differs from the object's own text, or everything is exported as
        // text, the cell is text, so the value stored matches what is displayed.
        const TCellType type = filter_.AsText || c.text != o.text ? TCellType::Text : cellType(o);
        out += "<table:table-cell table:style-name=\"" +
               cellStyle(o, slotFrame(grid, row, slot), slotFill(grid, row, slot), type) + '"';
        switch (type) {
        case TCellType::Number:
            // 17 significant digits write a double back exactly.
            out +=
                " office:value-type=\"float\" office:value=\"" + QByteArray::number(o.value.toDouble(), 'g', 17) + '"';
            break;
        case TCellType::Date:
            out += " office:value-type=\"date\" office:date-value=\"" +
                   o.value.toDate().toString(Qt::ISODate).toLatin1() + '"';
            break;
        case TCellType::DateTime:
            out += " office:value-type=\"date\" office:date-value=\"" +
                   o.value.toDateTime().toString("yyyy-MM-ddTHH:mm:ss").toLatin1() + '"';
            break;
        case TCellType::Text:
            // Empty text gets no value type, so the cell stays blank.
            if (!c.text.isEmpty())
                out += " office:value-type=\"string\"";
            break;
        }
        out += odfSpans(c) + '>';
        if (o.kind == TPreparedKind::Picture || o.kind == TPreparedKind::Drawing) {
            // The sheet's drawings stand on it where the object's cell begins, measured from the
            // sheet's corner; the cell keeps its place in the table.
            const double left = grid.columnEdges[size_t(c.column)] - grid.columnEdges.front();
            // Calc measures each column in whole twips, up to one short of the millimetres given:
            // a drawing that reached past the last column's edge would print on sheets of its own.
            const double room = grid.columnEdges.back() - grid.columnEdges.front() - grid.columnCount() * kTwip - left;
            // If the columns span 150 mm over 3 columns and a picture starts 50 mm in, room is 150
            // − 3×0.0176 − 50 ≈ 99.95 mm, so a 120 mm wide picture is narrowed to that width while
            // its height stays.
            const QSizeF size(std::min(o.rect.width(), room), o.rect.height());
            // The z-index rises with each picture, so later drawings lie above earlier ones; it
            // rises even when the frame is empty and nothing is added.
            shapes_ += pictures_.frame(o,
                                       "draw:z-index=\"" + QByteArray::number(zIndex_++) + "\" svg:x=\"" + odfMm(left) +
                                           "\" svg:y=\"" + odfMm(rowTop_) + '"',
                                       size);
        } else {
            // Each line becomes its own paragraph; empty text, which would split into one empty
            // line, writes none.
            for (const QString &line : c.text.split('\n'))
                if (!c.text.isEmpty())
                    out += "<text:p>" + odfText(line) + "</text:p>";
        }
        out += "</table:table-cell>";
        // The columns a cell spans beyond its first become covered cells; a span of 1 writes none.
        odfCovered(out, c.columnSpan - 1);
    }

    // The writer keeps a reference to the filter, which must outlive it.
    const TOdsExport &filter_;
    TOdfPictures pictures_;
    double rowTop_ = 0; // mm from the sheet's top to the row being written
    QByteArray shapes_; // the pictures' frames, placed on the sheet
    int zIndex_ = 0;
    // No name prefix: every style here belongs to content.xml.
    TOdfStyles styles_;
};

} // namespace

std::vector<TExportOption> TOdsExport::Options()
{
    return {TExportOption::of("Разрывы страниц", PageBreaks), TExportOption::of("Пустые строки", EmptyLines),
            TExportOption::of("Рисунки", ExportPictures), TExportOption::of("Фон", Background),
            TExportOption::of("Всё как текст", AsText)};
}

void TOdsExport::Write(const TPreparedReport &report, const QStringList &files, TExportTicker &ticker)
{
    // The package is written to the first file name only, and any existing file is replaced.
    TOdfPackage package(files.first(), "application/vnd.oasis.opendocument.spreadsheet");
    package.add("content.xml", OdsWriter(*this, package).content(report, ticker), "text/xml");
    // The paper comes from the first prepared page, or from the report's page settings when there
    // are no pages.
    const TReportPage &page = report.pages.empty() ? report.page : report.pages.front().page;
    package.add("styles.xml", odfPageStyles(page, "Report", page.marginBottom), "text/xml");
    package.add("meta.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta" + odfNamespaces() +
                    "><office:meta><meta:generator>Solvarn</meta:generator></office:meta></office:document-meta>\n",
                "text/xml");
    package.close();
}
