/*
 * These Google Test cases drive the database login dialog through its widgets, as a user would,
 * and check what a login leaves behind. They check the connection and transaction state, the main
 * window's title, config.ini and the dialogs the program raised. Each test gets a fresh Tdm and a
 * fresh dialog owned by a QMainWindow titled "Solvarn". The dialog's TerminateApp hook only counts
 * calls, so the test process keeps running. Dialogs are read back from seam.dialogs instead of
 * being shown.
 */
#include "AppTestSupport.h"

#include "IniFile.h"
#include "PASSWORD.h"
#include "datam.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using apptest::AppFolder;
using apptest::ScriptedSeam;

// The file uses CRLF line endings. Failure tests compare config.ini byte for byte against this
// value to prove that a failed login never rewrites it.
const QByteArray demoConfig = "[connect]\r\ndbip=10.1.2.3\r\ndbalias=site_db\r\n";

class LoginDialog : public apptest::DatabaseSuite {
public:
    // Looks a child widget up by its object name; findChild returns null when no child of type T
    // has that name.
    template <class T> T *control(const char *name) { return PasswordDlg->findChild<T *>(QLatin1String(name)); }
    QLineEdit *password() { return control<QLineEdit>("PASSWORD"); }

protected:
    void SetUp() override
    {
        // Tdm is created before the dialog, and TearDown deletes them in the reverse order.
        dm = new Tdm;
        owner.setWindowTitle(QStringLiteral("Solvarn"));
        PasswordDlg = new TPasswordDlg(&owner);
        // Closing without a connection would otherwise end the program; here it only bumps the
        // counter that the close tests check.
        PasswordDlg->TerminateApp = [this] { ++terminated; };
    }
    void TearDown() override
    {
        delete PasswordDlg;
        PasswordDlg = nullptr;
        delete dm;
        dm = nullptr;
    }

    // Shows the dialog as the main window does (it reads config.ini), then types.
    void showAndType(const QString &ip, const QString &alias, const QString &pass)
    {
        // show() loads the address and alias first, from config.ini or from the defaults, so the
        // edit texts set afterwards override whatever was loaded.
        PasswordDlg->show();
        control<QComboBox>("EditIp")->setEditText(ip);
        control<QComboBox>("EditAlias")->setEditText(alias);
        password()->setText(pass);
    }
    void pressOk() { QTest::mouseClick(control<QPushButton>("OKBtn"), Qt::LeftButton); }

    // Every test asserts on seam.dialogs.Calls() to learn which messages the dialog raised, and
    // how many.
    ScriptedSeam seam;
    AppFolder folder;
    QMainWindow owner;
    int terminated = 0;
};

// With no config.ini the dialog falls back to fixed defaults. The login is locked to SYSDBA, focus
// starts in the password box, and merely showing the dialog creates no config.ini.
TEST_F(LoginDialog, WithoutConfigIniOffersTheLoopbackAddressAndVeltran)
{
    PasswordDlg->show();
    EXPECT_EQ(control<QComboBox>("EditIp")->currentText(), "127.0.0.1");
    EXPECT_EQ(control<QComboBox>("EditAlias")->currentText(), "veltran");
    EXPECT_EQ(control<QComboBox>("login")->currentText(), "SYSDBA");
    EXPECT_FALSE(control<QComboBox>("login")->isEnabled());
    EXPECT_EQ(PasswordDlg->focusWidget(), password());
    EXPECT_FALSE(QFile::exists(folder.file("config.ini")));
}

TEST_F(LoginDialog, OffersTheAddressAndAliasOfConfigIni)
{
    folder.write("config.ini", demoConfig);
    PasswordDlg->show();
    EXPECT_EQ(control<QComboBox>("EditIp")->currentText(), "10.1.2.3");
    EXPECT_EQ(control<QComboBox>("EditAlias")->currentText(), "site_db");
}

TEST_F(LoginDialog, SuccessfulLoginConnectsBothTransactionsWritesConfigIniAndNamesTheMainWindow)
{
    folder.write("config.ini", demoConfig);
    showAndType("localhost", database->path(), testdb::sysdbaPassword());
    pressOk();

    EXPECT_TRUE(seam.dialogs.Calls().empty());
    EXPECT_TRUE(dm->db->Connected());
    EXPECT_TRUE(dm->SelectTrans->Active());
    EXPECT_TRUE(dm->WriteTrans->Active());
    // Only SelectTrans and WriteTrans start at login; smartprint_tr stays inactive.
    EXPECT_FALSE(dm->smartprint_tr->Active());
    EXPECT_EQ(PasswordDlg->result(), QDialog::Accepted);
    EXPECT_FALSE(PasswordDlg->isVisible());
    EXPECT_EQ(terminated, 0);
    // The title is built as "<owner title> - [<ip>]:[<alias>]", from the values typed, not from
    // those read from config.ini.
    EXPECT_EQ(owner.windowTitle(), "Solvarn - [localhost]:[" + database->path() + "]");

    TIniFile ini(folder.file("config.ini"));
    EXPECT_EQ(ini.ReadString("connect", "dbip", {}), "localhost");
    EXPECT_EQ(ini.ReadString("connect", "dbalias", {}), database->path());
    // The section must hold exactly these two keys, in this order, so nothing else is written into
    // [connect].
    EXPECT_EQ(ini.ReadSection("connect"), (QStringList{"dbip", "dbalias"}));

    // The attachment speaks WIN1251, as SYSDBA.
    const QVariantList row = dm->db->QueryValues(
        QStringLiteral("select trim(a.mon$user), trim(c.rdb$character_set_name) from mon$attachments a "
                       "join rdb$character_sets c on c.rdb$character_set_id = a.mon$character_set_id "
                       "where a.mon$attachment_id = current_connection"));
    // Runs on the dialog's own connection, so current_connection identifies the attachment that
    // the login opened.
    ASSERT_EQ(row.size(), 2);
    EXPECT_EQ(row[0].toString(), "SYSDBA");
    EXPECT_EQ(row[1].toString(), "WIN1251");
}

TEST_F(LoginDialog, ConfigIniThatCannotBeWrittenStillLogsInWithAWarning)
{
    struct Case {
        const char *name;
        // Returns false when the environment cannot produce the case, and the loop then skips it.
        std::function<bool(AppFolder &)> makeUnwritable; // false: the case cannot be made here
    };
    const Case cases[] = {
        {"a folder in the place of the file", [](AppFolder &f) { return QDir().mkpath(f.file("config.ini")); }},
        {"a read-only file",
         [](AppFolder &f) {
             f.write("config.ini", demoConfig);
             QFile::setPermissions(f.file("config.ini"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
             // An administrator writes a read-only file all the same.
             QFile probe(f.file("config.ini"));
             // If the file still opens for append despite the permissions, the case cannot be
             // built and is skipped.
             return !probe.open(QIODevice::Append);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works in its own fresh AppFolder, so the two setups cannot leak into each
        // other.
        AppFolder own;
        if (!c.makeUnwritable(own))
            continue;
        // Drops the connection from the previous case so the login really connects again.
        dm->db->Close();
        seam.dialogs.ClearCalls();
        showAndType("localhost", database->path(), testdb::sysdbaPassword());
        pressOk();

        EXPECT_TRUE(dm->db->Connected());
        EXPECT_TRUE(dm->WriteTrans->Active());
        EXPECT_EQ(PasswordDlg->result(), QDialog::Accepted);
        EXPECT_FALSE(PasswordDlg->isVisible());
        EXPECT_EQ(owner.windowTitle(), "Solvarn - [localhost]:[" + database->path() + "]");
        // A failed save gives exactly one warning, and the login still completes.
        ASSERT_EQ(seam.dialogs.Calls().size(), 1u);
        const auto &call = seam.dialogs.Calls()[0];
        EXPECT_EQ(call.type, mtWarning);
        EXPECT_TRUE(call.text.startsWith(QStringLiteral("Настройки соединения не сохранены в config.ini:\n")))
            << call.text.toStdString();
        // Gives the owner write access back before own goes out of scope at the end of the
        // iteration.
        QFile::setPermissions(own.file("config.ini"), QFile::ReadOwner | QFile::WriteOwner);
    }
    EXPECT_EQ(terminated, 0);
}

TEST_F(LoginDialog, ThePasswordIsSentAsTypedBlanksIncluded)
{
    // A user of the test's own whose password ends in a blank; the login box names it.
    const QString user = QStringLiteral("SOLVARN_BLANK_PW");
    // Creates a user whose password has a trailing blank, to show whether the dialog trims what
    // was typed.
    testdb::runIsql(database->connectionString(),
                    QStringLiteral("create or alter user %1 password 'pw ';\ncommit;\n").arg(user));
    // Whether the test passes or an ASSERT leaves early, this closes the dialog's connection first
    // and then drops the user.
    const auto dropUser = qScopeGuard([&] {
        dm->db->Close();
        testdb::runIsql(database->connectionString(), QStringLiteral("drop user %1;\ncommit;\n").arg(user));
    });

    struct Case {
        const char *name;
        QString password;
        bool connects;
    };
    const Case cases[] = {
        {"without the blank", QStringLiteral("pw"), false},
        {"with a leading blank too", QStringLiteral(" pw "), false},
        {"exactly as set", QStringLiteral("pw "), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dm->db->Close();
        seam.dialogs.ClearCalls();
        showAndType("localhost", database->path(), c.password);
        // The login combo is disabled, so the test renames its first item to log in as this user
        // instead.
        control<QComboBox>("login")->setItemText(0, user);
        pressOk();

        // Only the exact text, trailing blank kept, connects. Trimming or adding a blank gives the
        // wrong-password message.
        EXPECT_EQ(dm->db->Connected(), c.connects);
        if (c.connects) {
            EXPECT_TRUE(seam.dialogs.Calls().empty());
            EXPECT_EQ(dm->db->QueryValueAsStr(QStringLiteral("select trim(current_user) from rdb$database")), user);
        } else {
            ASSERT_EQ(seam.dialogs.Calls().size(), 1u);
            EXPECT_EQ(seam.dialogs.Calls()[0].text, "Неверный логин или пароль!");
        }
    }
}

TEST_F(LoginDialog, LogsInThroughAnAliasTheServerKnows)
{
    const QString alias = QStringLiteral("solvarn_login_test");
    QProcess register_;
    // The repository script registers the alias with the server. The test waits up to 20000 ms and
    // prints the script's stderr if it fails.
    register_.start(QStringLiteral(SOLVARN_SOURCE_DIR "/scripts/firebird"), {"alias", alias, database->path()});
    ASSERT_TRUE(register_.waitForFinished(20000));
    ASSERT_EQ(register_.exitCode(), 0) << register_.readAllStandardError().toStdString();

    showAndType("127.0.0.1", alias, testdb::sysdbaPassword());
    pressOk();

    EXPECT_TRUE(seam.dialogs.Calls().empty())
        << seam.dialogs.Texts(TScriptedDialogs::ckMessage).join('|').toStdString();
    EXPECT_TRUE(dm->db->Connected());
    // config.ini keeps the alias as typed, not the database path it resolves to.
    EXPECT_EQ(TIniFile(folder.file("config.ini")).ReadString("connect", "dbalias", {}), alias);
    EXPECT_EQ(owner.windowTitle(), "Solvarn - [127.0.0.1]:[" + alias + "]");
}

TEST_F(LoginDialog, WrongPasswordSaysSoSelectsThePasswordAndStaysOpen)
{
    folder.write("config.ini", demoConfig);
    showAndType("localhost", database->path(), QStringLiteral("not-the-password"));
    pressOk();

    ASSERT_EQ(seam.dialogs.Calls().size(), 1u);
    const auto &call = seam.dialogs.Calls()[0];
    EXPECT_EQ(call.kind, TScriptedDialogs::ckMessage);
    EXPECT_EQ(call.caption, "Ошибка!");
    EXPECT_EQ(call.text, "Неверный логин или пароль!");
    // The whole rejected password is selected, so the next keystrokes replace it.
    EXPECT_EQ(password()->selectedText(), "not-the-password");
    EXPECT_TRUE(PasswordDlg->isVisible());
    EXPECT_FALSE(dm->db->Connected());
    // Neither config.ini nor the title changes when the login is rejected.
    EXPECT_EQ(folder.read("config.ini"), demoConfig);
    EXPECT_EQ(owner.windowTitle(), "Solvarn");
    EXPECT_EQ(terminated, 0);
}

TEST_F(LoginDialog, ConnectionFailuresShowTheServersTextOnTheNextLineAndKeepConfigIni)
{
    struct Case {
        const char *name;
        QString ip;
        QString alias;
        QString inServerText; // part of the server's message
    };
    // The first case uses host/port syntax with port 1, where nothing listens.
    const Case cases[] = {
        {"an address where no server listens", "127.0.0.1/1", "veltran", "127.0.0.1"},
        {"an alias the server does not have", "localhost", "solvarn_no_such_alias", "solvarn_no_such_alias"},
        // "Login" with a capital only is not the server's word for a rejected user.
        {"a missing database whose name holds Login", "localhost", "/tmp/solvarn-testdb/NoLoginHere.fdb",
         "NoLoginHere"},
    };
    folder.write("config.ini", demoConfig);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        seam.dialogs.ClearCalls();
        showAndType(c.ip, c.alias, testdb::sysdbaPassword());
        pressOk();

        ASSERT_EQ(seam.dialogs.Calls().size(), 1u);
        const auto &call = seam.dialogs.Calls()[0];
        EXPECT_EQ(call.caption, "Ошибка!");
        const QString head = QStringLiteral("Ошибка соединения с базой!\n");
        ASSERT_TRUE(call.text.startsWith(head)) << call.text.toStdString();
        // The server's own text comes after the fixed first line, so the check searches only the
        // part after the head.
        EXPECT_TRUE(call.text.mid(head.size()).contains(c.inServerText)) << call.text.toStdString();
        EXPECT_TRUE(PasswordDlg->isVisible());
        EXPECT_FALSE(dm->db->Connected());
        // No transaction is left active after a failed connect.
        EXPECT_FALSE(dm->SelectTrans->Active());
        EXPECT_EQ(folder.read("config.ini"), demoConfig);
    }
    EXPECT_EQ(terminated, 0);
}

TEST_F(LoginDialog, AFailedAttemptLeavesNothingInTheWayOfTheNext)
{
    // The unknown alias fails and raises one error message. The retry then changes only the alias
    // and presses OK again.
    showAndType("localhost", "solvarn_no_such_alias", testdb::sysdbaPassword());
    pressOk();
    control<QComboBox>("EditAlias")->setEditText(database->path());
    pressOk();

    // The single message is from the first attempt; the retry succeeds without raising another.
    EXPECT_EQ(seam.dialogs.Calls().size(), 1u);
    EXPECT_TRUE(dm->db->Connected());
    EXPECT_EQ(PasswordDlg->result(), QDialog::Accepted);
    EXPECT_EQ(TIniFile(folder.file("config.ini")).ReadString("connect", "dbalias", {}), database->path());
}

// With an empty password, neither OK nor Enter raises a message or attempts a connection.
TEST_F(LoginDialog, EmptyPasswordDoesNothing)
{
    showAndType("localhost", database->path(), QString());
    pressOk();
    QTest::keyClick(password(), Qt::Key_Return);
    EXPECT_TRUE(seam.dialogs.Calls().empty());
    EXPECT_TRUE(PasswordDlg->isVisible());
    EXPECT_FALSE(dm->db->Connected());
}

TEST_F(LoginDialog, EnterInThePasswordBoxConnectsAsOkDoes)
{
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // The keypad Enter arrives as Key_Enter with KeypadModifier, unlike the main key, so both are
    // checked.
    const Case cases[] = {
        {"the main Enter key", Qt::Key_Return, Qt::NoModifier},
        {"the keypad Enter key", Qt::Key_Enter, Qt::KeypadModifier},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Closes the connection from the previous case; each case must connect anew.
        dm->db->Close();
        showAndType("localhost", database->path(), testdb::sysdbaPassword());
        QTest::keyClick(password(), c.key, c.modifiers);
        EXPECT_TRUE(dm->db->Connected());
        EXPECT_FALSE(PasswordDlg->isVisible());
    }
    EXPECT_TRUE(seam.dialogs.Calls().empty());
}

// Shift+Enter neither connects nor closes the dialog, and it leaves the typed text and the focus
// as they were.
TEST_F(LoginDialog, ShiftEnterInThePasswordBoxDoesNothingVisible)
{
    showAndType("localhost", database->path(), testdb::sysdbaPassword());
    password()->setFocus();
    QTest::keyClick(password(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(seam.dialogs.Calls().empty());
    EXPECT_FALSE(dm->db->Connected());
    EXPECT_TRUE(PasswordDlg->isVisible());
    EXPECT_EQ(password()->text(), testdb::sysdbaPassword());
    EXPECT_EQ(PasswordDlg->focusWidget(), password());
}

TEST_F(LoginDialog, EveryCloseWithoutAConnectionEndsTheProgram)
{
    struct Case {
        const char *name;
        std::function<void(LoginDialog &)> close;
    };
    const Case cases[] = {
        {"the Отмена button",
         [](LoginDialog &t) { QTest::mouseClick(t.control<QPushButton>("CancelBtn"), Qt::LeftButton); }},
        {"the Esc key", [](LoginDialog &t) { QTest::keyClick(t.password(), Qt::Key_Escape); }},
        {"closing the window", [](LoginDialog &) { PasswordDlg->close(); }},
    };
    // Each way of closing must call TerminateApp exactly once; the counter is reset before every
    // case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        terminated = 0;
        showAndType("localhost", database->path(), testdb::sysdbaPassword());
        c.close(*this);
        EXPECT_FALSE(PasswordDlg->isVisible());
        EXPECT_EQ(terminated, 1);
        EXPECT_FALSE(dm->db->Connected());
    }
    // None of the close paths writes config.ini.
    EXPECT_FALSE(QFile::exists(folder.file("config.ini")));
}

} // namespace
