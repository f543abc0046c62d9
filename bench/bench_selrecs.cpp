// The marking component over 5,000 records against the local server: marking all of them
// with the one prepared upsert (committed every 500 records) against toggling every record
// with a statement of its own, and a repaint of the grid that asks for each painted row
// whether it is among 1,000 marks.

#include "BenchMain.h"
#include "DbTestSupport.h"
#include "TDataGrid.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"
#include "TSelectedRecord.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Used twice: as the upper bound of the execute block that fills the table, and as the item count
// each marking iteration reports.
constexpr int rowCount = 5000;

// The constructor builds the table with keys 1 to 5000, each named 'Name ' followed by its key,
// and commits it. It then opens the dataset in key order and attaches it to a two-column grid and
// to the marking component keyed by field_key. Every cell the grid paints passes its parameters to
// PaintMarkedRow. Showing the form and processing events lets the first paint happen before any
// timing starts.
struct Fixture {
    Fixture()
    {
        fresh.exec(QStringLiteral("create table mark_rows (field_key integer not null primary key, name varchar(60));\n"
                                  "set term ^;\n"
                                  "execute block as declare i integer = 1; begin\n"
                                  "  while (i <= %1) do begin\n"
                                  "    insert into mark_rows values (:i, 'Name ' || :i);\n"
                                  "    i = i + 1;\n"
                                  "  end\n"
                                  "end^\n"
                                  "set term ;^\n"
                                  "commit;\n")
                       .arg(rowCount));
        data.SetDatabase(&db);
        data.SetSelectSQL({"select field_key, name from mark_rows order by field_key"});
        data.Open();
        form.setObjectName("FrmBench");
        form.resize(700, 900);
        grid = new TDataGrid(&form);
        grid->resize(700, 900);
        grid->SetColumnList("field_key | Key | 80\nname | Name | 300");
        grid->SetDataSet(&data);
        marks = new TSelectedRecord(&form, grid, "field_key", "name", 255);
        marks->SetShowSelCnt(false);
        QObject::connect(grid, &TDataGrid::OnGetCellParams,
                         [this](TGridColumn *, TGridCellParams &p) { marks->PaintMarkedRow(p); });
        form.show();
        QApplication::processEvents();
    }
    // The grid is detached from the dataset first; members then go in reverse order: form with its
    // child grid, data, connection, fresh.
    ~Fixture() { grid->SetDataSet(nullptr); }
    testdb::FreshDatabase fresh;
    // Members initialise in declaration order, so the connection is built on the fresh database
    // and db refers to a finished connection.
    TestConnection connection{fresh};
    TDbDatabase &db = connection.db;
    TDbDataSet data;
    QWidget form;
    TDataGrid *grid = nullptr;
    TSelectedRecord *marks = nullptr;
};

// Made by whichever benchmark runs first, so all three share one database, grid and marks
// component.
std::unique_ptr<Fixture> shared;

Fixture &fixture()
{
    if (!shared)
        shared = std::make_unique<Fixture>();
    return *shared;
}

void MarkAllWithPreparedUpsert(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // Unmarking runs outside the timed part, so every timed iteration starts with no marks.
        f.marks->SelectAllRec();
        state.PauseTiming();
        f.marks->UnselAllRecord();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

void ToggleEveryRecordOneStatementEach(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // Starting from no marks, inverting marks every record.
        f.marks->SelectInverse();
        state.PauseTiming();
        f.marks->UnselAllRecord();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

void RepaintWithThousandMarks(benchmark::State &state)
{
    Fixture &f = fixture();
    QStringList keys;
    for (int k = 1; k <= 1000; ++k)
        keys << QString::number(k * 5);
    f.marks->SetBufferRec(keys);
    for (auto _ : state) {
        // repaint paints at once, so each visible cell's lookup is inside the timed loop.
        f.grid->viewport()->repaint();
    }
    // The marks are cleared so the fixture is left with none.
    f.marks->SetBufferRec({});
}

} // namespace

// Fixed small iteration counts, since each iteration writes to the database once per record.
BENCHMARK(MarkAllWithPreparedUpsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ToggleEveryRecordOneStatementEach)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(RepaintWithThousandMarks)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The callback resets shared; when run calls it, the fixture is destroyed there and not during
    // static teardown.
    return benchmain::run<QApplication>(argc, argv, {}, [] { shared.reset(); });
}
