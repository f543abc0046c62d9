#include "editface.h"
#include "ui_editface.h"

#include "DataBindings.h"
#include "Dialogs.h"
#include "FaceData.h"
#include "SearchWords.h"
#include "TDataSource.h"
#include "datam.h"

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

    SetButtonImages(this);
    qface = NewFaceDataSet(
        this, QStringLiteral("qface"),
        {QStringLiteral("select *"), QStringLiteral("from bd_face"), QStringLiteral("where field_key=:field_key")});
    // A new person takes the select's parameters into its fields; its key keeps the
    // generator's value.
    qface->AutoUpdateOptions().AutoParamsToFields = true;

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

void Tfrmeditface::btncancelClick()
{
    close();
}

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
