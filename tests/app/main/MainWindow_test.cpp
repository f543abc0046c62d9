/*
 * Tests the main window Tfrmmain against a test ERP database. They cover its pages, toolbar and
 * scripts grid layout, what the first and later activations do, the search and only-new filtering,
 * run marks and when they are stored, deletes, and row colours checked both through cell
 * parameters and through painted pixels. They also cover importing an update file and running
 * marked scripts. The fixture empties four tables through a separate observer connection, builds
 * the window, swaps TerminateApp for a counter so closing does not end the test process, and only
 * then creates the program folder. Dialogs go through the seam's scripted dialogs, so a test
 * queues its answers before any action that asks. Stored state is read back through observer
 * queries, which see only rows the window has posted.
 */
#include "AppTestSupport.h"
#include "DmTestSupport.h"
#include "PaintedCell.h"

#include "Application.h"
#include "Colors.h"
#include "IniFile.h"
#include "RunJournal.h"
#include "TDataGrid.h"
#include "datam.h"
#include "main.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include <sqlite3.h>

namespace {

// The main window on a fresh ERP database, dm connected as the login connects it, the
// program folder a folder of the test's own. Every test starts with empty lists.
class MainWindow : public apptest::DatabaseSuite {
protected:
    void SetUp() override
    {
        // Emptying these tables through the observer makes every list the window opens start
        // empty.
        for (const char *table : {"bd_scripts", "bd_news", "bd_tips", "bd_version"})
            observer.exec(QStringLiteral("delete from ") + QLatin1String(table));
        window = std::make_unique<Tfrmmain>();
        // Counting calls to TerminateApp lets tests check that closing or quitting ends the
        // program exactly once without stopping the test run.
        window->TerminateApp = [this] { ++terminated; };
        // After the window: its creation points app_path at the program's folder.
        folder = std::make_unique<apptest::AppFolder>();
    }
    void TearDown() override
    {
        // Tears down in the reverse order of SetUp: the window first, then the folder.
        window.reset();
        folder.reset();
    }

    // The bound values follow the column order, not the parameter order: toRun binds to to_run
    // ahead of applied and error. Every script gets release 1 ('2.0') and the same one-statement
    // SQL.
    void addScript(int key, int order, const QString &name, const QString &note, int applied = 0, int error = 0,
                   int toRun = 0)
    {
        observer.exec(QStringLiteral("insert into bd_scripts (field_key, fk_version, version_name, number_in_update, "
                                     "name, note, sql, to_run, applied_flag, error_flag) "
                                     "values (?, 1, '2.0', ?, ?, ?, 'select 1 from rdb$database', ?, ?, ?)"),
                      {key, order, name, note, toRun, applied, error});
    }
    // Read through the observer connection, so a mark still pending in the window's data set reads
    // as 0 here.
    int committedMark(int key)
    {
        return observer.row(QStringLiteral("select to_run from bd_scripts where field_key = ?"), {key})
            .value(0)
            .toInt();
    }
    QList<int> committedMarked()
    {
        QList<int> keys;
        for (const QVariant &v : observer.column(QStringLiteral("select field_key from bd_scripts where to_run = 1 "
                                                                "order by field_key")))
            keys << v.toInt();
        return keys;
    }
    // Defaults to the scripts data set; rows are read in their present order, so sorting and
    // filtering show in the result.
    QList<int> listed(TDbDataSet *ds = nullptr)
    {
        ds = ds ? ds : dm->qScript;
        QList<int> keys;
        for (int row = 0; row < ds->RowCount(); ++row)
            keys << ds->Value(row, ds->FieldIndex(QStringLiteral("field_key"))).toInt();
        return keys;
    }
    int currentKey() { return dm->qScript->FieldByName(QStringLiteral("field_key")).AsInteger(); }
    // Looks up a child by object name; a missing child gives a null pointer, which the callers
    // dereference unless they assert first.
    template <class T> T *control(const char *name) { return window->findChild<T *>(QLatin1String(name)); }
    TDataGrid *gridScripts() { return control<TDataGrid>("gridScripts"); }

    dmtest::Seam seam;
    dmtest::ConnectedDm connected{*database};
    dmtest::Observer observer{*database};
    std::unique_ptr<Tfrmmain> window;
    std::unique_ptr<apptest::AppFolder> folder;
    int terminated = 0;
};

// ---------------------------------------------------------------- layout

TEST_F(MainWindow, ShowsThreePagesWithTheFilePageHiddenUntilAFileIsOpened)
{
    auto *pages = control<QTabWidget>("PageControl1");
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(0), "Скрипты в БД");
    EXPECT_EQ(pages->tabText(1), "Скрипты в файле обновления");
    EXPECT_EQ(pages->tabText(2), "Новости и советы в БД");
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_FALSE(pages->isTabVisible(1));
    EXPECT_TRUE(pages->isTabVisible(2));

    // The label takes the text passed in, and the tab becomes visible without becoming the current
    // page.
    window->ShowFilePage(QStringLiteral("Скрипты в файле \"x.db\""));
    EXPECT_TRUE(pages->isTabVisible(1));
    EXPECT_EQ(pages->currentIndex(), 0) << "the file page does not become the active one";
    EXPECT_EQ(control<QLabel>("pnlSQLtop")->text(), "Скрипты в файле \"x.db\"");
}

TEST_F(MainWindow, ToolBarButtonsCarryTheirCaptionsHintsAndImages)
{
    struct Case {
        const char *name;
        const char *caption;
        const char *hint;
        int image;
        bool hidden;
    };
    // Columns hold the object name, caption, tooltip, image index and whether the button starts
    // hidden; only the delete button starts hidden.
    const Case cases[] = {
        {"btnAppend", "Из файла", "Добавить все новые скрипты из файла обновления в БД", 15, false},
        {"Btndelscript", "Удалить", "Удалить скрипт", 94, true},
        {"btnMarkAll", "Выделить все", "Все НЕвыполненные и БЕЗ ошибок [Num +]", 217, false},
        {"btnUnmarkAll", "Снять выдел.", "Снять выделение полностью [Num -]", 208, false},
        {"btnRunMarked", "ВЫПОЛНИТЬ", "Выполнить все отмеченные", 170, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *button = control<QToolButton>(c.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.hint));
        EXPECT_EQ(button->property("imageIndex").toInt(), c.image);
        EXPECT_FALSE(button->icon().isNull());
        // Every button is at least 78 wide and exactly 36 high.
        EXPECT_GE(button->minimumWidth(), 78);
        EXPECT_EQ(button->minimumHeight(), 36);
        EXPECT_EQ(button->maximumHeight(), 36);
        EXPECT_EQ(button->isHidden(), c.hidden);
    }
    EXPECT_EQ(control<QCheckBox>("cbscript_new")->text(), "Только невыполненные");
    EXPECT_TRUE(control<QPlainTextEdit>("Memo1")->isHidden());
}

TEST_F(MainWindow, ScriptsGridDeclaresItsColumnsWithTitlesAndImages)
{
    const TGridColumns &columns = gridScripts()->Columns();
    QStringList fields, titles;
    for (const auto &c : columns) {
        fields << c->FieldName();
        titles << c->Title.Caption();
    }
    // Eleven columns; the last one, fk_version, is declared hidden.
    EXPECT_EQ(fields, (QStringList{"to_run", "field_key", "version_name", "number_in_update", "name", "note",
                                   "applied_flag", "error_flag", "time_add", "time_run", "fk_version"}));
    EXPECT_EQ(titles, (QStringList{"Выполнить?", "Ключ скрипта", "Релиз", "Порядок", "Название", "Описание", "Выполнен",
                                   "Ошибка", "Добавлен", "Запущен", "Ключ релиза"}));
    EXPECT_FALSE(columns[10]->Visible());
    EXPECT_TRUE(columns[0]->IsImageColumn());
    EXPECT_FALSE(columns[0]->ReadOnly());
    EXPECT_TRUE(columns[6]->IsImageColumn());
    EXPECT_TRUE(columns[7]->IsImageColumn());
    // The mark column has five images, and the applied and error columns have two each.
    EXPECT_EQ(columns[0]->ImageList()->Count(), 5);
    EXPECT_EQ(columns[6]->ImageList()->Count(), 2);
    EXPECT_EQ(columns[7]->ImageList()->Count(), 2);
    EXPECT_EQ(gridScripts()->DataSet(), dm->qScript);
}

// ---------------------------------------------------------------- activation

TEST_F(MainWindow, FirstActivationOpensTheListWithEveryColumnWhenThereIsNoGridsIni)
{
    addScript(1, 1, "a", "n");
    // First activation opens the scripts, news and tips lists.
    window->FormActivate();
    EXPECT_TRUE(dm->qScript->Active());
    EXPECT_TRUE(dm->qNews->Active());
    EXPECT_TRUE(dm->qTips->Active());
    EXPECT_EQ(listed(), QList<int>{1});
    // With no grids.ini, loading shows even the column the layout hides, so all 11 columns are
    // visible.
    EXPECT_EQ(gridScripts()->VisibleColumnCount(), 11) << "the release key column too";

    // Closing ends the program once and saves grids.ini with one key per column, fk_version saved
    // as visible.
    window->close();
    EXPECT_EQ(terminated, 1);
    const TIniFile ini(folder->file("grids.ini"));
    EXPECT_EQ(ini.ReadString("frmmain.gridScripts", "fk_version", ""), "1");
    EXPECT_EQ(ini.ReadSection("frmmain.gridScripts").size(), 11);
}

// The program was killed in the middle of a script: its first activation after the login
// records the script failed, before the list shows, and tells which statement it stopped
// after and which one is uncertain.
TEST_F(MainWindow, FirstActivationRecordsAndNamesTheScriptAKilledRunLeft)
{
    // Both scripts are marked to run; the journal then records a run stopped partway through
    // script 1.
    addScript(1, 1, "a", "n", 0, 0, 1);
    addScript(2, 2, "b", "n", 0, 0, 1);
    // The journal's path comes from the program folder and the database name, the same inputs
    // activation uses to find it.
    const QString journalPath = RunJournalPath(app_path, dm->db->DBName());
    {
        TRunJournal journal(journalPath);
        ASSERT_TRUE(journal.Open());
        journal.ScriptStarted(1, QStringLiteral("a"));
        journal.StatementBegins(1);
        journal.StatementDone(1);
        journal.StatementBegins(2);
    }

    window->FormActivate();

    EXPECT_EQ(seam.dialogs.Texts(TScriptedDialogs::ckMessage),
              QStringList{QStringLiteral("Выполнение скриптов было прервано: программа завершилась, не закончив "
                                         "скрипт.\nСкрипт № 1 (a) остановлен после оператора № 1; выполненные "
                                         "операторы сохранены.\nОператор № 2 был прерван: выполнен ли он, "
                                         "неизвестно, проверьте его.\nСкрипт отмечен как невыполненный с ошибкой. "
                                         "Остальные отмеченные скрипты не запускались.")});
    // Script 1 loses its mark and gets its error flag, while script 2 keeps its mark because it
    // was never started.
    EXPECT_EQ(committedMarked(), QList<int>{2});
    EXPECT_EQ(dm->qScript->FieldByName(QStringLiteral("error_flag")).AsInteger(), 1) << "the list shows it failed";
    // The journal is deleted once it has been handled, which is why a second activation does not
    // report it again.
    EXPECT_FALSE(QFile::exists(journalPath));

    window->FormActivate();
    EXPECT_EQ(seam.dialogs.Texts(TScriptedDialogs::ckMessage).size(), 1) << "told once";
}

TEST_F(MainWindow, FirstActivationRestoresTheColumnVisibilityAndQuitSavesIt)
{
    // The file hides note and fk_version; columns missing from the file would stay visible.
    folder->write("grids.ini", "[frmmain.gridScripts]\nnote=0\nfk_version=0\n");
    window->FormActivate();
    EXPECT_FALSE(gridScripts()->FindFieldColumn("note")->Visible());
    EXPECT_TRUE(gridScripts()->FindFieldColumn("name")->Visible());

    gridScripts()->FindFieldColumn("name")->SetVisible(false);
    // Quit hides the window, ends the program and saves the visibility as it stands, including the
    // change just made to name.
    window->NquitClick();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(terminated, 1);
    const TIniFile ini(folder->file("grids.ini"));
    EXPECT_EQ(ini.ReadString("frmmain.gridScripts", "name", ""), "0");
    EXPECT_EQ(ini.ReadString("frmmain.gridScripts", "note", ""), "0");
    EXPECT_EQ(ini.ReadString("frmmain.gridScripts", "to_run", ""), "1");
}

TEST_F(MainWindow, ClosingStillEndsTheProgramWhenGridsIniCannotBeWritten)
{
    window->FormActivate();
    // Pointing app_path into a folder that does not exist makes the save on close fail.
    app_path = folder->file("no_such_folder/");
    window->close();
    // Closing still ends the program, and the failed save is reported as a single error dialog.
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(seam.dialogs.Errors().size(), 1);
}

TEST_F(MainWindow, ActivationWithoutAConnectionOpensNothing)
{
    // With the connection closed, activation opens no list and shows no dialog.
    dm->db->Close();
    window->FormActivate();
    EXPECT_FALSE(dm->qScript->Active());
    EXPECT_TRUE(seam.dialogs.Calls().empty());
}

// Reactivation reads the list again in the server's order and keeps the current script by its key.
TEST_F(MainWindow, ReactivationReReadsTheListAndKeepsTheCurrentScript)
{
    addScript(1, 1, "a", "n");
    addScript(2, 3, "b", "n");
    window->FormActivate();
    ASSERT_TRUE(dm->qScript->Locate("field_key", 2));

    // Its order value, 2, places key 3 between keys 1 and 2, giving 1, 3, 2, while the current
    // script stays key 2.
    addScript(3, 2, "c", "n"); // comes before script 2 in the server's order
    window->FormActivate();
    EXPECT_EQ(listed(), (QList<int>{1, 3, 2}));
    EXPECT_EQ(currentKey(), 2);
}

TEST_F(MainWindow, ReactivationWithASortMarkerKeepsTheRowNumberTheScriptHadInTheServersOrder)
{
    // Keys 1 to 4 are named b to e, with the order value equal to the key.
    for (int key = 1; key <= 4; ++key)
        addScript(key, key, QString(QChar('a' + key)), "n");
    window->FormActivate();
    gridScripts()->FindFieldColumn("number_in_update")->Title.SetSortMarker(smUp);
    // Sorting by order descending gives 4, 3, 2, 1.
    gridScripts()->ApplySorting();
    ASSERT_EQ(listed(), (QList<int>{4, 3, 2, 1}));
    ASSERT_TRUE(dm->qScript->Locate("field_key", 3)); // row 2 of the sorted list, row 3 of the server's

    window->FormActivate();
    EXPECT_EQ(listed(), (QList<int>{4, 3, 2, 1}));
    // After re-reading, the row number is the one key 3 had in the server's order, 3, applied to
    // the re-sorted list, so the current script becomes key 2 rather than key 3.
    EXPECT_EQ(dm->qScript->RecNo(), 3);
    EXPECT_EQ(currentKey(), 2);
}

TEST_F(MainWindow, ReactivationPostsAPendingRunMarkBeforeReReading)
{
    // The script is already applied, so its run mark stays pending in the data set instead of
    // being stored at once.
    addScript(1, 1, "a", "n", /*applied*/ 1);
    window->FormActivate();
    dm->qScript->Edit();
    dm->qScript->FieldByName("to_run").SetValue(1);
    // Reactivation must post the pending edit before it re-reads, or the mark would be lost.
    window->FormActivate();
    EXPECT_EQ(committedMark(1), 1);
}

// A run mark changed on an applied script waits in the list until the row is posted; every
// re-opening of the list stores it first, as leaving the row does.
TEST_F(MainWindow, ReOpeningTheListByTheSearchOrTheCheckBoxStoresAPendingRunMark)
{
    // All three scripts are applied, so each case starts with a mark that is only pending.
    for (int key : {1, 2, 3})
        addScript(key, key, "applied", "n", /*applied*/ 1);
    window->show();
    window->FormActivate();
    struct Case {
        const char *name;
        int key;
        std::function<void()> reopen;
    };
    // Each case re-opens the list a different way: the find button, Enter in the search box, or
    // toggling the check box.
    const Case cases[] = {
        {"Найти", 1, [&] { QTest::mouseClick(control<QPushButton>("Btnfind"), Qt::LeftButton); }},
        {"Enter in the search box", 2, [&] { QTest::keyClick(control<QLineEdit>("escript_find"), Qt::Key_Return); }},
        {"Только невыполненные", 3, [&] { QTest::mouseClick(control<QCheckBox>("cbscript_new"), Qt::LeftButton); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dm->qScript->Locate("field_key", c.key));
        dm->qScript->Edit();
        dm->qScript->FieldByName("to_run").SetValue(1);
        c.reopen();
        EXPECT_EQ(committedMark(c.key), 1);
        // Each re-open leaves the data set in browse state, with the edit posted and not
        // cancelled.
        EXPECT_EQ(dm->qScript->State(), dsBrowse);
    }
    EXPECT_TRUE(seam.dialogs.Errors().isEmpty());
}

TEST_F(MainWindow, ClosingTheWindowStoresAPendingRunMark)
{
    addScript(1, 1, "applied", "n", /*applied*/ 1);
    window->show();
    window->FormActivate();
    dm->qScript->Edit();
    dm->qScript->FieldByName("to_run").SetValue(1);
    // Closing stores the pending mark as well as ending the program.
    window->close();
    EXPECT_EQ(committedMark(1), 1);
    EXPECT_EQ(terminated, 1);
}

// ---------------------------------------------------------------- filter and search

TEST_F(MainWindow, OnlyNewAndTheSearchTextFilterTheList)
{
    // The data covers each case below. Key 1 matches alpha in its name, key 2 in its note after a
    // blank, and key 3 in its note between blanks. Key 2 is failed but not applied, and key 4 is
    // both applied and failed.
    addScript(1, 1, "Alpha table", "first", /*applied*/ 1);
    addScript(2, 2, "beta view", "has Alpha, inside", 0, /*error*/ 1);
    addScript(3, 3, "gamma", "an alpha ", 0, 0);
    addScript(4, 4, "delta", "none", 1, 1);
    window->FormActivate();

    struct Case {
        const char *name;
        bool onlyNew;
        const char *text;
        QList<int> keys;
    };
    // Traced through: " alpha " matches only key 3's note "an alpha ". " alpha" also matches key
    // 2's " Alpha,", but not key 1, whose name starts with Alpha. Only-new keeps scripts not
    // applied whatever their error flag, so keys 2 and 3.
    const Case cases[] = {
        {"no condition shows every script", false, "", {1, 2, 3, 4}},
        {"only new hides applied scripts but shows failed unapplied ones", true, "", {2, 3}},
        {"the text is found in the name or the note in any letter case", false, "ALPHA", {1, 2, 3}},
        {"leading and trailing blanks are searched for", false, " alpha ", {3}},
        {"a leading blank is part of the text", false, " alpha", {2, 3}},
        {"a text of blanks only is no condition", false, "   ", {1, 2, 3, 4}},
        {"both conditions together", true, "alpha", {2, 3}},
        {"an apostrophe is searched for as typed", false, "it's", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        control<QCheckBox>("cbscript_new")->setChecked(c.onlyNew);
        control<QLineEdit>("escript_find")->setText(QString::fromUtf8(c.text));
        window->BtnfindClick();
        EXPECT_EQ(listed(), c.keys);
    }
    // The apostrophe case must return no rows without raising an error dialog.
    EXPECT_TRUE(seam.dialogs.Errors().isEmpty());
}

TEST_F(MainWindow, EnterInTheSearchBoxAndTheCheckBoxReopenTheListKeepingTheCurrentScript)
{
    addScript(1, 1, "one", "n", 1);
    addScript(2, 2, "two", "n");
    addScript(3, 3, "three", "n");
    window->FormActivate();
    ASSERT_TRUE(dm->qScript->Locate("field_key", 3));

    // The click checks the box, so only-new leaves keys 2 and 3, and the current script stays key
    // 3.
    QTest::mouseClick(control<QCheckBox>("cbscript_new"), Qt::LeftButton);
    EXPECT_EQ(listed(), (QList<int>{2, 3}));
    EXPECT_EQ(currentKey(), 3);

    auto *find = control<QLineEdit>("escript_find");
    find->setText("t");
    // Shift with Return still re-opens the list; "t" matches two and three, and one is hidden as
    // applied.
    QTest::keyClick(find, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(listed(), (QList<int>{2, 3}));
    find->setText("thr");
    // Enter on the keypad re-opens the list too, and the search box keeps its text.
    QTest::keyClick(find, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(listed(), (QList<int>{3}));
    EXPECT_EQ(find->text(), "thr");
}

// ---------------------------------------------------------------- marks

TEST_F(MainWindow, MarkAllMarksEveryScriptNeitherAppliedNorFailedAlsoThoseTheFilterHides)
{
    // Key 1 is the only script the search leaves in view; key 4 has neither flag but the search
    // hides it.
    addScript(1, 1, "clean", "n");
    addScript(2, 2, "applied", "n", 1, 0);
    addScript(3, 3, "failed", "n", 0, 1);
    addScript(4, 4, "hidden by the search", "n");
    addScript(5, 5, "both", "n", 1, 1);
    window->FormActivate();
    control<QLineEdit>("escript_find")->setText("clean");
    window->BtnfindClick();
    ASSERT_EQ(listed(), QList<int>{1});

    QTest::mouseClick(control<QToolButton>("btnMarkAll"), Qt::LeftButton);
    // Mark all stores a mark on every script that is neither applied nor failed, whether the
    // filter shows it or not: keys 1 and 4.
    EXPECT_EQ(committedMarked(), (QList<int>{1, 4}));
    EXPECT_EQ(dm->qScript->FieldByName("to_run").AsInteger(), 1) << "the list was re-read";

    QTest::mouseClick(control<QToolButton>("btnUnmarkAll"), Qt::LeftButton);
    EXPECT_TRUE(committedMarked().isEmpty());
    EXPECT_EQ(dm->qScript->FieldByName("to_run").AsInteger(), 0);
}

TEST_F(MainWindow, NumPlusAndNumMinusInTheGridMarkAndUnmarkAll)
{
    addScript(1, 1, "clean", "n");
    // Key 2 is failed but already marked; Num + keeps that mark rather than clearing it, so keys 1
    // and 2 end up marked.
    addScript(2, 2, "marked failed", "n", 0, 1, /*toRun*/ 1);
    window->FormActivate();
    QTest::keyClick(gridScripts(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(committedMarked(), (QList<int>{1, 2}));
    // Num - clears every mark, the failed script's included.
    QTest::keyClick(gridScripts(), Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_TRUE(committedMarked().isEmpty());
    // Without the keypad modifier, plus is ignored and no mark is set.
    QTest::keyClick(gridScripts(), Qt::Key_Plus); // the main keyboard's + is not Num +
    EXPECT_TRUE(committedMarked().isEmpty());
}

TEST_F(MainWindow, DoubleClickingTheRunMarkStoresItAtOnceUnlessTheScriptIsApplied)
{
    addScript(1, 1, "new", "n");
    addScript(2, 2, "applied", "n", 1);
    addScript(3, 3, "other", "n");
    window->resize(1068, 563);
    window->show();
    window->FormActivate();
    TDataGrid *grid = gridScripts();
    // A single click first makes the row current, then the double click on column 0 toggles its
    // mark.
    auto doubleClickMark = [&](int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    };

    // A script that is not applied has its mark stored at once.
    doubleClickMark(0);
    EXPECT_EQ(committedMark(1), 1) << "stored at once";
    EXPECT_EQ(dm->qScript->FieldByName("to_run").AsInteger(), 1);

    // For an applied script the mark shows at once but waits in the data set until the row is
    // left.
    doubleClickMark(1);
    EXPECT_EQ(currentKey(), 2);
    EXPECT_EQ(dm->qScript->FieldByName("to_run").AsInteger(), 1) << "shown at once";
    EXPECT_EQ(committedMark(2), 0) << "not stored while the row is current";
    // Clicking a cell of row 2 moves to key 3, and leaving key 2 posts its mark.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(2, 4)).center());
    EXPECT_EQ(currentKey(), 3);
    EXPECT_EQ(committedMark(2), 1) << "stored when the row is left";
    EXPECT_EQ(committedMark(3), 0);
}

TEST_F(MainWindow, NumPlusPostsARunMarkStillPendingOnAnAppliedScriptBeforeReReading)
{
    addScript(1, 1, "applied", "n", 1);
    addScript(2, 2, "new", "n");
    window->resize(1068, 563);
    window->show();
    window->FormActivate();
    TDataGrid *grid = gridScripts();
    const QRect cell = grid->visualRect(grid->model()->index(0, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(committedMark(1), 0) << "pending while the row is current";
    // Num + posts the pending mark first, then marks every clean script, leaving the data set in
    // browse state.
    QTest::keyClick(grid, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(committedMarked(), (QList<int>{1, 2}));
    EXPECT_EQ(dm->qScript->State(), dsBrowse);
}

TEST_F(MainWindow, AtItsDefaultSizeEveryColumnTitleAndEveryDateOfTheScriptsNewsAndTipsIsWhole)
{
    // Long Cyrillic names and notes, with one script marked and failed, give the widest texts the
    // layout has to fit.
    addScript(1, 1, "Справочник складов", "Таблица складов", 1);
    addScript(2, 2, "Процедура пересчёта остатков", "Процедура с заменой терминатора и длинным описанием", 0, 1, 1);
    observer.exec(
        QStringLiteral("update bd_scripts set time_add = '2026-10-15 10:05:00', time_run = '2026-10-16 11:00:00'"));
    observer.exec(QStringLiteral("insert into bd_version (field_key, name) values (1, '2.0')"));
    observer.exec(QStringLiteral("insert into bd_news (field_key, name, report_txt, make_in_ver, date_time) values "
                                 "(1, 'Пересчёт остатков', 'Процедура пересчёта остатков по всем складам.', '2.0', "
                                 "'2026-10-15 10:05:00')"));
    observer.exec(QStringLiteral("insert into bd_tips (field_key, note) values (1, 'F2 в списке скриптов задаёт "
                                 "фильтр по текущей колонке, Num + отмечает все невыполненные.')"));
    InstallFontSubstitutes();              // as the program's application object does
    window = std::make_unique<Tfrmmain>(); // laid out in the fonts the program has
    window->TerminateApp = [this] { ++terminated; };
    window->resize(1068, 563);
    window->show();
    window->FormActivate();
    auto *pages = control<QTabWidget>("PageControl1");
    for (const char *gridName : {"gridScripts", "DBGrid1", "gridNews"}) {
        SCOPED_TRACE(gridName);
        if (std::string_view(gridName) != "gridScripts") // the news and tips page is built when selected
            pages->setCurrentWidget(control<QWidget>("pageNewsTipsBD"));
        TDataGrid *grid = control<TDataGrid>(gridName);
        // Walks up the parents to the widget that is a page of the tab control and makes it
        // current, so the grid is on screen.
        for (QWidget *page = grid; page; page = page->parentWidget())
            if (pages->indexOf(page) >= 0)
                pages->setCurrentWidget(page);
        QApplication::processEvents();
        ASSERT_TRUE(grid->isVisible());
        // Cell text is measured in bold because marked rows are drawn bold, the widest case.
        QFont bold = grid->viewport()->font();
        bold.setBold(true);
        const QFontMetrics texts(bold);
        const QFontMetrics titles(grid->horizontalHeader()->font());
        const QHeaderView *header = grid->horizontalHeader();
        EXPECT_LE(header->length(), grid->viewport()->width()) << "no horizontal scrolling";
        for (int c = 0; c < grid->Columns().Count(); ++c) {
            const TGridColumn &column = *grid->Columns()[c];
            if (!column.Visible())
                continue;
            SCOPED_TRACE(column.FieldName().toStdString());
            // Each visible title must fit within its section with 8 pixels to spare.
            EXPECT_GE(header->sectionSize(c), titles.horizontalAdvance(column.Title.Caption()) + 8);
            const int field = grid->DataSet()->FieldIndex(column.FieldName());
            // Only timestamp columns have their cell text measured; each must leave 4 pixels spare
            // in every row.
            if (grid->DataSet()->FieldInfo(field).sqlType != DbSqlType::Timestamp)
                continue;
            for (int row = 0; row < grid->model()->rowCount(); ++row)
                EXPECT_GE(header->sectionSize(c) - 4, texts.horizontalAdvance(grid->Model().CellText(row, c)));
        }
    }
}

// ---------------------------------------------------------------- deletes

TEST_F(MainWindow, DeletesAskAndDeleteTheCurrentRecordOnYesOnly)
{
    addScript(1, 1, "a", "n");
    addScript(2, 2, "b", "n");
    observer.exec("insert into bd_news (field_key, name, make_in_ver) values (11, 'n1', 'x')");
    observer.exec("insert into bd_news (field_key, name, make_in_ver) values (12, 'n2', 'x')");
    observer.exec("insert into bd_tips (field_key, note) values (21, 't1')");
    window->FormActivate();

    struct Case {
        const char *name;
        // A pointer to a member function lets one loop press each of the three delete buttons.
        void (Tfrmmain::*click)();
        TDbDataSet *dataSet;
        int key;
        const char *question;
        const char *count;
    };
    // Each case names the data set, the key to delete, the question expected and a count query
    // used to check the row in the database.
    const Case cases[] = {
        {"script", &Tfrmmain::BtndelscriptClick, dm->qScript, 2, "Удалить скрипт из БД?",
         "select count(*) from bd_scripts where field_key = ?"},
        {"news item", &Tfrmmain::btnDelNewsClick, dm->qNews, 12, "Удалить новость из БД?",
         "select count(*) from bd_news where field_key = ?"},
        {"tip", &Tfrmmain::btnDelTipsClick, dm->qTips, 21, "Удалить совет из БД?",
         "select count(*) from bd_tips where field_key = ?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.dataSet->Locate("field_key", c.key));
        seam.dialogs.ClearCalls();
        // No comes first, so the same question can be checked both to keep and to delete the
        // record.
        seam.dialogs.AnswerAsk(mrNo);
        (window.get()->*c.click)();
        ASSERT_EQ(seam.dialogs.Calls().size(), 1u);
        const auto &ask = seam.dialogs.Calls()[0];
        EXPECT_EQ(ask.kind, TScriptedDialogs::ckQuestion);
        EXPECT_EQ(ask.caption, "Удаление");
        EXPECT_EQ(ask.text, QString::fromUtf8(c.question));
        EXPECT_EQ(ask.type, mtCustom);
        EXPECT_EQ(ask.buttons, (std::vector<int>{mrYes, mrNo}));
        // After No, the row must still be in the database.
        EXPECT_EQ(observer.row(c.count, {c.key}).value(0).toInt(), 1) << "No keeps it";

        seam.dialogs.AnswerAsk(mrYes);
        (window.get()->*c.click)();
        EXPECT_EQ(observer.row(c.count, {c.key}).value(0).toInt(), 0) << "Yes deletes it";
        EXPECT_FALSE(listed(c.dataSet).contains(c.key)) << "re-read";
        // After the delete the list is read again from its first row; RecNo is 0 if the list is
        // empty.
        EXPECT_LE(c.dataSet->RecNo(), 1) << "from the first row";
    }
}

TEST_F(MainWindow, DeletesOnEmptyListsAskNothing)
{
    window->FormActivate();
    // The seam holds no answer: a question would fail the test.
    window->BtndelscriptClick();
    window->btnDelNewsClick();
    window->btnDelTipsClick();
    EXPECT_TRUE(seam.dialogs.Calls().empty());
}

// ---------------------------------------------------------------- colours

TEST_F(MainWindow, ScriptRowsArePaintedByTheirMarkAndTheirErrorFlag)
{
    // Rows are listed by order value, so rows 0 to 3 are keys 1 to 4: plain, marked, failed, and
    // both.
    addScript(1, 1, "plain", "n");
    addScript(2, 2, "marked", "n", 0, 0, 1);
    addScript(3, 3, "failed", "n", 0, 1, 0);
    addScript(4, 4, "both", "n", 0, 1, 1);
    window->FormActivate();
    const QColor base = Qt::white, text = Qt::black;
    struct Case {
        int row;
        QColor background;
        QColor font;
        bool bold;
    };
    // A mark gives the blue background and bold, an error gives the red font, and the two combine.
    const Case cases[] = {
        {0, base, text, false},
        {1, ColorFromBGR(0xF0CAA6), text, true},
        {2, base, ColorFromBGR(0x0000FF), false},
        {3, ColorFromBGR(0xF0CAA6), ColorFromBGR(0x0000FF), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        // The parameters start at the base colours, so any change seen afterwards comes from the
        // handler.
        TGridCellParams params;
        params.Row = TGridRow(dm->qScript, c.row);
        params.Background = base;
        params.FontColor = text;
        // Column 4 is name; the handler decides from the row's flags.
        window->gridScriptsGetCellParams(gridScripts()->Columns()[4], params);
        EXPECT_EQ(params.Background, c.background);
        EXPECT_EQ(params.FontColor, c.font);
        EXPECT_EQ(params.Bold, c.bold);
    }
}

// Every state a script row can be in, as the current row and as another row, read back from
// the pixels of the window at its default size: text the current row shows reads at 4.5:1 at
// least, and being marked or failed still shows on it. Other rows keep the colours of the
// scripts list as they are (red on white reads at 4.0:1, red on the marked blue at 2.4:1).
TEST_F(MainWindow, EveryStateOfAScriptRowStaysVisibleAndReadableAsTheCurrentRow)
{
    struct State {
        const char *name;
        bool marked, failed;
    };
    const State states[] = {
        {"plain", false, false}, {"failed", false, true}, {"marked", true, false}, {"marked and failed", true, true}};
    // Script i+1 takes the flags of state i, so its row index is the same as its state index.
    for (int i = 0; i < 4; ++i)
        addScript(i + 1, i + 1, QStringLiteral("Скрипт номер %1").arg(i + 1), "n", 0, states[i].failed,
                  states[i].marked);
    window->resize(1068, 563);
    window->show();
    window->FormActivate();
    TDataGrid *grid = gridScripts();
    grid->setFocus();
    const QColor white = grid->palette().color(QPalette::Active, QPalette::Base);
    const QColor black = grid->palette().color(QPalette::Active, QPalette::Text);
    const QColor red = ColorFromBGR(0x0000FF);
    const QColor blue = ColorFromBGR(0xF0CAA6);
    // Cell rectangles are in viewport coordinates, but the image is taken of the whole grid, so
    // they are mapped into grid coordinates.
    auto cellOf = [&](int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 4));
        return QRect(grid->viewport()->mapTo(grid, cell.topLeft()), cell.size());
    };
    // A point 3 pixels inside the right edge, expected to be free of text, gives the colour the
    // cell is filled with.
    auto blankOf = [&](int row) { return QPoint(cellOf(row).right() - 3, cellOf(row).center().y()); };
    for (int current = 0; current < 4; ++current) {
        dm->qScript->SetRecNo(current + 1);
        grid->SetSelectedIndex(1); // the framed current cell is the key's, not the name's
        QApplication::processEvents();
        const QImage image = grid->grab().toImage();
        for (int row = 0; row < 4; ++row) {
            const State &state = states[row];
            SCOPED_TRACE(std::string(state.name) + (row == current ? ", current" : ", not current"));
            const QColor own = state.marked ? blue : white;
            // The cell is shrunk by a couple of pixels so grid lines and frames are not read as
            // text.
            const PaintedText text = ReadPaintedText(image, cellOf(row).adjusted(2, 1, -2, -1), blankOf(row), {own});
            ASSERT_GT(text.inkPixels, 0);
            if (state.failed)
                EXPECT_TRUE(NearColour(text.ink, red))
                    << "a failed script's text is red, not " << text.ink.name().toStdString();
            if (row != current) {
                EXPECT_EQ(text.ground, own);
                if (!state.failed)
                    EXPECT_TRUE(NearColour(text.ink, black)) << text.ink.name().toStdString();
                continue;
            }
            EXPECT_GE(text.contrast, 4.5)
                << text.ink.name().toStdString() << " on " << text.ground.name().toStdString();
            EXPECT_GE(WcagContrast(text.ground, white), 3.0) << "the current row stands out from the others";
            EXPECT_GE(WcagContrast(text.ground, blue), 3.0);
            // Bands CurrentRowBand high at the top and bottom of the cell; on a marked current row
            // they must be entirely the marked blue.
            const QRect top(cellOf(row).left(), cellOf(row).top(), cellOf(row).width(), CurrentRowBand);
            const QRect bottom(cellOf(row).left(), cellOf(row).bottom() - CurrentRowBand + 1, cellOf(row).width(),
                               CurrentRowBand);
            if (state.marked) {
                // Every pixel of both bands must be blue: width times 2 times CurrentRowBand.
                EXPECT_EQ(CountPixels(image, top, blue) + CountPixels(image, bottom, blue),
                          top.width() * 2 * CurrentRowBand)
                    << "a band of the marked blue, clear of text";
            } else {
                EXPECT_EQ(CountPixels(image, top, blue), 0);
            }
        }
    }
    // A marked script's text is bold, also on the current row: the same name takes more ink.
    addScript(5, 5, QStringLiteral("Скрипт номер 1"), "n", 0, 0, 1);
    window->FormActivate();
    dm->qScript->SetRecNo(1);
    QApplication::processEvents();
    // Counts the pixels that differ from the cell's fill, leaving out the top and bottom bands so
    // only the text is counted.
    auto ink = [&](int row) {
        const QImage image = grid->grab().toImage();
        const QRect cell = cellOf(row).adjusted(0, CurrentRowBand, 0, -CurrentRowBand);
        return cell.width() * cell.height() - CountPixels(image, cell, image.pixelColor(blankOf(row)));
    };
    // Measured while row 0 is current, then compared with row 4 when it is current, so both are
    // drawn the same way apart from the bold.
    const int plain = ink(0);
    dm->qScript->SetRecNo(5);
    QApplication::processEvents();
    EXPECT_GT(ink(4), plain);
}

// A news item whose release is in bd_version keeps black text; one pointing at a release not
// listed there turns red.
TEST_F(MainWindow, NewsWithoutTheirReleaseTurnRedOnTheNextReReadOfThePage)
{
    observer.exec("insert into bd_version (field_key, name) values (1, '2.0')");
    observer.exec("insert into bd_news (field_key, name, make_in_ver) values (11, 'tied', '2.0')");
    observer.exec("insert into bd_news (field_key, name, make_in_ver) values (12, 'loose', '9.9')");
    window->FormActivate();
    // Finds the row by key and asks the handler for its font colour, starting from black.
    auto fontOf = [&](int key) {
        const int row = int(listed(dm->qNews).indexOf(key));
        TGridCellParams params;
        params.Row = TGridRow(dm->qNews, row);
        params.FontColor = Qt::black;
        window->DBGrid1GetCellParams(nullptr, params);
        return params.FontColor;
    };
    EXPECT_EQ(fontOf(11), QColor(Qt::black));
    EXPECT_EQ(fontOf(12), ColorFromBGR(0x0000FF));

    // Deleting the versions changes nothing until the page is selected again, which re-reads it,
    // and then item 11 turns red too.
    observer.exec("delete from bd_version");
    control<QTabWidget>("PageControl1")->setCurrentWidget(control<QWidget>("pageNewsTipsBD"));
    EXPECT_EQ(fontOf(11), ColorFromBGR(0x0000FF));
}

// ---------------------------------------------------------------- F2, import

TEST_F(MainWindow, F2InTheScriptsGridAsksForAColumnFilter)
{
    addScript(1, 1, "alpha", "n");
    addScript(2, 2, "beta", "n");
    window->FormActivate();
    gridScripts()->SetSelectedIndex(gridScripts()->FindFieldColumn("name")->Index());
    seam.dialogs.AnswerInput(QStringLiteral("beta"));
    // F2 in the scripts grid runs the same column-filter prompt and filters the list down to key
    // 2.
    QTest::keyClick(gridScripts(), Qt::Key_F2);
    EXPECT_EQ(gridScripts()->FindFieldColumn("name")->Title.Caption(), "Название = beta");
    EXPECT_EQ(listed(), QList<int>{2});
}

// Builds an update file with two scripts in release 3.0 and empty news and tips tables; the
// scripts' note column is named prim.
void writeUpdateFile(const QString &path)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    const char *sql =
        "create table scripts (field_key integer, version_name text, number_in_update integer, name text, "
        "prim text, fk_version integer, sql text);"
        "insert into scripts values (501, '3.0', 1, 'first', 'p1', 3, 'select 1 from rdb$database');"
        "insert into scripts values (502, '3.0', 2, 'second', 'p2', 3, 'select 2 from rdb$database');"
        "create table news (field_key integer, name text, report_txt text, make_in_ver text, fk_v integer);"
        "create table tips (field_key integer, note text);";
    char *error = nullptr;
    // sqlite3_exec allocates the error text, so it is printed if present and then released with
    // sqlite3_free.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

TEST_F(MainWindow, FromFileImportsAndShowsTheFilesScriptsOnTheirPage)
{
    // The file goes into the program folder, where the import finds it without a dialog answer
    // being queued.
    writeUpdateFile(folder->file("update.db"));
    window->FormActivate();
    QTest::mouseClick(control<QToolButton>("btnAppend"), Qt::LeftButton);

    // Both scripts from the file are now stored in the database.
    EXPECT_EQ(observer.column("select field_key from bd_scripts order by field_key"), (QVariantList{501, 502}));
    auto *pages = control<QTabWidget>("PageControl1");
    EXPECT_TRUE(pages->isTabVisible(1));
    EXPECT_TRUE(control<QLabel>("pnlSQLtop")->text().startsWith("Скрипты в файле \""));
    EXPECT_TRUE(control<QLabel>("lblStatus")->text().startsWith("СТАТУС: 2 скриптов из файла"));
    EXPECT_TRUE(control<QLabel>("lblStatus2")->text().startsWith("Статус: 0 новостей добавлено"));

    auto *view = control<QTableView>("gridSQLite");
    ASSERT_EQ(view->model()->rowCount(), 2);
    // The last imported row is current, so the memo shows key 502's SQL.
    EXPECT_EQ(view->currentIndex().row(), 1) << "the last row";
    EXPECT_EQ(control<QPlainTextEdit>("DBMemo1")->toPlainText(), "select 2 from rdb$database");
    EXPECT_EQ(view->model()->headerData(4, Qt::Horizontal).toString(), "Описание");
    // The SQL column is hidden in the grid; its text shows only in the memo.
    EXPECT_TRUE(view->isColumnHidden(6)) << "the script text shows in the memo only";

    // Moving to the first row updates the memo to that script's SQL.
    view->setCurrentIndex(view->model()->index(0, 0));
    EXPECT_EQ(control<QPlainTextEdit>("DBMemo1")->toPlainText(), "select 1 from rdb$database");
}

TEST_F(MainWindow, TheFilesScriptsShowInAReadOnlyDataGridThatSortsByItsTitlesAndFeedsTheMemo)
{
    writeUpdateFile(folder->file("update.db"));
    window->show();
    window->FormActivate();
    QTest::mouseClick(control<QToolButton>("btnAppend"), Qt::LeftButton);
    control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    QCoreApplication::processEvents();

    TDataGrid *grid = control<TDataGrid>("gridSQLite");
    ASSERT_NE(grid, nullptr);
    struct Column {
        const char *field;
        const char *title;
        bool visible;
    };
    // Seven columns in file order; every one is visible except sql.
    const Column expected[] = {{"field_key", "Ключ скрипта", true},
                               {"version_name", "Релиз", true},
                               {"number_in_update", "Порядок", true},
                               {"name", "Название", true},
                               {"prim", "Описание", true},
                               {"fk_version", "Ключ релиза", true},
                               {"sql", "SQL", false}};
    ASSERT_EQ(grid->Columns().Count(), int(std::size(expected)));
    for (int i = 0; i < grid->Columns().Count(); ++i) {
        SCOPED_TRACE(expected[i].field);
        EXPECT_EQ(grid->Columns()[i]->FieldName(), expected[i].field);
        EXPECT_EQ(grid->Columns()[i]->Title.Caption(), expected[i].title);
        EXPECT_EQ(grid->Columns()[i]->Visible(), expected[i].visible);
    }
    EXPECT_TRUE(grid->ReadOnly());
    EXPECT_TRUE(grid->AutoSortMarking());
    EXPECT_TRUE(grid->IncrementalSearch());
    EXPECT_TRUE(grid->ShowIndicator());
    EXPECT_TRUE(grid->IndicatorTitleButton());
    // The vertical header numbers rows starting at 1.
    EXPECT_EQ(grid->model()->headerData(0, Qt::Vertical).toInt(), 1) << "rows are numbered";

    TDbDataSet *rows = grid->DataSet();
    ASSERT_NE(rows, nullptr);
    auto names = [rows] {
        QStringList list;
        for (int row = 0; row < rows->RowCount(); ++row)
            list << rows->Value(row, rows->FieldIndex(QStringLiteral("name"))).toString();
        return list;
    };
    auto *memo = control<QPlainTextEdit>("DBMemo1");
    EXPECT_EQ(memo->toPlainText(), "select 2 from rdb$database") << "the import's current script";

    QHeaderView *titles = grid->horizontalHeader();
    const int nameColumn = grid->FindFieldColumn("name")->Index();
    // The centre of the name title, in header viewport coordinates, is where the click lands.
    const QPoint title(titles->sectionViewportPosition(nameColumn) + titles->sectionSize(nameColumn) / 2,
                       titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier, title);
    EXPECT_EQ(names(), QStringList({"first", "second"})) << "ascending";
    // A second click reverses the order and sets the smUp marker.
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier, title);
    EXPECT_EQ(grid->FindFieldColumn("name")->Title.SortMarker(), smUp);
    EXPECT_EQ(names(), QStringList({"second", "first"})) << "descending";
    // Sorting keeps key 502 as the current row, so the memo is unchanged.
    EXPECT_EQ(memo->toPlainText(), "select 2 from rdb$database") << "sorting keeps the current script";

    // After the descending sort, row 1 is "first", so the memo switches to its SQL.
    grid->setCurrentIndex(grid->model()->index(1, nameColumn));
    EXPECT_EQ(rows->FieldByName("name").AsString(), "first");
    EXPECT_EQ(memo->toPlainText(), "select 1 from rdb$database");
    // The data set behind the file grid refuses edits with EDbError.
    EXPECT_THROW(rows->Edit(), EDbError) << "the file's scripts are not edited in the grid";
}

TEST_F(MainWindow, RunMarkedRunsTheMarkedScriptsThroughTheWindowsRunner)
{
    addScript(1, 1, "ok", "n", 0, 0, 1);
    window->FormActivate();
    // The window's own runner uses the data module's database with AutoDDL off.
    EXPECT_EQ(window->qExec.Database(), dm->db);
    EXPECT_FALSE(window->qExec.AutoDDL());
    QTest::mouseClick(control<QToolButton>("btnRunMarked"), Qt::LeftButton);
    // After a successful run the script's mark is cleared, applied is set and no error is
    // recorded.
    EXPECT_EQ(observer.row("select to_run, applied_flag, error_flag from bd_scripts where field_key = 1"),
              (QVariantList{0, 1, 0}));
    // The run log, shown in Memo1, includes the statement that was run.
    EXPECT_TRUE(control<QPlainTextEdit>("Memo1")->toPlainText().contains("select 1"));
}

} // namespace
