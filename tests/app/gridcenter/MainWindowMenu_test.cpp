/*
 * Checks the indicator title menu against the real main window and the start-up wiring of the grid
 * center. The first test builds the main window on a connected data module, selects the news page
 * so its grid exists, and has one center build the menu for each of three named grids. The second
 * creates and frees the forms twice and compares the center it finds each time.
 */
#include "AppTestSupport.h"
#include "DmTestSupport.h"

#include "GridCenter.h"
#include "TDataGrid.h"
#include "main.h"
#include "startup.h"

#include <QMenu>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// The main window's own grids, as its layout declares them, on a connected data module.
class MainWindowTitleMenu : public apptest::DatabaseSuite {
protected:
    dmtest::Seam seam;
    dmtest::ConnectedDm connected{*database};
    TGridCenter center;
};

// Flattens a menu into its captions, writing "-" for each separator, so a whole menu can be
// compared with one list.
QStringList captions(const QMenu &menu)
{
    QStringList out;
    for (const QAction *a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

TEST_F(MainWindowTitleMenu, EveryGridOfTheMainWindowOffersTheSameEntriesWithNothingToEdit)
{
    const QStringList expected = {"Видимые столбцы", "Видимые регистры", "Вырезать",    "Копировать",
                                  "Вставить",        "Удалить",          "Выбрать все", "Гориз. прокрутка"};
    Tfrmmain window;
    // The news and tips page is built when it is first selected.
    auto *pages = window.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    pages->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("pageNewsTipsBD")));
    for (const char *name : {"gridScripts", "DBGrid1", "gridNews"}) {
        SCOPED_TRACE(name);
        auto *grid = window.findChild<TDataGrid *>(QLatin1String(name));
        ASSERT_NE(grid, nullptr);
        EXPECT_TRUE(grid->IndicatorTitleButton());
        QMenu *menu = nullptr;
        center.BuildIndicatorTitleMenu(*grid, menu);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(captions(*menu), expected);
        // Indices 2 to 6 are the five edit entries, from cut to select all, and none of them is
        // enabled on these grids.
        for (int edit = 2; edit < 7; ++edit)
            EXPECT_FALSE(menu->actions()[edit]->isEnabled()) << expected[edit].toStdString();
        EXPECT_FALSE(menu->actions()[0]->menu()->actions().isEmpty());
        EXPECT_TRUE(menu->actions()[1]->menu()->actions().isEmpty()) << "no title holds the word";
    }
}

TEST(StartUp, StartUpInstallsOneGridCenterForTheWholeProgram)
{
    // The installed dialogs are saved here and put back at the end, so the start-up below does not
    // leave its own dialogs for later tests.
    TDialogs *dialogs = TDialogs::Installed();
    TGridCenterHook::Install(nullptr);
    CreateForms();
    EXPECT_NE(TGridCenter::Current(), nullptr);
    TGridCenter *first = TGridCenter::Current();
    FreeForms();
    CreateForms();
    // Freeing and recreating the forms must not replace the center: the pointer seen after the
    // second start-up equals the first.
    EXPECT_EQ(TGridCenter::Current(), first) << "one center for the whole program";
    FreeForms();
    TDialogs::Install(dialogs);
}

} // namespace
