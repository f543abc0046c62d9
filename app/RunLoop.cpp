#include "RunLoop.h"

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

// The run ends when the connection is found lost: nothing more can be run or written. The
// user learns which statement the loss failed, or else that the script's outcome was not
// written.
void stopIfConnectionLost(const MarkedScript &script, bool statementFailed)
{
    if (!dm->db->ConnectionLost())
        return;
    const QString key = QString::number(script.key);
    if (statementFailed)
        throw ERunInterrupted(MemoLines(failureHead(key, script.name, script_error_text)).join('\n'));
    throw ERunInterrupted("Соединение с базой данных потеряно: результат скрипта № " + key + " (" + script.name +
                          ") не записан.");
}

// A flag update through the connection's own transaction; its failure is not reported.
void writeOutcome(const char *sql, const MarkedScript &script)
{
    dm->db->Execute(QString::fromLatin1(sql), {script.key});
    stopIfConnectionLost(script, false);
}

// True to go on with the next script, false to stop the run.
bool recordOutcome(const MarkedScript &script, bool applied)
{
    writeOutcome("update bd_scripts set to_run=0, time_run=current_timestamp where field_key=?", script);
    if (applied) {
        writeOutcome("update bd_scripts set applied_flag=1, error_flag=0 where field_key=?", script);
        return true;
    }
    const QString message = ScriptFailureMessage(QString::number(script.key), script.name, script_error_text);
    switch (MyMessageDialog(message, QStringLiteral("Пометить как выполненный?"), mtWarning, {mrYes, mrNo, mrCancel})) {
    case mrYes:
        writeOutcome("update bd_scripts set applied_flag=1, error_flag=1 where field_key=?", script);
        return true;
    case mrNo:
        writeOutcome("update bd_scripts set error_flag=1 where field_key=?", script);
        return true;
    default:
        return false;
    }
}

} // namespace

void WireRunner(TScripter &qExec)
{
    qExec.SetDatabase(dm->db);
    qExec.SetTransaction(dm->WriteTrans);
    qExec.SetAutoDDL(false);
    qExec.OnExecuteError = qExecExecuteError;
    qExec.AfterStatementExecute = qExecAfterStatementExecute;
}

void RunMarkedScripts(TScripter &qExec, QPlainTextEdit *Memo1)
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

        // The text goes on to the lines; a large one is not kept (see keptScriptLength).
        QString text = std::exchange(script.text, QString());
        const bool kept = text.size() <= keptScriptLength;
        if (Memo1) {
            Memo1->clear();
            if (kept)
                Memo1->setPlainText(text);
        }
        qExec.ClearScript();
        qExec.SetScript(MemoLines(text));
        text = QString();
        qExec.ExecuteScript(1);
        if (!kept)
            qExec.ClearScript();

        stopIfConnectionLost(script, script_error);
        if (!recordOutcome(script, !script_error))
            return;
    }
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
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    lines << text.mid(start);
    return lines;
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
