/*
 * Checks the text helpers of the run loop against fixed inputs: MemoLines splits text into lines,
 * StatementFailureText quotes a statement's start together with the server's message, and
 * ScriptFailureMessage builds the question shown after a failed script. MyMessageDialog is checked
 * through the scripted dialogs of a dmtest::Seam, where an answer is queued with AnswerAsk before
 * the call and the recorded call is read back from Calls(). Table-driven cases are used wherever
 * several inputs share one expectation.
 */
#include "DmTestSupport.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

namespace {

// Each break ends a line, so n breaks give n+1 lines. For example, "a\n\rb" holds two breaks and
// so gives three lines with an empty middle one, while "\r\n" counts as a single break.
TEST(MemoLines, BreakAtEveryCrLfLoneLfAndLoneCr)
{
    struct Case {
        const char *name;
        QString text;
        QStringList lines;
    } cases[] = {
        {"empty text is one empty line", "", {""}},
        {"text without a break", "select 1", {"select 1"}},
        {"CR LF is one break", "a\r\nb", {"a", "b"}},
        {"lone LF", "a\nb", {"a", "b"}},
        {"lone CR", "a\rb", {"a", "b"}},
        {"LF then CR are two breaks", "a\n\rb", {"a", "", "b"}},
        {"a break at the end leaves an empty last line", "a\r\n", {"a", ""}},
        {"empty lines between breaks are kept", "a\r\n\r\n\nb\r", {"a", "", "", "b", ""}},
        {"a lone CR before CR LF", "a\r\r\nb", {"a", "", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MemoLines(c.text), c.lines);
    }
}

// CR LF line ends count toward the fifty as two characters: 47 'a' plus "\r\n" is 49, which leaves
// room for one "b". The emoji takes two UTF-16 units at positions 50 and 51, so the cut at fifty
// drops it whole rather than keeping half of it.
TEST(StatementFailureText, QuotesTheFirstFiftyCharactersWithEveryLineEndedByCrLf)
{
    struct Case {
        const char *name;
        QStringList statement;
        QString start;
    } cases[] = {
        {"a short statement still ends in dots", {"drop table x"}, "drop table x\r\n"},
        {"a long line is cut at fifty", {QString(60, 'x')}, QString(50, 'x')},
        {"line ends count", {QString(47, 'a'), "bcd"}, QString(47, 'a') + "\r\nb"},
        {"an empty statement", {}, ""},
        {"a character pair is not split", {QString(49, 'a') + QString::fromUtf8("\U0001F600")}, QString(49, 'a')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatementFailureText(c.statement, "server says"),
                  "Ошибка в выражении \r\n\"" + c.start + "...\"\r\n\r\nСообщение Firebird:\r\n\"server says\"");
    }
}

// Breaks in this message are lone CRs, and the caller's error text "E" sits between blank lines
// before the three answer lines.
TEST(ScriptFailureMessage, NamesTheScriptAndTheThreeAnswersWithCrBreaks)
{
    EXPECT_EQ(ScriptFailureMessage("12", "Новая таблица", "E"),
              "Скрипт № 12\r (Новая таблица)\rне выполнился из-за ошибки:\r\rE\r\r"
              "Да: пометить как выполненный и продолжить\rНет: игнорировать и продолжить\rОтмена: стоп");
}

TEST(MyMessageDialog, NamesTheButtonsByTheirResultAndReturnsTheOnePressed)
{
    dmtest::Seam seam;
    seam.dialogs.AnswerAsk(mrNoToAll);
    const std::vector<int> buttons{mrYes,   mrNo,     mrOk,  mrCancel,  mrAbort,
                                   mrRetry, mrIgnore, mrAll, mrNoToAll, mrYesToAll};

    // The text mixes a lone CR with a CR LF, and the recorded text shows each as a single LF.
    EXPECT_EQ(MyMessageDialog("line 1\rline 2\r\nline 3", "Заголовок", mtError, buttons), mrNoToAll);

    ASSERT_EQ(seam.dialogs.Calls().size(), 1u);
    const TScriptedDialogs::TCall &q = seam.dialogs.Calls().front();
    EXPECT_EQ(q.type, mtError);
    EXPECT_EQ(q.caption, QStringLiteral("Заголовок"));
    EXPECT_EQ(q.text, QStringLiteral("line 1\nline 2\nline 3")) << "breaks as the message box shows them";
    EXPECT_EQ(q.buttons, buttons);
    // Only seven of the ten buttons get their own caption, so OK, Abort and All are absent from
    // the map.
    const std::map<int, QString> captions{
        {mrCancel, "Отмена"}, {mrRetry, "Повторить"},      {mrIgnore, "Игнорировать"}, {mrYes, "Да"},
        {mrNo, "Нет"},        {mrNoToAll, "Нет для всех"}, {mrYesToAll, "Да для всех"}};
    EXPECT_EQ(q.buttonCaptions, captions) << "OK, Abort and All keep the standard caption";
}

TEST(MyMessageDialog, CaptionsOnlyTheButtonsItShows)
{
    dmtest::Seam seam;
    seam.dialogs.AnswerAsk(mrCancel);

    // With OK and Cancel shown, only Cancel appears among the captions, so captions are set per
    // shown button rather than for the whole set.
    EXPECT_EQ(MyMessageDialog("?", "", mtWarning, {mrOk, mrCancel}), mrCancel);

    EXPECT_EQ(seam.dialogs.Calls().front().buttonCaptions, (std::map<int, QString>{{mrCancel, "Отмена"}}));
}

} // namespace
