#pragma once

#include <QString>

#include <exception>
#include <map>
#include <optional>
#include <vector>

// The dialogs seam: every message box, question, input box, file dialog and the standard
// error display of the program go through the one current TDialogs. The program installs
// TQtDialogs; tests install a scripted implementation of their own. Nothing else calls
// QMessageBox or QFileDialog.

// Modal results, numbered as the platform numbers them (a button is named by its result).
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrClose = 11
};

// The icon (and standard caption) of a message: mtCustom shows no icon.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// A question: the buttons are given by their modal results, in the order shown.
struct TQuestion {
    TMsgDlgType type = mtConfirmation;
    QString caption; // empty: the standard caption of the type
    QString text;
    std::vector<int> buttons;        // e.g. {mrYes, mrNo, mrCancel}; empty means {mrOk}
    int defaultButton = mrNone;      // mrNone: the first button
    std::map<int, QString> captions; // button captions by modal result; others keep the standard one
};

// An open or save file dialog.
struct TFileDialogOptions {
    QString caption;    // empty: the standard title
    QString folder;     // initial folder; empty: the current one
    QString filter;     // in the form "Описание|*.ext;*.ex2|Все|*.*"; empty: all files
    QString fileName;   // proposed name (may be a pattern such as "*.db")
    QString defaultExt; // "vltpf" or "*.vltpf": added to a typed name without an extension
};

class TDialogs {
public:
    virtual ~TDialogs() = default;

    // A message with an OK button only.
    virtual void ShowMessage(TMsgDlgType type, const QString &caption, const QString &text) = 0;
    // A question; returns the modal result of the button pressed. Closing the box without a
    // button (Esc, the window's close) gives mrCancel, as the platform's dialog does.
    virtual int Ask(const TQuestion &question) = 0;
    // The single-value input box (at most maxLength characters); std::nullopt when cancelled.
    virtual std::optional<QString> InputQuery(const QString &caption, const QString &prompt, const QString &value,
                                              int maxLength = 255) = 0;
    virtual std::optional<QString> OpenFileName(const TFileDialogOptions &options) = 0;
    virtual std::optional<QString> SaveFileName(const TFileDialogOptions &options) = 0;
    // The standard error display: an error box with the error's text.
    virtual void ShowError(const QString &text) = 0;

    // The process-wide current seam. Installing does not take ownership; install nullptr
    // (or destroy the installed object) to remove it. Current() throws std::logic_error
    // when none is installed, so a forgotten installation is loud.
    static TDialogs &Current();
    static void Install(TDialogs *dialogs);
    static TDialogs *Installed();
};

// RAII installation (tests): installs on construction, puts back the previous one after.
class TDialogsInstaller {
public:
    explicit TDialogsInstaller(TDialogs &dialogs);
    ~TDialogsInstaller();
    TDialogsInstaller(const TDialogsInstaller &) = delete;
    TDialogsInstaller &operator=(const TDialogsInstaller &) = delete;

private:
    TDialogs *previous_;
};

// Short forms on the current seam, named as the platform names them.

// The plain message box: no icon, the application's title as caption, an OK button.
void ShowMessage(const QString &text);
// The standard message dialog: the type's caption and icon, the given buttons.
int MessageDlg(const QString &text, TMsgDlgType type, std::vector<int> buttons, int defaultButton = mrNone);
// The input box: value in and out; true on OK.
bool InputQuery(const QString &caption, const QString &prompt, QString &value);
// The standard error display of an exception: call inside a catch block. std::exception
// shows what() (UTF-8); anything else shows a generic text. A database error that came with
// a lost connection the connection's question has told of (EDbError::Reported) is not shown.
void HandleException(const std::exception_ptr &error = std::current_exception());
// The text the standard error display shows for an exception.
QString ExceptionText(const std::exception_ptr &error);
