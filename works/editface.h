#pragma once

#include "GridKeys.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class Tfrmeditface;
}

class TDataSource;
class TDbDataSet;

// Key (field_key) of the person the next editor opens; 0, or a key that matches no row of
// bd_face, starts a new person. Set by the opener before it creates the editor.
extern int edit_face_key;
// When not empty, a new person gets this value in fk_bd_firm.
extern QString edit_face_firm;

// The person editor: one row of bd_face edited on a cached copy. Created anew for every
// opening (set edit_face_key first), shown modally, freed when it closes.
//
// Creation reads the person, or appends and posts a new record whose key is taken from
// GEN_BD_FACE_ID at once (the value is used up even when the user cancels). A failure while
// loading is shown by the standard error display and the window is shown all the same,
// without its record. Save writes the cached row in dm->WriteTrans and commits it; a failure
// of the save is shown and leaves the window open with its cached record.
class Tfrmeditface : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmeditface(QWidget *parent = nullptr);
    ~Tfrmeditface() override;

    TDbDataSet *qface;
    TDataSource *dsface;

public slots:
    void btnokClick();
    void btncancelClick();

protected:
    // F10 saves and Esc cancels only while the window itself holds the focus; keys left
    // over by its boxes and buttons do nothing of the window's own.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
    void FormKeyDown(int &Key, TShiftState Shift);

    std::unique_ptr<Ui::Tfrmeditface> ui;
};

// The open person editor, nullptr when none.
extern Tfrmeditface *frmeditface;
