#include "ImportTestSupport.h"

#include "datam.h"

#include <sqlite3.h>

#include <stdexcept>

namespace importtest {

const char *const scriptsTable = "create table scripts (field_key integer, version_name text, number_in_update integer,"
                                 " name text, prim text, fk_version integer, sql text, author text);";
const char *const newsTable = "create table news (field_key integer, name text, report_txt text, make_in_ver text,"
                              " fk_v integer);";
const char *const tipsTable = "create table tips (field_key integer, note text);";

void writeSqlite(const QString &path, const QString &script)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot create " + path.toStdString());
    }
    char *error = nullptr;
    const int rc = sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("sqlite: " + message);
}

testdb::FreshDatabase *ImportTest::database = nullptr;

void ImportTest::SetUpTestSuite() { database = new testdb::FreshDatabase(); }

void ImportTest::TearDownTestSuite()
{
    delete database;
    database = nullptr;
}

void ImportTest::SetUp()
{
    dm = new Tdm;
    apptest::connectDm(database->connectionString());
    for (const char *table : {"bd_scripts", "bd_news", "bd_tips", "bd_version"})
        ASSERT_TRUE(dm->db->Execute(QStringLiteral("delete from ") + QLatin1String(table)));
    dm->qScript->Open(); // as the main window's first activation does; news and tips open with it
}

void ImportTest::TearDown()
{
    delete dm;
    dm = nullptr;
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
    return dm->db->QueryValues(sql, params);
}

int ImportTest::count(const QString &table)
{
    return dm->db->QueryValue(QStringLiteral("select count(*) from ") + table, 0).toInt();
}

} // namespace importtest
