// Report datasets built from stored print forms, and the check query, against a fresh database.
#include "ReportDataSets.h"

#include "AppTestSupport.h"
#include "DmTestSupport.h"
#include "TDbDataSet.h"
#include "TDbTransaction.h"
#include "TReport.h"
#include "TReportDataSet.h"
#include "datam.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads the whole file. A file that will not open is recorded as a non-fatal failure naming it.
// readAll on the unopened file then gives empty bytes, so the caller's comparison fails and the
// test goes on.
QByteArray fileBytes(const QString &name)
{
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// One master band per dataset, each printing the field given.
QString templateXml(const std::vector<std::pair<QString, QString>> &dataSetFields)
{
    TReportTemplate t;
    for (const auto &[dataSet, field] : dataSetFields) {
        TReportBand band;
        band.kind = TBandKind::MasterData;
        band.dataSet = dataSet;
        // The text prints its field through an expression built from the pair, e.g. {"data4print",
        // "NAME"} gives [data4print."NAME"].
        band.objects.push_back(reportText(QRectF(0, 0, 80, 6), QStringLiteral("[%1.\"%2\"]").arg(dataSet, field)));
        t.bands.push_back(band);
    }
    // The template's XML bytes are read as UTF-8 into the string that the form's report column
    // holds.
    return QString::fromUtf8(t.toXml());
}

QStringList preparedTexts(const TReport &report)
{
    // Walks the prepared pages in order, and each page's objects in order, so a test can compare
    // the whole printed output as one list.
    QStringList texts;
    for (const TPreparedPage &page : report.PreparedReport().pages)
        for (const TPreparedObject &item : page.objects)
            texts << item.text;
    return texts;
}

} // namespace

// Every test starts with an empty form table, its own temporary folder in temp_path and cleared
// global parameters. It also gets two datasets bound to dm's database: qsmart picks one stored
// form by key, as the catalogue's list would, and qcheck is the one that check_error runs the
// form's check query in.
class ReportDataSetsSuite : public apptest::DatabaseSuite {
protected:
    ReportDataSetsSuite()
    {
        // Forms left by an earlier test would clash with the keys each test inserts, counting from
        // 1.
        observer.exec(QStringLiteral("delete from bd_smart_print"));
        // The trailing slash matters because the build names its files by plain concatenation,
        // e.g. temp_path + "sql.tmp".
        temp_path = tempDir.path() + '/';
        // These globals are the catalogue's parameter values that the build substitutes into the
        // queries; a value left from an earlier test would change the expected query texts.
        par.clear();
        doppar1.clear();
        doppar2.clear();
        doppar3.clear();
        doppar4.clear();
        doppar5.clear();
        // qsmart reads through dm's select transaction; openForm fills its one parameter before
        // each open.
        qsmart.SetDatabase(dm->db);
        qsmart.SetTransaction(dm->SelectTrans);
        qsmart.SetSelectSQL({QStringLiteral("select * from bd_smart_print where field_key = :field_key")});
        qcheck.SetDatabase(dm->db);
        qcheck.SetTransaction(dm->SelectTrans);
        qcheck.SetUpdateTransaction(dm->WriteTrans);
    }
    ~ReportDataSetsSuite() override
    {
        // Built datasets must go while dm is still connected.
        smartprint_datasets().Release();
        // The editor tests' own lists are released for the same reason.
        editorLists.Release();
    }

    // A stored print form's columns. A QVariant member left default stands for a missing value,
    // which the check cases with no check query rely on.
    struct Form {
        int key;
        int rezhim;
        QString sql;
        QString report;
        QVariant sqlCheck;
        QVariant checkValue;
        QVariant errorMsg;
    };
    void addForm(const Form &f)
    {
        // The name is always "Форма <key>", which the prepared texts below expect, e.g. "Форма 1";
        // the SQL column is a quoted identifier and must be written with its quotes.
        observer.exec(QStringLiteral("insert into bd_smart_print (field_key, name, rezhim, \"SQL\", report, sql_check, "
                                     "check_value_where_error, error_msg) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                      {f.key, QStringLiteral("Форма %1").arg(f.key), f.rezhim, f.sql, f.report, f.sqlCheck,
                       f.checkValue, f.errorMsg});
    }
    // Positions qsmart on the stored form, as the catalogue's list does.
    void openForm(int key)
    {
        // Closing first makes the next Open run the select again with the new key.
        qsmart.Close();
        qsmart.ParamByName(QStringLiteral("field_key")).SetAsInteger(key);
        qsmart.Open();
        // Exactly one row means the key was inserted; a failed assertion returns from openForm
        // only, not from the test.
        ASSERT_EQ(qsmart.RecordCount(), 1);
    }
    static QStringList names(TReport &report)
    {
        QStringList list;
        // The names are those of the datasets the report has enabled, in the order they were
        // added.
        for (TReportDataSet *r : report.EnabledDataSets().Items())
            list << r->UserName();
        return list;
    }
    // The lines are joined with newlines so a substring check can find what the build substituted
    // anywhere in the select.
    static QString queryText(TDbDataSet *q) { return q->SelectSQL().join('\n'); }

    QTemporaryDir tempDir;
    dmtest::Seam seam;
    // Members are built in declaration order and destroyed in reverse, so qsmart, qcheck, Report1
    // and editorLists go before the connection to the suite's database does.
    dmtest::ConnectedDm connected{*database};
    dmtest::Observer observer{*database};
    TDbDataSet qsmart;
    TDbDataSet qcheck;
    TReport Report1;
    TReportDataSets editorLists;
};

TEST_F(ReportDataSetsSuite, CatalogueBuildWritesTheTemporaryFilesAndNamesOneDatasetPerQuery)
{
    // Three pieces, split at the --$DATASET2 marker lines; :print_param takes par and :print_par1
    // takes doppar1.
    const QString sql = QStringLiteral("select name from bd_smart_print where field_key in :print_param\r\n"
                                       "--$DATASET2\r\n"
                                       "select rezhim from bd_smart_print where field_key = :print_par1\r\n"
                                       "--$DATASET2\r\n"
                                       "select count(*) as n from bd_smart_print");
    // The build names the first dataset data4print and each later one data4print_<n>, with n
    // counting from 2.
    const QString report = templateXml({{"data4print", "NAME"}, {"data4print_2", "REZHIM"}, {"data4print_3", "N"}});
    addForm({1, 2, sql, report, {}, {}, {}});
    // A second form makes the first piece's in-list return two names.
    addForm({2, 5, "select 1 from rdb$database", {}, {}, {}, {}});
    par = QStringLiteral("1,2");
    doppar1 = QStringLiteral("2");
    openForm(1);

    SetupCatalogueDataSets(qsmart, Report1);

    EXPECT_FALSE(Report1.EngineOptions.UseGlobalDataSetList);
    // The SQL text is written as it is stored, as UTF-8 bytes, with its CR LF line ends and
    // markers included.
    EXPECT_EQ(fileBytes(temp_path + "sql.tmp"), sql.toUtf8());
    EXPECT_EQ(fileBytes(temp_path + "report.tmp"), report.toUtf8());
    EXPECT_EQ(names(Report1), QStringList({"data4print", "data4print_2", "data4print_3"}));
    const TReportDataSets &lists = smartprint_datasets();
    ASSERT_EQ(lists.Count(), 3);
    // par "1,2" reaches the text wrapped in brackets, "field_key in (1,2)", and doppar1 "2"
    // reaches it as a bare value.
    EXPECT_TRUE(queryText(lists.ds(0)).contains("field_key in (1,2)"));
    EXPECT_TRUE(queryText(lists.ds(1)).contains("field_key = 2"));
    EXPECT_TRUE(queryText(lists.ds(2)).contains("from bd_smart_print"));
    // Each query was committed closed after it opened; the report engine opens it again.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(lists.ds(i)->Active()) << i;
    // The build also commits the transaction the queries opened in.
    EXPECT_FALSE(dm->smartprint_tr->Active());

    Report1.LoadFromFile(temp_path + "report.tmp");
    ASSERT_TRUE(Report1.PrepareReport());
    // Traced: the first band prints both forms' names, the second prints the REZHIM of form 2,
    // which is 5, and the third prints the count of the two forms, 2.
    EXPECT_EQ(preparedTexts(Report1), QStringList({"Форма 1", "Форма 2", "5", "2"}));
    // Preparing the report opens the queries again in smartprint_tr and leaves that transaction
    // running.
    EXPECT_TRUE(dm->smartprint_tr->Active());
}

TEST_F(ReportDataSetsSuite, RepeatedCatalogueBuildsReleaseThePreviousDatasetsAndCommitTheReportsReads)
{
    addForm({1,
             2,
             "select name from bd_smart_print where field_key = :print_param",
             templateXml({{"data4print", "NAME"}}),
             {},
             {},
             {}});
    openForm(1);
    par = QStringLiteral("1");
    SetupCatalogueDataSets(qsmart, Report1);
    // A QPointer turns null once its object is deleted, which is how the release is seen.
    QPointer<TDbDataSet> firstQuery = smartprint_datasets().ds(0);
    QPointer<TReportDataSet> firstReport = smartprint_datasets().rep(0);
    Report1.LoadFromFile(temp_path + "report.tmp");
    ASSERT_TRUE(Report1.PrepareReport());
    ASSERT_TRUE(firstQuery->Active());
    ASSERT_TRUE(dm->smartprint_tr->Active());

    // The new name is committed on the observer's own connection while the old report's reads are
    // still open.
    observer.exec(QStringLiteral("update bd_smart_print set name = 'Новое имя' where field_key = 1"));
    // The second build releases both old objects and commits the open reads; the rebuilt report
    // below then reads the committed name.
    SetupCatalogueDataSets(qsmart, Report1);

    EXPECT_TRUE(firstQuery.isNull());
    EXPECT_TRUE(firstReport.isNull());
    EXPECT_EQ(names(Report1), QStringList({"data4print"}));
    EXPECT_FALSE(dm->smartprint_tr->Active());
    Report1.LoadFromFile(temp_path + "report.tmp");
    ASSERT_TRUE(Report1.PrepareReport());
    EXPECT_EQ(preparedTexts(Report1), QStringList({"Новое имя"}));
}

TEST_F(ReportDataSetsSuite, CatalogueBuildOfATextThatBeginsWithTheMarkerRegistersAnUnopenedFirstDataset)
{
    // Split at the marker, this text gives four pieces: an empty one, the name select, another
    // empty one between the two adjacent markers, and the constant select.
    addForm({1,
             2,
             "--$DATASET2select name from bd_smart_print\r\n--$DATASET2--$DATASET2select 1 as one from rdb$database",
             {},
             {},
             {},
             {}});
    openForm(1);
    // The transaction starts inactive, so nothing left from an earlier test has opened the
    // queries.
    ASSERT_FALSE(dm->smartprint_tr->Active());

    SetupCatalogueDataSets(qsmart, Report1);

    EXPECT_EQ(names(Report1), QStringList({"data4print", "data4print_2", "data4print_3", "data4print_4"}));
    // Both empty pieces are registered as datasets but never prepared, and the build raises no
    // error for them.
    EXPECT_FALSE(smartprint_datasets().ds(0)->Prepared());
    EXPECT_FALSE(smartprint_datasets().ds(2)->Prepared());
}

TEST_F(ReportDataSetsSuite, AQueryTheServerRefusesEndsTheBuildAndIsReleasedByTheNext)
{
    // The first piece opens; the second names a column and a table that do not exist.
    addForm({1, 2, "select 1 from rdb$database\r\n--$DATASET2\r\nselect nonsense from nowhere", {}, {}, {}, {}});
    addForm({2, 2, "select 1 as one from rdb$database", {}, {}, {}, {}});
    openForm(1);
    EXPECT_THROW(SetupCatalogueDataSets(qsmart, Report1), EDbError);
    // The refused query is already in the list when the error ends the build, but the report
    // gained only the dataset that opened.
    ASSERT_EQ(smartprint_datasets().Count(), 2);
    EXPECT_EQ(names(Report1), QStringList({"data4print"}));

    openForm(2);
    SetupCatalogueDataSets(qsmart, Report1);
    // The next build releases both and keeps only its own single query.
    EXPECT_EQ(smartprint_datasets().Count(), 1);
    EXPECT_EQ(names(Report1), QStringList({"data4print"}));
}

TEST_F(ReportDataSetsSuite, AnEmptySqlTextGivesAQueryOfWhiteSpaceThatTheServerRefuses)
{
    // With no SQL at all, the build still writes both temporary files, empty, before the query it
    // makes fails on the server.
    addForm({1, 2, {}, {}, {}, {}, {}});
    openForm(1);
    EXPECT_THROW(SetupCatalogueDataSets(qsmart, Report1), EDbError);
    EXPECT_EQ(fileBytes(temp_path + "sql.tmp"), QByteArray());
    EXPECT_EQ(fileBytes(temp_path + "report.tmp"), QByteArray());
}

TEST_F(ReportDataSetsSuite, ATemporaryFolderThatCannotBeWrittenEndsTheBuild)
{
    addForm({1, 2, "select 1 from rdb$database", {}, {}, {}, {}});
    openForm(1);
    // The folder does not exist, so writing the files fails before any dataset is made and the
    // list stays empty.
    temp_path = tempDir.path() + "/missing/";
    EXPECT_THROW(SetupCatalogueDataSets(qsmart, Report1), EReportDataSetsError);
    EXPECT_EQ(smartprint_datasets().Count(), 0);
}

TEST_F(ReportDataSetsSuite, EditorBuildSubstitutesItsOwnValuesAndKeepsTheQueriesOpen)
{
    // The editor's build puts 1 for :schet_fact and today's date, as dd.MM.yyyy, for
    // :schet_date_fact, inside the quotes the text already has.
    addForm({1,
             2,
             "select name, :schet_fact as f, ':schet_date_fact' as d from bd_smart_print where field_key = :print_param"
             "\r\n--$DATASET2\r\nselect rezhim from bd_smart_print where field_key = :print_par2",
             templateXml({{"data4print", "D"}}),
             {},
             {},
             {}});
    openForm(1);
    par = QStringLiteral("999"); // the catalogue's values do not reach the editor's build
    Report1.EngineOptions.UseGlobalDataSetList = false;

    // The values are the editor's own: "1" for :print_param, then the extras in order, so
    // :print_par2 takes "1" and picks form 1, whose rezhim is 2.
    SetupEditorDataSets(qsmart, Report1, editorLists, {"1", {"", "1"}});

    ASSERT_EQ(editorLists.Count(), 2);
    EXPECT_EQ(names(Report1), QStringList({"data4print", "data4print_2"}));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(editorLists.ds(i)->Active()) << i;
    // Unlike the catalogue build, this one leaves every query open and the transaction running.
    EXPECT_TRUE(dm->smartprint_tr->Active());
    TDbDataSet &q = *editorLists.ds(0);
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName("NAME").AsString(), "Форма 1");
    EXPECT_EQ(q.FieldByName("F").AsInteger(), 1);
    EXPECT_EQ(q.FieldByName("D").AsString(), QDate::currentDate().toString("dd.MM.yyyy"));
    EXPECT_EQ(editorLists.ds(1)->FieldByName("REZHIM").AsInteger(), 2);
    // Nothing but the editor's own lists: the catalogue's stay as they were.
    EXPECT_EQ(smartprint_datasets().Count(), 0);
}

TEST_F(ReportDataSetsSuite, EditorBuildOfModeSevenBindsPrintParamInsteadOfReplacingText)
{
    // Mode 7 keeps :print_param as a bound parameter. :print_par1 is not bound even though an
    // extra value "5" is given, so it stays null and the is-null test lets form 1's row through.
    addForm({1,
             7,
             "select name from bd_smart_print where field_key = :print_param and cast(:print_par1 as integer) is null",
             {},
             {},
             {},
             {}});
    addForm({2,
             7,
             "select name from bd_smart_print where field_key = :print_param\r\n--$DATASET2\r\n"
             "select cast(:schet_fact as integer) as f from rdb$database",
             {},
             {},
             {},
             {}});
    openForm(1);
    SetupEditorDataSets(qsmart, Report1, editorLists, {"1", {"5"}});
    ASSERT_EQ(editorLists.Count(), 1);
    TDbDataSet &q = *editorLists.ds(0);
    EXPECT_TRUE(queryText(&q).contains(":print_param"));
    EXPECT_EQ(q.ParamByName("print_param").AsString(), "1");
    EXPECT_TRUE(q.ParamByName("print_par1").IsNull());
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName("NAME").AsString(), "Форма 1");

    // A piece without the parameter runs as it stands.
    openForm(2);
    // Form 2 is also mode 7. Its first piece binds :print_param to "2"; its second keeps
    // :schet_fact as a parameter nothing sets, so its one field is null.
    SetupEditorDataSets(qsmart, Report1, editorLists, {"2", {}});
    ASSERT_EQ(editorLists.Count(), 2);
    EXPECT_EQ(editorLists.ds(0)->FieldByName("NAME").AsString(), "Форма 2");
    EXPECT_TRUE(queryText(editorLists.ds(1)).contains(":schet_fact"));
    EXPECT_TRUE(editorLists.ds(1)->Fields(0).IsNull());
}

TEST_F(ReportDataSetsSuite, CheckQueryBlocksWithTheFormsMessageOnlyOnItsValue)
{
    struct Case {
        const char *name;
        QVariant sqlCheck;
        QVariant checkValue;
        QVariant errorMsg;
        bool expected;
        QStringList messages;
    };
    const QString blocked = QStringLiteral("Документ не проведён");
    // check_error returns true to let printing go on and false to block, and on a block it shows
    // the form's error_msg as a message. Only the first column of the check query's first row is
    // compared with check_value_where_error.
    const Case cases[] = {
        {"no check query lets printing go on", {}, 1, blocked, true, {}},
        {"a check query with no row lets printing go on",
         "select 1 from rdb$database where 1 = 0",
         1,
         blocked,
         true,
         {}},
        {"the blocking value shows the message and blocks", "select 1 from rdb$database", 1, blocked, false, {blocked}},
        {"another value lets printing go on", "select 0, 1 from rdb$database", 1, blocked, true, {}},
        {"numbers compare as numbers", "select 1.0 from rdb$database", 1, blocked, false, {blocked}},
        {"a null value blocks when the blocking value is null",
         "select null from rdb$database",
         {},
         blocked,
         false,
         {blocked}},
        {"a null value does not block a number", "select null from rdb$database", 0, blocked, true, {}},
        {"a number does not block a null blocking value", "select 0 from rdb$database", {}, blocked, true, {}},
        {"an empty message is shown empty and still blocks", "select 1 from rdb$database", 1, {}, false, {""}},
        {"the check query takes the catalogue's values",
         "select count(*) from bd_smart_print where field_key in :print_param and rezhim = :print_par1",
         2,
         blocked,
         false,
         {blocked}},
    };
    // Keys go up per case, so by the last case forms 1 to 10 exist, all of mode 2. With par "1,2"
    // and doppar1 "2", the last case's count is 2, equal to its blocking value, so it blocks.
    int key = 0;
    par = QStringLiteral("1,2");
    doppar1 = QStringLiteral("2");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++key;
        addForm({key, 2, "select 1 from rdb$database", {}, c.sqlCheck, c.checkValue, c.errorMsg});
        openForm(key);
        // Clearing the recorded calls lets each case see only the messages its own check showed.
        seam.dialogs.ClearCalls();
        EXPECT_EQ(check_error(qsmart, qcheck), c.expected);
        EXPECT_EQ(seam.dialogs.Texts(TScriptedDialogs::ckMessage), c.messages);
        // A check query, when there is one, is left open in qcheck.
        if (c.sqlCheck.isValid()) {
            EXPECT_TRUE(qcheck.Active());
        }
    }
}

TEST_F(ReportDataSetsSuite, ACheckQueryTheServerRefusesIsAnError)
{
    // The check query names a column and a table that do not exist.
    addForm({1, 2, "select 1 from rdb$database", {}, "select nonsense from nowhere", 1, "x"});
    openForm(1);
    EXPECT_THROW(check_error(qsmart, qcheck), EDbError);
    // The server's error propagates as EDbError, and no message is shown.
    EXPECT_TRUE(seam.dialogs.Texts(TScriptedDialogs::ckMessage).isEmpty());
}

TEST_F(ReportDataSetsSuite, EditorBuildTakesTheRowAsEditedBeforeItIsSaved)
{
    addForm({1, 2, "select 1 as one from rdb$database", {}, {}, {}, {}});
    // Cached updates keep the edits below in qsmart's cache, so the build must take the row's
    // edited values rather than the stored ones.
    qsmart.AutoUpdateOptions().UpdateTableName = QStringLiteral("BD_SMART_PRINT");
    qsmart.AutoUpdateOptions().KeyFields = QStringLiteral("FIELD_KEY");
    qsmart.SetCachedUpdates(true);
    openForm(1);
    qsmart.Edit();
    qsmart.FieldByName("rezhim").SetAsInteger(7);
    // The build uses the edited text and mode 7: sql.tmp holds the new text, and :print_param is
    // bound to "1" rather than replaced.
    qsmart.FieldByName("sql").SetAsString("select name from bd_smart_print where field_key = :print_param");

    SetupEditorDataSets(qsmart, Report1, editorLists, {"1", {}});

    EXPECT_EQ(fileBytes(temp_path + "sql.tmp"),
              QByteArray("select name from bd_smart_print where field_key = :print_param"));
    ASSERT_EQ(editorLists.Count(), 1);
    EXPECT_EQ(editorLists.ds(0)->ParamByName("print_param").AsString(), "1");
    EXPECT_EQ(editorLists.ds(0)->FieldByName("NAME").AsString(), "Форма 1");
    qsmart.Cancel();
    // Cancel drops the cache, and the stored row still has mode 2.
    EXPECT_EQ(observer.row("select rezhim from bd_smart_print where field_key = 1").value(0).toInt(), 2);
}
