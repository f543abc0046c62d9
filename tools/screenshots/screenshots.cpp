// Pictures of every window of the program as a user sees it at its default size, for the
// README and for looking at the windows without a display: the login dialog, the main window
// on the screenshot database (its pages, a column filter and its prompt), the outcome dialog
// of a failed script, the persons list with marks and a search under way, the person editor,
// the work record editor, the print-form catalogue and its editor, and the file dialog.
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
#include "editface.h"
#include "editsmartprint.h"
#include "editwork.h"
#include "face.h"
#include "main.h"
#include "smartprint.h"
#include "startup.h"

#include <QComboBox>
#include <QDialog>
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

// Grabs the modal window that `open` shows, then closes it (or, with `accept`, confirms it
// as Enter does).
void saveModal(const QString &name, const std::function<void()> &open, bool accept = false)
{
    QTimer::singleShot(300, [name, accept] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            save(*modal, name);
            if (auto *dialog = qobject_cast<QDialog *>(modal); dialog && accept)
                dialog->accept();
            else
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
    Tfrmmain::StartPrint = [](const QString &par, int rzm, int parcount, const QString &doppar1, const QString &doppar2,
                              const QString &doppar3, const QString &doppar4, const QString &doppar5,
                              const QString &pref_fk, int sel_handle) {
        return Tfrmsmartprint::start_print(par, rzm, parcount, doppar1, doppar2, doppar3, doppar4, doppar5, pref_fk,
                                           sel_handle);
    };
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
    // The current row on a failed script, so that its red shows on the current row's colour.
    for (int row = 0; row < dm->qScript->RowCount(); ++row)
        if (dm->qScript->Value(row, dm->qScript->FieldIndex(QStringLiteral("error_flag"))).toInt() == 1 &&
            dm->qScript->Value(row, dm->qScript->FieldIndex(QStringLiteral("applied_flag"))).toInt() == 0) {
            dm->qScript->SetRecNo(row + 1);
            break;
        }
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
        press(grid, 0, QStringLiteral("и"));
        save(list, QStringLiteral("persons"));
        list.selrec_telo->UnselAllRecord();
    }

    {
        edit_face_key = 3;
        Tfrmeditface editor(main);
        editor.show();
        settle();
        save(editor, QStringLiteral("editface"));
    }

    {
        dm->qinwork->CloseOpen(true);
        edit_work_key = dm->qinwork->IsEmpty() ? 0 : dm->qinwork->FieldByName(QStringLiteral("field_key")).AsInteger();
        TfrmEditWork editor(main);
        editor.show();
        settle();
        save(editor, QStringLiteral("editwork"));
    }
    // The print-form catalogue for the current script, as the main window's print command
    // opens it, and the editor of its first form.
    saveModal(QStringLiteral("smartprint"), [main] { main->BtnprintscriptClick(); });
    {
        edit_smartprint_key = 1;
        edit_smartprint_rezhim = 2;
        saveModal(QStringLiteral("editsmartprint"), [] {
            auto *editor = new Tfrmeditsmartprint();
            editor->exec();
        });
    }

    // A column filter: F2 on the release column asks for the value (pictured), and the
    // title then carries it.
    if (auto *grid = main->findChild<TDataGrid *>(QStringLiteral("gridScripts"))) {
        main->activateWindow();
        grid->setFocus();
        grid->SetSelectedIndex(2);
        saveModal(
            QStringLiteral("filter-prompt"), [grid] { press(grid, Qt::Key_F2); }, true);
        save(*main, QStringLiteral("main-filtered"));
    }

    // The open-file dialog as "Из файла" shows it when there is no update file beside the
    // program: its dates, types and side bar.
    saveModal(QStringLiteral("file-dialog"), [] {
        TDialogs::Current().OpenFileName(
            {QString(), QCoreApplication::applicationDirPath(), QString(), QString(), QString()});
    });
    main->hide();
    FreeForms();
    return 0;
}
