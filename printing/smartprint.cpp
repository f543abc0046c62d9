#include "smartprint.h"
#include "ui_smartprint.h"

#include "Dialogs.h"
#include "PrintFormExchange.h"
#include "PrintFormWindows.h"
#include "ReportDataSets.h"
#include "ReportExport.h"
#include "TDataSource.h"
#include "TDbDataSet.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"
#include "TReport.h"
#include "datam.h"
#include "editsmartprint.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScopeGuard>

Tfrmsmartprint *frmsmartprint = nullptr;

namespace {

const QString kSelectByMode = QStringLiteral("select bd_smart_print.*  from bd_smart_print  where rezhim=:par");
const QString kSelectByName =
    QStringLiteral("select bd_smart_print.*  from bd_smart_print  where rezhim=:par order by bd_smart_print.name");

// The window the catalogue is centred on: the one the program installed, else the active one.
QWidget *mainWindow()
{
    if (Tfrmsmartprint::OwnerWindow)
        if (QWidget *owner = Tfrmsmartprint::OwnerWindow())
            return owner;
    return QApplication::activeWindow();
}

} // namespace

Tfrmsmartprint::Tfrmsmartprint(QWidget *parent)
    : QDialog(parent), RTFExport1(std::make_unique<TRtfExport>()), XLSExport1(std::make_unique<TXlsExport>()),
      ui(std::make_unique<Ui::Tfrmsmartprint>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    frmsmartprint = this;

    ShowButtonImages(this);

    qsmart = new TDbDataSet(this);
    qsmart->setObjectName(QStringLiteral("qsmart"));
    qcheck = new TDbDataSet(this);
    qcheck->setObjectName(QStringLiteral("qcheck"));
    if (dm) {
        for (TDbDataSet *data : {qsmart, qcheck}) {
            data->SetDatabase(dm->db);
            data->SetTransaction(dm->SelectTrans);
            data->SetUpdateTransaction(dm->WriteTrans);
        }
    }
    qsmart->SetAutoCommit(true);
    qsmart->DeleteSQL() =
        QStringList{QStringLiteral("delete from BD_SMART_PRINT"), QStringLiteral("where FIELD_KEY = :OLD_FIELD_KEY")};
    qsmart->UpdateSQL() = QStringList{
        QStringLiteral("update BD_SMART_PRINT"),
        QStringLiteral("set FIELD_KEY = :FIELD_KEY, NAME = :NAME, COMMENT = :COMMENT, REZHIM = :REZHIM,"),
        QStringLiteral("  \"SQL\" = :SQL, REPORT = :REPORT"), QStringLiteral("where FIELD_KEY = :OLD_FIELD_KEY")};
    qsmart->RefreshSQL() = QStringList{QStringLiteral("select * from bd_smart_print"),
                                       QStringLiteral("where rezhim = :par and field_key = :OLD_FIELD_KEY")};
    DataSource1 = new TDataSource(qsmart, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    ui->DBGrid1->SetDataSet(qsmart);

    Report1 = new TReport(this);
    Report1->setObjectName(QStringLiteral("Report1"));
    Report1->PrintOptions.Printer = QStringLiteral("Default");
    // The catalogue's exports replace an existing file without asking.
    RTFExport1->OverwritePrompt = false;
    XLSExport1->OverwritePrompt = false;
    Report1->EngineOptions.MaxMemSize = 100;

    // Key preview: the controls' keys pass the window's own handler first.
    InstallKeyPreview(this);
}

Tfrmsmartprint::~Tfrmsmartprint()
{
    // The datasets of the last build go with the window.
    smartprint_datasets().Release();
    if (frmsmartprint == this)
        frmsmartprint = nullptr;
}

TDataGrid *Tfrmsmartprint::DBGrid1() const
{
    return ui->DBGrid1;
}

// ---------------------------------------------------------------- opening

bool Tfrmsmartprint::start_print(const QString &par, QWidget *roditel, int parcount, const QString &doppar1,
                                 const QString &doppar2, const QString &doppar3, const QString &doppar4,
                                 const QString &doppar5, const QString &pref_fk)
{
    (void)parcount;
    std::unique_ptr<Tfrmsmartprint> window = create(par, doppar1, doppar2, doppar3, doppar4, doppar5);
    try {
        // The class name is bound, never spliced into the statement.
        const QString formClass = QString::fromLatin1(roditel->metaObject()->className()).toLower();
        window->rezhim = dm->db
                             ->QueryValue(QStringLiteral("select first 1 coalesce(min(rezhim),0) from "
                                                         "BD_SMARTPRINT_REZHIM where FORMCLASS_NAME=?"),
                                          0, {formClass})
                             .toInt();
    } catch (const std::exception &) {
        HandleException();
        return false;
    }
    if (window->rezhim == 0) {
        ShowMessage(QStringLiteral("Ошибка."));
        return false;
    }
    window->sel_handle = static_cast<qint32>(roditel->winId());
    window->pref_fk = pref_fk;
    return openAndShow(std::move(window), kSelectByName);
}

bool Tfrmsmartprint::start_print(const QString &par, int rzm, int parcount, const QString &doppar1,
                                 const QString &doppar2, const QString &doppar3, const QString &doppar4,
                                 const QString &doppar5, const QString &pref_fk, int sel_handle)
{
    (void)parcount;
    std::unique_ptr<Tfrmsmartprint> window = create(par, doppar1, doppar2, doppar3, doppar4, doppar5);
    window->rezhim = rzm;
    window->pref_fk = pref_fk;
    window->sel_handle = sel_handle;
    return openAndShow(std::move(window), kSelectByMode);
}

std::unique_ptr<Tfrmsmartprint> Tfrmsmartprint::create(const QString &par, const QString &doppar1,
                                                       const QString &doppar2, const QString &doppar3,
                                                       const QString &doppar4, const QString &doppar5)
{
    auto window = std::make_unique<Tfrmsmartprint>(mainWindow());
    ::par = par;
    ::doppar1 = doppar1;
    ::doppar2 = doppar2;
    ::doppar3 = doppar3;
    ::doppar4 = doppar4;
    ::doppar5 = doppar5;
    return window;
}

bool Tfrmsmartprint::openAndShow(std::unique_ptr<Tfrmsmartprint> window, const QString &selectText)
{
    try {
        window->openList(selectText);
    } catch (const std::exception &) {
        return false;
    }
    // From here the window frees itself when it closes.
    Tfrmsmartprint *shown = window.release();
    if (QWidget *owner = shown->parentWidget())
        shown->move(owner->geometry().center() - shown->rect().center());
    shown->exec();
    return true;
}

void Tfrmsmartprint::openList(const QString &selectText)
{
    if (qsmart->Active())
        qsmart->Close();
    qsmart->SetSelectSQL({selectText});
    qsmart->Prepare();
    qsmart->ParamByName(QStringLiteral("par")).SetAsInteger(rezhim);
    qsmart->Open();
}

// ---------------------------------------------------------------- window

bool Tfrmsmartprint::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void Tfrmsmartprint::FormActivate()
{
    if (busy_ || !qsmart->Active())
        return;
    // A form saved by the editor shows its new values; one moved to another mode leaves.
    try {
        qsmart->Refresh();
    } catch (const std::exception &) {
        HandleException();
    }
}

void Tfrmsmartprint::closeEvent(QCloseEvent *event)
{
    // A batch in progress keeps the window until it ends.
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool Tfrmsmartprint::eventFilter(QObject *watched, QEvent *event)
{
    if (PreviewKey(event, [this](int &Key, TShiftState Shift) { FormKeyDown(Key, Shift); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

void Tfrmsmartprint::FormKeyDown(int &Key, TShiftState)
{
    if (Key == vk::Escape) {
        Key = 0;
        escExecute();
    }
}

void Tfrmsmartprint::escExecute()
{
    close();
}

// ---------------------------------------------------------------- reports

bool Tfrmsmartprint::hasForms() const
{
    return qsmart->Active() && !qsmart->IsEmpty();
}

void Tfrmsmartprint::startWriteTrans()
{
    if (!dm->WriteTrans->Active())
        dm->WriteTrans->StartTransaction();
}

bool Tfrmsmartprint::prepareCurrent(bool check, bool append)
{
    startWriteTrans();
    if (check && !check_error(*qsmart, *qcheck))
        return false;
    SetupCatalogueDataSets(*qsmart, *Report1);
    Report1->LoadFromFile(ReportTemplateFile());
    return Report1->PrepareReport(!append);
}

void Tfrmsmartprint::BtnPrintClick()
{
    if (busy_ || !hasForms())
        return;
    try {
        if (!prepareCurrent(true))
            return;
        Report1->ShowPreparedReport();
    } catch (...) {
        // The preview tells no details: whatever failed, the user sees one word.
        ShowMessage(QStringLiteral("Ошибка!"));
    }
    activateWindow();
}

void Tfrmsmartprint::DBGrid1DblClick()
{
    BtnPrintClick();
}

void Tfrmsmartprint::ToolButton3Click()
{
    formCommand([this] {
        if (prepareCurrent(true))
            Report1->Print();
    });
    activateWindow();
}

void Tfrmsmartprint::ToolButton6Click()
{
    exportCurrent(*RTFExport1);
}

void Tfrmsmartprint::ToolButton7Click()
{
    exportCurrent(*XLSExport1);
}

void Tfrmsmartprint::exportCurrent(TReportExportFilter &filter)
{
    formCommand([this, &filter] {
        // Exports run without the check query.
        if (!prepareCurrent(false))
            return;
        filter.ShowDialog = true;
        Report1->Export(filter);
    });
}

void Tfrmsmartprint::formCommand(const std::function<void()> &body)
{
    if (busy_ || !hasForms())
        return;
    try {
        body();
    } catch (...) {
        HandleException();
    }
}

void Tfrmsmartprint::btnBatchClick()
{
    formCommand([this] { runBatch(); });
}

void Tfrmsmartprint::runBatch()
{
    const QString remembered = ::par;
    TDbDataSet marks;
    busy_ = true;
    // However the batch ends: `par` and the print dialog as before, the marks released.
    const auto restore = qScopeGuard([&] {
        ::par = remembered;
        Report1->PrintOptions.ShowDialog = true;
        busy_ = false;
    });

    marks.SetDatabase(dm->db);
    marks.SetTransaction(dm->SelectTrans);
    marks.SetSelectSQL({QStringLiteral("select fkbd from Z_SELRECS where frmhandle=") + QString::number(sel_handle)});
    marks.Open();
    // The forms of one batch go to the printer as one job, one after another in the order
    // of the marks: each prepared form is added to the ones before it, and whatever was
    // prepared is printed when the batch ends, also when a check or an error ends it early.
    bool prepared = false;
    try {
        for (int row = 0; row < marks.RowCount(); ++row) {
            const QString key = marks.Value(row, 0).toString();
            if (!pref_fk.isEmpty() && !key.startsWith(pref_fk, Qt::CaseSensitive))
                continue;
            ::par = key.mid(pref_fk.size());
            if (!prepareCurrent(true, prepared))
                break;
            Report1->PrintOptions.ShowDialog = false;
            prepared = true;
            QCoreApplication::processEvents();
        }
    } catch (...) {
        if (prepared) {
            try {
                printPrepared();
            } catch (...) {
                // The error that ended the batch is the one the user sees.
            }
        }
        throw;
    }
    if (prepared)
        printPrepared();
}

void Tfrmsmartprint::printPrepared()
{
    if (BatchPrinter)
        Report1->PrintTo(*BatchPrinter);
    else
        Report1->Print();
}

void Tfrmsmartprint::ToolButton1Click()
{
    formCommand([this] {
        startWriteTrans();
        SetupCatalogueDataSets(*qsmart, *Report1);
        Report1->LoadFromFile(ReportTemplateFile());
        Report1->DesignReport();
        activateWindow();
        // Whether or not it changed, the designed template is stored at once: the list's
        // post writes and commits it.
        try {
            StoreDesignedTemplate(*Report1, *qsmart);
        } catch (...) {
            if (qsmart->State() == dsEdit)
                qsmart->Cancel();
            throw;
        }
    });
}

// ---------------------------------------------------------------- keeping the forms

void Tfrmsmartprint::openEditor()
{
    // The editor frees itself when it closes.
    auto *editor = new Tfrmeditsmartprint(this);
    editor->parametr = ::par;
    editor->parametr1 = ::doppar1;
    editor->parametr2 = ::doppar2;
    editor->parametr3 = ::doppar3;
    editor->parametr4 = ::doppar4;
    editor->parametr5 = ::doppar5;
    editor->move(geometry().center() - editor->rect().center());
    editor->exec();
    // The catalogue takes the activation back from the closed editor, as a modal display
    // hands it back to the window it was opened from; that activation re-reads the form.
    activateWindow();
}

void Tfrmsmartprint::BtnAddClick()
{
    if (busy_)
        return;
    edit_smartprint_key = 0;
    edit_smartprint_rezhim = rezhim;
    openEditor();
}

void Tfrmsmartprint::BtnEditClick()
{
    if (busy_ || !hasForms())
        return;
    edit_smartprint_key = qsmart->FieldByName(QStringLiteral("field_key")).AsInteger();
    openEditor();
}

void Tfrmsmartprint::BtnDelClick()
{
    if (busy_ || !hasForms())
        return;
    TQuestion question;
    question.type = mtCustom;
    question.caption = QStringLiteral("Удаление");
    question.text = QStringLiteral("Удалить печатную форму?");
    question.buttons = {mrYes, mrNo};
    if (TDialogs::Current().Ask(question) != mrYes)
        return;
    formCommand([this] { qsmart->Delete(); });
}

void Tfrmsmartprint::ToolButton2Click()
{
    formCommand([this] { copyCurrent(); });
}

void Tfrmsmartprint::copyCurrent()
{
    const qint64 key = dm->db->Gen_Id(QStringLiteral("GEN_BD_SMART_PRINT_ID"), 1);
    {
        // Reads in SelectTrans and writes in WriteTrans, the connection's defaults.
        TDbDataSet copy;
        InsertPrintFormRow(copy, *dm->db, key);
        for (int i = 0; i < qsmart->FieldCount(); ++i) {
            const QString name = qsmart->FieldName(i);
            if (name.toUpper() == QLatin1String("FIELD_KEY"))
                continue;
            copy.FieldByName(name).SetValue(qsmart->Fields(i).AsVariant());
        }
        copy.Post();
    }
    qsmart->FullRefresh();
    qsmart->Locate(QStringLiteral("field_key"), key);
    BtnEditClick();
}

void Tfrmsmartprint::btnExpClick()
{
    if (busy_)
        return;
    printexchange::TPrintFormExchange(*dm->db).ExportCurrent(*qsmart);
}

void Tfrmsmartprint::btnImpClick()
{
    if (busy_)
        return;
    printexchange::TPrintFormExchange(*dm->db).ImportInto(*qsmart, rezhim);
}
