// The import from the update file against a plain loop doing the same per-row work: 10,000
// scripts, 10,000 news items and 10,000 tips copied into an empty ERP database. The loop
// reads the same file and, for every row, runs one prepared lookup, one prepared insert and
// one commit in a transaction of its own.
//
// Every row ends in a commit, so the figures follow the disk and the server's other clients.
// The whole-file runs give rows per second; the interleaved run cuts the same rows into files
// and lets the import and the loops take turns file by file, so that the ratio compares them
// under the same load. A second loop prepares its insert for every row, as a dataset prepares
// its generated insert, to show what that part costs.

#include "FreshDatabase.h"
#include "SqliteFile.h"
#include "TDbDatabase.h"
#include "TDbQuery.h"
#include "TDbTransaction.h"
#include "UpdateImport.h"
#include "datam.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// 10,000 rows per table; BENCH_IMPORT_ROWS sets another number for a quick look.
const int rowsPerTable = qEnvironmentVariableIsSet("BENCH_IMPORT_ROWS") ? qEnvironmentVariableIntValue("BENCH_IMPORT_ROWS")
                                                                        : 10000;
const int totalRows = 3 * rowsPerTable;
// The interleaved comparison imports the same rows in this many files, one after another.
constexpr int chunkCount = 20;

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "";
        sqlite3_free(error);
        throw std::runtime_error("sqlite: " + message);
    }
}

// An update file with the keys first .. first + count - 1 in each table.
void writeUpdateFile(const QString &path, int first, int count)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot create the update file");
    exec(db, "create table scripts (field_key integer, version_name text, number_in_update integer, name text,"
             " prim text, fk_version integer, sql text);"
             "create table news (field_key integer, name text, report_txt text, make_in_ver text, fk_v integer);"
             "create table tips (field_key integer, note text);"
             "begin;");
    for (int i = first; i < first + count; ++i) {
        const QString row = QStringLiteral(
                                "insert into scripts values (%1, '3.%2', %3, 'Скрипт %1', 'Описание скрипта %1', %2,"
                                " 'update bd_firm set name = ''firm %1'' where field_key = %1;');"
                                "insert into news values (%1, 'Новость %1', 'Текст новости %1 о том, что изменилось',"
                                " '3.%2', -1);"
                                "insert into tips values (%1, 'Совет %1: отмечайте скрипты клавишей Num +');")
                                .arg(i)
                                .arg(i / 100)
                                .arg(i % 100);
        exec(db, row.toUtf8().constData());
    }
    exec(db, "commit;");
    sqlite3_close(db);
}

// Folders holding update.db: the whole file, and the same rows cut into chunkCount files.
struct UpdateFiles {
    QTemporaryDir dir;
    QString whole;
    QStringList chunks;

    UpdateFiles()
    {
        whole = folder(QStringLiteral("whole"));
        writeUpdateFile(whole + QStringLiteral("update.db"), 1, rowsPerTable);
        const int size = rowsPerTable / chunkCount;
        for (int i = 0; i < chunkCount; ++i) {
            chunks << folder(QStringLiteral("chunk%1").arg(i));
            writeUpdateFile(chunks.last() + QStringLiteral("update.db"), 1 + i * size, size);
        }
    }

    QString folder(const QString &name) const
    {
        QDir(dir.path()).mkdir(name);
        return dir.filePath(name) + '/';
    }
};

UpdateFiles &updateFiles()
{
    static UpdateFiles f;
    return f;
}

// The main window's side of the import, keeping only what the benchmark checks.
class QuietView : public TUpdateImportView {
public:
    void SetStatus(const QString &text, std::optional<quint32>) override { status = text; }
    QString Status2() const override { return status2; }
    void SetStatus2(const QString &text, std::optional<quint32>) override { status2 = text; }
    void ProcessMessages() override {}
    void ShowFilePage(const QString &) override {}
    void ShowFileScripts(const TSqliteResult &, int) override {}

    QString status;
    QString status2;
};

void connect(TDbDatabase &db, const QString &connection)
{
    db.SetDBName(connection);
    db.ConnectParams().UserName = QStringLiteral("SYSDBA");
    db.ConnectParams().Password = testdb::sysdbaPassword();
    db.ConnectParams().CharSet = QStringLiteral("WIN1251");
    db.ConnectParams().RoleName = QStringLiteral("RDB$ADMIN");
    db.Open();
}

bool allRowsArrived(const QString &connection)
{
    TDbDatabase db;
    connect(db, connection);
    for (const char *table : {"bd_scripts", "bd_news", "bd_tips"})
        if (db.QueryValue(QStringLiteral("select count(*) from ") + QLatin1String(table), 0).toInt() != rowsPerTable)
            return false;
    return true;
}

// The program after the login: the data module connected, the scripts list (and with it
// news and tips) open, and the main window's import, run once per file.
class ImportSession {
public:
    explicit ImportSession(const QString &connection)
    {
        dm = new Tdm;
        connect(*dm->db, connection);
        dm->SelectTrans->StartTransaction();
        dm->WriteTrans->StartTransaction();
        dm->qScript->Open();
        import_.SetOpenPause(0);
    }
    ~ImportSession()
    {
        delete dm;
        dm = nullptr;
    }

    void run(const QString &folder, int rows)
    {
        app_path = folder;
        import_.Run();
        if (!view_.status.startsWith(QStringLiteral("СТАТУС: %1 скриптов").arg(rows)) ||
            !view_.status2.contains(QStringLiteral("%1 советов").arg(rows)))
            throw std::runtime_error("the import did not finish: " + view_.status.toStdString());
    }

private:
    QuietView view_;
    TUpdateImport import_{view_};
};

// The plain loop: for each row one lookup, one insert and one commit, in a transaction of
// its own. With `preparePerRow` the insert is prepared again for every row, as a dataset
// prepares its generated insert: the difference between the two loops is what that costs.
class LoopSession {
public:
    LoopSession(const QString &connection, bool preparePerRow) : preparePerRow_(preparePerRow)
    {
        connect(db_, connection);
    }

    void run(const QString &folder)
    {
        const TSqliteFile file(folder + QStringLiteral("update.db"));
        const TSqliteResult scripts = file.Select(QStringLiteral("select * from scripts"));
        copy(scripts, QStringLiteral("bd_scripts"),
             {"field_key", "sql", "name", "version_name", "note", "number_in_update", "fk_version", "applied_flag",
              "error_flag", "to_run", "time_add", "time_run"},
             [&](int r) {
                 return QVariantList{scripts.Value(r, "field_key"), scripts.Text(r, "sql"), scripts.Text(r, "name"),
                                     scripts.Text(r, "version_name"), scripts.Text(r, "prim"),
                                     scripts.Value(r, "number_in_update"), scripts.Value(r, "fk_version"), 0, 0, 0,
                                     QDateTime::currentDateTime(), QVariant()};
             });
        const TSqliteResult news = file.Select(QStringLiteral("select * from news"));
        copy(news, QStringLiteral("bd_news"),
             {"field_key", "report_txt", "make_in_ver", "name", "status", "date_time", "username"}, [&](int r) {
                 return QVariantList{news.Value(r, "field_key"), news.Text(r, "report_txt"),
                                     news.Text(r, "make_in_ver"), news.Text(r, "name"), 1,
                                     QDateTime::currentDateTime(), QStringLiteral("SYSDBA")};
             });
        const TSqliteResult tips = file.Select(QStringLiteral("select * from tips"));
        copy(tips, QStringLiteral("bd_tips"), {"field_key", "note"}, [&](int r) {
            return QVariantList{tips.Value(r, "field_key"), tips.Text(r, "note")};
        });
    }

private:
    void copy(const TSqliteResult &rows, const QString &table, const QStringList &columns,
              const std::function<QVariantList(int row)> &values)
    {
        TDbTransaction tr;
        tr.SetDefaultDatabase(&db_);
        TDbQuery lookup;
        lookup.SetDatabase(&db_);
        lookup.SetTransaction(&tr);
        lookup.SetOptions(qoStartTransaction);
        lookup.SetSQL(QStringLiteral("select first 1 field_key from %1 where field_key = ?").arg(table));
        TDbQuery insert;
        insert.SetDatabase(&db_);
        insert.SetTransaction(&tr);
        insert.SetOptions(qoStartTransaction);
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        insert.SetSQL(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns.join(", "), marks.join(", ")));
        lookup.Prepare();
        insert.Prepare();
        for (int row = 0; row < rows.RowCount(); ++row) {
            lookup.ExecQuery(QVariantList{rows.Value(row, QStringLiteral("field_key"))});
            const bool found = !lookup.Eof();
            lookup.Close();
            if (!found) {
                if (preparePerRow_)
                    insert.Unprepare();
                insert.ExecQuery(values(row));
            }
            tr.Commit();
        }
    }

    TDbDatabase db_;
    bool preparePerRow_;
};

double seconds(const std::function<void()> &run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void check(benchmark::State &state, const testdb::FreshDatabase &database)
{
    if (!allRowsArrived(database.connectionString()))
        state.SkipWithError("not every row arrived");
}

// The whole file in one import, into an empty database.
void BM_ImportWholeFile(benchmark::State &state)
{
    for (auto _ : state) {
        testdb::FreshDatabase fresh;
        ImportSession session(fresh.connectionString());
        state.SetIterationTime(seconds([&] { session.run(updateFiles().whole, rowsPerTable); }));
        check(state, fresh);
    }
    state.counters["rows/s"] = benchmark::Counter(double(totalRows), benchmark::Counter::kIsIterationInvariantRate);
}

// The whole file by the plain loop, into an empty database.
void BM_PlainLoopWholeFile(benchmark::State &state)
{
    for (auto _ : state) {
        testdb::FreshDatabase fresh;
        LoopSession session(fresh.connectionString(), false);
        state.SetIterationTime(seconds([&] { session.run(updateFiles().whole); }));
        check(state, fresh);
    }
    state.counters["rows/s"] = benchmark::Counter(double(totalRows), benchmark::Counter::kIsIterationInvariantRate);
}

// The same rows in chunkCount files, the import and the loops taking turns file by file (in
// rotating order) on three databases, so that the load of the machine falls on all alike.
// The time reported is the import's; the ratio is the median of the per-file ratios.
void BM_ImportAgainstPlainLoopInterleaved(benchmark::State &state)
{
    std::vector<double> ratios, preparingRatios;
    double importTotal = 0, loopTotal = 0, preparingTotal = 0;
    for (auto _ : state) {
        testdb::FreshDatabase importDb, loopDb, preparingDb;
        ImportSession import(importDb.connectionString());
        LoopSession loop(loopDb.connectionString(), false);
        LoopSession preparing(preparingDb.connectionString(), true);
        double importTime = 0;
        const int size = rowsPerTable / chunkCount;
        for (int i = 0; i < chunkCount; ++i) {
            const QString folder = updateFiles().chunks[i];
            double t[3] = {};
            for (int k = 0; k < 3; ++k) {
                switch ((i + k) % 3) {
                case 0: t[0] = seconds([&] { import.run(folder, size); }); break;
                case 1: t[1] = seconds([&] { loop.run(folder); }); break;
                default: t[2] = seconds([&] { preparing.run(folder); }); break;
                }
            }
            importTime += t[0];
            loopTotal += t[1];
            preparingTotal += t[2];
            ratios.push_back(t[0] / t[1]);
            preparingRatios.push_back(t[2] / t[1]);
        }
        importTotal += importTime;
        state.SetIterationTime(importTime);
        check(state, importDb);
        check(state, loopDb);
        check(state, preparingDb);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double n = double(state.iterations());
    state.counters["import_rows/s"] = totalRows * n / importTotal;
    state.counters["loop_rows/s"] = totalRows * n / loopTotal;
    state.counters["loop_preparing_rows/s"] = totalRows * n / preparingTotal;
    state.counters["import/loop"] = median(ratios);
    state.counters["import/loop_total"] = importTotal / loopTotal;
    state.counters["loop_preparing/loop"] = median(preparingRatios);
}

} // namespace

BENCHMARK(BM_ImportWholeFile)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_PlainLoopWholeFile)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_ImportAgainstPlainLoopInterleaved)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    updateFiles();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
