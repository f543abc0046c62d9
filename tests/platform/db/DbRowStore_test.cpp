// A dataset's cells read back as the server's values of every column type, whichever way
// the record came to hold them: as fetched, after an edit was posted, after a cached change
// was cancelled or applied. A plain query reading the same rows is the reference.

#include "DbTestSupport.h"

#include "TDbDataSet.h"
#include "TDbQuery.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

const char *const typesTable =
    "create table t_types (\n"
    "  id integer not null primary key,\n"
    "  sm smallint, i integer, bi bigint, n2 numeric(9,2), n4 numeric(18,4), n0 numeric(18,0),\n"
    "  dp double precision, fl float, ts timestamp, dt date, tm time,\n"
    "  vc varchar(40), ch char(6), oc varchar(8) character set octets, u8 varchar(10) character set utf8,\n"
    "  bl blob sub_type text, bb blob sub_type 0, bo boolean);\n";

// Rows chosen so that NULL and non-NULL texts alternate (a text's place in a record depends
// on the texts before it) and every type meets its edge: negative, zero, empty, blank.
const char *const typesRows =
    "insert into t_types (id) values (1);\n"
    "insert into t_types values (2, -32768, -2147483648, -9223372036854775807, -1234567.89, -12345678901234.5678, 0,\n"
    "  -1.5e300, 0.25, '2024-03-30 12:30:00.1230', '1899-12-30', '23:59:59.9990',\n"
    "  'Скрипт №1 «ёлка»', 'Ять', x'00FF7F80', 'Ёж € №', 'Текст\n"
    "в две строки', x'DEADBEEF', true);\n"
    "insert into t_types (id, sm, vc, ch, u8, bl, bo) values (3, 0, '', '      ', '', '', false);\n"
    "insert into t_types (id, i, n2, ts, ch, oc) values (4, 7, 0.05, '2000-01-01 00:00:00', 'abc', x'');\n"
    "insert into t_types (id, vc, bl) values (5, 'до NULL', null);\n";

class DbRowStore : public FreshDatabaseSuite {
protected:
    static void SetUpTestSuite()
    {
        FreshDatabaseSuite::SetUpTestSuite();
        fresh->exec(QString::fromUtf8(typesTable));
        fresh->exec(QString::fromUtf8(typesRows));
    }

    static void bind(TDbDataSet &ds, TestConnection &c)
    {
        ds.SetDatabase(&c.db);
        ds.SetTransaction(&c.readTr);
        ds.SetUpdateTransaction(&c.writeTr);
        ds.SetSelectSQL({"select * from t_types", "order by id"});
        ds.AutoUpdateOptions().UpdateTableName = "t_types";
        ds.AutoUpdateOptions().KeyFields = "id";
        ds.AutoUpdateOptions().UpdateOnlyModifiedFields = true;
    }

    // The rows as a plain query reads them in the connection's read transaction.
    static std::vector<QVariantList> reference(TestConnection &c)
    {
        TDbQuery q;
        q.SetDatabase(&c.db);
        q.SetTransaction(&c.readTr);
        q.SetSQL("select * from t_types order by id");
        q.ExecQuery();
        std::vector<QVariantList> rows;
        for (; !q.Eof(); q.Next())
            rows.push_back(q.Row());
        q.Close();
        return rows;
    }

    // Every cell of the dataset against the reference: same type, same value.
    static void expectRows(TDbDataSet &ds, const std::vector<QVariantList> &want, const char *when)
    {
        SCOPED_TRACE(when);
        ASSERT_EQ(ds.RowCount(), int(want.size()));
        for (int r = 0; r < ds.RowCount(); ++r)
            for (int f = 0; f < ds.FieldCount(); ++f) {
                const QVariant got = ds.Value(r, f);
                const QVariant &exp = want[std::size_t(r)][f];
                SCOPED_TRACE(QString("row %1 field %2").arg(r).arg(ds.FieldName(f)).toStdString());
                EXPECT_EQ(got.isNull(), exp.isNull());
                EXPECT_EQ(got.typeId(), exp.typeId());
                EXPECT_EQ(got, exp) << got.toString().toStdString() << " / " << exp.toString().toStdString();
            }
    }
};

TEST_F(DbRowStore, EveryColumnTypeReadsBackAsTheServersValue)
{
    TestConnection c(*fresh);
    const auto want = reference(c);
    ASSERT_EQ(want.size(), 5u);

    TDbDataSet ds;
    bind(ds, c);
    ds.Open();
    expectRows(ds, want, "as fetched");
    expectRows(ds, want, "read again (blobs kept)");

    // What the types are, stated on their own (the reference shares the conversion).
    struct Case {
        const char *field;
        int row;
        QVariant value;
    };
    const Case cases[] = {
        {"SM", 1, QVariant(int(-32768))},
        {"I", 1, QVariant(int(-2147483647 - 1))},
        {"BI", 1, QVariant(qint64(-9223372036854775807LL))},
        {"N2", 1, QVariant(-1234567.89)},
        {"N4", 1, QVariant(-12345678901234.5678)},
        {"N0", 1, QVariant(qint64(0))},
        {"N2", 3, QVariant(0.05)},
        {"DP", 1, QVariant(-1.5e300)},
        {"FL", 1, QVariant(0.25)},
        {"TS", 1, QVariant(QDateTime(QDate(2024, 3, 30), QTime(12, 30, 0, 123)))},
        {"DT", 1, QVariant(QDate(1899, 12, 30))},
        {"TM", 1, QVariant(QTime(23, 59, 59, 999))},
        {"VC", 1, QVariant(QString::fromUtf8("Скрипт №1 «ёлка»"))},
        {"CH", 1, QVariant(QString::fromUtf8("Ять"))},
        {"OC", 1, QVariant(QByteArray::fromHex("00FF7F80"))},
        {"U8", 1, QVariant(QString::fromUtf8("Ёж € №"))},
        {"BL", 1, QVariant(QString::fromUtf8("Текст\nв две строки"))},
        {"BB", 1, QVariant(QByteArray::fromHex("DEADBEEF"))},
        {"BO", 1, QVariant(true)},
        {"VC", 2, QVariant(QString(""))},
        {"CH", 2, QVariant(QString(""))},
        {"BL", 2, QVariant(QString(""))},
        {"BO", 2, QVariant(false)},
        {"CH", 3, QVariant(QString("abc"))},
        {"OC", 3, QVariant(QByteArray(""))},
        {"VC", 4, QVariant(QString::fromUtf8("до NULL"))},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.field);
        const QVariant got = ds.Value(k.row, ds.FieldIndex(k.field));
        EXPECT_EQ(got.typeId(), k.value.typeId());
        EXPECT_EQ(got, k.value);
        EXPECT_FALSE(got.isNull());
    }
    for (int f = 1; f < ds.FieldCount(); ++f)
        EXPECT_TRUE(ds.Value(0, f).isNull()) << ds.FieldName(f).toStdString();
    EXPECT_TRUE(ds.Value(4, ds.FieldIndex("BL")).isNull());
    EXPECT_TRUE(ds.Value(3, ds.FieldIndex("VC")).isNull());

    // Local order, filter and Locate on the packed cells.
    ds.DoSort({"N2"}, {false});
    EXPECT_EQ(ds.Value(0, ds.FieldIndex("ID")).toInt(), 4);
    EXPECT_EQ(ds.Value(1, ds.FieldIndex("ID")).toInt(), 2);
    EXPECT_TRUE(ds.Value(4, ds.FieldIndex("N2")).isNull());
    ds.DoSort({"VC", "ID"}, {true, false});
    EXPECT_EQ(ds.Value(0, ds.FieldIndex("ID")).toInt(), 4); // NULL first, the later key first
    EXPECT_EQ(ds.Value(1, ds.FieldIndex("ID")).toInt(), 1);
    ASSERT_TRUE(ds.Locate("CH", QString::fromUtf8("Ять")));
    EXPECT_EQ(ds.Value(ds.CurrentRow(), ds.FieldIndex("ID")).toInt(), 2);
    ds.SetFilter("I = 7");
    ds.SetFiltered(true);
    ASSERT_EQ(ds.RowCount(), 1);
    EXPECT_EQ(ds.Value(0, ds.FieldIndex("ID")).toInt(), 4);
    ds.SetFiltered(false);
}

TEST_F(DbRowStore, EditedAndCachedRecordsKeepTheirOtherCells)
{
    TestConnection c(*fresh);
    auto want = reference(c);

    TDbDataSet ds;
    bind(ds, c);
    ds.Open();

    // A posted edit of one field leaves the others as read (the blob not read before).
    ds.SetRecNo(2);
    ds.Edit();
    ds.FieldByName("I").SetValue(42);
    ds.Post();
    c.writeTr.CommitRetaining();
    want[1][ds.FieldIndex("I")] = QVariant(int(42));
    expectRows(ds, want, "after edit and post");
    ds.Close();
    ds.Open();
    expectRows(ds, want, "reopened after the edit");

    // Cached changes: an edit, an insert and a delete, then cancelled.
    ds.Close();
    ds.SetCachedUpdates(true);
    ds.Open();
    ds.SetRecNo(2);
    ds.Edit();
    ds.FieldByName("VC").SetValue(QString::fromUtf8("Другой"));
    ds.FieldByName("N2").SetValue(QVariant());
    ds.Post();
    EXPECT_EQ(ds.Value(1, ds.FieldIndex("VC")).toString(), QString::fromUtf8("Другой"));
    EXPECT_TRUE(ds.Value(1, ds.FieldIndex("N2")).isNull());
    ds.SetRecNo(5); // restored at the end, where it was
    ds.Delete();
    ds.Append();
    ds.FieldByName("ID").SetValue(6);
    ds.Post();
    EXPECT_EQ(ds.RowCount(), 5);
    ds.CancelUpdates();
    expectRows(ds, want, "after cached changes were cancelled");

    // Applied: the server has the change, the record reads as a fresh read does.
    ds.SetRecNo(3);
    ds.Edit();
    ds.FieldByName("U8").SetValue(QString::fromUtf8("ж"));
    ds.Post();
    ds.ApplyUpdates();
    c.writeTr.CommitRetaining();
    want[2][ds.FieldIndex("U8")] = QString::fromUtf8("ж");
    expectRows(ds, want, "after cached changes were applied");
    EXPECT_EQ(reference(c), want);

    // Refresh re-reads one record by key into its cells.
    fresh->exec("update t_types set sm = 5, bl = 'новый' where id = 5;\n");
    ds.SetRecNo(5);
    ds.Refresh();
    EXPECT_EQ(ds.Value(4, ds.FieldIndex("SM")), QVariant(int(5)));
    EXPECT_EQ(ds.Value(4, ds.FieldIndex("BL")), QVariant(QString::fromUtf8("новый")));
    EXPECT_EQ(ds.Value(4, ds.FieldIndex("VC")), QVariant(QString::fromUtf8("до NULL")));
}

} // namespace
