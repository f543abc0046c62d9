#pragma once

#include "GridKeys.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class Tfrmsmartprint;
}

class QPrinter;
class TDataGrid;
class TDataSource;
class TDbDataSet;
class TReport;
class TReportExportFilter;
class TRtfExport;
class TXlsExport;

// The print-form catalogue: the print forms (bd_smart_print) of one mode, run for the
// record its caller names (preview, print, RTF and Excel export, and printing one form
// after another over the caller's marks in z_selrecs), and kept (new, edit and copy
// through the print-form editor, delete, the template designer, export and import through
// the exchange file).
//
// Opened by start_print only: each call creates a new catalogue, sets the substitution
// values `par` and `doppar1` .. `doppar5` of the report datasets and shows it modally; it
// frees itself, with the report datasets of its last build, when it closes. The list reads
// in dm->SelectTrans and writes in dm->WriteTrans, each post and delete committed at once.
class Tfrmsmartprint : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmsmartprint(QWidget *parent = nullptr);
    ~Tfrmsmartprint() override;

    // The catalogue of the mode listed for the calling window's class (in lower case) in
    // BD_SMARTPRINT_REZHIM, the smallest when there are several, sorted by name; batch
    // printing prints the marks of the calling window's handle. Without a mode for the
    // class it shows "Ошибка." and opens nothing. `parcount` has no effect.
    // True once the catalogue was shown and closed; false when it was not opened.
    static bool start_print(const QString &par, QWidget *roditel, int parcount, const QString &doppar1,
                            const QString &doppar2, const QString &doppar3, const QString &doppar4,
                            const QString &doppar5, const QString &pref_fk);
    // The catalogue of mode `rzm`, in the server's order; batch printing prints the marks
    // of `sel_handle`.
    static bool start_print(const QString &par, int rzm, int parcount, const QString &doppar1, const QString &doppar2,
                            const QString &doppar3, const QString &doppar4, const QString &doppar5,
                            const QString &pref_fk, int sel_handle);

    // The window a new catalogue is centred on and owned by. The main window lives on a floor
    // above the print forms; the program installs it here at start-up. Without it, or while
    // it returns none, the active window is taken.
    static inline std::function<QWidget *()> OwnerWindow;

    // The mode whose forms are listed.
    int rezhim = 0;
    // The frmhandle of the marks that batch printing prints.
    int sel_handle = 0;

    // The forms of the mode; its own statements delete a form by key, update it by key and
    // re-read it by mode and key.
    TDbDataSet *qsmart;
    TDataSource *DataSource1;
    // The check query of the current form.
    TDbDataSet *qcheck;
    TReport *Report1;
    std::unique_ptr<TRtfExport> RTFExport1;
    std::unique_ptr<TXlsExport> XLSExport1;

    // The printer batch printing prints on, all forms of one batch as one job: nullptr
    // prints on the printer that Report1's print options name.
    QPrinter *BatchPrinter = nullptr;

    TDataGrid *DBGrid1() const;

public slots:
    // Preview of the current form, after its check query; any failure shows "Ошибка!".
    void BtnPrintClick();
    void DBGrid1DblClick();
    // Printing with the print dialog, after the check query.
    void ToolButton3Click();
    // Each mark of sel_handle (with the key prefix, when one was given) printed in turn,
    // without the print dialog; a check that blocks ends the batch.
    void btnBatchClick();
    // RTF and Excel export, without the check query.
    void ToolButton6Click();
    void ToolButton7Click();
    // The designer on the current form's template; the designed template is stored at once.
    void ToolButton1Click();
    void BtnAddClick();
    void BtnEditClick();
    // Asks, then deletes the current form.
    void BtnDelClick();
    // Stores a copy of the current form under a new key and edits it.
    void ToolButton2Click();
    // The exchange file: the current form written to a file, a file's form added.
    void btnExpClick();
    void btnImpClick();
    void escExecute();
    // Every activation re-reads the current form.
    void FormActivate();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The window's key preview: sees the keys of its controls before they do.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormKeyDown(int &Key, TShiftState Shift);
    // Opens the list with the given select text, its parameter `par` the mode.
    void openList(const QString &selectText);
    // A new catalogue over the main window; the substitution values stored.
    static std::unique_ptr<Tfrmsmartprint> create(const QString &par, const QString &doppar1, const QString &doppar2,
                                                  const QString &doppar3, const QString &doppar4,
                                                  const QString &doppar5);
    // Opens the list and shows the catalogue modally, centred on its owner; returns when it
    // has closed. False (the window freed, nothing shown) when the list cannot be opened.
    static bool openAndShow(std::unique_ptr<Tfrmsmartprint> window, const QString &selectText);
    bool hasForms() const;
    void startWriteTrans();
    // The current form's report prepared in Report1 (added to the pages prepared before
    // when `append`); false when its check query blocked or a dialog of the report was
    // cancelled.
    bool prepareCurrent(bool check, bool append = false);
    void exportCurrent(TReportExportFilter &filter);
    // A command on the current form: nothing while a batch prints or when the list is
    // empty; an error goes to the standard error display.
    void formCommand(const std::function<void()> &body);
    void runBatch();
    // The pages prepared by a batch printed without the print dialog.
    void printPrepared();
    void openEditor();
    void copyCurrent();

    std::unique_ptr<Ui::Tfrmsmartprint> ui;
    // Key prefix of the marks that batch printing prints; empty: all.
    QString pref_fk;
    // Set while a batch prints: commands wait and the window stays open.
    bool busy_ = false;
};

// The open catalogue, nullptr when none.
extern Tfrmsmartprint *frmsmartprint;
