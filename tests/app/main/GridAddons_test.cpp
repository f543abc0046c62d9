/*
 * Tests the grid add-on functions on a TDataGrid bound to the data module's scripts data set. They
 * cover loading and saving column visibility in an INI file, sorting the data set by the grid's
 * sort markers, and building, applying, prompting for and clearing per-column filters kept in the
 * column titles. The fixture empties bd_scripts through the observer connection, names the window
 * and grid, and builds the columns from a column-list string. Tests insert rows with addScript
 * before opening the list; rows inserted after opening show only after CloseOpen. Filter prompts
 * go through the seam's scripted dialogs, so a test queues its answer before calling
 * PromptColumnFilter.
 */
#include "AppTestSupport.h"
#include "DmTestSupport.h"

#include "IniFile.h"
#include "TDataGrid.h"
#include "datam.h"
#include "grid_addons.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// One column per line, as field, title, optional width and optional flags separated by bars.
// fk_version has an empty width and the hidden flag, so it is the one column the layout hides,
// which the visibility tests depend on.
const char *const scriptColumns = "to_run | Выполнить? | 73 | keys=0,1\n"
                                  "field_key | Ключ скрипта\n"
                                  "version_name | Релиз | 77\n"
                                  "name | Название | 246\n"
                                  "note | Описание | 226\n"
                                  "fk_version | Ключ релиза | | hidden";

// A window named as the main window, holding a grid named as its scripts grid, on the data
// module's scripts list.
class GridAddons : public apptest::DatabaseSuite {
protected:
    // Runs before each test, so every test starts from an empty scripts table and a freshly
    // declared column list.
    void SetUp() override
    {
        // The delete goes through the observer's own connection, so the data set sees an empty
        // table on its next open.
        observer.exec(QStringLiteral("delete from bd_scripts"));
        // The INI section name is built from these object names, which is why the saved section
        // reads frmmain.gridScripts.
        window.setObjectName(QStringLiteral("frmmain"));
        grid = new TDataGrid(&window);
        grid->setObjectName(QStringLiteral("gridScripts"));
        // fromUtf8 because the titles in the list are Cyrillic text in a UTF-8 literal.
        grid->SetColumnList(QString::fromUtf8(scriptColumns));
        grid->SetDataSet(dm->qScript);
        window.resize(900, 300);
    }

    // Derives fk_version from the version text: "2.0" gives 1 and any other version gives 2, so
    // addScript(3, "2.1", 1, "c") stores fk_version 2. The note is always the fixed text 'n'.
    void addScript(int key, const QString &version, int order, const QString &name)
    {
        observer.exec(QStringLiteral("insert into bd_scripts (field_key, fk_version, version_name, number_in_update, "
                                     "name, note) values (?, ?, ?, ?, ?, 'n')"),
                      {key, version == "2.0" ? 1 : 2, version, order, name});
    }
    void openScripts() { dm->qScript->Open(); }
    QString currentKey() { return dm->qScript->FieldByName(QStringLiteral("field_key")).AsString(); }
    // Walks the data set's rows in their present order, so the result shows the effect of both
    // sorting and filtering.
    QStringList keysShown()
    {
        QStringList keys;
        for (int row = 0; row < dm->qScript->RowCount(); ++row)
            keys << dm->qScript->Value(row, dm->qScript->FieldIndex(QStringLiteral("field_key"))).toString();
        return keys;
    }
    // The field must have a column in the current list, because the found pointer is dereferenced
    // without a check.
    TGridColumn &column(const char *field) { return *grid->FindFieldColumn(QLatin1String(field)); }
    QStringList captions()
    {
        QStringList out;
        for (const auto &c : grid->Columns())
            out << c->Title.Caption();
        return out;
    }

    dmtest::Seam seam;
    dmtest::ConnectedDm connected{*database};
    dmtest::Observer observer{*database};
    apptest::AppFolder folder;
    QWidget window;
    TDataGrid *grid = nullptr;
};

// ---------------------------------------------------------------- grids.ini

TEST_F(GridAddons, WithoutTheFileEveryColumnIsShownAndTheNextSaveWritesThemAllVisible)
{
    // With no file, loading shows every column, including fk_version, which the layout declares
    // hidden.
    LoadGridColumnsVisible(*grid, folder.file("grids.ini"));
    for (const auto &c : grid->Columns())
        EXPECT_TRUE(c->Visible()) << c->FieldName().toStdString();

    // Saving then writes one key per column, in column order, with 1 for each visible column.
    SaveGridColumnsVisible(*grid, folder.file("grids.ini"));
    const TIniFile ini(folder.file("grids.ini"));
    EXPECT_EQ(ini.ReadSections(), QStringList{"frmmain.gridScripts"});
    EXPECT_EQ(ini.ReadSection("frmmain.gridScripts"),
              (QStringList{"to_run", "field_key", "version_name", "name", "note", "fk_version"}));
    EXPECT_EQ(ini.ReadString("frmmain.gridScripts", "fk_version", ""), "1");
}

TEST_F(GridAddons, AMissingSectionShowsEveryColumnAndSavingKeepsTheOtherSections)
{
    // CRLF line endings and a comment line; the check below needs these exact bytes to stay at the
    // start, so saving must keep the other sections as they are.
    folder.write("grids.ini", "; kept\r\n[frmother.gridX]\r\nname=0\r\n");
    LoadGridColumnsVisible(*grid, folder.file("grids.ini"));
    EXPECT_EQ(grid->VisibleColumnCount(), grid->Columns().Count());

    // Only this change should show up as a zero in the new section.
    column("note").SetVisible(false);
    SaveGridColumnsVisible(*grid, folder.file("grids.ini"));
    const QByteArray text = folder.read("grids.ini");
    EXPECT_TRUE(text.startsWith("; kept\r\n[frmother.gridX]\r\nname=0\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("note=0")) << text.toStdString();
}

TEST_F(GridAddons, ValuesReadAsVisibleUnlessTheyAreTheIntegerZero)
{
    // Case by case: "0" and "0x0" both read as the integer zero and hide their columns, while "2",
    // "abc" and the empty value all show theirs.
    folder.write("grids.ini", "[frmmain.gridScripts]\nto_run=0\nfield_key=2\nversion_name=abc\nname=\nnote=0x0\n");
    LoadGridColumnsVisible(*grid, folder.file("grids.ini"));
    EXPECT_FALSE(column("to_run").Visible());
    EXPECT_TRUE(column("field_key").Visible());
    EXPECT_TRUE(column("version_name").Visible());
    EXPECT_TRUE(column("name").Visible());
    EXPECT_FALSE(column("note").Visible());
    EXPECT_TRUE(column("fk_version").Visible()) << "a missing key shows the column the layout hides";
}

TEST_F(GridAddons, AFileHidingEveryColumnLeavesNoColumnVisible)
{
    // The section name is in upper case, so every column hiding shows that the section lookup
    // ignores letter case.
    QByteArray text = "[FRMMAIN.GRIDSCRIPTS]\n";
    for (const char *field : {"to_run", "field_key", "version_name", "name", "note", "fk_version"})
        text += QByteArray(field) + "=0\n";
    folder.write("grids.ini", text);
    LoadGridColumnsVisible(*grid, folder.file("grids.ini"));
    EXPECT_EQ(grid->VisibleColumnCount(), 0);
}

TEST_F(GridAddons, TwoColumnsOfOneFieldShareOneKeyAndTheLaterOneIsSaved)
{
    // Two columns share the field name and only the later one is hidden. Both are saved under the
    // one key "name", and the later value, 0, is what ends up in the file.
    grid->SetColumnList(QStringLiteral("name | Первое\nnote | Описание\nname | Второе | | hidden"));
    SaveGridColumnsVisible(*grid, folder.file("grids.ini"));
    EXPECT_EQ(TIniFile(folder.file("grids.ini")).ReadString("frmmain.gridScripts", "name", ""), "0");

    // The later column is shown again first, so any hiding after the load comes from the file.
    grid->Columns()[2]->SetVisible(true);
    // The single key now drives both columns, so the first column, visible until now, is hidden as
    // well.
    LoadGridColumnsVisible(*grid, folder.file("grids.ini"));
    EXPECT_FALSE(grid->Columns()[0]->Visible());
    EXPECT_FALSE(grid->Columns()[2]->Visible());
}

TEST_F(GridAddons, SavingWritesEachValueToTheFileAtOnceAndAnUnwritableFileRaises)
{
    column("version_name").SetVisible(false);
    // Checking the raw bytes right after the call shows the value was written to disk before the
    // function returned.
    SaveGridColumnsVisible(*grid, folder.file("grids.ini"));
    // Read as bytes, not through an INI object: the values must be on disk.
    EXPECT_TRUE(folder.read("grids.ini").contains("version_name=0"));

    // The directory does not exist, so the file cannot be created and the save must throw rather
    // than fail quietly.
    EXPECT_THROW(SaveGridColumnsVisible(*grid, folder.file("no_such_folder/grids.ini")), std::runtime_error);
}

// ---------------------------------------------------------------- sorting

TEST_F(GridAddons, SortingWithoutMarkersKeepsTheOrderAndTheRowNumber)
{
    // With no markers, the list keeps the order the data set was opened in, which the expectation
    // pins as 2, 1, 3.
    addScript(1, "2.0", 2, "b");
    addScript(2, "2.0", 1, "a");
    addScript(3, "2.1", 1, "c");
    openScripts();
    // RecNo counts from 1, so 2 is the second row; sorting with no markers must leave it there.
    dm->qScript->SetRecNo(2);
    SortDataSetByGrid(grid, dm->qScript, QString());
    EXPECT_EQ(keysShown(), (QStringList{"2", "1", "3"}));
    EXPECT_EQ(dm->qScript->RecNo(), 2);
}

TEST_F(GridAddons, SortingByMarkersKeepsTheRowNumberWithoutAKeyAndTheRecordWithOne)
{
    addScript(1, "2.0", 2, "b");
    addScript(2, "2.0", 1, "a");
    addScript(3, "2.1", 1, "c");
    openScripts();
    // Version descending puts key 3 (2.1) first, then name ascending orders the 2.0 rows a (key 2)
    // before b (key 1), giving 3, 2, 1.
    column("version_name").Title.SetSortMarker(smUp); // descending
    column("name").Title.SetSortMarker(smDown);       // then ascending

    dm->qScript->SetRecNo(1); // key 2
    // With an empty key-field argument, the row number stays at 1, so the current record becomes
    // key 3, the new first row.
    SortDataSetByGrid(grid, dm->qScript, QString());
    EXPECT_EQ(keysShown(), (QStringList{"3", "2", "1"}));
    EXPECT_EQ(dm->qScript->RecNo(), 1);
    EXPECT_EQ(currentKey(), "3");

    // CloseOpen returns to the server's order with the markers still set; naming field_key lets
    // the sort find key 2 again after reordering.
    dm->qScript->CloseOpen();
    dm->qScript->SetRecNo(1); // key 2 again, in the server's order
    SortDataSetByGrid(grid, dm->qScript, QStringLiteral("field_key"));
    EXPECT_EQ(currentKey(), "2");
}

TEST_F(GridAddons, SortingAnEmptyListByKeyOrSomethingElseThanAGridChangesNothing)
{
    openScripts();
    // On an empty list, sorting by a key field must neither throw nor move RecNo off 0.
    EXPECT_NO_THROW(SortDataSetByGrid(grid, dm->qScript, QStringLiteral("field_key")));
    EXPECT_EQ(dm->qScript->RecNo(), 0);

    addScript(1, "2.0", 2, "a");
    addScript(2, "2.0", 1, "b");
    dm->qScript->CloseOpen();
    column("name").Title.SetSortMarker(smDown);
    QObject notAGrid;
    // A plain QObject is not a grid, so the marker on name is ignored: the order stays the
    // server's and no sort fields are recorded.
    SortDataSetByGrid(&notAGrid, dm->qScript, QString());
    EXPECT_EQ(keysShown(), (QStringList{"2", "1"}));
    EXPECT_EQ(dm->qScript->SortedFields(), "");
}

// ---------------------------------------------------------------- column filters

TEST_F(GridAddons, FilterTitlesGiveOneQuotedTermPerColumnInColumnOrder)
{
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, const char *>> titles; // field, title
        const char *filter;
    };
    // Each title holds "caption = value", and only the text after the equals sign becomes the
    // quoted value. Terms follow the column order and are joined with "and"; for example,
    // "Название = it's" gives name = 'it''s'.
    const Case cases[] = {
        {"two columns, in the grid's order whatever order they were set in",
         {{"name", "Название = abc"}, {"version_name", "Релиз = 2.1"}},
         "version_name = '2.1' and name = 'abc'"},
        {"an apostrophe in the value is doubled", {{"name", "Название = it's"}}, "name = 'it''s'"},
        {"a title ending in the equals sign filters on the empty text", {{"name", "Название = "}}, "name = ''"},
        {"a hidden column keeps its term", {{"fk_version", "Ключ релиза = 7"}}, "fk_version = '7'"},
        {"no filtered column gives the empty filter", {}, ""},
    };
    openScripts();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The column list is rebuilt for each case, so titles set by an earlier case do not leak
        // into the next.
        grid->SetColumnList(QString::fromUtf8(scriptColumns));
        for (const auto &[field, title] : c.titles)
            column(field).Title.SetCaption(QString::fromUtf8(title));
        ApplyGridColumnFilters(*grid);
        EXPECT_EQ(dm->qScript->Filter(), QString::fromUtf8(c.filter));
        // The data set stays filtered even when the filter text is empty, as the last case shows.
        EXPECT_TRUE(dm->qScript->Filtered());
    }
    // Valid filters must not raise any dialog.
    EXPECT_TRUE(seam.dialogs.Calls().empty());
}

TEST_F(GridAddons, FilteredListShowsOnlyTheMatchingScripts)
{
    // Both rows named it's differ only in release, so the result also shows that the doubled
    // apostrophe matches the stored single one.
    addScript(1, "2.0", 1, "it's");
    addScript(2, "2.1", 1, "it's");
    addScript(3, "2.1", 2, "other");
    openScripts();
    column("version_name").Title.SetCaption("Релиз = 2.1");
    column("name").Title.SetCaption("Название = it's");
    ApplyGridColumnFilters(*grid);
    EXPECT_EQ(keysShown(), QStringList{"2"});
}

TEST_F(GridAddons, ARejectedFilterIsToldOnceAndEveryColumnFilterIsRemoved)
{
    addScript(1, "2.0", 1, "a");
    addScript(2, "2.1", 1, "b");
    openScripts();
    // The added column, at index 6, names a field the data set does not have, so its term makes
    // the filter invalid.
    grid->SetColumnList(QString::fromUtf8(scriptColumns) + "\nno_such_field | Чужое");
    column("version_name").Title.SetCaption("Релиз = 2.1");
    grid->Columns()[6]->Title.SetCaption("Чужое = x");
    column("name").Title.SetCaption("Название = b"); // stands before the rejected column

    // The rejected filter brings a single message. Every filter is then removed from the titles,
    // name's included, the filter text is emptied while Filtered stays on, and so every row shows.
    ApplyGridColumnFilters(*grid);
    EXPECT_EQ(seam.dialogs.Texts(TScriptedDialogs::ckMessage), QStringList{"Неверное значение для фильтра!"});
    EXPECT_EQ(captions(),
              (QStringList{"Выполнить?", "Ключ скрипта", "Релиз", "Название", "Описание", "Ключ релиза", "Чужое"}));
    EXPECT_EQ(dm->qScript->Filter(), "");
    EXPECT_TRUE(dm->qScript->Filtered());
    EXPECT_EQ(keysShown(), (QStringList{"1", "2"}));
}

TEST_F(GridAddons, ClearingAFilterTitleCutsTheBlankBeforeTheEqualsSignAndTheRest)
{
    struct Case {
        const char *title;
        const char *after;
    };
    // The title is cut at the first equals sign, together with the blank before it if there is
    // one. A title with no equals sign stays as it is; "= x" becomes empty, and "a = b = c" keeps
    // only "a".
    const Case cases[] = {{"Название = abc", "Название"},
                          {"Название", "Название"},
                          {"Название = ", "Название"},
                          {"= x", ""},
                          {"a = b = c", "a"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        column("name").Title.SetCaption(QString::fromUtf8(c.title));
        ClearColumnFilterCaption(*grid, column("name").Index());
        EXPECT_EQ(column("name").Title.Caption(), QString::fromUtf8(c.after));
    }
}

// The current row is key 2 (beta) and the selected column is name. The prompt offers the current
// cell's text, is titled "Фильтр по" plus the column title, and puts the answer into the title and
// the filter.
TEST_F(GridAddons, F2ProposesTheCurrentCellAndOkPutsTheValueIntoTheTitle)
{
    addScript(1, "2.0", 1, "alpha");
    addScript(2, "2.1", 1, "beta");
    openScripts();
    dm->qScript->SetRecNo(2);
    grid->SetSelectedIndex(column("name").Index());

    seam.dialogs.AnswerInput(QStringLiteral("alpha"));
    PromptColumnFilter(*grid);
    ASSERT_EQ(seam.dialogs.Calls().size(), 1u);
    const auto &ask = seam.dialogs.Calls()[0];
    EXPECT_EQ(ask.caption, "Фильтр по Название");
    EXPECT_EQ(ask.text, "Введите значение:");
    EXPECT_EQ(ask.value, "beta");
    EXPECT_EQ(column("name").Title.Caption(), "Название = alpha");
    EXPECT_EQ(dm->qScript->Filter(), "name = 'alpha'");
    EXPECT_EQ(keysShown(), QStringList{"1"});

    // Again on the filtered column: the proposal is the cell, not the old filter value.
    seam.dialogs.ClearCalls();
    grid->SetSelectedIndex(column("name").Index());
    // An empty answer is not a cancel: the title ends in "= " and the filter asks for an empty
    // name, which matches no row.
    seam.dialogs.AnswerInput(QString());
    PromptColumnFilter(*grid);
    // After the first filter only key 1 is left, so the current cell, and therefore the proposal,
    // is alpha.
    EXPECT_EQ(seam.dialogs.Calls()[0].value, "alpha");
    EXPECT_EQ(seam.dialogs.Calls()[0].caption, "Фильтр по Название");
    EXPECT_EQ(column("name").Title.Caption(), "Название = ");
    EXPECT_EQ(dm->qScript->Filter(), "name = ''");
    EXPECT_TRUE(keysShown().isEmpty());
}

TEST_F(GridAddons, CancellingF2RemovesThatColumnsFilterAndAppliesTheOthersAgain)
{
    addScript(1, "2.0", 1, "alpha");
    addScript(2, "2.1", 1, "alpha");
    addScript(3, "2.1", 2, "beta");
    openScripts();
    column("version_name").Title.SetCaption("Релиз = 2.1");
    column("name").Title.SetCaption("Название = alpha");
    ApplyGridColumnFilters(*grid);
    ASSERT_EQ(keysShown(), QStringList{"2"});

    grid->SetSelectedIndex(column("name").Index());
    // std::nullopt answers as a cancel: only this column's filter is removed, the version filter
    // is applied again, and keys 2 and 3 come back.
    seam.dialogs.AnswerInput(std::nullopt);
    PromptColumnFilter(*grid);
    EXPECT_EQ(column("name").Title.Caption(), "Название");
    EXPECT_EQ(column("version_name").Title.Caption(), "Релиз = 2.1");
    EXPECT_EQ(dm->qScript->Filter(), "version_name = '2.1'");
    EXPECT_EQ(keysShown(), (QStringList{"2", "3"}));
}

TEST_F(GridAddons, F2FiltersTheCurrentColumnAlsoWhenAHiddenColumnStandsBeforeIt)
{
    addScript(1, "2.0", 1, "alpha");
    openScripts();
    // A hidden column before the selected one must not shift which column the prompt filters.
    column("field_key").SetVisible(false);
    grid->SetSelectedIndex(column("version_name").Index());
    seam.dialogs.AnswerInput(QStringLiteral("2.0"));
    PromptColumnFilter(*grid);
    EXPECT_EQ(column("version_name").Title.Caption(), "Релиз = 2.0");
    EXPECT_EQ(dm->qScript->Filter(), "version_name = '2.0'");
}

} // namespace

TEST_F(GridAddons, F2OnATimestampColumnProposesTheTextItThenMatches)
{
    // Only a name column and two timestamp columns, so the selected index in the loop is always a
    // timestamp column.
    grid->SetColumnList(QStringLiteral("name | Название | 246\ntime_add | Добавлен | 109\ntime_run | Запущен | 103"));
    addScript(1, "2.0", 1, "alpha");
    addScript(2, "2.1", 1, "beta");
    // The fractional seconds on key 2 are dropped in the shown text, which the last check pins
    // down.
    observer.exec(QStringLiteral("update bd_scripts set time_add = '2024-03-05 14:07:09.1234', "
                                 "time_run = '2024-03-06 08:00:00' where field_key = 2"));
    // Key 1's time_add differs by one second and its time_run is left empty, so a filter on key
    // 2's shown text matches key 2 alone.
    observer.exec(QStringLiteral("update bd_scripts set time_add = '2024-03-05 14:07:10' where field_key = 1"));
    openScripts();
    for (const char *field : {"time_add", "time_run"}) {
        SCOPED_TRACE(field);
        seam.dialogs.ClearCalls();
        // The list is full again here, because the cancel at the end of each pass removes that
        // pass's filter; locating key 2 makes its cell the proposal.
        dm->qScript->Locate(QStringLiteral("field_key"), 2);
        grid->SetSelectedIndex(column(field).Index());
        const QString shown = dm->qScript->FieldByName(QLatin1String(field)).AsString();
        // The answer is the shown text itself, so the match succeeds only if the filter compares
        // against the text as displayed, not the stored value.
        seam.dialogs.AnswerInput(shown);
        PromptColumnFilter(*grid);
        ASSERT_EQ(seam.dialogs.Calls().size(), 1u);
        EXPECT_EQ(seam.dialogs.Calls()[0].value, shown) << "the proposal is the text the grid shows";
        EXPECT_EQ(keysShown(), QStringList{"2"});
        // Cancelling removes this column's filter, so the next field starts from the whole list.
        seam.dialogs.AnswerInput(std::nullopt);
        PromptColumnFilter(*grid);
    }
    // The shown text is day.month.year with whole seconds; the .1234 fraction is gone.
    EXPECT_EQ(dm->qScript->FieldByName(QStringLiteral("time_add")).AsString(), "05.03.2024 14:07:09");
}
