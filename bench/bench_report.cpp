// Preparing a report: a master-detail form of 1,000 orders with their detail rows (20,000 and
// 100,000), a stretched text in every detail row, two group levels (groups of 100 orders and
// of 10 within them) with a sum in each group footer, a report total and a page footer with
// the page's sum and its number. The rows are held in memory, so the figure is the layout's
// own.
//
// PrepareMasterDetail: preparing alone, the done pages kept within the memory limit of the
// print windows (100 MB) and within a small one (4 MB) that the larger reports pass.
// Counters: pages, ms_per_page, peak_mb (the process's peak growth while preparing: the rows
// are loaded before), kept_mb (the done pages held in memory), spooled (pages in the file),
// bytes_per_object (kept bytes over prepared objects, when nothing went to the file).
//
// PrepareAndPdf: preparing within a limit (the print windows', a small one) and writing the
// PDF, against plain QPainter drawing the same strings (each laid-out line of each text at
// its place, in its font, and the framed objects' rectangles) on a PDF writer of the same
// resolution. vs_plain is the engine's time per page over the plain painter's (to stay
// within 1.3).

#include "BenchMain.h"
#include "BenchMemory.h"
#include "ReportExport.h"
#include "ReportLayout.h"
#include "ReportPainter.h"
#include "TDbDataSet.h"
#include "TReportDataSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kOrders = 1000;

struct Data {
    TDbDataSet orders, lines;
    TReportDataSet ordersRds{"orders", &orders};
    TReportDataSet linesRds{"lines", &lines};

    explicit Data(int lineCount)
    {
        std::vector<QVariantList> orderRows, lineRows;
        for (int i = 1; i <= kOrders; ++i)
            orderRows.push_back({i, QString("Заказ %1").arg(i), (i - 1) / 100, (i - 1) / 10});
        const QString words = QString::fromUtf8("поставка материалов по договору согласно спецификации с доставкой ");
        for (int i = 0; i < lineCount; ++i) {
            const int order = 1 + i % kOrders;
            lineRows.push_back({order, QString("Позиция %1: ").arg(i) + words.repeated(1 + i % 4), 100.25 + i % 977});
        }
        // Detail rows come in the order of their master.
        std::stable_sort(lineRows.begin(), lineRows.end(),
                         [](const QVariantList &a, const QVariantList &b) { return a[0].toInt() < b[0].toInt(); });
        orders.OpenRows({"ID", "NAME", "GRP", "SUB"}, orderRows);
        lines.OpenRows({"ORDER_ID", "NOTE", "AMOUNT"}, lineRows);
    }
};

TReportObject text(double left, double top, double width, double height, const QString &t)
{
    return reportText(QRectF(left, top, width, height), t);
}

// A text printing a number with two decimals.
TReportObject amountText(double left, double top, double width, double height, const QString &t)
{
    TReportObject o = text(left, top, width, height, t);
    o.format.kind = TFormatKind::Number;
    o.format.decimals = 2;
    return o;
}

TReportTemplate invoiceTemplate()
{
    TReportTemplate t;
    TReportBand group;
    group.kind = TBandKind::GroupHeader;
    group.height = 8;
    group.condition = "[orders.GRP]";
    group.keepWithNext = true;
    group.objects = {text(0, 0, 190, 8, "Группа [orders.GRP]")};
    TReportBand sub;
    sub.kind = TBandKind::GroupHeader;
    sub.height = 7;
    sub.condition = "[orders.SUB]";
    sub.objects = {text(10, 0, 180, 7, "Подгруппа [orders.SUB]")};
    TReportBand master;
    master.kind = TBandKind::MasterData;
    master.name = "Orders";
    master.dataSet = "orders";
    master.height = 7;
    master.objects = {text(0, 0, 100, 7, "[orders.NAME]")};
    TReportBand detail;
    detail.kind = TBandKind::DetailData;
    detail.name = "Lines";
    detail.parent = "Orders";
    detail.dataSet = "lines";
    detail.links = {{"ORDER_ID", "ID"}};
    detail.height = 5;
    TReportObject note = text(10, 0, 120, 5, "[Line#]. [lines.NOTE]");
    note.stretch = true;
    note.style.frame.setAll(true);
    TReportObject amount = amountText(130, 0, 40, 5, "[lines.AMOUNT]");
    amount.style.alignment = Qt::AlignRight | Qt::AlignTop;
    detail.objects = {note, amount};
    TReportBand subFooter;
    subFooter.kind = TBandKind::GroupFooter;
    subFooter.height = 7;
    subFooter.objects = {amountText(100, 0, 70, 7, "Итого по подгруппе: [SUM(lines.AMOUNT, Lines)]")};
    TReportBand footer;
    footer.kind = TBandKind::GroupFooter;
    footer.height = 7;
    footer.objects = {amountText(100, 0, 70, 7, "Итого по группе: [SUM(lines.AMOUNT, Lines)]")};
    TReportBand summary;
    summary.kind = TBandKind::ReportSummary;
    summary.height = 8;
    summary.objects = {text(100, 0, 70, 8, "Всего: [SUM(lines.AMOUNT, Lines)]")};
    TReportBand pageFooter;
    pageFooter.kind = TBandKind::PageFooter;
    pageFooter.height = 6;
    pageFooter.objects = {text(0, 0, 90, 6, "Страница [Page#]"),
                          amountText(100, 0, 70, 6, "На странице: [SUM(lines.AMOUNT, Lines)]")};
    t.bands = {group, sub, master, detail, subFooter, footer, summary, pageFooter};
    return t;
}

TDataSetLookup lookupOf(Data &data)
{
    return [&data](const QString &name) -> TReportDataSet * {
        return name.compare("orders", Qt::CaseInsensitive) == 0  ? &data.ordersRds
               : name.compare("lines", Qt::CaseInsensitive) == 0 ? &data.linesRds
                                                                 : nullptr;
    };
}

constexpr qint64 kMb = 1024 * 1024;
// What the print windows set (EngineOptions.MaxMemSize).
constexpr qint64 kPrintWindowsLimit = 100 * kMb;

double peakGrowthMb(qint64 baseKb)
{
    return double(benchmem::residentKb("VmHWM:") - baseKb) / 1024;
}

// The invoice report over as many lines as the benchmark's first argument says, laid out
// within a memory limit of as many megabytes as its second.
struct InvoiceRun {
    Data data;
    TReportTemplate templ = invoiceTemplate();
    TDataSetLookup lookup = lookupOf(data);
    TLayoutOptions options;

    explicit InvoiceRun(const benchmark::State &state) : data(int(state.range(0)))
    {
        options.memoryLimit = state.range(1) * kMb;
    }
    TPreparedReport layOut() const { return layoutReport(templ, lookup, options); }
};

void PrepareMasterDetail(benchmark::State &state)
{
    const InvoiceRun invoices(state);
    invoices.layOut(); // fonts and caches warmed
    int pages = 0, spooled = 0;
    double seconds = 0, peak = 0, kept = 0;
    for (auto _ : state) {
        benchmem::resetPeak();
        const qint64 base = benchmem::residentKb("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        TPreparedReport report = invoices.layOut();
        seconds += double(timer.nsecsElapsed()) / 1e9;
        peak = std::max(peak, peakGrowthMb(base));
        pages = report.PageCount();
        spooled = report.pages.spooledPages();
        kept = double(report.pages.memoryUsed()) / double(kMb);
        if (spooled == 0) {
            // What a prepared object costs as kept, its texts included.
            std::size_t objects = 0;
            for (const TPreparedPage &page : report.pages)
                objects += page.objects.size();
            state.counters["bytes_per_object"] = double(report.pages.memoryUsed()) / double(objects);
        }
        benchmark::DoNotOptimize(report);
    }
    state.counters["pages"] = pages;
    state.counters["ms_per_page"] = seconds * 1000 / double(state.iterations()) / pages;
    state.counters["peak_mb"] = peak;
    state.counters["kept_mb"] = kept;
    state.counters["spooled"] = spooled;
}

// Plain QPainter: the same strings at the same places in the same fonts, and the framed
// objects' rectangles, nothing else.
void paintPlain(QPdfWriter &writer, const TPreparedReport &report)
{
    QPainter painter(&writer);
    const double dpm = writer.resolution() / 25.4;
    const double scale = dpm / (writer.logicalDpiY() / 25.4);
    TReportFont current;
    QFont font = reportQFont(current);
    font.setPointSizeF(font.pointSizeF() * scale);
    painter.setFont(font);
    for (std::size_t p = 0; p < report.pages.size(); ++p) {
        if (p > 0)
            writer.newPage();
        for (const TPreparedObject &o : report.pages[p].objects) {
            const QRectF r(o.rect.left() * dpm, o.rect.top() * dpm, o.rect.width() * dpm, o.rect.height() * dpm);
            if (o.style.frame.any())
                painter.drawRect(r);
            if (o.lines.isEmpty())
                continue;
            if (!(o.style.font == current)) {
                current = o.style.font;
                font = reportQFont(current);
                font.setPointSizeF(font.pointSizeF() * scale);
                painter.setFont(font);
            }
            double y = r.top() + kTextPadding * dpm;
            for (const QString &line : o.lines) {
                painter.drawText(QRectF(r.left() + kTextPadding * dpm, y, r.width(), o.lineHeight * dpm),
                                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, line);
                y += o.lineHeight * dpm;
            }
        }
    }
}

void PrepareAndPdf(benchmark::State &state)
{
    const InvoiceRun invoices(state);
    QTemporaryDir dir;
    TPdfExport pdf;
    pdf.ShowDialog = false;
    pdf.ShowProgress = false;
    pdf.OverwritePrompt = false;
    pdf.FileName = dir.filePath("engine.pdf");
    int pages = 0;
    // The best of the iterations of each: the machine's other work shows less in them.
    double engine = 1e9, plain = 1e9, peak = 0;
    for (auto _ : state) {
        benchmem::resetPeak();
        const qint64 base = benchmem::residentKb("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        {
            const TPreparedReport report = invoices.layOut();
            if (!pdf.Export(report))
                state.SkipWithError("the export did not complete");
            pages = report.PageCount();
            engine = std::min(engine, double(timer.nsecsElapsed()) / 1e9);
            peak = std::max(peak, peakGrowthMb(base));
            // The plain painter draws the strings the engine laid out.
            timer.start();
            QPdfWriter writer(dir.filePath("plain.pdf"));
            writer.setResolution(600);
            writer.setPageLayout(reportPageLayout(report.page));
            paintPlain(writer, report);
            plain = std::min(plain, double(timer.nsecsElapsed()) / 1e9);
        }
    }
    state.counters["pages"] = pages;
    state.counters["ms_per_page"] = engine * 1000 / pages;
    state.counters["plain_ms_per_page"] = plain * 1000 / pages;
    state.counters["vs_plain"] = engine / plain;
    state.counters["peak_mb"] = peak;
}

} // namespace

BENCHMARK(PrepareMasterDetail)
    ->Args({20000, 100})
    ->Args({100000, 100})
    ->Args({20000, 4})
    ->Args({100000, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(PrepareAndPdf)
    ->Args({20000, 100})
    ->Args({100000, 100})
    ->Args({100000, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    return benchmain::run<QApplication>(argc, argv);
}
