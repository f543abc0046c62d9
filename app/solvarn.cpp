#include "startup.h"

#include "Application.h"

int main(int argc, char **argv)
{
    // Exceptions that escape an event handler are shown through the dialogs, as errors.
    TApplication app(argc, argv);
    return RunProgram(app);
}
