#pragma once

#include "GridKeys.h"
#include "ReportDataSets.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class Tfrmeditsmartprint;
}

class TDataSource;
class TDbDataSet;
class TReport;

// Set by the opener before it creates the editor, read while the editor is created.
// Key of the print form to edit; 0 starts a new form.
extern int edit_smartprint_key;
// The mode a new form receives.
extern int edit_smartprint_rezhim;

// The print-form editor: one row of bd_smart_print, new or existing, edited on a cached
// copy. Save applies the cache in dm->WriteTrans and commits it; Cancel, Esc (anywhere in the
// window) and the window's close drop every cached change.
//
// Created anew for each opening and freed when it closes. A new form draws its key from
// GEN_BD_SMART_PRINT_ID while the window is created (the value is used up when the user
// cancels). An error while the row is opened is shown by the standard error display and the
// window is shown all the same, without its row.
class Tfrmeditsmartprint : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmeditsmartprint(QWidget *parent = nullptr);
    ~Tfrmeditsmartprint() override;

    // The edited form: reads in SelectTrans, writes BD_SMART_PRINT by FIELD_KEY in WriteTrans,
    // cached; a new row takes the select's parameter field_key as its key.
    TDbDataSet *qsmart;
    TDataSource *dssmart;
    // The modes of BD_SMARTPRINT_REZHIM for the mode list.
    TDbDataSet *qrezhim;
    TDataSource *dsrezhim;
    TReport *Report1;

    // The values the designer's build substitutes (the catalogue's, copied when it opens the
    // editor).
    QString parametr, parametr1, parametr2, parametr3, parametr4, parametr5;

public slots:
    // Writes the cached row, when it changed, and closes. A failure is shown and the window
    // stays open with its cache.
    void btnokClick();
    void btncancelClick();
    // The designer on the row's template with the report datasets built from the texts as
    // they stand in the window; the designed template goes into the cache.
    void BtnDesignClick();

protected:
    // The window's key preview: sees the keys of its controls (the memos too) before they do.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
    void FormKeyDown(int &Key, TShiftState Shift);

    std::unique_ptr<Ui::Tfrmeditsmartprint> ui;
    // The query datasets and report datasets of the last designer build.
    TReportDataSets lists_;
};

// The open editor, nullptr when none.
extern Tfrmeditsmartprint *frmeditsmartprint;
