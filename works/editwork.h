#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TfrmEditWork;
}

class QWidget;
class TDataSource;
class TDbDataSet;
class TDbField;

// Set by the opener before it creates the editor, read while the editor is created.
// Key of the work record to edit; 0 starts a new record.
extern int edit_work_key;
// When not empty: written as text to fk_parent of a new record.
extern QString edit_work_parent;
// When not empty: the key of a bd_task row whose texts and priority fill a new record, and
// its fk_bd_task. The editor empties this and edit_work_parent whenever it closes.
extern QString edit_work_task;

// The direction an up-down control reports for one step.
enum TUpDownDirection { updNone, updUp, updDown };

// The work record editor: one row of bd_version_history, new or existing, edited on a cached
// copy. Save posts, applies the cache in dm->WriteTrans, commits it, re-reads dm->qinwork and
// puts it on the saved record; cancel (or closing the window) drops every cached change.
//
// Created anew for each opening (see OpenEditWork); it frees itself when it closes. The
// record is loaded (or a new one started with its defaults) while the window is created;
// an error there is shown by the standard error display and the window opens all the same.
// Without a connection the window opens empty.
class TfrmEditWork : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditWork(QWidget *parent = nullptr);
    ~TfrmEditWork() override;

    // The edited record: reads in SelectTrans, writes BD_VERSION_HISTORY by FIELD_KEY in
    // WriteTrans, cached; a new record draws its key from GEN_BD_VERSION_HISTORY_ID.
    TDbDataSet *qwork;
    TDataSource *dswork;
    // Developers (bd_face).
    TDbDataSet *qproger;
    TDataSource *dsproger;
    // Module names in use; a name added to the list writes nothing.
    TDbDataSet *qmodal;
    TDataSource *dsmodal;
    // Task-group names in use; likewise.
    TDbDataSet *qproj;
    TDataSource *dsproj;

public slots:
    // Opens the three lists that are not open yet (nothing without a connection).
    void FormActivate();
    // "Сохранить". A failure is shown by the standard error display and the window stays
    // open with the record as it was, so the user can correct it and save again.
    void BtSaveClick();
    // "Отмена": closes, dropping the cached changes.
    void BtCancelClick();
    // The release edit's buttons: 0 looks a release up by its number, 1 clears it.
    void DBButtonEdit1PropertiesButtonClick(int AButtonIndex);
    // "+" beside the module: a new module name for the record.
    void BtnAddModalClick();
    // "+" beside the task group: a new task-group name for the record.
    void btnBtnAddProjClick();
    // "+" beside the return count: one more return.
    void Btnaddcnt_backClick();
    // Steps of the planned and the actual time: up adds 1, anything else subtracts 1, and a
    // result of exactly 1 becomes 0.5. AllowChange is always left true.
    void UpDown1ChangingEx(bool &AllowChange, int NewValue, TUpDownDirection Direction);
    void ud1ChangingEx(bool &AllowChange, int NewValue, TUpDownDirection Direction);
    // Steps of the priority: up adds 1, anything else subtracts 1.
    void UpDown2ChangingEx(bool &AllowChange, int NewValue, TUpDownDirection Direction);
    // Every data change of the record: "Доработки закрыты" is shown only while add_text is
    // not empty.
    void dsworkDataChange(TDbField *Field);

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    // Esc does not close the editor: only "Отмена" and the window's own close drop the edit.
    void keyPressEvent(QKeyEvent *e) override;

private:
    void FormCreate();
    void FormClose();
    void startNewRecord();
    void addListName(TDbDataSet &list, const QString &caption, const QString &prompt, const QString &fieldName);
    void stepTime(const QString &fieldName, TUpDownDirection direction);
    void wireUpDown(class QSpinBox *control, void (TfrmEditWork::*handler)(bool &, int, TUpDownDirection));

    std::unique_ptr<Ui::TfrmEditWork> ui;
};

// The open editor; nullptr when none is open.
extern TfrmEditWork *frmEditWork;

// Creates the editor for edit_work_key over `parent` (centred on it), shows it modally and
// returns once it has closed and freed itself.
void OpenEditWork(QWidget *parent);

// The main window's work commands.
// A new work record.
void BtnAddworkClick(QWidget *parent);
// The work list's current record; nothing when the list holds no row.
void BtnEditworkClick(QWidget *parent);
// Writes a copy of the work list's current record under a new key (current time stamp,
// login NULL, every other column as it was), committed at once, puts the list on the copy
// and opens the editor on it. Nothing when the list holds no row. Returns the new key (0 when
// nothing was copied). EDbError when the copy cannot be written: the list is not re-read
// and the editor not opened.
qint64 CopyWorkRecord();
void BtnCopyworkClick(QWidget *parent);
