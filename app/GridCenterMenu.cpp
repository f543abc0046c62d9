// The indicator title menu: one popup shared by every grid, rebuilt for the grid that opens it.

#include "GridCenter.h"

#include "TDataGrid.h"
#include "TGridColumn.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMenu>

namespace {

// The popup and its entries live from their first use to the end of the program, whatever
// center is installed meanwhile. The column items and the copies of a grid's own items are
// children of the popup and are freed at the next build; the shared entries are children of
// `entries`.
struct SharedTitleMenu {
    QMenu *popup = nullptr;
    QObject *entries = nullptr;
    QMenu *columnsMenu = nullptr;
    QMenu *registersMenu = nullptr;
    TGridMenuItem *visibleColumns = nullptr;
    TGridMenuItem *visibleRegisters = nullptr;
    TGridMenuItem *cut = nullptr;
    TGridMenuItem *copy = nullptr;
    TGridMenuItem *paste = nullptr;
    TGridMenuItem *del = nullptr;
    TGridMenuItem *selectAll = nullptr;
    TGridMenuItem *autoWidth = nullptr;
};

SharedTitleMenu *shared = nullptr;

// Runs while the application object is destroyed, before widgets can no longer be deleted.
void freeSharedTitleMenu()
{
    if (!shared)
        return;
    delete shared->popup;
    delete shared->columnsMenu;
    delete shared->registersMenu;
    delete shared->entries;
    delete shared;
    shared = nullptr;
}

SharedTitleMenu &sharedTitleMenu()
{
    if (shared)
        return *shared;
    shared = new SharedTitleMenu;
    shared->popup = new QMenu;
    shared->popup->setObjectName(QStringLiteral("GridIndicatorTitlePopupMenu"));
    shared->entries = new QObject;
    shared->columnsMenu = new QMenu;
    shared->registersMenu = new QMenu;
    shared->visibleColumns = new TGridMenuItem(itmVisibleColumns, shared->entries);
    shared->visibleColumns->setMenu(shared->columnsMenu);
    shared->visibleRegisters = new TGridMenuItem(itmVisibleColumns, shared->entries);
    shared->visibleRegisters->setMenu(shared->registersMenu);
    shared->cut = new TGridMenuItem(itmCut, shared->entries);
    shared->copy = new TGridMenuItem(itmCopy, shared->entries);
    shared->paste = new TGridMenuItem(itmPaste, shared->entries);
    shared->del = new TGridMenuItem(itmDelete, shared->entries);
    shared->selectAll = new TGridMenuItem(itmSelectAll, shared->entries);
    shared->autoWidth = new TGridMenuItem(itmAutoWidth, shared->entries);
    qAddPostRoutine(freeSharedTitleMenu);
    return *shared;
}

// Takes every item out of the menu and frees those the popup owns.
void takeOutItems(QMenu &menu, const QObject *popup)
{
    const QList<QAction *> items = menu.actions();
    for (QAction *item : items) {
        menu.removeAction(item);
        if (item->parent() == popup)
            delete item;
    }
}

// Register columns get a submenu of their own; the word is looked for in any letter case.
bool isRegisterTitle(const QString &title)
{
    return QLocale().toUpper(title).contains(QStringLiteral("РЕГИСТР"));
}

// A copy of a grid's own top-level item, without its sub-items; picking it picks the original.
QAction *copyOfItem(QAction &original, QObject *owner)
{
    auto *copy = new QAction(owner);
    copy->setSeparator(original.isSeparator());
    copy->setText(original.text());
    copy->setIcon(original.icon());
    copy->setIconVisibleInMenu(original.isIconVisibleInMenu());
    copy->setCheckable(original.isCheckable());
    copy->setChecked(original.isChecked());
    copy->setEnabled(original.isEnabled());
    copy->setVisible(original.isVisible());
    copy->setShortcuts(original.shortcuts());
    copy->setShortcutVisibleInContextMenu(original.isShortcutVisibleInContextMenu());
    copy->setToolTip(original.toolTip());
    copy->setStatusTip(original.statusTip());
    copy->setWhatsThis(original.whatsThis());
    copy->setFont(original.font());
    copy->setData(original.data());
    copy->setMenuRole(original.menuRole());
    copy->setPriority(original.priority());
    QObject::connect(copy, &QAction::triggered, &original, [item = &original] { item->trigger(); });
    QObject::connect(copy, &QAction::hovered, &original, [item = &original] { item->hover(); });
    return copy;
}

// The grid's own drop-down items, after a separator when the menu holds entries already.
void appendDropdownItems(TDataGrid &grid, QMenu &popup)
{
    QMenu *own = grid.IndicatorTitleDropdownMenu();
    if (!own)
        return;
    if (!popup.actions().isEmpty())
        popup.addSeparator();
    const QList<QAction *> items = own->actions();
    for (QAction *item : items)
        popup.addAction(copyOfItem(*item, &popup));
}

} // namespace

QMenu *TGridCenter::IndicatorTitlePopupMenu()
{
    return shared ? shared->popup : nullptr;
}

void TGridCenter::BuildIndicatorTitleMenu(TDataGrid &grid, QMenu *&popupMenu)
{
    if (FOnBuildIndicatorTitleMenu)
        FOnBuildIndicatorTitleMenu(grid, popupMenu);
    else
        DefaultBuildIndicatorTitleMenu(grid, popupMenu);
}

void TGridCenter::DefaultBuildIndicatorTitleMenu(TDataGrid &grid, QMenu *&popupMenu)
{
    SharedTitleMenu &menu = sharedTitleMenu();
    QMenu *popup = menu.popup;
    takeOutItems(*popup, popup);
    // Column items of the grid before are freed at once, not left waiting in the submenus.
    takeOutItems(*menu.columnsMenu, popup);
    takeOutItems(*menu.registersMenu, popup);
    popupMenu = popup;
    if (!grid.IndicatorTitleUseGlobalMenu())
        return appendDropdownItems(grid, *popup);

    // The shared entries answer to the center that built the menu last.
    auto attach = [&](TGridMenuItem *entry) {
        entry->Grid = &grid;
        QObject::disconnect(entry, &QAction::triggered, nullptr, nullptr);
        connect(entry, &QAction::triggered, this, [this, entry] { TitleMenuItemClick(entry); });
        popup->addAction(entry);
    };

    if (FIndicatorTitleMenus.Contains(itmVisibleColumns)) {
        menu.visibleColumns->setText(QStringLiteral("Видимые столбцы"));
        menu.visibleRegisters->setText(QStringLiteral("Видимые регистры"));
        for (const auto &column : grid.Columns()) {
            const QString title = column->Title.Caption();
            if (title.isEmpty())
                continue;
            auto *item = new TColumnMenuItem(grid, *column, popup);
            item->setText(title);
            item->setCheckable(true);
            item->setChecked(column->Visible());
            connect(item, &QAction::triggered, this, [this, item] { ColumnMenuItemClick(item); });
            (isRegisterTitle(title) ? menu.registersMenu : menu.columnsMenu)->addAction(item);
        }
        attach(menu.visibleColumns);
        attach(menu.visibleRegisters);
    }

    const struct {
        TIndicatorTitleMenu kind;
        TGridMenuItem *entry;
        const char16_t *caption;
        TGridEditAction action;
    } edits[] = {
        {itmCut, menu.cut, u"Вырезать", geaCut},
        {itmCopy, menu.copy, u"Копировать", geaCopy},
        {itmPaste, menu.paste, u"Вставить", geaPaste},
        {itmDelete, menu.del, u"Удалить", geaDelete},
        {itmSelectAll, menu.selectAll, u"Выбрать все", geaSelectAll},
    };
    for (const auto &edit : edits) {
        if (!FIndicatorTitleMenus.Contains(edit.kind))
            continue;
        edit.entry->setText(QString::fromUtf16(edit.caption));
        edit.entry->setEnabled((grid.EditActions() & edit.action) && grid.CanEditAction(edit.action));
        attach(edit.entry);
    }

    if (FIndicatorTitleMenus.Contains(itmAutoWidth)) {
        menu.autoWidth->setText(grid.AutoFitColWidths() ? QStringLiteral("Гориз. прокрутка")
                                                        : QStringLiteral("Автоширина столбцов"));
        menu.autoWidth->setEnabled(true);
        attach(menu.autoWidth);
    }
    appendDropdownItems(grid, *popup);
}

void TGridCenter::ColumnMenuItemClick(QObject *sender)
{
    auto *item = qobject_cast<TColumnMenuItem *>(sender);
    TDataGrid *grid = item ? item->Grid() : nullptr;
    if (!grid || grid->Columns().IndexOf(item->Column) < 0)
        return;
    TGridColumn &column = *item->Column;
    if (!column.Visible() || grid->VisibleColumnCount() > 1)
        column.SetVisible(!column.Visible());
    item->setChecked(column.Visible()); // the action checked itself when it was picked
}

void TGridCenter::TitleMenuItemClick(QObject *sender)
{
    auto *item = qobject_cast<TGridMenuItem *>(sender);
    TDataGrid *grid = item ? item->Grid.data() : nullptr;
    if (!grid)
        return;
    switch (item->TitleMenu) {
    case itmCut:
        return grid->ExecuteEditAction(geaCut);
    case itmCopy:
        return grid->ExecuteEditAction(geaCopy);
    case itmPaste:
        return grid->ExecuteEditAction(geaPaste);
    case itmDelete:
        return grid->ExecuteEditAction(geaDelete);
    case itmSelectAll:
        return grid->ExecuteEditAction(geaSelectAll);
    case itmAutoWidth:
        return grid->SetAutoFitColWidths(!grid->AutoFitColWidths());
    case itmVisibleColumns:
        return;
    }
}

void TGridCenter::DefaultIndicatorTitleMouseDown(TDataGrid &grid, TGridCoord, Qt::MouseButton, TShiftState, int, int)
{
    if (!grid.IndicatorTitleButton())
        return;
    QMenu *menu = nullptr;
    BuildIndicatorTitleMenu(grid, menu);
    if (!menu || menu->actions().isEmpty())
        return;
    // Dropped from the bottom-left corner of the title cell, whatever the press point was.
    const QRect cell = grid.IndicatorTitleRect();
    const QPoint corner = grid.mapToGlobal(QPoint(cell.left(), cell.top() + cell.height()));
    if (popup_)
        popup_(*menu, corner);
    else
        menu->exec(corner);
    // A menu built by a handler for this one opening, owned by nobody, ends with it.
    if (menu != IndicatorTitlePopupMenu() && !menu->parent())
        menu->deleteLater();
}

void TGridCenter::SetMenuPopup(TMenuPopup popup)
{
    popup_ = std::move(popup);
}
