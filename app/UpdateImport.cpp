#include "UpdateImport.h"

#include "Dialogs.h"
#include "EDbError.h"
#include "TDbQuery.h"
#include "datam.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

const QString quote = QStringLiteral("\"");

const QStringList scriptColumns{"field_key", "version_name", "number_in_update", "name", "prim", "fk_version", "sql"};
const QStringList newsColumns{"field_key", "name", "report_txt", "make_in_ver", "fk_v"};
const QStringList tipsColumns{"field_key", "note"};

// "Is this key in the table yet?", prepared once for a whole table. It reads in SelectTrans:
// read committed, so every row the import has posted (and committed) is seen at once.
class KeyLookup {
public:
    explicit KeyLookup(const QString &table)
    {
        query_.SetDatabase(dm->db);
        query_.SetTransaction(dm->SelectTrans);
        query_.SetOptions(qoStartTransaction);
        query_.SetSQL(QStringLiteral("select first 1 field_key from %1 where field_key = ?").arg(table));
        query_.Prepare();
    }

    bool Exists(const QVariant &key)
    {
        query_.ExecQuery(QVariantList{key});
        const bool found = !query_.Eof() && !query_.Fields(0).AsString().isEmpty();
        query_.Close();
        return found;
    }

private:
    TDbQuery query_;
};

// A text column of the file as the ERP database takes it: NULL stays NULL, and text that
// SQLite keeps as a blob is read as its text columns are (UTF-8, or Windows-1251 when the
// bytes are no UTF-8: a Windows program's text).
QVariant fileText(const TSqliteResult &rows, int row, const QString &column)
{
    const QVariant &v = rows.Value(row, column);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return SqliteText(v.toByteArray());
    return v.toString();
}

// An integer column of the file (a key, an order number): NULL stays NULL; an integer, or a
// real or text that holds one, is taken as that integer. Anything else (1.5, "abc") is an
// error of the file: it is never rounded into another key.
QVariant fileInteger(const TSqliteResult &rows, int row, const QString &column)
{
    const QVariant &v = rows.Value(row, column);
    if (v.isNull() || v.typeId() == QMetaType::LongLong)
        return v;
    bool ok = false;
    qint64 whole = 0;
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        ok = std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18;
        whole = ok ? qint64(d) : 0;
    } else if (v.typeId() == QMetaType::QString) {
        whole = v.toString().trimmed().toLongLong(&ok);
    }
    if (!ok) {
        const QString shown = v.typeId() == QMetaType::QByteArray ? QStringLiteral("(двоичные данные)") : v.toString();
        throw std::runtime_error((column + " не целое число: " + shown).toStdString());
    }
    return whole;
}

// The release key of a news item; std::nullopt when the item names none (NULL). A value
// that is not an integer is an error of the file: the item is not copied and the copying of
// the news ends there.
std::optional<qint64> releaseKey(const TSqliteResult &rows, int row)
{
    const QVariant key = fileInteger(rows, row, QStringLiteral("fk_v"));
    if (key.isNull())
        return std::nullopt;
    return key.toLongLong();
}

void set(TDbDataSet &target, const QString &field, const QVariant &value)
{
    target.FieldByName(field).SetValue(value);
}

// Appends one row to `target`, fills it and posts it (the dataset's automatic commit stores
// it at once). A row that cannot be posted is taken back out of the dataset, so the list
// never shows a row the database does not hold.
void appendPosted(TDbDataSet &target, const std::function<void(TDbDataSet &)> &fill)
{
    target.Append();
    try {
        fill(target);
        target.Post();
    } catch (...) {
        if (target.State() == dsInsert)
            target.Cancel();
        throw;
    }
}

struct Counts {
    int added = 0;
    int found = 0;
};

// The copying of one table ended before its last row: at a row (with the counts so far), or
// before the first (a missing table or column, a failed lookup).
struct ETableStopped : std::runtime_error {
    explicit ETableStopped(const QString &why, std::optional<Counts> soFar = std::nullopt)
        : std::runtime_error(why.toStdString()), counts(soFar)
    {
    }
    QString Why() const { return QString::fromUtf8(what()); }
    std::optional<Counts> counts;
};

QString errorText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const EDbError *>(&e))
        return db->Message();
    return QString::fromUtf8(e.what());
}

QString keyText(const QVariant &key)
{
    if (key.isNull())
        return QStringLiteral("NULL");
    if (key.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(key.toByteArray());
    return key.toString();
}

// The columns of a file table the copy reads; a table that lacks one is not copied at all.
void requireColumns(const TSqliteResult &rows, const QString &table, const QStringList &columns)
{
    QStringList missing;
    for (const QString &c : columns)
        if (!rows.HasColumn(c))
            missing << c;
    if (!missing.isEmpty())
        throw ETableStopped(QStringLiteral("в таблице ") + table + QStringLiteral(" файла нет колонок: ") +
                            missing.join(QStringLiteral(", ")));
}

// Reads one table of the file with the columns the copy needs; a missing table or column
// stops its copy before any row.
TSqliteResult readTable(const TSqliteFile &file, const QString &table, const QStringList &columns)
{
    if (!file.TableExists(table))
        throw ETableStopped(QStringLiteral("в файле нет таблицы ") + table);
    TSqliteResult rows = file.Select(QStringLiteral("select * from ") + table);
    requireColumns(rows, table, columns);
    return rows;
}

// One table of the file: every row whose field_key `table` lacks is appended to `target`
// by `fill` and posted, then `afterPost` runs for it. `visit` hears of each row before it is
// looked at, and `progress` of every `progressStep` rows done. A closed target is opened
// first, so its rows are not lost to a list that was never read. A row the file or the
// database does not take (a key that is no integer, 1.5 included, a text too long
// or with characters the database's character set lacks) stops the table there with
// ETableStopped naming the row's key and the database's message; the rows before it stay.
Counts copyNewRows(const TSqliteResult &rows, TDbDataSet &target, const QString &table,
                   const std::function<void(TDbDataSet &, int row, const QVariant &key)> &fill,
                   const std::function<void(int row)> &afterPost = {}, const std::function<void(int row)> &visit = {},
                   const std::function<void(int done)> &progress = {}, int progressStep = 1000)
{
    Counts counts;
    if (!target.Active())
        target.Open();
    KeyLookup lookup(table);
    for (int row = 0; row < rows.RowCount(); ++row) {
        if (progress && row > 0 && row % progressStep == 0)
            progress(row);
        if (visit)
            visit(row);
        const QVariant &fileKey = rows.Value(row, QStringLiteral("field_key"));
        try {
            const QVariant key = fileInteger(rows, row, QStringLiteral("field_key"));
            if (lookup.Exists(key)) {
                ++counts.found;
                continue;
            }
            appendPosted(target, [&](TDbDataSet &q) { fill(q, row, key); });
            ++counts.added;
            if (afterPost)
                afterPost(row);
        } catch (const std::exception &e) {
            throw ETableStopped(QStringLiteral("строка с field_key = ") + keyText(fileKey) +
                                    QStringLiteral(" не записана в БД: ") + errorText(e),
                                counts);
        }
    }
    return counts;
}

// "1000 из 50000 строк".
QString progressText(int done, int total)
{
    return QString::number(done) + QStringLiteral(" из ") + QString::number(total) + QStringLiteral(" строк");
}

// The red line that says where the copying of `table` stopped and what it had done.
QString stoppedText(const QString &table, const ETableStopped &stop)
{
    if (!stop.counts)
        return QStringLiteral("таблица ") + table + QStringLiteral(" не скопирована: ") + stop.Why() +
               QStringLiteral(".");
    return QStringLiteral("таблица ") + table + QStringLiteral(" скопирована не полностью: ") + stop.Why() +
           QStringLiteral(". Добавлено в БД до ошибки: ") + QString::number(stop.counts->added) +
           QStringLiteral(", уже обнаружены в БД: ") + QString::number(stop.counts->found) + QStringLiteral(".");
}

} // namespace

TUpdateImport::TUpdateImport(TUpdateImportView &view) : view_(view) {}

TUpdateImport::~TUpdateImport() = default;

void TUpdateImport::Run()
{
    // ProcessMessages may deliver another click on "Из файла"; that one must not close the
    // file under this run.
    if (running_)
        return;
    running_ = true;
    const auto done = qScopeGuard([this] { running_ = false; });

    view_.SetStatus(QStringLiteral("СТАТУС: Ищем файл обновлений"), std::nullopt);
    view_.ProcessMessages();
    pause();
    if (!openFile())
        return;
    view_.ShowFilePage(QStringLiteral("Скрипты в файле ") + quote + fileName_ + quote);
    copyScripts();
    status2Color_.reset();
    view_.SetStatus2(QStringLiteral("Статус:"), status2Color_);
    copyNews();
    copyTips();
    view_.ShowFileScripts(scripts_, currentScript_);
}

void TUpdateImport::pause() const
{
    if (pauseMs_ > 0)
        QThread::msleep(static_cast<unsigned long>(pauseMs_));
}

void TUpdateImport::closeFile()
{
    if (!file_ && scripts_.IsEmpty())
        return;
    file_.reset();
    scripts_ = TSqliteResult();
    currentScript_ = -1;
    view_.ShowFileScripts(scripts_, currentScript_);
}

// Opens update.db of the program's folder, or a file the user picks. False when the import
// ends here: the user cancelled the dialog, or the file is not an SQLite database that can
// be read now (another program writing it, say); the status line then says so in red.
bool TUpdateImport::openFile()
{
    try {
        closeFile();
        QString name = app_path + QStringLiteral("update.db");
        if (!QFileInfo(name).isFile()) {
            TFileDialogOptions options;
            options.caption = QStringLiteral("Выберите файл обновлений");
            options.folder = app_path;
            options.filter = QStringLiteral("*.db|*.db");
            options.fileName = QStringLiteral("*.db");
            const std::optional<QString> chosen = TDialogs::Current().OpenFileName(options);
            if (!chosen)
                return false;
            name = *chosen;
        }
        fileName_ = name;
        file_ = std::make_unique<TSqliteFile>(name);
        pause();
        view_.SetStatus(QStringLiteral("СТАТУС: Файл обновлений ") + quote + fileName_ + quote +
                            QStringLiteral(" открыт"),
                        std::nullopt);
        view_.ProcessMessages();
        return true;
    } catch (const ESqliteError &e) {
        closeFile();
        view_.SetStatus(QStringLiteral("СТАТУС: Файл обновлений открыть не удалось! ") + e.Message(), ErrorColor);
        view_.ProcessMessages();
        return false;
    }
}

void TUpdateImport::copyScripts()
{
    try {
        // The file page shows the scripts as read, also when a column the copy needs is missing.
        if (!file_->TableExists(QStringLiteral("scripts")))
            throw ETableStopped(QStringLiteral("в файле нет таблицы scripts"));
        scripts_ = file_->Select(QStringLiteral("select * from scripts"));
        requireColumns(scripts_, QStringLiteral("scripts"), scriptColumns);
        const TSqliteResult &rows = scripts_;
        const Counts counts = copyNewRows(
            rows, *dm->qScript, QStringLiteral("bd_scripts"),
            [&](TDbDataSet &q, int row, const QVariant &key) {
                set(q, QStringLiteral("field_key"), key);
                set(q, QStringLiteral("sql"), fileText(rows, row, QStringLiteral("sql")));
                set(q, QStringLiteral("name"), fileText(rows, row, QStringLiteral("name")));
                set(q, QStringLiteral("version_name"), fileText(rows, row, QStringLiteral("version_name")));
                set(q, QStringLiteral("note"), fileText(rows, row, QStringLiteral("prim")));
                set(q, QStringLiteral("number_in_update"), fileInteger(rows, row, QStringLiteral("number_in_update")));
                set(q, QStringLiteral("fk_version"), fileInteger(rows, row, QStringLiteral("fk_version")));
                set(q, QStringLiteral("applied_flag"), 0);
                set(q, QStringLiteral("error_flag"), 0);
                set(q, QStringLiteral("to_run"), 0);
                set(q, QStringLiteral("time_add"), QDateTime::currentDateTime());
                set(q, QStringLiteral("time_run"), QVariant());
            },
            {}, [this](int row) { currentScript_ = row; },
            [&](int done) {
                view_.SetStatus(QStringLiteral("СТАТУС: копируются скрипты из файла ") + quote + fileName_ + quote +
                                    QStringLiteral(": обработано ") + progressText(done, rows.RowCount()),
                                std::nullopt);
                view_.RepaintStatus();
            },
            progressStep_);
        view_.SetStatus(QStringLiteral("СТАТУС: ") + QString::number(counts.added) +
                            QStringLiteral(" скриптов из файла ") + quote + fileName_ + quote +
                            QStringLiteral(" добавлено в БД, уже обнаружены в БД: ") + QString::number(counts.found),
                        std::nullopt);
    } catch (const ETableStopped &stop) {
        view_.SetStatus(QStringLiteral("СТАТУС: ") + stoppedText(QStringLiteral("scripts"), stop), ErrorColor);
    } catch (const std::exception &e) {
        view_.SetStatus(QStringLiteral("СТАТУС: ") +
                            stoppedText(QStringLiteral("scripts"), ETableStopped(errorText(e))),
                        ErrorColor);
    }
}

// News and tips report on the second status line: their count part, or where they stopped
// (the line stays red from then on).
void TUpdateImport::reportStopped(const QString &before, const QString &text)
{
    status2Color_ = ErrorColor;
    view_.SetStatus2(before + QStringLiteral(" ") + text, status2Color_);
}

void TUpdateImport::copyNews()
{
    // The progress shows after the line's text so far, which the counts then follow.
    const QString before = view_.Status2();
    const auto progress = [&](int done, int total) {
        view_.SetStatus2(before + QStringLiteral(" новости: обработано ") + progressText(done, total), status2Color_);
        view_.RepaintStatus();
    };
    try {
        const TSqliteResult rows = readTable(*file_, QStringLiteral("news"), newsColumns);
        KeyLookup releases(QStringLiteral("bd_version"));
        const Counts counts = copyNewRows(
            rows, *dm->qNews, QStringLiteral("bd_news"),
            [&](TDbDataSet &q, int row, const QVariant &key) {
                releaseKey(rows, row); // checked before the item is stored
                set(q, QStringLiteral("field_key"), key);
                set(q, QStringLiteral("report_txt"), fileText(rows, row, QStringLiteral("report_txt")));
                set(q, QStringLiteral("make_in_ver"), fileText(rows, row, QStringLiteral("make_in_ver")));
                set(q, QStringLiteral("name"), fileText(rows, row, QStringLiteral("name")));
                set(q, QStringLiteral("status"), 1);
                set(q, QStringLiteral("date_time"), QDateTime::currentDateTime());
                set(q, QStringLiteral("username"), QStringLiteral("SYSDBA"));
            },
            [&](int row) {
                // The release the item was made in gets a row when the database lacks it.
                // The name is bound, so a name with an apostrophe gets its row too; a failed
                // insert is silent and leaves the item without a release.
                const std::optional<qint64> release = releaseKey(rows, row);
                if (release && *release >= 0 && !releases.Exists(*release))
                    dm->db->Execute(QStringLiteral("insert into bd_version (field_key, name, ts_create, user_create) "
                                                   "values  (?, ?, current_timestamp, 'SYSDBA')"),
                                    QVariantList{*release, fileText(rows, row, QStringLiteral("make_in_ver"))});
            },
            {}, [&](int done) { progress(done, rows.RowCount()); }, progressStep_);
        view_.SetStatus2(before + QStringLiteral(" ") + QString::number(counts.added) +
                             QStringLiteral(" новостей добавлено, уже обнаружены: ") + QString::number(counts.found) +
                             QStringLiteral("."),
                         status2Color_);
    } catch (const ETableStopped &stop) {
        reportStopped(before, stoppedText(QStringLiteral("news"), stop));
    } catch (const std::exception &e) {
        reportStopped(before, stoppedText(QStringLiteral("news"), ETableStopped(errorText(e))));
    }
}

void TUpdateImport::copyTips()
{
    const QString before = view_.Status2();
    try {
        const TSqliteResult rows = readTable(*file_, QStringLiteral("tips"), tipsColumns);
        const Counts counts = copyNewRows(
            rows, *dm->qTips, QStringLiteral("bd_tips"),
            [&](TDbDataSet &q, int row, const QVariant &key) {
                set(q, QStringLiteral("field_key"), key);
                set(q, QStringLiteral("note"), fileText(rows, row, QStringLiteral("note")));
            },
            {}, {},
            [&](int done) {
                view_.SetStatus2(before + QStringLiteral("   советы: обработано ") +
                                     progressText(done, rows.RowCount()),
                                 status2Color_);
                view_.RepaintStatus();
            },
            progressStep_);
        view_.SetStatus2(before + QStringLiteral("   ") + QString::number(counts.added) +
                             QStringLiteral(" советов добавлено, уже обнаружены: ") + QString::number(counts.found) +
                             QStringLiteral("."),
                         status2Color_);
    } catch (const ETableStopped &stop) {
        reportStopped(before, stoppedText(QStringLiteral("tips"), stop));
    } catch (const std::exception &e) {
        reportStopped(before, stoppedText(QStringLiteral("tips"), ETableStopped(errorText(e))));
    }
}
