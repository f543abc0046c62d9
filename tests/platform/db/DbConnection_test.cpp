#include "DbTestSupport.h"

#include "TDbQuery.h"

#include <gtest/gtest.h>

namespace {

class DbConnection : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fresh = new testdb::FreshDatabase(); }
    static void TearDownTestSuite()
    {
        delete fresh;
        fresh = nullptr;
    }
    static testdb::FreshDatabase *fresh;
};
testdb::FreshDatabase *DbConnection::fresh = nullptr;

TEST_F(DbConnection, CyrillicRoundTripsThroughWin1251ColumnsAndTextBlobs)
{
    TestConnection c(*fresh);
    const QString name = QString::fromUtf8("Привет, мир! Ёё №");
    const QString blob = QString::fromUtf8("Текст скрипта\nвторая строка «кавычки»");
    ASSERT_TRUE(c.db.Execute("insert into bd_tips (field_key, note) values (?, ?)", {1001, blob}));
    ASSERT_TRUE(c.db.Execute("insert into bd_version (field_key, name) values (?, ?)", {1001, name}));
    EXPECT_EQ(c.db.QueryValueAsStr("select note from bd_tips where field_key = ?", 0, {1001}), blob);
    EXPECT_EQ(c.db.QueryValueAsStr("select name from bd_version where field_key = ?", 0, {1001}), name);
    // The server itself sees the right characters, not bytes taken for another set.
    EXPECT_EQ(c.db.QueryValue("select char_length(name) from bd_version where field_key = 1001", 0).toInt(),
              name.size());
}

} // namespace
