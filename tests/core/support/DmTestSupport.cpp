/*
 * Per-test helpers around the global dm and a separate observing connection. ConnectedDm creates
 * dm, connects it through apptest::connectDm and deletes it at the end. It can also cut dm's
 * attachment through the fresh database's own exec. Observer opens its own SYSDBA connection in
 * UTF8 to run committed statements and read rows back, turning exec's errors into test failures.
 */
#include "DmTestSupport.h"

#include "AppTestSupport.h"
#include "DbTestSupport.h"
#include "TDbDatabase.h"
#include "TDbQuery.h"
#include "TDbTransaction.h"
#include "datam.h"

#include <gtest/gtest.h>

namespace dmtest {

Seam::Seam()
{
    // A dialog question without a prepared answer reaches this handler and fails the current test.
    dialogs.SetFailureHandler([](const QString &why) { ADD_FAILURE() << why.toStdString(); });
}

ConnectedDm::ConnectedDm(const testdb::FreshDatabase &database) : database_(database)
{
    dm = new Tdm;
    // dm must exist before connectDm, which works on dm->db.
    apptest::connectDm(database.connectionString());
}

ConnectedDm::~ConnectedDm()
{
    delete dm;
    // Resetting to nullptr leaves no dangling global for the next test.
    dm = nullptr;
}

void ConnectedDm::cutAttachment() const
{
    const qint64 id = dm->db->QueryValue(QStringLiteral("select current_connection from rdb$database"), 0).toLongLong();
    // The id is read through dm, formatted into the SQL text, and the delete runs through the
    // fresh database rather than through dm.
    database_.exec(QStringLiteral("delete from mon$attachments where mon$attachment_id = %1;").arg(id));
}

Observer::Observer(const testdb::FreshDatabase &database) : db_(std::make_unique<TDbDatabase>())
{
    db_->SetDBName(database.connectionString());
    db_->ConnectParams().UserName = QStringLiteral("SYSDBA");
    db_->ConnectParams().Password = testdb::sysdbaPassword();
    db_->ConnectParams().CharSet = QStringLiteral("UTF8");
    db_->Open();
}

Observer::~Observer() = default;

void Observer::exec(const QString &sql, const QVariantList &params)
{
    try {
        // The empty callback reads nothing; an error is reported as a test failure with the SQL
        // instead of propagating.
        testdb::runCommitted(*db_, sql, params, [](TDbQuery &) {});
    } catch (const std::exception &e) {
        ADD_FAILURE() << sql.toStdString() << ": " << e.what();
    }
}

QVariantList Observer::row(const QString &sql, const QVariantList &params)
{
    return db_->QueryValues(sql, params);
}

QVariantList Observer::column(const QString &sql, const QVariantList &params)
{
    QVariantList values;
    testdb::runCommitted(*db_, sql, params, [&](TDbQuery &q) {
        // Collects field 0 of each row until Eof.
        for (; !q.Eof(); q.Next())
            values << q.Fields(0).AsVariant();
    });
    return values;
}

} // namespace dmtest
