#pragma once

#include <QApplication>

// The program's application object. An exception that escapes an event handler is caught
// at the event dispatch and shown by the standard error display of the dialogs seam
// (HandleException); the event counts as handled and the program goes on.
// The fonts that stand in for Windows fonts the windows name (Tahoma) where those are not
// installed; the application object installs them.
void InstallFontSubstitutes();

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
    // Installs Qt's own texts in the given language ("ru": the standard dialogs' captions and
    // buttons), read from Qt's translations folder; false when they are not installed.
    bool InstallQtTranslations(const QString &language);
};
