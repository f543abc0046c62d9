/*
 * Creates and drops throwaway Firebird databases for test suites by piping scripts into the
 * isql-fb command-line tool as SYSDBA. The password comes from an environment variable or from the
 * server's password file. The constructor creates a database with a random name in a temporary
 * folder and runs the schema in the same session. runIsql and exec wrap a script with a connect
 * and a commit, and the destructor drops the database, deleting the file instead if isql fails.
 * Failures surface as std::runtime_error, carrying isql's output where isql ran.
 */
#include "FreshDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <stdexcept>

namespace testdb {

QString host()
{
    return QStringLiteral("localhost");
}

QString sysdbaPassword()
{
    const QByteArray env = qgetenv("FB_SYSDBA_PASSWORD");
    // A set but empty variable counts as unset, and the password file is read instead.
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    QFile f(QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read /etc/firebird/3.0/SYSDBA.password: is the Firebird server installed?");
    while (!f.atEnd()) {
        QString line = QString::fromLocal8Bit(f.readLine()).trimmed();
        if (line.startsWith(QLatin1String("ISC_PASSWORD="))) {
            // 13 is the length of "ISC_PASSWORD=", so only the value is left.
            line = line.mid(13);
            // Strips one pair of enclosing double quotes. The size check keeps a value made of a
            // single quotation mark as it is.
            if (line.startsWith('"') && line.endsWith('"') && line.size() >= 2)
                line = line.mid(1, line.size() - 2);
            return line;
        }
    }
    throw std::runtime_error("no ISC_PASSWORD in /etc/firebird/3.0/SYSDBA.password");
}

QString fixturesDir()
{
    return QStringLiteral(SOLVARN_SOURCE_DIR "/tests/fixtures");
}

static void isql(const QString &script)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // -q suppresses the banner, -b stops at the first error so the exit code reports it, and -ch
    // UTF8 sets the connection's character set.
    p.start(QStringLiteral("isql-fb"),
            {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"), QStringLiteral("UTF8")});
    if (!p.waitForStarted(10000))
        throw std::runtime_error("isql-fb did not start: is firebird3.0-utils installed?");
    p.write(script.toUtf8());
    // Closing stdin gives isql end of input, so it exits after the script instead of waiting for
    // more.
    p.closeWriteChannel();
    // A timeout after 120 s, a crash or a nonzero exit code all throw, carrying the merged output.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("isql-fb failed: " + QString::fromUtf8(p.readAll())).toStdString());
}

static QString quoted(const QString &s)
{
    // Doubling single quotes keeps the text one SQL literal: O'Neil becomes 'O''Neil'.
    return "'" + QString(s).replace("'", "''") + "'";
}

void runIsql(const QString &database, const QString &script)
{
    // isql talks UTF-8 to the server, which converts to the columns' WIN1251.
    isql("connect " + quoted(database) + " user 'SYSDBA' password " + quoted(sysdbaPassword()) + ";\n" + script +
         "\ncommit;\n");
}

FreshDatabase::FreshDatabase(const QString &schemaFile)
{
    const QString dir = QStringLiteral("/tmp/solvarn-testdb");
    QDir().mkpath(dir);
    // A UUID file name keeps instances, even from runs in parallel, on separate files.
    path_ = dir + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".fdb";
    QFile schema(schemaFile);
    if (!schema.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read schema " + schemaFile).toStdString());
    // The schema follows the create statement in the same isql session, so it runs against the
    // database just created.
    isql("create database " + quoted(host() + ":" + path_) + " user 'SYSDBA' password " + quoted(sysdbaPassword()) +
         " page_size 8192 default character set WIN1251;\n" + QString::fromUtf8(schema.readAll()));
}

FreshDatabase::~FreshDatabase()
{
    // The destructor must not throw, so any failure of the drop ends in the catch and the file
    // removal.
    try {
        isql("connect " + quoted(connectionString()) + " user 'SYSDBA' password " + quoted(sysdbaPassword()) +
             ";\ndrop database;\n");
    } catch (...) {
        // A database that cannot be dropped (still attached) is removed with the folder's next cleanup.
        QFile::remove(path_);
    }
}

void FreshDatabase::exec(const QString &script) const
{
    runIsql(connectionString(), script);
}

} // namespace testdb
