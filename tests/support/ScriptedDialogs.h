#pragma once

#include "Dialogs.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <variant>

// The dialogs seam for tests: records every call and returns prepared answers in order.
// A call that needs an answer (Ask, InputQuery, OpenFileName, SaveFileName) takes the next
// prepared answer; when none is left, or the next one is of the wrong kind, the failure
// handler is called (by default it aborts the program with the call's description), and if
// the handler returns, the call throws std::logic_error. ShowMessage and ShowError need no
// answer.
class TScriptedDialogs : public TDialogs {
public:
    enum TCallKind { ckMessage, ckQuestion, ckInput, ckOpenFile, ckSaveFile, ckError };

    struct TCall {
        TCallKind kind = ckMessage;
        TMsgDlgType type = mtCustom;           // ckMessage, ckQuestion
        QString caption;                       // file dialogs: options.caption
        QString text;                          // message, question or error text; input prompt
        QString value;                         // input default value
        std::vector<int> buttons;              // ckQuestion
        int defaultButton = mrNone;            // ckQuestion
        std::map<int, QString> buttonCaptions; // ckQuestion
        TFileDialogOptions file;               // ckOpenFile, ckSaveFile
    };

    TScriptedDialogs();
    ~TScriptedDialogs() override;

    // Prepared answers, taken in the order given.
    TScriptedDialogs &AnswerAsk(int modalResult);
    TScriptedDialogs &AnswerInput(std::optional<QString> text); // nullopt: Cancel
    TScriptedDialogs &AnswerFile(std::optional<QString> path);  // nullopt: Cancel
    int PendingAnswers() const { return static_cast<int>(answers_.size()); }

    const std::vector<TCall> &Calls() const { return calls_; }
    // Texts of the calls of one kind, in order.
    QStringList Texts(TCallKind kind) const;
    QStringList Errors() const { return Texts(ckError); }
    void ClearCalls() { calls_.clear(); }

    // Called with a description when a call finds no fitting answer.
    void SetFailureHandler(std::function<void(const QString &)> handler);

    void ShowMessage(TMsgDlgType type, const QString &caption, const QString &text) override;
    int Ask(const TQuestion &question) override;
    std::optional<QString> InputQuery(const QString &caption, const QString &prompt, const QString &value,
                                      int maxLength = 255) override;
    std::optional<QString> OpenFileName(const TFileDialogOptions &options) override;
    std::optional<QString> SaveFileName(const TFileDialogOptions &options) override;
    void ShowError(const QString &text) override;

private:
    struct AskAnswer {
        int result;
    };
    struct InputAnswer {
        std::optional<QString> text;
    };
    struct FileAnswer {
        std::optional<QString> path;
    };
    using Answer = std::variant<AskAnswer, InputAnswer, FileAnswer>;

    template <class T> T take(const TCall &call);
    std::optional<QString> fileName(TCallKind kind, const TFileDialogOptions &options);
    [[noreturn]] void fail(const QString &description);

    std::vector<TCall> calls_;
    std::deque<Answer> answers_;
    std::function<void(const QString &)> failureHandler_;
};
