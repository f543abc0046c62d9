#include "startup.h"

#include "GridCenter.h"
#include "PASSWORD.h"
#include "datam.h"
#include "main.h"

#include "QtDialogs.h"

#include <QApplication>

void CreateForms()
{
    QCoreApplication::setApplicationName(QStringLiteral("Solvarn"));
    static TQtDialogs qtDialogs;
    TDialogs::Install(&qtDialogs);
    // Every grid's indicator title menu; the grids find it when they are pressed, so it is
    // there before the first window with a grid.
    static TGridCenter gridCenter;
    TGridCenterHook::Install(&gridCenter);
    frmmain = new Tfrmmain;
    dm = new Tdm;
    // Owned by the main window: it stays above it and its successful login renames it.
    PasswordDlg = new TPasswordDlg(frmmain);
}

void FreeForms()
{
    delete PasswordDlg;
    PasswordDlg = nullptr;
    delete dm;
    dm = nullptr;
    delete frmmain;
    frmmain = nullptr;
}

int RunProgram(QApplication &app)
{
    CreateForms();
    frmmain->show();
    const int code = app.exec();
    FreeForms();
    return code;
}
