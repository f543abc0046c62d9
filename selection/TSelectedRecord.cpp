// TSelectedRecord: construction, the marks in memory and in z_selrecs, the status panel.

#include "TSelectedRecord.h"

#include "SelRecsWalk.h"

#include "EDbError.h"
#include "TDataGrid.h"
#include "TDbDataSet.h"
#include "TDbDatabase.h"
#include "TDbQuery.h"
#include "TDbTransaction.h"

#include "Colors.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

namespace {

// Instance numbers of the components of this process; user-interface thread only.
qint32 selrecs_counter = 0;

constexpr int kPanelWidth = 185;
constexpr int kPanelHeight = 41;
constexpr int kPanelInset = 30;
constexpr int kStatusMs = 3000;
constexpr int kSearchMs = 5000;
// Mark-all commits its upserts in slices so the write transaction stays small, and reports
// progress now and then.
constexpr int kCommitEvery = 500;
constexpr int kReportEvery = 1000;

const char *const kUpsertSql =
    " Update or Insert Into z_selrecs (frmhandle,fkbd,rezerv1,fk_bd_tovar,fk_bd_firm,frmname)"
    " values (:hndl,:fkbd,:rezerv1,:fk_tov,:fk_firm,:frmname) matching (frmhandle,fkbd)";
const char *const kInsertSql =
    "Insert into z_selrecs (frmhandle,fkbd,rezerv1,fk_bd_tovar,fk_bd_firm,frmname) values (?,?,?,?,?,?)";
const char *const kDeleteOneSql = "delete from z_selrecs where frmhandle=? and fkbd=? and frmname=?";
const char *const kDeleteAllSql = "delete from z_selrecs where frmhandle=?";
// The restore gathers the window's marks under its handle in one transaction. A key may be
// stored under several handles of the window's name (an earlier opening, marks made after a
// restore), and (frmhandle, fkbd) is the table's key: the copies are dropped first, so that the
// move that follows meets no row it would clash with. A key already under the handle keeps
// that row; of the others the row of the lowest handle moves.
const char *const kDropCoveredSql = "delete from z_selrecs r where r.frmname=? and r.frmhandle<>?"
                                    " and exists (select 1 from z_selrecs o where o.frmhandle=? and o.fkbd=r.fkbd)";
const char *const kDropCopiesSql = "delete from z_selrecs r where r.frmname=? and r.frmhandle<>?"
                                   " and exists (select 1 from z_selrecs o where o.frmname=r.frmname and o.fkbd=r.fkbd"
                                   " and o.frmhandle<>? and o.frmhandle<r.frmhandle)";
const char *const kMoveToWindowSql = "update z_selrecs set frmhandle=? where frmname=? and frmhandle<>?";
const char *const kReloadSql = "select fkbd from z_selrecs where frmhandle=?";

} // namespace

TSelectedRecord::TSelectedRecord(QObject *AOwner, TDataGrid *ADBGrid, const QString &AFieldkeyName,
                                 const QString &ASearchField, qint32 AColorSearch, const QString &AdditionalSortField,
                                 const QString &AKeyTovarField, qint32 AKeyFirmValue, const QString &AKeyFirmField,
                                 const QString &ASQLConditionsField, const QString &ARezerv1ValueField)
    : QObject(AOwner)
{
    Fhndl = ++selrecs_counter;
    FOwner = AOwner;
    FDBGridSender = ADBGrid;
    FEnabled = AOwner && ADBGrid && ADBGrid->DataSet();
    FSearchField = ASearchField;
    FrezervField = ARezerv1ValueField;
    FAdditionalSortField = AdditionalSortField;
    FKeyTovarField = AKeyTovarField;
    FKeyFirmField = AKeyFirmField;
    FKeyFirmValue = AKeyFirmValue;
    FcolorSearch = AColorSearch;
    FSQLConditionsField = ASQLConditionsField;

    FCustomQuery = new TDbQuery(this);
    if (FEnabled) {
        TDbDataSet *ds = ADBGrid->DataSet();
        FCustomQuery->SetDatabase(ds->Database());
        FCustomQuery->SetTransaction(ds->UpdateTransaction());
        FCustomQuery->SetOptions(qoStartTransaction);
    }
    FCustomQuery->SetSQL(QString::fromLatin1(kUpsertSql));
    FName = AFieldkeyName;
    // Typing belongs to the component's search where it has one: the grid's own incremental
    // search would move the cursor by its own rules at the same keys.
    if (ADBGrid && !ASearchField.isEmpty())
        ADBGrid->SetIncrementalSearch(false);

    if (ADBGrid) {
        FPanel = new QLabel(ADBGrid);
        FPanel->setObjectName(QStringLiteral("SelRecsStatusPanel"));
        FPanel->setAutoFillBackground(true);
        FPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        FPanel->setAlignment(Qt::AlignCenter);
        FPanel->resize(kPanelWidth, kPanelHeight);
        FPanel->hide();
        placePanel();
        FGridObject = ADBGrid;
        ADBGrid->installEventFilter(this);
        // A grid that goes first takes its events (and this filter's interest) with it.
        connect(ADBGrid, &QObject::destroyed, this, [this] { FGridObject = nullptr; });
    }

    // The timers belong to the window, as the component's other controls belong to it.
    QObject *timerOwner = AOwner ? AOwner : this;
    Ftimer = new QTimer(timerOwner);
    Ftimer->setInterval(kStatusMs);
    connect(Ftimer, &QTimer::timeout, this, [this] { OnTmer(Ftimer); });
    FtimerSearch = new QTimer(timerOwner);
    FtimerSearch->setInterval(kSearchMs);
    connect(FtimerSearch, &QTimer::timeout, this, [this] { OnSearchTimer(FtimerSearch); });
}

TSelectedRecord::~TSelectedRecord()
{
    if (FGridObject)
        FGridObject->removeEventFilter(this);
}

// ---------------------------------------------------------------- properties

void TSelectedRecord::SetEnabled(bool value)
{
    FEnabled = value && FDBGridSender && FDBGridSender->DataSet();
}

void TSelectedRecord::SetFieldKeyFirm(const QString &name)
{
    TDbDataSet *ds = dataSet();
    if (ds && (name.isEmpty() || ds->FindField(name)))
        FKeyFirmField = name;
}

void TSelectedRecord::SetFieldKeyTovar(const QString &name)
{
    TDbDataSet *ds = dataSet();
    if (ds && (name.isEmpty() || ds->FindField(name)))
        FKeyTovarField = name;
}

// ---------------------------------------------------------------- helpers

TDbDataSet *TSelectedRecord::dataSet() const
{
    return FDBGridSender ? FDBGridSender->DataSet() : nullptr;
}

bool TSelectedRecord::hasRecords() const
{
    const TDbDataSet *ds = dataSet();
    return ds && ds->Active() && ds->RecordCount() > 0;
}

TDbDatabase *TSelectedRecord::database() const
{
    TDbDataSet *ds = dataSet();
    if (!ds || !ds->Database())
        throw EDbError(QStringLiteral("The marked records' dataset has no database connection"));
    return ds->Database();
}

QWidget *TSelectedRecord::ownerForm() const
{
    auto *form = qobject_cast<QWidget *>(FOwner.data());
    if (!form)
        throw EInvalidCast();
    return form;
}

QString TSelectedRecord::ownerName() const
{
    return ownerForm()->objectName();
}

int TSelectedRecord::keyIndex(const QString &key) const
{
    for (int i = 0; i < FSelectedBuf.size(); ++i)
        if (FSelectedBuf[i].compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TSelectedRecord::currentKey() const
{
    return dataSet()->FieldByName(FName).AsString();
}

QString TSelectedRecord::countText() const
{
    return (UiText(QStringLiteral("Отмечено:")) + QStringLiteral(" %1")).arg(FSelectedBuf.size());
}

void TSelectedRecord::showCount()
{
    if (FShowRecCnt)
        ShowStatusPanel(countText());
    if (FLblForShowRecCnt)
        FLblForShowRecCnt->setText(countText());
}

QVariant TSelectedRecord::reserveValue() const
{
    if (FrezervField.isEmpty())
        return {};
    const TDbField *field = dataSet()->FindField(FrezervField);
    return field ? QVariant(field->AsString()) : QVariant();
}

QVariant TSelectedRecord::goodsKeyValue() const
{
    if (FKeyTovarField.isEmpty())
        return {};
    const TDbField *field = dataSet()->FindField(FKeyTovarField);
    return field ? field->Value() : QVariant();
}

QVariant TSelectedRecord::firmKeyValue() const
{
    if (FKeyFirmValue >= 1)
        return FKeyFirmValue;
    if (!FKeyFirmField.isEmpty())
        if (const TDbField *field = dataSet()->FindField(FKeyFirmField))
            return field->Value();
    return 0;
}

// ---------------------------------------------------------------- marks

void TSelectedRecord::SelectCurRec()
{
    if (!FEnabled || !hasRecords())
        return;
    TDbDataSet *ds = dataSet();
    const QString key = currentKey();
    const int at = keyIndex(key);
    if (at < 0) {
        FSelectedBuf.append(key);
        if (FUseTempTable) {
            const QVariant reserve = reserveValue();
            database()->Execute(QString::fromLatin1(kInsertSql),
                                {Fhndl, key, reserve.isNull() ? QVariant(QStringLiteral("")) : reserve, goodsKeyValue(),
                                 firmKeyValue(), ownerName()});
        }
    } else {
        // The row carries the key as it was written, which may differ in letter case.
        const QString stored = FSelectedBuf.takeAt(at);
        if (FUseTempTable)
            database()->Execute(QString::fromLatin1(kDeleteOneSql), {Fhndl, stored, ownerName()});
    }
    if (FNextRec)
        ds->Next();
    showCount();
}

void TSelectedRecord::SelectAllRec()
{
    if (!FEnabled || !hasRecords())
        return;
    TDbDataSet *ds = dataSet();
    FSelectedBuf.clear();
    ds->DisableControls();
    const int recNo = ds->RecNo();
    const SelRecsFinally restore([&] {
        ds->EnableControls();
        ds->SetRecNo(recNo);
        if (FDBGridSender)
            FDBGridSender->Repaint();
    });
    FCustomQuery->Close();
    if (FUseTempTable && !FCustomQuery->Database()) {
        FCustomQuery->SetDatabase(database());
        FCustomQuery->SetTransaction(ds->UpdateTransaction());
        FCustomQuery->SetOptions(qoStartTransaction);
    }
    const QString name = FUseTempTable ? ownerName() : QString();
    ds->First();
    int rows = 0;
    // Keys of the list whose rows are committed: a walk that fails leaves table and list
    // agreeing on them.
    qsizetype committed = 0;
    try {
        while (!ds->Eof()) {
            const QString key = currentKey();
            if (FUseTempTable) {
                FCustomQuery->ParamByName(QStringLiteral("hndl")).SetValue(Fhndl);
                FCustomQuery->ParamByName(QStringLiteral("fkbd")).SetValue(key);
                FCustomQuery->ParamByName(QStringLiteral("rezerv1")).SetValue(reserveValue());
                FCustomQuery->ParamByName(QStringLiteral("fk_tov")).SetValue(goodsKeyValue());
                FCustomQuery->ParamByName(QStringLiteral("fk_firm")).SetValue(firmKeyValue());
                FCustomQuery->ParamByName(QStringLiteral("frmname")).SetValue(name);
                FCustomQuery->ExecQuery();
            }
            FSelectedBuf.append(key);
            ds->Next();
            ++rows;
            if (rows % kReportEvery == 0) {
                if (FShowRecCnt)
                    ShowStatusPanel(countText());
                if (FLblForShowRecCnt) {
                    FLblForShowRecCnt->setText(countText());
                    QCoreApplication::processEvents();
                }
            }
            if (FUseTempTable && rows % kCommitEvery == 0) {
                FCustomQuery->Transaction()->Commit();
                committed = FSelectedBuf.size();
            }
        }
    } catch (...) {
        if (FUseTempTable)
            settleFailedMarkAll(committed);
        throw;
    }
    if (FUseTempTable) {
        // The last slice may have been committed already; a failing final commit leaves the
        // marks in memory as they are.
        TDbTransaction *tr = FCustomQuery->Transaction();
        try {
            if (tr && tr->Active())
                tr->Commit();
        } catch (const EDbError &) {
        }
    }
    if (FShowRecCnt)
        ShowStatusPanel(countText());
    if (FLblForShowRecCnt)
        FLblForShowRecCnt->setText(countText());
}

void TSelectedRecord::settleFailedMarkAll(qsizetype committed)
{
    // The rows upserted since the last commit would otherwise stay pending in the shared
    // write transaction and show up in the table at whatever commit comes next, long after
    // the user saw the walk fail. They are the keys the list holds beyond the committed
    // ones, so they are committed now; when that fails too they are rolled back and leave
    // the list.
    TDbTransaction *tr = FCustomQuery->Transaction();
    if (!tr || !tr->Active())
        return;
    try {
        tr->Commit();
    } catch (const EDbError &) {
        try {
            if (tr->Active())
                tr->Rollback();
        } catch (const EDbError &) {
        }
        FSelectedBuf = FSelectedBuf.mid(0, committed);
    }
}

void TSelectedRecord::UnselAllRecord()
{
    if (!FEnabled || !hasRecords())
        return;
    FSelectedBuf.clear();
    database()->Execute(QString::fromLatin1(kDeleteAllSql), {Fhndl});
    FDBGridSender->Repaint();
    if (FLblForShowRecCnt)
        FLblForShowRecCnt->setText(countText());
}

void TSelectedRecord::RestoreRec()
{
    if (!FEnabled)
        return;
    QWidget *form = ownerForm();
    Fhndl = static_cast<qint32>(form->winId());
    TDbDatabase *db = database();
    moveMarksToHandle(*db, form->objectName());

    TDbQuery reload;
    reload.SetDatabase(db);
    reload.SetTransaction(dataSet()->Transaction());
    reload.SetOptions(qoStartTransaction);
    reload.SetGoToFirstRecordOnExecute(true);
    reload.SetSQL(QString::fromLatin1(kReloadSql));
    reload.ExecQuery({Fhndl});
    FSelectedBuf.clear();
    while (!reload.Eof()) {
        FSelectedBuf.append(reload.Fields(0).AsString());
        reload.Next();
    }
    reload.Close();
    FDBGridSender->Repaint();
}

void TSelectedRecord::moveMarksToHandle(TDbDatabase &db, const QString &name)
{
    // Like the other single statements of the component, the move reports no failure: the
    // list is read back from whatever the table then holds.
    TDbTransaction tr;
    tr.SetDefaultDatabase(&db);
    try {
        tr.StartTransaction();
        TDbQuery q;
        q.SetDatabase(&db);
        q.SetTransaction(&tr);
        q.SetSQL(QString::fromLatin1(kDropCoveredSql));
        q.ExecQuery({name, Fhndl, Fhndl});
        q.SetSQL(QString::fromLatin1(kDropCopiesSql));
        q.ExecQuery({name, Fhndl, Fhndl});
        q.SetSQL(QString::fromLatin1(kMoveToWindowSql));
        q.ExecQuery({Fhndl, name, Fhndl});
        q.Close();
        tr.Commit();
    } catch (const EDbError &) {
        try {
            if (tr.Active())
                tr.Rollback();
        } catch (const EDbError &) {
        }
    }
}

bool TSelectedRecord::Selected() const
{
    if (!FEnabled || !hasRecords())
        return false;
    return keyIndex(currentKey()) >= 0;
}

bool TSelectedRecord::Selected(const TGridRow &Row) const
{
    if (!FEnabled || !hasRecords())
        return false;
    return keyIndex(Row.AsString(FName)) >= 0;
}

void TSelectedRecord::PaintMarkedRow(TGridCellParams &Params) const
{
    if (Selected(Params.Row))
        Params.Background = ColorFromBGR(MarkedRowColor);
}

int TSelectedRecord::HiddenColsBeforeSearch() const
{
    const TGridColumn *column = FDBGridSender ? FDBGridSender->FindFieldColumn(FSearchField) : nullptr;
    if (!column)
        return 0;
    int hidden = 0;
    for (int i = 0; i < column->Index(); ++i)
        if (!FDBGridSender->Columns()[i]->Visible())
            ++hidden;
    return hidden;
}

// ---------------------------------------------------------------- status panel

void TSelectedRecord::ShowStatusPanel(const QString &text)
{
    if (!FEnabled || !FPanel)
        return;
    FPanel->setText(text);
    placePanel();
    FPanel->show();
    FPanel->raise();
    Ftimer->stop();
    Ftimer->start();
    QCoreApplication::processEvents();
}

void TSelectedRecord::OnTmer(QObject *)
{
    if (FPanel && !FPanel->isHidden())
        FPanel->hide();
    Ftimer->stop();
}

void TSelectedRecord::placePanel()
{
    // Kept 30 pixels in from the grid's right and bottom edges whatever the grid's size (a
    // hidden grid hears of its resizing only when shown, so showing a text places it too).
    FPanel->move(FDBGridSender->width() - FPanel->width() - kPanelInset,
                 FDBGridSender->height() - FPanel->height() - kPanelInset);
}

bool TSelectedRecord::eventFilter(QObject *watched, QEvent *event)
{
    // The grid's events arrive also while it is being destroyed, when it is a grid no more:
    // it is compared only as the object it was, never through its class.
    if (event->type() == QEvent::Resize && watched == FGridObject && FPanel && FDBGridSender)
        placePanel();
    return QObject::eventFilter(watched, event);
}
