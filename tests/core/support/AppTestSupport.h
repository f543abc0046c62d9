#pragma once

#include "FreshDatabase.h"
#include "ScriptedDialogs.h"
#include "WaitUntil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace apptest {

// Seam answers for one test; a question without a prepared answer fails the test instead
// of aborting the program.
struct ScriptedSeam {
    TScriptedDialogs dialogs;
    TDialogsInstaller installed{dialogs};
    ScriptedSeam()
    {
        dialogs.SetFailureHandler([](const QString &why) { ADD_FAILURE() << why.toStdString(); });
    }
};

// A suite whose tests share one fresh database, made before the first test and dropped
// after the last.
class DatabaseSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { database = new testdb::FreshDatabase(); }
    static void TearDownTestSuite()
    {
        delete database;
        database = nullptr;
    }
    static inline testdb::FreshDatabase *database = nullptr;
};

// app_path pointed at an empty folder of the test's own for its lifetime.
class AppFolder {
public:
    AppFolder();
    ~AppFolder();
    QString file(const QString &name) const { return dir_.path() + '/' + name; }
    // The whole file, empty when it does not exist.
    QByteArray read(const QString &name) const;
    void write(const QString &name, const QByteArray &content) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

// Lets events run until `done` holds or the time is up; true when it held.
template <class F> bool waitFor(F done, int timeoutMs)
{
    return testwait::until(done, timeoutMs);
}

// Connects the data module's connection as the login does: SYSDBA, WIN1251, RDB$ADMIN,
// then starts SelectTrans and WriteTrans.
void connectDm(const QString &databaseName);

// The server's id of the data module's attachment.
qint64 dmAttachmentId();
// Cuts that attachment from the server side, as an administrator would.
void cutDmAttachment(const testdb::FreshDatabase &database);

} // namespace apptest
