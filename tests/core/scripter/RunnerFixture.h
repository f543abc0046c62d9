#pragma once

#include "FreshDatabase.h"
#include "TScripter.h"

#include "EDbError.h"
#include "TDbDatabase.h"
#include "TDbQuery.h"
#include "TDbTransaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// One event the runner fired, as the run loop would see it.
struct RunnerEvent {
    QString kind; // "before", "after" or "error"
    int line = 0;
    int number = 0;
    TStmtType type = sUnknown;
    bool hasText = false;
    QStringList text;
    int sqlCode = 0;
    QString message;
};

// A runner on a fresh database per suite, wired as the main window wires it: the database,
// an external transaction, and recorders on the three events. Each test starts with empty
// tables and a fresh runner.
class RunnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fresh_ = new testdb::FreshDatabase(QStringLiteral(RUNNER_SCHEMA)); }
    static void TearDownTestSuite()
    {
        delete fresh_;
        fresh_ = nullptr;
    }

    void SetUp() override
    {
        configure(db);
        db.Open();
        ASSERT_TRUE(db.Execute(QStringLiteral("delete from t")));
        ASSERT_TRUE(db.Execute(QStringLiteral("delete from b")));
        tr.SetDefaultDatabase(&db);
        runner.SetDatabase(&db);
        runner.SetTransaction(&tr);
        record();
    }

    static void configure(TDbDatabase &d)
    {
        d.SetDBName(fresh_->connectionString());
        d.ConnectParams().UserName = QStringLiteral("SYSDBA");
        d.ConnectParams().Password = testdb::sysdbaPassword();
        d.ConnectParams().CharSet = QStringLiteral("WIN1251");
    }

    // Records every event; the error handler answers with `answerRollBack` and `answerStop`.
    void record()
    {
        runner.BeforeStatementExecute = [this](QObject *, int line, int no, TStatementDesc &d, const QStringList *s) {
            events.push_back({"before", line, no, d.smtType, s != nullptr, s ? *s : QStringList(), 0, {}});
        };
        runner.AfterStatementExecute = [this](QObject *, int line, int no, TStatementDesc &d, const QStringList *s) {
            events.push_back({"after", line, no, d.smtType, s != nullptr, s ? *s : QStringList(), 0, {}});
        };
        runner.OnExecuteError = [this](QObject *sender, int no, int line, const QStringList &s, int code,
                                       const QString &msg, bool &doRollBack, bool &stop) {
            EXPECT_EQ(sender, &runner);
            rollBackOffered = doRollBack;
            stopOffered = stop;
            events.push_back({"error", line, no, sUnknown, true, s, code, msg});
            doRollBack = answerRollBack;
            stop = answerStop;
        };
    }

    void run(const QString &script, int from = 1)
    {
        runner.SetScript(script.split('\n'));
        runner.ExecuteScript(from);
    }

    std::vector<RunnerEvent> ofKind(const QString &kind) const
    {
        std::vector<RunnerEvent> out;
        for (const RunnerEvent &e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }

    // Committed data, read in a short transaction of its own.
    int committed(const QString &sql) { return db.QueryValue(sql, 0).toInt(); }
    // What the runner's transaction sees (it must be active).
    int seenByRunner(const QString &sql) { return db.QueryValue(sql, 0, &tr).toInt(); }

    static QString schemaPath() { return QStringLiteral(RUNNER_SCHEMA); }

    static inline testdb::FreshDatabase *fresh_ = nullptr;
    TDbDatabase db;
    TDbTransaction tr;
    TScripter runner;
    std::vector<RunnerEvent> events;
    bool answerRollBack = true;
    bool answerStop = true;
    bool rollBackOffered = false;
    bool stopOffered = false;
};

// Writes `text` to a file in `dir` and returns its path.
inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(text);
    return path;
}
