/*
 * Tests the TDbDataSet record set against a database seeded once per suite with five bd_face rows
 * and an update trigger on bd_firm. The tests cover opening, navigation, generated and custom
 * writes, auto-commit, cached updates, conditions, local sorting and filtering, Locate, defaults
 * for new records, refresh, failed posts and the Qt signals views listen to. Tests that write use
 * keys outside 1 to 5, so the browse tests still find the seeded rows as they expect. The last
 * test needs no database: it drives a dataset filled by OpenRows.
 */
#include "DbTestSupport.h"

#include "TDbDataSet.h"

#include <gtest/gtest.h>

namespace {

// What a view saw of one signal: the arguments, in order.
struct SignalLog {
    QList<int> values;
    void add(int v) { values << v; }
    int count() const { return int(values.size()); }
    // Returns -100 when nothing was recorded, so an expectation on a signal that never came fails
    // instead of reading a missing element.
    int last() const { return values.isEmpty() ? -100 : values.last(); }
};

class DbDataSet : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fresh = new testdb::FreshDatabase();
        QString rows;
        // Index 0 of the name list is never used, and phone is 100 + i % 2. Worked through: key 1
        // is Борис/101, 2 is анна/100, 3 is Вера/101, 4 is Анатолий/100 and 5 is глеб/101; every
        // sort, filter and Locate below depends on this table.
        for (int i = 1; i <= 5; ++i)
            rows += QString("insert into bd_face (field_key, name, phone, email) values (%1, '%2', '%3', null);\n")
                        .arg(i)
                        .arg(QStringList{"", "Борис", "анна", "Вера", "Анатолий", "глеб"}[i])
                        .arg(100 + i % 2);
        // On each bd_firm update the trigger sets sklad to the old value plus one, counting a null
        // old value as 0.
        fresh->exec(rows + "set term ^ ;\n"
                           "create trigger bd_firm_bu for bd_firm before update as\n"
                           "begin new.sklad = coalesce(old.sklad, 0) + 1; end ^\n"
                           "set term ; ^\n");
    }
    static void TearDownTestSuite()
    {
        delete fresh;
        fresh = nullptr;
    }
    // Shared by every test in the suite: created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static testdb::FreshDatabase *fresh;

    // A dataset on bd_face as the persons list has it: generated statements by key.
    static void bindFaces(TDbDataSet &ds, TestConnection &c,
                          const QStringList &select = {"select * from bd_face", "order by field_key"})
    {
        // Unlike the statements suite, no auto-commit is set here; tests that want a commit after
        // Post set it themselves.
        ds.SetDatabase(&c.db);
        ds.SetTransaction(&c.readTr);
        ds.SetUpdateTransaction(&c.writeTr);
        ds.SetSelectSQL(select);
        ds.AutoUpdateOptions().UpdateTableName = "bd_face";
        ds.AutoUpdateOptions().KeyFields = "field_key";
        ds.AutoUpdateOptions().UpdateOnlyModifiedFields = true;
    }
    // Reads through Value(row, field) by visible row index, so it follows the current sort and
    // filter without moving the cursor.
    static QStringList column(TDbDataSet &ds, const QString &field)
    {
        QStringList out;
        const int f = ds.FieldIndex(field);
        for (int r = 0; r < ds.RowCount(); ++r)
            out << ds.Value(r, f).toString();
        return out;
    }
};
testdb::FreshDatabase *DbDataSet::fresh = nullptr;

// AfterOpen runs once the rows are fetched and sees all 5. Field names come back in upper case,
// while lookups by name ignore case. Value(3, ...) reads the fourth row (key 4) while the cursor
// stays on record 1.
TEST_F(DbDataSet, OpensAllRowsAndReadsThemByIndexWithoutMovingTheCursor)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    bindFaces(ds, c, {"select * from bd_face", "where field_key <= 5", "order by field_key"});
    int afterOpen = 0;
    ds.AfterOpen = [&](TDbDataSet &d) { afterOpen += d.RecordCount(); };
    ds.Open();
    EXPECT_EQ(afterOpen, 5);
    ASSERT_EQ(ds.RowCount(), 5);
    EXPECT_EQ(ds.FieldName(0), "FIELD_KEY");
    EXPECT_EQ(ds.Value(3, ds.FieldIndex("name")).toString(), QString::fromUtf8("Анатолий"));
    EXPECT_TRUE(ds.Value(0, ds.FieldIndex("email")).isNull());
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), QString::fromUtf8("Борис"));
}

// The loop leaves the cursor on the last record with Eof set, so RecNo is 5. From record 2, two
// Prior calls try to go past the first record, which sets Bof while RecNo stays at 1.
TEST_F(DbDataSet, NavigationMovesTheCursorAndSetsEofAndBof)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    bindFaces(ds, c, {"select * from bd_face", "where field_key <= 5", "order by field_key"});
    ds.Open();
    QList<int> keys;
    for (ds.First(); !ds.Eof(); ds.Next())
        keys << ds.FieldByName("field_key").AsInteger();
    EXPECT_EQ(keys, (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds.RecNo(), 5);
    ds.SetRecNo(2);
    EXPECT_EQ(ds.FieldByName("field_key").AsInteger(), 2);
    ds.Prior();
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
}

// Row 20's phone is changed by another connection after this dataset read it. Only email is marked
// modified, so the generated update leaves the other user's phone alone.
TEST_F(DbDataSet, UpdateWritesOnlyTheModifiedFields)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    bindFaces(ds, c);
    ds.SetAutoCommit(true);
    ASSERT_TRUE(c.db.Execute("insert into bd_face (field_key, name, phone) values (20, 'anna', '100')"));
    ds.Open();
    ASSERT_TRUE(ds.Locate("field_key", 20));
    // Another user changes the phone after we read the row.
    TestConnection other(*fresh);
    ASSERT_TRUE(other.db.Execute("update bd_face set phone = 'changed elsewhere' where field_key = 20"));
    ds.Edit();
    ds.FieldByName("email").SetAsString("anna@example.org");
    EXPECT_TRUE(ds.FieldByName("email").Modified());
    EXPECT_FALSE(ds.FieldByName("phone").Modified());
    ds.Post();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(other.db.QueryValues("select phone, email from bd_face where field_key = 20"),
              (QVariantList{"changed elsewhere", "anna@example.org"}));
}

// With UseReturningFields, Post takes back values the server computed. On update the trigger turns
// sklad 5 into 5+1 = 6. For the appended row the update trigger does not fire, so sklad is
// whatever the insert stored.
TEST_F(DbDataSet, ValuesReturnedByTheServerAreTakenBack)
{
    TestConnection c(*fresh);
    ASSERT_TRUE(c.db.Execute("insert into bd_firm (field_key, name, sklad) values (31, 'firm', 5)"));
    TDbDataSet ds;
    ds.SetDatabase(&c.db);
    ds.SetSelectSQL({"select * from bd_firm where field_key > 30"});
    ds.AutoUpdateOptions().UpdateTableName = "BD_FIRM";
    ds.AutoUpdateOptions().KeyFields = "FIELD_KEY";
    ds.AutoUpdateOptions().UpdateOnlyModifiedFields = true;
    ds.AutoUpdateOptions().UseReturningFields = true;
    ds.SetAutoCommit(true);
    ds.Open();
    ds.Edit();
    ds.FieldByName("name").SetAsString("renamed");
    ds.Post();
    EXPECT_EQ(ds.FieldByName("sklad").AsInteger(), 6); // set by the update trigger
    ds.Append();
    ds.FieldByName("field_key").SetAsInteger(32);
    ds.FieldByName("name").SetAsString("new");
    ds.Post();
    EXPECT_EQ(ds.FieldByName("sklad").AsInteger(), 0); // the column's default
}

// The pending bd_firm insert is in writeTr, which the dataset also writes through. The auto-commit
// after Post therefore commits both, as the second connection sees. Delete commits the same way
// and takes the row out of the dataset.
TEST_F(DbDataSet, AutoCommitEndsTheUpdateTransactionAfterPostAndDelete)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    bindFaces(ds, c, {"select * from bd_face where field_key >= 40"});
    ds.SetAutoCommit(true);
    ds.Open();
    // Work pending in the shared update transaction is committed along with the post.
    c.db.QueryValue("insert into bd_firm (field_key, name) values (40, 'pending') returning field_key", 0, &c.writeTr);
    ds.Append();
    ds.FieldByName("field_key").SetAsInteger(40);
    ds.FieldByName("name").SetAsString("Дмитрий");
    ds.Post();
    EXPECT_FALSE(c.writeTr.Active());
    TestConnection other(*fresh);
    EXPECT_EQ(other.db.QueryValueAsStr("select name from bd_face where field_key = 40"), QString::fromUtf8("Дмитрий"));
    EXPECT_EQ(other.db.QueryValueAsStr("select name from bd_firm where field_key = 40"), "pending");
    ds.Delete();
    EXPECT_EQ(ds.RowCount(), 0);
    EXPECT_EQ(other.db.QueryValueAsStr("select name from bd_face where field_key = 40"), "");
}

// With cached updates, Post changes only the local rows. ApplyUpdates writes them in writeTr and
// leaves the commit to the caller. CancelUpdates drops pending changes: an appended row
// disappears, and an edited stored row gets its old values back. An insert followed by an edit of
// key 51 is applied as one row reading "second".
TEST_F(DbDataSet, CachedUpdatesAreWrittenByApplyUpdatesAndDroppedByCancelUpdates)
{
    TestConnection c(*fresh);
    TestConnection other(*fresh);
    TDbDataSet ds;
    bindFaces(ds, c, {"select * from bd_face where field_key between 50 and 59"});
    ds.SetCachedUpdates(true);
    ds.Open();
    ds.Append();
    ds.FieldByName("field_key").SetAsInteger(50);
    ds.FieldByName("name").SetAsString("cached");
    ds.Post();
    EXPECT_TRUE(ds.UpdatesPending());
    EXPECT_EQ(other.db.QueryValue("select count(*) from bd_face where field_key = 50", 0).toInt(), 0);
    ds.CancelUpdates();
    EXPECT_EQ(ds.RowCount(), 0);
    EXPECT_FALSE(ds.UpdatesPending());

    ds.Append();
    ds.FieldByName("field_key").SetAsInteger(51);
    ds.FieldByName("name").SetAsString("first");
    ds.Post();
    ds.Edit();
    ds.FieldByName("name").SetAsString("second");
    ds.Post();
    ds.ApplyUpdates();
    c.writeTr.Commit();
    EXPECT_FALSE(ds.UpdatesPending());
    EXPECT_TRUE(ds.Active()); // a cached dataset outlives the commit
    EXPECT_EQ(other.db.QueryValueAsStr("select name from bd_face where field_key = 51"), "second");

    // A cached edit of a stored row, then dropped: the row reads as before.
    ds.Edit();
    ds.FieldByName("name").SetAsString("dropped");
    ds.Post();
    ds.CancelUpdates();
    EXPECT_EQ(ds.FieldByName("name").AsString(), "second");
}

// The order by is split over parts, one of which is a "--" comment, so the rows come in field_key
// order. ApplyConditions(false) rebuilds the where clause without reopening, and only CloseOpen
// fetches again. With both conditions on and TXT set to "ан", keys 1 to 5 whose names contain it
// in either case leave анна (2) and Анатолий (4). CancelConditions turns the conditions off, and
// ApplyConditions(true) reopens on the plain select.
TEST_F(DbDataSet, ConditionsJoinTheWhereClauseAndCancelBringsBackThePlainSelect)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    bindFaces(ds, c, {"select bd_face.*", "from bd_face", "order by ", "--name desc, ", "field_key asc"});
    ds.Conditions().AddCondition("low", "bd_face.field_key <= 5", false);
    ds.Conditions().AddCondition("by_text", "bd_face.name containing :TXT", false);
    ds.Open();
    const int all = ds.RowCount();
    ds.CancelConditions();
    ds.Conditions().FindCondition("low")->Enabled = true;
    ds.Conditions().FindCondition("by_text")->Enabled = true;
    ds.ApplyConditions(false);
    EXPECT_EQ(ds.RowCount(), all); // not reopened
    ds.ParamByName("TXT").SetAsString(QString::fromUtf8("ан"));
    ds.CloseOpen(true);
    EXPECT_EQ(column(ds, "name"), (QStringList{QString::fromUtf8("анна"), QString::fromUtf8("Анатолий")}));
    ds.CancelConditions();
    EXPECT_FALSE(ds.Conditions().FindCondition("low")->Enabled);
    ds.ApplyConditions(true);
    EXPECT_EQ(ds.RowCount(), all);
    ds.Conditions().Remove("by_text");
    EXPECT_EQ(ds.Conditions().FindCondition("by_text"), nullptr);
}

TEST_F(DbDataSet, LocalSortOrdersTheRowsAndKeepSortingKeepsItThroughAReopen)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    bindFaces(ds, c, {"select * from bd_face where field_key <= 5 order by field_key"});
    ds.Open();
    ds.SetRecNo(3); // Вера
    // The second list is ascending flags: phone descending puts the 101 rows (keys 1, 3, 5) before
    // the 100 rows (keys 2, 4), and name ascending orders the rows within each group.
    ds.DoSort({"phone", "name"}, {false, true});
    EXPECT_EQ(ds.SortedFields(), "phone;name");
    EXPECT_EQ(column(ds, "name"),
              (QStringList{QString::fromUtf8("Борис"), QString::fromUtf8("Вера"), QString::fromUtf8("глеб"),
                           QString::fromUtf8("Анатолий"), QString::fromUtf8("анна")}));
    EXPECT_EQ(column(ds, "phone"), (QStringList{"101", "101", "101", "100", "100"}));
    EXPECT_EQ(ds.FieldByName("name").AsString(), QString::fromUtf8("Вера")); // the cursor stays on its record
    ds.CloseOpen(true);
    EXPECT_EQ(ds.SortedFields(), ""); // without oKeepSorting the order is the server's again
    // With oKeepSorting, the descending key sort is applied again after the reopen.
    ds.SetOptions(oKeepSorting);
    ds.DoSort({"field_key"}, {false});
    ds.CloseOpen(true);
    EXPECT_EQ(column(ds, "field_key"), (QStringList{"5", "4", "3", "2", "1"}));
}

// A filter accepts equality terms joined by "and", with field names in either case; phone 100 with
// name анна leaves only key 2. Each rejected expression throws and keeps the filter that was set
// before. Turning filtering off shows all five rows again.
TEST_F(DbDataSet, FilterShowsMatchingRowsAndRejectsWhatItCannotRead)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    bindFaces(ds, c, {"select * from bd_face where field_key <= 5 order by field_key"});
    ds.Open();
    ds.SetFilter("phone = '100' and NAME = 'анна'");
    ds.SetFiltered(true);
    EXPECT_EQ(column(ds, "field_key"), (QStringList{"2"}));
    ds.SetFilter("FIELD_KEY = 3");
    EXPECT_EQ(column(ds, "field_key"), (QStringList{"3"}));
    struct Bad {
        const char *name;
        QString text;
    };
    const Bad bad[] = {{"an unknown field", "nosuch = '1'"},
                       {"another operator", "phone > '1'"},
                       {"OR between terms", "phone = '1' or phone = '2'"},
                       {"an unclosed text", "phone = '1"}};
    for (const auto &b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_THROW(ds.SetFilter(b.text), EDbError);
        EXPECT_EQ(ds.Filter(), "FIELD_KEY = 3"); // the old filter stays
    }
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RowCount(), 5);
}

// Each case starts from the first record, and a miss leaves the cursor there, so the key reads 1.
// "Ана", partial and case-sensitive, matches Анатолий (4) but not анна. "АН" with both options
// first reaches анна (2). Two fields take a list of values that must all match: phone 100 with
// глеб fails because глеб has 101.
TEST_F(DbDataSet, LocateFindsExactCaseInsensitiveAndPartialKeys)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    bindFaces(ds, c, {"select * from bd_face where field_key <= 5 order by field_key"});
    ds.Open();
    struct Case {
        const char *name;
        QString fields;
        QVariant value;
        int options;
        int expectedKey; // 0: not found
    };
    const Case cases[] = {
        {"an integer key", "field_key", 4, 0, 4},
        {"a key given as text", "field_key", "5", 0, 5},
        {"exact text", "name", QString::fromUtf8("Вера"), 0, 3},
        {"exact text differs in case", "name", QString::fromUtf8("вера"), 0, 0},
        {"case-insensitive text", "name", QString::fromUtf8("вера"), loCaseInsensitive, 3},
        {"partial key", "name", QString::fromUtf8("Ана"), loPartialKey, 4},
        {"partial and case-insensitive", "name", QString::fromUtf8("АН"), loPartialKey | loCaseInsensitive, 2},
        {"two fields", "phone;name", QVariantList{"100", QString::fromUtf8("глеб")}, 0, 0},
        {"two fields that match", "phone;name", QVariantList{"101", QString::fromUtf8("глеб")}, 0, 5},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.name);
        ds.First();
        EXPECT_EQ(ds.Locate(cs.fields, cs.value, cs.options), cs.expectedKey != 0);
        EXPECT_EQ(ds.FieldByName("field_key").AsInteger(), cs.expectedKey ? cs.expectedKey : 1);
    }
}

// AutoParamsToFields copies the select's parameter into the same-named field of a new record,
// which gives 777. With the generator and wgOnNewRecord, the key is drawn at Append, one step
// after the value the test read. Cancel drops both records before any Post.
TEST_F(DbDataSet, NewRecordTakesTheGeneratorValueAndTheSelectParameters)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    bindFaces(ds, c, {"select * from bd_face", "where field_key = :field_key"});
    ds.SetCachedUpdates(true);
    ds.AutoUpdateOptions().AutoParamsToFields = true;
    ds.ParamByName("field_key").SetAsInteger(777);
    ds.Open();
    EXPECT_EQ(ds.RowCount(), 0);
    ds.Append();
    EXPECT_EQ(ds.FieldByName("field_key").AsInteger(), 777);
    ds.Cancel();

    const qint64 next = c.db.Gen_Id("gen_bd_face_id") + 1;
    ds.AutoUpdateOptions().AutoParamsToFields = false;
    ds.AutoUpdateOptions().GeneratorName = "GEN_BD_FACE_ID";
    ds.AutoUpdateOptions().WhenGetGenID = wgOnNewRecord;
    ds.Append();
    EXPECT_EQ(ds.FieldByName("field_key").AsInt64(), next);
    ds.Cancel();
}

// An InsertSQL made only of a comment, or one that is a select, is accepted: Post adds the row to
// the dataset, but bd_face gets nothing.
TEST_F(DbDataSet, ACustomStatementOfCommentsOnlyOrASelectWritesNothing)
{
    TestConnection c(*fresh);
    for (const QString &custom : {QString("--"), QString("select * from rdb$database")}) {
        SCOPED_TRACE(custom.toStdString());
        TDbDataSet ds;
        bindFaces(ds, c, {"select * from bd_face where field_key = 60"});
        ds.InsertSQL() = QStringList{custom};
        ds.SetAutoCommit(true);
        ds.Open();
        ds.Append();
        ds.FieldByName("field_key").SetAsInteger(60);
        ds.Post();
        EXPECT_EQ(ds.RowCount(), 1);
        EXPECT_EQ(c.db.QueryValue("select count(*) from bd_face where field_key = 60", 0).toInt(), 0);
    }
}

// Refresh rereads the current row and keeps the computed column filled. Once the row is deleted on
// the server, Refresh drops it locally and the cursor lands on the remaining row, key 71.
TEST_F(DbDataSet, RefreshRereadsTheCurrentRecordAndDropsItWhenGone)
{
    TestConnection c(*fresh);
    ASSERT_TRUE(c.db.Execute("insert into bd_face (field_key, name) values (70, 'before')"));
    ASSERT_TRUE(c.db.Execute("insert into bd_face (field_key, name) values (71, 'other')"));
    TDbDataSet ds;
    bindFaces(ds, c, {"select f.*, 'computed' as extra from bd_face f where field_key in (70, 71) order by 1"});
    ds.Open();
    ASSERT_TRUE(c.db.Execute("update bd_face set name = 'after' where field_key = 70"));
    ds.Refresh();
    EXPECT_EQ(ds.FieldByName("name").AsString(), "after");
    EXPECT_EQ(ds.FieldByName("extra").AsString(), "computed");
    ASSERT_TRUE(c.db.Execute("delete from bd_face where field_key = 70"));
    ds.Refresh();
    EXPECT_EQ(ds.RowCount(), 1);
    EXPECT_EQ(ds.FieldByName("field_key").AsInteger(), 71);
}

// A duplicate key, and then text WIN1251 cannot hold, both make Post throw. Each time the dataset
// stays in insert state with the typed values. Cancel removes the unsent row, and writeTr is
// rolled back because no auto-commit is set.
TEST_F(DbDataSet, AFailedPostKeepsTheEditSoNothingIsLost)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    bindFaces(ds, c, {"select * from bd_face where field_key = 1"});
    ds.Open();
    ds.Append();
    ds.FieldByName("field_key").SetAsInteger(1); // taken
    ds.FieldByName("name").SetAsString("duplicate");
    EXPECT_THROW(ds.Post(), EDbError);
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(ds.FieldByName("name").AsString(), "duplicate");
    ds.FieldByName("name").SetAsString(QString::fromUtf8("日本"));
    ds.FieldByName("field_key").SetAsInteger(80);
    EXPECT_THROW(ds.Post(), EDbError); // WIN1251 cannot hold it
    EXPECT_EQ(ds.State(), dsInsert);
    ds.Cancel();
    EXPECT_EQ(ds.RowCount(), 1);
    c.writeTr.Rollback();
}

// rowsBefore records RowCount inside the "about to" signals: 5 before the inserted row appears,
// and 6 before Cancel removes it. Insert after Next puts the new row at index 1, the current row.
// While controls are disabled, navigation emits no moves, resets or changes, and EnableControls
// then emits one dataReset.
TEST_F(DbDataSet, ViewsAreToldOfEveryChangeUnlessControlsAreDisabled)
{
    TestConnection c(*fresh);
    TDbDataSet ds;
    bindFaces(ds, c, {"select * from bd_face where field_key <= 5 order by field_key"});
    SignalLog opened, inserted, removed, changed, reset, moved, state, rowsBefore;
    // A model adapter asks for the row count in its begin…/end… calls: the "about to"
    // signals must come while the old rows are still there.
    QObject::connect(&ds, &TDbDataSet::rowAboutToBeInserted, [&](int) { rowsBefore.add(ds.RowCount()); });
    QObject::connect(&ds, &TDbDataSet::rowAboutToBeRemoved, [&](int) { rowsBefore.add(ds.RowCount()); });
    QObject::connect(&ds, &TDbDataSet::opened, [&] { opened.add(0); });
    QObject::connect(&ds, &TDbDataSet::rowInserted, [&](int r) { inserted.add(r); });
    QObject::connect(&ds, &TDbDataSet::rowRemoved, [&](int r) { removed.add(r); });
    QObject::connect(&ds, &TDbDataSet::rowChanged, [&](int r) { changed.add(r); });
    QObject::connect(&ds, &TDbDataSet::dataReset, [&] { reset.add(0); });
    QObject::connect(&ds, &TDbDataSet::currentRowChanged, [&](int r) { moved.add(r); });
    QObject::connect(&ds, &TDbDataSet::stateChanged, [&](int s) { state.add(s); });
    ds.Open();
    EXPECT_EQ(opened.count(), 1);
    ds.Next();
    EXPECT_EQ(moved.last(), 1);
    ds.Insert();
    EXPECT_EQ(inserted.last(), 1);
    EXPECT_EQ(ds.RowCount(), 6);
    EXPECT_EQ(state.last(), int(dsInsert));
    ds.FieldByName("name").SetAsString("typed");
    EXPECT_EQ(changed.last(), 1);
    EXPECT_EQ(ds.Value(1, ds.FieldIndex("name")).toString(), "typed"); // the edit shows in its row
    ds.Cancel();
    EXPECT_EQ(removed.last(), 1);
    EXPECT_EQ(rowsBefore.values, (QList<int>{5, 6}));
    ds.DoSort({"name"}, {true});
    EXPECT_EQ(reset.count(), 1);

    const int before = moved.count() + reset.count() + changed.count();
    ds.DisableControls();
    EXPECT_TRUE(ds.ControlsDisabled());
    for (ds.First(); !ds.Eof(); ds.Next()) {
    }
    EXPECT_EQ(moved.count() + reset.count() + changed.count(), before);
    ds.EnableControls();
    EXPECT_EQ(reset.count(), 2);
    EXPECT_FALSE(ds.ControlsDisabled());
}

// The dataset sets only the database and no transactions, and the blob is written through a
// generated update on BD_TIPS that changes only the note.
TEST_F(DbDataSet, TextBlobsEditedInADatasetKeepTheirCyrillic)
{
    TestConnection c(*fresh);
    c.db.QueryValues("insert into bd_tips (field_key, note) values (90, ?) returning field_key",
                     {QString::fromUtf8("старый")});
    TDbDataSet ds;
    ds.SetDatabase(&c.db);
    ds.SetSelectSQL({"select * from bd_tips where field_key = 90"});
    ds.AutoUpdateOptions().UpdateTableName = "BD_TIPS";
    ds.AutoUpdateOptions().KeyFields = "field_key";
    ds.AutoUpdateOptions().UpdateOnlyModifiedFields = true;
    ds.SetAutoCommit(true);
    ds.Open();
    EXPECT_EQ(ds.FieldByName("note").AsString(), QString::fromUtf8("старый"));
    ds.Edit();
    ds.FieldByName("note").SetAsString(QString::fromUtf8("новый «текст»"));
    ds.Post();
    EXPECT_EQ(c.db.QueryValueAsStr("select note from bd_tips where field_key = 90"),
              QString::fromUtf8("новый «текст»"));
}

} // namespace

namespace {

// OpenRows fills the dataset from field names and rows with no database behind it. Rows shorter
// than the field list read NULL in the fields they lack. Sorting by key ascending puts alpha
// first, and the cursor, put on alpha (row 1) beforehand, stays on it. Any attempt to change the
// rows throws, and so does Open once the dataset is closed.
TEST(DbDataSetRows, RowsHandedOverBrowseSortAndFilterLikeSelectedOnesButAreNeverChanged)
{
    TDbDataSet ds;
    SignalLog opened;
    QObject::connect(&ds, &TDbDataSet::opened, [&] { opened.add(1); });
    ds.OpenRows({"key", "name", "note"}, {{3, "charlie", QVariant()}, {1, "alpha", "x"}, {2, "bravo"}});
    EXPECT_EQ(opened.count(), 1);
    ASSERT_TRUE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(ds.FieldIndex("NAME"), 1) << "names compare without regard to case";
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.FieldByName("name").AsString(), "charlie");
    EXPECT_TRUE(ds.Value(2, 2).isNull()) << "a short row reads NULL in its missing fields";

    ds.SetCurrentRow(1);
    ds.DoSort({"key"}, {true});
    EXPECT_EQ(ds.Value(0, 1).toString(), "alpha");
    EXPECT_EQ(ds.FieldByName("name").AsString(), "alpha") << "the sort keeps the current record";
    ds.SetFilter("name = 'bravo'");
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RowCount(), 1);
    ds.SetFiltered(false);

    EXPECT_THROW(ds.Edit(), EDbError);
    EXPECT_THROW(ds.Append(), EDbError);
    EXPECT_THROW(ds.Delete(), EDbError);
    EXPECT_EQ(ds.RowCount(), 3) << "nothing was changed";

    ds.OpenRows({"other"}, {});
    EXPECT_EQ(ds.FieldCount(), 1) << "rows handed over again replace the fields and rows";
    EXPECT_TRUE(ds.IsEmpty());
    ds.Close();
    EXPECT_THROW(ds.Open(), EDbError) << "no select and no database behind the dataset";
}

} // namespace
