#pragma once

class QApplication;

// The program's start-up over an existing application object, in this order: application
// title "Solvarn", the Qt dialogs and the grid center, then the main window `frmmain` (it sets
// app_path and temp_path), the data module `dm` (not connected) and the login dialog
// `PasswordDlg` (not shown). Showing the main window opens the login modally from the event loop.
void CreateForms();
// Releases what CreateForms made, in the reverse order, and clears the globals.
void FreeForms();
// CreateForms, show the main window, run the event loop until it ends, FreeForms.
// Returns the event loop's exit code.
int RunProgram(QApplication &app);
