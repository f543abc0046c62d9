#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <stdexcept>
#include <vector>

class QTemporaryDir;
struct sqlite3;

// Text bytes of a file as UTF-8; bytes that are no valid UTF-8 are a Windows program's text
// in its ANSI code page and are read as Windows-1251.
QString SqliteText(QByteArrayView bytes);

// An error of the SQLite layer: what() (UTF-8) names the file and gives SQLite's own words,
// e.g. "update.db: no such table: tips".
class ESqliteError : public std::runtime_error {
public:
    explicit ESqliteError(const QString &message);
    QString Message() const { return QString::fromUtf8(what()); }
};

// The rows a select returned, in the order SQLite gave them.
// Values: integer -> qlonglong, real -> double, text -> QString (see SqliteText), blob ->
// QByteArray, NULL -> a null QVariant.
class TSqliteResult {
public:
    const QStringList &Columns() const { return columns_; }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    bool IsEmpty() const { return rows_.empty(); }
    // Index of a column by name (case-insensitive), -1 when the result has none.
    int ColumnIndex(const QString &name) const;
    bool HasColumn(const QString &name) const { return ColumnIndex(name) >= 0; }

    const QVariantList &Row(int row) const;
    const QVariant &Value(int row, int column) const;
    // Throws ESqliteError "no such column: name" when the result has no such column.
    const QVariant &Value(int row, const QString &column) const;
    // The value as text; NULL gives an empty text.
    QString Text(int row, const QString &column) const;

private:
    friend class TSqliteFile;
    QString fileName_;
    QStringList columns_;
    QHash<QString, int> index_; // lower-case name -> first column of that name
    std::vector<QVariantList> rows_;
};

// An SQLite database file opened read-only: opening never creates or writes the file (its
// bytes and modification time stay as they are). The constructor checks that the file is an
// SQLite database that can be read now, so a missing file, a file of another kind or a file
// locked by a writer fails at once with ESqliteError. Nothing is created beside the file
// either: a file whose write-ahead log holds data that no writer has open (its "-shm" is
// missing) is read from a copy of the file and its log in a temporary folder.
class TSqliteFile {
public:
    // busyTimeoutMs: how long a read waits for a writer's lock before failing.
    explicit TSqliteFile(const QString &fileName, int busyTimeoutMs = 2000);
    ~TSqliteFile();
    TSqliteFile(TSqliteFile &&) noexcept;
    TSqliteFile &operator=(TSqliteFile &&) noexcept;
    TSqliteFile(const TSqliteFile &) = delete;
    TSqliteFile &operator=(const TSqliteFile &) = delete;

    const QString &FileName() const { return fileName_; }

    // Runs one statement and returns all its rows. Parameters bind to "?" / "?NNN" / ":name"
    // placeholders by position. Throws ESqliteError (no such table, syntax error, locked ...).
    TSqliteResult Select(const QString &sql, const QVariantList &params = {}) const;
    // True when the file has a table (or view) of that name (case-insensitive).
    bool TableExists(const QString &name) const;

private:
    struct Closer {
        void operator()(sqlite3 *db) const;
    };
    QString fileName_;
    // The copy read in place of a file with an orphaned log; goes after the connection.
    std::unique_ptr<QTemporaryDir> copy_;
    std::unique_ptr<sqlite3, Closer> db_;
};
