// Finding and opening the update file: the program's folder, the open dialog, files that
// cannot be read, and the file left as it was.

#include "ImportTestSupport.h"

#include "datam.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

using importtest::ImportTest;
using importtest::RecordingView;

class ImportFile : public ImportTest {
protected:
    // Total rows in the four tables an import fills, read through the observer: 0 means nothing
    // was imported, and a file like oneOfEach gives 4.
    static int rowsInUpdateTables()
    {
        int n = 0;
        for (const char *table : {"bd_scripts", "bd_news", "bd_tips", "bd_version"})
            n += count(QLatin1String(table));
        return n;
    }
};

// One script, one news item and one tip; importing them gives 4 rows across the update tables.
const QString oneOfEach = QLatin1String(importtest::scriptsTable) + QLatin1String(importtest::newsTable) +
                          QLatin1String(importtest::tipsTable) + QStringLiteral(R"(
insert into scripts values (101, '1.0', 1, 'one', 'n', 5, 'select 1 from rdb$database;', null);
insert into news values (201, 'news', 't', '1.0', 5);
insert into tips values (301, 'tip');
)");

const QString searching = QStringLiteral("СТАТУС: Ищем файл обновлений");
// The red line of a file that cannot be opened, with SQLite's reason.
RecordingView::Status notOpened(const QString &reason)
{
    // Unlike the plain lines, the failure line carries a colour value and SQLite's reason after
    // the file name.
    return {QStringLiteral("СТАТУС: Файл обновлений открыть не удалось! update.db: ") + reason, 0x0000FF};
}

TEST_F(ImportFile, WithoutUpdateDbTheDialogIsOfferedAndCancelEndsTheImportSilently)
{
    // The dialog answers with no file, as Cancel does.
    seam.dialogs.AnswerFile(std::nullopt);
    runImport();

    ASSERT_EQ(seam.dialogs.Calls().size(), 1u);
    const TScriptedDialogs::TCall &call = seam.dialogs.Calls()[0];
    EXPECT_EQ(call.kind, TScriptedDialogs::ckOpenFile);
    EXPECT_EQ(call.file.caption, QStringLiteral("Выберите файл обновлений"));
    EXPECT_EQ(call.file.filter, QStringLiteral("*.db|*.db"));
    EXPECT_EQ(call.file.fileName, QStringLiteral("*.db"));
    EXPECT_EQ(call.file.folder, app_path);
    // Only the searching line is written: cancelling adds no error line, shows no page and leaves
    // no file open.
    EXPECT_EQ(view.statuses, (std::vector<RecordingView::Status>{plain(searching)}));
    EXPECT_TRUE(view.pageCaptions.isEmpty());
    EXPECT_EQ(view.status2Writes, 0);
    EXPECT_EQ(import.File(), nullptr);
}

TEST_F(ImportFile, FileChosenInTheDialogIsImported)
{
    QTemporaryDir elsewhere;
    const QString chosen = elsewhere.filePath(QStringLiteral("release 7.db"));
    importtest::writeSqlite(chosen, oneOfEach);
    seam.dialogs.AnswerFile(chosen);
    runImport();

    ASSERT_EQ(view.statuses.size(), 3u);
    EXPECT_EQ(view.statuses[1],
              plain(QStringLiteral("СТАТУС: Файл обновлений \"") + chosen + QStringLiteral("\" открыт")));
    EXPECT_EQ(view.pageCaptions, QStringList{QStringLiteral("Скрипты в файле \"") + chosen + '"'});
    EXPECT_EQ(rowsInUpdateTables(), 4);
    ASSERT_NE(import.File(), nullptr);
    EXPECT_EQ(import.File()->FileName(), chosen);
}

TEST_F(ImportFile, FileThatCannotBeReadShowsTheRedStatusAndChangesNothing)
{
    struct Case {
        const char *name;
        std::function<void(const QString &path)> make;
        QString reason;
    };
    // Three ways the file fails to open: text that is not SQLite, an SQLite header with nothing
    // after it, and a folder picked in the dialog, whose reason differs from the other two.
    const Case cases[] = {
        {"a text file named update.db",
         [this](const QString &) { folder.write(QStringLiteral("update.db"), "this is not a database\n"); },
         "file is not a database"},
        {"an SQLite file shorter than its header",
         [this](const QString &) { folder.write(QStringLiteral("update.db"), QByteArray("SQLite format 3\0", 16)); },
         "file is not a database"},
        {"a folder named update.db chosen in the dialog",
         [this](const QString &) {
             QDir(folder.file(QString())).mkdir(QStringLiteral("update.db"));
             seam.dialogs.AnswerFile(folder.file(QStringLiteral("update.db")));
         },
         "it is not a file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no update.db in the folder, whether the case before left a file or
        // a folder there.
        QFile::remove(folder.file(QStringLiteral("update.db")));
        QDir(folder.file(QString())).rmdir(QStringLiteral("update.db"));
        // Only the folder case answers the dialog; the two file cases are found in the program's
        // folder.
        c.make(folder.file(QStringLiteral("update.db")));
        view.statuses.clear();
        runImport();
        EXPECT_EQ(view.statuses, (std::vector<RecordingView::Status>{plain(searching), notOpened(c.reason)}))
            << (view.statuses.size() > 1 ? view.statuses[1].text.toStdString() : std::string());
        EXPECT_TRUE(view.pageCaptions.isEmpty());
        EXPECT_EQ(view.status2Writes, 0);
        EXPECT_EQ(rowsInUpdateTables(), 0);
        EXPECT_EQ(import.File(), nullptr);
    }
}

TEST_F(ImportFile, FileLockedByAWriterShowsTheRedStatusAndChangesNothing)
{
    const QString path = writeUpdateDb(oneOfEach);
    sqlite3 *writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &writer), SQLITE_OK);
    // An exclusive transaction keeps the file locked while the import tries to read it, so SQLite
    // reports it as locked.
    ASSERT_EQ(sqlite3_exec(writer, "begin exclusive; insert into tips values (302, 'being written');", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    runImport();
    // Rolled back only after the import, so the lock covers the whole run.
    sqlite3_exec(writer, "rollback;", nullptr, nullptr, nullptr);
    sqlite3_close(writer);

    EXPECT_EQ(view.statuses, (std::vector<RecordingView::Status>{plain(searching), notOpened("database is locked")}))
        << (view.statuses.size() > 1 ? view.statuses[1].text.toStdString() : std::string());
    EXPECT_EQ(rowsInUpdateTables(), 0);
}

TEST_F(ImportFile, TheUpdateFileIsNeverWritten)
{
    const QString path = writeUpdateDb(oneOfEach);
    // Owner write permission is kept, so an unchanged file shows that the import did not write,
    // not that it could not.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QDateTime modified = QFileInfo(path).lastModified();
    const QByteArray bytes = folder.read(QStringLiteral("update.db"));
    const QStringList filesBefore = QDir(folder.file(QString())).entryList(QDir::Files);

    runImport();
    // Run twice: the second run closes the first run's file and opens it again, and still the
    // bytes, the time and the folder listing stay the same.
    runImport();

    EXPECT_EQ(rowsInUpdateTables(), 4);
    EXPECT_EQ(folder.read(QStringLiteral("update.db")), bytes);
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
    EXPECT_EQ(QDir(folder.file(QString())).entryList(QDir::Files), filesBefore) << "no journal is left beside it";
}

TEST_F(ImportFile, AWriteAheadLogFileIsReadWithoutAnythingCreatedBesideIt)
{
    const QString path = writeUpdateDb(QStringLiteral("pragma journal_mode=wal;") + oneOfEach);
    const QStringList filesBefore = QDir(folder.file(QString())).entryList(QDir::Files);
    ASSERT_EQ(filesBefore, QStringList{QStringLiteral("update.db")});

    runImport();

    EXPECT_EQ(rowsInUpdateTables(), 4);
    ASSERT_NE(import.File(), nullptr) << "the file stays open for its page";
    EXPECT_EQ(QDir(folder.file(QString())).entryList(QDir::Files), filesBefore);
}

TEST_F(ImportFile, AWriteAheadLogWithCommittedRowsIsReadWithTheFile)
{
    const QString path = writeUpdateDb(QStringLiteral("pragma journal_mode=wal;") + oneOfEach);
    // A writer still open: its committed tip is in the log only.
    sqlite3 *writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &writer), SQLITE_OK);
    // With auto-checkpoint off, the inserted tip stays in the log instead of moving into the file,
    // so the count shows whether the import reads the log.
    ASSERT_EQ(sqlite3_exec(writer, "pragma wal_autocheckpoint=0; insert into tips values (302, 'in the log');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);

    runImport();
    import.Run(); // nothing new the second time
    sqlite3_close(writer);

    // Two tips, the file's and the log's, with no duplicate after the second run.
    EXPECT_EQ(count(QStringLiteral("bd_tips")), 2);
}

// The log holds committed rows and no writer has it open (the writer's program ended, the
// file and its log were copied over): the rows in the log are read, and the folder is left
// as it was found, with no "-shm" beside the file.
TEST_F(ImportFile, AnOrphanedWriteAheadLogIsReadAndNothingIsLeftBesideTheFile)
{
    QTemporaryDir writerFolder;
    const QString source = writerFolder.filePath(QStringLiteral("update.db"));
    importtest::writeSqlite(source, QStringLiteral("pragma journal_mode=wal;") + oneOfEach);
    sqlite3 *writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(source).constData(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "pragma wal_autocheckpoint=0; insert into tips values (302, 'in the log');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    const QString path = folder.file(QStringLiteral("update.db"));
    // The file and its log are copied while the writer still has them open, so the copied log
    // keeps the tip whatever closing the writer does to the source.
    ASSERT_TRUE(QFile::copy(source, path));
    ASSERT_TRUE(QFile::copy(source + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
    sqlite3_close(writer);
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    const QStringList filesBefore = QDir(folder.file(QString())).entryList(QDir::Files);
    // The log's bytes are kept to check that the import leaves it as it was found.
    const QByteArray log = folder.read(QStringLiteral("update.db-wal"));

    runImport();

    EXPECT_EQ(count(QStringLiteral("bd_tips")), 2) << "the tip in the log";
    ASSERT_NE(import.File(), nullptr) << "the file stays open for its page";
    EXPECT_EQ(QDir(folder.file(QString())).entryList(QDir::Files), filesBefore);
    EXPECT_EQ(folder.read(QStringLiteral("update.db-wal")), log);
    import.Run(); // the next import closes the file first
    EXPECT_EQ(QDir(folder.file(QString())).entryList(QDir::Files), filesBefore);
}

TEST_F(ImportFile, NextImportClosesTheFileShownBefore)
{
    writeUpdateDb(oneOfEach);
    runImport();
    // The first import shows the file page with its one script row.
    ASSERT_EQ(view.shownRows, 1);
    // Overwritten with text, so the second import, after closing the first file, fails to open
    // this one.
    folder.write(QStringLiteral("update.db"), "garbage");
    runImport();

    EXPECT_EQ(view.shownRows, 0) << "the file page shows no rows of a closed file";
    EXPECT_EQ(view.shownCurrent, -1);
    EXPECT_EQ(import.File(), nullptr);
    EXPECT_TRUE(import.Scripts().IsEmpty());
}

TEST_F(ImportFile, ClickWhileTheImportLetsMessagesThroughIsIgnored)
{
    writeUpdateDb(oneOfEach);
    int nested = 0;
    // Each time the import lets messages through, the handler presses import again; these nested
    // runs must add no status lines and no rows.
    view.onProcessMessages = [&] {
        ++nested;
        import.Run(); // "Из файла" pressed again while the status repaints
    };
    runImport();

    EXPECT_EQ(nested, 2) << "messages are let through after the first two status texts";
    EXPECT_EQ(view.statuses.size(), 3u);
    EXPECT_EQ(rowsInUpdateTables(), 4);
    ASSERT_NE(import.File(), nullptr);
    EXPECT_EQ(view.shownRows, 1);
}

} // namespace
