// How a report flows over pages: cross tables wider and taller than a page, totals of a
// cross table's cells, page totals printed at the top of their page, turned texts that
// stretch. Asserted on the prepared pages.

#include "ReportTestSupport.h"

#include "ExportReaders.h"
#include "ReportExport.h"
#include "ReportLayout.h"

#include <functional>
#include <map>
#include <set>

namespace {

const QString nbsp = QString(QChar(0x00A0));
constexpr double kEps = 1e-6;

class ReportPageFlow : public ReportRunSuite {
protected:
    static void SetUpTestSuite()
    {
        ReportSuite::SetUpTestSuite();
        fresh->exec(QString::fromUtf8("create table r_sales (kind varchar(10), month_no integer,"
                                      " amount numeric(15,2));\n"
                                      "commit;\n"
                                      "insert into r_sales values ('A', 1, 1.00);\n"
                                      "insert into r_sales values ('A', 1, 2.00);\n"
                                      "insert into r_sales values ('A', 1, 2.00);\n"
                                      "insert into r_sales values ('A', 2, 0.01);\n"
                                      "insert into r_sales values ('A', 2, 0.02);\n"
                                      "insert into r_sales values ('B', 1, -0.01);\n"
                                      "insert into r_sales values ('B', 1, -0.02);\n"
                                      "insert into r_sales values ('B', 2, 10.00);\n"
                                      "commit;\n"));
    }

    // The report of one summary band holding the cross table alone; on one page, its value
    // cells (the headers and totals captions are bold) in order.
    QStringList valueCells(const TReportObject &cross, const std::function<void(const TPreparedObject &)> &each = {})
    {
        TReportTemplate t;
        TReportBand summary = band(TBandKind::ReportSummary, 10);
        summary.objects = {cross};
        t.bands = {summary};
        const TPreparedReport &prepared = prepare(t);
        EXPECT_EQ(prepared.PageCount(), 1);
        QStringList cells;
        for (const TPreparedObject &o : prepared.pages[0].objects)
            if (!o.style.font.bold) {
                cells << o.text;
                if (each)
                    each(o);
            }
        return cells;
    }
};

TReportObject crossTab(const QString &rowField, const QString &columnField, const QString &valueField)
{
    TReportObject cross;
    cross.kind = TObjectKind::CrossTab;
    cross.rect = QRectF(0, 0, 100, 10);
    cross.crossTab.dataSet = "data4print";
    cross.crossTab.rowField = rowField;
    cross.crossTab.columnField = columnField;
    cross.crossTab.valueField = valueField;
    return cross;
}

// A number as the report printed it ("5 030", "-0,02").
double printedNumber(QString text)
{
    bool ok = false;
    const double v = text.remove(nbsp).replace(',', '.').toDouble(&ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return v;
}

} // namespace

TEST_F(ReportPageFlow, CrossTableWiderAndTallerThanThePageContinuesInSlicesWithItsHeaders)
{
    // 50 rows by 30 columns, each cell the value row * 100 + column.
    registerDataSet(report, "data4print",
                    "select a.n as r, b.n as c, a.n * 100 + b.n as v from report_many a"
                    " cross join report_many b where a.n <= 50 and b.n <= 30");
    TReportTemplate t; // A4 portrait, 10 mm margins: 190 mm across, 277 mm down
    TReportBand summary = band(TBandKind::ReportSummary, 10);
    summary.objects = {crossTab("R", "C", "V")};
    t.bands = {summary};
    const TPreparedReport &prepared = prepare(t);

    // 30 mm of row headers and 20 mm cells: 8 columns to a slice, 31 with the totals column
    // in 4 slices; each slice 52 rows of 6 mm (header, 50 rows, totals), a row's gap between
    // slices; 46 rows to a page, the column headers repeated on each page a slice goes on.
    // Page 1: slice 1 header + rows 1-45. Page 2: header + 46-50 + totals, gap, slice 2
    // header + rows 1-37. Page 3: header + 38-50 + totals, gap, slice 3 header + 1-29.
    // Page 4: header + 30-50 + totals, gap, slice 4 header + 1-21. Page 5: header + the rest.
    ASSERT_EQ(prepared.PageCount(), 5);

    std::set<std::pair<QString, QString>> seen;
    std::vector<QString> firstColumns; // the first column of each header row, in page order
    for (int p = 0; p < prepared.PageCount(); ++p) {
        SCOPED_TRACE(p);
        const auto &objects = prepared.pages[std::size_t(p)].objects;
        ASSERT_FALSE(objects.empty());
        // Each page starts with column headers: the empty corner at the top left.
        EXPECT_TRUE(objects[0].style.font.bold);
        EXPECT_EQ(objects[0].text, "");
        EXPECT_NEAR(objects[0].rect.top(), 10, kEps);
        EXPECT_NEAR(objects[0].rect.left(), 10, kEps);
        for (const TPreparedObject &o : objects) {
            EXPECT_LE(o.rect.right(), 200 + kEps); // nothing beyond the right margin
            EXPECT_LE(o.rect.bottom(), 287 + kEps);
            if (o.style.font.bold && o.text.isEmpty()) {
                // A corner: its column headers are followed by a row on the same page.
                const bool rowBelow = std::any_of(objects.begin(), objects.end(), [&](const TPreparedObject &r) {
                    return std::abs(r.rect.left() - 10) < kEps && std::abs(r.rect.top() - o.rect.bottom()) < kEps;
                });
                EXPECT_TRUE(rowBelow) << "column headers alone at " << o.rect.top();
                for (const TPreparedObject &h : objects)
                    if (std::abs(h.rect.top() - o.rect.top()) < kEps && h.rect.left() > 10 + kEps &&
                        std::abs(h.rect.left() - 40) < kEps)
                        firstColumns.push_back(h.text);
            }
            if (o.style.font.bold)
                continue;
            // A value cell: its row header on its left, its column header above it, on its page.
            const TPreparedObject *rowHeader = nullptr, *columnHeader = nullptr;
            for (const TPreparedObject &h : objects) {
                if (!h.style.font.bold)
                    continue;
                if (std::abs(h.rect.left() - 10) < kEps && std::abs(h.rect.top() - o.rect.top()) < kEps)
                    rowHeader = &h;
                if (std::abs(h.rect.left() - o.rect.left()) < kEps && h.rect.top() < o.rect.top() - kEps &&
                    (!columnHeader || h.rect.top() > columnHeader->rect.top()))
                    columnHeader = &h;
            }
            ASSERT_TRUE(rowHeader && columnHeader) << o.text.toStdString();
            const QString row = rowHeader->text, column = columnHeader->text;
            EXPECT_TRUE(seen.insert({row, column}).second) << "twice: " << row.toStdString() << column.toStdString();
            const double value = printedNumber(o.text);
            const QString total = QString::fromUtf8("Итого");
            if (row != total && column != total)
                EXPECT_EQ(value, row.toInt() * 100 + column.toInt());
            else if (row == total && column != total)
                EXPECT_EQ(value, 100 * 1275 + 50 * column.toInt());
            else if (row != total)
                EXPECT_EQ(value, 3000 * row.toInt() + 465);
            else
                EXPECT_EQ(value, 3000 * 1275 + 50 * 465);
        }
    }
    EXPECT_EQ(seen.size(), std::size_t(51 * 31)); // every cell and total once
    // Slices in order, each on as many pages as it needs: headers 1, 1, 9, 9, 17, 17, 25, 25.
    EXPECT_EQ(firstColumns, std::vector<QString>({"1", "1", "9", "9", "17", "17", "25", "25"}));
    // The second slice's rows start on page 2 below the first slice, with all row headers.
    const QStringList second = pageTexts(prepared.pages[1]);
    const int corner = int(second.indexOf("", 1));
    ASSERT_GT(corner, 0);
    EXPECT_EQ(second.mid(corner, 10), QStringList({"", "9", "10", "11", "12", "13", "14", "15", "16", "1"}));
    EXPECT_NEAR(prepared.pages[1].objects[std::size_t(corner)].rect.top(), 10 + 6 * 7 + 6, kEps);

    // A PDF has the same pages: the second slice's first cell (row 1, column 9) on page 2.
    ASSERT_TRUE(readerInstalled("pdftotext"));
    TPdfExport pdf;
    pdf.ShowDialog = false;
    pdf.FileName = path("cross.pdf");
    ASSERT_TRUE(report.Export(pdf));
    EXPECT_EQ(pdfPages(pdf.FileName), 5);
    const QStringList pdfPagesText = pdfText(pdf.FileName).split('\f');
    ASSERT_GE(pdfPagesText.size(), 5);
    EXPECT_FALSE(pdfPagesText[0].contains("109"));
    EXPECT_TRUE(pdfPagesText[1].contains("109"));
}

TEST_F(ReportPageFlow, CrossTableSliceEndingAtThePageBottomLeavesItsGapBehind)
{
    // 44 rows by 10 columns: the first slice (8 columns, 46 rows of 6 mm) fills 276 of the
    // page's 277 mm with its totals; the gap after it does not fit.
    registerDataSet(report, "data4print",
                    "select a.n as r, b.n as c, a.n * 100 + b.n as v from report_many a"
                    " cross join report_many b where a.n <= 44 and b.n <= 10");
    TReportTemplate t;
    TReportBand summary = band(TBandKind::ReportSummary, 10);
    summary.objects = {crossTab("R", "C", "V")};
    t.bands = {summary};
    const TPreparedReport &prepared = prepare(t);
    ASSERT_EQ(prepared.PageCount(), 2);
    const auto &first = prepared.pages[0].objects;
    EXPECT_EQ(first[first.size() - 9].text, QString::fromUtf8("Итого"));
    EXPECT_NEAR(first.back().rect.bottom(), 10 + 276, kEps);
    // Page 2 begins with the second slice's headers at the top, no gap above them.
    const QStringList second = pageTexts(prepared.pages[1]);
    EXPECT_EQ(second.mid(0, 5), QStringList({"", "9", "10", QString::fromUtf8("Итого"), "1"}));
    EXPECT_NEAR(prepared.pages[1].objects[0].rect.top(), 10, kEps);
}

TEST_F(ReportPageFlow, CrossTableInTheReportTitleGoesOnBelowTheHeadersOfTheNextPage)
{
    registerDataSet(report, "data4print",
                    "select a.n as r, b.n as c, a.n * 100 + b.n as v from report_many a"
                    " cross join report_many b where a.n <= 50 and b.n <= 5");
    TReportTemplate t;
    TReportBand title = band(TBandKind::ReportTitle, 10);
    title.objects = {crossTab("R", "C", "V"), reportText(QRectF(0, 12, 50, 6), "after the table")};
    TReportBand header = band(TBandKind::PageHeader, 10);
    header.objects = {reportText(QRectF(0, 0, 50, 10), QString::fromUtf8("Шапка"))};
    TReportBand summary = band(TBandKind::ReportSummary, 6);
    summary.objects = {reportText(QRectF(0, 0, 50, 6), "summary")};
    t.bands = {title, header, summary};
    const TPreparedReport &prepared = prepare(t);
    ASSERT_EQ(prepared.PageCount(), 2);
    // Page 1: the title's column headers and 43 rows (264 mm), then the page header in the
    // 10 mm left; page 2: the page header, the column headers again, rows 44-50, totals.
    const QStringList first = pageTexts(prepared.pages[0]), second = pageTexts(prepared.pages[1]);
    EXPECT_EQ(first.last(), QString::fromUtf8("Шапка"));
    EXPECT_NEAR(prepared.pages[0].objects.back().rect.top(), 10 + 44 * 6, kEps);
    // Sums of an integer field print as integers do, ungrouped.
    EXPECT_EQ(first.mid(first.size() - 8, 7), QStringList({"43", "4301", "4302", "4303", "4304", "4305", "21515"}));
    EXPECT_EQ(second.mid(0, 9),
              QStringList({QString::fromUtf8("Шапка"), "", "1", "2", "3", "4", "5", QString::fromUtf8("Итого"), "44"}));
    EXPECT_NEAR(prepared.pages[1].objects[1].rect.top(), 20, kEps);
    // The text below the table in the title, then the summary, follow the table.
    ASSERT_GE(second.size(), 2);
    EXPECT_EQ(second.mid(second.size() - 2), QStringList({"after the table", "summary"}));
    const auto &objects = prepared.pages[1].objects;
    EXPECT_NEAR(objects[objects.size() - 2].rect.top(), 20 + 6 * 9 + 2, kEps);
}

TEST_F(ReportPageFlow, CrossTableCellsAndTotalsByEachAggregateKeepTheScaleOrTheFormat)
{
    struct Case {
        TAggregate aggregate;
        int decimals;      // of a number format; -2: automatic
        QStringList cells; // A / B / totals rows: month 1, month 2, total
    };
    const std::vector<Case> cases = {
        // Means of NUMERIC(15,2) values to 2 decimals, halves away from zero:
        // 5/3, 0.03/2, 5.03/5; -0.03/2, 10/1, 9.97/3; 4.97/5, 10.03/3, 15/8.
        {TAggregate::Avg, -2, {"1,67", "0,02", "1,01", "-0,02", "10,00", "3,32", "0,99", "3,34", "1,88"}},
        {TAggregate::Avg, 3, {"1,667", "0,015", "1,006", "-0,015", "10,000", "3,323", "0,994", "3,343", "1,875"}},
        {TAggregate::Sum, -2, {"5,00", "0,03", "5,03", "-0,03", "10,00", "9,97", "4,97", "10,03", "15,00"}},
        {TAggregate::Min, -2, {"1,00", "0,01", "0,01", "-0,02", "10,00", "-0,02", "-0,02", "0,01", "-0,02"}},
        {TAggregate::Max, -2, {"2,00", "0,02", "2,00", "-0,01", "10,00", "10,00", "2,00", "10,00", "10,00"}},
        {TAggregate::Count, -2, {"3", "2", "5", "2", "1", "3", "5", "3", "8"}},
    };
    registerDataSet(report, "data4print", "select kind, month_no, amount from r_sales");
    for (const Case &c : cases) {
        SCOPED_TRACE(aggregateName(c.aggregate).toStdString() + " " + std::to_string(c.decimals));
        TReportObject cross = crossTab("KIND", "MONTH_NO", "AMOUNT");
        cross.crossTab.aggregate = c.aggregate;
        if (c.decimals >= 0) {
            cross.format.kind = TFormatKind::Number;
            cross.format.decimals = c.decimals;
        }
        const QStringList cells = valueCells(cross, [&](const TPreparedObject &o) {
            // A spreadsheet gets the value and the decimals printed.
            if (c.decimals < 0 && c.aggregate != TAggregate::Count) {
                EXPECT_EQ(o.format.decimals, 2) << o.text.toStdString();
            }
        });
        EXPECT_EQ(cells, c.cells);
    }
}

// Cells over an integer field print as the report prints integers anywhere (an expression's
// SUM of the same field included): as they are, unless the table's format says otherwise.
TEST_F(ReportPageFlow, CrossTableOfAnIntegerFieldPrintsIntegersAsTheReportDoes)
{
    struct Case {
        TAggregate aggregate;
        bool numberFormat;
        QStringList cells; // rows 1 and 2, then the totals row: column 1, column 2, total
    };
    const std::vector<Case> cases = {
        {TAggregate::Sum, false, {"1001", "1002", "2003", "2001", "2002", "4003", "3002", "3004", "6006"}},
        {TAggregate::Min, false, {"1001", "1002", "1001", "2001", "2002", "2001", "1001", "1002", "1001"}},
        {TAggregate::Max, false, {"1001", "1002", "1002", "2001", "2002", "2002", "2001", "2002", "2002"}},
        // A mean is no integer: grouped, with the decimals it needs.
        {TAggregate::Avg,
         false,
         {"1" + nbsp + "001", "1" + nbsp + "002", "1" + nbsp + "001,5", "2" + nbsp + "001", "2" + nbsp + "002",
          "2" + nbsp + "001,5", "1" + nbsp + "501", "1" + nbsp + "502", "1" + nbsp + "501,5"}},
        // A number format of the table's own groups them.
        {TAggregate::Sum,
         true,
         {"1" + nbsp + "001", "1" + nbsp + "002", "2" + nbsp + "003", "2" + nbsp + "001", "2" + nbsp + "002",
          "4" + nbsp + "003", "3" + nbsp + "002", "3" + nbsp + "004", "6" + nbsp + "006"}},
    };
    registerDataSet(report, "data4print",
                    "select a.n as r, b.n as c, a.n * 1000 + b.n as v from report_many a"
                    " cross join report_many b where a.n <= 2 and b.n <= 2");
    for (const Case &c : cases) {
        SCOPED_TRACE(aggregateName(c.aggregate).toStdString() + (c.numberFormat ? " number" : " auto"));
        TReportObject cross = crossTab("R", "C", "V");
        cross.crossTab.aggregate = c.aggregate;
        if (c.numberFormat)
            cross.format.kind = TFormatKind::Number;
        EXPECT_EQ(valueCells(cross), c.cells);
    }
}

TEST_F(ReportPageFlow, PageTotalsInThePageHeaderAreEachPagesOwn)
{
    registerDataSet(report, "data4print", "select n from report_many where n <= 100 order by n");
    TReportTemplate t;
    TReportBand header = band(TBandKind::PageHeader, 12);
    header.objects = {
        reportText(QRectF(0, 0, 100, 6), QString::fromUtf8("Страница [Page#] из [TotalPages#]")),
        reportText(QRectF(100, 0, 80, 6), QString::fromUtf8("Сумма с [data4print.N]: [SUM(data4print.N)]")),
        reportText(QRectF(0, 6, 100, 6), "[data4print.N]")};
    TReportBand columns = band(TBandKind::ColumnHeader, 6);
    columns.objects = {reportText(QRectF(0, 0, 100, 6), QString::fromUtf8("Строк: [COUNT()]"))};
    TReportBand rows = band(TBandKind::MasterData, 6, "data4print", "Rows");
    rows.objects = {reportText(QRectF(0, 0, 100, 6), "[data4print.N]")};
    TReportBand footer = band(TBandKind::PageFooter, 6);
    footer.objects = {reportText(QRectF(0, 0, 100, 6), "[SUM(data4print.N)]")};
    t.bands = {header, columns, rows, footer};
    const TPreparedReport &prepared = prepare(t);
    // 277 mm less header, column header and footer: 253 mm, 42 rows a page: 42, 42, 16.
    ASSERT_EQ(prepared.PageCount(), 3);
    int first = 1;
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const QStringList texts = pageTexts(prepared.pages[std::size_t(p)]);
        const int count = p < 2 ? 42 : 16;
        ASSERT_EQ(texts.size(), 5 + count);
        const int last = first + count - 1;
        const int sum = (first + last) * count / 2;
        EXPECT_EQ(texts[0], QString::fromUtf8("Страница %1 из 3").arg(p + 1));
        // The page's own sum; the field in the same text and the one beside it as they
        // were when the page began.
        EXPECT_EQ(texts[1], QString::fromUtf8("Сумма с %1: %2").arg(first).arg(sum));
        EXPECT_EQ(texts[2], QString::number(first));
        EXPECT_EQ(texts[3], QString::fromUtf8("Строк: %1").arg(count));
        EXPECT_EQ(texts[4], QString::number(first));
        EXPECT_EQ(texts.last(), QString::number(sum));
        // Laid out with its final text.
        EXPECT_EQ(prepared.pages[std::size_t(p)].objects[1].lines, QStringList{texts[1]});
        first = last + 1;
    }
}

TEST_F(ReportPageFlow, TurnedTextThatStretchesGrowsItsBandByItsRunLength)
{
    registerDataSet(report, "data4print", "select id, name from report_goods order by id");
    const QString longText = QString::fromUtf8("Повёрнутый заголовок, который длиннее своего места");
    struct Case {
        int rotation;
        bool stretch;
        QString text;
        bool grows;
    };
    const std::vector<Case> cases = {
        {90, true, longText, true},
        {270, true, longText + "\n" + QString::fromUtf8("вторая строка"), true},
        {90, false, longText, false},
        {90, true, QString::fromUtf8("Коротко"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TReportTemplate t;
        TReportBand rows = band(TBandKind::MasterData, 20, "data4print");
        TReportObject turned = reportText(QRectF(0, 0, 10, 20), c.text);
        turned.style.rotation = c.rotation;
        turned.style.wordWrap = true;
        turned.stretch = c.stretch;
        rows.objects = {turned, reportText(QRectF(12, 0, 60, 6), "[data4print.NAME]"),
                        reportText(QRectF(12, 20, 60, 6), "below")};
        rows.height = 26;
        t.bands = {rows};
        const TPreparedReport &prepared = prepare(t);
        const auto &objects = prepared.pages[0].objects;
        ASSERT_GE(objects.size(), 6u);
        double run = 0;
        for (const QString &line : c.text.split('\n'))
            run = std::max(run, reportTextWidth(line, turned.style.font));
        const double height = c.stretch ? std::max(20.0, run + 2 * kTextPadding) : 20.0;
        const double grow = height - 20;
        EXPECT_EQ(grow > 5, c.grows);
        EXPECT_NEAR(objects[0].rect.height(), height, 1e-6);
        // Whole lines along the height, as many as the text breaks into.
        if (c.stretch) {
            EXPECT_EQ(objects[0].lines, c.text.split('\n'));
        }
        EXPECT_NEAR(objects[1].rect.top(), 10, 1e-6);             // beside it: stays
        EXPECT_NEAR(objects[2].rect.top(), 10 + 20 + grow, 1e-6); // below it: moves down
        EXPECT_NEAR(objects[3].rect.top(), 10 + 26 + grow, 1e-6); // the next row
    }
}
