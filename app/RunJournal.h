#pragma once

// The progress of a run of the marked scripts, kept in a small file of the program's own in
// the program folder, one file per database: the script that runs, the statement under way,
// the last statement the server executed and committed, and the outcome decided for the
// script. The file outlives the process: a run that ended before its script's outcome was
// written (the program killed, the power gone, the connection lost) is found by the next
// start or by the restored connection, recorded as the run would have recorded it, and named
// to the user, so that committed statements never run again unasked.

#include <QString>

#include <optional>

class TDbDatabase;

// What a run writes for one script: the mark cleared, the run time and both flags, in one
// statement. The journal keeps the value: the order stays.
enum class TScriptOutcome {
    Applied,  // the run was clean: applied 1, error 0
    Accepted, // failed, marked applied by the user: applied 1, error 1
    Failed,   // failed and left so: error 1, applied unchanged
    Stopped,  // the run was cancelled at this script: flags unchanged
};
// The statement writing an outcome; the script's key is its one parameter.
QString OutcomeSql(TScriptOutcome outcome);

// The journal's file for a database (its connection string) in `folder` (with a trailing
// separator).
QString RunJournalPath(const QString &folder, const QString &databaseName);

// A script the journal names, as read back.
struct TJournalScript {
    qint64 key = 0;
    QString name;
    int lastBegun = 0; // the last statement that started
    int lastDone = 0;  // the last statement the server executed, committed
    std::optional<TScriptOutcome> outcome;
    bool recorded = false;
    bool told = false;
    int signalNo = 0;
};

// The journal as the run writes it. Every change is written at once, the whole state of the
// script in one record; those a power loss must not lose (the script, the statement about to
// start, the outcome, the signal) reach the disk before the run goes on, and a record cut
// short by the loss leaves the one before it readable. The file is made once, at its full
// size, so that these writes change nothing but its contents (a name of more than about
// 4,000 bytes is kept cut). Write failures are remembered: Ok() turns false.
class TRunJournal {
public:
    explicit TRunJournal(QString path);
    ~TRunJournal(); // removes the file when no script is left in it
    TRunJournal(const TRunJournal &) = delete;
    TRunJournal &operator=(const TRunJournal &) = delete;

    // Opens (creates) the file; false with the reason in Error() when it cannot.
    bool Open();
    bool Ok() const { return error_.isEmpty(); }
    const QString &Error() const { return error_; }
    const QString &Path() const { return path_; }

    // A new script: what the file held before is dropped.
    void ScriptStarted(qint64 key, const QString &name);
    void StatementBegins(int statementNo);
    void StatementDone(int statementNo);
    void OutcomeDecided(TScriptOutcome outcome);
    // The outcome is in the database.
    void Recorded();
    // The user has been told about the script (the status line of a lost connection).
    void Told();
    // The run ends on a termination signal.
    void Signalled(int signalNo);
    // The run is over with every outcome written: nothing is left to find.
    void Clear();

private:
    void prepare();
    void write(bool durable);

    QString path_;
    int fd_ = -1;
    bool holdsScript_ = false;
    bool prepared_ = false;
    // The slot holding the last record on the disk, -1 when none.
    int durableSlot_ = -1;
    quint64 seq_ = 0;
    TJournalScript script_;
    QString error_;
};

// The script a journal file names; nothing when the file is missing, empty, unreadable or
// holds no whole record.
std::optional<TJournalScript> ReadRunJournal(const QString &path);

// Looks for a run on `db` that `folder`'s journal shows unfinished. Writes the outcome its
// script is owed when the script is still marked (the outcome decided, else failed), removes
// the journal and returns what the user is to be told (empty when nothing, or when the user
// has been told already). A lost connection leaves the journal for the next attempt and
// returns nothing; an outcome the server refuses throws ERunInterrupted and leaves the
// journal.
QString RecordInterruptedRun(TDbDatabase &db, const QString &folder);

// The message about one interrupted script (for the next start).
QString InterruptedRunMessage(const TJournalScript &script);
