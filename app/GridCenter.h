#pragma once

// The grid center: the one object of the process that every data grid consults for what is
// the same for all grids. Its main work is the drop-down menu of a grid's indicator title
// cell (show and hide columns, the grid's edit actions, automatic column widths against
// horizontal scrolling, then the grid's own drop-down items). Besides that it routes a
// grid's requests to apply its sorting and filter, to search text, to move records and to
// open the find dialog, and fills the drop-down lists of a filter row.
//
// The program creates one center at start-up, before any window with a grid, and installs
// it as the grids' center hook (TGridCenterHook::Install); every grid then hands it the
// presses on its indicator title button.

#include "GridKeys.h"
#include "TDataGrid.h"
#include "TGridCenterHook.h"

#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>

class QMenu;
class QPoint;

// The entries of the indicator title menu. itmVisibleColumns governs both column submenus
// (visible columns and visible registers).
enum TIndicatorTitleMenu { itmVisibleColumns, itmCut, itmCopy, itmPaste, itmDelete, itmSelectAll, itmAutoWidth };

// A set of menu entries: one byte, bit n for entry n.
class TIndicatorTitleMenus {
public:
    constexpr TIndicatorTitleMenus() = default;
    constexpr TIndicatorTitleMenus(std::initializer_list<TIndicatorTitleMenu> items)
    {
        for (TIndicatorTitleMenu item : items)
            bits_ = quint8(bits_ | bit(item));
    }
    static constexpr TIndicatorTitleMenus FromByte(quint8 bits)
    {
        TIndicatorTitleMenus set;
        set.bits_ = quint8(bits & 0x7F);
        return set;
    }
    static constexpr TIndicatorTitleMenus All() { return FromByte(0x7F); }

    constexpr bool Contains(TIndicatorTitleMenu item) const { return (bits_ & bit(item)) != 0; }
    constexpr void Include(TIndicatorTitleMenu item) { bits_ = quint8(bits_ | bit(item)); }
    constexpr void Exclude(TIndicatorTitleMenu item) { bits_ = quint8(bits_ & ~bit(item)); }
    constexpr quint8 Byte() const { return bits_; }
    constexpr bool operator==(const TIndicatorTitleMenus &) const = default;

private:
    static constexpr quint8 bit(TIndicatorTitleMenu item) { return quint8(1u << unsigned(item)); }
    quint8 bits_ = 0;
};

// A cell of a grid as the platform numbers it: X the column, Y the row, the indicator column
// and the title row counting as 0.
struct TGridCoord {
    int X = 0;
    int Y = 0;
};

// --- text search ---
enum TLocateTextOption { ltoCaseInsensitive = 0x1, ltoAllFields = 0x2 };
Q_DECLARE_FLAGS(TLocateTextOptions, TLocateTextOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateTextOptions)
// ltdAll searches from the current cell on and wraps round to it.
enum TLocateTextDirection { ltdUp, ltdDown, ltdAll };
enum TLocateTextMatching { ltmAnyPart, ltmWholeField, ltmFromBeginning };
// For grids that show a tree; the data grid shows none, so every range searches all rows.
enum TLocateTextTreeFindRange { lttInAll, lttInExpandedNodes, lttInCurrentLevel, lttInCurrentNode };

// --- filter row ---
enum TSTFilterDefaultOperator { fdoAuto, fdoEqual, fdoLike, fdoBeginsWith };
enum TSTFilterOperandType { botNon, botString, botNumber, botDateTime, botBoolean };
struct TSTFilterExpression {
    TSTFilterOperandType ExpressionType = botNon;
};
// What an entry of a filter-row list does when picked: a command, or stdData for a value.
enum TSTFilterListCommand {
    stdData,
    stcSortAscending,
    stcSortDescending,
    stcSeparator,
    stcClearFilter,
    stcApplyFilter,
    stcCustomize,
    stcAll,
    stcNotEmpty,
    stcEmpty
};
struct TSTFilterListEntry {
    QString Text;
    TSTFilterListCommand Command = stdData;
    QVariant Value; // the data value of a stdData entry
};
using TSTFilterList = QList<TSTFilterListEntry>;

// --- events that replace the center's default handling ---
using TGridNotifyEvent = std::function<void(TDataGrid &sender)>;
using TGridCellMouseEvent =
    std::function<void(TDataGrid &grid, TGridCoord cell, Qt::MouseButton button, TShiftState shift, int X, int Y)>;
using TBuildIndicatorTitleMenuEvent = std::function<void(TDataGrid &grid, QMenu *&popupMenu)>;
using TLocateTextEvent = std::function<bool(TDataGrid &grid, const QString &fieldName, const QString &text,
                                            TLocateTextOptions options, TLocateTextDirection direction,
                                            TLocateTextMatching matching, TLocateTextTreeFindRange treeFindRange)>;
using TFillFilterListValuesEvent = std::function<void(TDataGrid &grid, TGridColumn &column, TSTFilterList &list)>;

// A check item of a column submenu: shows and hides Column.
class TColumnMenuItem : public QAction {
    Q_OBJECT
public:
    TColumnMenuItem(TDataGrid &grid, TGridColumn &column, QObject *owner);
    TGridColumn *Column = nullptr;
    // Null once the grid is gone; the item then acts on nothing.
    TDataGrid *Grid() const { return grid_; }

private:
    QPointer<TDataGrid> grid_;
};

// A shared entry of the indicator title menu: its kind and the grid it acts on.
class TGridMenuItem : public QAction {
    Q_OBJECT
public:
    TGridMenuItem(TIndicatorTitleMenu kind, QObject *owner);
    QPointer<TDataGrid> Grid;
    TIndicatorTitleMenu TitleMenu;
};

class TGridCenter : public QObject, public TGridCenterHook {
    Q_OBJECT
public:
    explicit TGridCenter(QObject *parent = nullptr);
    // Uninstalls itself when it is the installed center.
    ~TGridCenter() override;

    // The installed center when it is a TGridCenter, else nullptr.
    static TGridCenter *Current();
    // The menu every grid's indicator title shares: created on first use, rebuilt at every
    // opening, kept until the program ends. nullptr before its first use.
    static QMenu *IndicatorTitlePopupMenu();

    // --- settings read by the grids ---
    bool FilterEditCloseUpApplyFilter() const { return FFilterEditCloseUpApplyFilter; }
    void SetFilterEditCloseUpApplyFilter(bool on) { FFilterEditCloseUpApplyFilter = on; }
    TIndicatorTitleMenus IndicatorTitleMenus() const { return FIndicatorTitleMenus; }
    void SetIndicatorTitleMenus(TIndicatorTitleMenus menus) { FIndicatorTitleMenus = menus; }
    bool PreferEditFormatForNumberFields() const { return FPreferEditFormatForNumberFields; }
    void SetPreferEditFormatForNumberFields(bool on) { FPreferEditFormatForNumberFields = on; }
    TSTFilterDefaultOperator STFilterDefaultStringOperator() const { return FSTFilterDefaultStringOperator; }
    void SetSTFilterDefaultStringOperator(TSTFilterDefaultOperator op) { FSTFilterDefaultStringOperator = op; }
    TSTFilterDefaultOperator STFilterDefaultNumberOperator() const { return FSTFilterDefaultNumberOperator; }
    void SetSTFilterDefaultNumberOperator(TSTFilterDefaultOperator op) { FSTFilterDefaultNumberOperator = op; }
    TSTFilterDefaultOperator STFilterDefaultBooleanOperator() const { return FSTFilterDefaultBooleanOperator; }
    void SetSTFilterDefaultBooleanOperator(TSTFilterDefaultOperator op) { FSTFilterDefaultBooleanOperator = op; }
    TSTFilterDefaultOperator STFilterDefaultDateTimeOperator() const { return FSTFilterDefaultDateTimeOperator; }
    void SetSTFilterDefaultDateTimeOperator(TSTFilterDefaultOperator op) { FSTFilterDefaultDateTimeOperator = op; }
    bool UseExtendedScrollingForMemTable() const { return FUseExtendedScrollingForMemTable; }
    void SetUseExtendedScrollingForMemTable(bool on) { FUseExtendedScrollingForMemTable = on; }

    // --- events; an assigned one replaces the default handling ---
    const TGridNotifyEvent &OnApplyFilter() const { return FOnApplyFilter; }
    void SetOnApplyFilter(TGridNotifyEvent e) { FOnApplyFilter = std::move(e); }
    const TGridNotifyEvent &OnApplySorting() const { return FOnApplySorting; }
    void SetOnApplySorting(TGridNotifyEvent e) { FOnApplySorting = std::move(e); }
    const TBuildIndicatorTitleMenuEvent &OnBuildIndicatorTitleMenu() const { return FOnBuildIndicatorTitleMenu; }
    void SetOnBuildIndicatorTitleMenu(TBuildIndicatorTitleMenuEvent e) { FOnBuildIndicatorTitleMenu = std::move(e); }
    const TGridCellMouseEvent &OnCellMouseClick() const { return FOnCellMouseClick; }
    void SetOnCellMouseClick(TGridCellMouseEvent e) { FOnCellMouseClick = std::move(e); }
    const TGridCellMouseEvent &OnIndicatorTitleMouseDown() const { return FOnIndicatorTitleMouseDown; }
    void SetOnIndicatorTitleMouseDown(TGridCellMouseEvent e) { FOnIndicatorTitleMouseDown = std::move(e); }
    const TLocateTextEvent &OnLocateText() const { return FOnLocateText; }
    void SetOnLocateText(TLocateTextEvent e) { FOnLocateText = std::move(e); }
    // Offered to a grid that fills a filter-row list; the center itself does not call it.
    const TFillFilterListValuesEvent &OnFillSTFilterListValues() const { return FOnFillSTFilterListValues; }
    void SetOnFillSTFilterListValues(TFillFilterListValuesEvent e) { FOnFillSTFilterListValues = std::move(e); }

    // --- grids registered for change notification ---
    bool GridInChangeNotification(const TDataGrid *grid) const;
    void AddChangeNotification(TDataGrid *grid);
    void RemoveChangeNotification(TDataGrid *grid);
    void Changed() {}

    // --- routing of the grids' requests ---
    // The generic text search over the grid's rows: the cell texts as the grid shows them, of
    // the field's column, or of every visible column when no field is named or with
    // ltoAllFields. The cursor moves to the cell found.
    virtual bool DefaultLocateText(TDataGrid &grid, const QString &fieldName, const QString &text,
                                   TLocateTextOptions options, TLocateTextDirection direction,
                                   TLocateTextMatching matching, TLocateTextTreeFindRange treeFindRange);
    // The data grid cannot move records: false.
    virtual bool DefaultMoveRecords(TDataGrid &grid, const QList<int> &rows, int targetRow, bool checkOnly);
    virtual bool LocateText(TDataGrid &grid, const QString &fieldName, const QString &text, TLocateTextOptions options,
                            TLocateTextDirection direction, TLocateTextMatching matching,
                            TLocateTextTreeFindRange treeFindRange);
    virtual bool MoveRecords(TDataGrid &grid, const QList<int> &rows, int targetRow, bool checkOnly);
    virtual void ApplyFilter(TDataGrid &grid);
    virtual void ApplySorting(TDataGrid &grid);
    // The grid's own find dialog (it proposes the text it last looked for).
    virtual void ExecuteFindDialog(TDataGrid &grid, const QString &text, const QString &fieldName, bool modal);
    virtual TSTFilterDefaultOperator GetSTFilterDefaultOperator(TDataGrid &grid, TGridColumn &column,
                                                                TSTFilterExpression &expression);
    virtual void IndicatorTitleMouseDown(TDataGrid &grid, TGridCoord cell, Qt::MouseButton button, TShiftState shift,
                                         int X, int Y);
    virtual void DefaultFillSTFilterListCommandValues(TDataGrid &grid, TGridColumn &column, TSTFilterList &list);
    virtual void DefaultFillSTFilterListDataValues(TDataGrid &grid, TGridColumn &column, TSTFilterList &list);
    // The column's distinct values over the rows the grid's dataset holds, in ascending
    // order, NULL left out; a value found in the column's key list shows its pick-list text.
    virtual void StandardFillSTFilterListDataValues(TDataGrid &grid, TGridColumn &column, TSTFilterList &list);
    // The data grid has no filter row of its own: nothing to apply.
    virtual void DefaultApplyFilter(TDataGrid &grid);
    // Sorts the grid's dataset in memory by its sort-marked columns.
    virtual void DefaultApplySorting(TDataGrid &grid);
    virtual void DefaultBuildIndicatorTitleMenu(TDataGrid &grid, QMenu *&popupMenu);
    virtual void DefaultCellMouseClick(TDataGrid &grid, TGridCoord cell, Qt::MouseButton button, TShiftState shift,
                                       int X, int Y);
    // Opens the indicator title menu of a grid whose indicator title is a button.
    virtual void DefaultIndicatorTitleMouseDown(TDataGrid &grid, TGridCoord cell, Qt::MouseButton button,
                                                TShiftState shift, int X, int Y);

    void BuildIndicatorTitleMenu(TDataGrid &grid, QMenu *&popupMenu);
    void CellMouseClick(TDataGrid &grid, TGridCoord cell, Qt::MouseButton button, TShiftState shift, int X, int Y);
    // A filter-row list as a grid fills it by default: the commands, then the data values.
    void DefaultFillSTFilterListValues(TDataGrid &grid, TGridColumn &column, TSTFilterList &list);

    // --- menu item handlers ---
    // Flips the item's column, except that the last visible column of a grid stays shown.
    void ColumnMenuItemClick(QObject *sender);
    // Runs the entry's edit action on its grid, or switches its automatic column widths.
    void TitleMenuItemClick(QObject *sender);

    // TGridCenterHook: a press on a grid's indicator title button.
    void IndicatorTitleMouseDown(TDataGrid &grid, const QPoint &pos) override;

    // Shows a built menu at a screen point; the default runs it modally (QMenu::exec).
    using TMenuPopup = std::function<void(QMenu &menu, const QPoint &screenPos)>;
    void SetMenuPopup(TMenuPopup popup);

private:
    bool FFilterEditCloseUpApplyFilter = false;
    QList<QPointer<TDataGrid>> FGrids;
    TIndicatorTitleMenus FIndicatorTitleMenus = TIndicatorTitleMenus::All();
    TGridNotifyEvent FOnApplyFilter;
    TGridNotifyEvent FOnApplySorting;
    TBuildIndicatorTitleMenuEvent FOnBuildIndicatorTitleMenu;
    TGridCellMouseEvent FOnCellMouseClick;
    TGridCellMouseEvent FOnIndicatorTitleMouseDown;
    TLocateTextEvent FOnLocateText;
    TFillFilterListValuesEvent FOnFillSTFilterListValues;
    bool FPreferEditFormatForNumberFields = false;
    TSTFilterDefaultOperator FSTFilterDefaultStringOperator = fdoAuto;
    TSTFilterDefaultOperator FSTFilterDefaultNumberOperator = fdoAuto;
    TSTFilterDefaultOperator FSTFilterDefaultBooleanOperator = fdoAuto;
    TSTFilterDefaultOperator FSTFilterDefaultDateTimeOperator = fdoAuto;
    bool FUseExtendedScrollingForMemTable = true;

    TMenuPopup popup_;
};
