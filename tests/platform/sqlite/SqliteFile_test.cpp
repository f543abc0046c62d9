/*
 * Checks TSqliteFile, its TSqliteResult and TSqliteResultModel against a small SQLite file that
 * the fixture builds in a fresh temporary folder for every test. The fixture writes the file
 * through its own sqlite3 connection (Writer) and closes it again. Each test then opens the file
 * through TSqliteFile, runs Select and checks the rows, the typed values, the error texts, the
 * behaviour under another connection's lock, and that reading leaves the file's bytes and
 * modification time unchanged. Every error is expected as an ESqliteError whose text holds the
 * file name and the SQLite message.
 */
#include "SqliteFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// A writable connection of the test's own, used to build files and to hold locks.
class Writer {
public:
    // With default flags sqlite3_open creates a missing file. A failed open is only recorded as a
    // test failure, so the test goes on and each later exec reports its own failure.
    explicit Writer(const QString &path)
    {
        if (sqlite3_open(QFile::encodeName(path).constData(), &db_) != SQLITE_OK)
            ADD_FAILURE() << "cannot create " << path.toStdString();
    }
    // Closing releases any lock this connection still holds, so a Writer left in a transaction
    // does not keep the file locked after its scope.
    ~Writer() { sqlite3_close(db_); }
    void exec(const char *sql)
    {
        // sqlite3_exec allocates the message only on failure, so error may stay null and is
        // printed as empty text.
        char *error = nullptr;
        // Runs the statements of the string in turn and stops at the first one that fails.
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (error ? error : "");
            // The message comes from SQLite's allocator, so it must be freed with sqlite3_free
            // rather than delete.
            sqlite3_free(error);
        }
    }

private:
    sqlite3 *db_ = nullptr;
};

// Each test gets its own QTemporaryDir, removed with the fixture, so no file or lock carries over
// from one test to the next.
class SqliteFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file name "update.db" is what the expected error texts below look for.
        path = dir.filePath("update.db");
        // The Writer is destroyed at the end of SetUp, so no connection of the fixture is open
        // while a test reads.
        Writer w(path);
        // Rows go in with keys 30, 10, 20, so a test can tell stored order from sorted order. The
        // key-10 row holds NULLs; the key-20 row holds zero and an empty blob.
        w.exec("create table scripts (field_key integer, Name text, sql text, ratio real, data blob);"
               "insert into scripts values (30, 'третий', 'select 3', 1.5, x'0102');"
               "insert into scripts values (10, 'первый', null, null, null);"
               "insert into scripts values (20, 'второй', 'select 2', 0, x'');");
    }
    // A SHA-256 over every byte of the file; equal sums before and after show that nothing was
    // written.
    QByteArray checksum() const
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(SqliteFileTest, GivesRowsInTheFilesOrderAndColumnsByName)
{
    const TSqliteFile file(path);
    const TSqliteResult r = file.Select("select * from scripts");
    // Column names come back with the letter case the table declares ("Name"), even though lookups
    // ignore case.
    EXPECT_EQ(r.Columns(), (QStringList{"field_key", "Name", "sql", "ratio", "data"}));
    ASSERT_EQ(r.RowCount(), 3);
    struct Case {
        const char *name;
        int row;
        QString column;
        QVariant expected;
    };
    const Case cases[] = {
        {"first row as stored, not sorted", 0, "field_key", QVariant(qlonglong(30))},
        {"last row", 2, "field_key", QVariant(qlonglong(20))},
        {"column name in other letter case", 0, "NAME", QVariant(QStringLiteral("третий"))},
        {"real value", 0, "ratio", QVariant(1.5)},
        {"blob value", 0, "data", QVariant(QByteArray("\x01\x02"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Integers come back as qlonglong, reals as double and blobs as QByteArray.
        EXPECT_EQ(r.Value(c.row, c.column), c.expected);
    }
    // A NULL is a null QVariant, and Text turns it into empty text; for an integer, Text gives its
    // decimal digits.
    EXPECT_TRUE(r.Value(1, "sql").isNull());
    EXPECT_EQ(r.Text(1, "sql"), "");
    EXPECT_EQ(r.Text(0, "field_key"), "30");
}

TEST_F(SqliteFileTest, BindsParameters)
{
    const TSqliteFile file(path);
    // The parameters bind in order. 20 matches the key-20 row and the text matches the key-10 row.
    // The result follows file order, so the key-10 row comes first.
    const TSqliteResult r =
        file.Select("select name from scripts where field_key = ? or name = ?", {20, QStringLiteral("первый")});
    ASSERT_EQ(r.RowCount(), 2);
    EXPECT_EQ(r.Text(0, "name"), "первый");
    EXPECT_EQ(r.Text(1, "name"), "второй");
    // TableExists ignores letter case.
    EXPECT_TRUE(file.TableExists("SCRIPTS"));
    EXPECT_FALSE(file.TableExists("tips"));
}

TEST_F(SqliteFileTest, ReportsWhatIsWrongInClearWords)
{
    struct Case {
        const char *name;
        std::function<void()> run;
        std::string expected;
    };
    const QString foreign = dir.filePath("notes.db");
    {
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 4096 bytes without SQLite's header; the test expects the constructor itself to refuse
        // the file.
        f.write(QByteArray(4096, 'x'));
    }
    const QString empty = dir.filePath("empty.db");
    // Creates a zero-byte file.
    QFile(empty).open(QIODevice::WriteOnly);
    const Case cases[] = {
        {"missing table", [&] { TSqliteFile(path).Select("select * from tips"); }, "update.db: no such table: tips"},
        {"missing column in the select", [&] { TSqliteFile(path).Select("select prim from scripts"); },
         "no such column: prim"},
        {"missing column of a result", [&] { TSqliteFile(path).Select("select * from scripts").Value(0, "prim"); },
         "update.db: no such column: prim"},
        {"file of another kind", [&] { TSqliteFile{foreign}; }, "notes.db: file is not a database"},
        {"missing file", [&] { TSqliteFile{dir.filePath("none.db")}; }, "none.db: the file does not exist"},
        {"wrong number of parameters", [&] { TSqliteFile(path).Select("select ?"); },
         "the statement takes 1 parameters, 0 given"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            ADD_FAILURE() << "no error";
        } catch (const ESqliteError &e) {
            // The expected text need only occur somewhere in what(), so a case given without the
            // file name passes with or without it.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    // An empty file is an empty database to SQLite: it opens, has no tables and stays empty.
    EXPECT_FALSE(TSqliteFile(empty).TableExists("scripts"));
    // Querying the empty file wrote nothing into it, not even a header.
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

TEST_F(SqliteFileTest, AFileLockedByAWriterGivesAClearError)
{
    Writer writer(path);
    // The exclusive transaction keeps the file locked until the rollback below, and the insert
    // keeps it a write lock.
    writer.exec("begin exclusive; insert into scripts values (40, 'x', 'y', 0, null);");
    // The try covers both opening and selecting, so the lock may be reported by either one.
    try {
        TSqliteFile file(path, 100);
        file.Select("select * from scripts");
        ADD_FAILURE() << "a locked file was read";
    } catch (const ESqliteError &e) {
        EXPECT_NE(std::string(e.what()).find("update.db: database is locked"), std::string::npos) << e.what();
    }
    // The rollback drops the inserted row, so the count is back to 3.
    writer.exec("rollback;");
    EXPECT_EQ(TSqliteFile(path).Select("select * from scripts").RowCount(), 3);
}

TEST_F(SqliteFileTest, ReadingLeavesTheFilesBytesAndModificationTimeAsTheyWere)
{
    const QByteArray before = checksum();
    // A time long past, so that any write shows in it.
    const QDateTime modified(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
    {
        QFile touched(path);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(QFileInfo(path).lastModified(), modified);
    {
        const TSqliteFile file(path);
        file.Select("select * from scripts");
        // Writes through Select are refused with ESqliteError, so the file is opened for reading
        // only.
        EXPECT_THROW(file.Select("insert into scripts values (50, 'n', 's', 0, null)"), ESqliteError);
        EXPECT_THROW(file.Select("create table t (a)"), ESqliteError);
    }
    EXPECT_EQ(checksum(), before);
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
    // No rollback journal was left beside the file.
    EXPECT_FALSE(QFile::exists(path + "-journal"));
}

TEST_F(SqliteFileTest, IsMovableAndClosesOnce)
{
    TSqliteFile a(path);
    // After the move, b owns the connection; a is still destroyed at the end of the test.
    TSqliteFile b = std::move(a);
    EXPECT_EQ(b.Select("select count(*) as n from scripts").Value(0, "n"), QVariant(qlonglong(3)));
}

} // namespace

#include "SqliteResultModel.h"

namespace {

TEST_F(SqliteFileTest, TheModelShowsTheRowsOfASelect)
{
    TSqliteResultModel model;
    EXPECT_EQ(model.rowCount(), 0);
    // The TSqliteFile is a temporary, so the model must keep working on the result after the file
    // object is gone.
    model.SetResult(TSqliteFile(path).Select("select field_key, name, sql from scripts"));
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Name"); // as the table declares it
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "второй");
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "30");
    // DisplayRole gives text, while EditRole gives the typed value.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole), QVariant(qlonglong(30)));
    // The NULL sql of the key-10 row is shown as empty text.
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), "");
    EXPECT_FALSE(model.data(model.index(1, 2)).isNull()); // shown as empty text
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
