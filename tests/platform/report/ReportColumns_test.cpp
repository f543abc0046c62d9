// Pages in columns, records across, and sub-reports, asserted on the prepared pages of
// reports laid out from real data.

#include "ReportTestSupport.h"

#include "EReportError.h"

#include <algorithm>

namespace {

class ReportColumns : public ReportRunSuite {
protected:
    static void SetUpTestSuite()
    {
        ReportSuite::SetUpTestSuite();
        fresh->exec(QString::fromUtf8(
            "create table c_orders (id integer not null primary key, num varchar(10));\n"
            "create table c_lines (id integer not null primary key, order_id integer, goods varchar(40));\n"
            "create table c_parts (id integer not null primary key, line_id integer, part varchar(40));\n"
            "create table c_pays (id integer not null primary key, order_id integer, amount integer);\n"
            "commit;\n"
            "insert into c_orders values (1, 'A-1');\n"
            "insert into c_orders values (2, 'A-2');\n"
            "insert into c_orders values (3, 'A-3');\n"
            "set term ^ ;\n"
            "execute block as declare i integer = 1; begin\n"
            "  while (i <= 60) do begin\n"
            "    insert into c_lines values (:i, 1, 'Строка ' || :i); i = i + 1; end\n"
            "end ^\n"
            "set term ; ^\n"
            "insert into c_lines values (101, 2, 'Болт');\n"
            "insert into c_lines values (102, 2, 'Гайка');\n"
            "insert into c_parts values (1, 1, 'стержень');\n"
            "insert into c_parts values (2, 1, 'резьба');\n"
            "insert into c_parts values (3, 102, 'шестигранник');\n"
            "insert into c_pays values (1, 1, 100);\n"
            "insert into c_pays values (2, 1, 200);\n"
            "insert into c_pays values (3, 1, 300);\n"
            "insert into c_pays values (4, 2, 50);\n"
            "commit;\n"));
    }

    // Records an expectation failure unless the text occurs exactly once. On no match it returns
    // an empty Found, which callers check with ASSERT_TRUE; on several matches it returns the
    // first.
    static Found findOne(const TPreparedReport &r, const QString &text)
    {
        const auto all = findAll(r, text);
        EXPECT_EQ(all.size(), 1u) << text.toStdString();
        return all.empty() ? Found() : all.front();
    }
};

} // namespace

TEST_F(ReportColumns, RowsFlowDownEachColumnThenTheNextThenTheNextPage)
{
    registerDataSet(report, "data4print", "select n from report_many where n <= 50 order by n");
    TReportTemplate t;
    t.page.columns = 3;
    t.page.columnGap = 5; // three columns 60 mm wide, at 10, 75 and 140 mm
    TReportBand dataHeader = bandOf(TBandKind::DataHeader, 5, QString::fromUtf8("Список"), 60);
    dataHeader.repeatOnEveryPage = true;
    t.bands = {bandOf(TBandKind::PageHeader, 10, QString::fromUtf8("Шапка"), 190),
               bandOf(TBandKind::ColumnHeader, 7, QString::fromUtf8("Номер"), 60),
               dataHeader,
               bandOf(TBandKind::MasterData, 20, "[data4print.N]", 60, "data4print"),
               bandOf(TBandKind::ReportSummary, 5, QString::fromUtf8("Всего [COUNT()]"), 190),
               bandOf(TBandKind::PageFooter, 10, QString::fromUtf8("Стр. [Page#]"), 190)};
    const TPreparedReport &r = prepare(t);

    // Rows from 32 mm (page header, column header, data header) down to 277 mm (the footer):
    // 12 to a column, 36 to a page; the summary just fits below the first column of the last.
    ASSERT_EQ(r.PageCount(), 2);
    for (int n = 1; n <= 50; ++n) {
        SCOPED_TRACE(n);
        const Found f = findOne(r, QString::number(n));
        ASSERT_TRUE(f.object);
        // For example, row 40 gives k = 3, column 0, row 3: page 1, left 10, top 32 + 60 = 92.
        const int k = (n - 1) % 36, column = k / 12, row = k % 12;
        EXPECT_EQ(f.page, (n - 1) / 36);
        EXPECT_DOUBLE_EQ(f.object->rect.left(), 10 + column * 65);
        EXPECT_DOUBLE_EQ(f.object->rect.top(), 32 + row * 20);
        EXPECT_DOUBLE_EQ(f.object->rect.width(), 60);
    }
    // The column header and the repeated data header at the top of every column printed on.
    for (const QString &text : {QString::fromUtf8("Номер"), QString::fromUtf8("Список")}) {
        SCOPED_TRACE(text.toStdString());
        const auto all = findAll(r, text);
        ASSERT_EQ(all.size(), 5u);
        // Two columns are used on the last page, so there are five occurrences and the third
        // column of page 1 has none.
        const int pages[] = {0, 0, 0, 1, 1};
        const double lefts[] = {10, 75, 140, 10, 75};
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i].page, pages[i]);
            EXPECT_DOUBLE_EQ(all[i].object->rect.left(), lefts[i]);
            EXPECT_DOUBLE_EQ(all[i].object->rect.top(), text == QString::fromUtf8("Номер") ? 20 : 27);
        }
    }
    // Page header and footer span the page; the summary spans it below the longest column.
    for (int p = 0; p < 2; ++p) {
        const auto &objects = r.pages[std::size_t(p)].objects;
        const auto at = [&](const QString &text) {
            return std::find_if(objects.begin(), objects.end(), [&](const auto &o) { return o.text == text; });
        };
        const auto header = at(QString::fromUtf8("Шапка"));
        const auto footer = at(QString::fromUtf8("Стр. %1").arg(p + 1));
        ASSERT_NE(header, objects.end());
        ASSERT_NE(footer, objects.end());
        EXPECT_EQ(header->rect, QRectF(10, 10, 190, 10));
        EXPECT_EQ(footer->rect, QRectF(10, 277, 190, 10));
    }
    const Found summary = findOne(r, QString::fromUtf8("Всего 50"));
    EXPECT_EQ(summary.page, 1);
    ASSERT_TRUE(summary.object);
    // The summary starts where the first column ends (272) and ends at 277, the footer's top.
    EXPECT_EQ(summary.object->rect, QRectF(10, 32 + 12 * 20, 190, 5));
}

// With n / 5 the groups are 1–4 (0), 5–9 (1) and 10 (2). Each line of labels is 12 mm, plus 4 mm
// for the children below it.
TEST_F(ReportColumns, RecordsAcrossFillLinesAndAGroupStartsANewLine)
{
    registerDataSet(report, "data4print", "select n, n / 5 as fives from report_many where n <= 10 order by n");
    TReportTemplate t;
    TReportBand group = bandOf(TBandKind::GroupHeader, 6, QString::fromUtf8("Пятёрка [data4print.FIVES]"), 190);
    group.condition = "[data4print.FIVES]";
    TReportBand labels = bandOf(TBandKind::MasterData, 12, "[data4print.N]", 60, "data4print");
    labels.name = "Labels";
    labels.columns = 3;
    labels.columnGap = 5; // (190 - 2 * 5) / 3 = 60 mm a label
    TReportBand child = bandOf(TBandKind::Child, 4, "#[Line#]", 60);
    child.parent = "Labels";
    t.bands = {group, labels, child};
    const TPreparedReport &r = prepare(t);
    ASSERT_EQ(r.PageCount(), 1);

    // The groups 1-4, 5-9 and 10; three labels to a line, each with its child below it.
    struct Expect {
        int n;
        int column;
        double top;
    };
    // Tops follow from the header at 10–16 and lines of 16 mm: 16, then 32 up to 48; header at 48,
    // lines at 54 and 70; header at 86, last line at 92. The line numbers shown under the labels
    // run on across groups.
    const Expect labelsAt[] = {{1, 0, 16}, {2, 1, 16}, {3, 2, 16}, {4, 0, 32}, {5, 0, 54},
                               {6, 1, 54}, {7, 2, 54}, {8, 0, 70}, {9, 1, 70}, {10, 0, 92}};
    for (const Expect &e : labelsAt) {
        SCOPED_TRACE(e.n);
        const Found label = findOne(r, QString::number(e.n));
        const Found line = findOne(r, QString("#%1").arg(e.n));
        ASSERT_TRUE(label.object && line.object);
        EXPECT_EQ(label.object->rect, QRectF(10 + e.column * 65, e.top, 60, 12));
        EXPECT_EQ(line.object->rect, QRectF(10 + e.column * 65, e.top + 12, 60, 4));
    }
    const double headers[] = {10, 48, 86};
    for (int g = 0; g < 3; ++g) {
        const Found header = findOne(r, QString::fromUtf8("Пятёрка %1").arg(g));
        ASSERT_TRUE(header.object);
        EXPECT_DOUBLE_EQ(header.object->rect.top(), headers[g]);
    }
}

// A template from elsewhere may ask for records across that the band cannot hold: they close
// up inside the band, never overlapping one another backwards nor running past its edge.
TEST_F(ReportColumns, RecordsAcrossThatDoNotFitTheBandCloseUpInsideIt)
{
    // Each case asks for three records whose widths plus gaps exceed the 190 mm band. The expected
    // step spreads them evenly: 190 / 3 when even the records do not fit, and (190 - 60) / 2 = 65
    // when only the gap must shrink.
    struct Case {
        const char *name;
        double width, gap;
        double step; // from one record's left edge to the next one's
    };
    const Case cases[] = {
        {"a gap leaving no room", 0, 100, 190.0 / 3},
        {"records wider than the band", 80, 5, 190.0 / 3},
        {"a gap too wide for records that fit", 60, 20, 65},
    };
    registerDataSet(report, "data4print", "select n from report_many where n <= 4 order by n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TReportTemplate t;
        TReportBand labels = bandOf(TBandKind::MasterData, 10, "[data4print.N]", 5, "data4print");
        labels.columns = 3;
        labels.columnWidth = c.width;
        labels.columnGap = c.gap;
        t.bands = {labels};
        const TPreparedReport &r = prepare(t);
        ASSERT_EQ(r.PageCount(), 1);
        for (int n = 1; n <= 4; ++n) {
            const Found label = findOne(r, QString::number(n));
            ASSERT_TRUE(label.object) << n;
            EXPECT_NEAR(label.object->rect.left(), 10 + ((n - 1) % 3) * c.step, 1e-9) << n;
            EXPECT_NEAR(label.object->rect.top(), 10 + (n - 1) / 3 * 10, 1e-9) << n;
            // 200 mm is the band's right edge on the page.
            EXPECT_LE(label.object->rect.left(), 200) << n;
        }
    }
}

TEST_F(ReportColumns, SubReportsSideBySideGrowTheirBandAndContinueOnTheNextPage)
{
    registerDataSet(report, "data4print", "select id, num from c_orders order by id");
    registerDataSet(report, "data4print_2", "select id, order_id, goods from c_lines order by id");
    registerDataSet(report, "data4print_3", "select line_id, part from c_parts order by id");
    registerDataSet(report, "data4print_4", "select order_id, amount from c_pays order by id");

    TReportTemplate t;
    TReportBand orders =
        bandOf(TBandKind::MasterData, 14, QString::fromUtf8("Заказ [data4print.NUM]"), 50, "data4print");
    // The order text takes the upper 8 mm; the 6 mm below holds the "Конец" text, which must
    // follow the taller sub-report.
    orders.objects[0].rect.setHeight(8);
    // The sub-reports sit 50 and 125 mm into the band, which is 60 and 135 mm on the page.
    orders.objects.push_back(subReport(QRectF(50, 0, 70, 8), QString::fromUtf8("Строки")));
    orders.objects.push_back(subReport(QRectF(125, 0, 65, 8), QString::fromUtf8("Оплаты")));
    orders.objects.push_back(reportText(QRectF(0, 8, 50, 6), QString::fromUtf8("Конец [data4print.NUM]")));
    t.bands = {orders};

    TReportSubPage lines{QString::fromUtf8("Строки"), {}};
    TReportBand line = bandOf(TBandKind::MasterData, 6, "[data4print_2.GOODS]", 70, "data4print_2");
    line.name = "SubLines";
    // Each line belongs to the order whose ID equals its ORDER_ID; the parts link to their line
    // the same way.
    line.links = {{"ORDER_ID", "ID"}};
    TReportBand part = bandOf(TBandKind::DetailData, 5, "- [data4print_3.PART]", 70, "data4print_3");
    part.links = {{"LINE_ID", "ID"}};
    lines.bands = {bandOf(TBandKind::ColumnHeader, 5, QString::fromUtf8("Товар"), 70), line, part,
                   bandOf(TBandKind::ReportSummary, 6, QString::fromUtf8("Строк: [COUNT(SubLines)]"), 70)};
    TReportSubPage pays{QString::fromUtf8("Оплаты"), {}};
    TReportBand pay = bandOf(TBandKind::MasterData, 6, "[data4print_4.AMOUNT]", 65, "data4print_4");
    pay.links = {{"ORDER_ID", "ID"}};
    pays.bands = {pay, bandOf(TBandKind::ReportSummary, 6, QString::fromUtf8("Итого [SUM(data4print_4.AMOUNT)]"), 65)};
    t.subPages = {lines, pays};
    const TPreparedReport &r = prepare(t);

    // The first order's header, 60 lines, two parts and total (381 mm) do not fit one page: the
    // lines go on at the top of the next, below the header again.
    ASSERT_EQ(r.PageCount(), 2);
    QStringList printed;
    const TPreparedObject *previous = nullptr;
    int previousPage = 0;
    for (int p = 0; p < r.PageCount(); ++p)
        for (const auto &o : r.pages[std::size_t(p)].objects) {
            EXPECT_GE(o.rect.top(), 10 - 1e-9) << o.text.toStdString();
            EXPECT_LE(o.rect.bottom(), 287 + 1e-9) << o.text.toStdString();
            // Only objects at 60 mm belong to the lines sub-report.
            if (o.rect.left() != 60)
                continue;
            // The lines sub-report: each band whole; the first order's right below the one before
            // it, or at the top of the next page.
            EXPECT_EQ(o.lines.join('\n'), o.text);
            // The first 65 objects are order 1's: header, 60 lines, 2 parts, the repeated header
            // and its summary.
            if (previous && printed.size() < 65) {
                EXPECT_DOUBLE_EQ(o.rect.top(), p == previousPage ? previous->rect.bottom() : 10)
                    << o.text.toStdString();
            }
            previous = &o;
            previousPage = p;
            printed << o.text;
        }
    const QString head = QString::fromUtf8("Товар");
    QStringList expected = {head};
    for (int i = 1; i <= 60; ++i) {
        expected << QString::fromUtf8("Строка %1").arg(i);
        if (i == 1)
            expected << QString::fromUtf8("- стержень") << QString::fromUtf8("- резьба");
        if (i == 43)
            expected << head;
    }
    // Order 3 has no lines, yet its header and a zero count still print.
    expected << QString::fromUtf8("Строк: 60") << head << QString::fromUtf8("Болт") << QString::fromUtf8("Гайка")
             << QString::fromUtf8("- шестигранник") << QString::fromUtf8("Строк: 2") << head
             << QString::fromUtf8("Строк: 0");
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(findOne(r, QString::fromUtf8("Строка 43")).page, 0);
    EXPECT_EQ(findOne(r, QString::fromUtf8("Строка 44")).page, 1);
    EXPECT_DOUBLE_EQ(findOne(r, QString::fromUtf8("Строка 44")).object->rect.top(), 15);

    // The payments beside the lines, with a total of each order's own.
    const Found first = findOne(r, QString::fromUtf8("Заказ A-1"));
    ASSERT_TRUE(first.object);
    EXPECT_EQ(first.object->rect, QRectF(10, 10, 50, 8));
    // Payments start at the band's top beside the lines, 6 mm apart; their total follows at 10 + 3
    // × 6 = 28.
    const double payTops[] = {10, 16, 22};
    for (int i = 0; i < 3; ++i) {
        const Found amount = findOne(r, QString::number(100 * (i + 1)));
        ASSERT_TRUE(amount.object);
        EXPECT_EQ(amount.page, 0);
        EXPECT_EQ(amount.object->rect, QRectF(135, payTops[i], 65, 6));
    }
    EXPECT_DOUBLE_EQ(findOne(r, QString::fromUtf8("Итого 600")).object->rect.top(), 28);
    EXPECT_EQ(findAll(r, QString::fromUtf8("Итого 50")).size(), 1u);
    EXPECT_EQ(findAll(r, QString::fromUtf8("Итого 0")).size(), 1u);

    // What lies below the sub-reports in the band follows the longer one; the next order follows.
    const Found total = findOne(r, QString::fromUtf8("Строк: 60"));
    const Found end = findOne(r, QString::fromUtf8("Конец A-1"));
    const Found second = findOne(r, QString::fromUtf8("Заказ A-2"));
    ASSERT_TRUE(total.object && end.object && second.object);
    EXPECT_EQ(end.page, 1);
    // The band's lower text follows the end of the longer sub-report on page 2, and the next order
    // follows that.
    EXPECT_DOUBLE_EQ(end.object->rect.top(), total.object->rect.bottom());
    EXPECT_DOUBLE_EQ(second.object->rect.top(), end.object->rect.bottom());
    // Order 2's first line comes after its 5 mm column header.
    EXPECT_DOUBLE_EQ(findOne(r, QString::fromUtf8("Болт")).object->rect.top(), second.object->rect.top() + 5);
}

TEST_F(ReportColumns, SubReportErrorsNameWhatIsWrong)
{
    registerDataSet(report, "data4print", "select id, num from c_orders order by id");
    struct Case {
        const char *name;
        QString page;   // the sub-page the object names
        bool recursive; // the sub-page holds a sub-report of itself
        QString says;
    };
    // Each case must throw EReportError, and its message must contain the sub-page's name.
    const Case cases[] = {
        {"unknown sub-page", QString::fromUtf8("Нет такой"), false, QString::fromUtf8("Нет такой")},
        {"sub-page printing itself", QString::fromUtf8("Сама"), true, QString::fromUtf8("Сама")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TReportTemplate t;
        TReportBand orders = bandOf(TBandKind::MasterData, 8, {}, 0, "data4print");
        orders.objects.push_back(subReport(QRectF(0, 0, 50, 8), c.page));
        orders.objects.back().name = "Sub1";
        t.bands = {orders};
        // The self-referring sub-page is present in both cases; only in the second does it contain
        // a sub-report of itself.
        TReportSubPage self{QString::fromUtf8("Сама"), {bandOf(TBandKind::ReportTitle, 5, "x", 20)}};
        if (c.recursive)
            self.bands[0].objects.push_back(subReport(QRectF(20, 0, 20, 5), self.name));
        t.subPages = {self};
        try {
            prepare(t);
            // Reached only if prepare returns instead of throwing.
            ADD_FAILURE() << "prepared";
        } catch (const EReportError &e) {
            EXPECT_TRUE(e.Message().contains(c.says)) << e.what();
        }
    }
}

TEST_F(ReportColumns, AHeaderKeptWithItsRowMovesToTheNextColumnWithIt)
{
    // Groups of 13: rows 1–13, 14–26, 27–39 and 40.
    registerDataSet(report, "data4print", "select n, (n - 1) / 13 as grp from report_many where n <= 40 order by n");
    TReportTemplate t;
    t.page.columns = 2;
    t.page.columnGap = 10; // columns 90 mm wide, at 10 and 110 mm
    TReportBand header = bandOf(TBandKind::GroupHeader, 5, QString::fromUtf8("Группа [data4print.GRP]"), 90);
    header.condition = "[data4print.GRP]";
    header.keepWithNext = true;
    t.bands = {header, bandOf(TBandKind::MasterData, 10, "[data4print.N]", 90, "data4print")};
    const TPreparedReport &r = prepare(t);

    // Groups of 13 rows take 135 mm: the third header would end at 285 mm, alone.
    ASSERT_EQ(r.PageCount(), 1);
    const Found moved = findOne(r, QString::fromUtf8("Группа 2"));
    const Found row = findOne(r, "27");
    ASSERT_TRUE(moved.object && row.object);
    EXPECT_EQ(moved.object->rect, QRectF(110, 10, 90, 5));
    EXPECT_EQ(row.object->rect, QRectF(110, 15, 90, 10));
    EXPECT_EQ(findOne(r, "26").object->rect, QRectF(10, 270, 90, 10));
    // The outline follows the header to its new place.
    ASSERT_EQ(r.outline.size(), 4u);
    EXPECT_EQ(r.outline[2].text, "2");
    EXPECT_EQ(r.outline[2].page, 0);
    EXPECT_DOUBLE_EQ(r.outline[2].top, 10);
}

TEST_F(ReportColumns, PageTotalsFillEachColumnHeaderAndACrossTableKeepsToItsColumn)
{
    registerDataSet(report, "data4print", "select n from report_many where n <= 100 order by n");
    // Ten cells: rows 1–2, columns 1–5, each value 10 × row + column.
    registerDataSet(report, "cells",
                    "select a.n as r, b.n as c, a.n * 10 + b.n as v from report_many a"
                    " cross join report_many b where a.n <= 2 and b.n <= 5");
    TReportTemplate t;
    t.page.columns = 2;
    t.page.columnGap = 10; // columns 90 mm wide, at 10 and 110 mm
    TReportObject cross;
    cross.kind = TObjectKind::CrossTab;
    cross.rect = QRectF(0, 0, 90, 6);
    cross.crossTab.dataSet = "cells";
    cross.crossTab.rowField = "R";
    cross.crossTab.columnField = "C";
    cross.crossTab.valueField = "V";
    TReportBand footer = bandOf(TBandKind::DataFooter, 6, {}, 90);
    footer.objects = {cross};
    t.bands = {bandOf(TBandKind::PageHeader, 6, QString::fromUtf8("Сумма: [SUM(data4print.N)]"), 190),
               bandOf(TBandKind::ColumnHeader, 6, QString::fromUtf8("Строк: [COUNT()]"), 90),
               bandOf(TBandKind::MasterData, 6, "[data4print.N]", 90, "data4print"), footer};
    const TPreparedReport &r = prepare(t);

    // 44 rows to a column from 22 mm: 1-88 on the first page, 89-100 and the table after.
    ASSERT_EQ(r.PageCount(), 2);
    // Every column header of a page prints the page's own total, known when it is done.
    const auto counts = findAll(r, QString::fromUtf8("Строк: 88"));
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].object->rect, QRectF(10, 16, 90, 6));
    EXPECT_EQ(counts[1].object->rect, QRectF(110, 16, 90, 6));
    EXPECT_EQ(counts[1].page, 0);
    EXPECT_EQ(findOne(r, QString::fromUtf8("Сумма: 3916")).page, 0);
    EXPECT_EQ(findOne(r, QString::fromUtf8("Строк: 12")).page, 1);
    EXPECT_EQ(findOne(r, QString::fromUtf8("Сумма: 1134")).page, 1);
    // 30 mm of row headers and 20 mm cells: the five columns and the totals go in two
    // slices of three within the column, not across the page.
    const auto &objects = r.pages[1].objects;
    const auto cell = [&](const QString &text) {
        const auto it = std::find_if(objects.begin(), objects.end(), [&](const auto &o) { return o.text == text; });
        return it == objects.end() ? QRectF() : it->rect;
    };
    // The table below row 100 (94 mm): header, two rows and totals, a row's gap, the next.
    EXPECT_EQ(cell("11"), QRectF(40, 100, 20, 6));
    EXPECT_EQ(cell("13"), QRectF(80, 100, 20, 6));
    EXPECT_EQ(cell("14"), QRectF(40, 130, 20, 6));
    EXPECT_EQ(cell("180"), QRectF(80, 142, 20, 6));
    // Everything below the column header must end within the first column, at 100 mm.
    for (const TPreparedObject &o : objects) {
        if (o.rect.top() > 22) {
            EXPECT_LE(o.rect.right(), 100 + 1e-6) << o.text.toStdString();
        }
    }
}

TEST_F(ReportColumns, SubReportMasterReopensItsQueryWithTheOuterRowsParameters)
{
    registerDataSet(report, "data4print", "select id, num from c_orders where id >= 2 order by id");
    // The :id parameter is filled from the outer order row each time the sub-report starts.
    registerDataSet(report, "data4print_2", "select goods from c_lines where order_id = :id order by id");
    TReportTemplate t;
    TReportBand orders = bandOf(TBandKind::MasterData, 6, "[data4print.NUM]", 40, "data4print");
    orders.objects.push_back(subReport(QRectF(40, 0, 60, 6), "Lines"));
    t.bands = {orders};
    TReportBand line = bandOf(TBandKind::MasterData, 5, "[data4print_2.GOODS] ([Line#])", 60, "data4print_2");
    line.masterParams = true;
    t.subPages = {{"Lines", {line}}};
    const TPreparedReport &r = prepare(t);
    EXPECT_EQ(texts(r), QStringList({"A-2", QString::fromUtf8("Болт (1)"), QString::fromUtf8("Гайка (2)"), "A-3"}));
    // The order with no lines keeps its band's height; the one with two grows to hold them.
    EXPECT_DOUBLE_EQ(findOne(r, "A-3").object->rect.top(), 10 + 10);
}

TEST_F(ReportColumns, SubReportRepeatsItsDataHeaderOnEveryPageItContinuesOn)
{
    registerDataSet(report, "data4print", "select id, num from c_orders where id = 1");
    registerDataSet(report, "data4print_2", "select order_id, goods from c_lines order by id");
    TReportTemplate t;
    TReportBand orders = bandOf(TBandKind::MasterData, 10, "[data4print.NUM]", 30, "data4print");
    TReportObject frame;
    frame.kind = TObjectKind::Rect;
    frame.rect = QRectF(0, 0, 30, 10);
    orders.objects.push_back(frame);
    orders.objects.push_back(subReport(QRectF(30, 0, 100, 10), "Lines"));
    t.bands = {orders};
    TReportBand header = bandOf(TBandKind::DataHeader, 8, QString::fromUtf8("Шапка строк"), 100);
    header.repeatOnEveryPage = true;
    TReportBand line = bandOf(TBandKind::MasterData, 12, "[data4print_2.GOODS]", 100, "data4print_2");
    // The query reads all lines, but the link keeps only order 1's 60.
    line.links = {{"ORDER_ID", "ID"}};
    t.subPages = {{"Lines", {header, line, bandOf(TBandKind::DataFooter, 8, QString::fromUtf8("Конец строк"), 100)}}};
    const TPreparedReport &r = prepare(t);

    // 8 + 60 * 12 + 8 mm: three pages, each beginning with the header, the rows in order.
    ASSERT_EQ(r.PageCount(), 3);
    const auto headers = findAll(r, QString::fromUtf8("Шапка строк"));
    ASSERT_EQ(headers.size(), 3u);
    int next = 1;
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(headers[std::size_t(p)].page, p);
        // The sub-report sits 30 mm into the band, which is 40 mm on the page.
        EXPECT_EQ(headers[std::size_t(p)].object->rect, QRectF(40, 10, 100, 8));
        double y = 18;
        for (const auto &o : r.pages[std::size_t(p)].objects)
            if (o.text == QString::fromUtf8("Строка %1").arg(next)) {
                EXPECT_DOUBLE_EQ(o.rect.top(), y) << next;
                y += 12;
                ++next;
            }
        EXPECT_LE(y, 287 + 1e-9);
    }
    // All 60 rows were found in order across the three pages.
    EXPECT_EQ(next, 61);
    EXPECT_EQ(findOne(r, QString::fromUtf8("Конец строк")).page, 2);
    // The band's own objects stay at its top on the first page.
    EXPECT_EQ(findOne(r, "A-1").object->rect, QRectF(10, 10, 30, 10));
}

TEST_F(ReportColumns, ASubReportRowTallerThanThePageBelowItsHeaderStillEnds)
{
    // A header 100 mm high over a text of 400 lines: no cut between the bands gains anything,
    // the text is cut where the page ends and goes on below the header on the next pages.
    QStringList words;
    for (int i = 1; i <= 400; ++i)
        words << QString("w%1").arg(i);
    registerDataSet(report, "data4print", "select id from c_orders where id = 1");
    // The second data set is given, through OpenRows, one row whose T column holds all 400 words,
    // one per line.
    TReportDataSet &text = registerDataSet(report, "data4print_2", "select 1 from rdb$database");
    text.DataSet()->OpenRows({"T"}, {{words.join('\n')}});
    TReportTemplate t;
    TReportBand orders = bandOf(TBandKind::MasterData, 10, {}, 0, "data4print");
    orders.objects.push_back(subReport(QRectF(0, 0, 100, 10), "Text"));
    t.bands = {orders};
    TReportBand body = bandOf(TBandKind::MasterData, 10, "[data4print_2.T]", 100, "data4print_2");
    // The text grows to its full height, which is far taller than the page below the 100 mm
    // header.
    body.objects[0].stretch = true;
    t.subPages = {{"Text", {bandOf(TBandKind::ColumnHeader, 100, QString::fromUtf8("Шапка"), 100), body}}};
    const TPreparedReport &r = prepare(t);

    ASSERT_GE(r.PageCount(), 3);
    QStringList lines;
    for (int p = 0; p < r.PageCount(); ++p) {
        const auto &objects = r.pages[std::size_t(p)].objects;
        ASSERT_FALSE(objects.empty());
        // The header is the first object on every page, including each continuation.
        EXPECT_EQ(objects.front().text, QString::fromUtf8("Шапка")) << p;
        for (const auto &o : objects) {
            EXPECT_LE(o.rect.bottom(), 287 + 1e-6);
            if (o.text.startsWith('w'))
                lines += o.lines;
        }
    }
    // All 400 lines appear once, in order, across the pages.
    EXPECT_EQ(lines, words);
}
