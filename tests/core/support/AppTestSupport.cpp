/*
 * Gives a test a temporary folder as app_path and restores the previous value afterwards. It also
 * connects the global data module dm as the login does, and cuts dm's server attachment from a
 * second connection. cutDmAttachment reads the id through dm, so dm must still be connected when
 * it is called.
 */
#include "AppTestSupport.h"

#include "datam.h"

namespace apptest {

// previous_ captures app_path before the body replaces it, so the destructor can put it back.
AppFolder::AppFolder() : previous_(app_path)
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    app_path = dir_.path() + '/';
}

AppFolder::~AppFolder()
{
    app_path = previous_;
}

QByteArray AppFolder::read(const QString &name) const
{
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void AppFolder::write(const QString &name, const QByteArray &content) const
{
    QFile f(file(name));
    // A failed open and a short write both raise an error.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("cannot write " + name.toStdString());
}

void connectDm(const QString &databaseName)
{
    TDbDatabase *db = dm->db;
    db->SetDBName(databaseName);
    db->DBParams() = QStringList{QStringLiteral("user_name=SYSDBA"), "password=" + testdb::sysdbaPassword(),
                                 QStringLiteral("lc_ctype=WIN1251")};
    db->ConnectParams().RoleName = QStringLiteral("RDB$ADMIN");
    // The database is opened before either transaction is started.
    db->Open();
    dm->SelectTrans->StartTransaction();
    dm->WriteTrans->StartTransaction();
}

qint64 dmAttachmentId()
{
    return dm->db->QueryValue(QStringLiteral("select current_connection from rdb$database"), 0).toLongLong();
}

void cutDmAttachment(const testdb::FreshDatabase &database)
{
    const qint64 id = dmAttachmentId();
    TDbDatabase admin;
    admin.SetDBName(database.connectionString());
    admin.ConnectParams().UserName = QStringLiteral("SYSDBA");
    admin.ConnectParams().Password = testdb::sysdbaPassword();
    admin.Open();
    // A false result from Execute is turned into an exception.
    if (!admin.Execute(QStringLiteral("delete from mon$attachments where mon$attachment_id = ?"), {id}))
        throw std::runtime_error("the attachment could not be cut");
}

} // namespace apptest
