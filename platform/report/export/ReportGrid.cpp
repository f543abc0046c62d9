/*
 * Turns a prepared report into a table grid: one set of column edges shared by all pages and, for
 * each page, a run of rows whose edges come from its objects, lines and filled rectangles. Every
 * edge is snapped to 0.25 mm, and edges closer than a tolerance are merged. Objects become cells
 * spanning rows and columns, while straight lines and square rectangles become border pens and
 * fill colours keyed by (grid row, column). pageRows, pageSlots, slotFill and slotFrame read a
 * grid that buildReportGrid has finished; the remaining functions classify and format single
 * objects.
 */
#include "ReportGrid.h"

#include "ReportFormat.h"
#include "ReportPainter.h"

#include <QBuffer>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

namespace {

// Edges closer than this (mm) are one edge: objects placed by hand are seldom exact.
constexpr double kColumnTolerance = 1.0;
// Rows merge at half the column distance: vertical edges closer than 0.5 mm make one row edge.
constexpr double kRowTolerance = 0.5;

// Rounds to the nearest quarter millimetre: 12.37 gives 12.25, 12.38 gives 12.5.
double snap(double mm)
{
    return std::round(mm * 4) / 4;
}

// Sorted edges, each at least `tolerance` from the one before.
std::vector<double> mergedEdges(std::vector<double> edges, double tolerance)
{
    // Each edge is compared with the last one kept, not with its neighbour, so a chain cannot
    // creep: with tolerance 1, edges 10, 10.6, 11.2 give 10 and 11.2, while 10, 10.6, 10.9 give 10
    // alone.
    std::sort(edges.begin(), edges.end());
    std::vector<double> out;
    for (double e : edges)
        if (out.empty() || e - out.back() >= tolerance)
            out.push_back(e);
    return out;
}

// The index of the edge nearest to x.
int nearestEdge(const std::vector<double> &edges, double x)
{
    // A value past the last edge gives the last index, and a tie goes to the higher edge: with
    // edges 0, 10, 20, x = 14 gives 1 and x = 15 gives 2. An empty list gives -1.
    const auto it = std::lower_bound(edges.begin(), edges.end(), x);
    if (it == edges.end())
        return static_cast<int>(edges.size()) - 1;
    const int i = static_cast<int>(it - edges.begin());
    if (i > 0 && x - edges[i - 1] < *it - x)
        return i - 1;
    return i;
}

bool onGrid(const TPreparedObject &o, const TGridOptions &options)
{
    // With bodyOnly on, objects of other bands become neither cells nor, through pageLines, lines.
    if (options.bodyOnly && o.band != TPreparedBand::Body)
        return false;
    return carriedAsContent(o, options.pictures);
}

// A straight segment of a line or a rectangle's outline, lying along the grid's edges.
struct Segment {
    QPointF from, to; // from the top or left end
    TReportPen pen;
    // Exact comparison is enough, because addSegments gives a horizontal segment the same y at
    // both ends.
    bool horizontal() const { return from.y() == to.y(); }
};

// A rectangle's fill: the background of the cells it covers.
struct Fill {
    QRectF rect;
    QColor color;
};

bool squareRect(const TPreparedObject &o)
{
    constexpr double flat = 0.1;
    const QRectF r = o.rect.normalized();
    // Rounded rectangles, and those under 0.1 mm in either direction, give neither a fill nor an
    // outline.
    return o.kind == TPreparedKind::Rect && o.cornerRadius <= 0 && r.width() >= flat && r.height() >= flat;
}

void addSegments(const TPreparedObject &o, std::vector<Segment> &out, std::vector<Fill> &fills)
{
    // A gradient fill is flattened to one colour here.
    if (squareRect(o) && !o.style.fill.isEmpty())
        fills.push_back({o.rect.normalized(), flatFillColor(o.style.fill)});

    const QRectF r = o.rect.normalized();
    constexpr double flat = 0.1; // mm: thinner than this, a line is straight
    // Only lines flat in one direction become segments; a diagonal line, or one under 0.1 mm both
    // ways, is dropped.
    if (o.kind == TPreparedKind::Line) {
        if (r.height() < flat && r.width() >= flat)
            out.push_back({QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()), o.pen});
        else if (r.width() < flat && r.height() >= flat)
            out.push_back({QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()), o.pen});
    } else if (squareRect(o) && o.pen.color.isValid()) {
        // An outline is added only when the pen has a valid colour, as top, bottom, left and right
        // sides, each from its top or left end.
        out.push_back({r.topLeft(), r.topRight(), o.pen});
        out.push_back({r.bottomLeft(), r.bottomRight(), o.pen});
        out.push_back({r.topLeft(), r.bottomLeft(), o.pen});
        out.push_back({r.topRight(), r.bottomRight(), o.pen});
    }
}

QString cellText(const TPreparedObject &o)
{
    // A check box's cell holds "X" when checked and nothing otherwise.
    return o.kind == TPreparedKind::CheckBox ? checkBoxText(o) : o.text;
}

} // namespace

bool carriedAsContent(const TPreparedObject &o, bool pictures)
{
    // Lines, rectangles and every other kind never become cells; they reach the grid only through
    // addSegments. Text of zero width or height is left out.
    switch (o.kind) {
    case TPreparedKind::Text:
    case TPreparedKind::CheckBox:
        return o.rect.width() > 0 && o.rect.height() > 0;
    case TPreparedKind::Picture:
    case TPreparedKind::Drawing:
        return pictures && o.rect.width() > 0 && o.rect.height() > 0;
    default:
        return false;
    }
}

namespace {

// What a page carries besides its cells: lines along the grid's edges and rectangles' fills.
struct PageLines {
    std::vector<Segment> segments;
    std::vector<Fill> fills;
};

std::vector<PageLines> pageLines(const TPreparedReport &report, const TGridOptions &options)
{
    std::vector<PageLines> lines(report.pages.size());
    for (size_t p = 0; p < report.pages.size(); ++p)
        for (const auto &o : report.pages[p].objects)
            if (!onGrid(o, options) && (!options.bodyOnly || o.band == TPreparedBand::Body))
                addSegments(o, lines[p].segments, lines[p].fills);
    return lines;
}

// The columns over the whole report: the edges of the objects on the grid, and of the lines
// and filled rectangles too, so that they fall on cell sides.
std::vector<double> columnEdgesOf(const TPreparedReport &report, const TGridOptions &options,
                                  const std::vector<PageLines> &lines)
{
    // One set of edges for every page, so column k has the same x on every page; lines and fills
    // add their ends so that they fall on cell sides.
    std::vector<double> xs;
    for (const TPreparedPage &page : report.pages)
        for (const auto &o : page.objects)
            if (onGrid(o, options)) {
                xs.push_back(snap(o.rect.left()));
                xs.push_back(snap(o.rect.right()));
            }
    for (const PageLines &page : lines) {
        for (const Segment &line : page.segments) {
            xs.push_back(snap(line.from.x()));
            xs.push_back(snap(line.to.x()));
        }
        for (const Fill &fill : page.fills) {
            xs.push_back(snap(fill.rect.left()));
            xs.push_back(snap(fill.rect.right()));
        }
    }
    // With the 1 mm tolerance, an object 0.5 mm off its neighbour's edge shares that column.
    return mergedEdges(std::move(xs), kColumnTolerance);
}

// A page's rows: their edges (mm from the paper's top), and where each row went in the grid
// (-1: left out as empty).
struct PageRows {
    // Row edges merged at 0.5 mm; count is one less than their number, but at least 1 when the
    // page has a single edge.
    std::vector<double> edges;
    int count = 0;
    std::vector<int> index;

    // The rows a rectangle covers: first and past the last.
    std::pair<int, int> spanOf(const QRectF &r) const
    {
        // The start is clamped into the rows, and the end is at least one past the start and at
        // most count. With edges 0, 5, 10, a rect from 4.9 to 10 covers row 1 only; on a page of
        // one edge every rect gets row 0.
        const int r0 = std::min(nearestEdge(edges, snap(r.top())), count - 1);
        return {r0, std::max(r0 + 1, std::min(nearestEdge(edges, snap(r.bottom())), count))};
    }
};

// The cells of a page's objects (in reading order), on its rows and the report's columns.
// An object whose first cell is taken adds its text to that cell; one that runs into taken
// cells keeps to the free ones. rowUsed: the rows a cell lies in.
std::vector<TGridCell> placeCells(const std::vector<const TPreparedObject *> &placed, const PageRows &rows,
                                  const std::vector<double> &columnEdges, std::vector<bool> &rowUsed)
{
    // buildReportGrid skips pages when there are no columns, so columns is at least 1 here.
    const int columns = static_cast<int>(columnEdges.size()) - 1;
    // occupied[r * columns + c]: the index of the cell there, or -1.
    std::vector<TGridCell> cells;
    // A flat row-major map: cell (r, c) is occupied[r * columns + c].
    std::vector<int> occupied(static_cast<size_t>(rows.count) * columns, -1);
    for (const TPreparedObject *o : placed) {
        const auto [r0, r1] = rows.spanOf(o->rect);
        const int c0 = std::min(nearestEdge(columnEdges, snap(o->rect.left())), columns - 1);
        int c1 = std::max(c0 + 1, std::min(nearestEdge(columnEdges, snap(o->rect.right())), columns));
        // The first object to claim a cell keeps it. A later object whose top-left cell is taken
        // adds only its non-empty text, on a new line, and gets no cell of its own.
        if (const int taken = occupied[r0 * columns + c0]; taken >= 0) {
            const QString text = cellText(*o);
            if (!text.isEmpty())
                cells[taken].text += (cells[taken].text.isEmpty() ? "" : "\n") + text;
            continue;
        }
        // Keep to the free cells to the right, then below.
        for (int c = c0 + 1; c < c1; ++c)
            if (occupied[r0 * columns + c] >= 0) {
                // Columns end at the first taken cell of the top row: an object over columns 2 to
                // 5 with column 4 taken keeps columns 2 and 3.
                c1 = c;
                break;
            }
        // Rows are then cut at the first row where any kept column is taken; the break leaves only
        // the inner loop, but rEnd = r also ends the outer one.
        int rEnd = r1;
        for (int r = r0 + 1; r < rEnd; ++r)
            for (int c = c0; c < c1; ++c)
                if (occupied[r * columns + c] >= 0) {
                    rEnd = r;
                    break;
                }
        const int index = static_cast<int>(cells.size());
        // rowSpan and columnSpan are counted in page rows here; addRowsAndCells converts them to
        // grid rows.
        cells.push_back({o, r0, c0, rEnd - r0, c1 - c0, cellText(*o)});
        for (int r = r0; r < rEnd; ++r) {
            // Every row a cell touches counts as used, so it is kept even with emptyLines off.
            rowUsed[r] = true;
            for (int c = c0; c < c1; ++c)
                occupied[r * columns + c] = index;
        }
    }
    return cells;
}

// The page's rows into the grid (empty ones dropped when asked), then its cells on them, a
// merged cell counting the rows kept under it.
// `first`: the page's first object, whose place a page of one row edge takes.
void addRowsAndCells(TReportGrid &grid, int page, PageRows &rows, const std::vector<bool> &rowUsed,
                     std::vector<TGridCell> cells, const TPreparedObject *first, bool emptyLines)
{
    // rows.index maps each page row to its grid row, or to -1 for a dropped row.
    rows.index.assign(rows.count, -1);
    const int firstRow = static_cast<int>(grid.rows.size());
    for (int r = 0; r < rows.count; ++r) {
        if (!rowUsed[r] && !emptyLines)
            continue;
        rows.index[r] = static_cast<int>(grid.rows.size());
        // A page with a single row edge has no height between edges, so its one row takes the
        // first object's top and height. first is set in that case, because buildReportGrid skips
        // pages that have fewer than two edges and no objects.
        const double top = rows.edges.size() > 1 ? rows.edges[r] : snap(first->rect.top());
        const double height = rows.edges.size() > 1 ? rows.edges[r + 1] - rows.edges[r] : first->rect.height();
        // The fourth field is !rowUsed[r]; the cell loop below fills firstCell and cellCount.
        grid.rows.push_back({page, top, height, !rowUsed[r], 0, 0});
    }
    // Sorted row by row so that each grid row's cells sit together in grid.cells, starting at
    // firstCell and cellCount long.
    std::sort(cells.begin(), cells.end(), [](const TGridCell &a, const TGridCell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    for (auto &cell : cells) {
        // A cell's first row is never dropped, since placeCells marked it used, so row is not -1.
        const int row = rows.index[cell.row];
        int span = 0;
        // The span counts only kept rows: a cell over page rows 3 to 5 with row 4 dropped spans 2
        // grid rows.
        for (int r = cell.row; r < cell.row + cell.rowSpan; ++r)
            span += rows.index[r] >= 0 ? 1 : 0;
        cell.row = row;
        cell.rowSpan = std::max(span, 1);
        TGridRow &gridRow = grid.rows[row];
        if (gridRow.cellCount == 0)
            gridRow.firstCell = static_cast<int>(grid.cells.size());
        ++gridRow.cellCount;
        grid.cells.push_back(std::move(cell));
    }
    if (static_cast<int>(grid.rows.size()) == firstRow)
        grid.pageFirstRow.back() = firstRow;
}

// Fills under the cells, later rectangles over earlier ones.
void addFills(TReportGrid &grid, const std::vector<Fill> &fills, const PageRows &rows)
{
    // Fills are applied in page order, so in shared cells a later rectangle's colour overwrites an
    // earlier one's; dropped rows get no entry.
    for (const Fill &fill : fills) {
        const auto [r0, r1] = rows.spanOf(fill.rect);
        // Each side goes to its nearest column edge, and the end column is exclusive.
        const int c0 = nearestEdge(grid.columnEdges, snap(fill.rect.left()));
        const int c1 = nearestEdge(grid.columnEdges, snap(fill.rect.right()));
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1 && rows.index[r] >= 0; ++c)
                grid.borders.fill[{rows.index[r], c}] = fill.color;
    }
}

// Lines on the edges: sides of the cells beside them: the top of the row below, or the bottom
// of the one above. Where the rows on both sides were left out, the next row kept below takes
// it (else the one above): the rows closed up, the line still lies between the same texts.
void addLines(TReportGrid &grid, const std::vector<Segment> &segments, const PageRows &rows)
{
    for (const Segment &line : segments) {
        if (line.horizontal()) {
            const int e = nearestEdge(rows.edges, snap(line.from.y()));
            const int c0 = nearestEdge(grid.columnEdges, snap(line.from.x()));
            const int c1 = nearestEdge(grid.columnEdges, snap(line.to.x()));
            // Edge e lies between page row e-1 above and row e below; e equals count for the
            // page's bottom edge.
            int below = e, above = e - 1;
            // Both neighbours are searched for kept rows only when the row above is missing or
            // dropped. The line goes to the next kept row below, else to the nearest kept row
            // above: with rows 0 to 2 and rows 1 and 2 dropped, a line at edge 2 ends on the
            // bottom of row 0.
            if (above < 0 || rows.index[above] < 0) {
                while (below < rows.count && rows.index[below] < 0)
                    ++below;
                while (above >= 0 && rows.index[above] < 0)
                    --above;
            }
            for (int c = c0; c < c1; ++c) {
                if (below < rows.count && rows.index[below] >= 0)
                    grid.borders.top[{rows.index[below], c}] = line.pen;
                else if (above >= 0)
                    grid.borders.bottom[{rows.index[above], c}] = line.pen;
            }
        } else {
            // A vertical line is the left side of column k; k equal to the column count is the
            // right side of the last column, which slotFrame reads as c1 + 1.
            const int k = nearestEdge(grid.columnEdges, snap(line.from.x()));
            const int r0 = nearestEdge(rows.edges, snap(line.from.y()));
            // The line covers the rows from its top edge to its bottom edge, clamped to the page's
            // rows.
            const int r1 = std::min(nearestEdge(rows.edges, snap(line.to.y())), rows.count);
            for (int r = r0; r < r1; ++r)
                if (rows.index[r] >= 0)
                    grid.borders.left[{rows.index[r], k}] = line.pen;
        }
    }
}

} // namespace

TReportGrid buildReportGrid(const TPreparedReport &report, const TGridOptions &options)
{
    TReportGrid grid;
    grid.pagesHeld = report.pages.holdReadBack();
    const std::vector<PageLines> lines = pageLines(report, options);
    // Columns are fixed before any page is laid out, because every page shares them.
    grid.columnEdges = columnEdgesOf(report, options, lines);
    const int columns = grid.columnCount();

    for (int p = 0; p < report.PageCount(); ++p) {
        const PageLines &page = lines[size_t(p)];
        std::vector<const TPreparedObject *> placed;
        std::vector<double> ys;
        for (const auto &o : report.pages[p].objects)
            if (onGrid(o, options)) {
                placed.push_back(&o);
                ys.push_back(snap(o.rect.top()));
                ys.push_back(snap(o.rect.bottom()));
            }
        // Pushed for every page, even an empty one, so pageFirstRow is indexed by page number.
        grid.pageFirstRow.push_back(static_cast<int>(grid.rows.size()));
        // A report without columns, or a page with nothing on it, gives the page no rows.
        if (columns < 1 || (placed.empty() && page.segments.empty() && page.fills.empty()))
            continue;
        for (const Segment &line : page.segments) {
            ys.push_back(snap(line.from.y()));
            ys.push_back(snap(line.to.y()));
        }
        for (const Fill &fill : page.fills) {
            ys.push_back(snap(fill.rect.top()));
            ys.push_back(snap(fill.rect.bottom()));
        }
        PageRows rows;
        rows.edges = mergedEdges(std::move(ys), kRowTolerance);
        // A page of lines alone, all on one edge, has no row to carry them.
        if (placed.empty() && rows.edges.size() < 2)
            continue;
        // A page keeps one row even when all its edges merged into one.
        rows.count = std::max(1, static_cast<int>(rows.edges.size()) - 1);
        // Reading order: by snapped top, then by left; ties keep page order. This order decides
        // which object keeps a shared cell.
        std::stable_sort(placed.begin(), placed.end(), [](const TPreparedObject *a, const TPreparedObject *b) {
            const double at = snap(a->rect.top()), bt = snap(b->rect.top());
            return at != bt ? at < bt : a->rect.left() < b->rect.left();
        });

        std::vector<bool> rowUsed(rows.count, false);
        std::vector<TGridCell> cells = placeCells(placed, rows, grid.columnEdges, rowUsed);
        // A filled rectangle's rows are not empty: the fill shows in them.
        for (const Fill &fill : page.fills) {
            // Only fills count here; a row crossed by a line alone can still be dropped with
            // emptyLines off.
            const auto [r0, r1] = rows.spanOf(fill.rect);
            for (int r = r0; r < r1; ++r)
                rowUsed[r] = true;
        }
        addRowsAndCells(grid, p, rows, rowUsed, std::move(cells), placed.empty() ? nullptr : placed.front(),
                        options.emptyLines);
        // Fills and lines come after the rows, so rows.index tells where each page row went.
        addFills(grid, page.fills, rows);
        addLines(grid, page.segments, rows);
    }
    return grid;
}

TCellType cellType(const TPreparedObject &object)
{
    // Only text objects with a non-null value and no text format can be typed cells.
    if (object.kind != TPreparedKind::Text || object.value.isNull() || object.format.kind == TFormatKind::Text)
        return TCellType::Text;
    // NaN and infinities get no number cell and stay text.
    if (isReportNumber(object.value))
        return std::isfinite(object.value.toDouble()) ? TCellType::Number : TCellType::Text;
    switch (object.value.typeId()) {
    case QMetaType::QDate:
        return object.value.toDate().isValid() ? TCellType::Date : TCellType::Text;
    case QMetaType::QDateTime:
        return object.value.toDateTime().isValid() ? TCellType::DateTime : TCellType::Text;
    default:
        return TCellType::Text;
    }
}

double spreadsheetDateSerial(const QVariant &value)
{
    // Day 0 is 30 December 1899, and the time adds a fraction of a day: 1 January 1900 gives 2,
    // and noon on 1 January 2000 gives 36526.5. Date and time are used as the value holds them.
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    if (value.typeId() == QMetaType::QDate)
        return static_cast<double>(value.toDate().toJulianDay() - epoch);
    const QDateTime dt = value.toDateTime();
    const QTime t = dt.time();
    return static_cast<double>(dt.date().toJulianDay() - epoch) + t.msecsSinceStartOfDay() / 86400000.0;
}

std::vector<TDatePart> datePatternParts(const QString &pattern)
{
    std::vector<TDatePart> parts;
    const auto literal = [&parts](const QString &text) {
        if (!parts.empty() && parts.back().kind == TDatePart::Literal)
            parts.back().text += text;
        else
            parts.push_back({TDatePart::Literal, false, text});
    };
    // Reads the pattern run by run: "dd.MM.yyyy" gives Day with its flag set, literal ".", Month
    // with its flag set, literal "." and Year with its flag set.
    for (int i = 0; i < static_cast<int>(pattern.size());) {
        const QChar ch = pattern[i];
        // Quoted text is a literal; two quotes in a row give one quote, and a quote never closed
        // takes the rest of the pattern.
        if (ch == '\'') {
            const auto end = static_cast<int>(pattern.indexOf('\'', i + 1));
            const int stop = end < 0 ? static_cast<int>(pattern.size()) : end;
            literal(stop == i + 1 ? QStringLiteral("'") : pattern.mid(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        int n = 1;
        while (i + n < pattern.size() && pattern[i + n] == ch)
            ++n;
        switch (ch.unicode()) {
        case 'd':
            parts.push_back({TDatePart::Day, n >= 2, {}});
            break;
        case 'M':
            // M and MM are numbers, three or more M's are names; the flag is set for MM and for
            // four or more M's, not for M or MMM.
            parts.push_back({n >= 3 ? TDatePart::MonthName : TDatePart::Month, n >= 2 && n != 3, {}});
            break;
        case 'y':
            // yy leaves the flag off; yyy and longer runs set it.
            parts.push_back({TDatePart::Year, n >= 3, {}});
            break;
        case 'h':
        // h and H both give Hour.
        case 'H':
            parts.push_back({TDatePart::Hour, n >= 2, {}});
            break;
        case 'm':
            parts.push_back({TDatePart::Minute, n >= 2, {}});
            break;
        case 's':
            parts.push_back({TDatePart::Second, n >= 2, {}});
            break;
        case 'A':
        case 'a':
            // AP (either letter in either case) is one AmPm part exactly two characters long; an a
            // or A not followed by p or P is literal text.
            if (i + 1 < pattern.size() && (pattern[i + 1] == 'P' || pattern[i + 1] == 'p')) {
                parts.push_back({TDatePart::AmPm, false, {}});
                n = 2;
                break;
            }
            literal(pattern.mid(i, n));
            break;
        default:
            // Other characters are literal, merged with a literal just before them.
            literal(pattern.mid(i, n));
        }
        i += n;
    }
    return parts;
}

QString datePatternOf(const TPreparedObject &object)
{
    if (object.format.kind == TFormatKind::DateTime && !object.format.pattern.isEmpty())
        return object.format.pattern;
    // A value without its own pattern shows as "dd.MM.yyyy hh:mm" for a date-time and as
    // "dd.MM.yyyy" otherwise.
    return cellType(object) == TCellType::DateTime ? QStringLiteral("dd.MM.yyyy hh:mm") : QStringLiteral("dd.MM.yyyy");
}

int decimalsOf(const TPreparedObject &object)
{
    return object.format.decimals;
}

QString checkBoxText(const TPreparedObject &object)
{
    return object.checked ? QStringLiteral("X") : QString();
}

std::pair<int, int> pageRows(const TReportGrid &grid, int page)
{
    const int first = grid.pageFirstRow[page];
    // A page's rows run from its first row to the next page's first row, or to the end of
    // grid.rows for the last page; an empty page gives first == end.
    const int end = page + 1 < static_cast<int>(grid.pageFirstRow.size()) ? grid.pageFirstRow[page + 1]
                                                                          : static_cast<int>(grid.rows.size());
    return {first, std::max(first, end)};
}

std::vector<std::vector<TGridSlot>> pageSlots(const TReportGrid &grid, int page)
{
    const auto [first, end] = pageRows(grid, page);
    const int columns = grid.columnCount();
    const int rows = end - first;
    // cover holds the cell over each page row and column; a cell spanning rows marks the rows
    // below it too, cut at the page's end.
    std::vector<const TGridCell *> cover(static_cast<size_t>(rows) * columns, nullptr);
    for (int r = first; r < end; ++r)
        for (int i = grid.rows[r].firstCell; i < grid.rows[r].firstCell + grid.rows[r].cellCount; ++i) {
            const TGridCell &cell = grid.cells[i];
            for (int rr = cell.row; rr < std::min(cell.row + cell.rowSpan, end); ++rr)
                for (int c = cell.column; c < cell.column + cell.columnSpan; ++c)
                    cover[(rr - first) * columns + c] = &cell;
        }
    std::vector<std::vector<TGridSlot>> rowSlots(rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns;) {
            const TGridCell *cell = cover[r * columns + c];
            if (cell) {
                // The last field is true when the cell began in an earlier row, so this slot
                // continues a merged cell.
                rowSlots[r].push_back({c, cell->columnSpan, cell, cell->row != first + r});
                c += cell->columnSpan;
                continue;
            }
            // A gap ends where the lines along it change or a line crosses it.
            const int row = first + r;
            const auto sides = [&grid, row](int column) {
                const auto fill = grid.borders.fill.find({row, column});
                return std::tuple{grid.borders.top.count({row, column}) > 0,
                                  grid.borders.bottom.count({row, column}) > 0,
                                  fill == grid.borders.fill.end() ? QRgb(0) : fill->second.rgba()};
            };
            // Neighbouring uncovered columns join one gap while they have the same top and bottom
            // lines and fill; a left line at the next column ends the gap. With columns 3 to 6
            // empty and a line on the left of column 5, the gaps are 3 to 4 and 5 to 6.
            int span = 1;
            while (c + span < columns && !cover[r * columns + c + span] && sides(c + span) == sides(c) &&
                   !grid.borders.left.count({row, c + span}))
                ++span;
            rowSlots[r].push_back({c, span, nullptr, false});
            c += span;
        }
    }
    return rowSlots;
}

QColor flatFillColor(const TReportFill &fill)
{
    if (!fill.isGradient())
        return fill.color;
    const QColor &a = fill.color, &b = fill.gradientEnd;
    // A gradient becomes the opaque average of its two colours: red and blue give (127, 0, 127).
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

QByteArray objectPng(const TPreparedObject &object, double dotsPerMm)
{
    const QImage image = objectImage(object, dotsPerMm);
    QByteArray png;
    // Empty when objectImage gives a null image.
    if (image.isNull())
        return png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QColor slotFill(const TReportGrid &grid, int row, const TGridSlot &slot)
{
    // The object's own fill wins over a rectangle's fill under it; otherwise the fill is looked up
    // at the cell's first row (or the gap's row) and the slot's first column.
    if (slot.cell && !slot.cell->object->style.fill.isEmpty())
        return flatFillColor(slot.cell->object->style.fill);
    const auto it = grid.borders.fill.find({slot.cell ? slot.cell->row : row, slot.column});
    return it == grid.borders.fill.end() ? QColor() : it->second;
}

TReportFrame slotFrame(const TReportGrid &grid, int row, const TGridSlot &slot)
{
    // Sides the object draws itself keep their pen; set fills only sides still invisible, so the
    // first pen found wins.
    TReportFrame frame = slot.cell ? slot.cell->object->style.frame : TReportFrame{};
    const int r0 = slot.cell ? slot.cell->row : row;
    const int r1 = slot.cell ? slot.cell->row + slot.cell->rowSpan - 1 : row;
    const int c0 = slot.column, c1 = slot.column + slot.columnSpan - 1;
    // Also false for out-of-range rows, so r0 - 1 before the first row or r1 + 1 after the last
    // yields nothing, and a line never passes between pages.
    const auto samePage = [&grid](int a, int b) {
        return a >= 0 && b >= 0 && a < static_cast<int>(grid.rows.size()) && b < static_cast<int>(grid.rows.size()) &&
               grid.rows[a].page == grid.rows[b].page;
    };
    const auto pen = [](const std::map<std::pair<int, int>, TReportPen> &map, int a, int b) -> const TReportPen * {
        const auto it = map.find({a, b});
        return it == map.end() ? nullptr : &it->second;
    };
    const auto set = [](TFrameSide &side, const TReportPen *p) {
        if (!side.visible && p) {
            side.visible = true;
            side.pen = *p;
        }
    };
    // Columns are visited left to right: the top comes from this row's top pens, then from the
    // bottom pens of the row above, and the bottom likewise, so the leftmost column with a line
    // decides.
    for (int c = c0; c <= c1; ++c) {
        set(frame.top, pen(grid.borders.top, r0, c));
        if (samePage(r0 - 1, r0))
            set(frame.top, pen(grid.borders.bottom, r0 - 1, c));
        set(frame.bottom, pen(grid.borders.bottom, r1, c));
        if (samePage(r1, r1 + 1))
            set(frame.bottom, pen(grid.borders.top, r1 + 1, c));
    }
    // The left and right sides come from the left pens at c0 and at c1 + 1, with the topmost row
    // that has one deciding.
    for (int r = r0; r <= r1; ++r) {
        set(frame.left, pen(grid.borders.left, r, c0));
        set(frame.right, pen(grid.borders.left, r, c1 + 1));
    }
    return frame;
}
