#include "startup.h"

#include "Application.h"
#include "editwork.h"
#include "face.h"
#include "main.h"

int main(int argc, char **argv)
{
    // Exceptions that escape an event handler are shown through the dialogs, as errors.
    TApplication app(argc, argv);
    // The platform's standard dialogs speak Russian like the rest of the program.
    app.InstallQtTranslations(QStringLiteral("ru"));
    // The windows of the work records and persons sit above the main window's library.
    Tfrmmain::AddWork = &BtnAddworkClick;
    Tfrmmain::EditWork = &BtnEditworkClick;
    Tfrmmain::CopyWork = &BtnCopyworkClick;
    Tfrmmain::OpenPersonsList = &ShowPersonsList;
    return RunProgram(app);
}
