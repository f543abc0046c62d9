/*
 * Tests TApplication, the program's own application object. An exception thrown inside an event
 * handler or a queued call is caught and shown in the error display, and the Russian translations
 * the program installs reach Qt's widgets, the platform's messages and the file dialog.
 * TScriptedDialogs, installed by TDialogsInstaller for the scope of a test, records errors and
 * dialog calls and gives scripted answers in place of real dialogs. A custom main sets the
 * offscreen platform and the locale of the standard dialogs, then builds one TApplication that all
 * tests share.
 */
#include "Application.h"
#include "IniFile.h"
#include "QtDialogs.h"
#include "ScriptedDialogs.h"
#include "TDataGrid.h"
#include "TDbTransaction.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeView>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A window whose handlers fail.
class FailingButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Called on every mouse release. It must be set before the button is clicked, because calling
    // an empty std::function throws std::bad_function_call.
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The base handler runs first, so clicked is emitted before the failure; the test checks
        // that the throw does not cancel the signal.
        QPushButton::mouseReleaseEvent(e);
        onClick();
    }
};

TEST(Application, AnExceptionOfAnEventHandlerReachesTheErrorDisplay)
{
    // The checks rely on main having built a TApplication rather than a plain QApplication.
    ASSERT_NE(qobject_cast<TApplication *>(QCoreApplication::instance()), nullptr);
    struct Case {
        const char *name;
        std::function<void()> fail;
        QString shown;
    };
    const Case cases[] = {
        {"a standard exception shows its message", [] { throw std::runtime_error("Неверное значение"); },
         "Неверное значение"},
        {"an exception of another kind shows a generic text", [] { throw 42; }, "Unknown error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder per case, so Errors holds only this case's text.
        TScriptedDialogs dialogs;
        TDialogsInstaller installed(dialogs);
        FailingButton button("OK");
        bool clicked = false;
        QObject::connect(&button, &QPushButton::clicked, [&] { clicked = true; });
        button.onClick = c.fail;
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_TRUE(clicked);
        // This test runs before any translation is installed in this file, so the generic text is
        // still English here.
        EXPECT_EQ(dialogs.Errors(), QStringList{c.shown});
    }
}

TEST(Application, AnExceptionOfAPostedEventIsShownAndTheLoopGoesOn)
{
    TScriptedDialogs dialogs;
    TDialogsInstaller installed(dialogs);
    int later = 0;
    // Both calls are queued on the application and run in posting order when events are processed.
    QMetaObject::invokeMethod(
        qApp, [] { throw std::logic_error("в очереди"); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        qApp, [&] { ++later; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.Errors(), QStringList{"в очереди"});
    // The second call ran after the first one threw, which shows that the event loop went on.
    EXPECT_EQ(later, 1);
}

} // namespace

// This program needs the application object of the program itself.
TEST(Application, QtsOwnRussianTextsNameTheStandardButtons)
{
    auto *app = qobject_cast<TApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // Translators installed here are not removed by this test and stay for the tests after it.
    ASSERT_TRUE(app->InstallQtTranslations(QStringLiteral("ru"))) << "qt6-translations-l10n is installed";
    QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    // The '&' of the mnemonic is removed before comparing.
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text().remove('&'), "Да");
    EXPECT_EQ(buttons.button(QDialogButtonBox::No)->text().remove('&'), "Нет");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), "Отмена");
    // A language without Qt translations gives false.
    EXPECT_FALSE(app->InstallQtTranslations(QStringLiteral("xx")));
}

// The platform's own messages, with the translations the program loads at its start: the
// grid's find dialog, the INI file's and the database layer's errors, the standard dialogs'
// captions, and the file dialog's dates, types and side bar.
TEST(Application, ThePlatformsOwnTextsAreRussianWithTheProgramsTranslations)
{
    auto *app = qobject_cast<TApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->InstallQtTranslations(QStringLiteral("ru")));
    // On scope exit, even when an ASSERT returns early, this removes every QTranslator that is a
    // child of the application object, so later tests see untranslated texts.
    struct Uninstall {
        ~Uninstall()
        {
            for (QTranslator *t : qApp->findChildren<QTranslator *>())
                QCoreApplication::removeTranslator(t);
        }
    } uninstall;

    TScriptedDialogs dialogs;
    TDialogsInstaller installed(dialogs);
    {
        TDataGrid grid;
        grid.SetFindDialog(true);
        grid.show();
        grid.setFocus();
        // The scripted answer is queued before Ctrl+F, so the input dialog that the key opens gets
        // it at once.
        dialogs.AnswerInput(QStringLiteral("нет такого"));
        QTest::keyClick(&grid, Qt::Key_F, Qt::ControlModifier);
        // Two calls are expected, in order: the prompt for the text, then the message that nothing
        // was found.
        ASSERT_EQ(dialogs.Calls().size(), 2u);
        EXPECT_EQ(dialogs.Calls()[0].caption, "Поиск");
        EXPECT_EQ(dialogs.Calls()[0].text, "Искать текст:");
        EXPECT_EQ(dialogs.Calls()[1].caption, "Поиск");
        EXPECT_EQ(dialogs.Calls()[1].text, "«нет такого» не найдено.");
    }

    // Returns what() of a std::exception, or empty text if nothing was thrown; an exception of any
    // other kind is not caught here.
    auto messageOf = [](const std::function<void()> &fail) {
        try {
            fail();
        } catch (const std::exception &e) {
            return QString::fromStdString(e.what());
        }
        return QString();
    };
    EXPECT_TRUE(messageOf([] {
                    TIniFile ini(QStringLiteral("/nonexistent-folder/grids.ini"));
                    ini.WriteBool("a", "b", true);
                }).startsWith("Не удаётся записать файл /nonexistent-folder/grids.ini"));
    EXPECT_EQ(messageOf([] {
                  TDbTransaction transaction;
                  transaction.StartTransaction();
              }),
              "У транзакции нет базы данных");
    // A non-standard exception gets the translated generic text.
    EXPECT_EQ(ExceptionText(std::make_exception_ptr(42)), "Неизвестная ошибка");

    // Standard dialogs: their captions, and dates and numbers in the Russian way whatever
    // the machine's locale.
    QMessageBox box(QMessageBox::Warning, QString(), QStringLiteral("?"), QMessageBox::Yes);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Да");
    // The system locale is Russian because main called UseLocaleOfStandardDialogs before the
    // application existed, whatever the machine's own locale is.
    EXPECT_EQ(QLocale::system().toString(QDate(2026, 12, 13), QLocale::ShortFormat), "13.12.2026");
    EXPECT_EQ(QLocale::system().decimalPoint(), ",");

    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("папка")));
    QFile text(folder.filePath(QStringLiteral("записка.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("текст");
    text.close();
    QFileDialog dialog(nullptr, QStringLiteral("Открыть"), folder.path());
    // The platform's adjustments are applied before the dialog is sized and shown, so the checks
    // below see them.
    TQtDialogs::PrepareFileDialog(dialog);
    dialog.resize(dialog.sizeHint());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The file list is found by its Qt object name.
    auto *files = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(files, nullptr);
    QAbstractItemModel *model = files->model();
    // The file system model fills after the dialog is shown, so QTRY_VERIFY polls until both
    // entries are there.
    QTRY_VERIFY(model->rowCount(files->rootIndex()) == 2);
    // Column 2 is the type. The folder is listed before the file.
    EXPECT_EQ(model->index(0, 2, files->rootIndex()).data().toString(), "Папка");
    EXPECT_EQ(model->index(1, 2, files->rootIndex()).data().toString(), "Текстовый документ");
    // Column 3, the modification time, must read as two digits, dot, two digits, dot, four digits,
    // then hours and minutes.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"))
                    .match(model->index(0, 3, files->rootIndex()).data().toString())
                    .hasMatch())
        << model->index(0, 3, files->rootIndex()).data().toString().toStdString();
    // Columns 1 to 3 are size, type and date; each must be at least as wide as its text in the
    // view's font.
    for (int column = 1; column < 4; ++column)
        for (int row = 0; row < 2; ++row) {
            const QString text = model->index(row, column, files->rootIndex()).data().toString();
            EXPECT_LE(files->fontMetrics().horizontalAdvance(text), files->columnWidth(column))
                << "the file list shows " << text.toStdString() << " whole";
        }
    auto *sideBar = dialog.findChild<QListView *>(QStringLiteral("sidebar"));
    ASSERT_NE(sideBar, nullptr);
    ASSERT_GT(sideBar->model()->rowCount(), 0);
    for (int i = 0; i < sideBar->model()->rowCount(); ++i) {
        const QModelIndex place = sideBar->model()->index(i, 0);
        const QString name = place.data().toString();
        SCOPED_TRACE(name.toStdString());
        const QRect item = sideBar->visualRect(place);
        const int text = sideBar->fontMetrics().horizontalAdvance(name) + sideBar->iconSize().width();
        // Each side-bar entry's name plus its icon must fit between the entry's left edge and the
        // viewport's right edge.
        EXPECT_LE(item.left() + text, sideBar->viewport()->width()) << "the place's name is whole";
    }
}

int main(int argc, char **argv)
{
    // Runs without a display unless the caller has already chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program starts.
    UseLocaleOfStandardDialogs("ru_RU.UTF-8");
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
