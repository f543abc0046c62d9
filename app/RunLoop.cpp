#include "RunLoop.h"

#include "RunJournal.h"

#include "SharedLines.h"

#include "EDbError.h"
#include "TDbDataSet.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"
#include "TScripter.h"
#include "datam.h"

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSocketNotifier>

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>

#include <map>
#include <utility>

bool script_error = false;
QString script_error_text;

namespace {

const QString CR = QStringLiteral("\r");
const QString CRLF = QStringLiteral("\r\n");

// The hidden memo holds a script's text, and the runner its lines after the run, up to this
// many characters. Nobody sees either; a script of many megabytes would only hold several
// times its size in them until the next run.
constexpr qsizetype keptScriptLength = 1 << 20;

struct MarkedScript {
    qint64 key = 0;
    QString name;
    QString text;
};

// The marked scripts with their texts, read before the first one runs: a script may end
// the read transaction's datasets (RECONNECT, DISCONNECT) or the connection may drop, and
// the texts of the later scripts must not depend on that.
std::vector<MarkedScript> markedScripts()
{
    TDbDataSet marked;
    marked.SetDatabase(dm->db);
    marked.SetSelectSQL(
        {QStringLiteral("select * from BD_SCRIPTS where to_run=1 order by fk_version asc, number_in_update asc")});
    marked.Open();
    const int key = marked.FieldIndex(QStringLiteral("field_key"));
    const int name = marked.FieldIndex(QStringLiteral("name"));
    const int sql = marked.FieldIndex(QStringLiteral("sql"));
    std::vector<MarkedScript> scripts;
    scripts.reserve(std::size_t(marked.RowCount()));
    for (int row = 0; row < marked.RowCount(); ++row)
        scripts.push_back({marked.Value(row, key).toLongLong(), marked.Value(row, name).toString(),
                           marked.Value(row, sql).toString()});
    return scripts;
}

QString failureHead(const QString &key, const QString &name, const QString &errorText)
{
    return "Скрипт № " + key + CR + " (" + name + ")" + CR + "не выполнился из-за ошибки:" + CR + CR + errorText;
}

QString scriptTitle(const MarkedScript &script)
{
    return "Скрипт № " + QString::number(script.key) + " (" + script.name + ")";
}

// ---------------------------------------------------------------- termination signals

// SIGTERM, SIGINT and SIGHUP while the run is under way: the statement the server is
// executing ends (or fails) as it would, the script stops before its next statement, its
// outcome is written, and the process ends by the same signal. A second signal ends the
// process at once; the journal then tells the next start what was left.
class TRunSignals {
public:
    TRunSignals();
    ~TRunSignals();
    TRunSignals(const TRunSignals &) = delete;
    TRunSignals &operator=(const TRunSignals &) = delete;

    // The signal caught since the run began, 0 when none.
    static int Caught() { return caught.load(); }
    // Ends the process as the signal ends a program that does not catch it.
    [[noreturn]] static void EndProcess(int signalNo);

private:
    static void onSignal(int signalNo);
    void onWake();

    static constexpr int signalsOfARun[] = {SIGTERM, SIGINT, SIGHUP};
    static inline std::atomic<int> caught{0};
    static inline int wakeWrite = -1;
    int wake_[2] = {-1, -1};
    struct sigaction previous_[std::size(signalsOfARun)] = {};
    std::unique_ptr<QSocketNotifier> notifier_;
};

TRunSignals::TRunSignals()
{
    caught = 0;
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeWrite = wake_[1];
        // While the run waits in a dialog (the outcome question, the lost connection's
        // question) the user-interface loop turns; the dialog is closed so the run can end.
        notifier_ = std::make_unique<QSocketNotifier>(wake_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { onWake(); });
    }
    struct sigaction action {};
    action.sa_handler = &TRunSignals::onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : signalsOfARun)
        sigaddset(&action.sa_mask, s);
    for (std::size_t i = 0; i < std::size(signalsOfARun); ++i)
        sigaction(signalsOfARun[i], &action, &previous_[i]);
}

TRunSignals::~TRunSignals()
{
    for (std::size_t i = 0; i < std::size(signalsOfARun); ++i)
        sigaction(signalsOfARun[i], &previous_[i], nullptr);
    notifier_.reset();
    wakeWrite = -1;
    for (int fd : wake_)
        if (fd >= 0)
            ::close(fd);
}

void TRunSignals::onSignal(int signalNo)
{
    int none = 0;
    if (!caught.compare_exchange_strong(none, signalNo)) {
        // Asked again: end now.
        ::signal(signalNo, SIG_DFL);
        ::raise(signalNo);
        return;
    }
    const int fd = wakeWrite;
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
}

void TRunSignals::onWake()
{
    char bytes[16];
    while (::read(wake_[0], bytes, sizeof bytes) > 0) {
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        dialog->reject();
}

void TRunSignals::EndProcess(int signalNo)
{
    std::fflush(nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signalNo, &byDefault, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNo);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signalNo);
    std::_Exit(128 + signalNo);
}

// ---------------------------------------------------------------- one run

// Thrown from before a statement when the script must stop there: a termination signal came,
// or the journal can no longer be written.
struct TRunStop : std::exception {
    const char *what() const noexcept override { return "run stopped"; }
};

// What one run knows while it runs: its journal, the signals it takes, the statements of the
// current script the server executed and committed, and the outcome being written. The run
// puts its own bookkeeping around the runner's handlers for its duration.
class TScriptRun {
public:
    TScriptRun(TScripter &runner, TRunJournal &journal) : journal(journal), runner_(runner)
    {
        savedBefore_ = runner.BeforeStatementExecute;
        savedAfter_ = runner.AfterStatementExecute;
        runner.BeforeStatementExecute = [this](QObject *Sender, int Line, int StatementNo, TStatementDesc &Desc,
                                               const QStringList *Statement) {
            if (TRunSignals::Caught() != 0 || !this->journal.Ok())
                throw TRunStop();
            this->journal.StatementBegins(StatementNo);
            if (!this->journal.Ok())
                throw TRunStop();
            pending = true;
            if (savedBefore_)
                savedBefore_(Sender, Line, StatementNo, Desc, Statement);
        };
        runner.AfterStatementExecute = [this](QObject *Sender, int Line, int StatementNo, TStatementDesc &Desc,
                                              const QStringList *Statement) {
            if (savedAfter_)
                savedAfter_(Sender, Line, StatementNo, Desc, Statement);
            // The statement is committed: nothing of the script is pending.
            pending = false;
            lastStatementDone = StatementNo;
            this->journal.StatementDone(StatementNo);
        };
    }
    ~TScriptRun()
    {
        runner_.BeforeStatementExecute = savedBefore_;
        runner_.AfterStatementExecute = savedAfter_;
    }
    TScriptRun(const TScriptRun &) = delete;
    TScriptRun &operator=(const TScriptRun &) = delete;

    void StartScript(const MarkedScript &script)
    {
        lastStatementDone = 0;
        pending = false;
        ranToItsEnd = false;
        outcomeInWriting.reset();
        journal.ScriptStarted(script.key, script.name);
    }
    // Every statement of the script ran and is committed, none failed.
    bool Complete() const { return ranToItsEnd && !pending && !script_error; }

    TRunJournal &journal;
    // Statements of the running script the server executed (the after-statement event's number).
    int lastStatementDone = 0;
    // Work of the script not yet committed (a statement under way, a directive's work).
    bool pending = false;
    // The runner came to the end of the script.
    bool ranToItsEnd = false;
    // The outcome statement being written, for a loss that comes in the middle of it.
    std::optional<TScriptOutcome> outcomeInWriting;

private:
    TScripter &runner_;
    TOnStatementExecute savedBefore_;
    TOnStatementExecute savedAfter_;
};

// The run ends: the connection was lost while `script` ran or while its outcome was being
// written. What ran is committed up to the last statement the server executed. The journal
// keeps the outcome the script is owed, written as soon as the connection is back: a script
// whose statements all ran is applied, an interrupted one a failure the user left, so that
// running it again is the user's choice; an outcome that was being written is written then.
// The lost-connection question has been asked; the status line says the rest.
void interruptRun(TScriptRun &run, const MarkedScript &script, const std::function<void(const QString &)> &status)
{
    const bool finished = run.outcomeInWriting.has_value() || run.Complete();
    const TScriptOutcome owed =
        run.outcomeInWriting.value_or(finished ? TScriptOutcome::Applied : TScriptOutcome::Failed);
    if (!run.outcomeInWriting)
        run.journal.OutcomeDecided(owed);
    run.outcomeInWriting.reset();
    if (!status)
        return;
    run.journal.Told();
    if (finished) {
        status("СТАТУС: соединение с базой потеряно. " + scriptTitle(script) +
               " выполнен; его результат будет записан, когда соединение восстановится.");
        return;
    }
    const QString after = run.lastStatementDone > 0 ? "после оператора № " + QString::number(run.lastStatementDone)
                                                    : QStringLiteral("до первого оператора");
    status("СТАТУС: соединение с базой потеряно. " + scriptTitle(script) + " остановлен " + after +
           "; выполненные операторы сохранены. Скрипт будет отмечен как невыполненный с ошибкой.");
}

// The run ends on a termination signal: the journal names what the next start is to tell,
// the message goes to the terminal as well, and the process ends by the signal.
[[noreturn]] void endOnSignal(TScriptRun &run)
{
    const int signalNo = TRunSignals::Caught();
    run.journal.Signalled(signalNo);
    if (const std::optional<TJournalScript> script = ReadRunJournal(run.journal.Path()))
        std::fprintf(stderr, "Solvarn: %s\n", qPrintable(InterruptedRunMessage(*script)));
    TRunSignals::EndProcess(signalNo);
}

// Writes one script's outcome. A lost connection is left to the caller; any other failure
// (another user holds the row, say) ends the run with a message naming the script.
void writeOutcome(TScriptRun &run, TScriptOutcome outcome, const MarkedScript &script)
{
    run.journal.OutcomeDecided(outcome);
    run.outcomeInWriting = outcome;
    try {
        dm->db->QueryValues(OutcomeSql(outcome), {script.key});
    } catch (const EDbError &e) {
        if (dm->db->ConnectionLost())
            throw;
        run.outcomeInWriting.reset();
        // The script stays marked, as the message says; it is not the journal's to record.
        run.journal.Clear();
        throw ERunInterrupted("Результат выполнения записать не удалось: " + scriptTitle(script) +
                              " остался отмеченным к выполнению, его флаги не изменены.\n"
                              "Операторы скрипта, выполненные сервером, сохранены.\n\n"
                              "Сообщение Firebird:\n" +
                              e.Message());
    }
    run.outcomeInWriting.reset();
    run.journal.Recorded();
}

// Commits what the script left pending in the write transaction (batches, descriptions and
// other directives no after-statement commit follows). False when the commit failed: the
// script then counts as failed with the server's message.
bool commitPending(TScriptRun &run)
{
    TDbTransaction *write = dm->WriteTrans;
    if (!write->Active())
        return true;
    try {
        write->CommitRetaining();
        run.pending = false;
        return true;
    } catch (const EDbError &e) {
        if (dm->db->ConnectionLost())
            throw;
        try {
            write->RollbackRetaining();
        } catch (const EDbError &) {
            // The failure to report is the commit's.
        }
        script_error = true;
        script_error_text = "Изменения скрипта не подтверждены:" + CRLF + '"' + e.Message() + '"';
        return false;
    }
}

// Work a script left unsaved when an exception ended it is undone: it must not be committed
// later by an unrelated write.
void undoPending()
{
    TDbTransaction *write = dm->WriteTrans;
    if (!dm->db->Connected() || !write->Active())
        return;
    try {
        write->RollbackRetaining();
    } catch (const EDbError &) {
        // The exception that ended the script is the one reported.
    }
}

// True to go on with the next script, false to stop the run. After a termination signal
// nobody is asked: a failed script is left failed.
bool recordOutcome(TScriptRun &run, const MarkedScript &script, bool applied)
{
    if (applied) {
        writeOutcome(run, TScriptOutcome::Applied, script);
        return true;
    }
    int answer = mrNo;
    if (TRunSignals::Caught() == 0) {
        const QString message = ScriptFailureMessage(QString::number(script.key), script.name, script_error_text);
        answer =
            MyMessageDialog(message, QStringLiteral("Пометить как выполненный?"), mtWarning, {mrYes, mrNo, mrCancel});
        if (TRunSignals::Caught() != 0)
            answer = mrNo;
    }
    switch (answer) {
    case mrYes:
        writeOutcome(run, TScriptOutcome::Accepted, script);
        return true;
    case mrNo:
        writeOutcome(run, TScriptOutcome::Failed, script);
        return true;
    default:
        writeOutcome(run, TScriptOutcome::Stopped, script);
        return false;
    }
}

// Writes what an interrupted run left owed and shows what the user has not been told yet.
void recordInterrupted(TDbDatabase &db)
{
    const QString message = RecordInterruptedRun(db, app_path);
    if (!message.isEmpty())
        TDialogs::Current().ShowMessage(mtWarning, QString(), message);
}

} // namespace

QString RecordInterruptedRun()
{
    if (!dm || !dm->db->Connected())
        return {};
    try {
        return RecordInterruptedRun(*dm->db, app_path);
    } catch (const ERunInterrupted &e) {
        return QString::fromStdString(e.what());
    }
}

void ReportInterruptedRun()
{
    if (const QString message = RecordInterruptedRun(); !message.isEmpty())
        TDialogs::Current().ShowMessage(mtWarning, QString(), message);
}

void WireRunner(TScripter &qExec)
{
    qExec.SetDatabase(dm->db);
    qExec.SetTransaction(dm->WriteTrans);
    qExec.SetAutoDDL(false);
    qExec.OnExecuteError = qExecExecuteError;
    qExec.AfterStatementExecute = qExecAfterStatementExecute;
    // The outcome a lost connection kept back is written once the connection is back.
    QObject::connect(dm, &Tdm::connectionRestored, dm, &ReportInterruptedRun);
}

void RunMarkedScripts(TScripter &qExec, QPlainTextEdit *Memo1, const std::function<void(const QString &)> &Status)
{
    TDbDataSet *list = dm->qScript;
    if (list->State() == dsEdit || list->State() == dsInsert)
        list->Post();

    // A run an earlier program left unfinished is recorded first: its script must not run
    // again unasked.
    recordInterrupted(*dm->db);
    TRunJournal journal(RunJournalPath(app_path, dm->db->DBName()));
    if (ReadRunJournal(journal.Path()))
        return; // still owed: the connection went while it was being written (the user has been asked)
    if (!journal.Open())
        throw ERunInterrupted("Файл хода выполнения \"" + journal.Path() + "\" создать не удалось (" + journal.Error() +
                              "): скрипты не запущены.");
    TRunSignals signalsOfTheRun;
    TScriptRun run(qExec, journal);

    // Whatever way the run ends, the memory its texts took goes back to the system.
    const auto giveBack = qScopeGuard([] { malloc_trim(0); });
    std::vector<MarkedScript> scripts = markedScripts();
    for (MarkedScript &script : scripts) {
        if (TRunSignals::Caught() != 0)
            endOnSignal(run);
        // A script that sends nothing to the server (empty, comments, directives only) has
        // not failed: the previous script's failure must not be counted against it.
        script_error = false;
        script_error_text.clear();
        run.StartScript(script);

        // The text goes on to the lines; a large one is not kept (see keptScriptLength).
        QString text = std::exchange(script.text, QString());
        const bool kept = text.size() <= keptScriptLength;
        if (Memo1) {
            Memo1->clear();
            if (kept)
                Memo1->setPlainText(text);
        }
        qExec.ClearScript();
        qExec.SetScript(MemoLines(std::move(text)));
        bool stopped = false;
        try {
            qExec.ExecuteScript(1);
            if (qExec.BatchPending()) {
                // Its statements were never sent: they are neither lost in silence nor
                // carried into the next script.
                qExec.DiscardBatch();
                script_error = true;
                script_error_text = QStringLiteral("Пакет операторов не выполнен: нет BATCH EXECUTE до конца скрипта");
            }
            run.ranToItsEnd = true;
            if (!dm->db->ConnectionLost() && dm->db->Connected())
                commitPending(run);
        } catch (const TRunStop &) {
            // Stopped before its next statement: what is not committed is undone.
            stopped = true;
            undoPending();
        } catch (const EScriptParseError &) {
            // Nothing of the script ran, unless the text an INPUT file brought could not be read.
            undoPending();
            journal.Clear();
            throw;
        } catch (...) {
            if (dm->db->ConnectionLost()) {
                interruptRun(run, script, Status);
                if (TRunSignals::Caught() != 0)
                    endOnSignal(run);
                return;
            }
            undoPending();
            journal.Clear();
            throw;
        }
        if (!kept)
            qExec.ClearScript();

        if (dm->db->ConnectionLost()) {
            interruptRun(run, script, Status);
            if (TRunSignals::Caught() != 0)
                endOnSignal(run);
            return;
        }
        if (!dm->db->Connected()) {
            journal.Clear();
            throw ERunInterrupted(scriptTitle(script) +
                                  " закрыл соединение с базой данных (DISCONNECT): выполнение остановлено, "
                                  "результат скрипта не записан, скрипт остался отмеченным к выполнению.");
        }
        try {
            if (stopped && run.lastStatementDone == 0) {
                // Stopped before its first statement was committed: nothing of it ran, it
                // stays marked.
                const QString why = journal.Error();
                journal.Clear();
                if (TRunSignals::Caught() != 0)
                    TRunSignals::EndProcess(TRunSignals::Caught());
                throw ERunInterrupted("Файл хода выполнения \"" + journal.Path() + "\" записать не удалось (" + why +
                                      "): выполнение остановлено, " + scriptTitle(script) +
                                      " не выполнялся и остался отмеченным к выполнению.");
            }
            if (stopped) {
                const bool signalled = TRunSignals::Caught() != 0;
                const QString why = journal.Error();
                writeOutcome(run, TScriptOutcome::Failed, script);
                if (signalled)
                    endOnSignal(run);
                journal.Clear();
                throw ERunInterrupted("Файл хода выполнения \"" + journal.Path() + "\" записать не удалось (" + why +
                                      "): выполнение остановлено. " + scriptTitle(script) +
                                      " остановлен после оператора № " + QString::number(run.lastStatementDone) +
                                      " и отмечен как невыполненный с ошибкой.");
            }
            if (!recordOutcome(run, script, !script_error)) {
                journal.Clear();
                return;
            }
        } catch (const EDbError &) {
            if (!dm->db->ConnectionLost())
                throw;
            interruptRun(run, script, Status);
            if (TRunSignals::Caught() != 0)
                endOnSignal(run);
            return;
        }
    }
    journal.Clear();
    if (TRunSignals::Caught() != 0)
        TRunSignals::EndProcess(TRunSignals::Caught());
    list->FullRefresh();
}

void qExecAfterStatementExecute(QObject *, int, int, TStatementDesc &, const QStringList *)
{
    dm->WriteTrans->CommitRetaining();
    script_error = false;
    script_error_text.clear();
}

void qExecExecuteError(QObject *Sender, int, int, const QStringList &Statement, int, const QString &Msg,
                       bool &doRollBack, bool &)
{
    script_error_text = StatementFailureText(Statement, Msg);
    script_error = true;

    // A lost connection takes the transaction with it: a rollback would only put "not
    // active" in place of the server's message.
    const auto *runner = qobject_cast<const TScripter *>(Sender);
    const TDbTransaction *current = runner ? runner->GetCurrentTransaction() : dm->WriteTrans;
    if (current && !current->Active())
        doRollBack = false;
}

int MyMessageDialog(const QString &Msg, const QString &DLGCaption, TMsgDlgType DlgType, const std::vector<int> &Buttons)
{
    static const std::map<int, QString> names = {
        {mrCancel, QStringLiteral("Отмена")},
        {mrRetry, QStringLiteral("Повторить")},
        {mrIgnore, QStringLiteral("Игнорировать")},
        {mrYes, QStringLiteral("Да")},
        {mrNo, QStringLiteral("Нет")},
        {mrNoToAll, QStringLiteral("Нет для всех")},
        {mrYesToAll, QStringLiteral("Да для всех")},
    };
    TQuestion question;
    question.type = DlgType;
    question.caption = DLGCaption;
    // The message's breaks are CR and CR LF; a Qt message box breaks lines at LF only.
    question.text = MemoLines(Msg).join('\n');
    question.buttons = Buttons;
    for (int button : Buttons)
        if (const auto name = names.find(button); name != names.end())
            question.captions[button] = name->second;
    return TDialogs::Current().Ask(question);
}

QStringList MemoLines(const QString &text)
{
    return MemoLines(QString(text));
}

QStringList MemoLines(QString &&text)
{
    // The lines are cut out of the text itself: a break becomes the NUL after its line.
    const qsizetype size = text.size();
    SharedLines lines(std::move(text));
    const char16_t *s = lines.chars();
    // The list sized once: a long script's list never grows with a copy nor spare room.
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < size; ++i)
        breaks += s[i] == u'\n' || (s[i] == u'\r' && (i + 1 == size || s[i + 1] != u'\n'));
    lines.reserve(breaks + 1);
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = s[i];
        if (c > u'\r' || (c != u'\r' && c != u'\n'))
            continue;
        const bool crlf = c == u'\r' && i + 1 < size && s[i + 1] == u'\n';
        lines.add(start, i - start);
        if (crlf)
            ++i;
        start = i + 1;
    }
    lines.add(start, size - start);
    return std::move(lines).take();
}

QString StatementFailureText(const QStringList &Statement, const QString &Msg)
{
    QString statement;
    for (const QString &line : Statement)
        statement += line + CRLF;
    QString start = statement.left(50);
    if (!start.isEmpty() && start.back().isHighSurrogate())
        start.chop(1);
    return "Ошибка в выражении " + CRLF + '"' + start + "...\"" + CRLF + CRLF + "Сообщение Firebird:" + CRLF + '"' +
           Msg + '"';
}

QString ScriptFailureMessage(const QString &key, const QString &name, const QString &errorText)
{
    return failureHead(key, name, errorText) + CR + CR + "Да: пометить как выполненный и продолжить" + CR +
           "Нет: игнорировать и продолжить" + CR + "Отмена: стоп";
}
