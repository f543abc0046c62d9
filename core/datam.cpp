/*
 * Builds the data module: one connection, three transactions bound to it, and four datasets that
 * read through SelectTrans and write through WriteTrans. The scripts, news and tips datasets also
 * get automatic updates keyed on field_key. Opening the scripts list opens news and tips when they
 * are closed. When the connection is restored, the module reopens the work records and the scripts
 * list, and through them news and tips. The globals dm, app_path and temp_path are defined here,
 * empty until set elsewhere.
 */
#include "datam.h"

#include "Dialogs.h"

Tdm *dm = nullptr;
QString app_path;
QString temp_path;

namespace {

// Automatic insert, update and delete of one table by field_key; what the server returns
// is taken back into the record, and every post or delete is committed at once.
void setAutoUpdates(TDbDataSet *ds, const QString &table)
{
    // The options come back by reference, so these settings go into the dataset itself.
    TDbAutoUpdateOptions &o = ds->AutoUpdateOptions();
    o.UpdateTableName = table;
    o.KeyFields = QStringLiteral("field_key");
    o.AutoReWriteSqls = true;
    o.CanChangeSQLs = true;
    o.UpdateOnlyModifiedFields = true;
    o.AutoParamsToFields = true;
    o.UseReturningFields = true;
    ds->SetAutoCommit(true);
}

} // namespace

Tdm::Tdm(QObject *parent) : QObject(parent)
{
    // The connection and its transactions are made first so that they outlive the datasets
    // bound to them when the module's children are released.
    db = new TDbDatabase(this);
    SelectTrans = new TDbTransaction(this);
    WriteTrans = new TDbTransaction(this);
    smartprint_tr = new TDbTransaction(this);
    // All three transactions use db and roll back when they time out.
    for (TDbTransaction *t : {SelectTrans, WriteTrans, smartprint_tr}) {
        t->SetDefaultDatabase(db);
        t->SetTimeoutAction(TARollback);
    }
    db->SetDefaultTransaction(SelectTrans);
    db->SetDefaultUpdateTransaction(WriteTrans);
    db->SetSQLDialect(3);
    db->SetWaitForRestoreConnect(5000);
    // Both handlers capture this; db is a child of the module, so it never outlives them.
    db->OnLostConnect = [this](TDbDatabase &d, const EDbError &e, TLostConnectAction &a) { dbLostConnect(d, e, a); };
    db->AfterRestoreConnect = [this](TDbDatabase &d) { dbAfterRestoreConnect(d); };

    // Every dataset made here is a child of the module on db, reading through SelectTrans and
    // writing through WriteTrans.
    auto dataset = [this] {
        auto *ds = new TDbDataSet(this);
        ds->SetDatabase(db);
        ds->SetTransaction(SelectTrans);
        ds->SetUpdateTransaction(WriteTrans);
        return ds;
    };

    qinwork = dataset();
    qinwork->SetSelectSQL({
        QStringLiteral("select  "),
        QStringLiteral("h.*,"),
        QStringLiteral("bd_face.name,"),
        QStringLiteral("v.name as reliz,"),
        QStringLiteral("cast(h.ts as date) date_create,"),
        QStringLiteral("cast(h.ts_vyp as date) date_vyp,"),
        QStringLiteral("cast(v.ts_create as date) date_version,"),
        QStringLiteral("bd_task.name as task_name,"),
        QStringLiteral(
            "iif(h.stop_flag=1,4,iif(h.test_ok=1,3,(iif(h.vypolneno=1,2,(iif(h.peredano=1,1,0)))))) as status,"),
        QStringLiteral("iif(((cnt_back>0) and (coalesce(add_text_ok,0)=0)),1,0)  as has_add"),
        QStringLiteral("from bd_version_history h"),
        QStringLiteral("left join bd_face on bd_face.field_key=h.fk_developer"),
        QStringLiteral("left join bd_version v on v.field_key=h.fk_version"),
        QStringLiteral("left join bd_task on bd_task.field_key=h.fk_bd_task"),
        QStringLiteral("order by priority desc"),
    });
    qinwork->SetOptions(oKeepSorting);

    Img16 = &TImageList::Standard16();

    qScript = dataset();
    qScript->SetSelectSQL({
        QStringLiteral("select bd_scripts.*"),
        QStringLiteral("from bd_scripts"),
        QStringLiteral("order by "),
        QStringLiteral("--applied_flag desc, "),
        QStringLiteral("fk_version asc, number_in_update asc"),
    });
    setAutoUpdates(qScript, QStringLiteral("BD_SCRIPTS"));
    qScript->AfterOpen = [this](TDbDataSet &ds) { qScriptAfterOpen(ds); };
    // dsscript, dsNews and dsTips are second names for the same datasets, not copies.
    dsscript = qScript;

    qNews = dataset();
    qNews->SetSelectSQL({
        QStringLiteral("select bd_news.*, coalesce(bd_version.field_key,-1) as tied_with_version"),
        QStringLiteral("from bd_news"),
        QStringLiteral("left join bd_version on bd_news.make_in_ver=bd_version.name"),
    });
    setAutoUpdates(qNews, QStringLiteral("BD_NEWS"));
    dsNews = qNews;

    qTips = dataset();
    qTips->SetSelectSQL({
        QStringLiteral("select bd_tips.*"),
        QStringLiteral("from bd_tips"),
        QString(),
    });
    setAutoUpdates(qTips, QStringLiteral("BD_TIPS"));
    dsTips = qTips;

    DataModuleCreate();
}

// Deleting a child QObject removes it from its parent, so these datasets are not deleted again
// when the module releases its children.
Tdm::~Tdm()
{
    // Datasets go before the connection they read from; open transactions roll back.
    for (TDbDataSet *ds : {qinwork, qScript, qNews, qTips})
        delete ds;
    db->Close();
}

void Tdm::DataModuleCreate() {}

void Tdm::qScriptAfterOpen(TDbDataSet &)
{
    // The Active checks keep an already open dataset from being reopened each time the scripts
    // list opens.
    if (!qNews->Active())
        qNews->Open();
    if (!qTips->Active())
        qTips->Open();
}

void Tdm::dbLostConnect(TDbDatabase &, const EDbError &, TLostConnectAction &Actions)
{
    // Only Yes ends the program; any other result, closing the box included, waits for the server.
    const int answer = MessageDlg(QStringLiteral("Соединение потеряно! Выйти из программы?"), mtWarning, {mrYes, mrNo});
    Actions = answer == mrYes ? laTerminateApp : laWaitRestore;
}

void Tdm::dbAfterRestoreConnect(TDbDatabase &)
{
    TDialogs::Current().ShowMessage(mtInformation, QString(), QStringLiteral("Соединение восстановлено!"));
    // The connection is opened only when it is not already connected.
    if (!db->Connected())
        db->Open();
    // Directly connected slots run here, before the lists are reopened.
    emit connectionRestored();
    qinwork->Open();
    // Opening qScript fires qScriptAfterOpen, which opens news and tips if they are closed.
    qScript->Open();
}
