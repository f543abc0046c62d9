// The layout's time against the size of what it lays out, where a template or its data is
// large: one stretched text of N lines going on over pages, one word of N letters broken into
// lines, N bands each printed once under a page footer. Each should grow linearly (BigO: N).

#include "BenchMain.h"
#include "ReportLayout.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

TReportBand textBand(double height, const QString &text)
{
    TReportBand b;
    b.kind = TBandKind::MasterData;
    b.height = height;
    b.objects.push_back(reportText(QRectF(0, 0, 100, height), text));
    return b;
}

void run(benchmark::State &state, const TReportTemplate &templ)
{
    int pages = 0;
    for (auto _ : state) {
        const TPreparedReport report = layoutReport(templ, {});
        pages = report.PageCount();
        benchmark::DoNotOptimize(report);
    }
    state.counters["pages"] = pages;
    state.SetComplexityN(state.range(0));
}

// One band holding a stretched memo of the text, split over pages where it does not fit.
void runMemo(benchmark::State &state, const QString &text)
{
    TReportTemplate t;
    TReportBand memo = textBand(6, text);
    memo.allowSplit = true;
    memo.objects[0].stretch = true;
    t.bands = {memo};
    run(state, t);
}

void SplitTextLines(benchmark::State &state)
{
    QStringList lines;
    for (int i = 0; i < state.range(0); ++i)
        lines << QString("line %1 of the memo").arg(i);
    runMemo(state, lines.join('\n'));
}

void LongWordLetters(benchmark::State &state)
{
    QString word;
    while (word.size() < state.range(0))
        word += QString::number(word.size() % 9973) + "abcdef";
    runMemo(state, word.left(state.range(0)));
}

void Bands(benchmark::State &state)
{
    TReportTemplate t;
    TReportBand footer = textBand(7, "[Page#]");
    footer.kind = TBandKind::PageFooter;
    t.bands.push_back(footer);
    for (int i = 0; i < state.range(0); ++i)
        t.bands.push_back(textBand(5, QString::number(i)));
    run(state, t);
}

} // namespace

BENCHMARK(SplitTextLines)
    ->RangeMultiplier(4)
    ->Range(25000, 400000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(LongWordLetters)
    ->RangeMultiplier(4)
    ->Range(25000, 400000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(Bands)->RangeMultiplier(4)->Range(6250, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

int main(int argc, char **argv)
{
    return benchmain::run<QGuiApplication>(argc, argv);
}
