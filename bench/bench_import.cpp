// The import from the update file against a loop on the Firebird client API doing the same
// per-row work: 10,000 scripts, 10,000 news items (a release per hundred, which the import
// looks up for every item and adds when missing) and 10,000 tips copied into an empty ERP
// database. The loop reads the same file and, for every row, in a transaction of its own, runs
// one prepared lookup, writes the row's text blob, runs one prepared insert (for a news item
// also the release lookup and, when missing, its insert) and commits.
//
// Every row ends in a commit, so the figures follow the disk and the server's other clients.
// The whole-file runs give rows per second; the interleaved run cuts the same rows into files
// and lets the import and the loop take turns file by file, so that the ratio compares them
// under the same load.

#include "BenchMain.h"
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
#include <QStringEncoder>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <firebird/Interface.h>
#include <ibase.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Firebird;

namespace {

// 10,000 rows per table; BENCH_IMPORT_ROWS sets another number for a quick look.
const int rowsPerTable =
    qEnvironmentVariableIsSet("BENCH_IMPORT_ROWS") ? qEnvironmentVariableIntValue("BENCH_IMPORT_ROWS") : 10000;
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
        const QString row =
            QStringLiteral("insert into scripts values (%1, '3.%2', %3, 'Скрипт %1', 'Описание скрипта %1', %2,"
                           " 'update bd_firm set name = ''firm %1'' where field_key = %1;');"
                           "insert into news values (%1, 'Новость %1', 'Текст новости %1 о том, что изменилось',"
                           " '3.%2', %2);"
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

// The reference: a loop on the Firebird client API itself. For each row, in a transaction of
// its own: the key looked up with a prepared select, and when it is new, its text blob written
// and the row inserted with a prepared insert; for a news item also its release looked up and
// inserted when missing; then a commit. Texts go over as Windows-1251, as the program's
// connection has them.
class RawLoopSession {
public:
    explicit RawLoopSession(const QString &connection)
    {
        IXpbBuilder *dpb = master_->getUtilInterface()->getXpbBuilder(&st_, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st_, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&st_, isc_dpb_password, testdb::sysdbaPassword().toUtf8().constData());
        dpb->insertString(&st_, isc_dpb_lc_ctype, "WIN1251");
        dpb->insertString(&st_, isc_dpb_sql_role_name, "RDB$ADMIN");
        IProvider *provider = master_->getDispatcher();
        att_ = provider->attachDatabase(&st_, connection.toUtf8().constData(), dpb->getBufferLength(&st_),
                                        dpb->getBuffer(&st_));
        provider->release();
        dpb->dispose();
    }
    ~RawLoopSession()
    {
        att_->detach(&st_);
        st_.dispose();
    }

    void run(const QString &folder)
    {
        try {
            copyAll(folder);
        } catch (const FbException &e) {
            char text[1024];
            master_->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
            throw std::runtime_error(std::string("the raw loop failed: ") + text);
        }
    }

private:
    void copyAll(const QString &folder)
    {
        const TSqliteFile file(folder + QStringLiteral("update.db"));
        const TSqliteResult scripts = file.Select(QStringLiteral("select * from scripts"));
        copy(scripts, "bd_scripts",
             {"field_key", "sql", "name", "version_name", "note", "number_in_update", "fk_version", "applied_flag",
              "error_flag", "to_run", "time_add", "time_run"},
             [&](int r) {
                 return QVariantList{scripts.Value(r, "field_key"),
                                     scripts.Text(r, "sql"),
                                     scripts.Text(r, "name"),
                                     scripts.Text(r, "version_name"),
                                     scripts.Text(r, "prim"),
                                     scripts.Value(r, "number_in_update"),
                                     scripts.Value(r, "fk_version"),
                                     0,
                                     0,
                                     0,
                                     QDateTime::currentDateTime(),
                                     QVariant()};
             });
        const TSqliteResult news = file.Select(QStringLiteral("select * from news"));
        Statement release(*this, "select first 1 field_key from bd_version where field_key = ?");
        Statement addRelease(*this, "insert into bd_version (field_key, name, ts_create, user_create) "
                                    "values (?, ?, current_timestamp, 'SYSDBA')");
        copy(
            news, "bd_news", {"field_key", "report_txt", "make_in_ver", "name", "status", "date_time", "username"},
            [&](int r) {
                return QVariantList{news.Value(r, "field_key"),
                                    news.Text(r, "report_txt"),
                                    news.Text(r, "make_in_ver"),
                                    news.Text(r, "name"),
                                    1,
                                    QDateTime::currentDateTime(),
                                    QStringLiteral("SYSDBA")};
            },
            [&](ITransaction *tr, int r) {
                const QVariant key = news.Value(r, "fk_v");
                if (!key.isNull() && key.toLongLong() >= 0 && !release.found(tr, {key}))
                    addRelease.execute(tr, {key, news.Text(r, "make_in_ver")});
            });
        const TSqliteResult tips = file.Select(QStringLiteral("select * from tips"));
        copy(tips, "bd_tips", {"field_key", "note"}, [&](int r) {
            return QVariantList{tips.Value(r, "field_key"), tips.Text(r, "note")};
        });
    }

    // A prepared statement with its input message, filled from QVariant values by the types
    // the server describes.
    class Statement {
    public:
        Statement(RawLoopSession &s, const QByteArray &sql) : s_(s)
        {
            ITransaction *tr = s.att_->startTransaction(&s.st_, 0, nullptr);
            stmt_ = s.att_->prepare(&s.st_, tr, 0, sql.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
            tr->commit(&s.st_);
            in_ = stmt_->getInputMetadata(&s.st_);
            out_ = stmt_->getOutputMetadata(&s.st_);
            inBuf_.resize(in_->getMessageLength(&s.st_));
            outBuf_.resize(out_->getMessageLength(&s.st_));
        }
        ~Statement()
        {
            in_->release();
            out_->release();
            stmt_->free(&s_.st_);
        }
        void execute(ITransaction *tr, const QVariantList &values)
        {
            fill(tr, values);
            stmt_->execute(&s_.st_, tr, in_, inBuf_.data(), nullptr, nullptr);
        }
        bool found(ITransaction *tr, const QVariantList &values)
        {
            fill(tr, values);
            IResultSet *rs = stmt_->openCursor(&s_.st_, tr, in_, inBuf_.data(), out_, 0);
            const bool any = rs->fetchNext(&s_.st_, outBuf_.data()) == IStatus::RESULT_OK;
            rs->close(&s_.st_);
            return any;
        }

    private:
        void fill(ITransaction *tr, const QVariantList &values)
        {
            ThrowStatusWrapper &st = s_.st_;
            unsigned char *buf = inBuf_.data();
            for (unsigned i = 0; i < in_->getCount(&st); ++i) {
                const QVariant &v = values[int(i)];
                unsigned char *p = buf + in_->getOffset(&st, i);
                const short null = v.isNull() ? -1 : 0;
                std::memcpy(buf + in_->getNullOffset(&st, i), &null, sizeof null);
                if (null)
                    continue;
                switch (in_->getType(&st, i) & ~1u) {
                case SQL_SHORT: {
                    const short n = short(v.toInt());
                    std::memcpy(p, &n, sizeof n);
                    break;
                }
                case SQL_LONG: {
                    const ISC_LONG n = ISC_LONG(v.toLongLong());
                    std::memcpy(p, &n, sizeof n);
                    break;
                }
                case SQL_VARYING: {
                    const QByteArray bytes = s_.encoder_.encode(v.toString());
                    const unsigned short length = quint16(std::min<qsizetype>(bytes.size(), in_->getLength(&st, i)));
                    std::memcpy(p, &length, sizeof length);
                    std::memcpy(p + 2, bytes.constData(), length);
                    break;
                }
                case SQL_BLOB: {
                    const QByteArray bytes = s_.encoder_.encode(v.toString());
                    ISC_QUAD id{};
                    IBlob *blob = s_.att_->createBlob(&st, tr, &id, 0, nullptr);
                    for (qsizetype at = 0; at < bytes.size(); at += 32768)
                        blob->putSegment(&st, unsigned(std::min<qsizetype>(32768, bytes.size() - at)),
                                         bytes.constData() + at);
                    blob->close(&st);
                    std::memcpy(p, &id, sizeof id);
                    break;
                }
                case SQL_TIMESTAMP: {
                    const QDateTime t = v.toDateTime();
                    ISC_TIMESTAMP ts;
                    ts.timestamp_date = ISC_DATE(t.date().toJulianDay() - 2400001);
                    ts.timestamp_time = ISC_TIME(t.time().msecsSinceStartOfDay() * 10);
                    std::memcpy(p, &ts, sizeof ts);
                    break;
                }
                default:
                    throw std::runtime_error("unexpected column type");
                }
            }
        }

        RawLoopSession &s_;
        IStatement *stmt_ = nullptr;
        IMessageMetadata *in_ = nullptr;
        IMessageMetadata *out_ = nullptr;
        std::vector<unsigned char> inBuf_, outBuf_;
    };

    void copy(const TSqliteResult &rows, const QByteArray &table, const QList<QByteArray> &columns,
              const std::function<QVariantList(int row)> &values,
              const std::function<void(ITransaction *, int row)> &after = {})
    {
        Statement lookup(*this, "select first 1 field_key from " + table + " where field_key = ?");
        QByteArrayList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << "?";
        Statement insert(*this,
                         "insert into " + table + " (" + columns.join(", ") + ") values (" + marks.join(", ") + ")");
        static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_read_committed,
                                            isc_tpb_rec_version};
        for (int row = 0; row < rows.RowCount(); ++row) {
            ITransaction *tr = att_->startTransaction(&st_, sizeof tpb, tpb);
            if (!lookup.found(tr, {rows.Value(row, QStringLiteral("field_key"))})) {
                insert.execute(tr, values(row));
                if (after)
                    after(tr, row);
            }
            tr->commit(&st_);
        }
    }

    IMaster *master_ = fb_get_master_interface();
    ThrowStatusWrapper st_{master_->getStatus()};
    IAttachment *att_ = nullptr;
    QStringEncoder encoder_{"windows-1251"};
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

// The whole file by the raw loop, into an empty database.
void BM_RawLoopWholeFile(benchmark::State &state)
{
    for (auto _ : state) {
        testdb::FreshDatabase fresh;
        RawLoopSession session(fresh.connectionString());
        state.SetIterationTime(seconds([&] { session.run(updateFiles().whole); }));
        check(state, fresh);
    }
    state.counters["rows/s"] = benchmark::Counter(double(totalRows), benchmark::Counter::kIsIterationInvariantRate);
}

// The same rows in chunkCount files, the import and the raw loop taking turns file by file (in
// alternating order) on two databases, so that the load of the machine falls on both alike.
// The time reported is the import's; the ratio is the median of the per-file ratios.
void BM_ImportAgainstRawLoopInterleaved(benchmark::State &state)
{
    std::vector<double> ratios;
    double importTotal = 0, loopTotal = 0;
    for (auto _ : state) {
        testdb::FreshDatabase importDb, loopDb;
        ImportSession import(importDb.connectionString());
        RawLoopSession loop(loopDb.connectionString());
        double importTime = 0;
        const int size = rowsPerTable / chunkCount;
        for (int i = 0; i < chunkCount; ++i) {
            const QString folder = updateFiles().chunks[i];
            double t[2] = {};
            for (int k = 0; k < 2; ++k) {
                if ((i + k) % 2 == 0)
                    t[0] = seconds([&] { import.run(folder, size); });
                else
                    t[1] = seconds([&] { loop.run(folder); });
            }
            importTime += t[0];
            loopTotal += t[1];
            ratios.push_back(t[0] / t[1]);
        }
        importTotal += importTime;
        state.SetIterationTime(importTime);
        check(state, importDb);
        check(state, loopDb);
    }
    std::sort(ratios.begin(), ratios.end());
    const double n = double(state.iterations());
    state.counters["import_rows/s"] = totalRows * n / importTotal;
    state.counters["loop_rows/s"] = totalRows * n / loopTotal;
    state.counters["import/loop"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    state.counters["import/loop_total"] = importTotal / loopTotal;
}

} // namespace

BENCHMARK(BM_ImportWholeFile)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_RawLoopWholeFile)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_ImportAgainstRawLoopInterleaved)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    return benchmain::run<QApplication>(argc, argv, [] { updateFiles(); });
}
