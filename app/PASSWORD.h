#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class TIniFile;

namespace Ui {
class TPasswordDlg;
}

// The login dialog: connects the data module's connection to the server address and alias
// the user gives, as SYSDBA with the typed password. Stays open until a connection
// succeeds; any other way of closing it ends the program.
//
// The server address and the alias come from section [connect] of app_path + "config.ini"
// when the dialog is shown and are written back only after the connection and both
// transactions are up. On success the caption of the window that owns the dialog (the
// main window) becomes "Solvarn - [address]:[alias]".
class TPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordDlg(QWidget *parent = nullptr);
    ~TPasswordDlg() override;

    // Ends the program when the dialog closes without a connection; QCoreApplication::exit(0)
    // by default. Tests replace it.
    std::function<void()> TerminateApp;

public slots:
    // The connect sequence; the dialog closes with Accepted only when it succeeded.
    void OKBtnClick();
    void ProfileChange();
    void FormClose(int result);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void FormShow2();
    // Enter is always consumed (Key set to 0): alone it presses OK, with Shift it moves to
    // the user name box when that can take the focus.
    void passwordKeyDown(int &Key, Qt::KeyboardModifiers Shift);

    std::unique_ptr<Ui::TPasswordDlg> ui;
    std::unique_ptr<TIniFile> config_ini;
};

extern TPasswordDlg *PasswordDlg;
