/*
 * Keeps the process-wide pointer to the current TDialogs and sends the short forms and the
 * standard error display through it. TDialogsInstaller saves the previous pointer and puts it back
 * on destruction, so nested installations unwind in reverse order.
 */
#include "Dialogs.h"

#include "EDbError.h"

#include <QGuiApplication>

#include <QCoreApplication>
#include <stdexcept>
#include <utility>

namespace {
TDialogs *currentDialogs = nullptr;
}

TDialogs &TDialogs::Current()
{
    if (!currentDialogs)
        throw std::logic_error("No dialogs are installed: a message or question has nowhere to go");
    return *currentDialogs;
}

void TDialogs::Install(TDialogs *dialogs)
{
    currentDialogs = dialogs;
}

TDialogs *TDialogs::Installed()
{
    return currentDialogs;
}

TDialogsInstaller::TDialogsInstaller(TDialogs &dialogs) : previous_(TDialogs::Installed())
{
    TDialogs::Install(&dialogs);
}

TDialogsInstaller::~TDialogsInstaller()
{
    TDialogs::Install(previous_);
}

void ShowMessage(const QString &text)
{
    TDialogs::Current().ShowMessage(mtCustom, QGuiApplication::applicationDisplayName(), text);
}

int MessageDlg(const QString &text, TMsgDlgType type, std::vector<int> buttons, int defaultButton)
{
    TQuestion q;
    q.type = type;
    q.text = text;
    q.buttons = std::move(buttons);
    q.defaultButton = defaultButton;
    return TDialogs::Current().Ask(q);
}

bool InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    const std::optional<QString> answer = TDialogs::Current().InputQuery(caption, prompt, value);
    // On cancel the caller's value is left as it was.
    if (!answer)
        return false;
    value = *answer;
    return true;
}

QString ExceptionText(const std::exception_ptr &error)
{
    // A null exception_ptr gives an empty text instead of rethrowing.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QCoreApplication::translate("TDialogs", "Unknown error");
    }
}

void HandleException(const std::exception_ptr &error)
{
    // A lost connection is told of by the connection's own question, once.
    try {
        // Only an EDbError whose Reported is set returns early; every other exception, and a null
        // error, reaches ShowError.
        if (error)
            std::rethrow_exception(error);
    } catch (const EDbError &e) {
        if (e.Reported())
            return;
    } catch (...) {
    }
    TDialogs::Current().ShowError(ExceptionText(error));
}
