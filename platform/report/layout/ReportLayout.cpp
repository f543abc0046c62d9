/*
 * Prepares a report by running a layout pass and, when that pass asks for it, a second one that is
 * given the first pass's page count and totals. It also builds a plain table template from
 * datasets. For each dataset that has fields, the template gets three bands: a caption with the
 * dataset's user name, a header row of field names, and a data band of one framed cell per field.
 * Column widths come from measured text and are then scaled so the table fills the page's content
 * width.
 */
#include "ReportLayout.h"

#include "LayoutEngine.h"
#include "ReportFormat.h"
#include "TDbDataSet.h"
#include "TReportDataSet.h"

#include <algorithm>

namespace {

// Makes a framed 8-point cell 6 mm high at the band's top; header cells are bold and centred. The
// width measuring below also calls it with zero size, just to read these fonts.
TReportText cell(double left, double width, const QString &text, bool header)
{
    TReportText o;
    o.rect = QRectF(left, 0, width, 6);
    o.text = text;
    o.style.font.size = 8;
    o.style.font.bold = header;
    o.style.frame.setAll(true);
    if (header)
        o.style.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    return o;
}

} // namespace

TPreparedReport layoutReport(const TReportTemplate &templ, const TDataSetLookup &lookup, const TLayoutOptions &options)
{
    // A second pass when a text needs the page count or a total printed ahead of its rows.
    layoutdetail::Layout first(templ, lookup, 0, nullptr, options);
    TPreparedReport report = first.run();
    if (!first.needsSecondPass())
        return report;
    // The totals and page count are copied out before the report is reset, because the reset frees
    // the first pass's pages.
    const std::vector<std::vector<QVariant>> totals = first.totals();
    const int pages = report.PageCount();
    report = {}; // the first pass's pages go before the second's are made
    return layoutdetail::Layout(templ, lookup, pages, &totals, options).run();
}

TReportTemplate tableTemplate(const QList<TReportDataSet *> &dataSets, const TReportPage &page)
{
    TReportTemplate t;
    t.page = page;
    for (TReportDataSet *rds : dataSets) {
        TDbDataSet &ds = rds->OpenedDataSet();
        const int fields = ds.FieldCount();
        // A dataset with no fields adds no bands at all.
        if (fields == 0)
            continue;
        TReportBand caption;
        caption.height = 8;
        TReportText name;
        name.rect = QRectF(0, 1, page.contentWidth(), 6);
        name.text = rds->UserName();
        name.style.font.bold = true;
        name.style.font.size = 11;
        caption.objects.push_back(name);

        TReportBand header, rows;
        header.height = rows.height = 6;
        rows.dataSet = rds->UserName();
        // Each column as wide as its name and the values of the first rows need (a long text
        // at most a third of the page), the whole table as wide as the page.
        std::vector<double> widths;
        double total = 0;
        const TReportFont headerFont = cell(0, 0, {}, true).style.font;
        const TReportFont rowFont = cell(0, 0, {}, false).style.font;
        // At most the first 500 rows are measured, so widths of a large dataset rest on that
        // sample.
        const int sample = std::min(ds.RowCount(), 500);
        for (int f = 0; f < fields; ++f) {
            const TDbFieldInfo &info = ds.Fields(f).Info();
            const bool integer =
                info.sqlType == DbSqlType::Long || info.sqlType == DbSqlType::Short || info.sqlType == DbSqlType::Int64;
            // A negative field scale is passed on as its magnitude; integer types get 0 and other
            // types get -1.
            const int scale = info.scale < 0 ? -info.scale : integer ? 0 : -1;
            double w = reportTextWidth(ds.FieldName(f), headerFont);
            for (int r = 0; r < sample; ++r)
                w = std::max(w, reportTextWidth(formatReportValue(ds.Value(r, f), TDisplayFormat(), scale), rowFont));
            // The upper bound is never below 8, so the clamp's range stays valid on a narrow page.
            // With a content width of 180 mm, each column ends up between 8 and 60 mm.
            w = std::clamp(w + 2 * kTextPadding + 1, 8.0, std::max(8.0, page.contentWidth() / 3));
            widths.push_back(w);
            total += w;
        }
        double left = 0;
        for (int f = 0; f < fields; ++f) {
            // Widths are scaled to fill the content width. For example, measured widths of 20 and
            // 40 on a 180 mm page become 60 and 120. The total is at least 8 per column, so it is
            // never zero.
            const double width = widths[std::size_t(f)] * page.contentWidth() / total;
            const int type = ds.Fields(f).Info().sqlType;
            const bool number = type == DbSqlType::Short || type == DbSqlType::Long || type == DbSqlType::Int64 ||
                                type == DbSqlType::Float || type == DbSqlType::Double;
            header.objects.push_back(cell(left, width, ds.FieldName(f), true));
            TReportText value = cell(left, width, fieldExpression(rds->UserName(), ds.FieldName(f)), false);
            if (number)
                value.style.alignment = Qt::AlignRight | Qt::AlignVCenter;
            rows.objects.push_back(value);
            left += width;
        }
        // Stretching lets long values wrap and makes the row grow in height instead of cutting the
        // text.
        for (auto *band : {&header, &rows})
            for (TReportText &o : band->objects)
                o.stretch = true;
        t.bands.push_back(std::move(caption));
        t.bands.push_back(std::move(header));
        t.bands.push_back(std::move(rows));
    }
    return t;
}
