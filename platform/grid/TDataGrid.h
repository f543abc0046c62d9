#pragma once

#include "GridKeys.h"
#include "TDataSetModel.h"
#include "TDbDataSet.h"
#include "TGridColumn.h"

#include <QColor>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QTableView>

#include <memory>

class QPainter;
class TDbField;
class TImageList;
class TGridTitleHeader;
class TGridIndicator;
class TIndicatorTitle;

// How a cell is being drawn.
enum TGridDrawStateFlag {
    gdCurrentRow = 0x1, // the cell stands in the current row
    gdSelected = 0x2,   // the cell is the current cell
    gdFocused = 0x4     // the current cell of a grid that has the input focus
};
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

// Cell parameters a handler may change before a cell is drawn. The row's values are at hand
// in Row; Background and FontColor start as the grid's own colours.
struct TGridCellParams {
    TGridRow Row;
    QColor Background;
    QColor FontColor;
    bool Bold = false;
    TGridDrawState State;
};

// A cell the grid has just drawn, for a handler that draws over it. Canvas is set up with the
// cell's font and font colour and clipped to the cell; Text is the text the grid showed.
struct TGridDrawCell {
    QPainter *Canvas = nullptr;
    QRect Rect;
    int DataCol = 0; // index of Column in the grid's column collection
    TGridColumn *Column = nullptr;
    TGridRow Row;
    QString Text;
    TGridDrawState State;
    QColor Background; // what the text stands on
    QColor RowColor;   // the row's own background (a handler's colour, or the base colour)
};

// Colour contrast as WCAG 2 defines it: the relative luminance of a colour (0 black .. 1
// white) and the ratio (1 .. 21) of two colours' luminances.
double RelativeLuminance(const QColor &color);
double ContrastRatio(const QColor &a, const QColor &b);
// The background of a grid's current row: a dark shade of the highlight colour on which the
// highlighted text colour reads at 4.5:1 at least.
QColor CurrentRowColor(const QColor &highlight);
// The same for a current row whose text has the colour `text` (a handler's font colour): the
// shade above when the text reads on it at 4.5:1, else the shade of the highlight nearest to
// it on which the text does, still 3:1 apart from the grid's base colour and from the row's
// own background (`row`, the base colour or the handler's).
QColor CurrentRowColor(const QColor &highlight, const QColor &text, const QColor &row, const QColor &base);
// The height of the bands, in the row's own colour, along the top and the bottom of a current
// row that a handler gave a background colour of its own; rows leave room for them.
constexpr int CurrentRowBand = 3;

// Edit actions a grid may offer (its indicator title menu asks about them).
enum TGridEditAction { geaCut = 0x1, geaCopy = 0x2, geaPaste = 0x4, geaDelete = 0x8, geaSelectAll = 0x10 };
Q_DECLARE_FLAGS(TGridEditActions, TGridEditAction)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridEditActions)

// The data grid: a table view over a TDbDataSet with a column collection, titles that set
// sort markers, an indicator column with row numbers, per-cell parameters and drawing, the
// platform's key codes, incremental search and a find dialog.
//
// A window declares the grid in its .ui file as the custom widget TDataGrid (header
// "TDataGrid.h", extends QTableView) and its columns and settings as properties written with
// stdset="0" (see ParseGridColumnList for the column list):
//
//     <property name="columnList" stdset="0"><string>flag | Mark | 73 | min=73 keys=0,1 images=ilMarks
//     name | Name | 246 | readonly</string></property>
//     <property name="autoSortMarking" stdset="0"><bool>true</bool></property>
//
// and wires the events to its slots as connections of the signals below. The dataset is
// bound in code (SetDataSet), image lists named by columns with SetImageList.
//
// The current row follows the dataset's cursor and the other way round; the grid reads only
// the rows the dataset holds in memory. Leaving a row that is being edited posts it (the
// dataset does that when its cursor moves).
class TDataGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(QString columnList READ ColumnList WRITE SetColumnList)
    Q_PROPERTY(bool indicator READ ShowIndicator WRITE SetShowIndicator)
    Q_PROPERTY(bool titles READ ShowTitles WRITE SetShowTitles)
    Q_PROPERTY(bool indicatorTitleButton READ IndicatorTitleButton WRITE SetIndicatorTitleButton)
    Q_PROPERTY(bool autoFitColWidths READ AutoFitColWidths WRITE SetAutoFitColWidths)
    Q_PROPERTY(bool autoSortMarking READ AutoSortMarking WRITE SetAutoSortMarking)
    Q_PROPERTY(bool enterToNextCell READ EnterToNextCell WRITE SetEnterToNextCell)
    Q_PROPERTY(bool readOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool incrementalSearch READ IncrementalSearch WRITE SetIncrementalSearch)
    Q_PROPERTY(bool findDialog READ FindDialog WRITE SetFindDialog)
public:
    explicit TDataGrid(QWidget *parent = nullptr);
    ~TDataGrid() override;

    // --- data ---
    void SetDataSet(TDbDataSet *dataSet);
    TDbDataSet *DataSet() const;
    const TDataSetModel &Model() const { return *model_; }

    // --- columns ---
    TGridColumns &Columns() { return columns_; }
    const TGridColumns &Columns() const { return columns_; }
    // Replaces the columns by those of a column-list text (ParseGridColumnList; throws
    // std::invalid_argument on bad text). An empty text leaves the grid to build one column
    // per field whenever its dataset opens.
    void SetColumnList(const QString &text);
    QString ColumnList() const { return columnList_; }
    // Binds an image list to every column whose declaration names it (images=NAME).
    void SetImageList(const QString &name, const TImageList *list);
    // The first column showing the field (names compare without regard to case), or nullptr.
    TGridColumn *FindFieldColumn(const QString &fieldName) const;
    // Index in Columns of the current column (-1 when none); setting it moves the cursor.
    int SelectedIndex() const;
    void SetSelectedIndex(int index);
    // The dataset's field shown by the current column, on the current record; nullptr when
    // there is none.
    TDbField *SelectedField() const;
    // The current column as the platform numbers it: the position among the visible columns
    // from 0, plus 1 when the indicator column is shown. Setting a number outside the visible
    // columns is ignored.
    int Col() const;
    void SetCol(int col);
    int VisibleColumnCount() const;
    // The sort-marked columns, first sort key first.
    QList<TGridColumn *> SortMarkedColumns() const;
    // Sorts the dataset's rows in memory by the sort markers (ascending for smDown); with no
    // marker the rows keep their order. Title clicks call it under AutoSortMarking.
    void ApplySorting();

    // --- settings ---
    bool ShowIndicator() const { return showIndicator_; }
    void SetShowIndicator(bool on);
    bool ShowTitles() const;
    void SetShowTitles(bool on);
    // The indicator title is a button with a drop-down sign that hands presses to the
    // installed grid center (TGridCenterHook).
    bool IndicatorTitleButton() const { return indicatorTitleButton_; }
    void SetIndicatorTitleButton(bool on);
    bool IndicatorTitleUseGlobalMenu() const { return useGlobalMenu_; }
    void SetIndicatorTitleUseGlobalMenu(bool on) { useGlobalMenu_ = on; }
    QMenu *IndicatorTitleDropdownMenu() const { return dropdownMenu_; }
    void SetIndicatorTitleDropdownMenu(QMenu *menu) { dropdownMenu_ = menu; }
    // Column widths fitted to the grid's width (no horizontal scrolling), or kept as set.
    bool AutoFitColWidths() const { return autoFit_; }
    void SetAutoFitColWidths(bool on);
    // Title clicks set sort markers and sort the dataset: a click marks that column alone
    // (ascending, then flipping); Ctrl+click adds it to the marked ones (ascending,
    // descending, unmarked in turn).
    bool AutoSortMarking() const { return autoSortMarking_; }
    void SetAutoSortMarking(bool on) { autoSortMarking_ = on; }
    // Enter moves to the next cell (the next row's first cell after the last one).
    bool EnterToNextCell() const { return enterToNextCell_; }
    void SetEnterToNextCell(bool on) { enterToNextCell_ = on; }
    // A read-only grid changes no value (image columns do not step).
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    // Typed characters move to the first row, from the current one on and round, whose
    // current-column text begins with the text typed so far (any letter case); a row with no
    // match beeps and keeps the text. A pause of two seconds, Esc, Backspace on one character
    // or moving the cursor otherwise starts anew; the keypad's + - * / are never text.
    bool IncrementalSearch() const { return incrementalSearch_; }
    void SetIncrementalSearch(bool on);
    QString IncrementalSearchText() const { return searchText_; }
    // Ctrl+F opens the find dialog.
    bool FindDialog() const { return findDialog_; }
    void SetFindDialog(bool on) { findDialog_ = on; }
    TGridEditActions EditActions() const { return editActions_; }
    void SetEditActions(TGridEditActions actions) { editActions_ = actions; }

    // --- commands ---
    // Asks for a text through the dialogs seam and moves to the next cell of a visible column
    // that contains it (any letter case), wrapping round; tells when there is none.
    void ExecuteFindDialog();
    // The search of the find dialog: true when found (the cursor is then on it).
    bool FindText(const QString &text);
    bool CanEditAction(TGridEditAction action) const;
    void ExecuteEditAction(TGridEditAction action);
    // The indicator title cell in the grid's coordinates (empty when not shown).
    QRect IndicatorTitleRect() const;
    // Repaints the cells, titles and row numbers.
    void Repaint();
    // The title of the column at `index` as the grid shows it now: whole, or cut at its end
    // when its section is too narrow (the whole title is then its tool tip).
    QString ShownTitle(int index) const;
    // What text of the colour `text` stands on in the current row whose own background is
    // `row` (CurrentRowColor with the grid's palette).
    QColor CurrentRowGround(const QColor &text, const QColor &row) const;

signals:
    // Before each cell is drawn.
    void OnGetCellParams(TGridColumn *Column, TGridCellParams &Params);
    // After the grid drew a data cell.
    void OnDrawColumnCell(const TGridDrawCell &Cell);
    // A key went down in the grid: Key is its virtual-key number; set it to 0 to consume it
    // (the grid then does nothing with it and no OnKeyPress follows).
    void OnKeyDown(int &Key, TShiftState Shift);
    // A character was typed (also Backspace #8, Tab #9, Enter #13, Esc #27; none while Ctrl
    // or Alt is held). Set it to QChar() to consume it.
    void OnKeyPress(QChar &Key);
    // A double click on the grid's cells.
    void OnDblClick();
    // The grid is about to write a new value of a column into the current record (a double
    // click on an editable image column steps to the next value of its key list). Text is the
    // key-list text, Value the value for the field. Unless a handler sets Handled, the grid
    // then puts the dataset in edit state and writes Value (Text when UseText).
    void OnColumnUpdateData(TGridColumn *Column, QString &Text, QVariant &Value, bool &UseText, bool &Handled);

protected:
    // The events, each emitting its signal; a grid class of its own may override them.
    virtual void GetCellParams(TGridColumn *column, TGridCellParams &params);
    virtual void DrawColumnCell(const TGridDrawCell &cell);
    virtual void KeyDown(int &key, TShiftState shift);
    virtual void KeyPress(QChar &key);
    virtual void DblClick();
    virtual void UpdateData(TGridColumn *column, QString &text, QVariant &value, bool &useText, bool &handled);

    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void updateGeometries() override;
    // Tool tips give the whole text of a cell too narrow for it.
    bool viewportEvent(QEvent *event) override;
    // Typing is the grid's own incremental search, not the view's keyboard search.
    void keyboardSearch(const QString &search) override;

private:
    friend class TGridColumns;
    friend class TGridColumn;
    friend class TGridCellDelegate;
    friend class TGridTitleHeader;
    friend class TGridIndicator;
    friend class TIndicatorTitle;

    enum TColumnsChange { ccStructure, ccLayout, ccLook };
    void columnsChanged(TColumnsChange change);
    TDbField *fieldOf(const TGridColumn &column) const;

    // TDataGrid.cpp
    void dataSetOpened();
    void buildDefaultColumns();
    void modelWasReset();
    void followDataSet();
    void moveTo(int row, int column);
    int firstVisibleColumn() const;
    int defaultWidth(const TGridColumn &column) const;
    void applyColumnLayout();
    // What fitting the widths to the grid knows of the columns: the title's width, and the
    // widest text of each column over a bounded sample of rows (contentWidths_).
    int titleWidth(const TGridColumn &column) const;
    void measureContents();
    void fitColumns();
    void sectionResized(int logical, int oldSize, int newSize);
    void sectionMoved(int logical, int oldVisual, int newVisual);
    void titleClicked(int logical, Qt::KeyboardModifiers modifiers);
    void titleMouseReleased();
    // TDataGridPaint.cpp
    void paintCell(QPainter &painter, const QRect &rect, const QModelIndex &index);
    // TDataGridInput.cpp
    bool incrementalSearchKey(const QString &text);
    int findRow(int from, int column, const QString &prefix) const;
    void enterToNextCell();
    bool stepImageColumn(const QModelIndex &index);
    void indicatorTitlePressed(const QPoint &pos);
    QString cellText(int row, int column) const;

    TGridColumns columns_{this};
    std::unique_ptr<TDataSetModel> model_;
    QPointer<TDbDataSet> dataSet_;
    TGridTitleHeader *titleHeader_ = nullptr;
    TGridIndicator *indicator_ = nullptr;
    TIndicatorTitle *indicatorTitle_ = nullptr;
    QString columnList_;
    std::vector<std::pair<QString, const TImageList *>> imageLists_;
    QPointer<QMenu> dropdownMenu_;
    bool showIndicator_ = true;
    bool indicatorTitleButton_ = false;
    bool useGlobalMenu_ = true;
    bool autoFit_ = false;
    bool autoSortMarking_ = false;
    bool enterToNextCell_ = false;
    bool readOnly_ = false;
    bool incrementalSearch_ = false;
    bool findDialog_ = false;
    TGridEditActions editActions_;
    bool syncing_ = false;
    bool layingOut_ = false;
    bool refitAfterResize_ = false;
    bool searching_ = false;
    bool columnsChanging_ = false;
    // The titles' and the indicator's room and the fitted widths are measured from their
    // texts: while the grid is not shown (its window being built, its page not open) that
    // waits for its showing or its next resize, whatever changed before.
    bool resizing_ = false;
    bool geometriesPending_ = false;
    bool fitPending_ = false;
    int columnBeforeReset_ = -1; // the current column while the model is reset
    // Fitted widths: rows measured at most from the top and from the view, and the width a
    // text column keeps at least (or its title's, or its contents' when narrower) when the
    // columns do not all fit.
    static constexpr int kMeasuredRows = 100;
    static constexpr int kShortTextWidth = 60;
    std::vector<int> contentWidths_;
    std::vector<bool> textColumns_;
    QString searchText_;
    QElapsedTimer searchClock_;
    QString findText_;
};
