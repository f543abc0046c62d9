/*
 * Tests the program's start-up: the forms that CreateForms makes (main window frmmain, data module
 * dm, login dialog PasswordDlg), the program paths, and what the main window's first showing does
 * with the login. SetUp gives each test fresh forms, a scripted dialog seam that answers in place
 * of the program's dialogs, a temporary app folder, and a counter in place of ending the process.
 * The login runs inside a modal loop, so the tests queue their login actions with whenLoginShows
 * before calling show().
 */
#include "AppTestSupport.h"

#include "PASSWORD.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"
#include "datam.h"
#include "main.h"
#include "startup.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

using apptest::AppFolder;
using apptest::ScriptedSeam;

class StartUp : public apptest::DatabaseSuite {
protected:
    void SetUp() override
    {
        CreateForms();
        // The program's own dialogs are installed by the start-up; the test answers instead.
        seam.emplace();
        folder.emplace();
        // Cancel would end the process; counting the calls lets a test check that it happened
        // exactly once.
        PasswordDlg->TerminateApp = [this] { ++terminated; };
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: forms first, then the folder, then the seam.
        FreeForms();
        folder.reset();
        seam.reset();
    }
    // Looks up a login-dialog widget by its object name, such as "OKBtn" or "EditAlias".
    template <class T> static T *control(const char *name) { return PasswordDlg->findChild<T *>(QLatin1String(name)); }

    // Runs `inLogin` once the login dialog is up (inside its modal loop).
    static void whenLoginShows(std::function<void()> inLogin)
    {
        // Parented to the main window, so a timer that never fires goes with the window.
        auto *poll = new QTimer(frmmain);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, inLogin] {
            // Polls every 10 ticks of the timer; a tick before the dialog is shown does nothing
            // and waits for the next one.
            if (!PasswordDlg->isVisible())
                return;
            // Stopped and deleted before the callback runs, so the callback runs once even if it
            // spins the event loop, for example by clicking a button that closes the dialog.
            poll->stop();
            poll->deleteLater();
            inLogin();
        });
        poll->start(10);
    }

    std::optional<ScriptedSeam> seam;
    std::optional<AppFolder> folder;
    int terminated = 0;
};

TEST_F(StartUp, MakesTheMainWindowTheDataModuleAndTheLoginDialogWithoutConnecting)
{
    EXPECT_EQ(QCoreApplication::applicationName(), "Solvarn");
    ASSERT_NE(frmmain, nullptr);
    ASSERT_NE(dm, nullptr);
    ASSERT_NE(PasswordDlg, nullptr);
    EXPECT_EQ(frmmain->windowTitle(), "Solvarn");
    EXPECT_EQ(PasswordDlg->parentWidget(), frmmain);
    EXPECT_FALSE(PasswordDlg->isVisible());
    EXPECT_FALSE(dm->db->Connected());
    EXPECT_FALSE(dm->qScript->Active());
    EXPECT_EQ(PasswordDlg->windowTitle(), "Программа обновления БД ERP \"Вельтран\"");

    // FreeForms must also null each global, not only delete the forms.
    FreeForms();
    EXPECT_EQ(frmmain, nullptr);
    EXPECT_EQ(dm, nullptr);
    EXPECT_EQ(PasswordDlg, nullptr);
    CreateForms(); // for TearDown
}

TEST_F(StartUp, ProgramPathsAreTheProgramFoldersWithATrailingSeparator)
{
    folder.reset(); // back to what the main window set
    const QString programFolder = QCoreApplication::applicationDirPath() + '/';
    EXPECT_EQ(app_path, programFolder);
    EXPECT_EQ(temp_path, programFolder);
    // Recreated so that TearDown finds the same state SetUp left.
    folder.emplace();
}

TEST_F(StartUp, TheMainWindowsFirstShowingOpensTheLoginModallyAndItsCancelEndsTheProgram)
{
    bool modal = false;
    whenLoginShows([&] {
        // Read inside the loop, because once Cancel is clicked the dialog is no longer the modal
        // widget.
        modal = QApplication::activeModalWidget() == PasswordDlg;
        QTest::mouseClick(control<QPushButton>("CancelBtn"), Qt::LeftButton);
    });
    frmmain->show();
    ASSERT_TRUE(apptest::waitFor([&] { return terminated > 0; }, 10000));
    EXPECT_TRUE(modal);
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(dm->db->Connected());
    EXPECT_FALSE(dm->qScript->Active());
    // Cancel raises no dialog through the seam.
    EXPECT_TRUE(seam->dialogs.Calls().empty());
}

TEST_F(StartUp, ALoginThroughTheMainWindowNamesItAndOpensTheScriptsList)
{
    whenLoginShows([] {
        control<QComboBox>("EditIp")->setEditText(QStringLiteral("localhost"));
        control<QComboBox>("EditAlias")->setEditText(database->path());
        control<QLineEdit>("PASSWORD")->setText(testdb::sysdbaPassword());
        QTest::mouseClick(control<QPushButton>("OKBtn"), Qt::LeftButton);
    });
    frmmain->show();
    // qScript becoming active is the sign that the scripts list opened after the login.
    ASSERT_TRUE(apptest::waitFor([] { return dm->qScript->Active(); }, 10000));
    // Title is "Solvarn - [host]:[alias]", here with the host and the database path entered above.
    EXPECT_EQ(frmmain->windowTitle(), "Solvarn - [localhost]:[" + database->path() + "]");
    EXPECT_TRUE(dm->qNews->Active());
    EXPECT_TRUE(dm->qTips->Active());
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(QFile::exists(folder->file("config.ini")));
}

// The window system may report the main window active while its first showing's login is
// still open; that is not the first activation (it would pause for a connection and hold the
// login back): the scripts list opens once the login has ended.
TEST_F(StartUp, AnActivationWhileTheLoginIsOpenIsNotTheFirstActivation)
{
    bool openedDuringLogin = true;
    whenLoginShows([&] {
        // Connects as the login would, so that the activation sent below finds an open database
        // and could open the scripts list if it took itself for the first activation.
        TDbDatabase &db = *dm->db;
        db.SetDBName(database->connectionString());
        db.ConnectParams().UserName = QStringLiteral("SYSDBA");
        db.ConnectParams().Password = testdb::sysdbaPassword();
        db.ConnectParams().CharSet = QStringLiteral("WIN1251");
        db.ConnectParams().RoleName = QStringLiteral("RDB$ADMIN");
        db.Open();
        dm->SelectTrans->StartTransaction();
        dm->WriteTrans->StartTransaction();
        QEvent activate(QEvent::WindowActivate);
        // sendEvent delivers the activation at once, while the login dialog is still open.
        QApplication::sendEvent(frmmain, &activate);
        openedDuringLogin = dm->qScript->Active();
        // Ends the login's modal loop as accepted, without the dialog making a connection of its
        // own.
        PasswordDlg->done(QDialog::Accepted);
    });
    frmmain->show();
    ASSERT_TRUE(apptest::waitFor([] { return dm->qScript->Active(); }, 10000)) << "opened after the login";
    EXPECT_FALSE(openedDuringLogin);
}

} // namespace
