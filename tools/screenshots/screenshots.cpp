// Pictures of the program's windows as a user sees them, for the README and for looking at
// the windows without a display: the login dialog, the main window on the screenshot
// database, the outcome dialog of a failed script, the persons list with marks and a search
// under way, and the work record editor (and the news page of the main window).
//
//   solvarn_screenshots OUTDIR DATABASE PASSWORD
//
// DATABASE is "server:alias"; the windows are shown on the platform Qt runs on (offscreen
// or a virtual display) and grabbed into OUTDIR/<name>.png.

#include "Application.h"
#include "Dialogs.h"
#include "PASSWORD.h"
#include "QtDialogs.h"
#include "RunLoop.h"
#include "TDataGrid.h"
#include "TSelectedRecord.h"
#include "datam.h"
#include "editwork.h"
#include "face.h"
#include "main.h"
#include "startup.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

namespace {

QString outDir;

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void save(QWidget &window, const QString &name)
{
    settle();
    const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
    if (!window.grab().save(path))
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// Grabs the modal window that `open` shows, then closes it.
void saveModal(const QString &name, const std::function<void()> &open)
{
    QTimer::singleShot(300, [name] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            save(*modal, name);
            modal->close();
        }
    });
    open();
}

void press(QWidget *target, int key, const QString &text = {})
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

} // namespace

int main(int argc, char **argv)
{
    // As the program starts.
    UseLocaleOfStandardDialogs("ru_RU.UTF-8");
    TApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: solvarn_screenshots OUTDIR SERVER:ALIAS PASSWORD\n");
        return 2;
    }
    app.InstallQtTranslations(QStringLiteral("ru"));
    outDir = QString::fromLocal8Bit(argv[1]);
    const QString database = QString::fromLocal8Bit(argv[2]);
    const QString password = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(outDir);

    Tfrmmain::AddWork = &BtnAddworkClick;
    Tfrmmain::EditWork = &BtnEditworkClick;
    Tfrmmain::CopyWork = &BtnCopyworkClick;
    Tfrmmain::OpenPersonsList = &ShowPersonsList;
    CreateForms();
    // The first showing of the main window opens the login; it is filled in as the user
    // fills it in, pictured, and confirmed.
    QTimer::singleShot(300, [&] {
        auto *ip = PasswordDlg->findChild<QComboBox *>(QStringLiteral("EditIp"));
        auto *alias = PasswordDlg->findChild<QComboBox *>(QStringLiteral("EditAlias"));
        auto *secret = PasswordDlg->findChild<QLineEdit *>(QStringLiteral("PASSWORD"));
        const qsizetype colon = database.indexOf(':');
        ip->setCurrentText(database.left(colon));
        alias->setCurrentText(database.mid(colon + 1));
        secret->setText(password);
        save(*PasswordDlg, QStringLiteral("login"));
        PasswordDlg->OKBtnClick();
    });
    auto *main = frmmain;
    main->show();
    QElapsedTimer waiting;
    waiting.start();
    while (!(dm->db->Connected() && dm->qScript->Active()) && waiting.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!dm->db->Connected()) {
        std::fprintf(stderr, "screenshots: cannot connect to %s\n", qPrintable(database));
        return 1;
    }
    main->activateWindow();
    save(*main, QStringLiteral("main"));
    if (auto *pages = main->findChild<QTabWidget *>(QStringLiteral("PageControl1"))) {
        const int scripts = pages->currentIndex();
        pages->setCurrentWidget(main->findChild<QWidget *>(QStringLiteral("pageNewsTipsBD")));
        save(*main, QStringLiteral("main-news"));
        pages->setCurrentIndex(scripts);
    }

    saveModal(QStringLiteral("outcome"), [] {
        MyMessageDialog(ScriptFailureMessage(
                            QStringLiteral("202"), QStringLiteral("Процедура пересчёта"),
                            StatementFailureText(
                                {QStringLiteral("create or alter procedure demo_recount returns (cnt integer) as")},
                                QStringLiteral("Dynamic SQL Error\nSQL error code = -204\nTable unknown\nDEMO_STORE"))),
                        QStringLiteral("Пометить как выполненный?"), mtWarning, {mrYes, mrNo, mrCancel});
    });

    {
        TFrmFace list(main);
        list.show();
        list.activateWindow();
        settle();
        list.FormActivate();
        TDataGrid *grid = list.GridFace();
        grid->setFocus();
        press(grid, Qt::Key_Insert);
        press(grid, Qt::Key_Down);
        press(grid, Qt::Key_Insert);
        press(grid, 0, QStringLiteral("С"));
        press(grid, 0, QStringLiteral("м"));
        save(list, QStringLiteral("persons"));
        list.selrec_telo->UnselAllRecord();
    }

    {
        dm->qinwork->CloseOpen(true);
        edit_work_key = dm->qinwork->IsEmpty() ? 0 : dm->qinwork->FieldByName(QStringLiteral("field_key")).AsInteger();
        TfrmEditWork editor(main);
        editor.show();
        settle();
        save(editor, QStringLiteral("editwork"));
    }
    main->hide();
    FreeForms();
    return 0;
}
