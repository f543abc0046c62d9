#pragma once

#include "FreshDatabase.h"
#include "ScriptedDialogs.h"

#include <QString>
#include <QVariantList>

#include <memory>

class TDbDatabase;

namespace dmtest {

// Seam answers for one test: a question without a prepared answer fails the test instead
// of aborting the program.
struct Seam {
    TScriptedDialogs dialogs;
    TDialogsInstaller installed{dialogs};
    Seam();
};

// The global `dm` for one test: created, connected to `database` as the login connects it
// (SYSDBA, WIN1251, role RDB$ADMIN, SelectTrans and WriteTrans started), and destroyed (dm
// back to nullptr) at the end.
class ConnectedDm {
public:
    explicit ConnectedDm(const testdb::FreshDatabase &database);
    ~ConnectedDm();
    ConnectedDm(const ConnectedDm &) = delete;
    ConnectedDm &operator=(const ConnectedDm &) = delete;

    // Cuts dm's attachment from the server side, as an administrator would; dm finds out
    // at its next call to the server.
    void cutAttachment() const;

private:
    const testdb::FreshDatabase &database_;
};

// A connection of the test's own beside dm's (SYSDBA, UTF8): it prepares rows and reads
// back only what other attachments committed.
class Observer {
public:
    explicit Observer(const testdb::FreshDatabase &database);
    ~Observer();
    // Runs one statement and commits; fails the test with the server's message on error.
    void exec(const QString &sql, const QVariantList &params = {});
    // The first row, empty when there is none.
    QVariantList row(const QString &sql, const QVariantList &params = {});
    // The first column of every row.
    QVariantList column(const QString &sql, const QVariantList &params = {});

private:
    std::unique_ptr<TDbDatabase> db_;
};

} // namespace dmtest
