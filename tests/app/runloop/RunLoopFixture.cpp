/*
 * Sets up the run-loop fixture: one fresh database per suite with the work tables, and for each
 * test cleared tables, the program folder moved to a temporary folder, and the runner wired as the
 * main window wires it. Helpers add scripts to bd_scripts and read back a script's flags and the
 * committed rows through the test's own observer connection, run the marked scripts as the button
 * does, and build the script text the tests share.
 */
#include "RunLoopFixture.h"

#include "datam.h"

// Shared by every test of the suite; made in SetUpTestSuite and deleted in TearDownTestSuite.
testdb::FreshDatabase *RunLoopTest::database = nullptr;

void RunLoopTest::SetUpTestSuite()
{
    database = new testdb::FreshDatabase();
    database->exec(QStringLiteral("create table rl_t (id integer not null primary key, v varchar(20));\n"
                                  "create table rl_order (n integer not null, script_key integer);\n"
                                  "create generator g_rl_order;\n"));
}

void RunLoopTest::TearDownTestSuite()
{
    delete database;
    database = nullptr;
}

void RunLoopTest::SetUp()
{
    // Rows are deleted rather than the database recreated, so each test starts empty on the same
    // database.
    for (const char *table : {"bd_scripts", "rl_t", "rl_order"})
        observer.exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
    // The run keeps its journal in app_path, so this puts it in the test's temporary folder.
    app_path = folder.path() + '/';
    WireRunner(qExec);
    // Clears the error state an earlier test's run may have left.
    script_error = false;
    script_error_text.clear();
}

void RunLoopTest::addScript(int key, int version, int order, const QString &sql, int applied, int error, int toRun)
{
    // Names each script "скрипт <key>", the text that dialog and status messages quote, e.g.
    // "Скрипт № 1 (скрипт 1)".
    observer.exec(QStringLiteral("insert into bd_scripts (field_key, fk_version, number_in_update, name, sql, "
                                 "to_run, applied_flag, error_flag) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                  {key, version, order, QStringLiteral("скрипт %1").arg(key), sql, toRun, applied, error});
}

ScriptState RunLoopTest::state(int key)
{
    const QVariantList row = observer.row(
        QStringLiteral("select to_run, applied_flag, error_flag, time_run from bd_scripts where field_key = ?"), {key});
    // No row gives an empty list: the test is marked failed and all-zero flags are returned so it
    // can go on.
    if (row.size() != 4) {
        ADD_FAILURE() << "no script " << key;
        return {};
    }
    return {row[0].toInt(), row[1].toInt(), row[2].toInt(), !row[3].isNull()};
}

QList<int> RunLoopTest::committedRows()
{
    QList<int> keys;
    for (const QVariant &v : observer.column(QStringLiteral("select id from rl_t order by id")))
        keys << v.toInt();
    return keys;
}

void RunLoopTest::run()
{
    // Everything thrown goes to HandleException, so errors reach the seam's dialogs as they would
    // reach the error display.
    try {
        RunMarkedScripts(qExec, &Memo1);
    } catch (...) {
        HandleException();
    }
}

QString RunLoopTest::failingScript(int key)
{
    // For key 1: inserts 11, then the block inserts 12 and 11 again; the duplicate key fails the
    // block, undoing its 12, and the insert of 13 is never reached. "set term" switches the
    // terminator to ^ so the block's inner semicolons stay inside it.
    return QStringLiteral("insert into rl_t (id, v) values (%1, 'first');\r\n"
                          "set term ^ ;\r\n"
                          "execute block as begin insert into rl_t (id, v) values (%2, 'block'); "
                          "insert into rl_t (id, v) values (%1, 'again'); end^\r\n"
                          "set term ; ^\r\n"
                          "insert into rl_t (id, v) values (%3, 'third');\r\n")
        .arg(key * 10 + 1)
        .arg(key * 10 + 2)
        .arg(key * 10 + 3);
}

QString RunLoopTest::cleanScript(int key)
{
    // For key 2: inserts 21 and 22.
    return QStringLiteral("insert into rl_t (id, v) values (%1, 'one');\r\n"
                          "insert into rl_t (id, v) values (%2, 'two');\r\n")
        .arg(key * 10 + 1)
        .arg(key * 10 + 2);
}
