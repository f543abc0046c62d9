/*
 * Checks FreshDatabase end to end: the schema and character set are read back through a separate
 * isql process, and the database file is gone once the object is destroyed.
 */
#include "FreshDatabase.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Returns isql's combined output without checking its exit status, so the callers only look for
// substrings in it.
QString isqlQuery(const testdb::FreshDatabase &db, const QString &sql)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("isql-fb", {"-q", "-user", "SYSDBA", "-password", testdb::sysdbaPassword(), db.connectionString()});
    p.waitForStarted();
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished();
    return QString::fromUtf8(p.readAll());
}

TEST(FreshDatabase, CreatesTheSchemaAndDropsTheFileAfterwards)
{
    QString path;
    {
        testdb::FreshDatabase db;
        path = db.path();
        EXPECT_TRUE(QFileInfo::exists(path));
        db.exec("insert into bd_scripts (field_key, name) values (1, 'first');");
        const QString out =
            isqlQuery(db, "select count(*) from bd_scripts; select rdb$character_set_name from rdb$database;");
        EXPECT_TRUE(out.contains("1")) << out.toStdString();
        EXPECT_TRUE(out.contains("WIN1251")) << out.toStdString();
    }
    // Leaving the block ran the destructor, which dropped the database file.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(FreshDatabase, TwoSuitesGetSeparateDatabases)
{
    testdb::FreshDatabase a, b;
    EXPECT_NE(a.path(), b.path());
}

} // namespace
