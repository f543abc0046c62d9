// The run of the marked scripts ended from outside: a termination signal, or a kill that
// leaves no time. The run goes in a process of its own (runloop_signal_probe) against the
// real server; the test kills it at several moments, then checks what the database holds and
// what a second start of the program says and does.
#include "DmTestSupport.h"
#include "FreshDatabase.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int statementsPerScript = 300;

class RunLoopSignalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        database = new testdb::FreshDatabase();
        database->exec(QStringLiteral("create table sig_t (script integer, n integer);\n"));
    }
    static void TearDownTestSuite()
    {
        delete database;
        database = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        observer.exec(QStringLiteral("delete from bd_scripts"));
        observer.exec(QStringLiteral("delete from sig_t"));
    }

    // Script `key`: statementsPerScript inserts of (key, 1..n), each a statement of its own;
    // with `failAt`, that statement fails instead.
    void addScript(int key, int failAt = 0)
    {
        QString sql;
        for (int n = 1; n <= statementsPerScript; ++n)
            sql += n == failAt ? QStringLiteral("insert into sig_t (script, n) values (%1, 'x');\r\n").arg(key)
                               : QStringLiteral("insert into sig_t (script, n) values (%1, %2);\r\n").arg(key).arg(n);
        observer.exec(QStringLiteral("insert into bd_scripts (field_key, fk_version, number_in_update, name, sql, "
                                     "to_run, applied_flag, error_flag) values (?, 1, ?, ?, ?, 1, 0, 0)"),
                      {key, key, QStringLiteral("скрипт %1").arg(key), sql});
    }

    // {to_run, applied_flag, error_flag, run time set}
    QList<int> flags(int key)
    {
        const QVariantList row = observer.row(
            QStringLiteral("select to_run, applied_flag, error_flag, time_run from bd_scripts where field_key = ?"),
            {key});
        if (row.size() != 4)
            return {};
        return {row[0].toInt(), row[1].toInt(), row[2].toInt(), row[3].isNull() ? 0 : 1};
    }

    // How many rows script `key` left committed; fails the test unless they are its
    // statements 1..count, each once.
    int committed(int key)
    {
        const QVariantList row =
            observer.row(QStringLiteral("select count(*), count(distinct n), coalesce(min(n), 1), coalesce(max(n), 0) "
                                        "from sig_t where script = ?"),
                         {key});
        const int count = row[0].toInt();
        EXPECT_EQ(row[1].toInt(), count) << "script " << key << ": a statement committed twice";
        EXPECT_EQ(row[2].toInt(), 1) << "script " << key;
        EXPECT_EQ(row[3].toInt(), count) << "script " << key << ": statements committed with a gap";
        return count;
    }

    void start(QProcess &probe, const char *dialogs = "answer")
    {
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(RUNLOOP_SIGNAL_PROBE), {database->connectionString(), testdb::sysdbaPassword(),
                                                           folder.path() + '/', QString::fromLatin1(dialogs)});
        ASSERT_TRUE(probe.waitForStarted(10000));
    }

    // Waits until script `key` has `rows` rows committed (or the probe ends).
    bool waitForRows(QProcess &probe, int key, int rows)
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && probe.state() == QProcess::Running) {
            if (observer.row(QStringLiteral("select count(*) from sig_t where script = ?"), {key})[0].toInt() >= rows)
                return true;
            QThread::msleep(1);
        }
        return false;
    }

    // A killed client's attachment ends on the server a moment after the kill, and a commit
    // it had sent may still land until then: waits until the server has let it go.
    bool waitForDetach(qint64 pid)
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            if (observer.row(QStringLiteral("select count(*) from mon$attachments where mon$remote_pid = ?"), {pid})[0]
                    .toInt() == 0)
                return true;
            QThread::msleep(5);
        }
        return false;
    }

    // Waits until the probe's output holds `text`.
    static bool waitForOutput(QProcess &probe, QByteArray &output, const QByteArray &text)
    {
        QDeadlineTimer deadline(60000);
        while (!output.contains(text) && !deadline.hasExpired() && probe.state() == QProcess::Running) {
            probe.waitForReadyRead(50);
            output += probe.readAll();
        }
        return output.contains(text);
    }

    static QString finish(QProcess &probe, QByteArray output = {})
    {
        if (probe.state() != QProcess::NotRunning)
            EXPECT_TRUE(probe.waitForFinished(60000)) << "the program did not end";
        output += probe.readAll();
        return QString::fromUtf8(output);
    }

    // The second start: says what the first one left and runs what is still marked.
    QString secondStart()
    {
        QProcess probe;
        start(probe);
        const QString output = finish(probe);
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("DONE"))) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("ERROR"))) << output.toStdString();
        return output;
    }

    static testdb::FreshDatabase *database;
    dmtest::Observer observer{*database};
    QTemporaryDir folder;
};

testdb::FreshDatabase *RunLoopSignalTest::database = nullptr;

const QList<int> appliedClean{0, 1, 0, 1};
const QList<int> leftFailed{0, 0, 1, 1};
const QList<int> stillMarked{1, 0, 0, 0};

// SIGTERM, SIGINT and SIGHUP: the script under way stops after the statement the server was
// executing, is recorded failed, and the program ends; the next start names the script and
// the statement, and runs on without repeating a committed statement.
TEST_F(RunLoopSignalTest, ATerminationSignalStopsTheScriptRecordsItFailedAndTheNextStartSaysWhere)
{
    struct Case {
        int signalNo;
        const char *name;
        int script; // the script running when the signal comes
        int rows;   // its rows committed by then
    };
    for (const Case &c :
         {Case{SIGTERM, "SIGTERM", 1, 20}, Case{SIGINT, "SIGINT", 1, 150}, Case{SIGHUP, "SIGHUP", 2, 40}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        addScript(1);
        addScript(2);
        addScript(3);

        QProcess probe;
        start(probe);
        ASSERT_TRUE(waitForRows(probe, c.script, c.rows)) << finish(probe).toStdString();
        ::kill(pid_t(probe.processId()), c.signalNo);
        const QString output = finish(probe);

        EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit) << "ended by the signal: " << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("DONE"))) << output.toStdString();
        const int stoppedAfter = committed(c.script);
        EXPECT_GE(stoppedAfter, c.rows);
        EXPECT_LT(stoppedAfter, statementsPerScript) << "stopped inside the script";
        EXPECT_EQ(flags(c.script), leftFailed);
        for (int before = 1; before < c.script; ++before) {
            EXPECT_EQ(flags(before), appliedClean);
            EXPECT_EQ(committed(before), statementsPerScript);
        }
        for (int after = c.script + 1; after <= 3; ++after) {
            EXPECT_EQ(flags(after), stillMarked);
            EXPECT_EQ(committed(after), 0);
        }
        const QString where =
            QStringLiteral("Скрипт № %1 (скрипт %1) остановлен после оператора № %2;").arg(c.script).arg(stoppedAfter);
        EXPECT_TRUE(output.contains(where)) << "told on the terminal: " << output.toStdString();

        const QString second = secondStart();
        EXPECT_TRUE(second.contains(QStringLiteral("MESSAGE: Выполнение скриптов было прервано сигналом ") +
                                    QLatin1String(c.name)))
            << second.toStdString();
        EXPECT_TRUE(second.contains(where)) << second.toStdString();
        EXPECT_EQ(committed(c.script), stoppedAfter) << "nothing of the stopped script ran again";
        EXPECT_EQ(flags(c.script), leftFailed);
        for (int after = c.script + 1; after <= 3; ++after) {
            EXPECT_EQ(flags(after), appliedClean);
            EXPECT_EQ(committed(after), statementsPerScript);
        }

        // A third start has nothing left to say.
        const QString third = secondStart();
        EXPECT_FALSE(third.contains(QStringLiteral("MESSAGE"))) << third.toStdString();
    }
}

// A signal while the outcome question waits for the user: the dialog closes, the failed
// script is left failed and the program ends; the next script does not run.
TEST_F(RunLoopSignalTest, ATerminationSignalDuringTheOutcomeQuestionLeavesTheScriptFailed)
{
    addScript(1, 3);
    addScript(2);
    QProcess probe;
    start(probe, "qt");
    QByteArray output;
    ASSERT_TRUE(waitForOutput(probe, output, "ASK: Пометить как выполненный?")) << finish(probe, output).toStdString();
    ::kill(pid_t(probe.processId()), SIGTERM);
    const QString text = finish(probe, output);

    EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit) << text.toStdString();
    EXPECT_EQ(committed(1), 2);
    EXPECT_EQ(flags(1), leftFailed);
    EXPECT_EQ(flags(2), stillMarked);

    const QString second = secondStart();
    EXPECT_TRUE(second.contains(QStringLiteral("Скрипт № 1 (скрипт 1) остановлен после оператора № 2;")))
        << second.toStdString();
    EXPECT_EQ(committed(1), 2);
    EXPECT_EQ(flags(1), leftFailed);
    EXPECT_EQ(flags(2), appliedClean);
}

// A statement that takes its time: the first signal waits for it, a second one ends the
// program at once, before the script is recorded; the next start records it and says that
// the statement under way may or may not have run.
TEST_F(RunLoopSignalTest, ASecondSignalEndsTheProgramAtOnceAndTheNextStartRecordsTheScript)
{
    observer.exec(QStringLiteral("insert into bd_scripts (field_key, fk_version, number_in_update, name, sql, to_run, "
                                 "applied_flag, error_flag) values (1, 1, 1, 'скрипт 1', ?, 1, 0, 0)"),
                  {QStringLiteral("insert into sig_t (script, n) values (1, 1);\r\n"
                                  "execute block as declare i integer = 0; begin "
                                  "while (i < 30000000) do i = i + 1; end;\r\n"
                                  "insert into sig_t (script, n) values (1, 3);\r\n")});

    QProcess probe;
    start(probe);
    ASSERT_TRUE(waitForRows(probe, 1, 1)) << finish(probe).toStdString();
    // Signals that come together count as one: the signal comes again until the program ends.
    QElapsedTimer took;
    took.start();
    while (probe.state() == QProcess::Running && took.elapsed() < 20000) {
        ::kill(pid_t(probe.processId()), SIGTERM);
        probe.waitForFinished(100);
    }
    const QString output = finish(probe);
    EXPECT_LT(took.elapsed(), 20000) << output.toStdString();

    EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(flags(1), stillMarked) << "ended before the script was recorded";
    EXPECT_EQ(committed(1), 1);

    const QString second = secondStart();
    EXPECT_TRUE(second.contains(QStringLiteral("Скрипт № 1 (скрипт 1) остановлен после оператора № 1;")))
        << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("Оператор № 2 был прерван: выполнен ли он, неизвестно")))
        << second.toStdString();
    EXPECT_EQ(flags(1), leftFailed);
    EXPECT_EQ(committed(1), 1);
}

// SIGKILL leaves no time: the next start finds the interrupted script, records it failed and
// names the last statement committed; only the one statement under way may be uncertain,
// and the message says so. Nothing runs twice.
TEST_F(RunLoopSignalTest, AKilledRunIsFoundAtTheNextStartRecordedFailedAndNamed)
{
    struct Case {
        int script;
        int rows;
    };
    for (const Case &c : {Case{1, 1}, Case{1, 120}, Case{1, statementsPerScript - 20}, Case{2, 60}}) {
        SCOPED_TRACE(testing::Message() << "script " << c.script << ", rows " << c.rows);
        SetUp();
        addScript(1);
        addScript(2);

        QProcess probe;
        start(probe);
        ASSERT_TRUE(waitForRows(probe, c.script, c.rows)) << finish(probe).toStdString();
        const qint64 pid = probe.processId();
        ::kill(pid_t(pid), SIGKILL);
        finish(probe);
        ASSERT_TRUE(waitForDetach(pid)) << "the server still holds the killed program's attachment";
        const int before = committed(c.script);
        ASSERT_LT(before, statementsPerScript) << "killed inside the script";

        const QString second = secondStart();
        static const QRegularExpression where(
            QStringLiteral("Скрипт № (\\d+) \\(скрипт \\d+\\) остановлен после оператора № (\\d+);"));
        const QRegularExpressionMatch m = where.match(second);
        ASSERT_TRUE(m.hasMatch()) << second.toStdString();
        EXPECT_EQ(m.captured(1).toInt(), c.script);
        const int named = m.captured(2).toInt();
        const bool uncertain =
            second.contains(QStringLiteral("Оператор № %1 был прерван: выполнен ли он, неизвестно").arg(named + 1));
        EXPECT_TRUE(before == named || (uncertain && before == named + 1))
            << "committed " << before << ", named " << named << ": " << second.toStdString();
        EXPECT_EQ(committed(c.script), before) << "nothing of the killed script ran again";
        EXPECT_EQ(flags(c.script), leftFailed);
        for (int other = 1; other <= 2; ++other) {
            if (other == c.script)
                continue;
            EXPECT_EQ(flags(other), appliedClean);
            EXPECT_EQ(committed(other), statementsPerScript);
        }
    }
}

} // namespace
