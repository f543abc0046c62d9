#include "ReportLayout.h"

#include "EReportError.h"
#include "TDbDataSet.h"
#include "TReportDataSet.h"

namespace {

class Layout {
public:
    Layout(const TReportTemplate &templ, const TDataSetLookup &lookup) : templ_(templ)
    {
        context_.lookup = lookup;
        report_.page = templ.page;
        for (const auto &band : templ.bands)
            if (band.kind == TBandKind::PageFooter)
                footerHeight_ += band.height;
    }

    TPreparedReport run()
    {
        startPage();
        for (const auto &band : templ_.bands) {
            if (band.kind == TBandKind::PageHeader || band.kind == TBandKind::PageFooter)
                continue;
            if (band.kind == TBandKind::MasterData && !band.dataSet.isEmpty())
                repeat(band);
            else
                placeBody(band);
        }
        endPage();
        numberPages();
        return std::move(report_);
    }

private:
    void repeat(const TReportBand &band)
    {
        TReportDataSet *rds = context_.lookup ? context_.lookup(band.dataSet) : nullptr;
        if (!rds)
            throw EReportError(QString("Unknown dataset \"%1\" in a master-data band").arg(band.dataSet));
        TDbDataSet &ds = rds->OpenedDataSet();
        for (int row = 0; row < ds.RowCount(); ++row) {
            context_.currentRow[rds] = row;
            placeBody(band);
        }
    }

    void placeBody(const TReportBand &band)
    {
        const double limit = templ_.page.height - templ_.page.marginBottom - footerHeight_;
        // A band taller than the page goes on a page of its own rather than never.
        if (y_ + band.height > limit + 1e-6 && hasBody_) {
            endPage();
            startPage();
        }
        place(band);
        hasBody_ = true;
    }

    void startPage()
    {
        report_.pages.emplace_back();
        report_.pages.back().page = templ_.page;
        y_ = templ_.page.marginTop;
        hasBody_ = false;
        for (const auto &band : templ_.bands)
            if (band.kind == TBandKind::PageHeader)
                place(band);
    }

    void endPage()
    {
        y_ = templ_.page.height - templ_.page.marginBottom - footerHeight_;
        for (const auto &band : templ_.bands)
            if (band.kind == TBandKind::PageFooter)
                place(band);
    }

    void place(const TReportBand &band)
    {
        auto &items = report_.pages.back().objects;
        for (const auto &o : band.objects) {
            TExpandedText expanded = expandReportText(o.text, context_);
            TPreparedObject p;
            p.rect = o.rect.translated(templ_.page.marginLeft, y_);
            p.text = std::move(expanded.text);
            p.lines = p.text.split('\n');
            p.value = std::move(expanded.value);
            p.style = o.style;
            items.push_back(std::move(p));
        }
        y_ += band.height;
    }

    void numberPages()
    {
        const QString total = QString::number(report_.PageCount());
        for (int i = 0; i < report_.PageCount(); ++i)
            for (auto &item : report_.pages[i].objects)
                if (item.text.contains('[')) {
                    item.text.replace("[PAGE#]", QString::number(i + 1));
                    item.text.replace("[TOTALPAGES#]", total);
                }
    }

    const TReportTemplate &templ_;
    TExpressionContext context_;
    TPreparedReport report_;
    double footerHeight_ = 0;
    double y_ = 0;
    bool hasBody_ = false;
};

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

TPreparedReport layoutReport(const TReportTemplate &templ, const TDataSetLookup &lookup)
{
    return Layout(templ, lookup).run();
}

TReportTemplate tableTemplate(const QList<TReportDataSet *> &dataSets, const TReportPage &page)
{
    TReportTemplate t;
    t.page = page;
    for (TReportDataSet *rds : dataSets) {
        TDbDataSet &ds = rds->OpenedDataSet();
        const int fields = ds.FieldCount();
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
        const double width = page.contentWidth() / fields;
        for (int f = 0; f < fields; ++f) {
            header.objects.push_back(cell(f * width, width, ds.FieldName(f), true));
            rows.objects.push_back(cell(f * width, width, fieldExpression(rds->UserName(), ds.FieldName(f)), false));
        }
        t.bands.push_back(std::move(caption));
        t.bands.push_back(std::move(header));
        t.bands.push_back(std::move(rows));
    }
    return t;
}
