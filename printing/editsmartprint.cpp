#include "editsmartprint.h"
#include "ui_editsmartprint.h"

#include "DataBindings.h"
#include "Dialogs.h"
#include "PrintFormWindows.h"
#include "TDataSource.h"
#include "TDbDataSet.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"
#include "TReport.h"
#include "datam.h"

#include <QKeyEvent>

int edit_smartprint_key = 0;
int edit_smartprint_rezhim = 0;
Tfrmeditsmartprint *frmeditsmartprint = nullptr;

Tfrmeditsmartprint::Tfrmeditsmartprint(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tfrmeditsmartprint>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    frmeditsmartprint = this;

    ShowButtonImages(this);

    qsmart = new TDbDataSet(this);
    qsmart->setObjectName(QStringLiteral("qsmart"));
    qrezhim = new TDbDataSet(this);
    qrezhim->setObjectName(QStringLiteral("qrezhim"));
    if (dm) {
        qsmart->SetDatabase(dm->db);
        qsmart->SetTransaction(dm->SelectTrans);
        qsmart->SetUpdateTransaction(dm->WriteTrans);
        qrezhim->SetDatabase(dm->db);
        qrezhim->SetTransaction(dm->SelectTrans);
    }
    qsmart->SetSelectSQL(
        {QStringLiteral("select * from BD_SMART_PRINT"), QStringLiteral("where field_key=:field_key")});
    qsmart->SetCachedUpdates(true);
    TDbAutoUpdateOptions &au = qsmart->AutoUpdateOptions();
    au.UpdateTableName = QStringLiteral("BD_SMART_PRINT");
    au.KeyFields = QStringLiteral("FIELD_KEY");
    au.AutoReWriteSqls = true;
    // Named, but a new row takes its key from the select's parameter, never from here.
    au.GeneratorName = QStringLiteral("GEN_BD_SMART_PRINT_ID");
    au.WhenGetGenID = wgNever;
    au.AutoParamsToFields = true;
    qrezhim->SetSelectSQL({QStringLiteral("select distinct rezhim, REZHIM_NAME from BD_SMARTPRINT_REZHIM"),
                           QStringLiteral("order by rezhim")});

    dssmart = new TDataSource(qsmart, this);
    dssmart->setObjectName(QStringLiteral("dssmart"));
    dsrezhim = new TDataSource(qrezhim, this);
    dsrezhim->setObjectName(QStringLiteral("dsrezhim"));
    BindChildren(this, dssmart);

    Report1 = new TReport(this);
    Report1->setObjectName(QStringLiteral("Report1"));
    Report1->PrintOptions.Printer = QStringLiteral("Default");
    Report1->EngineOptions.MaxMemSize = 100;

    // Key preview: Esc closes the editor from any control, the memos included.
    InstallKeyPreview(this);

    // As for every window: an error of the creation handler is shown, and the window is
    // shown all the same.
    try {
        FormCreate();
    } catch (const std::exception &) {
        HandleException();
    }
}

Tfrmeditsmartprint::~Tfrmeditsmartprint()
{
    // The build's report datasets go before the report they were offered to.
    lists_.Release();
    if (frmeditsmartprint == this)
        frmeditsmartprint = nullptr;
}

void Tfrmeditsmartprint::FormCreate()
{
    if (edit_smartprint_key != 0) {
        qsmart->ParamByName(QStringLiteral("field_key")).SetAsInteger(edit_smartprint_key);
        qsmart->Open();
    } else {
        qsmart->Close();
        // The key is drawn now and used up even when the form is never saved.
        const QVariant key =
            dm->db->QueryValue(QStringLiteral("select gen_id(gen_bd_smart_print_id,1) from rdb$database"), 0);
        qsmart->ParamByName(QStringLiteral("field_key")).SetValue(key);
        qsmart->Open();
        qsmart->Append();
        qsmart->FieldByName(QStringLiteral("rezhim")).SetAsInteger(edit_smartprint_rezhim);
        // Posted into the cache at once, so that saving a new form always writes its row.
        qsmart->Post();
    }
    if (!qrezhim->Active())
        qrezhim->Open();
}

void Tfrmeditsmartprint::btnokClick()
{
    try {
        // Text still being typed belongs to the row.
        dssmart->UpdateRecord();
        if (qsmart->State() == dsEdit || qsmart->State() == dsInsert)
            qsmart->Post();
        if (qsmart->UpdatesPending()) {
            qsmart->ApplyUpdates();
            if (dm->WriteTrans->Active())
                dm->WriteTrans->Commit();
            qsmart->Refresh();
        }
    } catch (const std::exception &) {
        // The window stays open with its cached row, to be corrected or cancelled.
        HandleException();
        return;
    }
    close();
}

void Tfrmeditsmartprint::btncancelClick()
{
    close();
}

void Tfrmeditsmartprint::BtnDesignClick()
{
    try {
        Report1->EngineOptions.UseGlobalDataSetList = false;
        // The texts as typed, before they are saved.
        dssmart->UpdateRecord();
        TPrintParamValues values;
        values.print_param = parametr;
        values.print_par[0] = parametr1;
        values.print_par[1] = parametr2;
        values.print_par[2] = parametr3;
        values.print_par[3] = parametr4;
        values.print_par[4] = parametr5;
        SetupEditorDataSets(*qsmart, *Report1, lists_, values);
        Report1->LoadFromFile(ReportTemplateFile());
        Report1->DesignReport();
        // Whether or not it changed, the designed template goes into the cache; the
        // database sees it only when the form is saved.
        StoreDesignedTemplate(*Report1, *qsmart);
    } catch (const std::exception &) {
        HandleException();
    }
}

bool Tfrmeditsmartprint::eventFilter(QObject *watched, QEvent *event)
{
    if (PreviewKey(event, [this](int &Key, TShiftState Shift) { FormKeyDown(Key, Shift); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

void Tfrmeditsmartprint::keyPressEvent(QKeyEvent *event)
{
    int key = VirtualKeyFromQt(event->key(), event->modifiers());
    FormKeyDown(key, ShiftStateFromQt(event->modifiers()));
    if (key == 0) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Tfrmeditsmartprint::FormKeyDown(int &Key, TShiftState)
{
    if (Key == vk::Escape) {
        Key = 0;
        btncancelClick();
    }
}
