/*
 * Exports a prepared report to a single-worksheet .xlsx workbook through libxlsxwriter, and
 * afterwards replaces its PNG pictures with enhanced metafiles through libzip. TXlsExport::Write
 * creates an XlsxWriter, which lays the report out as a grid and sets up the printed page and
 * column widths. It then writes each page's rows cell by cell, using formats cached by style, and
 * floats pictures over their anchor cells before closing the book. When pictures were placed, the
 * finished package on disk is reopened, and each PNG part whose bytes match one of ours becomes an
 * .emf part. Strings and image bytes handed to the library live in deques owned by the writer,
 * because the library reads them as late as the close.
 */
#include "EReportError.h"
#include "ReportEmf.h"
#include "ReportExport.h"
#include "ReportGrid.h"
#include "ReportPainter.h"

#include <QBuffer>
#include <QFile>
#include <QHash>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

namespace {

// Converts millimetres to pixels at 96 per inch; e.g. a 10 mm column gives 37.8, which lround
// makes 38 px.
constexpr double kPixelsPerMm = 96.0 / 25.4;
// Converts millimetres to points for row heights; e.g. a 5 mm row gives 14.17 pt.
constexpr double kPointsPerMm = 72.0 / 25.4;
// Excel keeps at most this many manual page breaks on a sheet.
constexpr size_t kMaxPageBreaks = 1023;

// Packs the colour as 0xRRGGBB and drops alpha; e.g. QColor(255, 128, 0) gives 0xFF8000.
lxw_color_t rgb(const QColor &c)
{
    return static_cast<lxw_color_t>((c.red() << 16) | (c.green() << 8) | c.blue());
}

uint8_t borderStyle(const TFrameSide &side)
{
    // Pen widths below 0.4 count as thin, widths from 0.4 count as medium, and widths from 0.8
    // count as thick; only solid lines use all three steps.
    const bool wide = side.pen.width >= 0.4, thick = side.pen.width >= 0.8;
    // Dashed styles only choose between normal and medium, while dotted and double lines ignore
    // the width altogether.
    switch (side.pen.style) {
    case TLineStyle::Dash:
        return wide ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_DASHED;
    case TLineStyle::Dot:
        return LXW_BORDER_DOTTED;
    case TLineStyle::DashDot:
        return wide ? LXW_BORDER_MEDIUM_DASH_DOT : LXW_BORDER_DASH_DOT;
    case TLineStyle::DashDotDot:
        return wide ? LXW_BORDER_MEDIUM_DASH_DOT_DOT : LXW_BORDER_DASH_DOT_DOT;
    case TLineStyle::Double:
        return LXW_BORDER_DOUBLE;
    case TLineStyle::Solid:
        break;
    }
    // Solid lines end up here; e.g. width 0.5 gives a medium border and width 1.0 a thick one.
    return thick ? LXW_BORDER_THICK : wide ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN;
}

// A spreadsheet's number format code for a number printed with so many decimals.
QString numberFormatCode(const TPreparedObject &o)
{
    // A negative count gives ten optional decimals with thousands grouping, or an empty code,
    // which callers treat as no number format. Otherwise 2 decimals with thousands gives
    // "#,##0.00", and 0 decimals without thousands gives "0".
    const int decimals = decimalsOf(o);
    if (decimals < 0)
        return o.format.thousands ? QStringLiteral("#,##0.##########") : QString();
    QString code = o.format.thousands ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        code += '.' + QString(decimals, '0');
    return code;
}

QString dateFormatCode(const TPreparedObject &o)
{
    // Month and minute both map to "m"/"mm". In spreadsheet format codes these letters read as
    // minutes when they follow an hour or precede a second.
    QString code;
    for (const TDatePart &part : datePatternParts(datePatternOf(o))) {
        switch (part.kind) {
        case TDatePart::Day:
            code += part.longForm ? "dd" : "d";
            break;
        case TDatePart::Month:
            code += part.longForm ? "mm" : "m";
            break;
        case TDatePart::MonthName:
            code += part.longForm ? "mmmm" : "mmm";
            break;
        case TDatePart::Year:
            code += part.longForm ? "yyyy" : "yy";
            break;
        case TDatePart::Hour:
            code += part.longForm ? "hh" : "h";
            break;
        case TDatePart::Minute:
            code += part.longForm ? "mm" : "m";
            break;
        case TDatePart::Second:
            code += part.longForm ? "ss" : "s";
            break;
        case TDatePart::AmPm:
            code += "AM/PM";
            break;
        case TDatePart::Literal:
            for (const QChar ch : part.text)
                code += ch.isLetterOrNumber() || ch == '"' ? QString("\\") + ch : QString(ch);
            break;
        }
    }
    return code;
}

// Reads a whole archive entry into memory. A failed stat, an unknown size, a failed open or a
// short read all give an empty array.
QByteArray readEntry(zip_t *archive, zip_uint64_t index)
{
    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return {};
    zip_file_t *file = zip_fopen_index(archive, index, 0);
    if (!file)
        return {};
    QByteArray data(qsizetype(stat.size), '\0');
    const zip_int64_t read = zip_fread(file, data.data(), stat.size);
    zip_fclose(file);
    return read == zip_int64_t(stat.size) ? data : QByteArray();
}

// The book's pictures as enhanced metafiles. The library writing the book takes raster
// formats only, so the pictures go in as PNG and are swapped afterwards: each PNG part
// that is one of ours (`metafiles`: PNG bytes to their metafile) becomes an .emf part, the
// drawings' relationships point at it, and the package's content types know the extension.
void swapPicturesForMetafiles(const QString &fileName, const std::map<QByteArray, QByteArray> &metafiles)
{
    const QByteArray name = QFile::encodeName(fileName);
    int error = 0;
    zip_t *archive = zip_open(name.constData(), 0, &error);
    // Every failure goes through here: the archive is discarded without writing its pending
    // changes, and an exception is thrown, so this lambda never returns.
    const auto fail = [&](const QString &why) {
        if (archive)
            zip_discard(archive);
        throw EReportError(QString("Не удалось записать %1: %2").arg(fileName, why));
    };
    if (!archive)
        fail(QStringLiteral("zip %1").arg(error));
    // A deque is used because push_back does not move existing elements, so the pointers handed to
    // zip_source_buffer stay valid until zip_close reads them.
    std::deque<QByteArray> keep; // what the archive reads from when it is closed
    // A negative index adds a new entry named `entry`; otherwise the entry at that index is
    // replaced. When the add or replace fails, the source still belongs to us and is freed before
    // failing.
    const auto put = [&](zip_int64_t index, const QByteArray &entry, QByteArray data) {
        keep.push_back(std::move(data));
        zip_source_t *source = zip_source_buffer(archive, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        if (!source)
            fail(QString::fromUtf8(zip_strerror(archive)));
        const bool done = index < 0 ? zip_file_add(archive, entry.constData(), source, ZIP_FL_ENC_UTF_8) >= 0
                                    : zip_file_replace(archive, zip_uint64_t(index), source, 0) == 0;
        if (!done) {
            zip_source_free(source);
            fail(QString::fromUtf8(zip_strerror(archive)));
        }
    };

    QList<QByteArray> swapped; // "imageN.png" names of the parts now metafiles
    // The count is taken before anything is added, so the new .emf entries are not visited by
    // either loop.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QByteArray entry = zip_get_name(archive, zip_uint64_t(i), 0);
        if (!entry.startsWith("xl/media/") || !entry.endsWith(".png"))
            continue;
        // Pictures are matched by their whole PNG content. A PNG that is not in the map, or whose
        // metafile is empty, stays as it is.
        const auto it = metafiles.find(readEntry(archive, zip_uint64_t(i)));
        if (it == metafiles.end() || it->second.isEmpty())
            continue;
        // E.g. "xl/media/image1.png" becomes "xl/media/image1.emf".
        const QByteArray emfName = entry.left(entry.size() - 4) + ".emf";
        put(-1, emfName, it->second);
        // A deleted entry keeps its index but has no name any more, which is why the second loop
        // checks for a null name.
        if (zip_delete(archive, zip_uint64_t(i)) != 0)
            fail(QString::fromUtf8(zip_strerror(archive)));
        swapped << entry.mid(int(qstrlen("xl/media/")));
    }
    if (!swapped.isEmpty()) {
        for (zip_int64_t i = 0; i < count; ++i) {
            const char *entryName = zip_get_name(archive, zip_uint64_t(i), 0);
            if (!entryName)
                continue;
            const QByteArray entry = entryName;
            if (entry.startsWith("xl/drawings/_rels/") && entry.endsWith(".rels")) {
                QByteArray rels = readEntry(archive, zip_uint64_t(i));
                for (const QByteArray &png : swapped)
                    rels.replace("/media/" + png + '"', "/media/" + png.left(png.size() - 4) + ".emf\"");
                put(i, entry, rels);
            } else if (entry == "[Content_Types].xml") {
                QByteArray types = readEntry(archive, zip_uint64_t(i));
                // The emf declaration is inserted before the first Default element. A content
                // types part with no Default element is treated as a failure.
                const qsizetype at = types.indexOf("<Default ");
                if (at < 0)
                    fail(QStringLiteral("[Content_Types].xml"));
                // The declaration is skipped when the extension is already declared, so it is
                // never duplicated.
                if (!types.contains("Extension=\"emf\""))
                    types.insert(at, "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>");
                put(i, entry, types);
            }
        }
    }
    // The buffered sources are read and the archive is rewritten only at this point.
    if (zip_close(archive) != 0)
        fail(QString::fromUtf8(zip_strerror(archive)));
}

// Writes one report into one worksheet and is meant for a single write call. The destructor closes
// the book only when write did not get that far, e.g. when it threw first.
class XlsxWriter {
public:
    // filter_ is a reference, so the filter must outlive the writer.
    XlsxWriter(const TXlsExport &filter, const QString &fileName) : filter_(filter), fileName_(fileName)
    {
        lxw_workbook_options options{};
        // Fast export: rows go to the file as they are written; merged cells are then left out.
        options.constant_memory = filter.FastExport ? LXW_TRUE : LXW_FALSE;
        const QByteArray name = QFile::encodeName(fileName);
        book_ = workbook_new_opt(name.constData(), &options);
        if (!book_)
            throw EReportError(QString("Не удалось создать %1").arg(fileName));
        sheet_ = workbook_add_worksheet(book_, "Отчёт");
    }

    ~XlsxWriter()
    {
        if (book_)
            workbook_close(book_);
    }

    // Page setup and column widths come first, then the rows in increasing order. In
    // constant-memory mode libxlsxwriter needs rows written in that order.
    void write(const TPreparedReport &report, TExportTicker &ticker)
    {
        const TReportGrid grid = buildReportGrid(report, {filter_.EmptyLines, false});
        setUpPage(report, grid);
        for (int c = 0; c < grid.columnCount(); ++c)
            worksheet_set_column_pixels(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                        static_cast<uint32_t>(std::lround(grid.columnWidth(c) * kPixelsPerMm)),
                                        nullptr);
        std::vector<lxw_row_t> breaks;
        for (int p = 0; p < report.PageCount(); ++p) {
            ticker.page(p);
            const auto [first, end] = pageRows(grid, p);
            // Each page after the first gets a break before its first row, but only when it has
            // rows and the option is on. At most 1023 breaks are kept.
            if (p > 0 && first < end && filter_.PageBreaks && breaks.size() < kMaxPageBreaks)
                breaks.push_back(static_cast<lxw_row_t>(first));
            const auto rowSlots = pageSlots(grid, p);
            for (int r = first; r < end; ++r) {
                worksheet_set_row(sheet_, static_cast<lxw_row_t>(r), grid.rows[r].height * kPointsPerMm, nullptr);
                // A spanning cell is written once, from the slot where it starts; its continued
                // slots are skipped. Empty slots are drawn as gaps only outside fast export.
                for (const TGridSlot &slot : rowSlots[r - first]) {
                    if (slot.cell && !slot.continued)
                        writeCell(*slot.cell, slotFrame(grid, r, slot), slotFill(grid, r, slot));
                    else if (!slot.cell && !filter_.FastExport)
                        writeGap(grid, r, slot);
                }
            }
        }
        // The final tick passes the page count, one past the last page index.
        ticker.page(report.PageCount());
        if (filter_.ExportPictures)
            placePictures(report, grid);
        if (!breaks.empty()) {
            // worksheet_set_h_pagebreaks expects a zero-terminated array.
            breaks.push_back(0);
            worksheet_set_h_pagebreaks(sheet_, breaks.data());
        }
        // The pointer is nulled so the destructor does not close the book a second time.
        const lxw_error error = workbook_close(book_);
        book_ = nullptr;
        if (error != LXW_NO_ERROR)
            throw EReportError(QString("Не удалось записать %1: %2").arg(fileName_, lxw_strerror(error)));
        // The swap edits the finished package on disk, so it must follow a successful close.
        if (!metafiles_.empty())
            swapPicturesForMetafiles(fileName_, metafiles_);
    }

private:
    void setUpPage(const TPreparedReport &report, const TReportGrid &grid)
    {
        const TReportPage &page = report.page;
        if (page.landscape())
            worksheet_set_landscape(sheet_);
        // The smaller and larger sides make the paper match independent of orientation, within 1
        // mm. Indices 9, 8 and 11 are the spreadsheet paper codes for A4, A3 and A5; other sizes
        // keep the default paper.
        const double w = std::min(page.width, page.height), h = std::max(page.width, page.height);
        if (std::abs(w - 210) < 1 && std::abs(h - 297) < 1)
            worksheet_set_paper(sheet_, 9);
        else if (std::abs(w - 297) < 1 && std::abs(h - 420) < 1)
            worksheet_set_paper(sheet_, 8);
        else if (std::abs(w - 148) < 1 && std::abs(h - 210) < 1)
            worksheet_set_paper(sheet_, 11);
        constexpr double inch = 25.4;
        // Column widths are counted in characters of the sheet's font, whose width each
        // program rounds its own way (LibreOffice's columns come out some 6 % wider than
        // Excel's): the side margins leave some room, the columns are centred between them,
        // where the report's margins put them, and the print is scaled down as far as a
        // page's columns need to stay on one sheet of paper.
        constexpr double slack = 5;
        // Each side margin loses 5 mm but never goes below zero; e.g. 20 mm becomes 15 mm, and 3
        // mm becomes 0.
        const double left = std::max(0.0, page.marginLeft - slack), right = std::max(0.0, page.marginRight - slack);
        // The library takes margins in inches; e.g. 15 mm gives 0.59.
        worksheet_set_margins(sheet_, left / inch, right / inch, page.marginTop / inch, page.marginBottom / inch);
        worksheet_center_horizontally(sheet_);
        const double width = grid.columnEdges.empty() ? 0 : grid.columnEdges.back() - grid.columnEdges.front();
        constexpr double widest = 1.07;
        if (width > 0) {
            const double room = page.width - left - right;
            // E.g. a page 210 mm wide with 15 mm side margins has room for 180 mm. A grid 190 mm
            // wide gives floor(100 * 180 / 203.3) = 88, so the print is scaled to 88 %. Results
            // are clamped to 10–100, and 100 leaves the default scale.
            const int scale = std::clamp(int(std::floor(100 * room / (width * widest))), 10, 100);
            if (scale < 100)
                worksheet_set_print_scale(sheet_, static_cast<uint16_t>(scale));
        }
    }

    // A gap with lines or a rectangle's fill on it: blank cells with those sides and that fill.
    void writeGap(const TReportGrid &grid, int row, const TGridSlot &slot)
    {
        // The default-constructed object supplies the default font and alignment for blank cells.
        static const TPreparedObject blank;
        // Each column is handled on its own, because its sides and fill can differ from those of
        // its neighbours.
        for (int c = slot.column; c < slot.column + slot.columnSpan; ++c) {
            const TGridSlot one{c, 1, nullptr, false};
            const TReportFrame frame = slotFrame(grid, row, one);
            const QColor fill = filter_.Background ? slotFill(grid, row, one) : QColor();
            // Columns with neither a visible side nor a fill are not written at all.
            if (frame.any() || fill.isValid())
                worksheet_write_blank(sheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(c),
                                      formatOf(blank, frame, fill, TCellType::Text));
        }
    }

    void writeCell(const TGridCell &cell, const TReportFrame &frame, const QColor &fill)
    {
        const TPreparedObject &o = *cell.object;
        const auto row = static_cast<lxw_row_t>(cell.row);
        const auto col = static_cast<lxw_col_t>(cell.column);
        // A cell is written as text when the AsText option is on, or when the grid's text differs
        // from the object's own text, so that a typed value never shows something other than the
        // report.
        const TCellType type = filter_.AsText || cell.text != o.text ? TCellType::Text : cellType(o);
        lxw_format *format = formatOf(o, frame, filter_.Background ? fill : QColor(), type);
        const bool merged = !filter_.FastExport && (cell.rowSpan > 1 || cell.columnSpan > 1);
        const QByteArray text = cell.text.toUtf8();
        // For numbers and dates the merge writes an empty string, and the typed value written next
        // into the same top-left cell replaces it.
        if (merged)
            worksheet_merge_range(sheet_, row, col, static_cast<lxw_row_t>(cell.row + cell.rowSpan - 1),
                                  static_cast<lxw_col_t>(cell.column + cell.columnSpan - 1),
                                  type == TCellType::Text ? text.constData() : "", format);
        switch (type) {
        case TCellType::Number:
            worksheet_write_number(sheet_, row, col, o.value.toDouble(), format);
            break;
        case TCellType::Date:
        case TCellType::DateTime:
            worksheet_write_number(sheet_, row, col, spreadsheetDateSerial(o.value), format);
            break;
        case TCellType::Text:
            // Merged text was already written by worksheet_merge_range.
            if (merged)
                break;
            // Empty text is written as a blank cell only when there is a format to show. In fast
            // mode without a number format nothing is written.
            if (!cell.text.isEmpty())
                worksheet_write_string(sheet_, row, col, text.constData(), format);
            else if (format)
                worksheet_write_blank(sheet_, row, col, format);
            break;
        }
    }

    // `fill`: the cell's background (an invalid colour: none).
    lxw_format *formatOf(const TPreparedObject &o, const TReportFrame &frame, const QColor &fill, TCellType type)
    {
        QString numberFormat;
        if (type == TCellType::Number)
            numberFormat = numberFormatCode(o);
        else if (type == TCellType::Date || type == TCellType::DateTime)
            numberFormat = dateFormatCode(o);
        // Fast export carries only number and date formats; fonts, borders and fills are dropped.
        // A null format leaves the cell with the default format.
        if (filter_.FastExport)
            return numberFormat.isEmpty() ? nullptr : plainFormat(numberFormat);

        const TReportStyle &s = o.style;
        // The key holds everything that shapes the format, so equal styles share one lxw_format
        // instead of adding a new one per cell.
        QString key = QString("%1|%2|%3%4%5|%6|%7|%8|%9|")
                          .arg(s.font.family)
                          .arg(s.font.size)
                          .arg(s.font.bold)
                          .arg(s.font.italic)
                          .arg(s.font.underline)
                          .arg(s.font.color.rgb())
                          .arg(int(s.alignment))
                          .arg(s.rotation)
                          .arg(numberFormat);
        for (const TFrameSide *side : {&frame.left, &frame.top, &frame.right, &frame.bottom})
            key += side->visible
                       ? QString("%1/%2/%3,").arg(int(side->pen.style)).arg(side->pen.width).arg(side->pen.color.rgb())
                       : QStringLiteral("-,");
        key += fill.isValid() ? QString::number(fill.rgb()) : QStringLiteral("-");
        if (auto it = formats_.find(key); it != formats_.end())
            return it.value();

        lxw_format *f = workbook_add_format(book_);
        // The deque keeps the font name's bytes in place while later formats are added.
        keep_.push_back(s.font.family.toUtf8());
        format_set_font_name(f, keep_.back().constData());
        // A size of zero or less falls back to 10 points.
        format_set_font_size(f, s.font.size > 0 ? s.font.size : 10);
        if (s.font.bold)
            format_set_bold(f);
        if (s.font.italic)
            format_set_italic(f);
        if (s.font.underline)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        // Black and invalid colours leave the default font colour.
        if (s.font.color.isValid() && s.font.color != Qt::black)
            format_set_font_color(f, rgb(s.font.color));
        const Qt::Alignment a = s.alignment;
        // Horizontal centre is checked first, then right, then justify; anything else is
        // left-aligned.
        format_set_align(f, (a & Qt::AlignHCenter)   ? LXW_ALIGN_CENTER
                            : (a & Qt::AlignRight)   ? LXW_ALIGN_RIGHT
                            : (a & Qt::AlignJustify) ? LXW_ALIGN_JUSTIFY
                                                     : LXW_ALIGN_LEFT);
        // Text is centred vertically unless top or bottom is set.
        format_set_align(f, (a & Qt::AlignTop)      ? LXW_ALIGN_VERTICAL_TOP
                            : (a & Qt::AlignBottom) ? LXW_ALIGN_VERTICAL_BOTTOM
                                                    : LXW_ALIGN_VERTICAL_CENTER);
        // A rotation of 270 maps to -90, because the library takes angles from -90 to 90. Other
        // angles give no rotation, and wrapping applies only to unrotated text.
        if (s.rotation == 90)
            format_set_rotation(f, 90);
        else if (s.rotation == 270)
            format_set_rotation(f, -90);
        else if (s.wordWrap)
            format_set_text_wrap(f);
        if (frame.left.visible) {
            format_set_left(f, borderStyle(frame.left));
            format_set_left_color(f, rgb(frame.left.pen.color));
        }
        if (frame.top.visible) {
            format_set_top(f, borderStyle(frame.top));
            format_set_top_color(f, rgb(frame.top.pen.color));
        }
        if (frame.right.visible) {
            format_set_right(f, borderStyle(frame.right));
            format_set_right_color(f, rgb(frame.right.pen.color));
        }
        if (frame.bottom.visible) {
            format_set_bottom(f, borderStyle(frame.bottom));
            format_set_bottom_color(f, rgb(frame.bottom.pen.color));
        }
        if (fill.isValid()) {
            // The background colour shows only with a solid pattern.
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, rgb(fill));
        }
        if (!numberFormat.isEmpty()) {
            keep_.push_back(numberFormat.toUtf8());
            format_set_num_format(f, keep_.back().constData());
        }
        formats_.insert(key, f);
        return f;
    }

    lxw_format *plainFormat(const QString &numberFormat)
    {
        // FastExport is fixed for the whole writer, so formats_ holds either these plain codes or
        // the full style keys, never both.
        if (auto it = formats_.find(numberFormat); it != formats_.end())
            return it.value();
        lxw_format *f = workbook_add_format(book_);
        keep_.push_back(numberFormat.toUtf8());
        format_set_num_format(f, keep_.back().constData());
        formats_.insert(numberFormat, f);
        return f;
    }

    // Pictures and drawings float over the cells at their place.
    void placePictures(const TPreparedReport &report, const TReportGrid &grid)
    {
        // Without columns there is nothing to anchor a picture to.
        if (grid.columnCount() < 1)
            return;
        for (int p = 0; p < report.PageCount(); ++p) {
            const int first = grid.pageFirstRow[p];
            // A page's rows run from its first row up to the next page's first row, or up to the
            // last grid row for the final page.
            const int end = p + 1 < report.PageCount() ? grid.pageFirstRow[p + 1] : static_cast<int>(grid.rows.size());
            if (first >= end)
                continue;
            for (const auto &o : report.pages[p].objects) {
                if (o.kind != TPreparedKind::Picture && o.kind != TPreparedKind::Drawing)
                    continue;
                int row = first;
                // The anchor is the last row on the page whose top is at or above the object's
                // top. E.g. with row tops 0, 8 and 16 mm and an object top of 10 mm, the anchor is
                // the row at 8 mm, and the y offset is 2 mm, which gives 7 px.
                while (row + 1 < end && grid.rows[row + 1].top <= o.rect.top())
                    ++row;
                int col = 0;
                while (col + 1 < grid.columnCount() && grid.columnEdges[col + 1] <= o.rect.left())
                    ++col;
                // The picture is rendered at twice the sheet's pixel density, so the scales below
                // come out near 0.5. E.g. 20 mm renders about 151 px wide, and 75.6 / 151 ≈ 0.5.
                const QImage image = objectImage(o, kPixelsPerMm * 2);
                if (image.isNull())
                    continue;
                // The PNG bytes go straight into a new deque element, which stays in place for the
                // library until the book is closed.
                QBuffer buffer(&images_.emplace_back());
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
                // emplace keeps an existing key, so pictures with identical PNG bytes share the
                // first metafile.
                metafiles_.emplace(images_.back(), emfOfImage(image, o.rect.size()));
                lxw_image_options options{};
                options.x_offset =
                    static_cast<int32_t>(std::max(0.0, (o.rect.left() - grid.columnEdges[col]) * kPixelsPerMm));
                options.y_offset =
                    static_cast<int32_t>(std::max(0.0, (o.rect.top() - grid.rows[row].top) * kPixelsPerMm));
                options.x_scale = o.rect.width() * kPixelsPerMm / image.width();
                options.y_scale = o.rect.height() * kPixelsPerMm / image.height();
                // The picture moves with its cells but is not resized with them.
                options.object_position = LXW_OBJECT_MOVE_DONT_SIZE;
                worksheet_insert_image_buffer_opt(sheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                                  reinterpret_cast<const unsigned char *>(images_.back().constData()),
                                                  static_cast<size_t>(images_.back().size()), &options);
            }
        }
    }

    const TXlsExport &filter_;
    QString fileName_;
    lxw_workbook *book_ = nullptr;
    lxw_worksheet *sheet_ = nullptr;
    // Maps a style key from formatOf, or a bare number format code from plainFormat, to its
    // format.
    QHash<QString, lxw_format *> formats_;
    std::deque<QByteArray> keep_;                // texts the formats point to, alive until the book is closed
    std::deque<QByteArray> images_;              // likewise the pictures
    std::map<QByteArray, QByteArray> metafiles_; // the pictures' PNG bytes to their metafiles
};

} // namespace

std::vector<TExportOption> TXlsExport::Options()
{
    // Each label binds one of the filter's flags, which the writer reads.
    return {TExportOption::of("Разрывы страниц", PageBreaks),
            TExportOption::of("Пустые строки", EmptyLines),
            TExportOption::of("Фон", Background),
            TExportOption::of("Рисунки", ExportPictures),
            TExportOption::of("Всё как текст", AsText),
            TExportOption::of("Быстрый экспорт", FastExport)};
}

void TXlsExport::Write(const TPreparedReport &report, const QStringList &files, TExportTicker &ticker)
{
    // Only the first file name is used, so the list must not be empty. The temporary writer lives
    // just for this call.
    XlsxWriter(*this, files.first()).write(report, ticker);
}
