#pragma once

#include "PreparedReport.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

// The pages of a prepared report laid on a grid of rows and columns, as spreadsheets and
// the tables of text documents need them. Columns come from the objects' left and right
// edges over the whole report, rows from their tops and bottoms on each page; an object
// takes the cells between its edges (merged when more than one).

struct TGridCell {
    const TPreparedObject *object = nullptr;
    int row = 0; // over the whole report
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    QString text; // the object's text; texts of objects that fell on this cell too, joined
};

struct TGridRow {
    int page = 0;      // 0-based
    double top = 0;    // mm from the page's top
    double height = 0; // mm
    bool empty = true; // no object in it
    int firstCell = 0; // cells[firstCell .. firstCell + cellCount) begin in this row
    int cellCount = 0;
};

// The report's lines and rectangle outlines that lie on the grid, as sides of its cells.
struct TGridBorders {
    std::map<std::pair<int, int>, TReportPen> top;    // (row, column): the top side of that cell
    std::map<std::pair<int, int>, TReportPen> bottom; // (row, column): its bottom side
    std::map<std::pair<int, int>, TReportPen> left;   // (row, edge): the side on column edge `edge`
    std::map<std::pair<int, int>, QColor> fill;       // (row, column): a rectangle's fill under that cell
};

struct TReportGrid {
    std::vector<double> columnEdges; // mm from the paper's left edge; columns + 1 of them
    std::vector<TGridRow> rows;
    std::vector<TGridCell> cells;  // by row, then by column
    std::vector<int> pageFirstRow; // per page: its first row (rows.size() for a page with none)
    TGridBorders borders;
    // The cells point into the report's pages: the pages read back stay while the grid does.
    std::shared_ptr<void> pagesHeld;

    int columnCount() const { return columnEdges.empty() ? 0 : static_cast<int>(columnEdges.size()) - 1; }
    double columnWidth(int column) const { return columnEdges[column + 1] - columnEdges[column]; }
};

struct TGridOptions {
    bool emptyLines = true; // rows of empty space between objects (off: dropped)
    bool pictures = false;  // pictures and drawings take cells too
    bool bodyOnly = false;  // the objects of page headers and footers left out
};

// Whether the tabular formats carry an object as content: a text or check box with an area,
// a picture or drawing too when `pictures`; lines and rectangles are not.
bool carriedAsContent(const TPreparedObject &object, bool pictures);

// Texts and check boxes (and pictures when asked) go on the grid; horizontal and vertical
// lines and the outlines of rectangles become sides of its cells (borders), and a
// rectangle's fill the background of the cells it covers (rounded rectangles and slanting
// lines are left out). Objects that overlap keep the cells the first one took; a later
// object whose first cell is taken adds its text to that cell, so no text is lost.
TReportGrid buildReportGrid(const TPreparedReport &report, const TGridOptions &options = {});

// What a cell holds, for the formats that keep values typed.
enum class TCellType { Text, Number, Date, DateTime };
TCellType cellType(const TPreparedObject &object);
// Days since 1899-12-30 (and the fraction of the day): the serial number of spreadsheets.
double spreadsheetDateSerial(const QVariant &value);

// A date-time pattern of Qt's letters cut into parts: fields and literal texts.
struct TDatePart {
    enum Kind { Literal, Day, Month, MonthName, Year, Hour, Minute, Second, AmPm };
    Kind kind = Literal;
    bool longForm = false; // two digits (four for a year; the full name for a month)
    QString text;          // Literal only
};
std::vector<TDatePart> datePatternParts(const QString &pattern);
// The pattern an object's date or timestamp is printed with.
QString datePatternOf(const TPreparedObject &object);
// The number of decimals an object's number is printed with; -1 when it is not fixed.
int decimalsOf(const TPreparedObject &object);

// A fill as one colour, for formats without gradients: a gradient's middle.
QColor flatFillColor(const TReportFill &fill);

// A picture, drawing or check box as PNG bytes, drawn at `dotsPerMm` (empty when nothing).
QByteArray objectPng(const TPreparedObject &object, double dotsPerMm);
// The resolution the formats embed pictures at: twice the screen's.
constexpr double kPictureDotsPerMm = 96 / 25.4 * 2;

// The check box's text in formats without drawings.
QString checkBoxText(const TPreparedObject &object);

// A row of a page as a table sees it, left to right: the cells that begin in the row, the
// cells of rows above that reach into it (continued), and the gaps between them (no cell).
struct TGridSlot {
    int column = 0;
    int columnSpan = 1;
    const TGridCell *cell = nullptr;
    bool continued = false;
};
// The rows of one page (grid.rows from pageRows(page).first), each as its slots.
std::vector<std::vector<TGridSlot>> pageSlots(const TReportGrid &grid, int page);
// The frame a slot of `row` is drawn with: its object's own sides, and where it has none,
// the report's lines that lie on its edges.
TReportFrame slotFrame(const TReportGrid &grid, int row, const TGridSlot &slot);
// The background of a slot: its object's own fill (a gradient by its middle), and where it
// has none, the fill of a rectangle under its first cell; an invalid colour when neither.
QColor slotFill(const TReportGrid &grid, int row, const TGridSlot &slot);
// The range of grid rows of a page: [first, end).
std::pair<int, int> pageRows(const TReportGrid &grid, int page);
