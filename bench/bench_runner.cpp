// The script runner against isql-fb on the same scripts: 10,000 INSERTs, and an ERP mix of
// 10,000 statements in Windows-1251 (inserts, updates, deletes, a procedure call, comments).
// Each iteration creates a fresh database, then times connecting, running the script into one
// transaction and committing. Both run on the local server, side by side in one program.

#include "BenchMain.h"
#include "BenchMemory.h"
#include "FreshDatabase.h"
#include "ScriptFileText.h"
#include "TScripter.h"

#include "TDbDatabase.h"
#include "TDbTransaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int statementCount = 10000;

// One script, with what it must leave in the database.
struct Script {
    QString path;      // the file isql reads
    QStringList lines; // what the runner is handed, as the run loop hands it
    QString check;     // a select of one number ...
    int expected = 0;  // ... and its value after the script
    bool win1251 = false;
};

struct Fixture {
    QTemporaryDir dir;
    QString schemaPath;
    Script inserts, erp;

    Fixture()
    {
        schemaPath = dir.filePath("schema.sql");
        write(schemaPath,
              "create table t (id integer not null primary key, name varchar(60), amount numeric(15, 2));\n"
              "create table goods (id integer not null primary key, name varchar(100) character set win1251,\n"
              "  price numeric(15, 2), note varchar(200) character set win1251, kind smallint);\n"
              "create table rest (id integer not null primary key, fk_goods integer, qty numeric(15, 3),\n"
              "  store varchar(60) character set win1251);\n"
              "create index rest_goods on rest (fk_goods);\n"
              "set term ^ ;\n"
              "create procedure p_recalc (p_id integer, p_note varchar(60) character set win1251) as\n"
              "begin\n"
              "  update goods set price = price * 1.01, note = :p_note where id = :p_id;\n"
              "end^\n"
              "set term ; ^\n");

        QString script;
        for (int i = 1; i <= statementCount; ++i)
            script += QStringLiteral("insert into t (id, name, amount) values (%1, 'name %1', %2.25);\n")
                          .arg(i)
                          .arg(i % 1000);
        script += QStringLiteral("commit;\n");
        inserts = {dir.filePath("inserts.sql"), script.split('\n'), "select count(*) from t", statementCount, false};
        write(inserts.path, script.toUtf8());

        // An ERP update: goods and rests inserted, prices and notes updated, old rests deleted,
        // a procedure called, comments between, Cyrillic texts, in Windows-1251 with CR LF.
        QString mix = QStringLiteral("-- Обновление справочника товаров и остатков\r\n");
        int goods = 0;
        for (int i = 1; i <= statementCount; ++i) {
            switch (i % 10) {
            case 0:
            case 1:
            case 2:
            case 3:
                ++goods;
                mix += QStringLiteral("INSERT INTO GOODS (ID, NAME, PRICE, NOTE, KIND) VALUES (%1, 'Товар № %1 "
                                      "«Сталь листовая»', %2.50, 'Поставка; склад основной', %3);\r\n")
                           .arg(goods)
                           .arg(i % 700)
                           .arg(i % 5);
                break;
            case 4:
            case 5:
                mix += QStringLiteral("INSERT INTO REST (ID, FK_GOODS, QTY, STORE) VALUES (%1, %2, %3.125, "
                                      "'Склад № %4');\r\n")
                           .arg(i)
                           .arg(goods)
                           .arg(i % 300)
                           .arg(i % 7);
                break;
            case 6:
                mix += QStringLiteral("UPDATE GOODS SET PRICE = PRICE * 1.05, NOTE = 'Цена пересмотрена' "
                                      "WHERE ID = %1;\r\n")
                           .arg(goods);
                break;
            case 7:
                mix += QStringLiteral("/* Остатки по товару %1 пересчитываются */\r\n"
                                      "UPDATE REST SET QTY = QTY - 1\r\n  WHERE FK_GOODS = %1 AND QTY > 1;\r\n")
                           .arg(goods);
                break;
            case 8:
                mix += QStringLiteral("DELETE FROM REST WHERE FK_GOODS = %1 AND QTY < 0;\r\n").arg(goods - 1);
                break;
            default:
                mix += QStringLiteral("EXECUTE PROCEDURE P_RECALC (%1, 'Пересчёт');\r\n").arg(goods);
                break;
            }
        }
        mix += QStringLiteral("COMMIT;\r\n");
        const QByteArray bytes = QStringEncoder("windows-1251").encode(mix);
        erp = {dir.filePath("erp.sql"), ScriptFileLines(bytes), "select count(*) from goods", goods, true};
        write(erp.path, bytes);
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

void configure(TDbDatabase &db, const QString &connection, bool win1251)
{
    db.SetDBName(connection);
    db.ConnectParams().UserName = QStringLiteral("SYSDBA");
    db.ConnectParams().Password = testdb::sysdbaPassword();
    if (win1251)
        db.ConnectParams().CharSet = QStringLiteral("WIN1251");
}

void checkRows(benchmark::State &state, const Script &script, const QString &connection)
{
    TDbDatabase db;
    configure(db, connection, false);
    db.Open();
    if (db.QueryValue(script.check, 0).toInt() != script.expected)
        state.SkipWithError("not every row arrived");
}

using Run = void (*)(const Script &, const QString &);

void runWithRunner(const Script &script, const QString &connection)
{
    TDbDatabase db;
    TDbTransaction tr;
    configure(db, connection, script.win1251);
    db.Open();
    tr.SetDefaultDatabase(&db);
    TScripter runner;
    runner.SetDatabase(&db);
    runner.SetTransaction(&tr);
    runner.SetScript(script.lines);
    runner.ExecuteScript(1);
}

void runWithIsql(const Script &script, const QString &connection)
{
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{QStringLiteral("-q"),     QStringLiteral("-b"),        QStringLiteral("-user"),
                     QStringLiteral("SYSDBA"), QStringLiteral("-password"), testdb::sysdbaPassword()};
    if (script.win1251)
        args << QStringLiteral("-ch") << QStringLiteral("WIN1251");
    args << connection << QStringLiteral("-i") << script.path;
    isql.start(QStringLiteral("isql-fb"), args);
    if (!isql.waitForFinished(600000) || isql.exitCode() != 0)
        throw std::runtime_error("isql-fb failed: " + isql.readAll().toStdString());
}

// Times `run` once per iteration on a database created fresh (untimed) for it.
void onFreshDatabases(benchmark::State &state, const Script &script, Run run)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<testdb::FreshDatabase>(f.schemaPath);
        state.ResumeTiming();
        run(script, fresh->connectionString());
        state.PauseTiming();
        checkRows(state, script, fresh->connectionString());
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["statements/s"] =
        benchmark::Counter(double(statementCount), benchmark::Counter::kIsIterationInvariantRate);
}

// Both on fresh databases within each iteration, in alternating order; the time reported is
// the runner's, with isql's beside it and the median of the pairwise ratios, so that the
// machine's drift between iterations cancels out.
void paired(benchmark::State &state, const Script &script)
{
    Fixture &f = fixture();
    std::vector<double> ratios;
    double isqlTotal = 0;
    auto timed = [&](Run run) {
        auto fresh = std::make_unique<testdb::FreshDatabase>(f.schemaPath);
        const auto start = std::chrono::steady_clock::now();
        run(script, fresh->connectionString());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        checkRows(state, script, fresh->connectionString());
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

void BM_IsqlScript(benchmark::State &state)
{
    onFreshDatabases(state, fixture().inserts, runWithIsql);
}
void BM_RunnerExecuteScript(benchmark::State &state)
{
    onFreshDatabases(state, fixture().inserts, runWithRunner);
}
void BM_RunnerAgainstIsqlPaired(benchmark::State &state)
{
    paired(state, fixture().inserts);
}
void BM_ErpMixRunnerAgainstIsqlPaired(benchmark::State &state)
{
    paired(state, fixture().erp);
}
void BM_ErpMixRunner(benchmark::State &state)
{
    onFreshDatabases(state, fixture().erp, runWithRunner);
}

// Alternating registrations, so that a drift of the server's speed during the run touches both.
BENCHMARK(BM_IsqlScript)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RunnerExecuteScript)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RunnerAgainstIsqlPaired)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();
BENCHMARK(BM_ErpMixRunner)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ErpMixRunnerAgainstIsqlPaired)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

// ---------------------------------------------------------------- INPUT files and memory

using benchmem::resetPeak;
using benchmem::residentKb;

// A runner on a fresh database whose failures are noted and passed over.
struct InputRun {
    testdb::FreshDatabase fresh{fixture().schemaPath};
    TDbDatabase db;
    TDbTransaction tr;
    TScripter runner;
    int failures = 0;
    InputRun()
    {
        configure(db, fresh.connectionString(), false);
        db.Open();
        tr.SetDefaultDatabase(&db);
        runner.SetDatabase(&db);
        runner.SetTransaction(&tr);
        runner.OnExecuteError = [this](QObject *, int, int, const QStringList &, int, const QString &, bool &doRollBack,
                                       bool &stop) {
            ++failures;
            doRollBack = false;
            stop = false;
        };
    }
};

// Times INPUT of `path` on a fresh database per iteration; `check` looks at the outcome (untimed).
void timeInput(benchmark::State &state, const QString &path, const std::function<void(InputRun &)> &check)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<InputRun>();
        run->runner.SetScript({"INPUT '" + path + "';"});
        state.ResumeTiming();
        run->runner.ExecuteScript(1);
        state.PauseTiming();
        check(*run);
        run.reset();
        state.ResumeTiming();
    }
}

// INPUT of one procedure whose body holds `statements` statements (an IF block every ten):
// the file is read and split as it goes, the body reaching the server as one statement.
void BM_InputPsqlBody(benchmark::State &state)
{
    QTemporaryDir dir;
    QString text = QStringLiteral("CREATE OR ALTER PROCEDURE FILL_T (N INTEGER)\nAS\nDECLARE VARIABLE I INTEGER = 0;\n"
                                  "BEGIN\n");
    for (int i = 0; i < state.range(0); ++i) {
        if (i % 10 == 0)
            text += QStringLiteral("  IF (N > %1) THEN BEGIN\n").arg(i);
        text += QStringLiteral("    I = I + %1; -- step %1; next\n").arg(i);
        if (i % 10 == 9)
            text += QStringLiteral("  END\n");
    }
    text += QStringLiteral("END;\nSELECT COUNT(*) FROM T;\n");
    const QString path = dir.filePath("body.sql");
    Fixture::write(path, text.toUtf8());
    timeInput(state, path, [](InputRun &) {});
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_InputPsqlBody)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// INPUT of a file of `megabytes` MB: plain DML, one INSERT in fifty lines, the others comments
// (line and block comments, some holding ";"), so that the server's share stays small.
void BM_InputFile(benchmark::State &state)
{
    QTemporaryDir dir;
    QByteArray bytes;
    const qsizetype size = state.range(0) * 1024 * 1024;
    bytes.reserve(size + 200);
    int inserts = 0;
    for (int i = 0; bytes.size() < size; ++i) {
        if (i % 50 == 0) {
            ++inserts;
            bytes += "insert into t (id, name, amount) values (" + QByteArray::number(inserts) + ", 'name " +
                     QByteArray::number(inserts) + "', 1.25);\n";
        } else if (i % 50 == 25) {
            bytes += "/* block comment; with a terminator\n   and a second line */\n";
        } else {
            bytes += "-- goods " + QByteArray::number(i) + " is gone; nothing refers to it any more\n";
        }
    }
    const QString path = dir.filePath("big.sql");
    Fixture::write(path, bytes);
    timeInput(state, path, [&](InputRun &run) {
        if (run.failures != 0 ||
            run.db.QueryValue(QStringLiteral("select count(*) from t"), 0, &run.tr).toInt() != inserts)
            state.SkipWithError("not every row arrived");
    });
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["inserts"] = inserts;
}
BENCHMARK(BM_InputFile)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The runner's memory for a 20 MB script of plain DML handed to it as lines and parsed whole
// (its first statement fails, so that the figure is the runner's, not the server's): the peak
// above what the process held before, with the lines, against the file's size.
void BM_RunnerMemory20MB(benchmark::State &state)
{
    QTemporaryDir dir;
    QByteArray bytes = "insert into no_such_table (id) values (0);\n";
    for (int i = 1; bytes.size() < 20 * 1024 * 1024; ++i)
        bytes += "insert into t (id, name, amount) values (" + QByteArray::number(i) + ", 'name " +
                 QByteArray::number(i) + "', " + QByteArray::number(i % 1000) + ".25);\n";
    const QString path = dir.filePath("twenty.sql");
    Fixture::write(path, bytes);
    qint64 peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<InputRun>();
        run->runner.OnExecuteError = [](QObject *, int, int, const QStringList &, int, const QString &, bool &,
                                        bool &) {};
        resetPeak();
        const qint64 before = residentKb("VmRSS:");
        state.ResumeTiming();
        {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read the script");
            run->runner.SetScript(ScriptFileLines(f.readAll()));
        }
        run->runner.ExecuteScript(1);
        state.PauseTiming();
        peak = std::max(peak, residentKb("VmHWM:") - before);
        if (run->runner.StatementsCount() < 2)
            state.SkipWithError("the script was not parsed");
        run.reset();
        state.ResumeTiming();
    }
    state.counters["script_MB"] = double(bytes.size()) / 1048576.0;
    state.counters["peak_MB"] = double(peak) / 1024.0;
    state.counters["peak/script"] = double(peak) * 1024.0 / double(bytes.size());
}
BENCHMARK(BM_RunnerMemory20MB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return benchmain::run<QCoreApplication>(argc, argv);
}
