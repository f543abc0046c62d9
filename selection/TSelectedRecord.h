#pragma once

#include "SearchWords.h"
#include "TCurrency.h"

#include "TDataGrid.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <stdexcept>

class TDbDatabase;
class TDbQuery;

// Background (0xBBGGRR: red 202, green 255, blue 255) that every grid hosting a
// TSelectedRecord gives a row whose record the component reports as marked; it wins over
// any other row colour of that grid.
constexpr quint32 MarkedRowColor = 0xFFFFCA;

// The owner of a marking component is no window, so it has no name and no window handle.
class EInvalidCast : public std::runtime_error {
public:
    EInvalidCast() : std::runtime_error("Invalid class typecast") {}
};

// Marks records of one data grid's dataset. The keys of the marked records are kept, as
// text and in marking order, in BufferRec (looked up without regard to letter case) and, while
// UseTempTableFB is on, mirrored as rows of table z_selrecs under the component's Handle, from
// which batch printing reads them. A small status panel at the grid's lower right corner shows
// the number of marks for 3000 ms after each change.
//
// The component does not listen to its grid: the host window forwards the grid's events —
// OnKeyDown to KeyDown, OnKeyPress to Search_InputChar, OnDrawColumnCell to Search_DrawText —
// and colours marked rows from OnGetCellParams (PaintMarkedRow, or Selected(Params.Row)).
//
// Database: the table statements run on the grid's dataset's connection. A single mark, an
// unmark, unmark-all and the restore's move run through the connection's single-statement
// helper (their own transaction, committed at once; a failure is not reported). Mark-all runs
// one prepared upsert per record in the dataset's update transaction and commits that
// transaction fully every 500 records and at the end, which also commits whatever else is
// pending in it. The restore reads back in the dataset's read transaction.
//
// Handle: components are numbered 1, 2, 3, … in order of creation within the process, whether
// enabled or not; after RestoreRec the Handle is the owner window's window handle.
//
// Everything runs on the user-interface thread. Showing a status text lets pending events be
// processed so the text shows during long walks.
class TSelectedRecord : public QObject {
    Q_OBJECT
public:
    // AOwner is the window that owns the component (its objectName and window handle are
    // written with the marks); the component is released with it. Enabled is true when the
    // owner and the grid are given and the grid has a dataset. Names are stored as given.
    TSelectedRecord(QObject *AOwner, TDataGrid *ADBGrid, const QString &AFieldkeyName, const QString &ASearchField,
                    qint32 AColorSearch, const QString &AdditionalSortField = {}, const QString &AKeyTovarField = {},
                    qint32 AKeyFirmValue = 0, const QString &AKeyFirmField = {},
                    const QString &ASQLConditionsField = {}, const QString &ARezerv1ValueField = {});
    ~TSelectedRecord() override;

    // --- properties ---
    bool Enabled() const { return FEnabled; }
    // Stays false unless the grid has a dataset.
    void SetEnabled(bool value);
    qint32 Handle() const { return Fhndl; }
    bool UseTempTableFB() const { return FUseTempTable; }
    void SetUseTempTableFB(bool value) { FUseTempTable = value; }
    QStringList &BufferRec() { return FSelectedBuf; }
    const QStringList &BufferRec() const { return FSelectedBuf; }
    void SetBufferRec(const QStringList &keys) { FSelectedBuf = keys; }
    TDataGrid *DBgrid() const { return FDBGridSender; }
    const QString &FieldKeyName() const { return FName; }
    const QString &FieldSearchName() const { return FSearchField; }
    // Taken only when the grid's dataset has a field of that name; ignored otherwise.
    void SetFieldSearchName(const QString &name);
    const QString &FieldAdditionalSort() const { return FAdditionalSortField; }
    void SetFieldAdditionalSort(const QString &name);
    const QString &FieldRezervName() const { return FrezervField; }
    const QString &FieldKeyFirm() const { return FKeyFirmField; }
    // Taken when empty or naming a field of the grid's dataset; ignored otherwise.
    void SetFieldKeyFirm(const QString &name);
    const QString &FieldKeyTovar() const { return FKeyTovarField; }
    void SetFieldKeyTovar(const QString &name);
    qint32 FieldKeyFirmValue() const { return FKeyFirmValue; }
    // The prepared upsert of mark-all (owned by the component unless replaced).
    TDbQuery *Query() const { return FCustomQuery; }
    void SetQuery(TDbQuery *query) { FCustomQuery = query; }
    bool ShowSelCnt() const { return FShowRecCnt; }
    void SetShowSelCnt(bool value) { FShowRecCnt = value; }
    // A label of the host that also receives the count text.
    QLabel *LabelForShowRecCnt() const { return FLblForShowRecCnt; }
    void SetLabelForShowRecCnt(QLabel *label) { FLblForShowRecCnt = label; }
    // After toggling a mark, move to the next record.
    bool GotoNextRec() const { return FNextRec; }
    void SetGotoNextRec(bool value) { FNextRec = value; }
    bool GotoSearchField() const { return FSearchGotoCol; }
    void SetGotoSearchField(bool value) { FSearchGotoCol = value; }
    bool SortSearchField() const { return FSearchSortField; }
    void SetSortSearchField(bool value) { FSearchSortField = value; }
    const QString &SQLConditionsField() const { return FSQLConditionsField; }
    bool UseSQLConditions() const { return FUseSQLConditions; }
    // On: adds the dataset condition "SelrecsCondition" (disabled until the buffer holds
    // three characters). Off: removes it. Ignored while disabled or when the dataset already
    // has a condition of that name.
    void SetUseSQLConditions(bool value);

    // --- marks (nothing happens, and Selected is false, while not Enabled) ---
    // Toggles the mark of the current record; then moves to the next record (GotoNextRec) and
    // shows the count (ShowSelCnt, LabelForShowRecCnt).
    void SelectCurRec();
    // Marks every record of the dataset (the list is rebuilt). An error of the upsert or of an
    // intermediate commit ends the walk and is passed on; the keys marked so far are committed
    // and kept in the list (the uncommitted ones leave it when that commit fails too), and
    // the current record is put back.
    void SelectAllRec();
    // Removes every mark and every table row of the Handle (the rows also when UseTempTableFB
    // is off).
    void UnselAllRecord();
    // Moves every row stored under the owner window's name (by any component, in any run) to
    // the window's handle, takes that handle as Handle and reloads the list from the table.
    void RestoreRec();
    // Whether the current record is marked.
    bool Selected() const;
    // Whether the record of a painted row is marked (for OnGetCellParams).
    bool Selected(const TGridRow &Row) const;
    // Gives a marked row the background MarkedRowColor; call from the grid's OnGetCellParams.
    void PaintMarkedRow(TGridCellParams &Params) const;
    // Shows a text in the status panel for 3000 ms from now.
    void ShowStatusPanel(const QString &text);
    // The status timer's handler: hides the panel.
    void OnTmer(QObject *Sender = nullptr);
    // Hidden grid columns ahead of the search field's column.
    int HiddenColsBeforeSearch() const;

    // --- over all marks ---
    // Makes the next (previous) marked record current; stays put when there is none.
    void SelNext();
    void SelPrior();
    // Toggles the mark of every record (one table statement per record).
    void SelectInverse();
    // Sum of a field over the marked records; a text that is no amount counts as 0.
    TCurrency GetSumma(const QString &AFieldName);
    // Switches the analysis panel; the component builds none, so with marks this does
    // nothing, and without marks it says so in the status panel.
    void GetAnalizPanel(QObject *Sender);
    // Kept for hosts that call it: does nothing and returns the empty text.
    QString deleteAllSelRecord(const QString &ATableName, const QString &FieldNameIdentRec, bool UseExecuteSql,
                               bool UseDatasetDelete);
    // Puts the marked records on the clipboard: a line of the visible columns' titles, then
    // one line per marked key with the visible columns' values; every title and value is
    // followed by a tab and every line by a carriage return; a key whose record is not in
    // the dataset gives an empty line.
    void CopyToClipboard();
    // The grid's key-down: End, Home, Left/Right (word stepping), Alt+Up/Down (SelPrior,
    // SelNext), Insert (toggle), Ctrl+C and Ctrl+Insert (copy), Num * (invert), Num + (mark all; Ctrl+Num +
    // restores), Num - (unmark all). Key becomes 0 where the grid must not see it.
    void KeyDown(int &Key, TShiftState Shift);

    // --- incremental search over FieldSearchName ---
    // The grid's key-press: typed characters gather in the search buffer and the cursor
    // goes to a record whose search field begins with it (any letter case); Backspace
    // shortens it. Key is never changed.
    void Search_InputChar(TDataGrid *Sender, QChar &Key);
    // Right (with any modifiers) and Left (without) step the buffer word by word through the
    // current record's search text; Key becomes 0 when it acts.
    void Search_ADDWord(TDataGrid *Sender, int &Key, TShiftState Shift);
    // The grid's cell drawing: repaints the beginning of every search-column cell that
    // matches the buffer in the search colour.
    void Search_DrawText(TDataGrid *Sender, const TGridDrawCell &Cell);
    // The search timer's handler: the buffer falls back to the selected word of the current
    // record (empty when no word is selected).
    void OnSearchTimer(QObject *Sender = nullptr);

    // --- state shown to the host and its tests ---
    QLabel *StatusPanel() const { return FPanel; }
    QTimer *StatusTimer() const { return Ftimer; }
    QTimer *SearchTimer() const { return FtimerSearch; }
    const QString &SearchBuffer() const { return FFindBuf; }
    qint32 SearchWordIndex() const { return FFindkey; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDbDataSet *dataSet() const;
    // The dataset is open and holds a record.
    bool hasRecords() const;
    TDbDatabase *database() const;
    // The owner as a window; EInvalidCast when it is none.
    QWidget *ownerForm() const;
    QString ownerName() const;
    int keyIndex(const QString &key) const;
    QString currentKey() const;
    QString countText() const;
    void showCount();
    // Values written with a mark, for the current record; null where the table takes NULL.
    QVariant reserveValue() const;
    QVariant goodsKeyValue() const;
    QVariant firmKeyValue() const;
    void placePanel();
    void selWalk(bool forward);
    // Gathers every mark stored under the window name under Handle, once per key.
    // After a failed mark-all: commits what it left pending, or drops it from the list.
    void settleFailedMarkAll(qsizetype committed);
    void moveMarksToHandle(TDbDatabase &db, const QString &name);
    // Search
    TGridColumn *searchColumn(TDataGrid *grid) const;
    void prepareSearch(TDataGrid &grid, TGridColumn &column);
    QString currentSearchText(TDataGrid &grid) const;
    void searchBackspace(TDataGrid &grid);
    void searchLocate(TDbDataSet &ds, QChar typed);
    void searchRequery(TDbDataSet &ds);

    bool FUseTempTable = true;
    QStringList FSelectedBuf;
    QPointer<TDataGrid> FDBGridSender;
    // The grid as the object whose events the component watches; cleared when it is destroyed.
    QObject *FGridObject = nullptr;
    QString FName;
    qint32 Fhndl = 0;
    TDbQuery *FCustomQuery = nullptr;
    bool FNextRec = true;
    QPointer<QLabel> FPanel;
    // The analysis panel and its update button; never built here, so they stay empty.
    QPointer<QWidget> FpanelAnliz;
    QPointer<QWidget> FPageButton1Update;
    bool FShowRecCnt = true;
    QPointer<QLabel> FLblForShowRecCnt;
    QPointer<QTimer> Ftimer;
    QPointer<QTimer> FtimerSearch;
    bool FEnabled = false;
    QString FFindBuf;
    QString FFindPrior;
    qint32 FFindkey = 0;
    QString FSearchField;
    QString FAdditionalSortField;
    QString FrezervField;
    QString FKeyTovarField;
    QString FKeyFirmField;
    qint32 FcolorSearch = 0;
    qint32 FKeyFirmValue = 0;
    QString FSQLConditionsField;
    bool FUseSQLConditions = false;
    bool FSearchGotoCol = true;
    bool FSearchSortField = true;
    QPointer<QObject> FOwner;
};
