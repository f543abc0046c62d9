#include "Colors.h"
#include "Dialogs.h"
#include "ImageList.h"
#include "QtDialogs.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

TEST(ScriptedDialogs, AnswersQuestionsInOrderAndRecordsEveryCall)
{
    TScriptedDialogs dialogs;
    // The free functions ShowMessage, InputQuery and HandleException used below reach the scripted
    // object only while this installer is alive.
    TDialogsInstaller installed(dialogs);
    // Answers are queued by kind and taken in call order: the question takes mrNo, the input box
    // "42", and the file dialog no file.
    dialogs.AnswerAsk(mrNo).AnswerInput(QStringLiteral("42")).AnswerFile(std::nullopt);

    // A plain message carries no type of its own, so it is recorded as mtCustom.
    ShowMessage(QStringLiteral("Готово"));
    TQuestion q;
    q.type = mtWarning;
    q.caption = QStringLiteral("Пометить как выполненный?");
    q.text = QStringLiteral("Скрипт № 1");
    q.buttons = {mrYes, mrNo, mrCancel};
    q.captions = {{mrYes, QStringLiteral("Да")}, {mrNo, QStringLiteral("Нет")}};
    EXPECT_EQ(TDialogs::Current().Ask(q), mrNo);
    QString value = QStringLiteral("old");
    // The input box returns true and overwrites value with the scripted answer, while the recorded
    // call keeps the value it was given ("old", see c[2]).
    EXPECT_TRUE(InputQuery(QStringLiteral("Введите номер версии"), QStringLiteral("Номер версии"), value));
    EXPECT_EQ(value, "42");
    TFileDialogOptions file;
    file.caption = QStringLiteral("Выберите файл обновлений");
    file.filter = QStringLiteral("*.db|*.db");
    EXPECT_FALSE(TDialogs::Current().OpenFileName(file).has_value());
    // The exception becomes the fifth recorded call, and its what() text goes to Errors().
    HandleException(std::make_exception_ptr(std::runtime_error("Ошибка записи")));

    // ASSERT rather than EXPECT, so that a short list stops the test before c[3] is read.
    ASSERT_EQ(dialogs.Calls().size(), 5u);
    const auto &c = dialogs.Calls();
    EXPECT_EQ(c[0].kind, TScriptedDialogs::ckMessage);
    EXPECT_EQ(c[0].type, mtCustom);
    EXPECT_EQ(c[0].text, "Готово");
    EXPECT_EQ(c[1].kind, TScriptedDialogs::ckQuestion);
    EXPECT_EQ(c[1].type, mtWarning);
    EXPECT_EQ(c[1].caption, "Пометить как выполненный?");
    EXPECT_EQ(c[1].buttons, (std::vector<int>{mrYes, mrNo, mrCancel}));
    EXPECT_EQ(c[1].buttonCaptions.at(mrYes), "Да");
    EXPECT_EQ(c[2].kind, TScriptedDialogs::ckInput);
    EXPECT_EQ(c[2].text, "Номер версии");
    EXPECT_EQ(c[2].value, "old");
    EXPECT_EQ(c[3].kind, TScriptedDialogs::ckOpenFile);
    EXPECT_EQ(c[3].file.filter, "*.db|*.db");
    EXPECT_EQ(dialogs.Errors(), QStringList{"Ошибка записи"});
    // Zero means each of the three queued answers was taken exactly once.
    EXPECT_EQ(dialogs.PendingAnswers(), 0);
}

TEST(ScriptedDialogs, FailsLoudlyWhenAQuestionFindsNoFittingAnswer)
{
    struct Case {
        const char *name;
        std::function<void(TScriptedDialogs &)> prepare;
        std::function<void()> call;
    };
    // Each case makes one failure: an empty queue, an answer of the wrong kind, or mrRetry for a
    // question that offers only mrYes and mrNo.
    const Case cases[] = {
        {"a question without any prepared answer", [](TScriptedDialogs &) {},
         [] {
             MessageDlg("Удалить?", mtConfirmation, {mrYes, mrNo});
         }},
        {"an input box answered by a file name", [](TScriptedDialogs &d) { d.AnswerFile("/tmp/x"); },
         [] {
             QString v;
             InputQuery("c", "p", v);
         }},
        {"an answer that is not a button of the question", [](TScriptedDialogs &d) { d.AnswerAsk(mrRetry); },
         [] {
             MessageDlg("Удалить?", mtConfirmation, {mrYes, mrNo});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedDialogs dialogs;
        TDialogsInstaller installed(dialogs);
        QStringList failures;
        // The handler collects the reasons, so the check below can see that each failure is
        // reported exactly once.
        dialogs.SetFailureHandler([&](const QString &why) { failures << why; });
        c.prepare(dialogs);
        // The call must also throw, so code under test cannot go on as if a button had been
        // pressed.
        EXPECT_THROW(c.call(), std::logic_error);
        EXPECT_EQ(failures.size(), 1);
    }
}

TEST(Dialogs, WithoutAnInstalledSeamAMessageIsAnError)
{
    // This test relies on no earlier test leaving a seam installed; with none installed,
    // ShowMessage throws instead of showing nothing.
    ASSERT_EQ(TDialogs::Installed(), nullptr);
    EXPECT_THROW(ShowMessage("nowhere"), std::logic_error);
}

// Presses the button captioned `caption` of the message box that is about to open.
void pressWhenShown(const QString &caption, QString *buttonsSeen)
{
    // With a zero delay, the lambda runs from the event loop of the box once it is shown, because
    // the caller blocks in Ask until the box closes.
    QTimer::singleShot(0, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QAbstractButton *target = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            *buttonsSeen += b->text() + QLatin1Char('|');
            if (b->text() == caption)
                target = b;
        }
        // An empty caption stands for closing the box with Esc, not for pressing a button.
        if (caption.isEmpty()) { // Esc
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &esc);
            return;
        }
        ASSERT_NE(target, nullptr);
        target->click();
    });
}

TEST(QtDialogs, AskShowsTheGivenCaptionsAndReturnsTheResultOfTheButtonPressed)
{
    TQtDialogs dialogs;
    TQuestion q;
    q.type = mtWarning;
    q.text = QStringLiteral("Продолжить?");
    q.buttons = {mrYes, mrNo, mrCancel, mrNoToAll, mrYesToAll};
    q.captions = {
        {mrYes, "Да"}, {mrNo, "Нет"}, {mrCancel, "Отмена"}, {mrNoToAll, "Нет для всех"}, {mrYesToAll, "Да для всех"}};
    struct Case {
        const char *name;
        QString press;
        int expected;
    };
    const Case cases[] = {{"yes", "Да", mrYes},
                          {"no", "Нет", mrNo},
                          {"cancel", "Отмена", mrCancel},
                          {"no to all", "Нет для всех", mrNoToAll},
                          {"yes to all", "Да для всех", mrYesToAll},
                          {"Esc closes the box as Cancel", "", mrCancel}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString seen;
        pressWhenShown(c.press, &seen);
        // Ask blocks until the queued lambda presses the button, then returns that button's
        // result; Esc must give mrCancel.
        EXPECT_EQ(dialogs.Ask(q), c.expected);
        // Every given caption, not only the pressed one, must have been on a button.
        for (const auto &[result, caption] : q.captions)
            EXPECT_TRUE(seen.contains(caption + QLatin1Char('|'))) << seen.toStdString();
    }
}

// Texts come from the database and from files: markup in them is shown as it stands.
TEST(QtDialogs, EveryBoxShowsItsTextAsPlainText)
{
    TQtDialogs dialogs;
    const QString text = QStringLiteral("<b>x</b> & <i>y</i>");
    struct Case {
        const char *name;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"message", [&] { dialogs.ShowMessage(mtInformation, QString(), text); }},
        {"question",
         [&] {
             // Braced fields in declaration order: type, empty caption, the text, a single mrOk
             // button, mrNone and no captions.
             dialogs.Ask(TQuestion{mtWarning, QString(), text, {mrOk}, mrNone, {}});
         }},
        {"error", [&] { dialogs.ShowError(text); }},
        {"input box", [&] { dialogs.InputQuery(QStringLiteral("c"), text, QString()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        // Captured by reference, because the lambda runs while show() is still blocked inside this
        // loop pass.
        QTimer::singleShot(0, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            bool plain = false;
            // The verdict comes from the last label whose text is exactly the markup string, and
            // it needs that label's format to be plain text.
            for (QLabel *label : modal->findChildren<QLabel *>())
                if (label->text() == text)
                    plain = label->textFormat() == Qt::PlainText;
            EXPECT_TRUE(plain) << "no label shows the text as plain text";
            seen = true;
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(modal, &esc);
        });
        c.show();
        // A false value here means no modal widget appeared, so the timer never ran.
        EXPECT_TRUE(seen);
    }
}

TEST(QtDialogs, ConvertsFiltersToQtsForm)
{
    struct Case {
        const char *name;
        QString in, out;
    };
    // Each "description|patterns" pair becomes "description (patterns)", with ';' between patterns
    // turned to spaces and the pairs joined by ";;". For example, "Тексты|*.txt;*.sql|Все|*.*"
    // becomes "Тексты (*.txt *.sql);;Все (*.*)".
    const Case cases[] = {
        {"one pair", "*.db|*.db", "*.db (*.db)"},
        {"described pattern", "Печатная форма|*.vltpf", "Печатная форма (*.vltpf)"},
        {"several pairs and patterns", "Тексты|*.txt;*.sql|Все|*.*", "Тексты (*.txt *.sql);;Все (*.*)"},
        {"no filter", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TQtDialogs::QtFilter(c.in), c.out);
    }
}

TEST(Colors, TurnsPlatformColourValuesIntoColoursAndBack)
{
    struct Case {
        const char *name;
        quint32 value;
        int r, g, b;
    };
    // The value keeps red in its low byte and blue in its high byte, so 0xFFFFCA reads red CA=202,
    // green FF=255 and blue FF=255.
    const Case cases[] = {
        {"red in the low byte", 0x0000FF, 255, 0, 0},
        {"blue in the high byte", 0xFF0000, 0, 0, 255},
        {"marked row colour", 0xFFFFCA, 202, 255, 255},
        {"tool bar gradient", 0xB6D6DA, 218, 214, 182},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColorFromBGR(c.value), QColor(c.r, c.g, c.b));
        EXPECT_EQ(ColorToBGR(QColor(c.r, c.g, c.b)), c.value);
    }
}

TEST(ImageList, GivesAnIconForEveryStandardIndexAndNoneOutside)
{
    const TImageList &images = TImageList::Standard16();
    // Valid indices run from 0 to 245; the calls at -1 and 246 below must give null icons.
    ASSERT_EQ(images.Count(), 246);
    // Standard16 hands out the same object on every call.
    EXPECT_EQ(&images, &TImageList::Standard16());
    for (int index : {0, 1, 13, 14, 15, 19, 61, 75, 94, 101, 109, 170, 182, 194, 208, 217, 240, 241, 2, 245}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(images.Icon(index).isNull());
        EXPECT_FALSE(images.Pixmap(index).isNull());
    }
    EXPECT_TRUE(images.Icon(-1).isNull());
    EXPECT_TRUE(images.Icon(246).isNull());

    // A list built from explicit icons counts only those icons, so index 2 is already outside it.
    const TImageList column({QIcon(images.Pixmap(94)), QIcon(images.Pixmap(170))});
    EXPECT_EQ(column.Count(), 2);
    EXPECT_FALSE(column.Icon(1).isNull());
    EXPECT_TRUE(column.Icon(2).isNull());
}

} // namespace
