// Preparing a report: a master-detail form of 1,000 orders with their detail rows (up to
// 20,000), a stretched text in every detail row, groups of 100 orders with a sum in each group
// footer, a report total and a page footer with the page number. The rows are held in
// memory, so the figure is the layout's own. Counters: pages, pages per second, prepared
// objects, and the memory the prepared report holds (it should grow linearly).

#include "ReportLayout.h"
#include "TDbDataSet.h"
#include "TReportDataSet.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kOrders = 1000;

// The memory a prepared report holds: its objects and the characters of their texts.
double preparedKb(const TPreparedReport &report)
{
    double bytes = 0;
    for (const auto &page : report.pages) {
        bytes += double(page.objects.capacity() * sizeof(TPreparedObject));
        for (const auto &o : page.objects) {
            bytes += double(o.text.capacity()) * 2;
            for (const QString &line : o.lines)
                bytes += double(line.capacity()) * 2 + sizeof(QString);
        }
    }
    return bytes / 1024;
}

struct Data {
    TDbDataSet orders, lines;
    TReportDataSet ordersRds{"orders", &orders};
    TReportDataSet linesRds{"lines", &lines};

    explicit Data(int lineCount)
    {
        std::vector<QVariantList> orderRows, lineRows;
        for (int i = 1; i <= kOrders; ++i)
            orderRows.push_back({i, QString("Заказ %1").arg(i), (i - 1) / 100});
        const QString words = QString::fromUtf8("поставка материалов по договору согласно спецификации с доставкой ");
        for (int i = 0; i < lineCount; ++i) {
            const int order = 1 + i % kOrders;
            lineRows.push_back({order, QString("Позиция %1: ").arg(i) + words.repeated(1 + i % 4), 100.25 + i % 977});
        }
        // Detail rows come in the order of their master.
        std::stable_sort(lineRows.begin(), lineRows.end(),
                         [](const QVariantList &a, const QVariantList &b) { return a[0].toInt() < b[0].toInt(); });
        orders.OpenRows({"ID", "NAME", "GRP"}, orderRows);
        lines.OpenRows({"ORDER_ID", "NOTE", "AMOUNT"}, lineRows);
    }
};

TReportObject text(double left, double top, double width, double height, const QString &t)
{
    return reportText(QRectF(left, top, width, height), t);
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
    TReportObject amount = text(130, 0, 40, 5, "[lines.AMOUNT]");
    amount.format.kind = TFormatKind::Number;
    amount.format.decimals = 2;
    amount.style.alignment = Qt::AlignRight | Qt::AlignTop;
    detail.objects = {note, amount};
    TReportBand footer;
    footer.kind = TBandKind::GroupFooter;
    footer.height = 7;
    TReportObject sum = text(100, 0, 70, 7, "Итого по группе: [SUM(lines.AMOUNT, Lines)]");
    sum.format.kind = TFormatKind::Number;
    sum.format.decimals = 2;
    footer.objects = {sum};
    TReportBand summary;
    summary.kind = TBandKind::ReportSummary;
    summary.height = 8;
    summary.objects = {text(100, 0, 70, 8, "Всего: [SUM(lines.AMOUNT, Lines)]")};
    TReportBand pageFooter;
    pageFooter.kind = TBandKind::PageFooter;
    pageFooter.height = 6;
    pageFooter.objects = {text(0, 0, 190, 6, "Страница [Page#]")};
    t.bands = {group, master, detail, footer, summary, pageFooter};
    return t;
}

void PrepareMasterDetail(benchmark::State &state)
{
    const int lineCount = int(state.range(0));
    Data data(lineCount);
    const TReportTemplate templ = invoiceTemplate();
    const auto lookup = [&data](const QString &name) -> TReportDataSet * {
        return name.compare("orders", Qt::CaseInsensitive) == 0  ? &data.ordersRds
               : name.compare("lines", Qt::CaseInsensitive) == 0 ? &data.linesRds
                                                                 : nullptr;
    };
    layoutReport(templ, lookup); // fonts and caches warmed
    int pages = 0;
    std::size_t objects = 0;
    double memory = 0;
    for (auto _ : state) {
        TPreparedReport report = layoutReport(templ, lookup);
        memory = preparedKb(report);
        pages = report.PageCount();
        objects = 0;
        for (const auto &page : report.pages)
            objects += page.objects.size();
        benchmark::DoNotOptimize(report);
    }
    state.counters["pages"] = pages;
    state.counters["objects"] = double(objects);
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["prepared_kb"] = memory;
    state.SetComplexityN(lineCount);
}

} // namespace

BENCHMARK(PrepareMasterDetail)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
