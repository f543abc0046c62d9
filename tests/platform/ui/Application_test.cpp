#include "Application.h"
#include "ScriptedDialogs.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A window whose handlers fail.
class FailingButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        QPushButton::mouseReleaseEvent(e);
        onClick();
    }
};

TEST(Application, AnExceptionOfAnEventHandlerReachesTheErrorDisplay)
{
    ASSERT_NE(qobject_cast<TApplication *>(QCoreApplication::instance()), nullptr);
    struct Case {
        const char *name;
        std::function<void()> fail;
        QString shown;
    };
    const Case cases[] = {
        {"a standard exception shows its message",
         [] { throw std::runtime_error("Неверное значение"); }, "Неверное значение"},
        {"an exception of another kind shows a generic text", [] { throw 42; }, "Unknown error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedDialogs dialogs;
        TDialogsInstaller installed(dialogs);
        FailingButton button("OK");
        bool clicked = false;
        QObject::connect(&button, &QPushButton::clicked, [&] { clicked = true; });
        button.onClick = c.fail;
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_TRUE(clicked);
        EXPECT_EQ(dialogs.Errors(), QStringList{c.shown});
    }
}

TEST(Application, AnExceptionOfAPostedEventIsShownAndTheLoopGoesOn)
{
    TScriptedDialogs dialogs;
    TDialogsInstaller installed(dialogs);
    int later = 0;
    QMetaObject::invokeMethod(qApp, [] { throw std::logic_error("в очереди"); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(qApp, [&] { ++later; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.Errors(), QStringList{"в очереди"});
    EXPECT_EQ(later, 1);
}

} // namespace

// This program needs the application object of the program itself.
TEST(Application, QtsOwnRussianTextsNameTheStandardButtons)
{
    auto *app = qobject_cast<TApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->InstallQtTranslations(QStringLiteral("ru"))) << "qt6-translations-l10n is installed";
    QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text().remove('&'), "Да");
    EXPECT_EQ(buttons.button(QDialogButtonBox::No)->text().remove('&'), "Нет");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), "Отмена");
    EXPECT_FALSE(app->InstallQtTranslations(QStringLiteral("xx")));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
