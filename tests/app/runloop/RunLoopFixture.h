#pragma once

#include "DmTestSupport.h"
#include "RunLoop.h"
#include "TScripter.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// What a script's row says after a run.
struct ScriptState {
    int toRun = 0;
    int applied = 0;
    int error = 0;
    bool ran = false; // time_run is set

    friend bool operator==(const ScriptState &, const ScriptState &) = default;
    friend std::ostream &operator<<(std::ostream &out, const ScriptState &s)
    {
        return out << "{to_run " << s.toRun << ", applied " << s.applied << ", error " << s.error
                   << (s.ran ? ", ran}" : ", not run}");
    }
};

// The run loop on a fresh ERP database: dm connected as the login connects it, the runner
// wired as the main window wires it, the hidden memo, and a connection of the test's own
// that prepares the scripts and reads back what was committed. Every test starts with no
// scripts and empty work tables.
class RunLoopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // A script of bd_scripts, marked to run unless `toRun` says otherwise.
    void addScript(int key, int version, int order, const QString &sql, int applied = 0, int error = 0, int toRun = 1);
    ScriptState state(int key);
    // Keys of rl_t, ascending: the rows the scripts' statements left committed.
    QList<int> committedRows();
    // Runs as "ВЫПОЛНИТЬ" does, catching what would reach the error display.
    void run();

    // A script whose second statement fails after inserting a row of its own: the first
    // statement inserts key*10+1, the failing block key*10+2 (undone with it), the third
    // statement, never reached, key*10+3.
    static QString failingScript(int key);
    // Two inserts, key*10+1 and key*10+2.
    static QString cleanScript(int key);

    static testdb::FreshDatabase *database;
    // The program folder of the test: the run keeps its journal there.
    QTemporaryDir folder;
    dmtest::Seam seam;
    dmtest::ConnectedDm connected{*database};
    dmtest::Observer observer{*database};
    TScripter qExec;
    QPlainTextEdit Memo1;
};
