#pragma once

// The run of the marked update scripts behind "ВЫПОЛНИТЬ", the two handlers of the script
// runner `qExec` and the outcome dialog. The main window owns `qExec` and the hidden memo
// `Memo1`; it wires the runner once with WireRunner and calls RunMarkedScripts from its
// button. Nothing here draws: every question and message goes through the dialogs seam.

#include "Dialogs.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

class QPlainTextEdit;
class TScripter;
struct TStatementDesc;

// The last statement that reached the server failed. Set by qExecExecuteError, cleared by
// qExecAfterStatementExecute and at the start of every script.
extern bool script_error;
// What the outcome dialog says about that failure: the start of the statement and the
// server's message. Emptied together with script_error.
extern QString script_error_text;

// The run stopped because a script's outcome cannot be written (its row is locked, the
// script closed the connection): what ran before is committed, the script keeps its mark
// and its flags.
class ERunInterrupted : public std::runtime_error {
public:
    explicit ERunInterrupted(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The runner as the main window needs it: statements on dm->db in dm->WriteTrans, no commit
// of its own after DDL, its two events on the handlers below.
void WireRunner(TScripter &qExec);

// The whole of a click on "ВЫПОЛНИТЬ": every script of bd_scripts marked to run, whatever
// the list's filter shows, in release order (fk_version, then number_in_update), each handed
// to qExec line by line through Memo1 (may be nullptr) and run from its first statement.
// What a script leaves pending in WriteTrans is committed when it ends; a script that ends
// inside a batch (BATCH START without BATCH EXECUTE) has failed. Each script's outcome is
// then written by one statement (mark cleared, run time, flags): a clean run sets it
// applied, a failure asks the user first (Yes: applied with error, No: failed, Cancel:
// stamped with its flags unchanged, and the run stops). The list is re-read at the end, not
// after Cancel.
// A parse failure ("Can't find end token") or any other exception the runner lets through
// leaves at once, the script's unsaved work undone: that script keeps its mark and flags,
// later scripts do not run. An outcome that cannot be written, and a script that closes the
// connection, end the run with ERunInterrupted naming the script.
// A lost connection ends the run without an error (the connection layer has asked its
// question): Status (may be empty) gets the line naming the script and the last statement
// executed, and once the connection is back the script is recorded (stamped, unmarked): as
// applied when all its statements ran and were committed, else as failed (error_flag 1), so
// that it does not run again unasked.
// SIGTERM, SIGINT and SIGHUP during the run: the statement under way ends, the script stops
// before its next statement and is recorded as failed (applied when it had come to its
// end), and the process ends by the signal. The run keeps its progress in a journal file in
// app_path (RunJournal.h), so that a run killed outright is recorded, and named to the user,
// by the next start; a journal the run cannot create stops it before the first script.
void RunMarkedScripts(TScripter &qExec, QPlainTextEdit *Memo1, const std::function<void(const QString &)> &Status = {});

// Records the script a run on dm's database left unfinished (the program killed, the
// connection lost) and tells the user what the run had not told: which script stopped after
// which statement. Called when a lost connection is back; RunMarkedScripts does the same
// before every run.
void ReportInterruptedRun();
// The same without showing: returns what to tell (empty when nothing). The main window's
// first activation after the login shows it once the list is open.
QString RecordInterruptedRun();

// After every statement the runner sent without error: commits WriteTrans retaining it, so
// each successful statement stays committed whatever follows.
void qExecAfterStatementExecute(QObject *Sender, int Line, int StatementNo, TStatementDesc &Desc,
                                const QStringList *Statement);
// A statement failed: records the failure text for the outcome dialog. The runner then rolls
// the statement back and skips the rest of its script.
void qExecExecuteError(QObject *Sender, int StatementNo, int Line, const QStringList &Statement, int SQLCode,
                       const QString &Msg, bool &doRollBack, bool &Stop);

// The outcome dialog: a message dialog of the type with the given buttons (modal results),
// the caption DLGCaption and the buttons named by their result ("Да", "Нет", "Отмена",
// "Повторить", "Игнорировать", "Да для всех", "Нет для всех"; others keep their standard
// caption). Returns the modal result of the button pressed.
int MyMessageDialog(const QString &Msg, const QString &DLGCaption, TMsgDlgType DlgType,
                    const std::vector<int> &Buttons);

// --- texts and lines, for the window and for tests ---

// The lines the memo makes of a text: a break at every CR LF, lone LF and lone CR; the part
// after the last break is the last line (empty when the text ends in a break).
QStringList MemoLines(const QString &text);
QStringList MemoLines(QString &&text);
// The failure text of one statement: its first 50 characters and the server's message.
QString StatementFailureText(const QStringList &Statement, const QString &Msg);
// The question after a failed script (line breaks are CR).
QString ScriptFailureMessage(const QString &key, const QString &name, const QString &errorText);
