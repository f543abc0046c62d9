// Each export of a report of 20,000 rows, against the time the engine takes to prepare the
// same report from a template over a dataset held in memory (the prepare is measured here
// too). The "vs_prepare" counter of an export is its time over the prepare's: PDF and
// Excel should stay within 3.

#include "BenchMain.h"
#include "ReportExport.h"
#include "TReport.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kRows = 20000;

// Builds one framed table cell, 5 units tall at top 0 of its band, in 8-point text. The caller's
// horizontal alignment is OR'ed with vertical centring, so every cell centres vertically.
TReportObject cell(double left, double width, const QString &text, Qt::Alignment alignment = Qt::AlignLeft)
{
    TReportObject o = reportText(QRectF(left, 0, width, 5), text);
    o.style.font.size = 8;
    o.style.alignment = alignment | Qt::AlignVCenter;
    o.style.frame.setAll(true);
    return o;
}

struct Fixture {
    Fixture()
    {
        std::vector<QVariantList> rows;
        rows.reserve(kRows);
        // Builds rows i = 1..20000 with a zero-padded name such as "Товар-00007", which holds «»,
        // & and < for the exporters to carry. Each row also has a day 2024-01-01 + i%366, a
        // quantity from 1 to 7 and a price (i*37 % 5000)/4 + 1000.25; for i = 200 that is 2400/4 +
        // 1000.25 = 1600.25.
        for (int i = 1; i <= kRows; ++i)
            rows.push_back({i, QString("Товар-%1 «болт» & <шайба>").arg(i, 5, 10, QChar('0')),
                            QDate(2024, 1, 1).addDays(i % 366), i % 7 + 1, (i * 37 % 5000) / 4.0 + 1000.25});
        lines.OpenRows({"N", "GOODS", "DAY", "QTY", "PRICE"}, rows);
        // The data set is enabled on this report only, and the global list is switched off, so
        // "lines" resolves to this set.
        report.EnabledDataSets().Add(&dataSet);
        report.EngineOptions.UseGlobalDataSetList = false;

        TReportTemplate &t = report.Template();
        TReportBand title;
        title.kind = TBandKind::PageHeader;
        title.height = 12;
        TReportObject caption = reportText(QRectF(0, 0, 190, 8), "Реестр строк");
        caption.style.font.bold = true;
        caption.style.font.size = 12;
        title.objects.push_back(caption);
        t.bands.push_back(title);

        TReportBand data;
        data.kind = TBandKind::MasterData;
        data.dataSet = "lines";
        data.height = 5;
        // The five columns sit side by side at 0, 12, 100, 125 and 140 and end at 165.
        data.objects = {cell(0, 12, "[lines.\"N\"]", Qt::AlignRight), cell(12, 88, "[lines.\"GOODS\"]"),
                        cell(100, 25, "[lines.\"DAY\"]", Qt::AlignHCenter),
                        cell(125, 15, "[lines.\"QTY\"]", Qt::AlignRight),
                        cell(140, 25, "[lines.\"PRICE\"]", Qt::AlignRight)};
        // back() is the PRICE cell, because it is listed last; moving it changes which column gets
        // two decimals.
        data.objects.back().format.kind = TFormatKind::Number;
        data.objects.back().format.decimals = 2;
        t.bands.push_back(data);

        TReportBand footer;
        footer.kind = TBandKind::PageFooter;
        footer.height = 8;
        footer.objects.push_back(reportText(QRectF(0, 2, 190, 5), "Страница [Page#] из [TotalPages#]"));
        t.bands.push_back(footer);

        // BENCH_KEEP_FILES=1 keeps the exported files to look at (the folder is printed).
        if (!qEnvironmentVariableIsEmpty("BENCH_KEEP_FILES")) {
            dir.setAutoRemove(false);
            fprintf(stderr, "files in %s\n", qPrintable(dir.path()));
        }
        // The prepare time the exports are compared with: the best of three.
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer timer;
            timer.start();
            report.PrepareReport();
            const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            // The first pass seeds the value, since the initial 0 would otherwise win every min.
            prepareSeconds = i == 0 ? seconds : std::min(prepareSeconds, seconds);
        }
    }

    TDbDataSet lines;
    TReportDataSet dataSet{"lines", &lines};
    TReport report;
    double prepareSeconds = 0;
    // Each export writes here, and the folder is removed on destruction unless BENCH_KEEP_FILES
    // turned that off.
    QTemporaryDir dir;
};

// The static is built on the first call, inside a benchmark after main has started. The three
// prepares therefore run once, and every export works on the prepared report they leave.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_Prepare(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        f.report.PrepareReport();
    // Counters are read after the loop from the last prepare.
    state.counters["pages"] = f.report.PreparedReport().PageCount();
    state.counters["rows"] = kRows;
}

// Filter must offer ShowDialog, OverwritePrompt, ShowProgress, FileName, DefaultExt and Export.
// Each iteration overwrites the same file.
template <class Filter> void BM_Export(benchmark::State &state)
{
    Fixture &f = fixture();
    const TPreparedReport &prepared = f.report.PreparedReport();
    Filter filter;
    filter.ShowDialog = false;
    filter.OverwritePrompt = false;
    filter.ShowProgress = false;
    filter.FileName = f.dir.filePath("report." + filter.DefaultExt());
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!filter.Export(prepared))
            state.SkipWithError("export did not complete");
        seconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
    }
    state.counters["pages"] = prepared.PageCount();
    // The mean seconds of one export over the best prepare; 1.5 s over 3 iterations against a 0.2
    // s prepare gives 0.5 / 0.2 = 2.5.
    state.counters["vs_prepare"] = seconds / static_cast<double>(state.iterations()) / f.prepareSeconds;
}

} // namespace

BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond)->Iterations(3);
// PDF and Excel get three iterations, the limited pair; the other formats run once.
BENCHMARK_TEMPLATE(BM_Export, TPdfExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(BM_Export, TXlsExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(BM_Export, TRtfExport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_Export, TOdsExport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_Export, TOdtExport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_Export, THtmlExport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_Export, TJpegExport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_Export, TPngExport)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return benchmain::run<QApplication>(argc, argv);
}
