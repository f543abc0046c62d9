#include "RunLoop.h"

#include "SharedLines.h"

#include "EDbError.h"
#include "TDbDataSet.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"
#include "TScripter.h"
#include "datam.h"

#include <QPlainTextEdit>
#include <QScopeGuard>

#include <malloc.h>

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

// The outcome of one script, written by one statement: the mark, the run time and both
// flags change together or not at all.
const char *const outcomeApplied =
    "update bd_scripts set to_run=0, time_run=current_timestamp, applied_flag=1, error_flag=0 where field_key=?";
const char *const outcomeAccepted =
    "update bd_scripts set to_run=0, time_run=current_timestamp, applied_flag=1, error_flag=1 where field_key=?";
const char *const outcomeFailed = "update bd_scripts set to_run=0, time_run=current_timestamp, "
                                  "applied_flag=applied_flag, error_flag=1 where field_key=?";
const char *const outcomeStopped = "update bd_scripts set to_run=0, time_run=current_timestamp, "
                                   "applied_flag=applied_flag, error_flag=error_flag where field_key=?";

// A script whose outcome a lost connection kept back, written once the connection is back.
struct Unrecorded {
    const Tdm *module = nullptr; // the data module whose connection was lost
    qint64 key = 0;
    QString name;
    const char *outcome = nullptr;
};
std::vector<Unrecorded> unrecorded;
// Statements of the running script the server executed (the after-statement event's number).
int lastStatementDone = 0;
// The outcome statement being written, for a loss that comes in the middle of it.
const char *outcomeInWriting = nullptr;

// The run ends: the connection was lost while `script` ran or while its outcome was being
// written. What ran is committed up to the last statement the server executed. An
// interrupted script is recorded as a failure the user left as soon as the connection is
// back, so that running it again is the user's choice; an outcome that was being written is
// written then. The lost-connection question has been asked; the status line says the rest.
void interruptRun(const MarkedScript &script, const std::function<void(const QString &)> &status)
{
    const bool finished = outcomeInWriting != nullptr;
    unrecorded.push_back({dm, script.key, script.name, finished ? outcomeInWriting : outcomeFailed});
    outcomeInWriting = nullptr;
    if (!status)
        return;
    if (finished) {
        status("СТАТУС: соединение с базой потеряно. " + scriptTitle(script) +
               " выполнен; его результат будет записан, когда соединение восстановится.");
        return;
    }
    const QString after = lastStatementDone > 0 ? "после оператора № " + QString::number(lastStatementDone)
                                                : QStringLiteral("до первого оператора");
    status("СТАТУС: соединение с базой потеряно. " + scriptTitle(script) + " остановлен " + after +
           "; выполненные операторы сохранены. Скрипт будет отмечен как невыполненный с ошибкой.");
}

// Writes one script's outcome. A lost connection is left to the caller; any other failure
// (another user holds the row, say) ends the run with a message naming the script.
void writeOutcome(const char *sql, const MarkedScript &script)
{
    outcomeInWriting = sql;
    try {
        dm->db->QueryValues(QString::fromLatin1(sql), {script.key});
    } catch (const EDbError &e) {
        if (dm->db->ConnectionLost())
            throw;
        outcomeInWriting = nullptr;
        throw ERunInterrupted("Результат выполнения записать не удалось: " + scriptTitle(script) +
                              " остался отмеченным к выполнению, его флаги не изменены.\n"
                              "Операторы скрипта, выполненные сервером, сохранены.\n\n"
                              "Сообщение Firebird:\n" + e.Message());
    }
    outcomeInWriting = nullptr;
}

// Commits what the script left pending in the write transaction (batches, descriptions and
// other directives no after-statement commit follows). False when the commit failed: the
// script then counts as failed with the server's message.
bool commitPending()
{
    TDbTransaction *write = dm->WriteTrans;
    if (!write->Active())
        return true;
    try {
        write->CommitRetaining();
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

// True to go on with the next script, false to stop the run.
bool recordOutcome(const MarkedScript &script, bool applied)
{
    if (applied) {
        writeOutcome(outcomeApplied, script);
        return true;
    }
    const QString message = ScriptFailureMessage(QString::number(script.key), script.name, script_error_text);
    switch (MyMessageDialog(message, QStringLiteral("Пометить как выполненный?"), mtWarning, {mrYes, mrNo, mrCancel})) {
    case mrYes:
        writeOutcome(outcomeAccepted, script);
        return true;
    case mrNo:
        writeOutcome(outcomeFailed, script);
        return true;
    default:
        writeOutcome(outcomeStopped, script);
        return false;
    }
}

// Writes the outcomes a lost connection kept back; called once the connection is back.
void recordUnrecorded()
{
    QStringList failures;
    for (auto it = unrecorded.begin(); it != unrecorded.end();) {
        if (it->module != dm) { // of a data module that is gone
            it = unrecorded.erase(it);
            continue;
        }
        try {
            dm->db->QueryValues(QString::fromLatin1(it->outcome), {it->key});
        } catch (const EDbError &e) {
            if (dm->db->ConnectionLost())
                break; // lost again: written after the next restore
            failures << "Результат выполнения записать не удалось: " + scriptTitle({it->key, it->name, {}}) +
                            " остался отмеченным к выполнению.\n\nСообщение Firebird:\n" + e.Message();
        }
        it = unrecorded.erase(it);
    }
    for (const QString &failure : failures)
        TDialogs::Current().ShowError(failure);
}

} // namespace

void WireRunner(TScripter &qExec)
{
    qExec.SetDatabase(dm->db);
    qExec.SetTransaction(dm->WriteTrans);
    qExec.SetAutoDDL(false);
    qExec.OnExecuteError = qExecExecuteError;
    qExec.AfterStatementExecute = qExecAfterStatementExecute;
    QObject::connect(dm, &Tdm::connectionRestored, &qExec, &recordUnrecorded);
}

void RunMarkedScripts(TScripter &qExec, QPlainTextEdit *Memo1, const std::function<void(const QString &)> &Status)
{
    TDbDataSet *list = dm->qScript;
    if (list->State() == dsEdit || list->State() == dsInsert)
        list->Post();

    // Whatever way the run ends, the memory its texts took goes back to the system.
    const auto giveBack = qScopeGuard([] { malloc_trim(0); });
    std::vector<MarkedScript> scripts = markedScripts();
    for (MarkedScript &script : scripts) {
        // A script that sends nothing to the server (empty, comments, directives only) has
        // not failed: the previous script's failure must not be counted against it.
        script_error = false;
        script_error_text.clear();
        lastStatementDone = 0;
        outcomeInWriting = nullptr;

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
        try {
            qExec.ExecuteScript(1);
            if (qExec.BatchPending()) {
                // Its statements were never sent: they are neither lost in silence nor
                // carried into the next script.
                qExec.DiscardBatch();
                script_error = true;
                script_error_text = QStringLiteral("Пакет операторов не выполнен: нет BATCH EXECUTE до конца скрипта");
            }
            if (!dm->db->ConnectionLost() && dm->db->Connected())
                commitPending();
        } catch (const EScriptParseError &) {
            throw; // nothing of the script ran
        } catch (...) {
            if (dm->db->ConnectionLost()) {
                interruptRun(script, Status);
                return;
            }
            undoPending();
            throw;
        }
        if (!kept)
            qExec.ClearScript();

        if (dm->db->ConnectionLost()) {
            interruptRun(script, Status);
            return;
        }
        if (!dm->db->Connected())
            throw ERunInterrupted(scriptTitle(script) +
                                  " закрыл соединение с базой данных (DISCONNECT): выполнение остановлено, "
                                  "результат скрипта не записан, скрипт остался отмеченным к выполнению.");
        try {
            if (!recordOutcome(script, !script_error))
                return;
        } catch (const EDbError &) {
            if (!dm->db->ConnectionLost())
                throw;
            interruptRun(script, Status);
            return;
        }
    }
    list->FullRefresh();
}

void qExecAfterStatementExecute(QObject *, int, int StatementNo, TStatementDesc &, const QStringList *)
{
    dm->WriteTrans->CommitRetaining();
    lastStatementDone = StatementNo;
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
