#include "editface.h"
#include "ui_editface.h"

#include "DataBindings.h"
#include "Dialogs.h"
#include "SearchWords.h"
#include "TDataSource.h"
#include "datam.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

int edit_face_key = 0;
QString edit_face_firm;
Tfrmeditface *frmeditface = nullptr;

namespace {
constexpr int vkF10 = vk::F1 + 9;
}

Tfrmeditface::Tfrmeditface(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tfrmeditface>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    frmeditface = this;

    const TImageList &img16 = dm && dm->Img16 ? *dm->Img16 : TImageList::Standard16();
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        const QVariant index = button->property("imageIndex");
        if (index.isValid())
            button->setIcon(img16.Icon(index.toInt()));
    }

    qface = new TDbDataSet(this);
    qface->setObjectName(QStringLiteral("qface"));
    if (dm) {
        qface->SetDatabase(dm->db);
        qface->SetTransaction(dm->SelectTrans);
        qface->SetUpdateTransaction(dm->WriteTrans);
    }
    qface->SetSelectSQL({QStringLiteral("select *"), QStringLiteral("from bd_face"),
                         QStringLiteral("where field_key=:field_key")});
    qface->SetCachedUpdates(true);
    TDbAutoUpdateOptions &au = qface->AutoUpdateOptions();
    au.UpdateTableName = QStringLiteral("BD_FACE");
    au.KeyFields = QStringLiteral("FIELD_KEY");
    au.AutoReWriteSqls = true;
    au.AutoParamsToFields = true;
    au.GeneratorName = QStringLiteral("GEN_BD_FACE_ID");
    au.WhenGetGenID = wgOnNewRecord;

    dsface = new TDataSource(qface, this);
    dsface->setObjectName(QStringLiteral("dsface"));
    BindChildren(this, dsface);

    // As for every window: an error of the creation handler is shown, and the window is
    // shown all the same.
    try {
        FormCreate();
    } catch (const std::exception &) {
        HandleException();
    }
}

Tfrmeditface::~Tfrmeditface()
{
    if (frmeditface == this)
        frmeditface = nullptr;
}

void Tfrmeditface::FormCreate()
{
    qface->Close();
    qface->ParamByName(QStringLiteral("field_key")).SetAsInteger(edit_face_key);
    qface->Open();
    if (!qface->IsEmpty()) {
        setWindowTitle(qface->FieldByName(QStringLiteral("name")).AsString());
        return;
    }
    // The generator's value is taken here and used up even when the user cancels.
    qface->Append();
    if (!edit_face_firm.isEmpty())
        qface->FieldByName(QStringLiteral("fk_bd_firm")).SetAsString(edit_face_firm);
    // Posted into the cache at once, so that saving a new person always writes its row.
    qface->Post();
    setWindowTitle(UiText(QStringLiteral("Новый")));
}

void Tfrmeditface::btnokClick()
{
    try {
        // Text still being typed belongs to the record (F10 leaves the focus in its box).
        dsface->UpdateRecord();
        if (qface->State() == dsEdit || qface->State() == dsInsert)
            qface->Post();
        if (qface->UpdatesPending()) {
            qface->ApplyUpdates();
            if (dm->WriteTrans->Active())
                dm->WriteTrans->Commit();
            qface->Refresh();
        }
    } catch (const std::exception &) {
        // The window stays open with its cached record, to be corrected or cancelled.
        HandleException();
        return;
    }
    close();
}

void Tfrmeditface::btncancelClick() { close(); }

void Tfrmeditface::FormKeyDown(int &Key, TShiftState)
{
    if (Key == vkF10) {
        Key = 0;
        btnokClick();
    } else if (Key == vk::Escape) {
        Key = 0;
        btncancelClick();
    }
}

void Tfrmeditface::keyPressEvent(QKeyEvent *event)
{
    int key = VirtualKeyFromQt(event->key(), event->modifiers());
    if (key != vkF10 && key != vk::Escape)
        return QDialog::keyPressEvent(event);
    event->accept();
    const QWidget *focused = QApplication::focusWidget();
    if (focused && focused != this && isAncestorOf(focused))
        return;
    FormKeyDown(key, ShiftStateFromQt(event->modifiers()));
}
