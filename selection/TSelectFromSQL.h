#pragma once

#include "TDataGrid.h"

#include <QPointer>
#include <QStringList>

#include <stdexcept>

class TDbDatabase;
class TDbDataSet;
class TSelectedRecord;

// Background (0xBBGGRR: red 166, green 202, blue 240) of a warehouse firm's row in a picking
// grid that lists firms.
constexpr quint32 WarehouseRowColor = 0xF0CAA6;

// A picking grid cannot be made for this owner control: it sits on no window, or its window
// already holds a component of the grid's name (one picking grid per owner control).
class EPickGridError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A drop-down picking list attached to an owner control. On request (ShowForSelect) it runs a
// query on the ERP database and opens right below the owner control, or above it when the
// window has no room below. Enter or a double click picks the current row: its key and list
// text go to lastvalue and lastvaluetext and OnSelect announces the pick. Esc gives up
// (lastvalue empty, OnSelect all the same, the focus back to the owner control); leaving the
// grid just hides it. Rows can be marked and searched incrementally by the list field through
// the grid's own marking component; when the query lists firms (BD_FIRM), warehouse firms get
// WarehouseRowColor and marked rows MarkedRowColor, which wins.
//
// The grid is a child of the owner control's window (the nearest enclosing top-level widget),
// floating over its layout, named "SelBy" + the owner control's objectName. The window owns
// it; a host handles only OnSelect.
//
// The rows are read into the grid's own dataset with cached updates that are never applied:
// the " <Все>" row added by ShowForSelect lives in the cache only.
class TSelectFromSQL : public TDataGrid {
    Q_OBJECT
public:
    // A hidden picking grid. AWidth 0 takes the owner control's width; AHeight is also the
    // grid's maximum height (0: none); ATop and ALeft as for SetPosition. The warehouse
    // firms are read from BD_FIRM here; an error of that query reaches the caller (as
    // EDbError), and nothing of the grid is left behind. EPickGridError when the owner
    // control sits on no window or its window already holds a component of the grid's name.
    TSelectFromSQL(QWidget *AOwnerControl, TDbDatabase *ADatabase, const QString &AKeyField, const QString &AListField,
                   int AHeight, int ATop, int ALeft, int AWidth);
    ~TSelectFromSQL() override;

    // Shows the grid with the rows of newsql (the previous query again when newsql is blank),
    // or only hides it when it is visible. Every other picking grid of the window is hidden
    // first. With addvalueall a row with key "-1" and list text " <Все>" comes first. The
    // cursor goes to the row of lastvalue. An error while opening, fetching or locating
    // leaves the grid hidden without a message; an error preparing the query reaches the
    // caller (EDbError with the server's words).
    void ShowForSelect(const QString &newsql, bool addvalueall);
    // Hides every picking grid of the window, then shows this one and gives it the focus.
    void ReShow();
    // Places the grid: top 0 means 2 pixels below the owner control, left 0 its left edge.
    void SetPosition(int top, int left);
    // 16 pixels per row plus 21 (40 without rows), within the maximum height; moves the grid
    // above the owner control when it would end less than 60 pixels above the window's bottom.
    void FitHeight();
    // Takes the current row (Enter, double click); OnSelect unless lastvalue stays empty.
    void PickCurrent();
    // Gives up the pick (Esc): empties lastvalue and lastvaluetext, calls OnSelect and gives
    // the focus back to the owner control.
    void CancelPick();

    // --- class operations over the picking grids of a window (exactly this class) ---
    // True when one of them has the input focus.
    static bool exists_opened(QWidget *form);
    // The picking grid of an owner control, or nullptr.
    static TSelectFromSQL *FindByOwner(QWidget *ownerControl);
    static void HideAll(QWidget *form);
    // Places every one below its owner control again (after the window changed its size).
    static void RepositionAll(QWidget *form);

    // --- properties ---
    // The warehouse firms' keys: "~" followed by every key and "~" ("~" alone for none).
    const QString &sklad_list() const { return fsklad_list; }
    void Setsklad_list(const QString &value) { fsklad_list = value; }
    const QString &keyfield() const { return fkeyfield; }
    void Setkeyfield(const QString &value) { fkeyfield = value; }
    // Written here, the list field does not change the marking component's search field.
    const QString &listfield() const { return flistfield; }
    void Setlistfield(const QString &value) { flistfield = value; }
    const QString &lastvalue() const { return Flastvalue; }
    void Setlastvalue(const QString &value) { Flastvalue = value; }
    const QString &lastvaluetext() const { return Flastvaluetext; }
    void Setlastvaluetext(const QString &value) { Flastvaluetext = value; }
    // The query text, one line per entry.
    const QStringList &sql() const { return Fsql; }
    void Setsql(const QStringList &lines) { Fsql = lines; }
    QWidget *OwnerControl() const { return fownercontrol; }
    TSelectedRecord *SelRecs() const { return fselrecs; }

signals:
    // A pick or a cancel; Sender is the grid.
    void OnSelect(TSelectFromSQL *Sender);

protected:
    void GetCellParams(TGridColumn *column, TGridCellParams &params) override;
    void DrawColumnCell(const TGridDrawCell &cell) override;
    void KeyDown(int &key, TShiftState shift) override;
    void KeyPress(QChar &key) override;
    void DblClick() override;
    // Leaving the grid hides it (nothing is picked). Losing the focus to another application
    // window or to a popup is no leaving.
    void focusOutEvent(QFocusEvent *event) override;

private:
    static QWidget *windowFor(QWidget *ownerControl);
    static QList<TSelectFromSQL *> gridsOf(QWidget *form);
    static QString readWarehouses(TDbDatabase *db);
    QWidget *ownerWindow() const { return parentWidget(); }
    bool listsFirms() const;
    // Opens the query and lays the rows out; any error ends it (the grid stays hidden).
    bool openRows(bool addvalueall);

    QPointer<QWidget> fownercontrol;
    QStringList Fsql;
    QString Flastvalue;
    QString Flastvaluetext;
    TDbDataSet *FDataset = nullptr;
    QString fkeyfield;
    QString flistfield;
    QPointer<TSelectedRecord> fselrecs;
    QString fsklad_list;
    // The top SetPosition gave: the place below the owner control that FitHeight starts from.
    int fplacedTop = 0;
};
