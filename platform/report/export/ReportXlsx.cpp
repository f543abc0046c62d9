#include "EReportError.h"
#include "ReportExport.h"
#include "ReportLayout.h"

#include <QFile>
#include <QMap>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// Edges closer than this (mm) fall into one row or column.
double snap(double mm)
{
    return std::round(mm * 2) / 2;
}

struct Cell {
    QString text;
    QVariant value;
    const TReportStyle *style = nullptr;
};

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

class XlsxWriter {
public:
    explicit XlsxWriter(const QString &fileName) : fileName_(fileName)
    {
        lxw_workbook_options options{};
        // Strings go inline into the sheet, and rows are written in order, so memory stays
        // flat however long the report.
        options.constant_memory = LXW_TRUE;
        const QByteArray name = QFile::encodeName(fileName);
        book_ = workbook_new_opt(name.constData(), &options);
        if (!book_)
            throw EReportError(QString("Cannot create %1").arg(fileName));
        sheet_ = workbook_add_worksheet(book_, nullptr);
    }

    ~XlsxWriter()
    {
        if (book_)
            workbook_close(book_);
    }

    void write(const TPreparedReport &report)
    {
        std::set<double> lefts;
        for (const auto &page : report.pages)
            for (const auto &item : page.objects)
                lefts.insert(snap(item.rect.left()));
        const std::vector<double> columns(lefts.begin(), lefts.end());

        std::vector<lxw_row_t> breaks;
        lxw_row_t row = 0;
        for (const auto &page : report.pages) {
            if (&page != &report.pages.front())
                breaks.push_back(row);
            std::map<double, std::map<int, Cell>> rows;
            for (const auto &item : page.objects) {
                const int col = static_cast<int>(
                    std::lower_bound(columns.begin(), columns.end(), snap(item.rect.left())) - columns.begin());
                Cell &cell = rows[snap(item.rect.top())][col];
                cell.text = cell.text.isEmpty() ? item.text : cell.text + '\n' + item.text;
                cell.value = cell.style ? QVariant() : item.value;
                cell.style = &item.style;
                widths_[col] = std::max(widths_[col], item.rect.width());
            }
            for (const auto &[top, cells] : rows) {
                for (const auto &[col, cell] : cells)
                    writeCell(row, static_cast<lxw_col_t>(col), cell);
                ++row;
            }
        }
        for (const auto &[col, width] : widths_.asKeyValueRange())
            worksheet_set_column(sheet_, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col), width / 2.0,
                                 nullptr);
        if (!breaks.empty()) {
            breaks.push_back(0);
            worksheet_set_h_pagebreaks(sheet_, breaks.data());
        }
        const lxw_error error = workbook_close(book_);
        book_ = nullptr;
        if (error != LXW_NO_ERROR)
            throw EReportError(QString("Cannot write %1: %2").arg(fileName_, lxw_strerror(error)));
    }

private:
    void writeCell(lxw_row_t row, lxw_col_t col, const Cell &cell)
    {
        lxw_format *format = formatOf(*cell.style);
        if (isNumber(cell.value))
            worksheet_write_number(sheet_, row, col, cell.value.toDouble(), format);
        else if (!cell.text.isEmpty())
            worksheet_write_string(sheet_, row, col, cell.text.toUtf8().constData(), format);
        else if (format)
            worksheet_write_blank(sheet_, row, col, format);
    }

    lxw_format *formatOf(const TReportStyle &s)
    {
        const QString key = QString("%1|%2|%3|%4|%5|%6")
                                .arg(s.font.family)
                                .arg(s.font.size)
                                .arg(s.font.bold)
                                .arg(s.font.italic)
                                .arg(int(s.alignment))
                                .arg(s.frame.any());
        if (auto it = formats_.find(key); it != formats_.end())
            return it.value();
        lxw_format *f = workbook_add_format(book_);
        const QByteArray family = s.font.family.toUtf8();
        format_set_font_name(f, family.constData());
        format_set_font_size(f, s.font.size);
        if (s.font.bold)
            format_set_bold(f);
        if (s.font.italic)
            format_set_italic(f);
        if (s.frame.any())
            format_set_border(f, LXW_BORDER_THIN);
        format_set_align(f, (s.alignment & Qt::AlignHCenter) ? LXW_ALIGN_CENTER
                            : (s.alignment & Qt::AlignRight) ? LXW_ALIGN_RIGHT
                                                             : LXW_ALIGN_LEFT);
        format_set_align(f, (s.alignment & Qt::AlignTop)      ? LXW_ALIGN_VERTICAL_TOP
                            : (s.alignment & Qt::AlignBottom) ? LXW_ALIGN_VERTICAL_BOTTOM
                                                              : LXW_ALIGN_VERTICAL_CENTER);
        format_set_text_wrap(f);
        formats_.insert(key, f);
        return f;
    }

    QString fileName_;
    lxw_workbook *book_ = nullptr;
    lxw_worksheet *sheet_ = nullptr;
    QMap<QString, lxw_format *> formats_;
    QMap<int, double> widths_;
};

} // namespace

void exportReportXlsx(const TPreparedReport &report, const QString &fileName)
{
    XlsxWriter(fileName).write(report);
}
