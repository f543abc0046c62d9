/*
 * Builds the objects a report layout takes from a whole dataset: cross tables, charts and fixed
 * texts. layOutCrossTab reads every row once, gathering distinct row and column keys in Keys and
 * running aggregates in Cell. It then derives the totals, formats every value, sizes the headers
 * and columns, cuts the columns into slices that fit the width and records the seams where a page
 * may break. drawChart aggregates per category, or takes a point per row, and paints a pie, bar or
 * line chart into a QPicture. layOutFixedText wraps a text to its rectangle and leaves
 * cutReportLines to drop the lines that do not fit; fieldOf is the field lookup the dataset
 * builders share.
 */
#include "ReportObjects.h"

#include "EReportError.h"
#include "ReportFormat.h"
#include "ReportLayout.h"
#include "TDbDataSet.h"

#include <QFontMetricsF>
#include <QMap>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Resolves a field name to its column index, throwing EReportError with the object's name, the
// field and the dataset name when FieldIndex reports it missing (negative).
int fieldOf(const TReportObject &o, TDbDataSet &ds, const QString &field, const QString &dataSet)
{
    const int index = ds.FieldIndex(field);
    if (index < 0)
        throw EReportError(
            QStringLiteral("%1: поле \"%2\" не найдено в наборе данных \"%3\"").arg(o.name, field, dataSet));
    return index;
}

// Keys in first-seen order, or sorted (numbers as numbers, then texts).
struct Keys {
    // Distinct values in first-seen order; `index` maps each value's text to its position in
    // `values`.
    std::vector<QVariant> values;
    QHash<QString, int> index;

    // Values are matched by their toString text, so an integer 1 and a text "1" share one entry,
    // the first one kept. A null gets a reserved key of its own, so it does not merge with an
    // empty text.
    int add(const QVariant &v)
    {
        const QString key = v.isNull() ? QStringLiteral("\x1e") : v.toString();
        if (auto it = index.constFind(key); it != index.constEnd())
            return it.value();
        values.push_back(v);
        return index[key] = int(values.size()) - 1;
    }
    std::vector<int> order(bool sorted) const
    {
        // Returns a permutation of indexes into `values`. stable_sort keeps equal keys in
        // first-seen order; two numbers compare numerically (9 before 10, where texts would give
        // "10" before "9"), two dates by date, and any other pair by formatted text.
        std::vector<int> o(values.size());
        for (int i = 0; i < int(o.size()); ++i)
            o[i] = i;
        if (sorted)
            std::stable_sort(o.begin(), o.end(), [this](int a, int b) {
                const QVariant &x = values[a], &y = values[b];
                if (isReportNumber(x) && isReportNumber(y))
                    return x.toDouble() < y.toDouble();
                if (x.typeId() == QMetaType::QDate && y.typeId() == QMetaType::QDate)
                    return x.toDate() < y.toDate();
                return reportValueTextOf(x) < reportValueTextOf(y);
            });
        return o;
    }
    // Text in the default display format, used both for sorting and for the header and label
    // texts.
    static QString reportValueTextOf(const QVariant &v) { return formatReportValue(v, TDisplayFormat()); }
};

// Running aggregate of one group's values; `min` and `max` mean something only once `count` is
// above zero.
struct Cell {
    double sum = 0;
    int count = 0;
    double min = 0, max = 0;
    bool integral = true; // every value an integer: the sum, least and greatest are integers too

    void add(double v, bool integer)
    {
        // The first value (count still zero) sets min and max outright, so their zero defaults
        // never take part.
        min = count ? std::min(min, v) : v;
        max = count ? std::max(max, v) : v;
        sum += v;
        ++count;
        integral = integral && integer;
    }
    void add(const Cell &c)
    {
        // An empty cell is skipped, so its zero min and max cannot widen the range of the cell it
        // is merged into.
        if (!c.count)
            return;
        min = count ? std::min(min, c.min) : c.min;
        max = count ? std::max(max, c.max) : c.max;
        sum += c.sum;
        count += c.count;
        integral = integral && c.integral;
    }
};

bool isIntegerValue(const QVariant &v)
{
    // A report number whose type is neither Double nor Float counts as an integer.
    return isReportNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

TPreparedObject cellObject(const TReportObject &o, double x, double y, double w, double h, const QString &text,
                           const QVariant &value, bool header)
{
    TPreparedObject c;
    c.kind = TPreparedKind::Text;
    c.rect = QRectF(x, y, w, h);
    c.style = o.style;
    // Every cell is framed on all four sides with the object's left frame pen when that side is
    // visible, else a default pen.
    c.style.frame.setAll(true, o.style.frame.left.visible ? o.style.frame.left.pen : TReportPen());
    c.style.wordWrap = false;
    c.style.font.bold = header || o.style.font.bold;
    // Headers print bold and centred, values right-aligned, both on one line with no wrapping.
    c.style.alignment = (header ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter;
    c.text = text;
    c.lines = QStringList{text};
    c.value = value;
    c.format = o.format;
    return c;
}

// A text wider than its cell prints in a smaller font, down to half its size (4 points at
// least); a number or date that does not fit even so shows '#' marks in its place (its value
// kept, so a spreadsheet still has it), never some of its digits. A plain text is cut.
void fitIntoCell(TPreparedObject &c)
{
    // The width left inside the padding on both sides.
    const double room = c.rect.width() - 2 * kTextPadding;
    if (c.text.isEmpty() || reportTextWidth(c.text, c.style.font) <= room)
        return;
    const double least = std::max(4.0, c.style.font.size / 2);
    TReportFont font = c.style.font;
    // First guess: scale the size by room over width, rounded down to a half point. Example: size
    // 10, width 25, room 20 gives 10*20/25 = 8. The loop below then steps down by half points
    // while the text is still too wide; here least = max(4, 5) = 5.
    font.size = std::floor(font.size * room / reportTextWidth(c.text, font) * 2) / 2; // in half points
    while (font.size >= least && reportTextWidth(c.text, font) > room)
        font.size -= 0.5;
    if (font.size >= least) {
        c.style.font = font;
        return;
    }
    // The text is too wide even at the least size, and the font stays at its first size.
    const int type = c.value.typeId();
    if (isReportNumber(c.value) || type == QMetaType::QDate || type == QMetaType::QDateTime ||
        type == QMetaType::QTime) {
        // Starts with one '#', even if that one does not fit, and adds more while another still
        // fits the room.
        QString mark(QStringLiteral("#"));
        while (reportTextWidth(mark + '#', c.style.font) <= room)
            mark += '#';
        c.text = mark;
        c.lines = QStringList{mark};
    } else {
        // Any other text keeps its letters and is marked clipped.
        c.clipped = true;
    }
}

} // namespace

double averageToScale(double sum, int count, int scale)
{
    // Worked in whole units of the last decimal, so that a half is exact.
    const double unit = std::pow(10.0, scale);
    // Example: scale 2, sum 10.05, count 2 gives units 1005. mean = (2*1005 + 2) / 4 = 503, so
    // 5.03: the exact 5.025 rounded half up.
    const double units = std::round(sum * unit);
    // Past 2^53 a double cannot hold every whole number, so the plain quotient is returned. The
    // caller passes a count above zero.
    if (std::fabs(units) >= 9007199254740992.0) // 2^53: no longer whole units
        return sum / count;
    const qint64 whole = qint64(units);
    const qint64 magnitude = whole < 0 ? -whole : whole;
    // Integer rounding on the magnitude, with the sign put back afterwards, so halves round away
    // from zero for negative sums too.
    const qint64 mean = (2 * magnitude + count) / (2 * qint64(count));
    return double(whole < 0 ? -mean : mean) / unit;
}

TPreparedObject layOutFixedText(const TReportObject &o, const QString &text)
{
    TPreparedObject p;
    p.kind = TPreparedKind::Text;
    p.rect = QRectF(QPointF(0, 0), o.rect.size());
    p.style = o.style;
    p.format = o.format;
    p.text = text;
    // A text turned by 90 or 270 degrees runs along the rectangle's height, so it wraps to that
    // instead.
    const bool turned = o.style.rotation == 90 || o.style.rotation == 270;
    const double across = (turned ? o.rect.height() : o.rect.width()) - 2 * kTextPadding;
    p.lineHeight = reportLineHeight(o.style.font);
    p.lines = text.isEmpty() ? QStringList() : wrapReportText(text, o.style.font, across, o.style.wordWrap);
    // Wrapping ignores the height; the lines that overflow are dropped here.
    cutReportLines(p);
    return p;
}

void cutReportLines(TPreparedObject &p)
{
    // Only a text with lines and a positive line height can be cut.
    if (p.kind != TPreparedKind::Text || p.lines.isEmpty() || p.lineHeight <= 0)
        return;
    const bool turned = p.style.rotation == 90 || p.style.rotation == 270;
    const double room = (turned ? p.rect.width() : p.rect.height()) - 2 * kTextPadding;
    // The 0.25 lets a last line that is three-quarters inside count as fitting. Example: line
    // height 4 and room 11 gives floor(2.75 + 0.25) = 3 lines, where room 9 gives floor(2.5) = 2.
    const int fit = std::max(0, int(std::floor(room / p.lineHeight + 0.25)));
    if (p.lines.size() > fit) {
        // Keeps at least one line, even when none fits.
        p.lines = p.lines.mid(0, std::max(fit, 1));
        p.clipped = true;
    }
}

TCrossTabLayout layOutCrossTab(const TReportObject &o, TDbDataSet &ds, double width)
{
    const TCrossTab &x = o.crossTab;
    const int rowField = fieldOf(o, ds, x.rowField, x.dataSet);
    const int columnField = fieldOf(o, ds, x.columnField, x.dataSet);
    const bool counting = x.aggregate == TAggregate::Count;
    // A count with no value field counts rows: each row then takes the value 1.
    const int valueField = counting && x.valueField.isEmpty() ? -1 : fieldOf(o, ds, x.valueField, x.dataSet);
    const int fieldScale = valueField >= 0 ? ds.Fields(valueField).Info().scale : 0;
    // The decimals the values keep (NUMERIC, DECIMAL); -1: as many as they need.
    const int scale = counting ? -1 : fieldScale < 0 ? -fieldScale : -1;
    // A mean prints with the decimals of the values it averages, unless the cell's format
    // names its own.
    const bool ownDecimals = o.format.kind == TFormatKind::Number && o.format.decimals >= 0;
    const bool roundMeans = scale > 0 && !ownDecimals;
    Keys rows, columns;
    // Keyed by (row key index, column key index); a pair is created by the first row that meets
    // it, even when that row's value is null.
    QMap<std::pair<int, int>, Cell> cells;
    for (int r = 0; r < ds.RowCount(); ++r) {
        const int row = rows.add(ds.Value(r, rowField));
        const int column = columns.add(ds.Value(r, columnField));
        Cell &cell = cells[{row, column}];
        const QVariant v = valueField >= 0 ? ds.Value(r, valueField) : QVariant(1);
        // Null values are left out. Such a pair still exists, and with count zero it prints empty
        // (for Count: 0).
        if (!v.isNull())
            cell.add(counting ? 1.0 : v.toDouble(), counting || isIntegerValue(v));
    }
    // Integers print as integers, as an expression's SUM of the same field does.
    const auto number = [](const Cell &c, double v) -> QVariant {
        return c.integral ? QVariant(qint64(std::llround(v))) : QVariant(v);
    };
    const auto valueOf = [&](const Cell &c) -> QVariant {
        // Count returns the number of values even when it is zero; the other aggregates return an
        // empty QVariant for an empty cell.
        if (counting)
            return qint64(c.count);
        if (!c.count)
            return {};
        switch (x.aggregate) {
        case TAggregate::Avg:
            return roundMeans ? averageToScale(c.sum, c.count, scale) : c.sum / c.count;
        case TAggregate::Min:
            return number(c, c.min);
        case TAggregate::Max:
            return number(c, c.max);
        default:
            return number(c, c.sum);
        }
    };
    const std::vector<int> rowOrder = rows.order(x.sorted), columnOrder = columns.order(x.sorted);

    // The totals of each row, of each column and of all.
    const int columnCount = int(columns.values.size());
    // columnTotals has one more slot, at index columnCount, for the grand total.
    std::vector<Cell> rowTotals(rows.values.size()), columnTotals(std::size_t(columnCount) + 1);
    for (auto it = cells.constBegin(); it != cells.constEnd(); ++it) {
        // Each cell is merged into its row's total, its column's total and the grand total;
        // merging carries min, max and integral across too.
        rowTotals[std::size_t(it.key().first)].add(it.value());
        columnTotals[std::size_t(it.key().second)].add(it.value());
        columnTotals[std::size_t(columnCount)].add(it.value());
    }
    // The value of row r (-1: the totals row) in column c (columnCount: the totals column);
    // a row and a column that never meet print nothing.
    const auto valueAt = [&](int r, int c) -> QVariant {
        // Row -1 is the totals row: it reads the column totals, and the grand total in the totals
        // column.
        if (r < 0)
            return valueOf(columnTotals[std::size_t(c)]);
        if (c == columnCount)
            return valueOf(rowTotals[std::size_t(r)]);
        const auto it = cells.constFind({r, c});
        return it == cells.constEnd() ? QVariant() : valueOf(it.value());
    };

    // The columns across, the totals column last; the rows down, the totals row last.
    std::vector<int> across(columnOrder);
    if (x.totals)
        across.push_back(columnCount);
    std::vector<int> down(rowOrder);
    if (x.totals)
        down.push_back(-1);

    // Every text first, so that sizes left to the table fit them.
    struct Printed {
        QVariant value;
        QString text;
        int decimals = -1;
    };
    // body[i][j] holds the value and text of `down[i]` by `across[j]`. Formatting happens once
    // here and serves both the width measurement and the cells.
    std::vector<std::vector<Printed>> body(down.size(), std::vector<Printed>(across.size()));
    for (std::size_t i = 0; i < down.size(); ++i)
        for (std::size_t j = 0; j < across.size(); ++j) {
            Printed &p = body[i][j];
            p.value = valueAt(down[i], across[j]);
            // formatReportValue also reports the decimals it used, which an Auto-format cell
            // adopts below.
            p.text = formatReportValue(p.value, o.format, scale, &p.decimals);
        }
    const auto columnHeaderText = [&](int c) {
        return c == columnCount ? x.totalsColumnCaption : Keys::reportValueTextOf(columns.values[std::size_t(c)]);
    };
    const auto rowHeaderText = [&](int r) {
        return r < 0 ? x.totalsRowCaption : Keys::reportValueTextOf(rows.values[std::size_t(r)]);
    };
    TReportFont headFont = o.style.font, cellFont = o.style.font;
    headFont.bold = true;
    // A fitted size leaves the text its padding and a little air on either side.
    const double air = 2 * kTextPadding + 1;
    const auto widest = [](double w, const QString &text, const TReportFont &font) {
        return text.isEmpty() ? w : std::max(w, reportTextWidth(text, font));
    };
    double head = x.rowHeaderWidth;
    // With no fixed row header width, it fits the widest of the corner caption and the row headers
    // plus air, never below kCrossTabRowHeaderWidth.
    if (head <= 0) {
        double w = widest(0, x.cornerCaption, headFont);
        for (int r : down)
            w = widest(w, rowHeaderText(r), headFont);
        head = std::max(kCrossTabRowHeaderWidth, w + air);
        if (width > 0) // room for a column beside them
            head = std::min(head, std::max(kCrossTabRowHeaderWidth, width / 2));
    }
    std::vector<double> columnWidth(across.size(), x.cellWidth);
    // With no fixed cell width, each column fits its header and its widest value text plus air,
    // capped to the width left beside the row headers.
    if (x.cellWidth <= 0)
        for (std::size_t j = 0; j < across.size(); ++j) {
            double w = widest(0, columnHeaderText(across[j]), headFont);
            for (std::size_t i = 0; i < down.size(); ++i)
                w = widest(w, body[i][j].text, cellFont);
            columnWidth[j] = std::max(kCrossTabCellWidth, w + air);
            if (width > 0)
                columnWidth[j] = std::min(columnWidth[j], std::max(kCrossTabCellWidth, width - head));
        }
    // With no fixed cell height, the height fits the taller of the bold and plain line heights
    // plus padding, never below kCrossTabCellHeight.
    const double h =
        x.cellHeight > 0
            ? x.cellHeight
            : std::max(kCrossTabCellHeight,
                       std::max(reportLineHeight(headFont), reportLineHeight(cellFont)) + 2 * kTextPadding);

    const auto valueCell = [&](double cx, double cy, double w, const Printed &p) {
        TPreparedObject cell = cellObject(o, cx, cy, w, h, p.text, p.value, false);
        // An Auto format takes the decimals the value was formatted with, so a spreadsheet export
        // matches the printed text.
        if (o.format.kind == TFormatKind::Auto && isReportNumber(p.value))
            cell.format.decimals = p.decimals;
        fitIntoCell(cell);
        return cell;
    };
    const auto headerCell = [&](double cx, double cy, double w, const QString &text, const QVariant &value) {
        TPreparedObject cell = cellObject(o, cx, cy, w, h, text, value, true);
        fitIntoCell(cell);
        return cell;
    };

    TCrossTabLayout out;
    out.headerHeight = h;
    double y = 0;
    // `first == 0` runs the loop once even with no columns, so the corner and row headers are
    // still laid out.
    for (std::size_t first = 0; first < across.size() || first == 0;) {
        // As many columns to a slice as fit the width, at least one.
        std::size_t last = first;
        double right = head;
        // Takes columns while they fit; the first column of a slice is always taken, and a width
        // of 0 or less takes them all. The 1e-6 absorbs rounding in the sums.
        while (last < across.size() && (last == first || width <= 0 || right + columnWidth[last] <= width + 1e-6))
            right += columnWidth[last++];
        // The slice's index, the position its headers take in out.headers.
        const int slice = int(out.headers.size());
        std::vector<TPreparedObject> header{headerCell(0, 0, head, x.cornerCaption, {})};
        double cx = head;
        for (std::size_t j = first; j < last; cx += columnWidth[j], ++j) {
            const int c = across[j];
            header.push_back(headerCell(cx, 0, columnWidth[j], columnHeaderText(c),
                                        c == columnCount ? QVariant() : columns.values[std::size_t(c)]));
        }
        // Each header is copied, moved to the slice's y and put into `objects`; the untranslated
        // set stays in `headers` at (0, 0) for repeating on a new page.
        for (TPreparedObject p : header) {
            p.rect.translate(0, y);
            out.objects.push_back(std::move(p));
        }
        out.headers.push_back(std::move(header));
        y += h;
        for (std::size_t i = 0; i < down.size(); ++i) {
            const int r = down[i];
            auto rowHeader = headerCell(0, y, head, rowHeaderText(r), r < 0 ? QVariant() : rows.values[std::size_t(r)]);
            // Row headers use the bold header look but are aligned left.
            rowHeader.style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
            out.objects.push_back(rowHeader);
            cx = head;
            for (std::size_t j = first; j < last; cx += columnWidth[j], ++j)
                out.objects.push_back(valueCell(cx, y, columnWidth[j], body[i][j]));
            y += h;
            // A seam below each row, repeating this slice's headers if the page breaks there.
            out.seams.push_back({y, slice});
        }
        if (last >= across.size())
            break;
        // The next slice below, after a gap; a page may break before or after the gap.
        if (!out.seams.empty())
            out.seams.back() = {y, -1, h};
        y += h;
        out.seams.push_back({y, -1});
        first = last;
    }
    // Below the last row the table ends: no seam there.
    if (!out.seams.empty() && out.seams.back().header >= 0)
        out.seams.pop_back();
    out.height = y;
    return out;
}

QPicture drawChart(const TReportObject &o, TDbDataSet &ds)
{
    const TChart &c = o.chart;
    const int categoryField = fieldOf(o, ds, c.categoryField, c.dataSet);
    const bool counting = c.aggregate == TAggregate::Count;
    const int valueField = counting && c.valueField.isEmpty() ? -1 : fieldOf(o, ds, c.valueField, c.dataSet);
    std::vector<QString> labels;
    std::vector<double> values;
    // With no aggregate the value field is always resolved, since `counting` is false.
    if (!c.aggregate) {
        // A point per row.
        for (int r = 0; r < ds.RowCount(); ++r) {
            labels.push_back(formatReportValue(ds.Value(r, categoryField), TDisplayFormat()));
            values.push_back(ds.Value(r, valueField).toDouble());
        }
    } else {
        // A point per category, in the order the categories first appear.
        Keys categories;
        std::vector<Cell> cells;
        for (int r = 0; r < ds.RowCount(); ++r) {
            const int at = categories.add(ds.Value(r, categoryField));
            // A new category's index equals cells.size(), so the cells grow in step with the
            // categories.
            if (std::size_t(at) == cells.size())
                cells.emplace_back();
            const QVariant v = valueField >= 0 ? ds.Value(r, valueField) : QVariant(1);
            if (!v.isNull())
                cells[std::size_t(at)].add(v.toDouble(), false);
        }
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Cell &cell = cells[i];
            labels.push_back(Keys::reportValueTextOf(categories.values[i]));
            switch (*c.aggregate) {
            case TAggregate::Count:
                values.push_back(cell.count);
                break;
            case TAggregate::Avg:
                // A category with no non-null values plots as 0 for Avg, Min and Max.
                values.push_back(cell.count ? cell.sum / cell.count : 0);
                break;
            case TAggregate::Min:
                values.push_back(cell.count ? cell.min : 0);
                break;
            case TAggregate::Max:
                values.push_back(cell.count ? cell.max : 0);
                break;
            default:
                values.push_back(cell.sum);
                break;
            }
        }
    }
    // The picture is drawn in dots, k to a millimetre.
    const double k = kDrawingDotsPerMm;
    const QRectF all(0, 0, o.rect.width() * k, o.rect.height() * k);
    QPicture picture;
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = reportQFont(o.style.font);
    // Points to millimetres (25.4/72) to dots, at least 1 pixel. Example: 10 pt is about 3.53 mm.
    font.setPixelSize(std::max(1, int(std::lround(o.style.font.size * 25.4 / 72 * k))));
    p.setFont(font);
    const double lineH = o.style.font.size * 25.4 / 72 * k * 1.3;
    // A margin of 1 mm on every side.
    QRectF area = all.adjusted(k, k, -k, -k);
    if (!c.title.isEmpty()) {
        p.setPen(o.style.font.color);
        p.drawText(QRectF(area.left(), area.top(), area.width(), lineH), Qt::AlignCenter, c.title);
        area.setTop(area.top() + lineH);
    }
    const auto colorAt = [&](std::size_t i) {
        // Bars and lines use the single chart color. Pie slices turn the hue by 47 degrees each,
        // with saturation at least 80 and value at least 150, so slices stay apart and light.
        if (c.type != TChartType::Pie)
            return c.color;
        QColor col = c.color;
        return QColor::fromHsv((col.hsvHue() + int(i) * 47) % 360, std::max(80, col.hsvSaturation()),
                               std::max(150, col.value()));
    };
    // With no values only the title, if any, is drawn.
    if (values.empty()) {
        p.end();
        return picture;
    }
    if (c.type == TChartType::Pie) {
        double total = 0;
        // Negative values count as zero in a pie.
        for (double v : values)
            total += std::max(0.0, v);
        QRectF legend;
        if (c.legend) {
            // The legend takes the right 40% of the area, and the pie keeps the rest less 1 mm.
            legend = QRectF(area.right() - area.width() * 0.4, area.top(), area.width() * 0.4, area.height());
            area.setRight(legend.left() - k);
        }
        const double d = std::min(area.width(), area.height());
        const QRectF pie(area.center().x() - d / 2, area.center().y() - d / 2, d, d);
        // Qt angles are in sixteenths of a degree: the first slice starts at the top (90 degrees),
        // and negative spans go clockwise.
        double angle = 90 * 16;
        p.setPen(QPen(Qt::white, 0.2 * k));
        for (std::size_t i = 0; i < values.size(); ++i) {
            // A total of zero gives every slice a zero span.
            const double span = total > 0 ? -std::max(0.0, values[i]) / total * 360 * 16 : 0;
            p.setBrush(colorAt(i));
            p.drawPie(pie, int(std::lround(angle)), int(std::lround(span)));
            angle += span;
        }
        if (c.legend) {
            for (std::size_t i = 0; i < labels.size(); ++i) {
                const double y = legend.top() + double(i) * lineH;
                // Legend entries stop at the first one that would overflow the area's bottom.
                if (y + lineH > legend.bottom())
                    break;
                p.fillRect(QRectF(legend.left(), y + lineH * 0.2, lineH * 0.6, lineH * 0.6), colorAt(i));
                p.setPen(o.style.font.color);
                p.drawText(QRectF(legend.left() + lineH, y, legend.width() - lineH, lineH),
                           Qt::AlignLeft | Qt::AlignVCenter, labels[i]);
            }
        }
        p.end();
        return picture;
    }
    // Bars and lines: a value axis from zero (or the least negative value) to the greatest.
    const double top = std::max(0.0, *std::max_element(values.begin(), values.end()));
    const double bottom = std::min(0.0, *std::min_element(values.begin(), values.end()));
    // All values zero would give a zero range; 1 keeps yOf from dividing by zero.
    const double range = top - bottom > 0 ? top - bottom : 1;
    // The value axis is as wide as its widest label.
    const QFontMetricsF metrics(font);
    QStringList axisLabels;
    double axisWidth = 0;
    for (double v : {bottom, top}) {
        axisLabels << formatReportNumber(v, -1, QString(QChar(0x00A0)), QStringLiteral(","));
        axisWidth = std::max(axisWidth, metrics.horizontalAdvance(axisLabels.back()));
    }
    // The axis is at least 11 mm wide and at most half the area.
    axisWidth = std::min(std::max(axisWidth, 11 * k), area.width() / 2);
    // The category labels under their bars: each on one line when it fits its bar's place,
    // else wrapped at spaces into two; when some still do not fit, each on one line and only
    // those that have room (centred under their bars, inside the chart) are written.
    const double step = (area.width() - axisWidth - k) / double(values.size());
    const double room = step - k;
    std::vector<QStringList> labelLines(labels.size());
    bool wrapped = true;
    int lineCount = 1;
    // Stops at the first label that does not fit; the fallback below then redoes them all.
    for (std::size_t i = 0; i < labels.size() && wrapped; ++i) {
        QStringList lines;
        // Greedy wrap at spaces. A word wider than the room still gets its own line, which then
        // fails the check below.
        for (const QString &word : labels[i].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString joined = lines.isEmpty() ? word : lines.back() + QLatin1Char(' ') + word;
            if (!lines.isEmpty() && metrics.horizontalAdvance(joined) <= room)
                lines.back() = joined;
            else
                lines << word;
        }
        for (const QString &line : lines)
            wrapped = wrapped && metrics.horizontalAdvance(line) <= room;
        wrapped = wrapped && lines.size() <= 2;
        labelLines[i] = lines;
        lineCount = std::max(lineCount, int(lines.size()));
    }
    // The fallback elides each label to the whole area's width; overlapping labels are skipped
    // when drawn.
    if (!wrapped) {
        lineCount = 1;
        for (std::size_t i = 0; i < labels.size(); ++i)
            labelLines[i] = QStringList{metrics.elidedText(labels[i], Qt::ElideRight, area.width() - 2 * k)};
    }
    // Half a line of space above the plot and enough below it for the label lines, plus half a
    // line.
    const QRectF plot(area.left() + axisWidth + k, area.top() + lineH / 2, area.width() - axisWidth - k,
                      area.height() - (0.5 + lineCount) * lineH);
    // Maps a value to y: `bottom` to the plot's bottom edge, `top` to its top edge.
    const auto yOf = [&](double v) { return plot.bottom() - (v - bottom) / range * plot.height(); };
    p.setPen(QPen(Qt::black, 0.2 * k));
    p.drawLine(QPointF(plot.left(), plot.top()), QPointF(plot.left(), plot.bottom()));
    // The horizontal axis is drawn at zero, so negative bars hang below it.
    p.drawLine(QPointF(plot.left(), yOf(0)), QPointF(plot.right(), yOf(0)));
    p.setPen(o.style.font.color);
    for (int i = 0; i < 2; ++i)
        p.drawText(QRectF(area.left(), yOf(i == 0 ? bottom : top) - lineH / 2, axisWidth, lineH),
                   Qt::AlignRight | Qt::AlignVCenter, axisLabels[i]);
    double labelsEnd = -1e300; // the right edge of the last label written
    QPolygonF line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double x = plot.left() + step * double(i);
        if (c.type == TChartType::Bar) {
            // A bar is 70% of its step, centred, running from the zero line to the value in either
            // direction.
            const QRectF bar(x + step * 0.15, std::min(yOf(values[i]), yOf(0)), step * 0.7,
                             std::abs(yOf(values[i]) - yOf(0)));
            p.fillRect(bar, c.color);
        } else {
            line << QPointF(x + step / 2, yOf(values[i]));
        }
        double width = 0;
        for (const QString &text : labelLines[i])
            width = std::max(width, metrics.horizontalAdvance(text));
        // The label block is centred under the bar, one line height per line.
        const QRectF box(x + step / 2 - width / 2, plot.bottom(), width, lineH * double(labelLines[i].size()));
        // Right of the value axis (its lowest label stands beside the first labels' line).
        if (box.left() < labelsEnd + k || box.left() < plot.left() || box.right() > area.right())
            continue;
        labelsEnd = box.right();
        p.setPen(o.style.font.color);
        for (qsizetype n = 0; n < labelLines[i].size(); ++n)
            p.drawText(QRectF(box.left() - k, box.top() + lineH * double(n), width + 2 * k, lineH),
                       Qt::AlignHCenter | Qt::AlignTop, labelLines[i][n]);
    }
    if (c.type == TChartType::Line) {
        // The line chart is drawn after the loop, as a polyline with a dot of 0.8 mm radius at
        // each point.
        p.setPen(QPen(c.color, 0.5 * k));
        p.drawPolyline(line);
        p.setBrush(c.color);
        for (const QPointF &pt : line)
            p.drawEllipse(pt, 0.8 * k, 0.8 * k);
    }
    p.end();
    return picture;
}
