// The data grid over a dataset of 100,000 rows held in memory: scrolling page by page and
// jumping end to end with a repaint each time, sorting by a title, and the incremental search
// over all rows. Every paint reads the rows in memory; none asks the server.

#include "BenchMain.h"
#include "FreshDatabase.h"
#include "TDataGrid.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// With keys 0 to 99,999 the block names each row "Name " followed by 100,000 minus the key, so
// names run from "Name 100000" down to "Name 1" as the key rises, against the key order the
// dataset reads in.
constexpr int rowCount = 100000;

struct Fixture {
    Fixture()
    {
        // The script switches the terminator so the block's inner semicolons stay inside it, and
        // commits at its end, before the layer below connects.
        fresh.exec(QStringLiteral("create table big_rows (id integer not null primary key, name varchar(60),"
                                  " flag smallint, amount double precision, stamp timestamp);\n"
                                  "set term ^;\n"
                                  "execute block as declare i integer = 0; begin\n"
                                  "  while (i < %1) do begin\n"
                                  "    insert into big_rows values (:i, 'Name ' || (%1 - :i), mod(:i, 2), :i * 1.5,"
                                  " current_timestamp);\n"
                                  "    i = i + 1;\n"
                                  "  end\n"
                                  "end^\n"
                                  "set term ;^\n"
                                  "commit;\n")
                       .arg(rowCount));
        db.SetDBName(fresh.connectionString());
        db.ConnectParams().UserName = "SYSDBA";
        db.ConnectParams().Password = testdb::sysdbaPassword();
        db.ConnectParams().CharSet = "WIN1251";
        db.SetSQLDialect(3);
        // The transaction and the database are linked both ways before Open; the dataset below is
        // given only the database.
        readTr.SetDefaultDatabase(&db);
        db.SetDefaultTransaction(&readTr);
        db.Open();
        data.SetDatabase(&db);
        data.SetSelectSQL({"select id, name, flag, amount, stamp from big_rows order by id"});
        data.Open();
        // One column per line, written as field, title and width.
        grid.SetColumnList("id | Key | 60\nname | Name | 200\nflag | Flag | 40\namount | Amount | 90\n"
                           "stamp | Time | 140");
        grid.SetDataSet(&data);
        // The key presses in IncrementalSearchOverAllRows search only while this is on.
        grid.SetIncrementalSearch(true);
        grid.resize(900, 700);
        // The grid is shown and the pending events are handled, so the viewport has its size and
        // first paint before any timing.
        grid.show();
        QApplication::processEvents();
    }
    testdb::FreshDatabase fresh;
    TDbDatabase db;
    TDbTransaction readTr;
    TDbDataSet data;
    TDataGrid grid;
};

// Built at first use, dropped before the application object goes.
std::unique_ptr<Fixture> shared;

Fixture &fixture()
{
    // Built inside the first benchmark, when the QApplication already exists; main's after hook
    // drops it while the application still lives.
    if (!shared)
        shared = std::make_unique<Fixture>();
    return *shared;
}

void ScrollPageByPage(benchmark::State &state)
{
    Fixture &f = fixture();
    QScrollBar *bar = f.grid.verticalScrollBar();
    // Keeps each step at one or more, so every iteration moves the view even when the page step is
    // zero.
    const int page = std::max(1, bar->pageStep());
    for (auto _ : state) {
        const int next = bar->value() + page;
        // Past the maximum it wraps to the top, so every iteration paints a different page; with
        // the value at maximum minus 10 and a page of 30, the next value is 0.
        bar->setValue(next > bar->maximum() ? 0 : next);
        // repaint paints at once, so the painting falls inside the timed iteration.
        f.grid.viewport()->repaint();
    }
    state.SetLabel("one page of rows painted per iteration");
}

void JumpEndToEnd(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        f.data.Last();
        f.grid.viewport()->repaint();
        f.data.First();
        f.grid.viewport()->repaint();
    }
}

void SortByTitleMarker(benchmark::State &state)
{
    Fixture &f = fixture();
    TGridColumn *name = f.grid.FindFieldColumn("name");
    for (auto _ : state) {
        // Flips the marker on every pass, so each ApplySorting reverses the order; when the marker
        // starts as anything but smDown, the first pass sets smDown.
        name->Title.SetSortMarker(name->Title.SortMarker() == smDown ? smUp : smDown);
        f.grid.ApplySorting();
        f.grid.viewport()->repaint();
    }
}

void IncrementalSearchOverAllRows(benchmark::State &state)
{
    Fixture &f = fixture();
    f.grid.SetSelectedIndex(1);
    for (auto _ : state) {
        f.data.First();
        // "Name 1" occurs far down the order read; a typed "x" then searches every row in vain.
        for (const char *text : {"n", "a", "m", "e", " ", "1", "x"}) {
            // Every press carries the same key code, and only its text changes.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString::fromLatin1(text));
            QApplication::sendEvent(&f.grid, &press);
        }
        // Returning to the first row is kept out of the timing.
        state.PauseTiming();
        f.data.First(); // ends the search
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(ScrollPageByPage)->Unit(benchmark::kMillisecond);
BENCHMARK(JumpEndToEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(SortByTitleMarker)->Unit(benchmark::kMillisecond);
BENCHMARK(IncrementalSearchOverAllRows)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The after hook destroys the grid and the connection before the QApplication goes.
    return benchmain::run<QApplication>(argc, argv, {}, [] { shared.reset(); });
}
