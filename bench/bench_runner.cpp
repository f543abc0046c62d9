// The script runner against isql-fb on the same 10,000-statement INSERT script: each
// iteration creates a fresh database, then times connecting, running the script into one
// transaction and committing. Both run on the local server, side by side in one program.

#include "FreshDatabase.h"
#include "TScripter.h"

#include "TDbDatabase.h"
#include "TDbTransaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int statementCount = 10000;

struct Fixture {
    QTemporaryDir dir;
    QString schemaPath;
    QString scriptPath;
    QStringList scriptLines;

    Fixture()
    {
        schemaPath = dir.filePath("schema.sql");
        write(schemaPath, "create table t (id integer not null primary key, name varchar(60), amount numeric(15, 2));\n");
        QString script;
        for (int i = 1; i <= statementCount; ++i)
            script += QStringLiteral("insert into t (id, name, amount) values (%1, 'name %1', %2.25);\n")
                          .arg(i)
                          .arg(i % 1000);
        script += QStringLiteral("commit;\n");
        scriptPath = dir.filePath("inserts.sql");
        write(scriptPath, script.toUtf8());
        scriptLines = script.split('\n');
    }

    static void write(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            throw std::runtime_error("cannot write " + path.toStdString());
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void checkRows(benchmark::State &state, const QString &connection)
{
    TDbDatabase db;
    db.SetDBName(connection);
    db.ConnectParams().UserName = QStringLiteral("SYSDBA");
    db.ConnectParams().Password = testdb::sysdbaPassword();
    db.Open();
    if (db.QueryValue(QStringLiteral("select count(*) from t"), 0).toInt() != statementCount)
        state.SkipWithError("not every row arrived");
}

// Times `run` once per iteration on a database created fresh (untimed) for it.
template <typename Run>
void onFreshDatabases(benchmark::State &state, Run run)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<testdb::FreshDatabase>(f.schemaPath);
        state.ResumeTiming();
        run(f, fresh->connectionString());
        state.PauseTiming();
        checkRows(state, fresh->connectionString());
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["statements/s"] =
        benchmark::Counter(double(statementCount), benchmark::Counter::kIsIterationInvariantRate);
}

void runWithRunner(const Fixture &f, const QString &connection)
{
    TDbDatabase db;
    TDbTransaction tr;
    db.SetDBName(connection);
    db.ConnectParams().UserName = QStringLiteral("SYSDBA");
    db.ConnectParams().Password = testdb::sysdbaPassword();
    db.Open();
    tr.SetDefaultDatabase(&db);
    TScripter runner;
    runner.SetDatabase(&db);
    runner.SetTransaction(&tr);
    runner.SetScript(f.scriptLines);
    runner.ExecuteScript(1);
}

void runWithIsql(const Fixture &f, const QString &connection)
{
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"),
                                           QStringLiteral("SYSDBA"), QStringLiteral("-password"),
                                           testdb::sysdbaPassword(), connection, QStringLiteral("-i"), f.scriptPath});
    if (!isql.waitForFinished(600000) || isql.exitCode() != 0)
        throw std::runtime_error("isql-fb failed: " + isql.readAll().toStdString());
}

void BM_RunnerExecuteScript(benchmark::State &state) { onFreshDatabases(state, runWithRunner); }

void BM_IsqlScript(benchmark::State &state) { onFreshDatabases(state, runWithIsql); }

// Both on fresh databases within each iteration, in alternating order; the time reported is
// the runner's, with isql's beside it and the median of the pairwise ratios, so that the
// machine's drift between iterations cancels out.
void BM_RunnerAgainstIsqlPaired(benchmark::State &state)
{
    Fixture &f = fixture();
    std::vector<double> ratios;
    double isqlTotal = 0;
    auto timed = [&](auto run) {
        auto fresh = std::make_unique<testdb::FreshDatabase>(f.schemaPath);
        const auto start = std::chrono::steady_clock::now();
        run(f, fresh->connectionString());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        checkRows(state, fresh->connectionString());
        return took.count();
    };
    for (auto _ : state) {
        const bool runnerFirst = ratios.size() % 2 == 0;
        const double first = runnerFirst ? timed(runWithRunner) : timed(runWithIsql);
        const double second = runnerFirst ? timed(runWithIsql) : timed(runWithRunner);
        const double runner = runnerFirst ? first : second;
        const double isql = runnerFirst ? second : first;
        state.SetIterationTime(runner);
        isqlTotal += isql;
        ratios.push_back(runner / isql);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["isql_ms"] = isqlTotal * 1000 / double(ratios.size());
    state.counters["runner/isql"] = ratios[ratios.size() / 2];
}

// Alternating registrations, so that a drift of the server's speed during the run touches both.
BENCHMARK(BM_IsqlScript)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RunnerExecuteScript)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RunnerAgainstIsqlPaired)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
