#pragma once

#include <QString>

// The local test server and the databases test suites create on it.
namespace testdb {

// "localhost": the server the test command started.
QString host();
// SYSDBA's password, read from the server package's password file
// (FB_SYSDBA_PASSWORD overrides it).
QString sysdbaPassword();
// Folder of the ERP schema and other fixtures.
QString fixturesDir();

// Runs an isql script against a database as SYSDBA; throws with isql's output on failure.
void runIsql(const QString &database, const QString &script);

// A database created from a schema file when constructed and dropped when destroyed.
// A suite keeps one in a static member (SetUpTestSuite / TearDownTestSuite).
// A server that does not answer makes construction throw: the suite fails, it never skips.
class FreshDatabase {
public:
    explicit FreshDatabase(const QString &schemaFile = fixturesDir() + "/erp_schema.sql");
    ~FreshDatabase();
    FreshDatabase(const FreshDatabase &) = delete;
    FreshDatabase &operator=(const FreshDatabase &) = delete;

    // The file path on the server.
    const QString &path() const { return path_; }
    // "localhost:/path/…fdb", as a connection takes it.
    QString connectionString() const { return host() + ":" + path_; }

    // Runs an isql script against this database (statements need their terminators).
    void exec(const QString &script) const;

private:
    QString path_;
};

} // namespace testdb
