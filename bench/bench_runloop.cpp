// The run of the marked scripts against the bare cost of its statements, side by side on one
// fresh database: 100 marked scripts of 100 INSERTs each through RunMarkedScripts (reading
// the scripts, the memo, parsing, the runner, a commit retaining after every statement, the
// run stamps, the flags and the list's re-read), and the same 10,000 INSERT texts sent with
// the raw client API (execute, then commit retaining, one after another). A third side sends
// them through the data-access query the runner uses, which shows the loop's own share. The
// journal's cost per statement is measured on its own beside them.

#include "BenchMemory.h"
#include "DmTestSupport.h"
#include "RunJournal.h"
#include "RunLoop.h"
#include "TScripter.h"

#include "TDbDataSet.h"
#include "TDbQuery.h"
#include "TDbTransaction.h"
#include "datam.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

constexpr int scriptCount = 100;
constexpr int statementsPerScript = 100;
constexpr int statementCount = scriptCount * statementsPerScript;

QString insertText(int script, int statement)
{
    const int id = script * statementsPerScript + statement;
    return QStringLiteral("insert into bench_t (id, name, amount) values (%1, 'name %1', %2.25);")
        .arg(id)
        .arg(id % 1000);
}

struct Fixture {
    testdb::FreshDatabase fresh;
    dmtest::Observer observer{fresh};
    Fixture()
    {
        fresh.exec(QStringLiteral(
            "create table bench_t (id integer not null primary key, name varchar(60), amount numeric(15, 2));\n"));
    }

    // An empty work table and every script marked again, as before the first run.
    void reset()
    {
        observer.exec(QStringLiteral("delete from bench_t"));
        observer.exec(QStringLiteral("delete from bd_scripts"));
        for (int s = 0; s < scriptCount; ++s) {
            QStringList lines;
            for (int i = 0; i < statementsPerScript; ++i)
                lines << insertText(s, i);
            observer.exec(QStringLiteral("insert into bd_scripts (field_key, fk_version, number_in_update, name, sql, "
                                         "to_run) values (?, 1, ?, ?, ?, 1)"),
                          {s + 1, s + 1, QStringLiteral("bench %1").arg(s + 1), lines.join(QStringLiteral("\r\n"))});
        }
    }

    void checkRows(benchmark::State &state)
    {
        if (observer.row(QStringLiteral("select count(*) from bench_t")).value(0).toInt() != statementCount)
            state.SkipWithError("not every row arrived");
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// The raw client's side: one attachment as the login makes it, one transaction.
class RawClient {
public:
    explicit RawClient(const testdb::FreshDatabase &db)
    {
        Firebird::IXpbBuilder *dpb =
            master_->getUtilInterface()->getXpbBuilder(&st_, Firebird::IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st_, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&st_, isc_dpb_password, testdb::sysdbaPassword().toUtf8().constData());
        dpb->insertString(&st_, isc_dpb_lc_ctype, "WIN1251");
        Firebird::IProvider *provider = master_->getDispatcher();
        att_ = provider->attachDatabase(&st_, db.connectionString().toUtf8().constData(), dpb->getBufferLength(&st_),
                                        dpb->getBuffer(&st_));
        provider->release();
        dpb->dispose();
    }
    ~RawClient()
    {
        att_->detach(&st_);
        st_.dispose();
    }

    // Each text executed on its own and committed retaining, in one read-committed transaction.
    void run(const std::vector<QByteArray> &texts)
    {
        const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_read_committed,
                                     isc_tpb_rec_version};
        Firebird::ITransaction *tr = att_->startTransaction(&st_, sizeof tpb, tpb);
        for (const QByteArray &text : texts) {
            att_->execute(&st_, tr, 0, text.constData(), 3, nullptr, nullptr, nullptr, nullptr);
            tr->commitRetaining(&st_);
        }
        tr->commit(&st_);
    }

private:
    Firebird::IMaster *master_ = Firebird::fb_get_master_interface();
    Firebird::ThrowStatusWrapper st_{master_->getStatus()};
    Firebird::IAttachment *att_ = nullptr;
};

// The three sides on the same prepared scripts within each iteration, in rotating order; the
// time reported is the run loop's, with the others' rates beside it and the medians of the
// pairwise ratios, so that the machine's drift between iterations cancels out.
void BM_RunLoopAgainstRawClientPaired(benchmark::State &state)
{
    Fixture &f = fixture();
    dmtest::ConnectedDm connected(f.fresh);
    TScripter qExec;
    WireRunner(qExec);
    QPlainTextEdit Memo1;
    dm->qScript->Open();
    std::vector<QByteArray> texts;
    QStringList statements;
    for (int s = 0; s < scriptCount; ++s)
        for (int i = 0; i < statementsPerScript; ++i) {
            statements << insertText(s, i).chopped(1); // without the terminator
            texts.push_back(statements.back().toUtf8());
        }
    RawClient raw(f.fresh);
    TDbQuery query;
    query.SetDatabase(dm->db);
    query.SetTransaction(dm->WriteTrans);

    const std::function<void()> sides[] = {
        [&] {
            RunMarkedScripts(qExec, &Memo1);
            if (script_error || dm->qScript->RowCount() != scriptCount)
                state.SkipWithError("the run did not finish cleanly");
        },
        [&] { raw.run(texts); },
        [&] {
            // What the runner sends for each of these statements, without the runner.
            if (!dm->WriteTrans->Active())
                dm->WriteTrans->StartTransaction();
            for (const QString &statement : statements) {
                query.ExecuteAsBatch({statement});
                dm->WriteTrans->CommitRetaining();
            }
        },
    };
    constexpr int sideCount = 3;
    std::vector<double> toRaw, toLayer;
    double total[sideCount] = {};
    for (auto _ : state) {
        double took[sideCount] = {};
        for (int k = 0; k < sideCount; ++k) {
            const int side = int((toRaw.size() + std::size_t(k)) % sideCount);
            f.reset();
            const auto start = std::chrono::steady_clock::now();
            sides[side]();
            took[side] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            f.checkRows(state);
            total[side] += took[side];
        }
        state.SetIterationTime(took[0]);
        toRaw.push_back(took[0] / took[1]);
        toLayer.push_back(took[0] / took[2]);
    }
    std::sort(toRaw.begin(), toRaw.end());
    std::sort(toLayer.begin(), toLayer.end());
    const double n = double(toRaw.size());
    state.counters["loop_stmt/s"] = statementCount * n / total[0];
    state.counters["raw_stmt/s"] = statementCount * n / total[1];
    state.counters["query_stmt/s"] = statementCount * n / total[2];
    state.counters["loop/raw"] = toRaw[toRaw.size() / 2];
    state.counters["loop/query"] = toLayer[toLayer.size() / 2];
}

BENCHMARK(BM_RunLoopAgainstRawClientPaired)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// What the journal costs a statement on its own: the record before it, on the disk before the
// statement may run, and the one after it. The journal lies in a folder beside this program,
// on the disk the program folder is on.
void BM_RunJournalStatement(benchmark::State &state)
{
    QTemporaryDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/journal-XXXXXX"));
    TRunJournal journal(folder.filePath(QStringLiteral("run.journal")));
    if (!journal.Open()) {
        state.SkipWithError("the journal cannot be made");
        return;
    }
    journal.ScriptStarted(1, QStringLiteral("bench"));
    int statementNo = 0;
    for (auto _ : state) {
        journal.StatementBegins(++statementNo);
        journal.StatementDone(statementNo);
    }
    if (!journal.Ok())
        state.SkipWithError("the journal could not be written");
    journal.Clear();
    state.counters["stmt/s"] = benchmark::Counter(double(statementNo), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunJournalStatement)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

TScriptedDialogs *answers = nullptr;

using benchmem::resetPeak;
using benchmem::residentKb;

// One marked script of 100 MB (1.4 million INSERTs) through the run loop. Its first statement
// fails, so the figure is the reading, the memo, the lines and the parse, not the server's
// work; the failure question is answered "No". Printed: the peak above what the process held
// before, and what it still holds after the run, each against the script's size.
void BM_RunLoopMemory100MB(benchmark::State &state)
{
    Fixture &f = fixture();
    QString text = QStringLiteral("insert into no_such_table (id) values (0);\r\n");
    text.reserve(100 * 1024 * 1024 + 100);
    for (int i = 1; text.size() < 100 * 1024 * 1024; ++i)
        text += QStringLiteral("insert into bench_t (id, name, amount) values (%1, 'name %1', %2.25);\r\n")
                    .arg(i)
                    .arg(i % 1000);
    const double size = double(text.size());
    f.observer.exec(QStringLiteral("delete from bd_scripts"));
    dmtest::ConnectedDm connected(f.fresh);
    TScripter qExec;
    WireRunner(qExec);
    QPlainTextEdit Memo1;
    dm->qScript->Open();
    qint64 peak = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.observer.exec(QStringLiteral("delete from bd_scripts"));
        f.observer.exec(QStringLiteral("insert into bd_scripts (field_key, fk_version, number_in_update, name, sql, "
                                       "to_run) values (1, 1, 1, 'big', ?, 1)"),
                        {text});
        answers->AnswerAsk(mrNo);
        resetPeak();
        const qint64 before = residentKb("VmRSS:");
        state.ResumeTiming();
        RunMarkedScripts(qExec, &Memo1);
        state.PauseTiming();
        QCoreApplication::processEvents();
        peak = std::max(peak, residentKb("VmHWM:") - before);
        after = std::max(after, residentKb("VmRSS:") - before);
        state.ResumeTiming();
    }
    state.counters["script_MB"] = size / 1048576.0;
    state.counters["peak_MB"] = double(peak) / 1024.0;
    state.counters["peak/script"] = double(peak) * 1024.0 / size;
    state.counters["kept_after_MB"] = double(after) / 1024.0;
    state.counters["kept/script"] = double(after) * 1024.0 / size;
}
BENCHMARK(BM_RunLoopMemory100MB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TScriptedDialogs dialogs; // a failure question would fail the run instead of waiting
    TDialogsInstaller installed(dialogs);
    answers = &dialogs;
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
