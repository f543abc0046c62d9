#include "RunJournal.h"

#include "RunLoop.h"

#include "EDbError.h"
#include "TDbDatabase.h"

#include <QCryptographicHash>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// One record a line: a word and its value. The script's name goes last on its line, as
// UTF-8 with its line breaks made blanks.
const QByteArray scriptWord = "script";
const QByteArray beginWord = "begin";
const QByteArray doneWord = "done";
const QByteArray outcomeWord = "outcome";
const QByteArray recordedWord = "recorded";
const QByteArray toldWord = "told";
const QByteArray signalWord = "signal";

const char *outcomeName(TScriptOutcome outcome)
{
    switch (outcome) {
    case TScriptOutcome::Applied:
        return "applied";
    case TScriptOutcome::Accepted:
        return "accepted";
    case TScriptOutcome::Failed:
        return "failed";
    case TScriptOutcome::Stopped:
        return "stopped";
    }
    return "failed";
}

std::optional<TScriptOutcome> outcomeNamed(const QByteArray &name)
{
    for (TScriptOutcome o :
         {TScriptOutcome::Applied, TScriptOutcome::Accepted, TScriptOutcome::Failed, TScriptOutcome::Stopped})
        if (name == outcomeName(o))
            return o;
    return std::nullopt;
}

QString signalName(int signalNo)
{
    switch (signalNo) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("№ %1").arg(signalNo);
    }
}

QString title(const TJournalScript &script)
{
    return "Скрипт № " + QString::number(script.key) + " (" + script.name + ")";
}

QString stoppedAfter(const TJournalScript &script)
{
    return script.lastDone > 0 ? "остановлен после оператора № " + QString::number(script.lastDone)
                               : QStringLiteral("остановлен до первого выполненного оператора");
}

} // namespace

QString OutcomeSql(TScriptOutcome outcome)
{
    switch (outcome) {
    case TScriptOutcome::Applied:
        return QStringLiteral("update bd_scripts set to_run=0, time_run=current_timestamp, applied_flag=1, "
                              "error_flag=0 where field_key=?");
    case TScriptOutcome::Accepted:
        return QStringLiteral("update bd_scripts set to_run=0, time_run=current_timestamp, applied_flag=1, "
                              "error_flag=1 where field_key=?");
    case TScriptOutcome::Failed:
        return QStringLiteral("update bd_scripts set to_run=0, time_run=current_timestamp, "
                              "applied_flag=applied_flag, error_flag=1 where field_key=?");
    case TScriptOutcome::Stopped:
        return QStringLiteral("update bd_scripts set to_run=0, time_run=current_timestamp, "
                              "applied_flag=applied_flag, error_flag=error_flag where field_key=?");
    }
    return {};
}

QString RunJournalPath(const QString &folder, const QString &databaseName)
{
    const QByteArray hash = QCryptographicHash::hash(databaseName.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + QStringLiteral("run-") + QString::fromLatin1(hash.left(12)) + QStringLiteral(".journal");
}

// ---------------------------------------------------------------- writing

TRunJournal::TRunJournal(QString path) : path_(std::move(path)) {}

TRunJournal::~TRunJournal()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    if (!holdsScript_)
        QFile::remove(path_);
}

bool TRunJournal::Open()
{
    fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // What a journal holds is looked at (and recorded) before a run begins; an empty one
    // is left by a run that ended cleanly.
    holdsScript_ = ::lseek(fd_, 0, SEEK_END) > 0;
    return true;
}

void TRunJournal::append(const QByteArray &record, bool durable)
{
    if (fd_ < 0 || !error_.isEmpty())
        return;
    const QByteArray line = record + '\n';
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd_, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        written += n;
    }
    if (durable && ::fdatasync(fd_) != 0)
        error_ = QString::fromLocal8Bit(std::strerror(errno));
}

void TRunJournal::ScriptStarted(qint64 key, const QString &name)
{
    if (fd_ >= 0 && error_.isEmpty() && ::ftruncate(fd_, 0) != 0)
        error_ = QString::fromLocal8Bit(std::strerror(errno));
    QString oneLine = name;
    oneLine.replace('\r', ' ').replace('\n', ' ');
    append(scriptWord + ' ' + QByteArray::number(key) + ' ' + oneLine.toUtf8(), true);
    holdsScript_ = true;
}

void TRunJournal::StatementBegins(int statementNo)
{
    append(beginWord + ' ' + QByteArray::number(statementNo), true);
}

void TRunJournal::StatementDone(int statementNo)
{
    append(doneWord + ' ' + QByteArray::number(statementNo), false);
}

void TRunJournal::OutcomeDecided(TScriptOutcome outcome)
{
    append(outcomeWord + ' ' + outcomeName(outcome), true);
}

void TRunJournal::Recorded()
{
    append(recordedWord, false);
}

void TRunJournal::Told()
{
    append(toldWord, false);
}

void TRunJournal::Signalled(int signalNo)
{
    append(signalWord + ' ' + QByteArray::number(signalNo), true);
}

void TRunJournal::Clear()
{
    if (fd_ >= 0 && error_.isEmpty() && ::ftruncate(fd_, 0) != 0)
        error_ = QString::fromLocal8Bit(std::strerror(errno));
    holdsScript_ = !error_.isEmpty();
}

// ---------------------------------------------------------------- reading and recovering

std::optional<TJournalScript> ReadRunJournal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<TJournalScript> script;
    // A record cut short by the end of the process has no line break: it is not counted.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype blank = line.indexOf(' ');
        const QByteArray word = blank < 0 ? line : line.left(blank);
        const QByteArray value = blank < 0 ? QByteArray() : line.mid(blank + 1);
        if (word == scriptWord) {
            script.emplace();
            const qsizetype nameAt = value.indexOf(' ');
            script->key = (nameAt < 0 ? value : value.left(nameAt)).toLongLong();
            script->name = nameAt < 0 ? QString() : QString::fromUtf8(value.mid(nameAt + 1));
        } else if (!script) {
            continue;
        } else if (word == beginWord) {
            script->lastBegun = value.toInt();
        } else if (word == doneWord) {
            script->lastDone = value.toInt();
        } else if (word == outcomeWord) {
            script->outcome = outcomeNamed(value);
        } else if (word == recordedWord) {
            script->recorded = true;
        } else if (word == toldWord) {
            script->told = true;
        } else if (word == signalWord) {
            script->signalNo = value.toInt();
        }
    }
    return script;
}

QString InterruptedRunMessage(const TJournalScript &script)
{
    const QString rest = QStringLiteral("Остальные отмеченные скрипты не запускались.");
    if (script.signalNo != 0) {
        const QString head = "Выполнение скриптов было прервано сигналом " + signalName(script.signalNo);
        if (script.outcome == TScriptOutcome::Applied)
            return head + " после скрипта " + title(script).mid(7) + ", выполненного полностью.\n" + rest;
        return head + ".\n" + title(script) + " " + stoppedAfter(script) +
               "; выполненные операторы сохранены, скрипт отмечен как невыполненный с ошибкой.\n" + rest;
    }
    const QString head = QStringLiteral("Выполнение скриптов было прервано: программа завершилась, ");
    if (script.recorded)
        return head + "когда результат скрипта " + title(script).mid(7) + " уже был записан.\n" + rest;
    if (!script.outcome) {
        QString text = head + "не закончив скрипт.\n" + title(script) + " " + stoppedAfter(script) +
                       "; выполненные операторы сохранены.";
        if (script.lastBegun > script.lastDone)
            text += "\nОператор № " + QString::number(script.lastBegun) +
                    " был прерван: выполнен ли он, неизвестно, проверьте его.";
        return text + "\nСкрипт отмечен как невыполненный с ошибкой. " + rest;
    }
    QString recorded;
    switch (*script.outcome) {
    case TScriptOutcome::Applied:
        recorded = QStringLiteral("выполнен полностью и отмечен как выполненный");
        break;
    case TScriptOutcome::Accepted:
        recorded = QStringLiteral("не выполнился и отмечен, как было решено, выполненным с ошибкой");
        break;
    case TScriptOutcome::Failed:
        recorded = stoppedAfter(script) + " и отмечен как невыполненный с ошибкой";
        break;
    case TScriptOutcome::Stopped:
        recorded = QStringLiteral("снят с выполнения, его флаги не изменены");
        break;
    }
    return head + "не записав результат скрипта.\n" + title(script) + " " + recorded + ". " + rest;
}

QString RecordInterruptedRun(TDbDatabase &db, const QString &folder)
{
    const QString path = RunJournalPath(folder, db.DBName());
    const std::optional<TJournalScript> script = ReadRunJournal(path);
    if (!script) {
        QFile::remove(path);
        return {};
    }
    QString message = script->told ? QString() : InterruptedRunMessage(*script);
    if (!script->recorded) {
        try {
            const QVariantList row =
                db.QueryValues(QStringLiteral("select to_run from bd_scripts where field_key=?"), {script->key});
            if (!row.isEmpty() && row.front().toInt() == 1)
                db.QueryValues(OutcomeSql(script->outcome.value_or(TScriptOutcome::Failed)), {script->key});
            else if (!script->told && !script->outcome && script->signalNo == 0)
                message.clear(); // recorded by the run after all: its journal was behind
        } catch (const EDbError &e) {
            if (db.ConnectionLost())
                return {};
            throw ERunInterrupted("Результат прерванного выполнения записать не удалось: " + title(*script) +
                                  " остался отмеченным к выполнению; скрипты не запускаются, пока он не записан.\n\n"
                                  "Сообщение Firebird:\n" +
                                  e.Message());
        }
    }
    QFile::remove(path);
    return message;
}
