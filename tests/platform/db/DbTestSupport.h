#pragma once

#include "FreshDatabase.h"
#include "TDbDatabase.h"
#include "TDbQuery.h"
#include "TDbTransaction.h"

#include <gtest/gtest.h>

#include <memory>

// A suite that shares one fresh ERP database among its tests.
class FreshDatabaseSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fresh = new testdb::FreshDatabase(); }
    static void TearDownTestSuite()
    {
        delete fresh;
        fresh = nullptr;
    }
    static inline testdb::FreshDatabase *fresh = nullptr;
};

// A connection to a suite's fresh database as SYSDBA with the WIN1251 character set, with
// a read and a write transaction, as the program connects.
struct TestConnection {
    explicit TestConnection(const testdb::FreshDatabase &fresh)
    {
        db.SetDBName(fresh.connectionString());
        db.ConnectParams().UserName = "SYSDBA";
        db.ConnectParams().Password = testdb::sysdbaPassword();
        db.ConnectParams().CharSet = "WIN1251";
        db.SetSQLDialect(3);
        readTr.SetDefaultDatabase(&db);
        writeTr.SetDefaultDatabase(&db);
        db.SetDefaultTransaction(&readTr);
        db.SetDefaultUpdateTransaction(&writeTr);
        db.Open();
        readTr.StartTransaction();
        writeTr.StartTransaction();
    }
    TDbDatabase db;
    TDbTransaction readTr, writeTr;
};

namespace testdb {

// Runs one statement in a transaction of its own, hands the query to `rows`, commits.
template <class F> void runCommitted(TDbDatabase &db, const QString &sql, const QVariantList &params, F &&rows)
{
    TDbTransaction tr;
    tr.SetDefaultDatabase(&db);
    TDbQuery q;
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.SetOptions(qoStartTransaction);
    q.SetSQL(sql);
    q.ExecQuery(params);
    rows(q);
    tr.Commit();
}

} // namespace testdb
