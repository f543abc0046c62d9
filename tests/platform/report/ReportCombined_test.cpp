// Reports that use dialog pages, sub-reports, page columns, cross tables and page totals
// together, laid out from real data; every page checked for texts drawn over one another.

#include "ReportTestSupport.h"

#include "EReportError.h"
#include "ExportReaders.h"
#include "ReportExport.h"
#include "ReportLayout.h"
#include "ReportPainter.h"
#include "ReportPreparedFile.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QImage>
#include <QJsonArray>

#include <algorithm>
#include <functional>

namespace {

class ReportCombined : public ReportSuite {
protected:
    static void SetUpTestSuite()
    {
        ReportSuite::SetUpTestSuite();
        // Three orders and their lines: the block inserts 40 lines for order 1, with month mod(i,
        // 4) + 1 in 1..4 and amount i * 10; order 2 gets two lines, Болт in month 1 for 5 and
        // Гайка in month 2 for 7; order 3 gets none. The terminator is switched to ^ around the
        // block because its body holds semicolons. The amounts add up to 10 * (1 + … + 40) + 5 + 7
        // = 8212.
        fresh->exec(QString::fromUtf8(
            "create table q_orders (id integer not null primary key, num varchar(10), kind varchar(10));\n"
            "create table q_lines (id integer not null primary key, order_id integer, goods varchar(200),"
            " month_no integer, amount integer);\n"
            "commit;\n"
            "insert into q_orders values (1, 'З-1', 'опт');\n"
            "insert into q_orders values (2, 'З-2', 'розница');\n"
            "insert into q_orders values (3, 'З-3', 'опт');\n"
            "set term ^ ;\n"
            "execute block as declare i integer = 1; begin\n"
            "  while (i <= 40) do begin\n"
            "    insert into q_lines values (:i, 1, 'Товар ' || :i, mod(:i, 4) + 1, :i * 10); i = i + 1; end\n"
            "end ^\n"
            "set term ; ^\n"
            "insert into q_lines values (101, 2, 'Болт', 1, 5);\n"
            "insert into q_lines values (102, 2, 'Гайка', 2, 7);\n"
            "commit;\n"));
    }

    TReport report;

    void SetUp() override
    {
        ReportSuite::SetUp();
        // Data sets come only from registerDataSet calls on this report, and dialogs are not
        // shown, so preparation uses the control values the template sets (Edit1's text,
        // CheckBox1's checked state, a combo's item index).
        report.EngineOptions.UseGlobalDataSetList = false;
        report.EngineOptions.ShowDialogs = false;
    }

    // Installs the template, prepares it and runs the overlap check on every result. The returned
    // reference belongs to the suite's report, so it only holds until the next prepare in the same
    // test.
    const TPreparedReport &prepare(const TReportTemplate &t)
    {
        report.Template() = t;
        EXPECT_TRUE(report.PrepareReport());
        const TPreparedReport &r = report.PreparedReport();
        expectNoOverlaps(r);
        return r;
    }

    // No two texts of a page drawn over one another, none outside the paper.
    static void expectNoOverlaps(const TPreparedReport &r)
    {
        // For each page, every object is checked against the paper's top and bottom edges with a
        // 1e-6 tolerance. Only non-empty texts take part in the pairwise check.
        for (int p = 0; p < r.PageCount(); ++p) {
            const TPreparedPage &page = r.pages[std::size_t(p)];
            std::vector<const TPreparedObject *> texts;
            for (const TPreparedObject &o : page.objects) {
                EXPECT_GE(o.rect.top(), -1e-6) << o.text.toStdString();
                EXPECT_LE(o.rect.bottom(), page.page.height + 1e-6) << o.text.toStdString();
                if (o.kind == TPreparedKind::Text && !o.text.isEmpty())
                    texts.push_back(&o);
            }
            for (std::size_t i = 0; i < texts.size(); ++i)
                for (std::size_t j = i + 1; j < texts.size(); ++j) {
                    const QRectF both = texts[i]->rect.intersected(texts[j]->rect);
                    // A pair counts as overlapping only when the intersection is more than 0.01 in
                    // both directions, so texts that merely touch at an edge pass.
                    EXPECT_FALSE(both.width() > 0.01 && both.height() > 0.01)
                        << "page " << p + 1 << ": \"" << texts[i]->text.toStdString() << "\" over \""
                        << texts[j]->text.toStdString() << "\"";
                }
        }
    }
};

using K = TDialogControlKind;

// Rows are the GOODS values, columns the MONTH_NO values, and cells take AMOUNT. For the first
// order that gives 40 goods rows against months 1..4.
TReportObject crossTab(const QRectF &rect, const QString &dataSet)
{
    TReportObject o;
    o.kind = TObjectKind::CrossTab;
    o.name = "Cross1";
    o.rect = rect;
    o.crossTab.dataSet = dataSet;
    o.crossTab.rowField = "GOODS";
    o.crossTab.columnField = "MONTH_NO";
    o.crossTab.valueField = "AMOUNT";
    return o;
}

// The OK button is appended after the given controls, so those controls keep their indices. In
// everything(), Edit1 is control 0 and CheckBox1 is control 1, which the unchecked test reaches as
// controls[1].
TDialogPage dialogWith(std::vector<TDialogControl> controls)
{
    TDialogPage page;
    page.name = "Dialog1";
    page.caption = QString::fromUtf8("Параметры");
    TDialogControl ok;
    ok.kind = K::Button;
    ok.name = "Button1";
    ok.rect = QRect(150, 160, 75, 25);
    ok.caption = QString::fromUtf8("ОК");
    ok.result = TDialogButtonResult::Ok;
    controls.push_back(ok);
    page.controls = std::move(controls);
    return page;
}

TDialogControl edit(const QString &name, const QString &text)
{
    TDialogControl c;
    c.kind = K::Edit;
    c.name = name;
    c.rect = QRect(8, 8, 150, 21);
    c.text = text;
    return c;
}

// Everything at once: a dialog, a page in two columns with a page total in its column header,
// orders with a sub-report of their lines, the sub-page holding a group on a dialog value
// and a cross table of the lines.
TReportTemplate everything()
{
    // The printable width is split into two columns of 92: (190 - 6) / 2, the same width the
    // column header band is given below.
    TReportTemplate t;
    t.page.columns = 2;
    t.page.columnGap = 6;
    TDialogControl check;
    check.kind = K::CheckBox;
    check.name = "CheckBox1";
    check.rect = QRect(8, 40, 150, 20);
    check.caption = QString::fromUtf8("Группировать");
    check.checked = true;
    t.dialogs = {dialogWith({edit("Edit1", QString::fromUtf8("Склад №1")), check})};
    // The order band prints its number in a 30 wide text, with the sub-report placed beside it at
    // x 30. The sub-report is pushed after bandOf's object, and the split-text case later replaces
    // it as objects[1].
    TReportBand order = bandOf(TBandKind::MasterData, 20, QString::fromUtf8("Заказ [orders.NUM]"), 30, "orders");
    order.name = "Orders";
    order.objects.push_back(subReport(QRectF(30, 0, 60, 20), "Lines"));
    // Band order matters to the tests: 0 page header, 1 column header, 2 orders, 3 page footer.
    // Later code reaches the order band as bands[2]. SUM(orders.ID) in the page header is the page
    // total the tests read back from the last word.
    t.bands = {bandOf(TBandKind::PageHeader, 8, QString::fromUtf8("[Edit1.Text]: всего [SUM(orders.ID)]"), 190),
               bandOf(TBandKind::ColumnHeader, 6, QString::fromUtf8("Заказов: [COUNT()]"), 92), order,
               bandOf(TBandKind::PageFooter, 6, QString::fromUtf8("Стр. [Page#] из [TotalPages#]"), 190)};
    // Names are set afterwards by index because bandOf takes none.
    t.bands[1].name = "ColumnHeader1";
    t.bands[0].name = "PageHeader1";
    t.bands[3].name = "PageFooter1";
    TReportBand group = bandOf(TBandKind::GroupHeader, 6, QString::fromUtf8("Месяц [lines.MONTH_NO]"), 60);
    group.name = "ByMonth";
    // While CheckBox1 is checked, the group breaks on each month. Unchecked, the condition is the
    // constant 0, so each sub-report run gets a single group header.
    group.condition = "IIF([CheckBox1.Checked], [lines.MONTH_NO], 0)";
    TReportBand line = bandOf(TBandKind::MasterData, 6, QString::fromUtf8("Строка [lines.GOODS]"), 60, "lines");
    line.name = "LinesData";
    line.links = {{"ORDER_ID", "ID"}};
    TReportBand summary = bandOf(TBandKind::ReportSummary, 6, {}, 60);
    summary.name = "LinesSummary";
    summary.objects = {crossTab(QRectF(0, 0, 60, 6), "lines")};
    // Sub-page bands are group (0), line data (1) and summary (2). The tests index them that way,
    // and erasing the first one removes grouping.
    t.subPages = {{"Lines", {group, line, summary}}};
    return t;
}

} // namespace

TEST_F(ReportCombined, TemplateWithEveryNewPartReadsBackAsWritten)
{
    // Adds the remaining parts on top of everything(): records across on the order band, a rotated
    // stretching text in LinesData, and a second dialog whose edit is empty. This way each of them
    // goes through serialization.
    TReportTemplate t = everything();
    t.bands[2].columns = 3;
    t.bands[2].columnGap = 2;
    TReportObject rotated = reportText(QRectF(0, 0, 6, 20), QString::fromUtf8("Повёрнутый текст"));
    rotated.style.rotation = 90;
    rotated.stretch = true;
    t.subPages[0].bands[1].objects.push_back(rotated);
    t.dialogs.push_back(dialogWith({edit("Edit2", "")}));
    t.dialogs.back().name = "Dialog2";
    const QByteArray xml = t.toXml();
    const TReportTemplate back = TReportTemplate::fromXml(xml);
    // Reading must give an equal template, and writing that result again must give the same bytes,
    // so nothing is lost or reordered by a round trip.
    EXPECT_TRUE(back == t);
    EXPECT_EQ(back.toXml(), xml);

    // Through the file, as the designer saves and the program loads.
    report.Template() = t;
    report.SaveToFile(path("all.svrt"));
    TReport other;
    other.LoadFromFile(path("all.svrt"));
    EXPECT_TRUE(other.Template() == t);
}

TEST_F(ReportCombined, DialogValuesReachTheSubReportsGroupsAndTheColumnsTotals)
{
    // The orders query omits KIND, which the template never uses. Lines are ordered by month, then
    // id, so the group header changes only four times in order 1.
    registerDataSet(report, "orders", "select id, num from q_orders order by id");
    registerDataSet(report, "lines", "select id, order_id, goods, month_no, amount from q_lines order by month_no, id");
    const TPreparedReport &r = prepare(everything());
    ASSERT_GE(r.PageCount(), 2);
    const QStringList all = texts(r);
    // The group on the dialog's check box: four months in the first order.
    EXPECT_TRUE(all.contains(QString::fromUtf8("Месяц 4")));
    // Each of the 40 lines must print exactly once, so no row is lost or repeated at page or
    // column breaks.
    for (int n = 1; n <= 40; ++n)
        EXPECT_EQ(findAll(r, QString::fromUtf8("Строка Товар %1").arg(n)).size(), 1u) << n;
    EXPECT_EQ(findAll(r, QString::fromUtf8("Строка Болт")).size(), 1u);
    // The page header prints on every page, so there are as many header texts as pages.
    EXPECT_TRUE(all.filter(QString::fromUtf8("Склад №1: всего ")).size() == r.PageCount());
    EXPECT_EQ(findAll(r, QString::fromUtf8("Стр. 1 из %1").arg(r.PageCount())).size(), 1u);
    // Page totals over the orders that print on each page add up to all of them.
    int sum = 0;
    // section(' ', -1) takes the last word, the page's SUM(orders.ID). The three IDs give 1 + 2 +
    // 3 = 6, so each order must be counted on exactly one page.
    for (const QString &s : all.filter(QString::fromUtf8("Склад №1: всего ")))
        sum += s.section(' ', -1).toInt();
    EXPECT_EQ(sum, 6);
}

TEST_F(ReportCombined, DialogUncheckedMakesOneGroupInEverySubReport)
{
    registerDataSet(report, "orders", "select id, num from q_orders order by id");
    registerDataSet(report, "lines", "select id, order_id, goods, month_no, amount from q_lines order by month_no, id");
    TReportTemplate t = everything();
    t.dialogs[0].controls[1].checked = false;
    // With the box unchecked the group condition is 0 for every row.
    const TPreparedReport &r = prepare(t);
    const QStringList all = texts(r);
    // One group per order that has lines (the third has none).
    EXPECT_EQ(all.filter(QString::fromUtf8("Месяц ")).size(), 2);
}

TEST_F(ReportCombined, EmptyDatasetsPrintTheRestOfTheReport)
{
    // Both queries return no rows. The report must still produce one page whose headers and
    // footers evaluate, with SUM over no orders giving 0.
    registerDataSet(report, "orders", "select id, num from q_orders where id < 0");
    registerDataSet(report, "lines", "select id, order_id, goods, month_no, amount from q_lines where id < 0");
    const TPreparedReport &r = prepare(everything());
    ASSERT_EQ(r.PageCount(), 1);
    EXPECT_TRUE(texts(r).contains(QString::fromUtf8("Склад №1: всего 0")));
    EXPECT_TRUE(texts(r).contains(QString::fromUtf8("Стр. 1 из 1")));
}

TEST_F(ReportCombined, PreparedFileKeepsSubReportsCrossTablesAndColumns)
{
    registerDataSet(report, "orders", "select id, num from q_orders order by id");
    registerDataSet(report, "lines", "select id, order_id, goods, month_no, amount from q_lines order by month_no, id");
    const TPreparedReport &r = prepare(everything());
    report.SavePreparedReport(path("all.svrp"));
    TReport other;
    other.LoadPreparedReport(path("all.svrp"));
    const TPreparedReport &back = other.PreparedReport();
    ASSERT_EQ(back.PageCount(), r.PageCount());
    // Objects are compared in order, page by page, on text, wrapped lines and rectangle, so saving
    // and loading must keep object order as well as content.
    for (int p = 0; p < r.PageCount(); ++p) {
        const auto &a = r.pages[std::size_t(p)].objects;
        const auto &b = back.pages[std::size_t(p)].objects;
        ASSERT_EQ(a.size(), b.size()) << p;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].text, b[i].text);
            EXPECT_EQ(a[i].lines, b[i].lines);
            EXPECT_EQ(a[i].rect, b[i].rect) << a[i].text.toStdString();
        }
    }
    EXPECT_EQ(back.page, r.page);
}

TEST_F(ReportCombined, LongTextsInASubReportOnAPageInColumns)
{
    registerDataSet(report, "orders", "select id, num from q_orders order by id");
    // lpad('', 150, ...) pads to 150 characters with the repeated phrase, so each goods text wraps
    // onto several lines. Ordering by id alone makes the month group change on almost every row.
    registerDataSet(report, "lines",
                    "select id, order_id, goods || ' ' || lpad('', 150, 'очень длинное описание ') as goods,"
                    " month_no, amount from q_lines order by id");
    TReportTemplate t = everything();
    t.subPages[0].bands[1].objects[0].stretch = true;
    t.subPages[0].bands[1].allowSplit = true;
    const TPreparedReport &r = prepare(t);
    // The trailing space in the prefix keeps Товар 1 from matching Товар 10..19. At least one
    // match is required because a split row can leave its start on one piece only, or on several.
    for (int n = 1; n <= 40; ++n) {
        int found = 0;
        for (const QString &s : texts(r))
            found += s.startsWith(QString::fromUtf8("Строка Товар %1 ").arg(n)) ? 1 : 0;
        EXPECT_GE(found, 1) << n;
    }
    QDir().mkpath("/tmp/q2");
    // Writes at most the first three pages as images; nothing in the test reads them back.
    for (int p = 0; p < std::min(r.PageCount(), 3); ++p)
        renderReportPage(r.pages[std::size_t(p)], 4).save(QString("/tmp/q2/long_%1.png").arg(p + 1));
}

TEST_F(ReportCombined, PreparedFileOfTheFirstVersionStillOpens)
{
    // A page of 148 x 210 mm with one text, written as the first version wrote it.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out.setVersion(QDataStream::Qt_6_4);
    // Each page setup is six doubles: width 148, height 210, then four margins. The asserts below
    // read 5 as the left margin and 8 as the bottom one.
    const auto page = [&] { out << 148.0 << 210.0 << 5.0 << 6.0 << 7.0 << 8.0; };
    // Header value, then format number 1, then the report's page setup, a page count of 1, that
    // page's own setup and an object count of 1.
    out << quint32(0x53565250) << quint16(1);
    page();
    out << quint32(1);
    page();
    out << quint32(1);
    TPreparedObject text;
    text.rect = QRectF(5, 6, 40, 5);
    text.text = QString::fromUtf8("Итого");
    text.lines = {text.text};
    // The object's fields are written in the order the reader expects for this format, starting
    // from a default TPreparedObject with only rect, text and lines set.
    out << qint32(text.kind) << text.rect << text.text << text.lines << text.lineHeight << text.clipped << text.value
        << qint32(text.format.kind) << qint32(text.format.decimals) << text.format.thousands
        << text.format.thousandsSeparator << text.format.decimalSeparator << text.format.pattern;
    const TReportStyle &s = text.style;
    out << s.font.family << s.font.size << s.font.bold << s.font.italic << s.font.underline << s.font.color
        << qint32(s.alignment) << qint32(s.rotation) << s.wordWrap;
    for (const TFrameSide *side : {&s.frame.left, &s.frame.top, &s.frame.right, &s.frame.bottom})
        out << side->visible << side->pen.color << side->pen.width << qint32(side->pen.style);
    out << s.fill.color << s.fill.gradientEnd << qint32(s.fill.direction);
    out << text.pen.color << text.pen.width << qint32(text.pen.style) << text.cornerRadius << text.image
        << text.keepAspect << text.checked << text.drawing << text.bookmark << text.hyperlink;
    // A zero count closes the stream after the only object.
    out << quint32(0);
    buffer.close();
    buffer.open(QIODevice::ReadOnly);
    const TPreparedReport r = readPreparedReport(buffer);
    ASSERT_EQ(r.PageCount(), 1);
    // The stream carries no column count, so the reader must give the page setup one column.
    EXPECT_EQ(r.page.height, 210);
    EXPECT_EQ(r.page.marginBottom, 8);
    EXPECT_EQ(r.page.columns, 1);
    EXPECT_EQ(r.pages[0].page.marginLeft, 5);
    ASSERT_EQ(r.pages[0].objects.size(), 1u);
    EXPECT_EQ(r.pages[0].objects[0].text, QString::fromUtf8("Итого"));
    EXPECT_EQ(r.pages[0].objects[0].rect, QRectF(5, 6, 40, 5));
}

// A row whose band goes on over several pages (a sub-report, a split text) counts in the page
// totals of the page it begins on.
TEST_F(ReportCombined, PageTotalsCountARowContinuedOverPagesWhereItBegins)
{
    registerDataSet(report, "orders", "select id, num from q_orders order by id");
    registerDataSet(report, "lines", "select id, order_id, goods, month_no, amount from q_lines order by id");
    // Each case names the trace, says whether the order band keeps its sub-report or gets a long
    // split text instead, sets the page column count, and says whether the sub-page keeps its
    // group band.
    struct Case {
        const char *what;
        bool subReport;
        int columns;
        bool groups;
    };
    for (const Case &c : {Case{"sub-report", true, 1, true}, Case{"sub-report in columns", true, 2, true},
                          Case{"sub-report without groups", true, 1, false}, Case{"split text", false, 1, true}}) {
        SCOPED_TRACE(c.what);
        TReportTemplate t = everything();
        t.page.columns = c.columns;
        if (!c.groups)
            t.subPages[0].bands.erase(t.subPages[0].bands.begin());
        if (!c.subReport) {
            TReportObject &text = t.bands[2].objects[1];
            // QString(300, 'x') with every "xxxxx" replaced by "word " gives 60 words. Repeated 8
            // times behind the order number, that is 480 words, which stretches over more than one
            // page.
            text = reportText(QRectF(30, 0, 60, 20), QString(300, QChar('x')).replace(QString("xxxxx"), "word "));
            text.text = QString("[orders.NUM] ") + text.text.repeated(8);
            text.stretch = true;
            t.bands[2].allowSplit = true;
        }
        const TPreparedReport &r = prepare(t);
        ASSERT_GT(r.PageCount(), 1);
        for (int p = 0; p < r.PageCount(); ++p) {
            // total starts at -1, so a page without its page-header total fails the check.
            int starts = 0, total = -1;
            for (const TPreparedObject &o : r.pages[std::size_t(p)].objects) {
                if (o.text.startsWith(QString::fromUtf8("Заказ З-")))
                    starts += o.text.section('-', 1).toInt();
                if (o.text.startsWith(QString::fromUtf8("Склад №1: всего ")))
                    total = o.text.section(' ', -1).toInt();
            }
            EXPECT_EQ(total, starts) << "page " << p + 1;
        }
    }
}

// The report with everything in it, written to the files other programs read, read back by
// readers of their own: every row of every sub-report and the cross tables' cells are there.
TEST_F(ReportCombined, ExportedFilesHoldEverySubReportRowAndCrossTableCell)
{
    registerDataSet(report, "orders", "select id, num from q_orders order by id");
    registerDataSet(report, "lines", "select id, order_id, goods, month_no, amount from q_lines order by month_no, id");
    const TPreparedReport &r = prepare(everything());
    TReportExportFilter::SetProgressWindowsEnabled(false);
    QDir().mkpath("/tmp/q2");
    for (int p = 0; p < r.PageCount(); ++p)
        renderReportPage(r.pages[std::size_t(p)], 4).save(QString("/tmp/q2/all_%1.png").arg(p + 1));
    // Joins all cells of a workbook read back as JSON, one per line. Numbers are written with 15
    // significant digits, so a total of 8212 comes out as "8212" with no exponent or decimals.
    const auto cellTexts = [](const QJsonObject &book) {
        QString all;
        for (const auto &c : book["cells"].toArray())
            all += (c.toObject().contains("number") ? QString::number(c.toObject()["number"].toDouble(), 'g', 15)
                                                    : c.toObject()["text"].toString()) +
                   '\n';
        return all;
    };
    struct Format {
        const char *name;
        std::function<std::unique_ptr<TReportExportFilter>()> filter;
        std::function<QString(const QString &)> read;
    };
    // Each format pairs a filter factory with a reader that turns the written file into plain
    // text: PDF text extraction, cell lists for XLSX and ODS, and page text for HTML.
    const std::vector<Format> formats = {
        {"report.pdf", [] { return std::make_unique<TPdfExport>(); }, [](const QString &f) { return pdfText(f); }},
        {"report.xlsx", [] { return std::make_unique<TXlsExport>(); },
         [&](const QString &f) { return cellTexts(pythonJson(kXlsxReader, {f})); }},
        {"report.ods", [] { return std::make_unique<TOdsExport>(); },
         [&](const QString &f) { return cellTexts(pythonJson(kOdsReader, {f})); }},
        {"report.html", [] { return std::make_unique<THtmlExport>(); },
         [](const QString &f) { return pythonJson(kHtmlReader, {f})["text"].toString(); }},
    };
    for (const Format &format : formats) {
        SCOPED_TRACE(format.name);
        auto filter = format.filter();
        filter->ShowDialog = false;
        filter->FileName = path(format.name);
        ASSERT_TRUE(filter->Export(r));
        const QString text = format.read(filter->FileName);
        // Each line text is accepted when followed by a newline or a space, or when it ends the
        // text, so Товар 1 never matches inside Товар 10.
        for (int n = 1; n <= 40; ++n)
            EXPECT_TRUE(text.contains(QString::fromUtf8("Строка Товар %1\n").arg(n)) ||
                        text.contains(QString::fromUtf8("Строка Товар %1 ").arg(n)) ||
                        text.endsWith(QString::fromUtf8("Строка Товар %1").arg(n)))
                << n;
        EXPECT_TRUE(text.contains(QString::fromUtf8("Строка Гайка")));
        EXPECT_TRUE(text.contains(QString::fromUtf8("Склад №1: всего")));
        // The cross table's total of the goods "Болт" (month 1, 5) and the grand total.
        EXPECT_TRUE(text.contains(QString::fromUtf8("8\u00a0212")) || text.contains("8 212") || text.contains("8212"))
            << text.right(400).toStdString();
    }
}

// A cross table in a sub-report taller than what is left of the column begins there and is
// cut below one of its rows, never through one.
TEST_F(ReportCombined, CrossTableInASubReportIsCutBetweenItsRows)
{
    registerDataSet(report, "orders", "select id, num from q_orders order by id");
    registerDataSet(report, "lines", "select id, order_id, goods, month_no, amount from q_lines order by month_no, id");
    const TPreparedReport &r = prepare(everything());
    int cells = 0;
    // Bold objects are taken as cross-table cells here. Each must keep its full 6 height, which
    // fails if a page or column break cut through a row.
    for (int p = 0; p < r.PageCount(); ++p)
        for (const TPreparedObject &o : r.pages[std::size_t(p)].objects)
            if (o.style.font.bold) {
                ++cells;
                EXPECT_DOUBLE_EQ(o.rect.height(), 6) << "page " << p + 1 << ": " << o.text.toStdString();
            }
    EXPECT_GT(cells, 3 * 42);
    // The first order's table begins in the second column of the first page, below its lines.
    const auto bolts = findAll(r, QString::fromUtf8("Болт"));
    ASSERT_FALSE(bolts.empty());
    EXPECT_EQ(bolts.front().page, 0);
}

// An object that names an outline entry makes one entry however many pages it goes on over:
// a long text split across pages, a sub-report's row cut with its band.
TEST_F(ReportCombined, AnObjectGoingOnOverPagesMakesOneOutlineEntry)
{
    registerDataSet(report, "orders", "select id, num from q_orders order by id");
    registerDataSet(report, "lines", "select id, order_id, goods, month_no, amount from q_lines order by id");
    for (const bool inSubReport : {false, true}) {
        SCOPED_TRACE(inSubReport ? "in a sub-report" : "on the page");
        TReportTemplate t;
        // The text is 900 words long, enough for more than three pages. Its bookmark evaluates to
        // the order number, so three orders should give exactly three outline entries in order.
        TReportBand order = bandOf(TBandKind::MasterData, 8, {}, 0, "orders");
        TReportObject text = reportText(QRectF(0, 0, 60, 8), QString("[orders.NUM] ") + QString("word ").repeated(900));
        text.stretch = true;
        text.bookmark = "[orders.NUM]";
        if (inSubReport) {
            order.objects = {subReport(QRectF(0, 0, 60, 8), "Text")};
            // In the sub-report case the text sits in a ReportTitle band of the sub-page that may
            // split, while the order band only holds the sub-report.
            TReportBand inner = bandOf(TBandKind::ReportTitle, 8, {}, 0);
            inner.objects = {text};
            inner.allowSplit = true;
            t.subPages = {{"Text", {inner}}};
        } else {
            order.objects = {text};
            order.allowSplit = true;
        }
        t.bands = {order};
        const TPreparedReport &r = prepare(t);
        ASSERT_GT(r.PageCount(), 3);
        QStringList entries;
        for (const TOutlineItem &item : r.outline)
            entries << item.text;
        EXPECT_EQ(entries, QStringList({QString::fromUtf8("З-1"), QString::fromUtf8("З-2"), QString::fromUtf8("З-3")}));
    }
}

// Records across inside a sub-report, under a rotated text that stretches along its height,
// on a page in two columns: every record once, none over another, all inside their column.
TEST_F(ReportCombined, RecordsAcrossInASubReportBesideARotatedStretchingText)
{
    registerDataSet(report, "orders", "select id, num, kind from q_orders order by id");
    registerDataSet(report, "lines", "select id, order_id, goods, month_no, amount from q_lines order by id");
    TReportTemplate t;
    t.page.columns = 2;
    // (190 - 10) / 2 = 90 mm per column.
    t.page.columnGap = 10; // columns 90 mm wide, at 10 and 110 mm
    TReportBand order = bandOf(TBandKind::MasterData, 20, {}, 0, "orders");
    TReportObject turned = reportText(QRectF(0, 0, 8, 20), QString::fromUtf8("Заказ [orders.NUM], [orders.KIND]"));
    turned.style.rotation = 90;
    turned.stretch = true;
    order.objects = {turned, subReport(QRectF(10, 0, 80, 20), "Lines")};
    // The line band is 25 wide in three columns with gaps of 2 inside the 80 wide sub-report: (80
    // - 2 * 2) / 3 is about 25.3, so the records fit across.
    TReportBand line = bandOf(TBandKind::MasterData, 6, "[lines.GOODS]", 25, "lines");
    line.links = {{"ORDER_ID", "ID"}};
    line.columns = 3;
    line.columnGap = 2;
    t.bands = {bandOf(TBandKind::PageHeader, 8, QString::fromUtf8("Заказы по строкам"), 190), order};
    t.subPages = {{"Lines", {line}}};
    const TPreparedReport &r = prepare(t);
    for (int n = 1; n <= 40; ++n)
        EXPECT_EQ(findAll(r, QString::fromUtf8("Товар %1").arg(n)).size(), 1u) << n;
    for (int p = 0; p < r.PageCount(); ++p)
        for (const TPreparedObject &o : r.pages[std::size_t(p)].objects) {
            // Objects left of 100 mm belong to the left column, which ends at 100. The rest must
            // end by 200.
            const bool left = o.rect.left() < 100;
            // 18 mm is taken as the page header's lower edge, so only objects below it are checked
            // against the column bounds.
            if (o.rect.top() >= 18) { // below the page header, which spans the page
                EXPECT_LE(o.rect.right(), (left ? 100 : 200) + 1e-6) << o.text.toStdString();
            }
        }
    // The rotated text holds its line whole: the band is at least as tall as the text is long.
    const auto turnedText = findAll(r, QString::fromUtf8("Заказ З-2, розница"));
    ASSERT_EQ(turnedText.size(), 1u);
    // With a rotation of 90 the text's length runs along the object's height, so the stretched
    // height must be at least the measured width of the line.
    EXPECT_GE(turnedText[0].object->rect.height(),
              reportTextWidth(QString::fromUtf8("Заказ З-2, розница"), turnedText[0].object->style.font));
    QDir().mkpath("/tmp/q2");
    for (int p = 0; p < r.PageCount(); ++p)
        renderReportPage(r.pages[std::size_t(p)], 4).save(QString("/tmp/q2/across_%1.png").arg(p + 1));
}

// A list filled from the dataset the report prints leaves the report all its rows; one filled
// from an empty dataset selects nothing, whatever index the template gives it.
TEST_F(ReportCombined, ListsFilledFromTheReportsOwnDatasets)
{
    // Each case gives the WHERE clause for the orders query, the item index in the template, the
    // title text expected and the number of data rows.
    struct Case {
        const char *where;
        int index;
        QString chosen;
        int rows;
    };
    for (const Case &c : {Case{"", 1, QString::fromUtf8("З-2"), 3}, Case{" where id < 0", 1, "", 0}}) {
        SCOPED_TRACE(c.where);
        // Within the loop, fresh names this local report rather than the suite's database used
        // when the suite is set up, so each case starts with its own data sets.
        TReport fresh;
        fresh.EngineOptions.UseGlobalDataSetList = false;
        fresh.EngineOptions.ShowDialogs = false;
        registerDataSet(fresh, "orders", QString("select id, num from q_orders%1 order by id").arg(c.where));
        TReportTemplate t;
        TDialogControl combo;
        combo.kind = K::ComboBox;
        combo.name = "ComboBox1";
        combo.rect = QRect(8, 8, 150, 21);
        combo.dataSet = "orders";
        combo.field = "NUM";
        // With all three orders, index 1 selects the second item, З-2. With an empty data set the
        // same index selects nothing and the title ends empty.
        combo.itemIndex = c.index;
        t.dialogs = {dialogWith({combo})};
        t.bands = {bandOf(TBandKind::ReportTitle, 6, QString::fromUtf8("Выбран: [ComboBox1.Text]"), 100),
                   bandOf(TBandKind::MasterData, 6, "[orders.NUM]", 100, "orders")};
        fresh.Template() = t;
        ASSERT_TRUE(fresh.PrepareReport());
        const QStringList printed = texts(fresh.PreparedReport());
        ASSERT_FALSE(printed.isEmpty());
        EXPECT_EQ(printed.front(), QString::fromUtf8("Выбран: ") + c.chosen);
        // One title text plus one text per printed order row: 1 + 3 with data, 1 + 0 without.
        EXPECT_EQ(printed.size(), 1 + c.rows);
    }
}
