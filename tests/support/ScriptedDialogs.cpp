/*
 * Implements the dialogs seam for tests by recording every dialog call as a TCall in calls_ and
 * serving answers from the answers_ queue. Calls that need an answer go through take<T>, which
 * checks that an answer is left and that it is the alternative the call expects. A mismatch goes
 * to fail, which runs the failure handler and throws std::logic_error if the handler returns.
 * Answers must be queued with AnswerAsk, AnswerInput and AnswerFile in the same order in which the
 * code under test will ask for them.
 */
#include "ScriptedDialogs.h"

#include <QtGlobal>

#include <stdexcept>
#include <utility>

namespace {
// Builds the description used in failure messages. kinds is indexed by call.kind, so its order
// must match the enumerators from ckMessage to ckError. File dialogs show the options' fileName
// instead of the text, e.g. open file dialog "Open": "a.txt".
QString describe(const TScriptedDialogs::TCall &call)
{
    static const char *const kinds[] = {"message",          "question",         "input query",
                                        "open file dialog", "save file dialog", "error"};
    return QStringLiteral("%1 \"%2\": \"%3\"")
        .arg(QLatin1String(kinds[call.kind]), call.caption,
             call.kind == TScriptedDialogs::ckOpenFile || call.kind == TScriptedDialogs::ckSaveFile ? call.file.fileName
                                                                                                    : call.text);
}
} // namespace

// The default handler calls qFatal and ends the process, so the throw in fail is reached only
// after a handler set with SetFailureHandler returns.
TScriptedDialogs::TScriptedDialogs()
    : failureHandler_([](const QString &description) { qFatal("%s", qPrintable(description)); })
{
}

// Uninstalls only while this object is still the installed one, so destroying it leaves any other
// installed seam in place.
TScriptedDialogs::~TScriptedDialogs()
{
    if (TDialogs::Installed() == this)
        TDialogs::Install(nullptr);
}

// Returns *this so that answers chain, as in AnswerAsk(mrYes).AnswerInput("x").
TScriptedDialogs &TScriptedDialogs::AnswerAsk(int modalResult)
{
    answers_.push_back(AskAnswer{modalResult});
    return *this;
}

TScriptedDialogs &TScriptedDialogs::AnswerInput(std::optional<QString> text)
{
    answers_.push_back(InputAnswer{std::move(text)});
    return *this;
}

TScriptedDialogs &TScriptedDialogs::AnswerFile(std::optional<QString> path)
{
    answers_.push_back(FileAnswer{std::move(path)});
    return *this;
}

QStringList TScriptedDialogs::Texts(TCallKind kind) const
{
    QStringList texts;
    for (const TCall &call : calls_)
        if (call.kind == kind)
            texts << call.text;
    return texts;
}

void TScriptedDialogs::SetFailureHandler(std::function<void(const QString &)> handler)
{
    failureHandler_ = std::move(handler);
}

// An empty handler is skipped. The throw keeps the function noreturn even when a handler comes
// back.
void TScriptedDialogs::fail(const QString &description)
{
    if (failureHandler_)
        failureHandler_(description);
    throw std::logic_error(description.toStdString());
}

// The call is recorded before any check, so a call that fails still shows in Calls(). The answer
// is popped only on success, so after a kind mismatch the queued answer stays at the front.
template <class T> T TScriptedDialogs::take(const TCall &call)
{
    calls_.push_back(call);
    if (answers_.empty())
        fail(QStringLiteral("No prepared answer for the %1").arg(describe(call)));
    if (!std::holds_alternative<T>(answers_.front()))
        fail(QStringLiteral("The next prepared answer is of another kind than the %1").arg(describe(call)));
    T answer = std::get<T>(answers_.front());
    answers_.pop_front();
    return answer;
}

void TScriptedDialogs::ShowMessage(TMsgDlgType type, const QString &caption, const QString &text)
{
    TCall call;
    call.kind = ckMessage;
    call.type = type;
    call.caption = caption;
    call.text = text;
    calls_.push_back(call);
}

int TScriptedDialogs::Ask(const TQuestion &question)
{
    TCall call;
    call.kind = ckQuestion;
    call.type = question.type;
    call.caption = question.caption;
    call.text = question.text;
    // A question with no buttons counts as offering mrOk alone, both in the record and in the
    // check below.
    call.buttons = question.buttons.empty() ? std::vector<int>{mrOk} : question.buttons;
    call.defaultButton = question.defaultButton;
    call.buttonCaptions = question.captions;
    const int result = take<AskAnswer>(call).result;
    // A scripted answer must be a button the question offers, or Esc/close (mrCancel).
    bool offered = result == mrCancel;
    for (int b : call.buttons)
        offered = offered || b == result;
    if (!offered)
        fail(QStringLiteral("The prepared answer %1 is not a button of the %2").arg(result).arg(describe(call)));
    return result;
}

std::optional<QString> TScriptedDialogs::InputQuery(const QString &caption, const QString &prompt, const QString &value,
                                                    int maxLength)
{
    TCall call;
    call.kind = ckInput;
    call.caption = caption;
    call.text = prompt;
    call.value = value;
    std::optional<QString> text = take<InputAnswer>(call).text;
    // A maxLength of zero or less means no limit. With maxLength 3, "abcdef" becomes "abc". A
    // nullopt answer (Cancel) passes through unchanged.
    if (text && maxLength > 0 && text->size() > maxLength)
        text->truncate(maxLength); // the edit takes no more than that
    return text;
}

// Shared by OpenFileName and SaveFileName. The caption is copied out of the options so that
// Calls() and the failure messages show it.
std::optional<QString> TScriptedDialogs::fileName(TCallKind kind, const TFileDialogOptions &options)
{
    TCall call;
    call.kind = kind;
    call.caption = options.caption;
    call.file = options;
    return take<FileAnswer>(call).path;
}

std::optional<QString> TScriptedDialogs::OpenFileName(const TFileDialogOptions &options)
{
    return fileName(ckOpenFile, options);
}

std::optional<QString> TScriptedDialogs::SaveFileName(const TFileDialogOptions &options)
{
    return fileName(ckSaveFile, options);
}

// An error has no caption and always has type mtError. It is only recorded and uses up no answer.
void TScriptedDialogs::ShowError(const QString &text)
{
    TCall call;
    call.kind = ckError;
    call.type = mtError;
    call.text = text;
    calls_.push_back(call);
}
