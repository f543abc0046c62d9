#pragma once

#include "ImageList.h"
#include "TDbDataSet.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"

#include <QObject>
#include <QString>

class EDbError;

// The data module: the one connection to the ERP database, its transactions, the shared
// datasets of the update workflow and of the work records, and the shared image list.
// Created once at start-up, before the login, and alive until the program ends, also while
// the connection is down. Every component is owned by the module.
//
// Before the login `db` is closed; the login dialog sets the connection values, connects
// and starts `SelectTrans` and `WriteTrans`. `smartprint_tr` is started by the print forms.
class Tdm : public QObject {
    Q_OBJECT
public:
    explicit Tdm(QObject *parent = nullptr);
    ~Tdm() override;

    // Work records: every column of bd_version_history with the developer, the release, the
    // dates, the task, the computed status and has_add; keeps its local sort after each read.
    TDbDataSet *qinwork;
    // DefaultTransaction SelectTrans, DefaultUpdateTransaction WriteTrans, dialect 3;
    // a lost attachment asks dbLostConnect and retries every 5000 ms.
    TDbDatabase *db;
    // Read transaction of every dataset; started at login and kept open.
    TDbTransaction *SelectTrans;
    // Update transaction of every dataset and of the script runner.
    TDbTransaction *WriteTrans;
    // 16 x 16 icons of the tool bars and buttons (indexes fixed by the windows using them).
    const TImageList *Img16;
    // Transaction of the print forms' report datasets; not started at login.
    TDbTransaction *smartprint_tr;
    // The scripts list (bd_scripts); written by key field_key, committed after every post.
    TDbDataSet *qScript;
    TDbDataSet *dsscript;
    // News items (bd_news) with tied_with_version: the key of the release named in
    // make_in_ver, -1 when there is none.
    TDbDataSet *qNews;
    TDbDataSet *dsNews;
    // Tips (bd_tips).
    TDbDataSet *qTips;
    TDbDataSet *dsTips;

    // Opening the scripts list opens the news and the tips when they are closed.
    void qScriptAfterOpen(TDbDataSet &DataSet);
    // Asks whether to end the program; Yes ends it, any other answer waits for the server.
    void dbLostConnect(TDbDatabase &Database, const EDbError &Error, TLostConnectAction &Actions);
    // Tells the user, then reopens the work records and the scripts list.
    void dbAfterRestoreConnect(TDbDatabase &Database);

signals:
    // The connection is back and the notice was shown; the lists are reopened right after.
    // Work the lost connection left unrecorded is written here.
    void connectionRestored();

private:
    void DataModuleCreate();
};

extern Tdm *dm;

// The program file's folder with a trailing separator: config.ini, grids.ini and update.db
// are looked for here.
extern QString app_path;
// Where the print forms write their temporary files; the same folder as app_path.
extern QString temp_path;
