// Copying scripts, news and tips from the update file into the ERP database.

#include "ImportTestSupport.h"

#include "datam.h"

#include <QDateTime>

namespace {

using importtest::ImportTest;
using importtest::newsTable;
using importtest::RecordingView;
using importtest::scriptsTable;
using importtest::tipsTable;

// Joins the CREATE TABLE texts in the order given into one script, so each test chooses which of
// the update file's tables exist.
QString tables(std::initializer_list<const char *> ddl)
{
    QString s;
    for (const char *t : ddl)
        s += QLatin1String(t);
    return s;
}

// The file for the first two tests holds two scripts, two news items and one tip. Script 102 has a
// null note. News 202's release name has a doubled quote, which SQLite stores as one apostrophe.
// The news items name releases 5 and 6, so two release rows are expected from this file.
const QString fullFile = tables({scriptsTable, newsTable, tipsTable}) + QStringLiteral(R"(
insert into scripts values (101, '1.0', 1, 'Скрипт первый', 'Создаёт таблицу', 5, 'create table t1 (a integer);', 'x');
insert into scripts values (102, '1.0', 2, 'second', null, 5, 'drop table t1;', 'y');
insert into news values (201, 'Новость', 'Текст новости', '1.0', 5);
insert into news values (202, 'apostrophe', 'text', 'O''Brien 2.0', 6);
insert into tips values (301, 'Совет дня');
)");

using Timestamp = QDateTime;

// One import into an empty target, then checks on what the view was told, where the file page was
// left, and every copied column, including the ones the import fills in itself. The window
// before/after is widened by a second on each side, so time_add and date_time fall inside it even
// when the clock ticks during the import.
TEST_F(ImportTest, FirstImportCopiesEveryRowWithItsValuesAndFlagsAndReportsTheCounts)
{
    const QString path = writeUpdateDb(fullFile);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    runImport();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    // The three lblStatus lines come in order: searching, file opened, then the scripts count.
    // plain() means none of them carries a color.
    const std::vector<importtest::RecordingView::Status> expected{
        plain(QStringLiteral("СТАТУС: Ищем файл обновлений")),
        plain(QStringLiteral("СТАТУС: Файл обновлений \"") + path + QStringLiteral("\" открыт")),
        plain(QStringLiteral("СТАТУС: 2 скриптов из файла \"") + path +
              QStringLiteral("\" добавлено в БД, уже обнаружены в БД: 0")),
    };
    EXPECT_EQ(view.statuses, expected);
    // News and tips report together on the second line, joined by three spaces: here 2 news and 1
    // tip added, none found.
    EXPECT_EQ(view.status2, QStringLiteral("Статус: 2 новостей добавлено, уже обнаружены: 0.   "
                                           "1 советов добавлено, уже обнаружены: 0."));
    EXPECT_EQ(view.pageCaptions, QStringList{QStringLiteral("Скрипты в файле \"") + path + '"'});
    EXPECT_EQ(view.shownRows, 2);
    // The current index is zero-based, so 1 is the second of the two shown rows, and its SQL is
    // the one shown.
    EXPECT_EQ(view.shownCurrent, 1) << "the file page stands on the last script";
    EXPECT_EQ(view.shownSql, QStringLiteral("drop table t1;"));
    EXPECT_TRUE(seam.dialogs.Calls().empty()) << "update.db in the program's folder needs no dialog";

    // Script 101 in all eleven columns. The values from the file come back unchanged. to_run,
    // applied_flag and error_flag start at 0. time_add lies between before and after. time_run
    // stays null, since nothing has been run.
    const QVariantList s1 = row(QStringLiteral("select fk_version, version_name, number_in_update, name, note, sql, "
                                               "to_run, applied_flag, error_flag, time_add, time_run "
                                               "from bd_scripts where field_key = ?"),
                                {101});
    ASSERT_EQ(s1.size(), 11);
    EXPECT_EQ(s1[0].toInt(), 5);
    EXPECT_EQ(s1[1].toString(), QStringLiteral("1.0"));
    EXPECT_EQ(s1[2].toInt(), 1);
    EXPECT_EQ(s1[3].toString(), QStringLiteral("Скрипт первый"));
    EXPECT_EQ(s1[4].toString(), QStringLiteral("Создаёт таблицу"));
    EXPECT_EQ(s1[5].toString(), QStringLiteral("create table t1 (a integer);"));
    EXPECT_EQ(s1[6].toInt(), 0);
    EXPECT_EQ(s1[7].toInt(), 0);
    EXPECT_EQ(s1[8].toInt(), 0);
    EXPECT_TRUE(s1[9].toDateTime() >= before && s1[9].toDateTime() <= after) << s1[9].toString().toStdString();
    EXPECT_TRUE(s1[10].isNull());
    // A null note in the file stays null in the database rather than turning into an empty string.
    const QVariantList s2 =
        row(QStringLiteral("select note, number_in_update from bd_scripts where field_key = ?"), {102});
    ASSERT_EQ(s2.size(), 2);
    EXPECT_TRUE(s2[0].isNull()) << "a missing description stays empty";
    EXPECT_EQ(s2[1].toInt(), 2);

    // News 201: the text columns come from the file. status, username and date_time are set by the
    // import, as the expected 1, the user name and the time window show.
    const QVariantList n1 = row(QStringLiteral("select name, report_txt, make_in_ver, status, username, date_time "
                                               "from bd_news where field_key = ?"),
                                {201});
    ASSERT_EQ(n1.size(), 6);
    EXPECT_EQ(n1[0].toString(), QStringLiteral("Новость"));
    EXPECT_EQ(n1[1].toString(), QStringLiteral("Текст новости"));
    EXPECT_EQ(n1[2].toString(), QStringLiteral("1.0"));
    EXPECT_EQ(n1[3].toInt(), 1);
    EXPECT_EQ(n1[4].toString(), QStringLiteral("SYSDBA"));
    EXPECT_TRUE(n1[5].toDateTime() >= before && n1[5].toDateTime() <= after);

    // Release 5 is written from news 201's fk_v and make_in_ver, with a creator and a creation
    // time filled in.
    const QVariantList r5 =
        row(QStringLiteral("select name, user_create, ts_create from bd_version where field_key = ?"), {5});
    ASSERT_EQ(r5.size(), 3);
    EXPECT_EQ(r5[0].toString(), QStringLiteral("1.0"));
    EXPECT_EQ(r5[1].toString(), QStringLiteral("SYSDBA"));
    EXPECT_FALSE(r5[2].isNull());
    // Release 6 comes from news 202. The stored name keeps the single apostrophe the file holds.
    EXPECT_EQ(row(QStringLiteral("select name from bd_version where field_key = ?"), {6}).value(0).toString(),
              QStringLiteral("O'Brien 2.0"))
        << "a release name with an apostrophe gets its row";

    EXPECT_EQ(row(QStringLiteral("select note from bd_tips where field_key = ?"), {301}).value(0).toString(),
              QStringLiteral("Совет дня"));

    // The rows were appended to the data module's lists, which show them at once.
    EXPECT_EQ(dm->qScript->RowCount(), 2);
    EXPECT_EQ(dm->qNews->RowCount(), 2);
    EXPECT_EQ(dm->qTips->RowCount(), 1);
    // Browse state means the scripts dataset has no insert left open after the last post.
    EXPECT_EQ(dm->qScript->State(), dsBrowse);
    EXPECT_FALSE(dm->WriteTrans->Active()) << "every posted row was committed";
}

// The same file is imported twice. The second run must match every row by field_key and add none.
TEST_F(ImportTest, SecondImportAddsNothingAndReportsEveryRowAsFound)
{
    const QString path = writeUpdateDb(fullFile);
    runImport();
    // The recorded lines are reset to what the view starts with, so the checks below see only the
    // second run's output.
    view.statuses.clear();
    view.status2 = QStringLiteral("Статус:");
    // CloseOpen re-reads the scripts list, so a RowCount of 2 afterwards shows the database holds
    // no duplicates.
    dm->qScript->CloseOpen();
    runImport();

    // Again there are three lines. Only the last one differs from the first run: 0 added, 2 found.
    ASSERT_EQ(view.statuses.size(), 3u);
    EXPECT_EQ(view.statuses[2], plain(QStringLiteral("СТАТУС: 0 скриптов из файла \"") + path +
                                      QStringLiteral("\" добавлено в БД, уже обнаружены в БД: 2")));
    EXPECT_EQ(view.status2, QStringLiteral("Статус: 0 новостей добавлено, уже обнаружены: 2.   "
                                           "0 советов добавлено, уже обнаружены: 1."));
    EXPECT_EQ(count(QStringLiteral("bd_scripts")), 2);
    EXPECT_EQ(count(QStringLiteral("bd_news")), 2);
    EXPECT_EQ(count(QStringLiteral("bd_tips")), 1);
    // Still two release rows, so releases 5 and 6 were not written a second time.
    EXPECT_EQ(count(QStringLiteral("bd_version")), 2);
    EXPECT_EQ(dm->qScript->RowCount(), 2);
}

// A script whose field_key is already in bd_scripts counts as found and is not touched. Its own
// name and text, its three flags and its run time all survive, even though the file's row differs.
TEST_F(ImportTest, ScriptAlreadyPresentWithOtherTextKeepsItsTextAndFlags)
{
    exec(QStringLiteral("insert into bd_scripts (field_key, name, sql, to_run, applied_flag, "
                        "error_flag, time_run) values (101, 'mine', 'select 2 from rdb$database;', "
                        "1, 1, 1, '2026-01-02 03:04:05')"));
    const QString path = writeUpdateDb(fullFile);
    runImport();

    // Script 101 is found and 102 is new, hence 1 added and 1 found.
    ASSERT_EQ(view.statuses.size(), 3u);
    EXPECT_EQ(view.statuses[2].text, QStringLiteral("СТАТУС: 1 скриптов из файла \"") + path +
                                         QStringLiteral("\" добавлено в БД, уже обнаружены в БД: 1"));
    const QVariantList kept = row(QStringLiteral("select name, sql, to_run, applied_flag, error_flag, time_run "
                                                 "from bd_scripts where field_key = ?"),
                                  {101});
    ASSERT_EQ(kept.size(), 6);
    EXPECT_EQ(kept[0].toString(), QStringLiteral("mine"));
    EXPECT_EQ(kept[1].toString(), QStringLiteral("select 2 from rdb$database;"));
    EXPECT_EQ(kept[2].toInt(), 1);
    EXPECT_EQ(kept[3].toInt(), 1);
    EXPECT_EQ(kept[4].toInt(), 1);
    EXPECT_EQ(kept[5].toDateTime(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
}

// Seven news rows probe when a bd_version row is written. 201 has fk_v -1, below zero, so no row.
// 202 names 7, which is already stored and keeps the name 'stored'. 203 writes 0=r0. 204 has a
// null fk_v, so no row. 205 writes 8=r8. 206 repeats 8, and its name is not written. 209 is
// already in bd_news, so it is skipped and release 9 never appears. That gives six news added and
// one found.
TEST_F(ImportTest, ReleaseRowsAreWrittenOnlyForNewNewsWhoseReleaseIsZeroOrMoreAndUnknown)
{
    exec(QStringLiteral("insert into bd_version (field_key, name) values (7, 'stored')"));
    exec(QStringLiteral("insert into bd_news (field_key, name) values (209, 'present')"));
    writeUpdateDb(tables({scriptsTable, newsTable, tipsTable}) + QStringLiteral(R"(
insert into news values (201, 'below zero', 't', 'r-1', -1);
insert into news values (202, 'known release', 't', 'other name', 7);
insert into news values (203, 'release zero', 't', 'r0', 0);
insert into news values (204, 'no release', 't', 'rnull', null);
insert into news values (205, 'new release', 't', 'r8', 8);
insert into news values (206, 'same release again', 't', 'r8 again', 8);
insert into news values (209, 'already present', 't', 'r9', 9);
)"));
    runImport();

    EXPECT_EQ(view.status2, QStringLiteral("Статус: 6 новостей добавлено, уже обнаружены: 1.   "
                                           "0 советов добавлено, уже обнаружены: 0."));
    // For each candidate key that has a row, records key=name. The list shows both which keys got
    // rows and whose name was kept.
    QStringList releases;
    for (int key : {-1, 0, 7, 8, 9})
        if (const QVariantList r = row(QStringLiteral("select name from bd_version where field_key = ?"), {key});
            !r.isEmpty())
            releases << QStringLiteral("%1=%2").arg(key).arg(r[0].toString());
    EXPECT_EQ(releases, (QStringList{"0=r0", "7=stored", "8=r8"}));
    // The total confirms that no release beyond 0, 7 and 8 was written.
    EXPECT_EQ(count(QStringLiteral("bd_version")), 3);
}

// The file has no tips table. Scripts and news are still copied. After the news part, the second
// line names the missing table and turns red. That note follows a single space, where the tips
// counts would follow three.
TEST_F(ImportTest, FileWithoutTipsSaysSoInRedAfterTheNewsPart)
{
    const QString path = writeUpdateDb(tables({scriptsTable, newsTable}) + QStringLiteral(R"(
insert into scripts values (101, '1.0', 1, 'one', 'n', 5, 'select 1 from rdb$database;', null);
insert into news values (201, 'news', 't', '1.0', 5);
)"));
    runImport();

    ASSERT_EQ(view.statuses.size(), 3u);
    EXPECT_EQ(view.statuses[2].text, QStringLiteral("СТАТУС: 1 скриптов из файла \"") + path +
                                         QStringLiteral("\" добавлено в БД, уже обнаружены в БД: 0"));
    EXPECT_EQ(view.status2, QStringLiteral("Статус: 1 новостей добавлено, уже обнаружены: 0. "
                                           "таблица tips не скопирована: в файле нет таблицы tips."));
    // Only an error sets status2Color; in the passing tests it holds no value.
    EXPECT_EQ(view.status2Color, std::optional<quint32>(TUpdateImport::ErrorColor));
    EXPECT_EQ(count(QStringLiteral("bd_scripts")), 1);
    EXPECT_EQ(count(QStringLiteral("bd_news")), 1);
}

// A table without a column the copy reads copies no row at all, says which columns are
// missing, and the other tables are copied.
TEST_F(ImportTest, MissingColumnStopsOnlyThatTableAndNamesTheColumn)
{
    // One case per table that lacks a column the copy reads. Each case gives the file, the last
    // lblStatus line and whether it is red, the second line, and the row count each table should
    // end with.
    struct Case {
        const char *name;
        QString file;
        QString status; // the last line of lblStatus
        bool statusRed;
        QString status2;
        int scripts, news, tips;
    };
    // Each broken table is written by hand without one column. The two other tables keep their
    // full definitions, so only the broken one may fail.
    const QString scriptsWithoutPrim = QStringLiteral(
        "create table scripts (field_key integer, version_name text, number_in_update integer, name text,"
        " fk_version integer, sql text);"
        "insert into scripts values (101, '1.0', 1, 'one', 5, 'select 1 from rdb$database;');");
    const QString newsWithoutFkV =
        QStringLiteral("create table news (field_key integer, name text, report_txt text, make_in_ver text);"
                       "insert into news values (201, 'one', 't', '1.0');"
                       "insert into news values (202, 'two', 't', '1.0');");
    const QString tipsWithoutNote = QStringLiteral("create table tips (field_key integer, text text);"
                                                   "insert into tips values (301, 'x');");
    const QString scripts =
        QLatin1String(scriptsTable) +
        "insert into scripts values (101, '1.0', 1, 'one', 'n', 5, 'select 1 from rdb$database;', null);";
    const QString news = QLatin1String(newsTable) + "insert into news values (201, 'one', 't', '1.0', 5);";
    const QString tips = QLatin1String(tipsTable) + "insert into tips values (301, 'x');";
    const QString newsLine = QStringLiteral("Статус: 1 новостей добавлено, уже обнаружены: 0.");
    const QString tipsLine = QStringLiteral("   1 советов добавлено, уже обнаружены: 0.");
    // The period that closes each missing-column message.
    const QString nothingCopied = QStringLiteral(".");
    // The scripts success line quotes the update.db path in the test folder, which writeUpdateDb
    // also writes to.
    const QString scriptsLine =
        QStringLiteral("СТАТУС: 1 скриптов из файла \"%1\" добавлено в БД, уже обнаружены в БД: 0")
            .arg(folder.file(QStringLiteral("update.db")));
    // In the scripts case the red message takes the place of the scripts count, and the second
    // line stays uncolored. In the other two cases the scripts line is plain and the second line
    // is red. That is why status2Color must have a value exactly when statusRed is false.
    const Case cases[] = {
        {"scripts without prim", scriptsWithoutPrim + news + tips,
         "СТАТУС: таблица scripts не скопирована: в таблице scripts файла нет колонок: prim" + nothingCopied, true,
         newsLine + tipsLine, 0, 1, 1},
        {"news without fk_v", scripts + newsWithoutFkV + tips, scriptsLine, false,
         "Статус: таблица news не скопирована: в таблице news файла нет колонок: fk_v" + nothingCopied + tipsLine, 1, 0,
         1},
        {"tips without note", scripts + news + tipsWithoutNote, scriptsLine, false,
         newsLine + " таблица tips не скопирована: в таблице tips файла нет колонок: note" + nothingCopied, 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty target tables, a new update.db and reset view lines, so no
        // case sees another case's rows or messages.
        for (const char *table : {"bd_scripts", "bd_news", "bd_tips", "bd_version"})
            exec(QStringLiteral("delete from ") + QLatin1String(table));
        QFile::remove(folder.file(QStringLiteral("update.db")));
        writeUpdateDb(c.file);
        view.statuses.clear();
        view.status2 = QStringLiteral("Статус:");
        runImport();
        ASSERT_EQ(view.statuses.size(), 3u);
        EXPECT_EQ(view.statuses[2].text, c.status);
        EXPECT_EQ(view.statuses[2].color.has_value(), c.statusRed);
        EXPECT_EQ(view.status2, c.status2);
        EXPECT_EQ(view.status2Color.has_value(), !c.statusRed);
        EXPECT_EQ(count(QStringLiteral("bd_scripts")), c.scripts);
        EXPECT_EQ(count(QStringLiteral("bd_news")), c.news);
        EXPECT_EQ(count(QStringLiteral("bd_tips")), c.tips);
    }
}

// A row in the middle of the scripts that the database does not take: the scripts stop
// there in red, naming the row and the database's words; news and tips are still copied.
TEST_F(ImportTest, BadRowInTheMiddleOfTheScriptsIsReportedAndNewsAndTipsAreStillCopied)
{
    // Each case is a second script row that cannot be written. key is the SQLite literal spliced
    // into the insert. shownKey is how the message quotes that key. inMessage is a fragment the
    // message must contain, matched without regard to case.
    struct Case {
        const char *name;
        QString key;   // the bad row's field_key as SQLite text
        QString name_; // its name
        QString shownKey;
        QString inMessage;
    };
    // The first three cases must carry words from the database's own error. The last two expect
    // the import's own message naming the value. A real key such as 102.5 must fail rather than be
    // rounded to 102 and stored as that.
    const Case cases[] = {
        {"a name longer than its column", "102", QString(300, QLatin1Char('x')), "102", "truncation"},
        {"a character outside Windows-1251", "102", QStringLiteral("склад 中"), "102", "WIN1251"},
        {"a NULL key", "null", "nameless", "NULL", "FIELD_KEY"},
        {"a key that is no integer", "'k102'", "lettered", "k102", "field_key не целое число: k102"},
        {"a real key, never rounded into another", "102.5", "real", "102.5", "field_key не целое число: 102.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *table : {"bd_scripts", "bd_news", "bd_tips", "bd_version"})
            exec(QStringLiteral("delete from ") + QLatin1String(table));
        QFile::remove(folder.file(QStringLiteral("update.db")));
        // Row 101 comes before the bad row, so one script is added before the error, and row 103
        // after it is not written. The news item's fk_v of -1 writes no release row, so only
        // bd_news and bd_tips change besides scripts.
        writeUpdateDb(tables({scriptsTable, newsTable, tipsTable}) +
                      QStringLiteral("insert into scripts values (101, '1.0', 1, 'one', 'n', 5, 'sql one', null);"
                                     "insert into scripts values (%1, '1.0', 2, '%2', 'n', 5, 'sql two', null);"
                                     "insert into scripts values (103, '1.0', 3, 'three', 'n', 5, 'sql three', null);"
                                     "insert into news values (201, 'news', 't', '1.0', -1);"
                                     "insert into tips values (301, 'x');")
                          .arg(c.key, c.name_));
        view.statuses.clear();
        view.status2 = QStringLiteral("Статус:");
        runImport();

        ASSERT_EQ(view.statuses.size(), 3u);
        const RecordingView::Status &status = view.statuses[2];
        EXPECT_EQ(status.color, std::optional<quint32>(TUpdateImport::ErrorColor));
        // The message has three parts: a head naming the key, the error's own words in the middle,
        // and the counts reached before the error at the end.
        const QString head = "СТАТУС: таблица scripts скопирована не полностью: строка с field_key = " + c.shownKey +
                             " не записана в БД: ";
        EXPECT_TRUE(status.text.startsWith(head)) << status.text.toStdString();
        EXPECT_TRUE(status.text.contains(c.inMessage, Qt::CaseInsensitive)) << status.text.toStdString();
        EXPECT_TRUE(status.text.endsWith(". Добавлено в БД до ошибки: 1, уже обнаружены в БД: 0."))
            << status.text.toStdString();
        EXPECT_EQ(count(QStringLiteral("bd_scripts")), 1) << "the rows before it stay, the rest wait";
        EXPECT_EQ(dm->qScript->State(), dsBrowse) << "the rejected row is not left half-inserted";
        EXPECT_EQ(view.shownCurrent, 1) << "the file page stands on the script that failed";
        // A failure in scripts leaves the news and tips line complete and uncolored.
        EXPECT_EQ(view.status2, QStringLiteral("Статус: 1 новостей добавлено, уже обнаружены: 0.   "
                                               "1 советов добавлено, уже обнаружены: 0."));
        EXPECT_FALSE(view.status2Color.has_value());
        EXPECT_EQ(count(QStringLiteral("bd_news")), 1);
        EXPECT_EQ(count(QStringLiteral("bd_tips")), 1);
    }
}

// Text a Windows program wrote: the TEXT columns hold Windows-1251 bytes, which are no UTF-8.
// They are read as Windows-1251, as the INI files are; UTF-8 text beside them stays UTF-8.
TEST_F(ImportTest, TextInWindows1251BytesIsReadAsWindows1251)
{
    // "Скрипт" and "Новость" and "Совет" in Windows-1251.
    writeUpdateDb(tables({scriptsTable, newsTable, tipsTable}) +
                  QStringLiteral("insert into scripts values (101, '1.0', 1, cast(X'D1EAF0E8EFF2' as text), "
                                 "'n', 5, cast(X'2D2D20D1EAF0E8EFF2' as text), null);"
                                 "insert into scripts values (102, '1.0', 2, 'Скрипт', 'n', 5, 'select 1', null);"
                                 "insert into news values (201, cast(X'CDEEE2EEF1F2FC' as text), "
                                 "cast(X'CDEEE2EEF1F2FC' as text), '1.0', -1);"
                                 "insert into tips values (301, cast(X'D1EEE2E5F2' as text));"
                                 "insert into tips values (302, X'D1EEE2E5F2');"));
    // Row 101's name and sql, news 201's two texts and tip 301 are TEXT values whose bytes are not
    // UTF-8. Tip 302 stores the same bytes as a BLOB. Row 102 is ordinary UTF-8 and must come
    // through unchanged.
    runImport();

    ASSERT_EQ(view.statuses.size(), 3u);
    // No color on the scripts line means every script row was decoded and written.
    EXPECT_FALSE(view.statuses[2].color.has_value()) << view.statuses[2].text.toStdString();
    EXPECT_EQ(row(QStringLiteral("select name, sql from bd_scripts where field_key = ?"), {101}),
              (QVariantList{QStringLiteral("Скрипт"), QStringLiteral("-- Скрипт")}));
    EXPECT_EQ(row(QStringLiteral("select name from bd_scripts where field_key = ?"), {102}),
              QVariantList{QStringLiteral("Скрипт")});
    EXPECT_EQ(row(QStringLiteral("select name, report_txt from bd_news where field_key = ?"), {201}),
              (QVariantList{QStringLiteral("Новость"), QStringLiteral("Новость")}));
    EXPECT_EQ(row(QStringLiteral("select note from bd_tips where field_key = ?"), {301}),
              QVariantList{QStringLiteral("Совет")});
    EXPECT_EQ(row(QStringLiteral("select note from bd_tips where field_key = ?"), {302}),
              QVariantList{QStringLiteral("Совет")})
        << "text kept as a blob";
    EXPECT_EQ(view.status2, QStringLiteral("Статус: 1 новостей добавлено, уже обнаружены: 0.   "
                                           "2 советов добавлено, уже обнаружены: 0."));
}

// A file of many rows shows how far each table has come while it is copied, on the line the
// table reports on, and the counts then take its place.
TEST_F(ImportTest, ALargeFileShowsItsProgressWhileItIsCopied)
{
    // Recursive CTEs make 250 scripts and 120 tips, plus one news item. Scripts pass the progress
    // step twice, tips once and news never.
    QString script = tables({scriptsTable, newsTable, tipsTable}) +
                     QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 250) "
                                    "insert into scripts select 100000 + i, '1.0', i, 's' || i, null, 5, 'select 1', "
                                    "null from n;"
                                    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 120) "
                                    "insert into tips select 300000 + i, 't' || i from n;"
                                    "insert into news values (201, 'news', 't', '1.0', -1);");
    const QString path = writeUpdateDb(script);
    std::vector<QString> status2Seen;
    int repaints = 0;
    // Each repaint records the second line as it stands at that moment, to catch progress texts
    // that are later replaced.
    view.onRepaint = [&] {
        ++repaints;
        status2Seen.push_back(view.status2);
    };
    import.SetProgressStep(100);
    runImport();

    const QString copying = QStringLiteral("СТАТУС: копируются скрипты из файла \"") + path + "\": обработано ";
    const std::vector<RecordingView::Status> expected{
        plain(QStringLiteral("СТАТУС: Ищем файл обновлений")),
        plain(QStringLiteral("СТАТУС: Файл обновлений \"") + path + QStringLiteral("\" открыт")),
        plain(copying + "100 из 250 строк"),
        plain(copying + "200 из 250 строк"),
        plain(QStringLiteral("СТАТУС: 250 скриптов из файла \"") + path +
              QStringLiteral("\" добавлено в БД, уже обнаружены в БД: 0")),
    };
    EXPECT_EQ(view.statuses, expected);
    // The last repaint shows the tips progress following the finished news count.
    EXPECT_EQ(status2Seen.back(), QStringLiteral("Статус: 1 новостей добавлено, уже обнаружены: 0."
                                                 "   советы: обработано 100 из 120 строк"));
    // One repaint per progress point: 100 and 200 scripts, then 100 tips.
    EXPECT_EQ(repaints, 3);
    EXPECT_EQ(view.status2, QStringLiteral("Статус: 1 новостей добавлено, уже обнаружены: 0.   "
                                           "120 советов добавлено, уже обнаружены: 0."));
    EXPECT_EQ(count(QStringLiteral("bd_scripts")), 250);
}

// News 202 has the text 'abc' as its release key. The news part stops there with the import's
// message, and row 203 is not written. Tips are still copied, and the second line stays red
// through the tips part too.
TEST_F(ImportTest, NewsItemWithAReleaseKeyThatIsNoIntegerStopsTheNewsInRedAndTipsAreStillCopied)
{
    writeUpdateDb(tables({scriptsTable, newsTable, tipsTable}) +
                  QStringLiteral("insert into news values (201, 'one', 't', '1.0', -1);"
                                 "insert into news values (202, 'two', 't', '1.0', 'abc');"
                                 "insert into news values (203, 'three', 't', '1.0', -1);"
                                 "insert into tips values (301, 'x');"));
    runImport();

    EXPECT_EQ(view.status2, QStringLiteral("Статус: таблица news скопирована не полностью: строка с field_key = 202 "
                                           "не записана в БД: fk_v не целое число: abc. "
                                           "Добавлено в БД до ошибки: 1, уже обнаружены в БД: 0."
                                           "   1 советов добавлено, уже обнаружены: 0."));
    EXPECT_EQ(view.status2Color, std::optional<quint32>(TUpdateImport::ErrorColor)) << "red to the end of the line";
    EXPECT_EQ(count(QStringLiteral("bd_news")), 1);
    EXPECT_EQ(count(QStringLiteral("bd_tips")), 1);
}

} // namespace
