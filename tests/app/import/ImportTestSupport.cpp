/*
 * Implements the import test helpers: writing an SQLite update file, and the fixture for each
 * suite and each test. One fresh database and its observer are created per suite and kept in
 * static pointers. Each test clears the four update tables through the observer, connects the data
 * module, opens the scripts list, and drops the connection at tear-down. Reads go through the
 * observer.
 */
#include "ImportTestSupport.h"

#include "datam.h"

#include <QFile>

#include <sqlite3.h>

#include <stdexcept>

namespace importtest {

// Table layouts of the update file, which tests put in front of their insert statements.
const char *const scriptsTable = "create table scripts (field_key integer, version_name text, number_in_update integer,"
                                 " name text, prim text, fk_version integer, sql text, author text);";
const char *const newsTable = "create table news (field_key integer, name text, report_txt text, make_in_ver text,"
                              " fk_v integer);";
const char *const tipsTable = "create table tips (field_key integer, note text);";

void writeSqlite(const QString &path, const QString &script)
{
    sqlite3 *db = nullptr;
    // The file is opened for writing and created if absent, so a second call runs more statements
    // on the same file. On failure the handle is still closed, because SQLite may allocate one
    // even then.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot create " + path.toStdString());
    }
    char *error = nullptr;
    const int rc = sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &error);
    // The error text is copied before it is freed and the database closed, so the exception
    // carries SQLite's message.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("sqlite: " + message);
}

testdb::FreshDatabase *ImportTest::database = nullptr;
dmtest::Observer *ImportTest::observer = nullptr;

void ImportTest::SetUpTestSuite()
{
    database = new testdb::FreshDatabase();
    observer = new dmtest::Observer(*database);
}

void ImportTest::TearDownTestSuite()
{
    delete observer;
    observer = nullptr;
    delete database;
    database = nullptr;
}

void ImportTest::SetUp()
{
    // Cleared before each test, so every test starts with empty update tables in the database the
    // suite shares.
    for (const char *table : {"bd_scripts", "bd_news", "bd_tips", "bd_version"})
        observer->exec(QStringLiteral("delete from ") + QLatin1String(table));
    connected = std::make_unique<dmtest::ConnectedDm>(*database);
    dm->qScript->Open(); // as the main window's first activation does; news and tips open with it
}

void ImportTest::TearDown()
{
    connected.reset();
}

void ImportTest::runImport()
{
    import.SetOpenPause(1);
    import.Run();
}

QString ImportTest::writeUpdateDb(const QString &script)
{
    const QString path = folder.file(QStringLiteral("update.db"));
    writeSqlite(path, script);
    return path;
}

QVariantList ImportTest::row(const QString &sql, const QVariantList &params)
{
    return observer->row(sql, params);
}

int ImportTest::count(const QString &table)
{
    return observer->row(QStringLiteral("select count(*) from ") + table).value(0).toInt();
}

} // namespace importtest
