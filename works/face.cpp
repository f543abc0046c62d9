#include "face.h"
#include "ui_face.h"

#include "Colors.h"
#include "Dialogs.h"
#include "FaceData.h"
#include "TSelectedRecord.h"
#include "datam.h"
#include "editface.h"

#include <QKeyEvent>

TFrmFace *FrmFace = nullptr;

TFrmFace::TFrmFace(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFrmFace>())
{
    ui->setupUi(this);

    SetButtonImages(this);
    qFace = NewFaceDataSet(this, QStringLiteral("qFace"), {QStringLiteral("select *"), QStringLiteral("from BD_FACE")});
    qFace->AutoUpdateOptions().UpdateOnlyModifiedFields = true;
    qFace->AutoUpdateOptions().UseReturningFields = true;
    ui->GridFace->SetDataSet(qFace);

    FormCreate();

    // Key preview: the controls' keys pass the window's own handler first.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

TFrmFace::~TFrmFace()
{
    if (FrmFace == this)
        FrmFace = nullptr;
}

TDataGrid *TFrmFace::GridFace() const
{
    return ui->GridFace;
}

void TFrmFace::FormCreate()
{
    selrec_telo = new TSelectedRecord(this, ui->GridFace, QStringLiteral("field_key"), QStringLiteral("NAME"), 255,
                                      QString(), QString(), 0, QString(), QString(), QString());
}

bool TFrmFace::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void TFrmFace::FormActivate()
{
    if (qFace->Active())
        qFace->FullRefresh();
    else
        qFace->Open();
}

bool TFrmFace::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        int key = VirtualKeyFromQt(keyEvent->key(), keyEvent->modifiers());
        if (key != 0) {
            FormKeyDown(key, ShiftStateFromQt(keyEvent->modifiers()));
            if (key == 0)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmFace::FormKeyDown(int &Key, TShiftState)
{
    if (Key == vk::Escape) {
        Key = 0;
        close();
    }
}

void TFrmFace::GridFaceKeyDown(int &Key, TShiftState Shift)
{
    if (Key == vk::Return || Key == vk::Escape)
        return;
    // A failing mark or search step must not disturb the list: it is dropped unseen.
    try {
        selrec_telo->KeyDown(Key, Shift);
    } catch (const std::exception &) {
    }
}

void TFrmFace::GridFaceKeyPress(QChar &Key)
{
    selrec_telo->Search_InputChar(ui->GridFace, Key);
}

void TFrmFace::GridFaceDrawColumnCell(const TGridDrawCell &Cell)
{
    selrec_telo->Search_DrawText(ui->GridFace, Cell);
}

void TFrmFace::GridFaceGetCellParams(TGridColumn *, TGridCellParams &Params)
{
    if (selrec_telo->Selected(Params.Row))
        Params.Background = ColorFromBGR(MarkedRowColor);
}

void TFrmFace::GridFaceDblClick()
{
    // A double click never reports: whatever goes wrong is dropped.
    try {
        TBRedoClick();
    } catch (const std::exception &) {
    }
}

void TFrmFace::TBAddClick()
{
    edit_face_key = 0;
    openPersonEditor();
}

void TFrmFace::TBRedoClick()
{
    if (!qFace->Active() || qFace->IsEmpty())
        return;
    edit_face_key = qFace->FieldByName(QStringLiteral("field_key")).AsInteger();
    openPersonEditor();
}

void TFrmFace::openPersonEditor()
{
    // The editor frees itself when it closes.
    auto *editor = new Tfrmeditface(this);
    editor->exec();
    // The list takes the activation back from the closed editor, as a modal display hands
    // it back to the window it was opened from; not every window system does that itself.
    // That activation re-reads the list.
    activateWindow();
}

void TFrmFace::TBdelClick()
{
    if (!qFace->Active() || qFace->IsEmpty())
        return;
    if (MessageDlg(QStringLiteral("Удалить ответственное лицо?"), mtConfirmation, {mrYes, mrNo}, mrYes) != mrYes)
        return;
    try {
        qFace->Delete();
        qFace->ApplyUpdates();
        dm->WriteTrans->Commit();
        qFace->Refresh();
    } catch (const std::exception &) {
        // A delete the server refused is not kept in the cache: the row shows again.
        if (qFace->UpdatesPending())
            qFace->CancelUpdates();
        HandleException();
    }
}

void ShowPersonsList(QWidget *owner)
{
    // Closing only hides the list; it is freed as soon as its modal display ends.
    std::unique_ptr<TFrmFace> list(new TFrmFace(owner));
    FrmFace = list.get();
    list->exec();
}
