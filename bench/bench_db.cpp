// The data-access layer against the raw Firebird client on the same work, side by side:
//  - 10,000 executions of one prepared INSERT (parameters bound each time) in one transaction;
//  - opening a 100,000-row dataset of bd_scripts against fetching the same rows, also paired
//    in one benchmark with the ratio and the dataset's memory against the rows' size.
// Both sides run against the local server on one fresh database.

#include "BenchMain.h"
#include "BenchMemory.h"
#include "BenchRawAttach.h"
#include "FreshDatabase.h"

#include "TDbDataSet.h"
#include "TDbDatabase.h"
#include "TDbQuery.h"
#include "TDbTransaction.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

using namespace Firebird;

namespace {

// The inserts each side runs per iteration, inside one transaction.
constexpr int insertCount = 10000;
constexpr int scriptRows = 100000;

// The fresh database is filled once; the execute block is run before any benchmark, so the inserts
// are never timed.
struct Fixture {
    testdb::FreshDatabase fresh;
    Fixture()
    {
        // fk_version cycles through 0 to 49, and every other value depends on the loop counter.
        fresh.exec(
            QString::fromUtf8(
                "set term ^ ;\n"
                "execute block as declare i integer = 0; begin\n"
                "  while (i < %1) do begin\n"
                "    insert into bd_scripts (field_key, fk_version, version_name, number_in_update, name, note,\n"
                "      sql, to_run, applied_flag, error_flag, time_add)\n"
                "    values (:i, mod(:i, 50), 'v1.' || mod(:i, 50), :i, 'Скрипт ' || :i,\n"
                "      'Описание скрипта номер ' || :i, 'update bd_x set a = 1; -- ' || :i, 0, 0, 0,\n"
                "      current_timestamp);\n"
                "    i = i + 1;\n"
                "  end\n"
                "end ^\n"
                "set term ; ^\n")
                .arg(scriptRows));
    }
};

Fixture &fixture()
{
    // A function-local static, built on the first call, which comes from main's before hook.
    static Fixture f;
    return f;
}

// ---------------------------------------------------------------- raw client

struct Raw {
    // The members are initialised in declaration order: the status wrapper needs statusObj, and
    // the attachment made in the constructor needs both.
    IMaster *master = fb_get_master_interface();
    IStatus *statusObj = master->getStatus();
    ThrowStatusWrapper st{statusObj};
    IAttachment *att = nullptr;

    Raw() { att = benchraw::attach(master, st, fixture().fresh.connectionString()); }
    ~Raw()
    {
        // Detaches before disposing the status, since detach reports through it.
        att->detach(&st);
        st.dispose();
    }
    ITransaction *start()
    {
        // A read-committed, record-version, no-wait write transaction, so a lock conflict fails at
        // once instead of waiting.
        static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_read_committed,
                                            isc_tpb_rec_version};
        return att->startTransaction(&st, sizeof tpb, tpb);
    }
};

struct Layer {
    TDbDatabase db;
    TDbTransaction tr;
    Layer()
    {
        db.SetDBName(fixture().fresh.connectionString());
        db.ConnectParams().UserName = "SYSDBA";
        db.ConnectParams().Password = testdb::sysdbaPassword();
        db.ConnectParams().CharSet = "WIN1251";
        tr.SetDefaultDatabase(&db);
        db.SetDefaultTransaction(&tr);
        db.SetDefaultUpdateTransaction(&tr);
        db.Open();
    }
};

// Shared by both sides; its three markers are bound by position, 0 to 2.
const char *insertSql = "insert into bd_face (field_key, name, phone) values (?, ?, ?)";

void RawPreparedInsert(benchmark::State &state)
{
    // Each call of the benchmark function attaches anew, outside the timed loop.
    Raw raw;
    // The raw side holds its texts already in the connection's bytes ("Имя " in WIN1251).
    const QByteArray name = QByteArray("\xc8\xec\xff ");
    for (auto _ : state) {
        // Each iteration starts, prepares and reads the offsets once; per row, only the buffer is
        // filled and executed.
        ITransaction *tr = raw.start();
        IStatement *stmt = raw.att->prepare(&raw.st, tr, 0, insertSql, 3, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata *meta = stmt->getInputMetadata(&raw.st);
        std::vector<unsigned char> buf(meta->getMessageLength(&raw.st));
        // The metadata places each parameter's value and its null indicator within one message
        // buffer, which is reused for every row.
        const unsigned keyOff = meta->getOffset(&raw.st, 0), keyNull = meta->getNullOffset(&raw.st, 0);
        const unsigned nameOff = meta->getOffset(&raw.st, 1), nameNull = meta->getNullOffset(&raw.st, 1);
        const unsigned phoneOff = meta->getOffset(&raw.st, 2), phoneNull = meta->getNullOffset(&raw.st, 2);
        for (int i = 0; i < insertCount; ++i) {
            const ISC_LONG key = 1000000 + i;
            std::memcpy(buf.data() + keyOff, &key, sizeof key);
            *reinterpret_cast<short *>(buf.data() + keyNull) = 0;
            // Row 7's name is the prefix followed by "7".
            const QByteArray n = name + QByteArray::number(i);
            const unsigned short nl = static_cast<unsigned short>(n.size());
            // A VARCHAR in the message is a 2-byte length followed by that many bytes.
            std::memcpy(buf.data() + nameOff, &nl, 2);
            std::memcpy(buf.data() + nameOff + 2, n.constData(), nl);
            *reinterpret_cast<short *>(buf.data() + nameNull) = 0;
            const unsigned short pl = 3;
            std::memcpy(buf.data() + phoneOff, &pl, 2);
            std::memcpy(buf.data() + phoneOff + 2, "123", 3);
            *reinterpret_cast<short *>(buf.data() + phoneNull) = 0;
            // The insert returns nothing, so no output message is passed.
            stmt->execute(&raw.st, tr, meta, buf.data(), nullptr, nullptr);
        }
        meta->release();
        stmt->free(&raw.st);
        // The rollback leaves the table as it was, so every iteration inserts the same keys into
        // the same state.
        tr->rollback(&raw.st);
    }
    // The items are iterations times 10,000, so the reported rate is rows per second.
    state.SetItemsProcessed(state.iterations() * insertCount);
}

void LayerPreparedInsert(benchmark::State &state)
{
    Layer l;
    const QString name = QString::fromUtf8("Имя ");
    TDbQuery q;
    q.SetDatabase(&l.db);
    for (auto _ : state) {
        // The layer also starts and prepares anew on every iteration, as the raw side does.
        l.tr.StartTransaction();
        q.SetSQL(QString::fromLatin1(insertSql));
        q.Prepare();
        for (int i = 0; i < insertCount; ++i) {
            q.Params(0).SetAsInteger(1000000 + i);
            q.Params(1).SetAsString(name + QString::number(i));
            q.Params(2).SetAsString(QStringLiteral("123"));
            q.ExecQuery();
        }
        // Rolled back for the same reason as on the raw side.
        l.tr.Rollback();
    }
    state.SetItemsProcessed(state.iterations() * insertCount);
}

// Every row of bd_scripts fetched into one message buffer; the number of rows.
int rawFetch(Raw &raw)
{
    ITransaction *tr = raw.start();
    IStatement *stmt =
        raw.att->prepare(&raw.st, tr, 0, "select * from bd_scripts", 3, IStatement::PREPARE_PREFETCH_METADATA);
    // Every fetch overwrites the same buffer and nothing is kept, so this is the bare cost of
    // getting the rows to the client.
    IMessageMetadata *out = stmt->getOutputMetadata(&raw.st);
    std::vector<unsigned char> buf(out->getMessageLength(&raw.st));
    IResultSet *rs = stmt->openCursor(&raw.st, tr, nullptr, nullptr, out, 0);
    int rows = 0;
    // The loop ends on the first result that is not RESULT_OK, such as the end of the data after
    // the last row.
    while (rs->fetchNext(&raw.st, buf.data()) == IStatus::RESULT_OK)
        ++rows;
    rs->close(&raw.st);
    out->release();
    stmt->free(&raw.st);
    // Committing ends the read transaction, so the next call starts a fresh one.
    tr->commit(&raw.st);
    return rows;
}

void RawFetchScripts(benchmark::State &state)
{
    Raw raw;
    for (auto _ : state)
        if (rawFetch(raw) != scriptRows)
            state.SkipWithError("wrong row count");
    state.SetItemsProcessed(state.iterations() * scriptRows);
}

void LayerOpenScripts(benchmark::State &state)
{
    Layer l;
    TDbDataSet ds;
    ds.SetDatabase(&l.db);
    ds.SetSelectSQL({"select * from bd_scripts"});
    for (auto _ : state) {
        // Open reads the rows into the dataset, and RecordCount checks that all 100,000 arrived.
        ds.Open();
        if (ds.RecordCount() != scriptRows)
            state.SkipWithError("wrong row count");
        ds.Close();
        // Commits the default transaction the dataset read through, so the next Open starts a new
        // one.
        l.tr.Commit();
    }
    state.SetItemsProcessed(state.iterations() * scriptRows);
}

using benchmem::resetPeak;
using benchmem::residentKb;

// The rows as the server sends them: each value's own bytes (a text's actual length, a number's
// or a timestamp's fixed size, a blob's id), summed over all rows.
qint64 rowsSize(Raw &raw)
{
    ITransaction *tr = raw.start();
    // The total is computed on the server and returned as one row, so no table rows travel.
    IStatement *stmt = raw.att->prepare(
        &raw.st, tr, 0,
        "select sum(4 + 4 + coalesce(octet_length(version_name), 0) + 4 + coalesce(octet_length(name), 0) + "
        "coalesce(octet_length(note), 0) + 8 + 2 + 2 + 2 + 8 + 8) from bd_scripts",
        3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata *out = stmt->getOutputMetadata(&raw.st);
    std::vector<unsigned char> buf(out->getMessageLength(&raw.st));
    stmt->execute(&raw.st, tr, nullptr, nullptr, out, buf.data());
    ISC_INT64 sum = 0;
    // The single output column is read as a 64-bit integer at its offset.
    std::memcpy(&sum, buf.data() + out->getOffset(&raw.st, 0), sizeof sum);
    out->release();
    stmt->free(&raw.st);
    tr->commit(&raw.st);
    return sum;
}

// Opening the dataset and the raw fetch loop in turns within each iteration; the time
// reported is the dataset's, the raw loop's beside it, the median of the pairwise ratios, and
// the dataset's memory (the peak while open, above what the process held before) against the
// rows' size.
void OpenScriptsAgainstRawPaired(benchmark::State &state)
{
    // The attachment, the connection and the dataset are set up before the loop, so none of them
    // is timed.
    Raw raw;
    Layer l;
    TDbDataSet ds;
    ds.SetDatabase(&l.db);
    ds.SetSelectSQL({"select * from bd_scripts"});
    std::vector<double> ratios, rawTimes;
    qint64 peakKb = 0;
    for (auto _ : state) {
        // Measured with steady_clock, because the benchmark takes manual time.
        auto t0 = std::chrono::steady_clock::now();
        const int rawRows = rawFetch(raw);
        const double rawSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

        // Heap is released and the peak counter restarted before the baseline is read, so the peak
        // below reflects the dataset alone.
        resetPeak();
        const qint64 before = residentKb("VmRSS:");
        t0 = std::chrono::steady_clock::now();
        ds.Open();
        const int rows = ds.RecordCount();
        ds.Close();
        l.tr.Commit();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The highest growth over all iterations; with 200,000 kB before and a peak of 520,000 kB,
        // the growth is 320,000 kB.
        peakKb = std::max(peakKb, residentKb("VmHWM:") - before);
        if (rows != scriptRows || rawRows != scriptRows)
            state.SkipWithError("wrong row count");
        // Only the dataset's seconds become the reported time.
        state.SetIterationTime(seconds);
        // For example, a 0.9 s open against a 0.3 s raw loop gives a ratio of 3.0.
        ratios.push_back(seconds / rawSeconds);
        rawTimes.push_back(rawSeconds);
    }
    // With 9 iterations, index 4 of the sorted values is the median.
    std::sort(ratios.begin(), ratios.end());
    std::sort(rawTimes.begin(), rawTimes.end());
    const double size = double(rowsSize(raw));
    state.counters["raw_ms"] = rawTimes[rawTimes.size() / 2] * 1000;
    state.counters["open/raw"] = ratios[ratios.size() / 2];
    state.counters["rows_MB"] = size / 1048576.0;
    state.counters["peak_MB"] = double(peakKb) / 1024.0;
    // kB times 1024 gives bytes; a 100 MB peak over 50 MB of rows gives 2.0.
    state.counters["peak/rows"] = double(peakKb) * 1024.0 / size;
}

} // namespace

// Registered first, with a fixed 9 iterations; its time comes from SetIterationTime.
BENCHMARK(OpenScriptsAgainstRawPaired)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();
// Each of these runs for at least 3 seconds in total.
BENCHMARK(RawPreparedInsert)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(LayerPreparedInsert)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(RawFetchScripts)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(LayerOpenScripts)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char **argv)
{
    // The before hook builds the filled database once the application exists and before any
    // benchmark starts.
    return benchmain::run<QCoreApplication>(argc, argv, [] { fixture(); });
}
