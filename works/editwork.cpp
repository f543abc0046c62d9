/*
 * Edits one row of BD_VERSION_HISTORY in a modal window that frees itself when closed, and opens
 * that window to add, edit or copy the current work record of dm->qinwork. The opener sets
 * edit_work_key, and optionally edit_work_parent and edit_work_task, before it creates the window.
 * Creation reads the row or starts a new one, each activation opens any pick list not yet open,
 * and closing clears the parent and task. Every change the controls make stays in qwork's cache
 * until Save applies it in dm->WriteTrans, commits, and rereads dm->qinwork on the saved key.
 * Copying writes the duplicate row right away with auto-commit, and then opens it in the editor.
 */
#include "editwork.h"
#include "ui_editwork.h"

#include "DataBindings.h"
#include "Dialogs.h"
#include "FaceData.h"
#include "TDataSource.h"
#include "TDbDataSet.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"
#include "datam.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QSignalBlocker>

// This is the key of the record the next window opens, and 0 starts a new record. BtnAddworkClick
// and BtnEditworkClick set it before they open the window.
int edit_work_key = 0;
// FormClose clears this and edit_work_task, so a parent or task given for one opening does not
// carry over to the next.
QString edit_work_parent;
QString edit_work_task;
// Points to the window created last. Its destructor resets it only while it still points to that
// window.
TfrmEditWork *frmEditWork = nullptr;

namespace {

const QString kTable = QStringLiteral("BD_VERSION_HISTORY");
// startNewRecord reads the same generator through SQL, and CopyWorkRecord reads it through Gen_Id.
const QString kGenerator = QStringLiteral("GEN_BD_VERSION_HISTORY_ID");

// When this is false, FormCreate and FormActivate do nothing and the window stays without data.
bool connected()
{
    return dm && dm->db->Connected();
}

// The dataset reads in dm->SelectTrans and writes in dm->WriteTrans. Without dm it gets only its
// select.
TDbDataSet *newDataSet(QObject *owner, const QStringList &select)
{
    auto *ds = new TDbDataSet(owner);
    if (dm) {
        ds->SetDatabase(dm->db);
        ds->SetTransaction(dm->SelectTrans);
        ds->SetUpdateTransaction(dm->WriteTrans);
    }
    ds->SetSelectSQL(select);
    return ds;
}

// A list of names in use whose added rows only join the list until it is read again.
TDbDataSet *newNameList(QObject *owner, const QStringList &select)
{
    TDbDataSet *ds = newDataSet(owner, select);
    // Posting an added name runs this select of the one-row system table instead of an insert into
    // the table.
    ds->InsertSQL() = QStringList{QStringLiteral("select * from RDB$database")};
    return ds;
}

TDataSource *newSource(TDbDataSet *ds, QObject *owner, const char *name)
{
    auto *src = new TDataSource(ds, owner);
    src->setObjectName(QString::fromLatin1(name));
    return src;
}

// Edit is called only outside edit and insert, so a record still being appended keeps its insert
// state.
void editRecord(TDbDataSet &ds)
{
    if (ds.State() != dsEdit && ds.State() != dsInsert)
        ds.Edit();
}

} // namespace

TfrmEditWork::TfrmEditWork(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmEditWork>())
{
    // The window deletes itself when it closes, so OpenEditWork keeps no pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);
    frmEditWork = this;

    qwork =
        newDataSet(this, {QStringLiteral("select BD_VERSION_HISTORY.*,"), QStringLiteral("bd_version.name as ver_name"),
                          QStringLiteral("from BD_VERSION_HISTORY "),
                          QStringLiteral("left join bd_version  on bd_version.field_key=BD_VERSION_HISTORY.fk_version"),
                          QStringLiteral("where BD_VERSION_HISTORY.field_key=:field_key")});
    qwork->SetCachedUpdates(true);
    TDbAutoUpdateOptions &au = qwork->AutoUpdateOptions();
    au.UpdateTableName = kTable;
    au.KeyFields = QStringLiteral("FIELD_KEY");
    au.AutoReWriteSqls = true;
    au.CanChangeSQLs = true;
    // Only changed columns are written on save; the rest of the row stays as stored.
    au.UpdateOnlyModifiedFields = true;
    au.AutoParamsToFields = true;
    au.GeneratorName = kGenerator;
    au.WhenGetGenID = wgOnNewRecord;
    qproger = newDataSet(this, {QStringLiteral("select BD_FACE.field_key, BD_FACE.name "),
                                QStringLiteral("from BD_FACE "), QStringLiteral("order by BD_FACE.name")});
    // In the module and project lists each name serves as both key and text, so a bound box stores
    // the name itself.
    qmodal = newNameList(
        this, {QStringLiteral("select distinct modul_name as field_key, modul_name as name from BD_VERSION_HISTORY"),
               QStringLiteral("order by 2")});
    qproj = newNameList(
        this, {QStringLiteral("select distinct proj_name as field_key, proj_name as name from BD_VERSION_HISTORY"),
               QStringLiteral("where proj_name is not null"), QStringLiteral("order by 2")});
    dswork = newSource(qwork, this, "dswork");
    dsproger = newSource(qproger, this, "dsproger");
    dsmodal = newSource(qmodal, this, "dsmodal");
    dsproj = newSource(qproj, this, "dsproj");
    // The add_text_ok box follows every change of the record.
    connect(dswork, &TDataSource::OnDataChange, this, &TfrmEditWork::dsworkDataChange);
    BindChildren(this, dswork);
    SetButtonImages(this);

    // The release edit's two buttons report their index, and the up-downs their direction,
    // which the controls' own signals do not carry.
    connect(ui->DBButtonEdit1Ellipsis, &QAbstractButton::clicked, this,
            [this] { DBButtonEdit1PropertiesButtonClick(0); });
    connect(ui->DBButtonEdit1Clear, &QAbstractButton::clicked, this, [this] { DBButtonEdit1PropertiesButtonClick(1); });
    wireUpDown(ui->UpDown1, &TfrmEditWork::UpDown1ChangingEx);
    wireUpDown(ui->ud1, &TfrmEditWork::ud1ChangingEx);
    wireUpDown(ui->UpDown2, &TfrmEditWork::UpDown2ChangingEx);

    if (parent)
        move(parent->geometry().center() - rect().center());
    // An error while loading is shown, and the window is still built and shown, possibly without a
    // record.
    try {
        FormCreate();
    } catch (...) {
        HandleException();
    }
    // This call runs once by hand so the box's visibility matches the record that FormCreate
    // loaded.
    dsworkDataChange(nullptr);
}

TfrmEditWork::~TfrmEditWork()
{
    if (frmEditWork == this)
        frmEditWork = nullptr;
}

// An up-down is a spin box kept at position 0: a step moves it away from 0, which tells the
// direction; it goes back to 0 at once, so it never runs into its limits.
void TfrmEditWork::wireUpDown(QSpinBox *control, void (TfrmEditWork::*handler)(bool &, int, TUpDownDirection))
{
    connect(control, &QSpinBox::valueChanged, this, [this, control, handler](int position) {
        if (position == 0)
            return;
        {
            // The blocker keeps the reset to 0 from sending another valueChanged.
            const QSignalBlocker quiet(control);
            control->setValue(0);
        }
        bool allow = true;
        // An exception from a step handler is shown here and does not pass back into Qt's signal
        // delivery.
        try {
            (this->*handler)(allow, position, position > 0 ? updUp : updDown);
        } catch (...) {
            HandleException();
        }
    });
}

// A nonzero key opens that row without touching it, and 0 starts a new record.
void TfrmEditWork::FormCreate()
{
    if (!connected())
        return;
    if (edit_work_key != 0) {
        qwork->ParamByName(QStringLiteral("field_key")).SetValue(edit_work_key);
        qwork->Open();
        return;
    }
    startNewRecord();
}

void TfrmEditWork::startNewRecord()
{
    qwork->Close();
    // The select opens on a value just taken from the generator, so it is expected to find no row.
    // The dataset then opens empty with its columns ready for Append. That value is used up.
    const QVariant emptyKey =
        dm->db->QueryValue(QStringLiteral("select gen_id(gen_bd_version_history_id,1) from rdb$database"), 0);
    qwork->ParamByName(QStringLiteral("field_key")).SetValue(emptyKey.toLongLong());
    qwork->Open();
    qwork->Append();
    const auto set = [this](const char *field, const QVariant &value) {
        qwork->FieldByName(QString::fromLatin1(field)).SetValue(value);
    };
    set("PEREDANO", 0);
    set("VYPOLNENO", 0);
    set("TEST_OK", 0);
    set("INTO_NEWS_FLAG", 0);
    set("plan_time", 1);
    if (!edit_work_parent.isEmpty())
        set("fk_parent", edit_work_parent);
    set("priority", 3);
    set("ts", QDateTime::currentDateTime());
    // A given task fills the technical text, the priority (replacing the 3 set above) and the text
    // from bd_task.
    if (!edit_work_task.isEmpty()) {
        const QVariantList task = dm->db->QueryValues(
            QStringLiteral("select t.prim, t.prioritet, t.name from bd_task t where t.field_key=?"), {edit_work_task});
        // Indexes past the end of the result give null, so a shorter result, such as when no task
        // matches, leaves those fields null.
        const auto column = [&task](int i) { return i < task.size() ? task.at(i) : QVariant(); };
        set("TEch_text", column(0));
        set("priority", column(1));
        set("TEXT", column(2));
        set("fk_bd_task", edit_work_task);
    }
    set("add_text_ok", 0);
    set("CODE_REVIEW_MADE_FLAG", 0);
    // Posting into the cache at once means BtSaveClick's ApplyUpdates writes the new row even when
    // the user changes nothing.
    qwork->Post();
    setWindowTitle(windowTitle() + QStringLiteral(": Добавление"));
}

void TfrmEditWork::FormActivate()
{
    if (!connected())
        return;
    // Lists that are already open are not read again, so names added with addListName stay for the
    // life of the window.
    for (TDbDataSet *list : {qproger, qmodal, qproj})
        if (!list->Active())
            list->Open();
}

bool TfrmEditWork::event(QEvent *e)
{
    // An error from FormActivate is shown, and the event still goes on to QDialog.
    if (e->type() == QEvent::WindowActivate) {
        try {
            FormActivate();
        } catch (...) {
            HandleException();
        }
    }
    return QDialog::event(e);
}

void TfrmEditWork::closeEvent(QCloseEvent *e)
{
    FormClose();
    QDialog::closeEvent(e);
}

void TfrmEditWork::keyPressEvent(QKeyEvent *e)
{
    // Plain Esc is kept from QDialog's own handling, so it does not close the window. The Cancel
    // button does that.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmEditWork::FormClose()
{
    edit_work_parent.clear();
    edit_work_task.clear();
}

void TfrmEditWork::BtSaveClick()
{
    try {
        // Text still in the focused box is taken into the record before posting.
        dswork->UpdateRecord();
        if (qwork->State() == dsEdit || qwork->State() == dsInsert)
            qwork->Post();
        // Unlike the person editor, this applies without checking for pending updates.
        qwork->ApplyUpdates();
        if (dm->WriteTrans->Active())
            dm->WriteTrans->Commit();
        if (!qwork->IsEmpty())
            qwork->Refresh();
        // The key is read after the refresh, so a new record's stored key is what dm->qinwork is
        // positioned on.
        const QVariant key = qwork->FieldByName(QStringLiteral("field_key")).AsVariant();
        TDbDataSet &list = *dm->qinwork;
        // Controls are enabled again on both paths. A failure of the reread goes on to the outer
        // handler, which shows it and keeps the window open.
        list.DisableControls();
        try {
            list.FullRefresh();
            list.Locate(QStringLiteral("field_key"), key.toLongLong());
        } catch (...) {
            list.EnableControls();
            throw;
        }
        list.EnableControls();
    } catch (...) {
        // The window stays open with its cached record, to be corrected or cancelled.
        HandleException();
        return;
    }
    close();
}

void TfrmEditWork::BtCancelClick()
{
    close();
}

// Button 0 asks for a release name and looks it up in bd_version, and button 1 clears the release.
void TfrmEditWork::DBButtonEdit1PropertiesButtonClick(int AButtonIndex)
{
    if (AButtonIndex == 0) {
        QString number;
        if (!InputQuery(QStringLiteral("Введите номер версии"), QStringLiteral("Номер версии"), number) ||
            number.isEmpty())
            return;
        const QVariantList release =
            dm->db->QueryValues(QStringLiteral("select field_key, name from bd_version where name=?"), {number});
        // An empty answer or a null first value counts as "not found", and the record is left
        // unchanged.
        if (release.isEmpty() || release.at(0).isNull()) {
            ShowMessage(QStringLiteral("Версия с указанным номером не найдена!"));
            return;
        }
        editRecord(*qwork);
        qwork->FieldByName(QStringLiteral("fk_version")).SetValue(release.at(0));
        // ver_name comes from the join, and it is set as well so the edit shows the name at once.
        qwork->FieldByName(QStringLiteral("ver_name")).SetValue(release.value(1));
    } else if (AButtonIndex == 1) {
        editRecord(*qwork);
        qwork->FieldByName(QStringLiteral("fk_version")).Clear();
        qwork->FieldByName(QStringLiteral("ver_name")).Clear();
    }
}

// A cancelled prompt or an empty name does nothing. Otherwise the name joins the pick list and
// goes into the record's fieldName, which is posted to the cache.
void TfrmEditWork::addListName(TDbDataSet &list, const QString &caption, const QString &prompt,
                               const QString &fieldName)
{
    QString name;
    if (!InputQuery(caption, prompt, name) || name.isEmpty())
        return;
    list.Append();
    list.FieldByName(QStringLiteral("field_key")).SetValue(name);
    list.FieldByName(QStringLiteral("name")).SetValue(name);
    list.Post();
    editRecord(*qwork);
    qwork->FieldByName(fieldName).SetValue(name);
    qwork->Post();
}

void TfrmEditWork::BtnAddModalClick()
{
    addListName(*qmodal, QStringLiteral("Введите название модуля"), QStringLiteral("Название модуля"),
                QStringLiteral("MODUL_NAME"));
}

void TfrmEditWork::btnBtnAddProjClick()
{
    addListName(*qproj, QStringLiteral("Введите название группы задач"), QStringLiteral("Название группы"),
                QStringLiteral("Proj_NAME"));
}

void TfrmEditWork::Btnaddcnt_backClick()
{
    editRecord(*qwork);
    TDbField &count = qwork->FieldByName(QStringLiteral("cnt_back"));
    count.SetValue(count.AsInteger() + 1);
    qwork->Post();
}

// For example, plan_time 0.5 stepped up gives 15000 units, that is 1.5. Stepping 1.5 down gives
// 5000, that is 0.5. Stepping 0 up or 2 down lands on 10000, which is replaced by 5000, that is
// 0.5.
void TfrmEditWork::stepTime(const QString &fieldName, TUpDownDirection direction)
{
    editRecord(*qwork);
    TDbField &field = qwork->FieldByName(fieldName);
    // Fixed point with four decimals, as the column's values are kept, so that 0.5 steps
    // compare exactly.
    qint64 units = qRound64(field.AsFloat() * 10000.0);
    units += direction == updUp ? 10000 : -10000;
    // A step that would land exactly on 1 gives 0.5 instead.
    if (units == 10000)
        units = 5000;
    field.SetValue(double(units) / 10000.0);
    qwork->Post();
}

void TfrmEditWork::UpDown1ChangingEx(bool &AllowChange, int, TUpDownDirection Direction)
{
    stepTime(QStringLiteral("plan_time"), Direction);
    AllowChange = true;
}

void TfrmEditWork::ud1ChangingEx(bool &AllowChange, int, TUpDownDirection Direction)
{
    stepTime(QStringLiteral("fact_time"), Direction);
    AllowChange = true;
}

// The priority moves by one in either direction, with no limit here.
void TfrmEditWork::UpDown2ChangingEx(bool &AllowChange, int, TUpDownDirection Direction)
{
    editRecord(*qwork);
    TDbField &priority = qwork->FieldByName(QStringLiteral("priority"));
    priority.SetValue(priority.AsInteger() + (Direction == updUp ? 1 : -1));
    qwork->Post();
    AllowChange = true;
}

// The box is visible only while add_text is not empty. With no open record its visibility is left
// as it was.
void TfrmEditWork::dsworkDataChange(TDbField *)
{
    if (qwork->Active() && !qwork->IsEmpty())
        ui->cbadd_text_ok->setVisible(!qwork->FieldByName(QStringLiteral("add_text")).AsString().isEmpty());
}

// exec blocks until the window closes, and the window then deletes itself.
void OpenEditWork(QWidget *parent)
{
    auto *window = new TfrmEditWork(parent);
    window->exec();
}

void BtnAddworkClick(QWidget *parent)
{
    edit_work_key = 0;
    OpenEditWork(parent);
}

void BtnEditworkClick(QWidget *parent)
{
    TDbDataSet &list = *dm->qinwork;
    // With no open or no current row of the list, nothing opens.
    if (!list.Active() || list.IsEmpty())
        return;
    edit_work_key = list.FieldByName(QStringLiteral("field_key")).AsInteger();
    OpenEditWork(parent);
}

// Returns the copy's new key, or 0 when dm->qinwork has no current row to copy.
qint64 CopyWorkRecord()
{
    TDbDataSet &list = *dm->qinwork;
    if (!list.Active() || list.IsEmpty())
        return 0;
    const qint64 newKey = dm->db->Gen_Id(kGenerator, 1);
    const QStringList select{QStringLiteral("select * from BD_VERSION_HISTORY where field_key=:field_key")};

    TDbDataSet source;
    source.SetDatabase(dm->db);
    source.SetSelectSQL(select);
    source.ParamByName(QStringLiteral("field_key")).SetValue(list.FieldByName(QStringLiteral("field_key")).AsVariant());
    source.Open();

    // Opening on the new key is expected to find no row. The copy is then inserted with
    // auto-commit, outside qwork's cache and dm->WriteTrans.
    TDbDataSet target;
    target.SetDatabase(dm->db);
    target.SetSelectSQL(select);
    target.SetAutoCommit(true);
    TDbAutoUpdateOptions &au = target.AutoUpdateOptions();
    au.UpdateTableName = kTable;
    au.KeyFields = QStringLiteral("field_key");
    au.AutoReWriteSqls = true;
    au.CanChangeSQLs = true;
    au.AutoParamsToFields = true;
    target.ParamByName(QStringLiteral("field_key")).SetValue(newKey);
    target.Open();
    target.Insert();
    target.FieldByName(QStringLiteral("field_key")).SetValue(newKey);
    for (int i = 0; i < source.FieldCount(); ++i) {
        const QString name = source.FieldName(i);
        // The key column is matched without regard to case, because the field names may come back
        // in either case.
        if (name.toUpper() != QLatin1String("FIELD_KEY"))
            target.FieldByName(name).SetValue(source.Fields(i).AsVariant());
    }
    target.FieldByName(QStringLiteral("ts")).SetValue(QDateTime::currentDateTime());
    target.FieldByName(QStringLiteral("login")).Clear();
    target.Post();

    // The list is reread and positioned on the copy, so BtnEditworkClick then opens the copy
    // rather than the original.
    list.CloseOpen(true);
    list.Locate(QStringLiteral("field_key"), newKey);
    return newKey;
}

void BtnCopyworkClick(QWidget *parent)
{
    try {
        // A failure is shown and no editor opens. A result of 0, when there was nothing to copy,
        // also opens none.
        if (CopyWorkRecord() == 0)
            return;
    } catch (...) {
        HandleException();
        return;
    }
    BtnEditworkClick(parent);
}
