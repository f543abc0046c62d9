#pragma once

#include "GridKeys.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFrmFace;
}

class TDataGrid;
class TDbDataSet;
class TGridColumn;
class TSelectedRecord;
struct TGridCellParams;
struct TGridDrawCell;

// The persons list: every row of bd_face in a read-only grid, with new (F4), edit (F3,
// double click) and delete (F8) of persons, and the marking component on the grid for
// marks and the search by name.
//
// Created anew for every opening and shown modally over its owner; Esc or the close box
// ends the display and hides it. Every activation re-reads the list, so whatever the
// person editor saved shows as soon as it closes. The list reads in dm->SelectTrans and
// deletes in dm->WriteTrans, committing it (and whatever else is pending in it).
class TFrmFace : public QDialog {
    Q_OBJECT
public:
    explicit TFrmFace(QWidget *parent = nullptr);
    ~TFrmFace() override;

    // Every row and column of bd_face; deletes are cached until applied by TBdelClick.
    TDbDataSet *qFace;
    // The window's marking component on GridFace, keyed by field_key, searching NAME.
    TSelectedRecord *selrec_telo;

    TDataGrid *GridFace() const;

public slots:
    // The first activation opens qFace, every later one re-reads it in full.
    void FormActivate();
    // Every key but Enter and Esc goes to the marking component; its failures are dropped.
    void GridFaceKeyDown(int &Key, TShiftState Shift);
    void GridFaceKeyPress(QChar &Key);
    void GridFaceDrawColumnCell(const TGridDrawCell &Cell);
    // A marked row gets the background MarkedRowColor.
    void GridFaceGetCellParams(TGridColumn *Column, TGridCellParams &Params);
    // Edits the current person; any failure is dropped without a message.
    void GridFaceDblClick();
    // Opens the person editor for a new person, whether or not the list has rows.
    void TBAddClick();
    // Opens the person editor on the current person; nothing when the list is empty.
    void TBRedoClick();
    // Asks, then deletes the current person and commits; nothing when the list is empty.
    // A failure is shown by the standard error display and the row stays in the list.
    void TBdelClick();

protected:
    bool event(QEvent *event) override;
    // The window's key preview: sees the keys of its controls before they do.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormKeyDown(int &Key, TShiftState Shift);
    void openPersonEditor();

    std::unique_ptr<Ui::TFrmFace> ui;
};

// The open persons list, nullptr when none.
extern TFrmFace *FrmFace;

// Creates a new persons list over owner and shows it modally; returns when it is closed.
// The main window's persons command (Tfrmmain::NsotrudClick) runs it.
void ShowPersonsList(QWidget *owner);
