/*
 * Tests the shared popup that the grid center builds for a grid's indicator title. Each test gets
 * the menu for a grid from the fixture's menuOf, then reads captions, check marks and enabled
 * states, or triggers entries and checks the grid. The popup is one object, rebuilt for whichever
 * grid asks, so its items are freed and remade on each build. The center's set of entries, the
 * grid's own drop-down menu and the use-global flag change what it holds. The last three tests go
 * through a real mouse press on the indicator title cell.
 */
#include "GridCenterFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTimer>

namespace {

using TitleMenu = GridCenterSuite;

// The eight shared entries in their order, as built when the grid brings no drop-down menu of its
// own.
const QStringList mainWindowEntries = {"Видимые столбцы", "Видимые регистры", "Вырезать",    "Копировать",
                                       "Вставить",        "Удалить",          "Выбрать все", "Гориз. прокрутка"};

TEST_F(TitleMenu, AGridLikeTheMainWindowsListsTheEntriesInOrderWithTheEditActionsDisabled)
{
    QMenu &menu = menuOf(grid);
    EXPECT_EQ(menu.objectName(), "GridIndicatorTitlePopupMenu");
    EXPECT_EQ(&menu, TGridCenter::IndicatorTitlePopupMenu());
    EXPECT_EQ(captions(menu), mainWindowEntries) << "no separator: the grid has no drop-down menu of its own";
    for (const char *edit : {"Вырезать", "Копировать", "Вставить", "Удалить", "Выбрать все"})
        EXPECT_FALSE(item(menu, edit)->isEnabled()) << edit;
    EXPECT_TRUE(item(menu, "Гориз. прокрутка")->isEnabled());

    const QMenu &shown = submenu(menu, "Видимые столбцы");
    // Column captions come from the fixture's layout; the hidden fifth column is listed too,
    // unchecked.
    EXPECT_EQ(captions(shown), QStringList({"Ключ", "Название", "Вид", "Примечание", "Код"}));
    for (const QAction *a : shown.actions())
        EXPECT_TRUE(a->isCheckable()) << a->text().toStdString();
    EXPECT_TRUE(submenu(menu, "Видимые регистры").actions().isEmpty());
}

TEST_F(TitleMenu, ATitleWithTheWordRegisterInAnyCaseGoesToTheRegisterSubmenuAndAnEmptyTitleToNeither)
{
    struct Case {
        const char *name;
        QString title;
        bool inColumns;
        bool inRegisters;
    };
    // Each case sets the second column's title and checks which submenu lists it. The register
    // word matches in Cyrillic letters of any case, anywhere in the title, so a title spelled with
    // Latin look-alikes counts as a plain one.
    const Case cases[] = {
        {"capitalised word among others", "Регистр продаж", false, true},
        {"the bare word in small letters", "регистр", false, true},
        {"mixed letter case inside a longer word", "ПеРеРеГиСтРаЦиЯ", false, true},
        {"upper case", "РЕГИСТРЫ", false, true},
        {"a plain title", "Название", true, false},
        {"the Latin look-alike is not the word", "PEГИСТP", true, false},
        {"an empty title", "", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        grid.Columns()[1]->Title.SetCaption(c.title);
        QMenu &menu = menuOf(grid);
        const QStringList columnsShown = captions(submenu(menu, "Видимые столбцы"));
        const QStringList registers = captions(submenu(menu, "Видимые регистры"));
        EXPECT_EQ(columnsShown.contains(c.title), c.inColumns) << columnsShown.join(", ").toStdString();
        EXPECT_EQ(registers.contains(c.title), c.inRegisters) << registers.join(", ").toStdString();
        // The layout has five columns: a titled column lands in one of the two submenus, and an
        // empty title is left out of both, so the two lists together hold 4.
        EXPECT_EQ(columnsShown.size() + registers.size(), c.title.isEmpty() ? 4 : 5);
    }
}

TEST_F(TitleMenu, TheLastVisibleColumnCannotBeHiddenWhileAnyOtherCan)
{
    // Reset to two columns, so that after the first is hidden only one stays visible.
    grid.SetColumnList("id | Ключ | 40\nname | Название | 160");
    item(submenu(menuOf(grid), "Видимые столбцы"), "Ключ")->trigger();
    EXPECT_FALSE(grid.Columns()[0]->Visible()) << "with two visible columns either can be hidden";

    QAction *last = item(submenu(menuOf(grid), "Видимые столбцы"), "Название");
    ASSERT_TRUE(last->isChecked());
    // Triggering the item of the only visible column is refused, and the column stays shown.
    last->trigger();
    EXPECT_TRUE(grid.Columns()[1]->Visible());
    EXPECT_TRUE(last->isChecked()) << "the item keeps its check mark";

    QMenu &again = submenu(menuOf(grid), "Видимые столбцы");
    EXPECT_FALSE(item(again, "Ключ")->isChecked());
    item(again, "Ключ")->trigger();
    EXPECT_TRUE(grid.Columns()[0]->Visible()) << "showing a column always works";
}

TEST_F(TitleMenu, AColumnTheLayoutHidesIsListedUncheckedAndCanBeShown)
{
    ASSERT_FALSE(grid.Columns()[4]->Visible());
    QAction *hidden = item(submenu(menuOf(grid), "Видимые столбцы"), "Код");
    EXPECT_FALSE(hidden->isChecked());
    hidden->trigger();
    EXPECT_TRUE(grid.Columns()[4]->Visible());
    EXPECT_TRUE(item(submenu(menuOf(grid), "Видимые столбцы"), "Код")->isChecked());
}

TEST_F(TitleMenu, HorizontalScrollingAndAutomaticWidthsSwitchAndTheEntryFlipsItsCaption)
{
    show(grid);
    // The last entry switches between fixed widths with a scroll bar as needed and automatic
    // widths with the scroll bar always off; its caption names the mode that triggering it would
    // switch to.
    item(menuOf(grid), "Гориз. прокрутка")->trigger();
    EXPECT_FALSE(grid.AutoFitColWidths());
    EXPECT_EQ(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(captions(menuOf(grid)).last(), "Автоширина столбцов");

    item(menuOf(grid), "Автоширина столбцов")->trigger();
    EXPECT_TRUE(grid.AutoFitColWidths());
    EXPECT_EQ(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(captions(menuOf(grid)).last(), "Гориз. прокрутка");
}

TEST_F(TitleMenu, ASecondGridsMenuHoldsNoneOfTheFirstGridsItems)
{
    QMenu &first = menuOf(grid);
    // Guarded pointers let the test see that the first build's column items are deleted when the
    // menu is rebuilt for another grid.
    QList<QPointer<QAction>> firstColumns;
    for (QAction *a : submenu(first, "Видимые столбцы").actions())
        firstColumns << a;

    TDataGrid other;
    other.SetColumnList("name | Имя\nnote | Регистр заметок");
    other.SetDataSet(&data);
    QMenu &second = menuOf(other);
    EXPECT_EQ(&second, &first) << "one popup serves every grid";
    EXPECT_EQ(captions(submenu(second, "Видимые столбцы")), QStringList({"Имя"}));
    EXPECT_EQ(captions(submenu(second, "Видимые регистры")), QStringList({"Регистр заметок"}));
    for (const auto &a : firstColumns)
        EXPECT_TRUE(a.isNull()) << "the first grid's column items are freed";
    // The width entry is a grid menu item bound to the grid it was built for, so triggering it
    // changes that grid only.
    auto *autoWidth = qobject_cast<TGridMenuItem *>(item(second, "Автоширина столбцов"));
    ASSERT_NE(autoWidth, nullptr) << "the other grid keeps fixed widths";
    EXPECT_EQ(autoWidth->Grid, &other);

    autoWidth->trigger();
    EXPECT_TRUE(other.AutoFitColWidths());
    EXPECT_TRUE(grid.AutoFitColWidths()) << "the first grid is not touched";
    other.SetDataSet(nullptr);
}

TEST_F(TitleMenu, TitlesAreListedAsTheGridShowsThemWithAColumnFiltersSuffix)
{
    // A title with a filter suffix is listed exactly as the grid shows it, and the register check
    // looks at the whole shown text, suffix included.
    grid.Columns()[1]->Title.SetCaption("Название = abc");
    EXPECT_TRUE(captions(submenu(menuOf(grid), "Видимые столбцы")).contains("Название = abc"));

    grid.Columns()[1]->Title.SetCaption("Название = регистр 5");
    QMenu &menu = menuOf(grid);
    EXPECT_FALSE(captions(submenu(menu, "Видимые столбцы")).contains("Название = регистр 5"));
    EXPECT_EQ(captions(submenu(menu, "Видимые регистры")), QStringList({"Название = регистр 5"}));
}

TEST_F(TitleMenu, EditEntriesFollowTheGridsEditActionsAndRunThem)
{
    show(grid);
    // Only copy and cut are allowed, and read-only rules out cut, so copy is the one edit entry
    // left enabled.
    grid.SetEditActions(geaCopy | geaCut);
    grid.SetReadOnly(true);
    // The current cell is row 1, column 1, whose text the copy entry should put on the clipboard.
    grid.setCurrentIndex(grid.model()->index(1, 1));
    QMenu &menu = menuOf(grid);
    EXPECT_TRUE(item(menu, "Копировать")->isEnabled());
    EXPECT_FALSE(item(menu, "Вставить")->isEnabled()) << "not among the grid's edit actions";
    EXPECT_FALSE(item(menu, "Вырезать")->isEnabled()) << "a read-only grid cuts nothing";
    QApplication::clipboard()->clear();
    item(menu, "Копировать")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Alpha");
}

TEST_F(TitleMenu, TheGridsOwnItemsFollowASeparatorAndPickTheOriginals)
{
    // A grid's own drop-down menu with a plain item, a checkable item and a submenu, to see how
    // each is carried into the shared popup.
    QMenu own;
    QAction *refresh = own.addAction("Обновить");
    QAction *wrap = own.addAction("Перенос");
    wrap->setCheckable(true);
    QMenu *deeper = own.addMenu("Ещё");
    deeper->addAction("Вложенный");
    int refreshed = 0;
    QObject::connect(refresh, &QAction::triggered, [&] { ++refreshed; });
    grid.SetIndicatorTitleDropdownMenu(&own);

    QMenu &menu = menuOf(grid);
    QStringList expected = mainWindowEntries;
    expected << "-"
             << "Обновить"
             << "Перенос"
             << "Ещё";
    EXPECT_EQ(captions(menu), expected);
    // Items are copied one level deep: the copy stands for the submenu but carries none of its
    // items, and triggering a copy reaches the original's handler and check state.
    EXPECT_EQ(item(menu, "Ещё")->menu(), nullptr) << "sub-items are not copied";
    EXPECT_NE(item(menu, "Обновить"), refresh) << "a copy of the grid's item";
    item(menu, "Обновить")->trigger();
    EXPECT_EQ(refreshed, 1);
    item(menu, "Перенос")->trigger();
    EXPECT_TRUE(wrap->isChecked());

    grid.SetIndicatorTitleUseGlobalMenu(false);
    EXPECT_EQ(captions(menuOf(grid)), QStringList({"Обновить", "Перенос", "Ещё"}))
        << "without the shared entries no separator leads";
}

TEST_F(TitleMenu, TheCentersSetOfEntriesLeavesOutTheOthers)
{
    // Entries outside the center's set are dropped, and the rest keep their usual order; the
    // second set holds only the width entry, so that entry is all that stays.
    EXPECT_EQ(center.IndicatorTitleMenus().Byte(), 0x7F);
    TIndicatorTitleMenus set = TIndicatorTitleMenus::All();
    set.Exclude(itmVisibleColumns);
    set.Exclude(itmPaste);
    center.SetIndicatorTitleMenus(set);
    EXPECT_EQ(captions(menuOf(grid)),
              QStringList({"Вырезать", "Копировать", "Удалить", "Выбрать все", "Гориз. прокрутка"}));
    center.SetIndicatorTitleMenus({itmAutoWidth});
    EXPECT_EQ(captions(menuOf(grid)), QStringList({"Гориз. прокрутка"}));
}

// ---------------------------------------------------------------- the press on the title

TEST_F(TitleMenu, ThePressOnTheIndicatorTitleDropsTheMenuFromTheCellsBottomLeftCorner)
{
    std::vector<std::pair<QMenu *, QPoint>> popped;
    // The popup callback is replaced so that a press records the menu and its position instead of
    // opening it.
    center.SetMenuPopup([&](QMenu &menu, const QPoint &at) { popped.emplace_back(&menu, at); });
    show(grid);
    const QRect title = grid.IndicatorTitleRect();
    QWidget *cell = grid.childAt(title.center());
    ASSERT_NE(cell, nullptr);
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());

    ASSERT_EQ(popped.size(), 1u);
    EXPECT_EQ(popped[0].first, TGridCenter::IndicatorTitlePopupMenu());
    // The anchor is the bottom-left corner of the title rectangle, mapped to screen coordinates,
    // so the menu opens just under the cell.
    EXPECT_EQ(popped[0].second, grid.mapToGlobal(QPoint(title.left(), title.top() + title.height())));
    EXPECT_EQ(captions(*popped[0].first), mainWindowEntries);

    // Once the title is no longer a button, the same click must not reach the popup callback
    // again.
    grid.SetIndicatorTitleButton(false);
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    EXPECT_EQ(popped.size(), 1u) << "an indicator title that is no button opens nothing";
}

TEST_F(TitleMenu, ThePressRunsTheMenuModallyAndTheGridGoesOnAfterItCloses)
{
    show(grid);
    QWidget *cell = grid.childAt(grid.IndicatorTitleRect().center());
    ASSERT_NE(cell, nullptr);
    QPointer<QWidget> seen;
    QPoint seenAt;
    // The default popup runs modally, so the click does not return until the menu closes. The
    // timer fires inside that loop, records the open popup and its position, and closes it so the
    // test can go on.
    QTimer::singleShot(100, [&] {
        seen = QApplication::activePopupWidget();
        if (seen) {
            seenAt = seen->pos();
            seen->close();
        }
    });
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    ASSERT_FALSE(seen.isNull()) << "no menu was up";
    EXPECT_EQ(seen->objectName(), "GridIndicatorTitlePopupMenu");
    const QRect title = grid.IndicatorTitleRect();
    EXPECT_EQ(seenAt, grid.mapToGlobal(QPoint(title.left(), title.top() + title.height())));
}

TEST_F(TitleMenu, AnAssignedPressHandlerReplacesTheMenu)
{
    int pressed = 0;
    int popped = 0;
    center.SetMenuPopup([&](QMenu &, const QPoint &) { ++popped; });
    // Once a press handler is set, it gets the grid, the cell at column 0, row 0, and the button,
    // and the popup callback is not called.
    center.SetOnIndicatorTitleMouseDown([&](TDataGrid &g, TGridCoord c, Qt::MouseButton b, TShiftState, int, int) {
        EXPECT_EQ(&g, &grid);
        EXPECT_EQ(c.X, 0);
        EXPECT_EQ(c.Y, 0);
        EXPECT_EQ(b, Qt::LeftButton);
        ++pressed;
    });
    show(grid);
    QWidget *cell = grid.childAt(grid.IndicatorTitleRect().center());
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(popped, 0);
}

} // namespace
