/*
 * Keeps a record of the script being run that survives a crash, and turns a leftover record into a
 * database update and a user message. TRunJournal writes the whole script state as one checksummed
 * record into alternating slots of a fixed two-page file through POSIX calls, flushing only the
 * steps that must survive a power loss. Open() adopts a record found in the file or else
 * zero-fills the file; Clear() truncates it, and the destructor removes it when no script remains.
 * At the next start RecordInterruptedRun reads the newest whole record, applies OutcomeSql to a
 * script still marked to run, builds the message and deletes the file.
 */
#include "RunJournal.h"

#include "RunLoop.h"

#include "EDbError.h"
#include "TDbDatabase.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The file is two slots of one page each, written in place: the whole progress of the script
// in one record, the newer record in either slot. A record is
//   "SRJ1", the length of its body, the CRC-32 of its body (big-endian 32-bit numbers),
//   body: sequence number (64 bits), script key (64), last statement begun (32), last
//   statement done (32), outcome (8, -1 none), recorded (8), told (8), signal (32), the
//   script's name (UTF-8, 32-bit length first).
// The file is written out in full once when it is made, so a record written later changes
// neither its size nor its blocks: flushing it to the disk costs one block and no metadata.
// A record goes to the slot that does not hold the last record flushed to the disk, so a
// write cut short by a power loss leaves that one whole; the reader takes the whole record
// (its checksum right) with the higher sequence number.
constexpr qint64 slotSize = 4096;
constexpr int slotCount = 2;
constexpr qint64 fileSize = slotSize * slotCount;
const QByteArray recordMagic = "SRJ1";
// The header is the 4-byte magic plus the 32-bit body length and the 32-bit CRC.
constexpr int headerSize = 12;
// The body without the name, and the room left for the name.
constexpr int fixedBodySize = 8 + 8 + 4 + 4 + 1 + 1 + 1 + 4 + 4;
// The 35 fixed body bytes end with the name's 4-byte QDataStream length prefix, so the name gets
// 4096 − 12 − 35 = 4049 bytes and a full record fits one slot exactly.
constexpr int nameRoom = int(slotSize) - headerSize - fixedBodySize;

// Built at compile time for the table-driven CRC-32 of the record layout: entry i is byte i run
// through eight shift-and-xor rounds.
constexpr std::array<quint32, 256> crcTable = [] {
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}();

quint32 crc32(const QByteArray &bytes)
{
    // Inverting at the start and at the end makes an empty body's checksum 0.
    quint32 c = 0xFFFFFFFFu;
    for (const char b : bytes)
        c = crcTable[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// A name longer than its room is cut at a character's start.
QByteArray nameBytes(const QString &name)
{
    QByteArray bytes = name.toUtf8();
    if (bytes.size() <= nameRoom)
        return bytes;
    bytes.truncate(nameRoom);
    // Trailing UTF-8 continuation bytes (10xxxxxx) are dropped first, then a dangling lead byte
    // (11xxxxxx). For example, a cut just after the first byte D0 of a two-byte Cyrillic letter
    // leaves D0 last, and the second check removes it.
    while (!bytes.isEmpty() && (quint8(bytes.back()) & 0xC0) == 0x80)
        bytes.chop(1);
    if (!bytes.isEmpty() && quint8(bytes.back()) >= 0xC0)
        bytes.chop(1);
    return bytes;
}

QByteArray encodeRecord(quint64 seq, const TJournalScript &script)
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        // The reader in decodeSlot sets the same stream version, so both sides use one layout;
        // QDataStream's default byte order is big-endian.
        out.setVersion(QDataStream::Qt_6_0);
        // The outcome is stored as the enum value, or -1 for none, which is why the enum order
        // must stay.
        out << seq << qint64(script.key) << qint32(script.lastBegun) << qint32(script.lastDone)
            << qint8(script.outcome ? int(*script.outcome) : -1) << quint8(script.recorded) << quint8(script.told)
            << qint32(script.signalNo) << nameBytes(script.name);
    }
    QByteArray record = recordMagic;
    // Append mode puts the length and CRC after the magic, giving the 12-byte header.
    QDataStream out(&record, QIODevice::WriteOnly | QIODevice::Append);
    out << quint32(body.size()) << crc32(body);
    return record + body;
}

struct TSlotRecord {
    quint64 seq = 0;
    int slot = 0;
    TJournalScript script;
};

std::optional<TSlotRecord> decodeSlot(const QByteArray &file, int slot)
{
    // A file shorter than the slot yields fewer bytes, or none, and the size check below turns
    // that into no record.
    const QByteArray bytes = file.mid(slot * slotSize, slotSize);
    if (bytes.size() < headerSize || !bytes.startsWith(recordMagic))
        return std::nullopt;
    QDataStream header(bytes.mid(recordMagic.size(), headerSize - recordMagic.size()));
    quint32 length = 0, crc = 0;
    header >> length >> crc;
    // The length must cover the fixed fields and fit inside the slot, so a garbage length cannot
    // reach past the page.
    if (length < quint32(fixedBodySize) || length > quint32(bytes.size() - headerSize))
        return std::nullopt;
    const QByteArray body = bytes.mid(headerSize, length);
    // A torn or partial write fails the checksum here, and the slot counts as empty.
    if (crc32(body) != crc)
        return std::nullopt;
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    TSlotRecord record;
    record.slot = slot;
    qint64 key = 0;
    qint32 begun = 0, done = 0, signalNo = 0;
    qint8 outcome = -1;
    quint8 recorded = 0, told = 0;
    QByteArray name;
    in >> record.seq >> key >> begun >> done >> outcome >> recorded >> told >> signalNo >> name;
    // A truncated body sets the stream status. Outcome values outside -1..Stopped are rejected
    // too.
    if (in.status() != QDataStream::Ok || outcome < -1 || outcome > int(TScriptOutcome::Stopped))
        return std::nullopt;
    record.script.key = key;
    record.script.name = QString::fromUtf8(name);
    record.script.lastBegun = begun;
    record.script.lastDone = done;
    if (outcome >= 0)
        record.script.outcome = TScriptOutcome(outcome);
    record.script.recorded = recorded != 0;
    record.script.told = told != 0;
    record.script.signalNo = signalNo;
    return record;
}

// The newest whole record of a journal's contents.
std::optional<TSlotRecord> newestRecord(const QByteArray &file)
{
    // When both slots are whole the higher sequence number wins. On a tie slot 0 stays, and no
    // whole slot gives nothing.
    std::optional<TSlotRecord> newest;
    for (int slot = 0; slot < slotCount; ++slot)
        if (std::optional<TSlotRecord> record = decodeSlot(file, slot);
            record && (!newest || record->seq > newest->seq))
            newest = std::move(record);
    return newest;
}

QString errnoText()
{
    // Must run right after the failing call, before anything else can change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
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
    // Yields "Скрипт № key (name)". Callers' mid(7) drops the seven characters "Скрипт " to reuse
    // the rest inside a sentence.
    return "Скрипт № " + QString::number(script.key) + " (" + script.name + ")";
}

QString stoppedAfter(const TJournalScript &script)
{
    // A lastDone of 0 means no statement finished, which gets its own wording.
    return script.lastDone > 0 ? "остановлен после оператора № " + QString::number(script.lastDone)
                               : QStringLiteral("остановлен до первого выполненного оператора");
}

} // namespace

// Every case clears to_run and stamps time_run. Applied and Accepted set applied_flag to 1 while
// Failed and Stopped keep it; error_flag is 0 for Applied, 1 for Accepted and Failed, and kept for
// Stopped.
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
    // The first 12 hex digits of the connection string's SHA-1 name the file, so each database
    // gets its own journal in the same folder.
    const QByteArray hash = QCryptographicHash::hash(databaseName.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + QStringLiteral("run-") + QString::fromLatin1(hash.left(12)) + QStringLiteral(".journal");
}

// ---------------------------------------------------------------- writing

TRunJournal::TRunJournal(QString path) : path_(std::move(path)) {}

TRunJournal::~TRunJournal()
{
    // With no open file there is nothing to close or remove.
    if (fd_ < 0)
        return;
    ::close(fd_);
    // A file that still names a script is kept for RecordInterruptedRun at the next start.
    if (!holdsScript_)
        QFile::remove(path_);
}

bool TRunJournal::Open()
{
    // O_CREAT makes a missing file. An existing one is opened without truncation so its record can
    // be read.
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error_ = errnoText();
        return false;
    }
    // What a journal holds is looked at (and recorded) before a run begins; an empty one
    // is left by a run that ended cleanly. One that still names a script is carried on.
    QByteArray file(fileSize, '\0');
    // Only a read of the full two-slot size is searched for a record. A short read, such as from a
    // fresh empty file, leads to prepare().
    const ssize_t n = ::pread(fd_, file.data(), size_t(file.size()), 0);
    // An adopted record sets seq_ so the next write numbers above it, and durableSlot_ so that
    // write goes to the other slot.
    if (const std::optional<TSlotRecord> newest = n == fileSize ? newestRecord(file) : std::nullopt) {
        holdsScript_ = true;
        prepared_ = true;
        script_ = newest->script;
        seq_ = newest->seq;
        durableSlot_ = newest->slot;
        return true;
    }
    prepare();
    return error_.isEmpty();
}

// The file written out in full and on the disk, its directory entry with it.
void TRunJournal::prepare()
{
    // Truncating first drops stale bytes, and the zeros then give the file its full size. fsync
    // makes the size and blocks durable before any record relies on them.
    const QByteArray zeros(fileSize, '\0');
    errno = 0;
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, zeros.constData(), size_t(zeros.size()), 0) != fileSize ||
        ::fsync(fd_) != 0) {
        // errno is cleared before the chain, so a short pwrite that sets no errno is reported as
        // "short write".
        error_ = errno != 0 ? errnoText() : QStringLiteral("short write");
        return;
    }
    // Syncing the directory makes the new file's entry durable as well.
    const int dir =
        ::open(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0)
        error_ = errnoText();
    if (dir >= 0)
        ::close(dir);
    prepared_ = true;
    // With no durable slot, the first record goes to slot 0.
    durableSlot_ = -1;
}

void TRunJournal::write(bool durable)
{
    if (fd_ < 0 || !error_.isEmpty())
        return;
    if (!prepared_) {
        prepare();
        if (!error_.isEmpty())
            return;
    }
    // Writes go to the slot that is not the last flushed one: -1 or 1 gives 0, and 0 gives 1.
    // Unflushed writes keep overwriting the same slot until a flush moves on.
    const int slot = durableSlot_ == 0 ? 1 : 0;
    // seq_ advances even when the write then fails.
    const QByteArray record = encodeRecord(++seq_, script_);
    qsizetype written = 0;
    // pwrite may write only part of the record, so the loop goes on from the offset reached and
    // retries after EINTR.
    while (written < record.size()) {
        const ssize_t n =
            ::pwrite(fd_, record.constData() + written, size_t(record.size() - written), slot * slotSize + written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would loop forever, so it counts as a short write.
        if (n <= 0) {
            error_ = n < 0 ? errnoText() : QStringLiteral("short write");
            return;
        }
        written += n;
    }
    if (!durable)
        return;
    // fdatasync is enough because the file's size and blocks no longer change after prepare().
    if (::fdatasync(fd_) != 0)
        error_ = errnoText();
    else
        durableSlot_ = slot;
}

void TRunJournal::ScriptStarted(qint64 key, const QString &name)
{
    // The reset drops the previous script's counters, outcome and flags so none of them reach the
    // new record.
    script_ = TJournalScript();
    script_.key = key;
    script_.name = name;
    write(true);
    // From here on the destructor leaves the file for recovery.
    holdsScript_ = true;
}

void TRunJournal::StatementBegins(int statementNo)
{
    script_.lastBegun = statementNo;
    write(true);
}

void TRunJournal::StatementDone(int statementNo)
{
    // Not flushed: the next statement's beginning, flushed before it runs, carries it.
    script_.lastDone = statementNo;
    write(false);
}

void TRunJournal::OutcomeDecided(TScriptOutcome outcome)
{
    script_.outcome = outcome;
    write(true);
}

void TRunJournal::Recorded()
{
    // Not flushed: if this is lost, recovery finds recorded false and rechecks to_run, which the
    // outcome statement has already set to 0, so nothing is written twice.
    script_.recorded = true;
    write(false);
}

void TRunJournal::Told()
{
    // Not flushed: losing it only means the user is told again at recovery.
    script_.told = true;
    write(false);
}

void TRunJournal::Signalled(int signalNo)
{
    script_.signalNo = signalNo;
    write(true);
}

void TRunJournal::Clear()
{
    // Truncating to zero leaves no whole slot, so a later read finds nothing. A failed truncation,
    // or an earlier error, keeps holdsScript_ true so the file survives.
    if (fd_ >= 0 && error_.isEmpty() && ::ftruncate(fd_, 0) != 0)
        error_ = errnoText();
    // With prepared_ false, the next write fills the file back to full size first.
    prepared_ = false;
    durableSlot_ = -1;
    holdsScript_ = !error_.isEmpty();
}

// ---------------------------------------------------------------- reading and recovering

std::optional<TJournalScript> ReadRunJournal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading fileSize bytes from a shorter file returns fewer, which decodeSlot rejects slot by
    // slot.
    if (std::optional<TSlotRecord> newest = newestRecord(file.read(fileSize)))
        return std::move(newest->script);
    return std::nullopt;
}

QString InterruptedRunMessage(const TJournalScript &script)
{
    const QString rest = QStringLiteral("Остальные отмеченные скрипты не запускались.");
    // A signal is reported first. With Applied, the script itself finished and only the remaining
    // scripts were skipped.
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
        // A statement that began but was never recorded as done is named. For example, begun 5 and
        // done 4 names statement 5.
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
    // With no readable record, any file at the path is removed and nothing is reported.
    if (!script) {
        QFile::remove(path);
        return {};
    }
    // told only suppresses the message; the outcome is still written below.
    QString message = script->told ? QString() : InterruptedRunMessage(*script);
    if (!script->recorded) {
        try {
            const QVariantList row =
                db.QueryValues(QStringLiteral("select to_run from bd_scripts where field_key=?"), {script->key});
            // The outcome is written only while the script is still marked to run (to_run 1). No
            // decided outcome counts as Failed.
            if (!row.isEmpty() && row.front().toInt() == 1)
                db.QueryValues(OutcomeSql(script->outcome.value_or(TScriptOutcome::Failed)), {script->key});
            else if (!script->told && !script->outcome && script->signalNo == 0)
                message.clear(); // recorded by the run after all: its journal was behind
        } catch (const EDbError &e) {
            // A lost connection returns before the file is removed, so the next attempt reads it
            // again.
            if (db.ConnectionLost())
                return {};
            throw ERunInterrupted("Результат прерванного выполнения записать не удалось: " + title(*script) +
                                  " остался отмеченным к выполнению; скрипты не запускаются, пока он не записан.\n\n"
                                  "Сообщение Firebird:\n" +
                                  e.Message());
        }
    }
    // Reached once the outcome is written or no longer needed.
    QFile::remove(path);
    return message;
}
