#include "startup.h"

#include "Application.h"
#include "editwork.h"
#include "main.h"

int main(int argc, char **argv)
{
    // Exceptions that escape an event handler are shown through the dialogs, as errors.
    TApplication app(argc, argv);
    Tfrmmain::AddWork = &BtnAddworkClick;
    Tfrmmain::EditWork = &BtnEditworkClick;
    Tfrmmain::CopyWork = &BtnCopyworkClick;
    return RunProgram(app);
}
