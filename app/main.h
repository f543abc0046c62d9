#pragma once

#include "Dialogs.h"
#include "GridKeys.h"
#include "TScripter.h"
#include "UpdateImport.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class Tfrmmain;
class TfrmmainFilePage;
class TfrmmainNewsPage;
} // namespace Ui

class TDbDataSet;
class TGridColumn;
struct TGridCellParams;

// The program's main window: the update scripts stored in the database with their run marks
// and outcome flags (filter, search, marking, the import from the update file, the run of
// the marked scripts), the update file's scripts, and the news items and tips in the
// database.
//
// Created first at start-up, before the data module; its grids, image columns and script
// runner are bound to the data module once that exists (at the latest when the window is
// first shown). Its first showing opens the login dialog modally; every activation with a
// connection (re)reads the scripts list; closing it saves the scripts grid's column
// visibility into app_path + "grids.ini" and ends the program.
class Tfrmmain : public QMainWindow, public TUpdateImportView {
    Q_OBJECT
public:
    explicit Tfrmmain(QWidget *parent = nullptr);
    ~Tfrmmain() override;

    // Ends the program once the window has closed; QCoreApplication::exit(0) by default.
    // Tests replace it.
    std::function<void()> TerminateApp;

    // The work record commands over the main window: a new record, the work list's current
    // record, a copy of it. The work record editor lives in a library above the main
    // window's; the program installs these at start-up, and the commands do nothing without
    // them.
    static inline std::function<void(QWidget *owner)> AddWork;
    static inline std::function<void(QWidget *owner)> EditWork;
    static inline std::function<void(QWidget *owner)> CopyWork;

    // Opens the persons list over the main window and returns when it closes. The list
    // lives in a library above the main window's; the program installs it at start-up, and
    // NsotrudClick does nothing without it.
    static inline std::function<void(QWidget *owner)> OpenPersonsList;

    // Opens the print-form catalogue of a mode (start_print with par, mode, parcount,
    // doppar1 .. doppar5, pref_fk and the marks handle) and returns when it closes. The
    // catalogue lives in a library above the main window's; the program installs it at
    // start-up, and BtnprintscriptClick does nothing without it.
    static inline std::function<bool(const QString &par, int rzm, int parcount, const QString &doppar1,
                                     const QString &doppar2, const QString &doppar3, const QString &doppar4,
                                     const QString &doppar5, const QString &pref_fk, int sel_handle)>
        StartPrint;

    // The script runner of the run of the marked scripts.
    TScripter qExec;

    // The outcome dialog of the run (see RunLoop.h).
    int MyMessageDialog(const QString &Msg, const QString &DLGCaption, TMsgDlgType DlgType,
                        const std::vector<int> &Buttons);

    // --- the import's view ---
    void SetStatus(const QString &text, std::optional<quint32> color) override;
    QString Status2() const override;
    void SetStatus2(const QString &text, std::optional<quint32> color) override;
    void ProcessMessages() override;
    void RepaintStatus() override;
    void ShowFilePage(const QString &caption) override;
    void ShowFileScripts(const TSqliteResult &rows, int currentRow) override;

public slots:
    // Every activation: without a connection (after a short wait) nothing; the first one
    // opens the scripts list and restores its column visibility, later ones re-read it
    // keeping the current script; then the list is sorted by the grid's sort markers.
    void FormActivate();
    // Re-opens the scripts list with "Только невыполненные" and the search text, keeping the
    // current script and the grid's sort.
    void ActivateFilter_script();

    void btnAppendClick();
    void btnRunMarkedClick();
    void btnMarkAllClick();
    void btnUnmarkAllClick();
    void BtnfindClick();
    void cbscript_newClick();
    void escript_findKeyDown(int &Key, TShiftState Shift);
    void gridScriptsKeyDown(int &Key, TShiftState Shift);
    void gridScriptsKeyPress(QChar &Key);
    void gridScriptsColumns0UpdateData(TGridColumn *Column, QString &Text, QVariant &Value, bool &UseText,
                                       bool &Handled);
    void gridScriptsGetCellParams(TGridColumn *Column, TGridCellParams &Params);
    void DBGrid1GetCellParams(TGridColumn *Column, TGridCellParams &Params);
    void BtndelscriptClick();
    void btnDelNewsClick();
    void btnDelTipsClick();
    void PageControl1Change(int index);
    void pageNewsTipsBDShow();
    void NquitClick();
    // The work record editor, modal: a new record, the work list's current record, a copy.
    void BtnAddworkClick();
    void BtnEditworkClick();
    void BtnCopyworkClick();
    // The persons list, modal; returns when it is closed.
    void NsotrudClick();
    // The print forms of mode 2 for the current script; nothing when the list holds no row.
    void BtnprintscriptClick();

    // The script runner's two events.
    void qExecAfterStatementExecute(QObject *Sender, int Line, int StatementNo, TStatementDesc &Desc,
                                    const QStringList *Statement);
    void qExecExecuteError(QObject *Sender, int StatementNo, int Line, const QStringList &Statement, int SQLCode,
                           const QString &Msg, bool &doRollBack, bool &Stop);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    // Binds the grids, the image columns and the runner to the data module (once, when the
    // module exists).
    void bindToDataModule();
    void fileScriptChanged();
    // The pages the first showing does not show (the update file's scripts, the news and
    // tips), built when they are first selected or first needed.
    Ui::TfrmmainFilePage &filePage() const;
    Ui::TfrmmainNewsPage &newsPage() const;
    void builtPageShown(QWidget *page) const;

    std::unique_ptr<Ui::Tfrmmain> ui;
    mutable std::unique_ptr<Ui::TfrmmainFilePage> filePage_;
    mutable std::unique_ptr<Ui::TfrmmainNewsPage> newsPage_;
    // The update file's scripts as gridSQLite shows them: rows in memory, read-only.
    TDbDataSet *sourceSQLite;
    std::unique_ptr<TUpdateImport> import_;
    bool bound_ = false;
    bool shown_ = false;
    // The first showing's login has ended: activations count from then on.
    bool loggedIn_ = false;
};

extern Tfrmmain *frmmain;
