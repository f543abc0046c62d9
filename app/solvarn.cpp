#include "startup.h"

#include "Application.h"
#include "editwork.h"
#include "face.h"
#include "main.h"
#include "smartprint.h"

int main(int argc, char **argv)
{
    UseLocaleOfStandardDialogs("ru_RU.UTF-8");
    // Exceptions that escape an event handler are shown through the dialogs, as errors.
    TApplication app(argc, argv);
    // The platform's standard dialogs and its own messages speak Russian like the rest of
    // the program.
    app.InstallQtTranslations(QStringLiteral("ru"));
    // The windows of the work records and persons sit above the main window's library.
    Tfrmmain::AddWork = &BtnAddworkClick;
    Tfrmmain::EditWork = &BtnEditworkClick;
    Tfrmmain::CopyWork = &BtnCopyworkClick;
    Tfrmmain::OpenPersonsList = &ShowPersonsList;
    // The print-form catalogue likewise.
    Tfrmmain::StartPrint = [](const QString &par, int rzm, int parcount, const QString &doppar1, const QString &doppar2,
                              const QString &doppar3, const QString &doppar4, const QString &doppar5,
                              const QString &pref_fk, int sel_handle) {
        return Tfrmsmartprint::start_print(par, rzm, parcount, doppar1, doppar2, doppar3, doppar4, doppar5, pref_fk,
                                           sel_handle);
    };
    Tfrmsmartprint::OwnerWindow = []() -> QWidget * { return frmmain; };
    return RunProgram(app);
}
