#pragma once

#include <QApplication>

// The program's application object. An exception that escapes an event handler is caught
// at the event dispatch and shown by the standard error display of the dialogs seam
// (HandleException); the event counts as handled and the program goes on.
// The fonts that stand in for Windows fonts the windows name (Tahoma) where those are not
// installed; the application object installs them.
void InstallFontSubstitutes();
// Installs, in the application, Qt's own texts in the given language ("ru": the standard
// dialogs' captions and buttons, read from Qt's translations folder) and the platform's own
// texts (built into the program); false when Qt's are not installed.
bool InstallTranslations(QCoreApplication &app, const QString &language);
// Dates and numbers in the standard dialogs (the file dialog's dates and sizes) follow the
// given locale whatever the machine's is. Called before the application object exists:
// Qt reads the machine's locale once, from the environment.
void UseLocaleOfStandardDialogs(const char *locale);

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
    // InstallTranslations for this application.
    bool InstallQtTranslations(const QString &language);
};
