// The main window over 50,000 scripts on a fresh database: opening the list, marking all,
// unmarking all, a search and clearing the search, each from the click to the repainted
// window. Beside each figure, what its SQL alone takes on the same connection (the update,
// then the list's select read into a dataset of its own), and the difference: the window's
// own work of re-reading, sorting and repainting. The same SQL once more through the client API
// alone, on an attachment of its own (`raw_sql_ms`), tells the server's and the wire's share of
// `sql_alone_ms` from the data-access layer's.

#include "BenchMain.h"
#include "BenchRawAttach.h"
#include "DmTestSupport.h"

#include "TDbDataSet.h"
#include "TDbDatabase.h"
#include "datam.h"
#include "main.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int scriptCount = 50000;

struct Fixture {
    testdb::FreshDatabase fresh;
    Fixture()
    {
        fresh.exec(
            QString::fromUtf8(
                "set term ^ ;\n"
                "execute block as declare i integer = 1; begin\n"
                "  while (i <= %1) do begin\n"
                "    insert into bd_scripts (field_key, fk_version, version_name, number_in_update, name, note,\n"
                "      sql, to_run, applied_flag, error_flag, time_add)\n"
                "    values (:i, :i / 100, '3.' || (:i / 100), mod(:i, 100), 'Скрипт ' || :i,\n"
                "      'Изменение справочника № ' || :i, 'update bd_firm set sklad = 1 where field_key = ' || :i,\n"
                "      0, iif(mod(:i, 3) = 0, 1, 0), iif(mod(:i, 17) = 0, 1, 0), current_timestamp);\n"
                "    i = i + 1;\n"
                "  end\n"
                "end ^\n"
                "set term ; ^\n")
                .arg(scriptCount));
    }
};

// The window after the login, shown, with the program folder a folder of its own.
struct Window {
    QTemporaryDir folder;
    dmtest::Seam seam;
    dmtest::ConnectedDm connected;
    std::unique_ptr<Tfrmmain> window;

    explicit Window(const testdb::FreshDatabase &fresh) : connected(fresh)
    {
        window = std::make_unique<Tfrmmain>();
        app_path = folder.path() + '/';
        window->resize(1200, 800);
        window->show();
        QCoreApplication::processEvents();
    }
    template <class T> T *control(const char *name) { return window->findChild<T *>(QLatin1String(name)); }
    void search(const QString &text)
    {
        control<QLineEdit>("escript_find")->setText(text);
        QTest::mouseClick(control<QPushButton>("Btnfind"), Qt::LeftButton);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

Window &window()
{
    static Window w(fixture().fresh);
    return w;
}

double seconds(const std::function<void()> &f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The list's select (its rows in release order) read once more into a dataset of its own, on
// dm's connection.
double readingAlone(const QString &where = {})
{
    TDbDataSet rows;
    rows.SetDatabase(dm->db);
    rows.SetSelectSQL({QStringLiteral("select bd_scripts.* from bd_scripts") + where +
                       QStringLiteral(" order by fk_version asc, number_in_update asc")});
    return seconds([&] {
        rows.Open();
        rows.Close();
    });
}

// The client API alone on an attachment of its own: an update executed and committed, the
// list's select fetched to its last row, in the connection's WIN1251.
struct RawClient {
    Firebird::IMaster *master = Firebird::fb_get_master_interface();
    Firebird::ThrowStatusWrapper st{master->getStatus()};
    Firebird::IAttachment *att = nullptr;

    RawClient() { att = benchraw::attach(master, st, fixture().fresh.connectionString()); }
    ~RawClient()
    {
        att->detach(&st);
        st.dispose();
    }
    Firebird::ITransaction *start()
    {
        static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_wait, isc_tpb_read_committed,
                                            isc_tpb_rec_version};
        return att->startTransaction(&st, sizeof tpb, tpb);
    }
    double update(const char *sql)
    {
        return seconds([&] {
            Firebird::ITransaction *tr = start();
            att->execute(&st, tr, 0, sql, 3, nullptr, nullptr, nullptr, nullptr);
            tr->commit(&st);
        });
    }
    double select(const QString &where = {})
    {
        const QByteArray sql = QStringEncoder("windows-1251")
                                   .encode(QStringLiteral("select bd_scripts.* from bd_scripts") + where +
                                           QStringLiteral(" order by fk_version asc, number_in_update asc"));
        return seconds([&] {
            Firebird::ITransaction *tr = start();
            Firebird::IStatement *stmt =
                att->prepare(&st, tr, 0, sql.constData(), 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
            Firebird::IMessageMetadata *out = stmt->getOutputMetadata(&st);
            std::vector<unsigned char> buf(out->getMessageLength(&st));
            Firebird::IResultSet *rs = stmt->openCursor(&st, tr, nullptr, nullptr, out, 0);
            while (rs->fetchNext(&st, buf.data()) == Firebird::IStatus::RESULT_OK) {
            }
            rs->close(&st);
            out->release();
            stmt->free(&st);
            tr->commit(&st);
        });
    }
};

RawClient &rawClient()
{
    static RawClient raw;
    return raw;
}

// Times `act` and the repaint after it; `sql` gives the SQL's own time for the same step, `raw`
// the same SQL's on the client API alone.
void measure(benchmark::State &state, const std::function<void()> &prepare, const std::function<void()> &act,
             const std::function<double()> &sql, const std::function<double()> &raw, int expectedRows)
{
    Window &w = window();
    double sqlTotal = 0, rawTotal = 0, total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const double took = seconds([&] {
            act();
            w.window->repaint();
            QCoreApplication::processEvents();
        });
        state.SetIterationTime(took);
        total += took;
        state.PauseTiming();
        sqlTotal += sql();
        rawTotal += raw();
        if (expectedRows >= 0 && dm->qScript->RowCount() != expectedRows)
            state.SkipWithError("unexpected row count");
        state.ResumeTiming();
    }
    state.counters["sql_alone_ms"] = sqlTotal * 1000 / double(state.iterations());
    state.counters["beyond_sql_ms"] = (total - sqlTotal) * 1000 / double(state.iterations());
    state.counters["raw_sql_ms"] = rawTotal * 1000 / double(state.iterations());
}

void BM_OpenList(benchmark::State &state)
{
    measure(
        state, [] { dm->qScript->Close(); }, [] { window().window->FormActivate(); }, [] { return readingAlone(); },
        [] { return rawClient().select(); }, scriptCount);
}

void BM_MarkAll(benchmark::State &state)
{
    measure(
        state,
        [] {
            dm->db->Execute(QStringLiteral("update bd_scripts set to_run=0"));
            dm->qScript->FullRefresh();
        },
        [] { QTest::mouseClick(window().control<QToolButton>("btnMarkAll"), Qt::LeftButton); },
        [] {
            dm->db->Execute(QStringLiteral("update bd_scripts set to_run=0"));
            return seconds([] {
                       dm->db->Execute(
                           QStringLiteral("update bd_scripts set to_run=1 where applied_flag<>1 and error_flag<>1"));
                   }) +
                   readingAlone();
        },
        [] {
            dm->db->Execute(QStringLiteral("update bd_scripts set to_run=0"));
            return rawClient().update("update bd_scripts set to_run=1 where applied_flag<>1 and error_flag<>1") +
                   rawClient().select();
        },
        scriptCount);
}

void BM_UnmarkAll(benchmark::State &state)
{
    measure(
        state,
        [] {
            dm->db->Execute(QStringLiteral("update bd_scripts set to_run=1"));
            dm->qScript->FullRefresh();
        },
        [] { QTest::mouseClick(window().control<QToolButton>("btnUnmarkAll"), Qt::LeftButton); },
        [] {
            dm->db->Execute(QStringLiteral("update bd_scripts set to_run=1"));
            return seconds([] { dm->db->Execute(QStringLiteral("update bd_scripts set to_run=0")); }) + readingAlone();
        },
        [] {
            dm->db->Execute(QStringLiteral("update bd_scripts set to_run=1"));
            return rawClient().update("update bd_scripts set to_run=0") + rawClient().select();
        },
        scriptCount);
}

void BM_Search(benchmark::State &state)
{
    measure(
        state, [] { window().search(QString()); }, [] { window().search(QStringLiteral("Скрипт 4999")); },
        [] {
            return readingAlone(QStringLiteral(" where (BD_SCRIPTS.name containing 'Скрипт 4999') or "
                                               "(BD_SCRIPTS.note containing 'Скрипт 4999')"));
        },
        [] {
            return rawClient().select(QStringLiteral(" where (BD_SCRIPTS.name containing 'Скрипт 4999') or "
                                                     "(BD_SCRIPTS.note containing 'Скрипт 4999')"));
        },
        11);
}

void BM_ClearSearch(benchmark::State &state)
{
    measure(
        state, [] { window().search(QStringLiteral("Скрипт 4999")); }, [] { window().search(QString()); },
        [] { return readingAlone(); }, [] { return rawClient().select(); }, scriptCount);
}

BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_MarkAll)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_UnmarkAll)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_ClearSearch)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    return benchmain::run<QApplication>(argc, argv, [] { window(); });
}
