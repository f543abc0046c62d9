/*
 * Gives read-only access to an SQLite file through the C API. The constructor checks the file and
 * reads its header for write-ahead-log mode. When the log holds data and has no index file, the
 * file and its log are copied to a temporary folder first. The file is then opened by URI, marked
 * immutable when the log is empty, and a first query makes failures show at once. Select prepares,
 * binds and steps through every row into a TSqliteResult, converting each value by its storage
 * type; every failure throws ESqliteError with the file's name.
 */
#include "SqliteFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <utility>

namespace {

// Finalizes a statement however the select ends.
struct StatementCloser {
    void operator()(sqlite3_stmt *st) const { sqlite3_finalize(st); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

[[noreturn]] void raise(const QString &fileName, const QString &what)
{
    // The message starts with the file's name without its folder, then ": " and the text.
    throw ESqliteError(QFileInfo(fileName).fileName() + QStringLiteral(": ") + what);
}

[[noreturn]] void raise(const QString &fileName, sqlite3 *db)
{
    raise(fileName, QString::fromUtf8(sqlite3_errmsg(db)));
}

void bind(sqlite3_stmt *st, int index, const QVariant &v, const QString &fileName, sqlite3 *db)
{
    // Null goes in as NULL, a byte array as a blob, Double or Float as a real, and Int, LongLong,
    // UInt or Bool as a 64-bit integer; any other type is bound as its toString() in UTF-8.
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because bytes and text are locals.
    int rc = SQLITE_OK;
    if (v.isNull())
        rc = sqlite3_bind_null(st, index);
    else if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = v.toByteArray();
        rc = sqlite3_bind_blob64(st, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                 SQLITE_TRANSIENT);
    } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        rc = sqlite3_bind_double(st, index, v.toDouble());
    else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt ||
             v.typeId() == QMetaType::Bool)
        rc = sqlite3_bind_int64(st, index, v.toLongLong());
    else {
        const QByteArray text = v.toString().toUtf8();
        rc = sqlite3_bind_text64(st, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK)
        raise(fileName, db);
}

QVariant columnValue(sqlite3_stmt *st, int i)
{
    // The value is converted by the column's storage type. Blob and text pointers stay valid only
    // until the next step, so they are copied here; text goes through SqliteText, and NULL or
    // anything else gives a null QVariant.
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB: {
        const void *data = sqlite3_column_blob(st, i);
        return QVariant(QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(st, i)));
    }
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        return QVariant(SqliteText(QByteArrayView(text, sqlite3_column_bytes(st, i))));
    }
    default:
        return QVariant();
    }
}

bool inWalMode(const QString &fileName)
{
    // Reads the 100-byte header. In the SQLite file format, bytes 18 and 19 (write and read
    // versions) are 2 for WAL mode. A file that cannot be opened or is shorter than 20 bytes
    // counts as not WAL.
    QFile file(fileName);
    QByteArray header;
    if (file.open(QIODevice::ReadOnly))
        header = file.read(100);
    return header.size() >= 20 && header.startsWith(QByteArray("SQLite format 3\0", 16)) && header[18] == 2 &&
           header[19] == 2;
}

// A file in write-ahead-log mode whose log is empty or gone is opened as immutable: a
// reader of such a file would otherwise create its "-wal" and "-shm" files beside it. A file
// with a log that holds data is read with the log (the data is not checkpointed yet), and a
// file with a rollback journal is read as it is, under SQLite's locks.
QByteArray openName(const QString &fileName, bool walMode)
{
    const QFileInfo log(fileName + QStringLiteral("-wal"));
    // The URI is made from the absolute path and is percent-encoded by toEncoded; an empty or
    // missing log adds the query immutable=1.
    QUrl url = QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath());
    if (walMode && (!log.exists() || log.size() == 0))
        url.setQuery(QStringLiteral("immutable=1"));
    return url.toEncoded();
}

} // namespace

ESqliteError::ESqliteError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString SqliteText(QByteArrayView bytes)
{
    // If any byte sequence is invalid UTF-8, all the bytes are decoded again as Windows-1251.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QStringDecoder("windows-1251").decode(bytes);
}

int TSqliteResult::ColumnIndex(const QString &name) const
{
    // Names are looked up in lower case, so "ID" and "id" find the same column: the first of that
    // name.
    return index_.value(name.toLower(), -1);
}

const QVariantList &TSqliteResult::Row(int row) const
{
    if (row < 0 || row >= RowCount())
        raise(fileName_, QStringLiteral("row %1 is out of range (%2 rows)").arg(row).arg(RowCount()));
    return rows_[static_cast<size_t>(row)];
}

const QVariant &TSqliteResult::Value(int row, int column) const
{
    const QVariantList &r = Row(row);
    if (column < 0 || column >= r.size())
        raise(fileName_, QStringLiteral("column %1 is out of range (%2 columns)").arg(column).arg(r.size()));
    return r[column];
}

const QVariant &TSqliteResult::Value(int row, const QString &column) const
{
    const int i = ColumnIndex(column);
    if (i < 0)
        raise(fileName_, QStringLiteral("no such column: ") + column);
    return Value(row, i);
}

QString TSqliteResult::Text(int row, const QString &column) const
{
    // A value that is present goes through QVariant::toString(); NULL gives an empty text.
    const QVariant &v = Value(row, column);
    return v.isNull() ? QString() : v.toString();
}

void TSqliteFile::Closer::operator()(sqlite3 *db) const
{
    sqlite3_close_v2(db);
}

TSqliteFile::TSqliteFile(const QString &fileName, int busyTimeoutMs) : fileName_(fileName)
{
    // SQLite would report a missing file only as "unable to open"; say what is wrong.
    if (!QFileInfo(fileName).isFile())
        raise(fileName, QFileInfo::exists(fileName) ? QStringLiteral("it is not a file")
                                                    : QStringLiteral("the file does not exist"));
    // readName stays the file itself unless the log has to be copied.
    const bool walMode = inWalMode(fileName);
    QString readName = fileName;
    const QFileInfo log(fileName + QStringLiteral("-wal"));
    // Both copies live in copy_, a member, so the temporary folder lasts as long as the connection
    // that reads it.
    if (walMode && log.exists() && log.size() > 0 && !QFileInfo::exists(fileName + QStringLiteral("-shm"))) {
        // Read in place, the log would need its index file created beside the update file.
        copy_ = std::make_unique<QTemporaryDir>();
        const QString copied = copy_->filePath(QFileInfo(fileName).fileName());
        if (!copy_->isValid() || !QFile::copy(fileName, copied) ||
            !QFile::copy(log.filePath(), copied + QStringLiteral("-wal")))
            raise(fileName, QCoreApplication::translate("TSqliteFile", "its write-ahead log cannot be copied to "
                                                                       "a temporary folder"));
        readName = copied;
    }
    sqlite3 *raw = nullptr;
    // READONLY never writes; NOMUTEX drops the connection's own mutex, so one thread should use it
    // at a time; URI makes the immutable query count.
    const int rc = sqlite3_open_v2(openName(readName, walMode).constData(), &raw,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
    db_.reset(raw); // a handle comes back even on failure and must be closed
    if (rc != SQLITE_OK)
        raise(fileName, raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QStringLiteral("out of memory"));
    // Extended result codes make sqlite3_errmsg more specific; the busy timeout makes a locked
    // read wait before failing.
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, busyTimeoutMs);
    // Opening is lazy: reading the schema now tells a foreign or locked file at once.
    Select(QStringLiteral("select count(*) from sqlite_master"));
}

TSqliteFile::~TSqliteFile() = default;
// A moved-from file has no db_, and Select on it throws "the file is not open".
TSqliteFile::TSqliteFile(TSqliteFile &&) noexcept = default;
TSqliteFile &TSqliteFile::operator=(TSqliteFile &&) noexcept = default;

TSqliteResult TSqliteFile::Select(const QString &sql, const QVariantList &params) const
{
    if (!db_)
        raise(fileName_, QStringLiteral("the file is not open"));
    sqlite3 *db = db_.get();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *raw = nullptr;
    // The text is passed with its length and the tail is ignored, so only the first statement
    // runs. Text with no statement, such as whitespace or a comment, gives a null handle and
    // throws below.
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &raw, nullptr) != SQLITE_OK)
        raise(fileName_, db);
    const Statement st(raw);
    if (!st)
        raise(fileName_, QStringLiteral("the statement is empty"));
    // The count must match exactly; with "?NNN" SQLite counts up to the largest NNN. Values bind
    // 1-based in list order.
    if (params.size() != sqlite3_bind_parameter_count(raw))
        raise(fileName_, QStringLiteral("the statement takes %1 parameters, %2 given")
                             .arg(sqlite3_bind_parameter_count(raw))
                             .arg(params.size()));
    for (int i = 0; i < params.size(); ++i)
        bind(raw, i + 1, params[i], fileName_, db);

    TSqliteResult result;
    result.fileName_ = fileName_;
    const int columns = sqlite3_column_count(raw);
    // Every name is kept in columns_, but index_ keeps only the first column for a repeated name.
    for (int i = 0; i < columns; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(raw, i));
        result.columns_ << name;
        if (!result.index_.contains(name.toLower()))
            result.index_.insert(name.toLower(), i);
    }
    // Each row is copied out; any code other than ROW or DONE, including BUSY after the timeout,
    // throws, and Statement finalizes the statement on the way out.
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            raise(fileName_, db);
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << columnValue(raw, i);
        result.rows_.push_back(std::move(row));
    }
    return result;
}

bool TSqliteFile::TableExists(const QString &name) const
{
    // The name is passed as a parameter and compared through lower() on both sides; views count as
    // well as tables.
    return !Select(QStringLiteral("select 1 from sqlite_master where type in ('table', 'view') "
                                  "and lower(name) = lower(?)"),
                   {name})
                .IsEmpty();
}
