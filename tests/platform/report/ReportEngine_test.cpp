// Reports laid out from real data: bands, groups, stretching and splitting, formats, page
// numbers and aggregates, asserted on the prepared pages.

#include "ReportTestSupport.h"

#include "EReportError.h"
#include "ReportLayout.h"

#include <QBuffer>
#include <QPaintEngine>
#include <QPainter>

namespace {

// Expected numbers below group thousands with this no-break space and use a decimal comma. For
// example, 1234.50 prints as "1", nbsp, "234,50".
const QString nbsp = QString(QChar(0x00A0));

// Each test registers datasets on the shared report and builds a TReportTemplate from bands. It
// then asserts on the pages that prepare returns, reading texts in print order through pageTexts.
class ReportEngine : public ReportRunSuite {
protected:
    static void SetUpTestSuite()
    {
        ReportSuite::SetUpTestSuite();
        // The first commit ends the table definitions before the inserts use them. The second
        // makes the rows visible to the queries the report runs later.
        fresh->exec(QString::fromUtf8(
            "create table r_orders (id integer not null primary key, num varchar(10), odate date,"
            " customer varchar(40));\n"
            "create table r_lines (id integer not null primary key, order_id integer, goods varchar(40),"
            " qty integer, amount numeric(15,2), kind varchar(10));\n"
            "create table r_parts (id integer not null primary key, line_id integer, part varchar(40));\n"
            "commit;\n"
            "insert into r_orders values (1, 'A-1', '2024-02-01', 'Ромашка');\n"
            "insert into r_orders values (2, 'A-2', '2024-03-15', 'Лютик');\n"
            "insert into r_orders values (3, 'A-3', '2024-04-30', 'Без строк');\n"
            "insert into r_lines values (10, 1, 'Болт', 2, 1234.50, 'мет');\n"
            "insert into r_lines values (11, 1, 'Гайка', 1, 1234.50, 'мет');\n"
            "insert into r_lines values (12, 2, 'Шайба', 5, 0, 'мет');\n"
            "insert into r_lines values (13, 2, 'Клей', 1, 100.25, 'хим');\n"
            "insert into r_parts values (100, 10, 'стержень');\n"
            "insert into r_parts values (101, 10, 'резьба');\n"
            "insert into r_parts values (102, 13, 'тюбик');\n"
            "commit;\n"));
    }

    // A dataset held in memory, registered with the report.
    TReportDataSet &memoryDataSet(const QString &name, const QStringList &fields, const std::vector<QVariantList> &rows)
    {
        // The dataset is registered with a one-row select, then OpenRows opens it on the field
        // names and rows passed in. This lets tests feed long texts, nulls or PNG bytes that the
        // tables do not hold.
        TReportDataSet &rds = registerDataSet(report, name, "select 1 from rdb$database");
        rds.DataSet()->OpenRows(fields, rows);
        return rds;
    }
};

// The band holds a single text object at its top-left, 150 mm wide and as tall as the band. Each
// band therefore prints exactly one text whose rect shows where the band landed on the page.
TReportBand textBand(TBandKind kind, double height, const QString &text, const QString &dataSet = {})
{
    TReportBand b = band(kind, height, dataSet);
    b.objects.push_back(reportText(QRectF(0, 0, 150, height), text));
    return b;
}

} // namespace

TEST_F(ReportEngine, MasterDetailAndSubDetailByFieldLinksAndByParameters)
{
    // The four datasets are orders, lines, parts linked by LINE_ID, and parts filtered by a :id
    // parameter.
    registerDataSet(report, "data4print", "select id, num, customer from r_orders order by id");
    registerDataSet(report, "data4print_2", "select id, order_id, goods from r_lines order by id");
    registerDataSet(report, "data4print_3", "select line_id, part from r_parts order by id");
    registerDataSet(report, "data4print_4", "select part from r_parts where line_id = :id order by id");

    // The same three-level layout runs twice and must print identical pages both times. The first
    // run links parts to lines by field; the second uses data4print_4, whose :id takes the current
    // line's ID.
    for (const bool byParameters : {false, true}) {
        SCOPED_TRACE(byParameters ? "parameters" : "links");
        TReportTemplate t;
        TReportBand orders =
            textBand(TBandKind::MasterData, 6, "[data4print.\"NUM\"] [data4print.CUSTOMER]", "data4print");
        orders.name = "Orders";
        TReportBand lines = textBand(TBandKind::DetailData, 5, "- [data4print_2.GOODS]", "data4print_2");
        lines.name = "Lines";
        lines.parent = "Orders";
        // The pair ties the detail field ORDER_ID to the master field ID, so only an order's own
        // lines print under it.
        lines.links = {{"ORDER_ID", "ID"}};
        TReportBand parts =
            textBand(TBandKind::SubDetailData, 5, byParameters ? "-- [data4print_4.PART]" : "-- [data4print_3.PART]",
                     byParameters ? "data4print_4" : "data4print_3");
        parts.parent = "Lines";
        // With masterParams and no links, the parts dataset is filtered by its :id parameter
        // instead of by a field pair. The expected texts show it gets the current line's ID.
        if (byParameters)
            parts.masterParams = true;
        else
            parts.links = {{"LINE_ID", "ID"}};
        t.bands = {orders, lines, parts};
        const TPreparedReport &prepared = prepare(t);
        ASSERT_EQ(prepared.PageCount(), 1);
        EXPECT_EQ(
            pageTexts(prepared.pages[0]),
            QStringList({QString::fromUtf8("A-1 Ромашка"), QString::fromUtf8("- Болт"),
                         QString::fromUtf8("-- стержень"), QString::fromUtf8("-- резьба"), QString::fromUtf8("- Гайка"),
                         QString::fromUtf8("A-2 Лютик"), QString::fromUtf8("- Шайба"), QString::fromUtf8("- Клей"),
                         QString::fromUtf8("-- тюбик"), QString::fromUtf8("A-3 Без строк")}));
        // Each band right below the one before it.
        const auto &objects = prepared.pages[0].objects;
        // Each band is exactly as tall as its one object, so each top meeting the previous bottom
        // shows the bands stacked with no gap or overlap.
        for (std::size_t i = 1; i < objects.size(); ++i)
            EXPECT_DOUBLE_EQ(objects[i].rect.top(), objects[i - 1].rect.bottom()) << i;
    }
}

TEST_F(ReportEngine, GroupHeadersAndFootersWithSumsPerGroupAndAReportTotal)
{
    // The join yields one row per line in line order, which keeps rows with the same NUM next to
    // each other, as the group header needs.
    registerDataSet(
        report, "data4print",
        "select o.num, o.odate, l.goods, l.qty, l.amount from r_lines l join r_orders o on o.id = l.order_id"
        " order by l.id");
    TReportTemplate t;
    TReportBand title = textBand(TBandKind::ReportTitle, 8, QString::fromUtf8("Отчёт"));
    TReportBand header =
        textBand(TBandKind::GroupHeader, 6, QString::fromUtf8("Заказ [data4print.NUM] от [data4print.ODATE]"));
    // Here the condition is written without brackets; other tests write "[data4print.TENS]". Both
    // forms name the group key.
    header.condition = "data4print.NUM";
    TReportBand rows = textBand(TBandKind::MasterData, 5, "[data4print.GOODS]: [data4print.AMOUNT]", "data4print");
    rows.name = "Rows";
    // The footer aggregates only its group. A-1 gives sum 1234.50 + 1234.50 = 2469.00, count 2,
    // max and average 1234.50. A-2 gives sum 0 + 100.25 = 100.25 and average 50.125, printed as
    // 50,13.
    TReportBand footer =
        textBand(TBandKind::GroupFooter, 6,
                 QString::fromUtf8("Итого: [SUM(data4print.AMOUNT)], строк [COUNT()], "
                                   "наибольшая [MAX(data4print.AMOUNT)], средняя [AVG(data4print.AMOUNT)]"));
    // The aggregates name the band Rows, so they cover the whole report. The sum is 2569.25 over 4
    // rows, and the average QTY is (2 + 1 + 5 + 1) / 4 = 2.25.
    TReportBand summary = textBand(TBandKind::ReportSummary, 6,
                                   QString::fromUtf8("Всего: [SUM(data4print.AMOUNT, Rows)] в [COUNT(Rows)] строках, "
                                                     "в среднем [AVG(data4print.QTY, Rows)] шт."));
    t.bands = {title, header, rows, footer, summary};
    const TPreparedReport &prepared = prepare(t);
    ASSERT_EQ(prepared.PageCount(), 1);
    EXPECT_EQ(
        pageTexts(prepared.pages[0]),
        QStringList(
            {QString::fromUtf8("Отчёт"), QString::fromUtf8("Заказ A-1 от 01.02.2024"),
             QString::fromUtf8("Болт: 1") + nbsp + "234,50", QString::fromUtf8("Гайка: 1") + nbsp + "234,50",
             QString::fromUtf8("Итого: 2") + nbsp + QString::fromUtf8("469,00, строк 2, наибольшая 1") + nbsp +
                 QString::fromUtf8("234,50, средняя 1") + nbsp + "234,50",
             QString::fromUtf8("Заказ A-2 от 15.03.2024"), QString::fromUtf8("Шайба: 0,00"),
             QString::fromUtf8("Клей: 100,25"),
             QString::fromUtf8("Итого: 100,25, строк 2, наибольшая 100,25, средняя 50,13"),
             QString::fromUtf8("Всего: 2") + nbsp + QString::fromUtf8("569,25 в 4 строках, в среднем 2,25 шт.")}));
    // The outline lists the groups with their pages.
    ASSERT_EQ(prepared.outline.size(), 2u);
    // The outline has one entry per group, named by its key. Both groups fit on the first page, so
    // the second entry points to page 0.
    EXPECT_EQ(prepared.outline[0].text, "A-1");
    EXPECT_EQ(prepared.outline[1].page, 0);
    // Typed values stay for the exports: the amount of a text that is one expression alone.
    TReportTemplate typed;
    // A text made of one expression alone keeps its typed value. The numeric(15,2) amount stays
    // the double 1234.5, and its format carries 2 decimals.
    typed.bands = {textBand(TBandKind::MasterData, 5, "[data4print.AMOUNT]", "data4print")};
    const auto &first = prepare(typed).pages[0].objects[0];
    EXPECT_EQ(first.value, QVariant(1234.5));
    EXPECT_EQ(first.format.decimals, 2);
}

TEST_F(ReportEngine, NewPagePerGroupAndKeepWithNext)
{
    // Rows run up to 30, and n / 10 splits them into tens 0, 1, 2 and 3. The existing comment
    // below shows tens 0 holds 1..9 and tens 3 only 30.
    registerDataSet(report, "data4print", "select n, n / 10 as tens from report_many where n <= 30 order by n");
    TReportTemplate t;
    TReportBand header = textBand(TBandKind::GroupHeader, 6, "Tens [data4print.TENS]");
    header.condition = "[data4print.TENS]";
    // newPage puts each group on its own page, so page p starts with the header "Tens p".
    header.newPage = true;
    t.bands = {header, textBand(TBandKind::MasterData, 5, "[data4print.N]", "data4print")};
    const TPreparedReport &prepared = prepare(t);
    ASSERT_EQ(prepared.PageCount(), 4); // tens 0 (1..9), 1, 2, 3 (30)
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(prepared.pages[p].objects.front().text, QString("Tens %1").arg(p));

    // A header kept with the next band does not stay alone at the bottom of a page.
    TReportTemplate kept;
    // The filler is 297 - 20 - 9 = 268 mm, leaving 9 mm of the 277 mm between the 10 mm margins.
    // The 6 mm header alone would fit, but with the first 5 mm row it needs 11 mm, so keepWithNext
    // moves both to page 2.
    TReportBand filler = textBand(TBandKind::ReportTitle, 297 - 20 - 9, "filler");
    TReportBand keepHeader = textBand(TBandKind::GroupHeader, 6, "Tens [data4print.TENS]");
    keepHeader.condition = "[data4print.TENS]";
    keepHeader.keepWithNext = true;
    kept.bands = {filler, keepHeader, textBand(TBandKind::MasterData, 5, "[data4print.N]", "data4print")};
    const TPreparedReport &second = prepare(kept);
    ASSERT_GE(second.PageCount(), 2);
    EXPECT_EQ(pageTexts(second.pages[0]), QStringList({"filler"}));
    EXPECT_EQ(pageTexts(second.pages[1]).mid(0, 2), QStringList({"Tens 0", "1"}));
    // A top of 10 is the top margin: the header is the first thing printed on page 2.
    EXPECT_DOUBLE_EQ(second.pages[1].objects[0].rect.top(), 10);
}

TEST_F(ReportEngine, StretchedTextPushesObjectsBelowAndSplitsAcrossPages)
{
    // Four hundred words in a 60 mm cell wrap to more lines than one page holds. The ASSERT_GT
    // against 277 mm below confirms this before anything else is checked.
    QStringList words;
    for (int i = 1; i <= 400; ++i)
        words << QString("word%1").arg(i);
    const QString longText = words.join(' ');
    memoryDataSet("data4print", {"NAME", "LONGTEXT"}, {{"first", longText}, {"second", "short"}});

    TReportTemplate t;
    TReportBand rows = band(TBandKind::MasterData, 12, "data4print");
    // allowSplit lets the band break across pages; stretch lets the text object grow past its 6
    // mm.
    rows.allowSplit = true;
    TReportObject name = reportText(QRectF(0, 0, 40, 6), "[data4print.NAME]");
    TReportObject text = reportText(QRectF(40, 0, 60, 6), "[data4print.LONGTEXT]");
    text.stretch = true;
    // A full frame lets the test check which sides each split part keeps.
    text.style.frame.setAll(true);
    TReportObject below = reportText(QRectF(40, 6, 60, 6), "below");
    rows.objects = {name, text, below};
    t.bands = {rows};
    const TPreparedReport &prepared = prepare(t);

    // The wrapping is recomputed here with the text's width less padding on both sides, and the
    // printed parts must match it line for line.
    const double lineHeight = reportLineHeight(text.style.font);
    const QStringList allLines = wrapReportText(longText, text.style.font, 60 - 2 * kTextPadding, true);
    ASSERT_GT(double(allLines.size()) * lineHeight, 277) << "the text must be longer than a page";
    ASSERT_GE(prepared.PageCount(), 2);

    // The text's lines, page after page, are all its lines in order; each part within its page.
    QStringList printed;
    // After the loop, last points at the final part of the long text.
    const TPreparedObject *last = nullptr;
    for (const auto &page : prepared.pages)
        for (const auto &o : page.objects) {
            // Every object must stay within the 10 mm top and bottom margins. The small tolerances
            // absorb floating rounding.
            EXPECT_GE(o.rect.top(), 10 - 1e-9);
            EXPECT_LE(o.rect.bottom(), 297 - 10 + 1e-6) << o.text.toStdString();
            // Parts of the long text are recognised by their leading "word". None may be clipped,
            // and their lines joined in page order must equal allLines.
            if (o.text.startsWith("word")) {
                EXPECT_FALSE(o.clipped);
                printed += o.lines;
                last = &o;
            }
        }
    EXPECT_EQ(printed, allLines);
    // The first part has no bottom side of its frame, the last no top side.
    EXPECT_FALSE(prepared.pages[0].objects[1].style.frame.bottom.visible);
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->style.frame.top.visible);
    EXPECT_TRUE(last->style.frame.bottom.visible);
    // "below" follows the end of the text on the last page, the next row after it.
    const auto &end = prepared.pages.back().objects;
    // "below" should sit right under the text's last part on the final page, not at its template
    // offset of 6 mm.
    const auto belowIt = std::find_if(end.begin(), end.end(), [](const auto &o) { return o.text == "below"; });
    ASSERT_NE(belowIt, end.end());
    EXPECT_NEAR(belowIt->rect.top(), last->rect.bottom(), 1e-6);
    EXPECT_EQ(end.back().text, "below");
    // The second row's three objects close the page: name, "short", then "below". So size - 3 is
    // "second", placed directly under the first row's "below".
    EXPECT_EQ(end[end.size() - 3].text, "second");
    EXPECT_NEAR(end[end.size() - 3].rect.top(), belowIt->rect.bottom(), 1e-6);

    // Without the split the band moves whole to the next page when it fits one.
    TReportTemplate whole = t;
    whole.bands[0].allowSplit = false;
    memoryDataSet("data4print_2", {"NAME", "LONGTEXT"}, {{"a", "one two three four five six seven"}});
    whole.bands.insert(whole.bands.begin(), textBand(TBandKind::ReportTitle, 270, "filler"));
    whole.bands[1].dataSet = "data4print_2";
    // The row's field references are pointed at data4print_2, which the copied band now reads.
    for (auto &o : whole.bands[1].objects)
        o.text.replace("data4print.", "data4print_2.");
    const TPreparedReport &moved = prepare(whole);
    ASSERT_EQ(moved.PageCount(), 2);
    EXPECT_EQ(pageTexts(moved.pages[1]).first(), "a");
}

TEST_F(ReportEngine, TextThatDoesNotFitAFixedObjectIsCut)
{
    // A long single value goes into a 20 mm wide object that does not stretch.
    memoryDataSet("data4print", {"T"}, {{"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu"}});
    TReportTemplate t;
    TReportBand rows = band(TBandKind::MasterData, 6, "data4print");
    // "next" sits 6 mm down in the 12 mm band, directly under the object whose text does not fit.
    rows.objects = {reportText(QRectF(0, 0, 20, 6), "[data4print.T]"), reportText(QRectF(0, 6, 20, 6), "next")};
    rows.height = 12;
    t.bands = {rows};
    const TPreparedReport &prepared = prepare(t);
    const auto &cut = prepared.pages[0].objects[0];
    EXPECT_TRUE(cut.clipped);
    EXPECT_EQ(cut.lines.size(), 1);
    // The full wrap has more than two lines, while the 6 mm object prints one. That shows the text
    // was cut to its first wrapped line.
    const QStringList wrapped = wrapReportText(cut.text, cut.style.font, 20 - 2 * kTextPadding, true);
    ASSERT_GT(wrapped.size(), 2);
    EXPECT_EQ(cut.lines[0], wrapped[0]);
    // The rect is only shifted by the 10 mm left and top margins. Its 20 by 6 size stays, and text
    // keeps the whole value even though only one line prints.
    EXPECT_EQ(cut.rect, QRectF(10, 10, 20, 6)); // not grown
    EXPECT_EQ(cut.text, "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu");
    // 10 mm margin plus the 6 mm offset: "next" was not pushed down by the cut text.
    EXPECT_DOUBLE_EQ(prepared.pages[0].objects[1].rect.top(), 16);
}

TEST_F(ReportEngine, PageNumbersOfAllPagesAndSumsPerPage)
{
    // This gives 280 rows of 6 mm, enough for several pages.
    registerDataSet(report, "data4print", "select n from report_many where n <= 280 order by n");
    TReportTemplate t;
    TReportBand rows = textBand(TBandKind::MasterData, 6, "[data4print.N]", "data4print");
    rows.name = "Rows";
    TReportBand footer = band(TBandKind::PageFooter, 12);
    // The footer holds three texts: the page number line, the sum of N on this page, and SUM over
    // Rows with a third argument of 1. The loop below expects the last to be the running total up
    // to that page.
    footer.objects = {reportText(QRectF(0, 0, 100, 6), QString::fromUtf8("Страница [Page#] из [TotalPages#]")),
                      reportText(QRectF(100, 0, 80, 6), "[SUM(data4print.N)]"),
                      reportText(QRectF(100, 6, 80, 6), "[SUM(data4print.N, Rows, 1)]")};
    TReportBand header = textBand(TBandKind::PageHeader, 6, "Header");
    // Without the page header on page one, that page starts with the column header "N".
    header.printOnFirstPage = false;
    TReportBand columns = textBand(TBandKind::ColumnHeader, 4, "N");
    t.bands = {header, columns, rows, footer};
    const TPreparedReport &prepared = prepare(t);
    // 277 mm less 12 of the footer: 265; page 1 has 43 rows of 6 mm below the column header
    // (4 mm), later pages 42 below the header and the column header: 280 rows on 7 pages.
    const int pages = prepared.PageCount();
    // 43 rows on page 1 plus 5 × 42 gives 253, so the last 27 rows fill page 7.
    ASSERT_EQ(pages, 7);
    // The page number text is third from last, ahead of the two sums.
    EXPECT_EQ(pageTexts(prepared.pages[1]).at(pageTexts(prepared.pages[1]).size() - 3),
              QString::fromUtf8("Страница 2 из 7"));
    long long running = 0;
    for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE(p);
        const auto texts = pageTexts(prepared.pages[p]);
        EXPECT_EQ(texts[0], p == 0 ? "N" : "Header");
        long long sum = 0;
        // This slices out only the row numbers. Page 0 skips "N" and drops four texts (it plus
        // three footer texts); later pages skip "Header" and "N" and drop five.
        for (const QString &s : texts.mid(p == 0 ? 1 : 2, texts.size() - (p == 0 ? 4 : 5)))
            sum += s.toLongLong();
        running += sum;
        EXPECT_EQ(texts[texts.size() - 3], QString::fromUtf8("Страница %1 из %2").arg(p + 1).arg(pages));
        EXPECT_EQ(texts[texts.size() - 2], QString::number(sum)); // integers print plain
        EXPECT_EQ(texts.last(), QString::number(running));
    }
    // The running total after page 7 is 1 + 2 + … + 280 = 39340.
    EXPECT_EQ(running, 280 * 281 / 2);
}

TEST_F(ReportEngine, TitleFirstThenHeaderAndPageHeaderLeavesTheLastPage)
{
    registerDataSet(report, "data4print", "select n from report_many where n <= 60 order by n");
    TReportTemplate t;
    TReportBand header = textBand(TBandKind::PageHeader, 6, "Header");
    // The header is left off the last page and the footer off the first.
    header.printOnLastPage = false;
    TReportBand footer = textBand(TBandKind::PageFooter, 6, "Footer");
    footer.printOnFirstPage = false;
    t.bands = {header, textBand(TBandKind::ReportTitle, 10, "Title"),
               textBand(TBandKind::MasterData, 6, "[data4print.N]", "data4print"), footer};
    const TPreparedReport &prepared = prepare(t);
    ASSERT_EQ(prepared.PageCount(), 2);
    const QStringList first = pageTexts(prepared.pages[0]), second = pageTexts(prepared.pages[1]);
    // The title comes before the page header on page one, then the first row.
    EXPECT_EQ(first.mid(0, 3), QStringList({"Title", "Header", "1"}));
    EXPECT_NE(first.last(), "Footer");
    // Page one holds Title, Header and rows but no footer, so it has first.size() - 2 rows. Page
    // two starts with the next number, since no header precedes it.
    EXPECT_EQ(second.first(), QString::number(first.size() - 2 + 1)); // no header on the last page
    EXPECT_EQ(second.last(), "Footer");
}

TEST_F(ReportEngine, HideZeroAndSuppressRepeatedValues)
{
    // The rows in line order are A-1 twice, then A-2 twice, with A-2's first amount 0.
    registerDataSet(report, "data4print",
                    "select o.num, l.amount from r_lines l join r_orders o on o.id = l.order_id order by l.id");
    TReportTemplate t;
    TReportBand rows = band(TBandKind::MasterData, 6, "data4print");
    TReportObject num = reportText(QRectF(0, 0, 30, 6), "[data4print.NUM]");
    num.suppressRepeated = true;
    TReportObject amount = reportText(QRectF(30, 0, 30, 6), "[data4print.AMOUNT]");
    amount.hideZero = true;
    rows.objects = {num, amount};
    t.bands = {rows};
    EXPECT_EQ(pageTexts(prepare(t).pages[0]),
              QStringList({"A-1", "1" + nbsp + "234,50", "", "1" + nbsp + "234,50", "A-2", "", "", "100,25"}));
}

TEST_F(ReportEngine, MalformedExpressionIsAnErrorNamingObjectAndExpression)
{
    registerDataSet(report, "data4print", kGoodsSelect);
    // Three malformed texts: a dangling operator, a SUM call whose bracket closes before its
    // parenthesis, and IIF with one argument.
    for (const char *text : {"[data4print.\"PRICE\" * ]", "Итого [SUM(data4print.\"PRICE\"]", "[IIF(1)]"}) {
        SCOPED_TRACE(text);
        TReportTemplate t = goodsTemplate();
        // The object is named so the test can check that the error message carries that name.
        t.bands[0].objects[1].name = "Amount";
        t.bands[0].objects[1].text = QString::fromUtf8(text);
        report.Template() = t;
        try {
            report.PrepareReport();
            ADD_FAILURE() << "prepared";
        } catch (const EReportError &e) {
            EXPECT_TRUE(e.Message().contains("Amount")) << e.what();
            // section takes the text between the first '[' and the next ']', which is the
            // expression. The message must contain it as written.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(text).section('[', 1).section(']', 0, 0))) << e.what();
        }
    }
    // A group condition and a page-break expression are checked as well.
    TReportTemplate t = goodsTemplate();
    // A page-break expression with a dangling operator must also make PrepareReport throw.
    t.bands[0].newPageCondition = "[data4print.ID >]";
    report.Template() = t;
    EXPECT_THROW(report.PrepareReport(), EReportError);

    // So are bands that belong to no band or to one of the wrong kind.
    for (const auto &[kind, parent] :
         {std::pair{TBandKind::GroupFooter, QString("Goods")}, std::pair{TBandKind::DetailData, QString("Nowhere")},
          std::pair{TBandKind::GroupFooter, QString()}}) {
        TReportTemplate wrong = goodsTemplate();
        wrong.bands[0].name = "Goods";
        TReportBand b = band(kind, 5);
        b.parent = parent;
        wrong.bands.push_back(b);
        report.Template() = wrong;
        EXPECT_THROW(report.PrepareReport(), EReportError) << bandKindName(kind).toStdString();
    }
}

TEST_F(ReportEngine, ObjectsOfEveryKindArePrepared)
{
    // Four lines, each printing a checkbox, a rotated text and a rounded rect, in that object
    // order.
    registerDataSet(report, "data4print", "select goods, kind, amount, qty from r_lines order by id");
    TReportTemplate t;
    TReportBand rows = band(TBandKind::MasterData, 8, "data4print");
    TReportObject check;
    check.kind = TObjectKind::CheckBox;
    check.rect = QRectF(0, 0, 5, 5);
    // The checkbox is ticked when the expression is true for the row: Болт has QTY 2 (ticked),
    // Гайка 1 (not).
    check.text = "[data4print.QTY > 1]";
    TReportObject rotated = reportText(QRectF(10, 0, 8, 30), "[data4print.GOODS]");
    rotated.style.rotation = 90;
    TReportObject box;
    box.kind = TObjectKind::Rect;
    box.rect = QRectF(20, 0, 10, 5);
    box.cornerRadius = 1.5;
    // The fill runs from yellow to red horizontally, so the prepared fill must report itself as a
    // gradient.
    box.style.fill = {QColor(Qt::yellow), QColor(Qt::red), TGradientDirection::Horizontal};
    rows.objects = {check, rotated, box};
    // The band is raised to 30 mm to hold the 30 mm tall rotated text.
    rows.height = 30;
    TReportBand summary = band(TBandKind::ReportSummary, 80);
    TReportObject cross;
    // The cross table is declared 10 mm tall and grows with the rows it builds from the dataset.
    cross.kind = TObjectKind::CrossTab;
    cross.rect = QRectF(0, 0, 100, 10);
    cross.crossTab.dataSet = "data4print";
    cross.crossTab.rowField = "KIND";
    cross.crossTab.columnField = "GOODS";
    cross.crossTab.valueField = "AMOUNT";
    TReportObject chart = chartOf(QRectF(100, 20, 80, 50), "data4print", "GOODS", "AMOUNT");
    // This text sits at 12 mm and the chart at 20 mm in the summary. Both must move down by
    // however much the cross table grows.
    TReportObject after = reportText(QRectF(0, 12, 50, 6), "after the table");
    summary.objects = {cross, chart, after};
    t.bands = {rows, summary};
    const TPreparedReport &prepared = prepare(t);
    std::vector<const TPreparedObject *> all;
    for (const auto &page : prepared.pages)
        for (const auto &o : page.objects)
            all.push_back(&o);
    // Three objects per row over four rows come before the summary's objects.
    ASSERT_GE(all.size(), 12u);
    EXPECT_EQ(all[0]->kind, TPreparedKind::CheckBox);
    EXPECT_TRUE(all[0]->checked);  // 2 > 1
    // all[3] is the second row's checkbox, for Гайка with QTY 1.
    EXPECT_FALSE(all[3]->checked); // 1 > 1
    EXPECT_EQ(all[1]->style.rotation, 90);
    EXPECT_EQ(all[1]->lines, QStringList({QString::fromUtf8("Болт")}));
    EXPECT_EQ(all[2]->kind, TPreparedKind::Rect);
    EXPECT_TRUE(all[2]->style.fill.isGradient());

    // The cross table: a header row (goods sorted), a row per kind, totals.
    QStringList cells;
    const TPreparedObject *afterTable = nullptr, *drawing = nullptr, *corner = nullptr;
    // The chart's drawing is picked out, then text objects other than the 8 mm wide rotated goods
    // names are kept as cross table cells. The first such cell is the corner.
    for (const auto *o : all) {
        if (o->kind == TPreparedKind::Drawing)
            drawing = o;
        else if (o->text == "after the table")
            afterTable = o;
        else if (o->kind == TPreparedKind::Text && o->rect.width() != 8) {
            cells << o->text;
            if (!corner)
                corner = o;
        }
    }
    // There are six cells per row: the header (empty corner, goods in alphabetical order, total),
    // kind мет, kind хим, then totals. Missing combinations print empty, and the 0 amount prints
    // 0,00. The grand total is 2469.00 + 100.25 = 2569.25.
    EXPECT_EQ(cells, QStringList({"",
                                  QString::fromUtf8("Болт"),
                                  QString::fromUtf8("Гайка"),
                                  QString::fromUtf8("Клей"),
                                  QString::fromUtf8("Шайба"),
                                  QString::fromUtf8("Итого"),
                                  QString::fromUtf8("мет"),
                                  "1" + nbsp + "234,50",
                                  "1" + nbsp + "234,50",
                                  "",
                                  "0,00",
                                  "2" + nbsp + "469,00",
                                  QString::fromUtf8("хим"),
                                  "",
                                  "",
                                  "100,25",
                                  "",
                                  "100,25",
                                  QString::fromUtf8("Итого"),
                                  "1" + nbsp + "234,50",
                                  "1" + nbsp + "234,50",
                                  "100,25",
                                  "0,00",
                                  "2" + nbsp + "569,25"}));
    // The table grew downwards from 10 mm to 4 rows of 6: the text below it moved down by 14.
    ASSERT_TRUE(afterTable);
    ASSERT_TRUE(drawing);
    // Four rows of 6 mm take 24 mm against the declared 10, so 14 mm more. The text declared at 12
    // mm ends up 26 mm below the corner.
    EXPECT_NEAR(afterTable->rect.top() - corner->rect.top(), 12 + 14, 1e-9);
    EXPECT_NEAR(drawing->rect.top() - corner->rect.top(), 20 + 14, 1e-9);
    EXPECT_GT(drawing->drawing.size(), 0u);
    // Drawn, the chart shows its four bars in the chart's colour.
    QImage image(int(80 * kDrawingDotsPerMm), int(50 * kDrawingDotsPerMm), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.drawPicture(0, 0, drawing->drawing);
    }
    const QColor barColour = chart.chart.color;
    int bars = 0;
    bool inBar = false;
    // Columns are scanned left to right. Each run of adjacent columns holding a pixel of the bar
    // colour counts as one bar.
    for (int x = 0; x < image.width(); ++x) {
        bool coloured = false;
        for (int y = 0; y < image.height() && !coloured; ++y)
            coloured = image.pixelColor(x, y) == barColour;
        bars += coloured && !inBar;
        inBar = coloured;
    }
    EXPECT_EQ(bars, 3); // Шайба's amount is 0: no bar
}

TEST_F(ReportEngine, DataHeadersFootersChildBandsLineNumbersAndPageBreaksByExpression)
{
    registerDataSet(report, "data4print", "select id, num from r_orders order by id");
    registerDataSet(report, "data4print_2", "select order_id, goods, amount from r_lines order by id");
    TReportTemplate t;
    // Line# numbers each band's rows from 1, and the detail numbering starts again for each order.
    TReportBand orders = textBand(TBandKind::MasterData, 6, "[Line#]) [data4print.NUM]", "data4print");
    orders.name = "Orders";
    // When the expression is true for a row, that row begins a new page. Here that happens only
    // for order 3.
    orders.newPageCondition = "[data4print.ID] = 3";
    // The Child band prints after each Orders row.
    TReportBand child = textBand(TBandKind::Child, 4, "child of [data4print.NUM]");
    child.parent = "Orders";
    // The DataHeader and DataFooter belong to Lines and print around each order's lines only.
    TReportBand head = textBand(TBandKind::DataHeader, 5, QString::fromUtf8("Товар"));
    head.parent = "Lines";
    TReportBand lines = textBand(TBandKind::DetailData, 5, "[Line#]. [data4print_2.GOODS]", "data4print_2");
    lines.name = "Lines";
    lines.parent = "Orders";
    lines.links = {{"ORDER_ID", "ID"}};
    // The footer sums its order's lines: 1234.50 × 2 = 2469.00 for A-1, and 0 + 100.25 = 100.25
    // for A-2.
    TReportBand foot = textBand(TBandKind::DataFooter, 5, QString::fromUtf8("по заказу [SUM(data4print_2.AMOUNT)]"));
    foot.parent = "Lines";
    t.bands = {orders, child, head, lines, foot};
    const TPreparedReport &prepared = prepare(t);
    ASSERT_EQ(prepared.PageCount(), 2);
    EXPECT_EQ(pageTexts(prepared.pages[0]),
              QStringList({"1) A-1", "child of A-1", QString::fromUtf8("Товар"), QString::fromUtf8("1. Болт"),
                           QString::fromUtf8("2. Гайка"), QString::fromUtf8("по заказу 2") + nbsp + "469,00", "2) A-2",
                           "child of A-2", QString::fromUtf8("Товар"), QString::fromUtf8("1. Шайба"),
                           QString::fromUtf8("2. Клей"), QString::fromUtf8("по заказу 100,25")}));
    // The third order starts a page of its own; it has no lines, so no header or footer.
    EXPECT_EQ(pageTexts(prepared.pages[1]), QStringList({"3) A-3", "child of A-3"}));
}

TEST_F(ReportEngine, GroupKeptTogetherMovesWholeToTheNextPage)
{
    // With n < 20 there are two groups: tens 0 with nine rows and tens 1 with ten rows (10..19).
    registerDataSet(report, "data4print", "select n, n / 10 as tens from report_many where n < 20 order by n");
    TReportTemplate t;
    // The filler is 277 - 66 - 5 = 206 mm, leaving 71 mm on page 1.
    TReportBand filler = textBand(TBandKind::ReportTitle, 277 - 6 * 11 - 5, "filler");
    TReportBand header = textBand(TBandKind::GroupHeader, 6, "Tens [data4print.TENS]");
    header.condition = "[data4print.TENS]";
    header.keepTogether = true;
    TReportBand footer = textBand(TBandKind::GroupFooter, 6, "end [data4print.TENS]");
    t.bands = {filler, header, textBand(TBandKind::MasterData, 6, "[data4print.N]", "data4print"), footer};
    // Room for 11 bands of 6 mm after the filler and 5 mm spare: the group of tens 0 (header,
    // 9 rows, footer) fits; the group of tens 1 (12 bands) does not and moves whole.
    const TPreparedReport &prepared = prepare(t);
    ASSERT_EQ(prepared.PageCount(), 2);
    EXPECT_EQ(pageTexts(prepared.pages[0]).last(), "end 0");
    EXPECT_EQ(pageTexts(prepared.pages[1]).first(), "Tens 1");
    // Header, ten rows and footer make 12 texts on page 2.
    EXPECT_EQ(pageTexts(prepared.pages[1]).size(), 12);
    EXPECT_DOUBLE_EQ(prepared.pages[1].objects[0].rect.top(), 10);
    // The outline entry of the second group follows it to page 1.
    EXPECT_EQ(prepared.outline.at(1).page, 1);
}

TEST_F(ReportEngine, PicturesFromTheTemplateOrABlobFieldAndBookmarksInTheOutline)
{
    // A 4 × 3 red image is saved as PNG bytes into png.
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
    }
    // The second row has a null PHOTO, so its field picture is empty.
    memoryDataSet("data4print", {"NAME", "PHOTO"}, {{"with", png}, {"without", QVariant()}});
    TReportTemplate t;
    TReportBand rows = band(TBandKind::MasterData, 10, "data4print");
    TReportObject embedded;
    embedded.kind = TObjectKind::Picture;
    embedded.rect = QRectF(0, 0, 10, 10);
    // One picture comes from the template's bytes. Its copy, 20 mm to the right, takes its bytes
    // from the PHOTO field instead.
    embedded.picture = png;
    TReportObject fromField = embedded;
    fromField.rect.moveLeft(20);
    fromField.picture.clear();
    fromField.text = "[data4print.PHOTO]";
    TReportObject name = reportText(QRectF(40, 0, 40, 6), "[data4print.NAME]");
    // The bookmark expression adds one outline entry per row, evaluated with that row's NAME.
    name.bookmark = "Photo [data4print.NAME]";
    rows.objects = {embedded, fromField, name};
    t.bands = {rows};
    // The template goes through toXml and fromXml first, so pictures, field texts and bookmarks
    // must survive that round trip.
    const TPreparedReport &prepared = prepare(TReportTemplate::fromXml(t.toXml()));
    const auto &objects = prepared.pages.at(0).objects;
    // Three objects per row over two rows. objects[4] is the second row's field picture.
    ASSERT_EQ(objects.size(), 6u);
    EXPECT_EQ(objects[0].image.size(), QSize(4, 3));
    EXPECT_EQ(objects[0].image.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(objects[1].image.size(), QSize(4, 3));
    EXPECT_TRUE(objects[4].image.isNull());
    ASSERT_EQ(prepared.outline.size(), 2u);
    EXPECT_EQ(prepared.outline[1].text, "Photo without");
    // The second row starts at the 10 mm margin plus the first row's 10 mm band.
    EXPECT_DOUBLE_EQ(prepared.outline[1].top, 20);
}

TEST_F(ReportEngine, FieldValuesPrintByTheirTypesAndFormats)
{
    // One row with numeric, decimal, float, integer, date and timestamp values, plus a typed null.
    registerDataSet(
        report, "data4print",
        "select cast(2469 as numeric(15,2)) as amount, cast(-1234.5 as decimal(18,4)) as rate,"
        " cast(0.1 as float) as ratio, cast(1234567 as integer) as cnt, cast('2024-02-01' as date) as on_day,"
        " cast('2024-02-01 13:07:09' as timestamp) as stamp, cast(null as numeric(15,2)) as nothing"
        " from rdb$database");
    TReportTemplate t;
    TReportBand row = band(TBandKind::MasterData, 6, "data4print");
    // Ten texts in the same rect. Object 6 gets a date-time pattern without seconds; object 9 gets
    // 0 decimals with a plain space as separator.
    const char *texts[] = {"[data4print.AMOUNT]", "[data4print.RATE]",    "[data4print.RATIO]",
                           "[data4print.CNT]",    "[data4print.ON_DAY]",  "[data4print.STAMP]",
                           "[data4print.STAMP]",  "[data4print.NOTHING]", "[data4print.AMOUNT * data4print.CNT]",
                           "[data4print.AMOUNT]"};
    for (const char *text : texts)
        row.objects.push_back(reportText(QRectF(0, 0, 60, 6), text));
    row.objects[6].format.kind = TFormatKind::DateTime;
    row.objects[6].format.pattern = "dd.MM.yyyy hh:mm";
    row.objects[9].format.kind = TFormatKind::Number;
    row.objects[9].format.decimals = 0;
    row.objects[9].format.thousandsSeparator = " ";
    t.bands = {row};
    // Scale sets the decimals: 2 for numeric(15,2), 4 for decimal(18,4). The integer prints
    // without separators and the null prints empty. The product 2469 × 1234567 = 3048145923 prints
    // with two decimals and no-break groups, and object 9 prints "2 469" with its own plain space.
    EXPECT_EQ(pageTexts(prepare(t).pages[0]),
              QStringList({"2" + nbsp + "469,00", "-1" + nbsp + "234,5000", "0,1", "1234567", "01.02.2024",
                           "01.02.2024 13:07:09", "01.02.2024 13:07", "",
                           "3" + nbsp + "048" + nbsp + "145" + nbsp + "923,00", "2 469"}));
}

TEST_F(ReportEngine, StretchingCellsOfARowGrowToTheTallest)
{
    // The first row's B wraps to several lines in its 20 mm cell; the second row fits in 6 mm.
    memoryDataSet("data4print", {"A", "B"},
                  {{"short", "a text long enough to take several lines in a narrow cell of the row"}, {"x", "y"}});
    TReportTemplate t;
    TReportBand rows = band(TBandKind::MasterData, 6, "data4print");
    TReportObject a = reportText(QRectF(0, 0, 30, 6), "[data4print.A]");
    TReportObject b = reportText(QRectF(30, 0, 20, 6), "[data4print.B]");
    TReportObject fixed = reportText(QRectF(50, 0, 20, 6), "fixed");
    a.stretch = b.stretch = true;
    rows.objects = {a, b, fixed};
    t.bands = {rows};
    const auto &objects = prepare(t).pages[0].objects;
    // Three objects per row over two rows.
    ASSERT_EQ(objects.size(), 6u);
    EXPECT_GT(objects[1].rect.height(), 12);
    EXPECT_DOUBLE_EQ(objects[0].rect.height(), objects[1].rect.height());
    // The object that does not stretch keeps its 6 mm while the stretching cells of its row grow.
    EXPECT_DOUBLE_EQ(objects[2].rect.height(), 6);
    EXPECT_DOUBLE_EQ(objects[3].rect.top(), objects[1].rect.bottom()); // the next row below the tallest
    EXPECT_DOUBLE_EQ(objects[3].rect.height(), 6);
}

TEST_F(ReportEngine, TotalsPrintedAheadOfTheirRows)
{
    registerDataSet(report, "data4print", "select id, num from r_orders order by id");
    // Lines come ordered by order_id to follow the orders.
    registerDataSet(report, "data4print_2", "select order_id, goods, amount from r_lines order by order_id, id");
    TReportTemplate t;
    // The title prints the total over Lines before any Lines row has been printed: 2469.00 +
    // 100.25 = 2569.25.
    TReportBand title =
        textBand(TBandKind::ReportTitle, 6, QString::fromUtf8("Всего [SUM(data4print_2.AMOUNT, Lines)]"));
    TReportBand orders = textBand(TBandKind::MasterData, 6, "[data4print.NUM]", "data4print");
    orders.name = "Orders";
    TReportBand head =
        textBand(TBandKind::DataHeader, 5, QString::fromUtf8("[COUNT()] строк на [SUM(data4print_2.AMOUNT)]"));
    head.parent = "Lines";
    TReportBand lines = textBand(TBandKind::DetailData, 5, "[data4print_2.GOODS]", "data4print_2");
    lines.name = "Lines";
    lines.parent = "Orders";
    lines.links = {{"ORDER_ID", "ID"}};
    t.bands = {title, orders, head, lines};
    EXPECT_EQ(pageTexts(prepare(t).pages[0]),
              QStringList({QString::fromUtf8("Всего 2") + nbsp + "569,25", "A-1",
                           QString::fromUtf8("2 строк на 2") + nbsp + "469,00", QString::fromUtf8("Болт"),
                           QString::fromUtf8("Гайка"), "A-2", QString::fromUtf8("2 строк на 100,25"),
                           QString::fromUtf8("Шайба"), QString::fromUtf8("Клей"), "A-3"}));

    // A group header shows its group's total.
    registerDataSet(report, "data4print_3", "select kind, amount from r_lines order by kind, id");
    TReportTemplate groups;
    // The group header prints its group's sum before the group's rows follow.
    TReportBand header = textBand(TBandKind::GroupHeader, 6, "[data4print_3.KIND]: [SUM(data4print_3.AMOUNT)]");
    header.condition = "data4print_3.KIND";
    groups.bands = {header, textBand(TBandKind::MasterData, 5, "[data4print_3.AMOUNT]", "data4print_3")};
    EXPECT_EQ(pageTexts(prepare(groups).pages[0]),
              QStringList({QString::fromUtf8("мет: 2") + nbsp + "469,00", "1" + nbsp + "234,50", "1" + nbsp + "234,50",
                           "0,00", QString::fromUtf8("хим: 100,25"), "100,25"}));
}

TEST_F(ReportEngine, AChartWritesEveryLabelWholeAndNoneOverAnother)
{
    // 24 rows alternate two month names, with amounts rising by 3779 from 1000.5. The last is
    // 1000.5 + 23 × 3779 = 87917.5, expected in full among the labels.
    std::vector<QVariantList> rows;
    for (int i = 0; i < 24; ++i)
        rows.push_back({QString::fromUtf8(i % 2 ? "Февраль" : "Январь"), 1000.5 + i * 3779});
    memoryDataSet("data4print", {"MON", "AMOUNT"}, rows);
    TReportTemplate t;
    TReportBand b = band(TBandKind::ReportSummary, 60);
    TReportObject chart = chartOf(QRectF(0, 0, 150, 60), "data4print", "MON", "AMOUNT");
    b.objects = {chart};
    t.bands = {b};
    const TPreparedReport &prepared = prepare(t);
    ASSERT_EQ(prepared.PageCount(), 1);
    ASSERT_EQ(prepared.pages[0].objects.size(), 1u);
    const TPreparedObject &drawing = prepared.pages[0].objects[0];
    ASSERT_EQ(drawing.kind, TPreparedKind::Drawing);
    // Each text the picture draws is paired with its box, in dots.
    const std::vector<std::pair<QString, QRectF>> boxes = drawingTexts(drawing.drawing);
    QStringList texts;
    for (const auto &[text, box] : boxes)
        texts << text;
    EXPECT_TRUE(texts.contains("87" + nbsp + "917,5")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Январь")));
    // The chart's area in dots is its rect in mm times kDrawingDotsPerMm, the space every label
    // box must lie in.
    const QRectF whole(0, 0, chart.rect.width() * kDrawingDotsPerMm, chart.rect.height() * kDrawingDotsPerMm);
    // Every label must lie wholly inside the chart, and each pair is compared once (j > i) so that
    // no two boxes overlap.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto &[text, box] = boxes[i];
        EXPECT_TRUE(whole.contains(box)) << text.toStdString() << " lies outside the chart " << box.x() << ","
                                         << box.y() << " " << box.width() << "x" << box.height();
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(box.intersects(boxes[j].second))
                << text.toStdString() << " runs into " << boxes[j].first.toStdString();
    }
}
