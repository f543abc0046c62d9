// Totals and values as a print form shows them: running balances in a data band's own row,
// totals of a group of masters over their details, suppressed repeated values on every page,
// check boxes of a whole expression, masters printed only with their details. The printed
// texts are read back from the prepared pages and compared with what the test's own SQL and
// arithmetic give.

#include "ReportTestSupport.h"

#include "EReportError.h"
#include "ReportDesignCanvas.h"
#include "ReportDesigner.h"
#include "ReportExpressionEditor.h"
#include "ReportLayout.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <map>

namespace {

// Printed amounts may group thousands with a no-break space as well as a plain space, so
// printedCents strips both before parsing.
const QString nbsp = QString(QChar(0x00A0));

// A printed amount ("1 234,50") in cents.
long long printedCents(QString text)
{
    // Worked trace: "1 234,50" loses its separators to become "1234,50", takes a decimal point as
    // "1234.50", and parses to 1234.5, giving 123450 cents.
    bool ok = false;
    const double v = text.remove(nbsp).remove(' ').replace(',', '.').toDouble(&ok);
    EXPECT_TRUE(ok) << text.toStdString();
    // Rounding instead of truncating keeps an amount like 1079.19, whose double times 100 may fall
    // just under 107919, from losing a cent.
    return std::llround(v * 100);
}

// Adds r_cust and r_inv to the suite's fresh database once for the whole suite, next to the tables
// the base suite creates.
class ReportTotals : public ReportRunSuite {
protected:
    static void SetUpTestSuite()
    {
        // The base set-up must run first: it creates `fresh`, which the script below runs on.
        ReportSuite::SetUpTestSuite();
        // Four customers in two regions; customer 3 has no invoices. 90 invoices with amounts
        // of varying cents.
        fresh->exec(QString::fromUtf8(
            "create table r_cust (id integer not null primary key, name varchar(20), region varchar(10));\n"
            "create table r_inv (id integer not null primary key, cust_id integer, amount numeric(15,2));\n"
            "commit;\n"
            "insert into r_cust values (1, 'Альфа', 'Север');\n"
            "insert into r_cust values (2, 'Бета', 'Север');\n"
            "insert into r_cust values (3, 'Гамма', 'Север');\n"
            "insert into r_cust values (4, 'Дельта', 'Юг');\n"
            "commit;\n"
            "set term ^ ;\n"
            "execute block as declare i integer = 1; begin\n"
            "  while (i <= 90) do begin\n"
            "    insert into r_inv values (:i, iif(mod(:i, 3) = 0, 4, iif(mod(:i, 3) = 1, 1, 2)),\n"
            "                              mod(:i * 7919, 100000) / 100.0 + 1000);\n"
            "    i = i + 1; end\n"
            "end ^\n"
            "set term ; ^\n"
            "commit;\n"));
    }

    // The rows of the test's own query, each field as text.
    std::vector<QStringList> rowsOf(const QString &select)
    {
        // The suite keeps the dataset it hands out, so the reference stays usable here; the query
        // runs on the suite's connection, not the report's.
        TDbDataSet &ds = dataSet(select);
        ds.Open();
        std::vector<QStringList> rows;
        // Every field is turned into text, so SQL counts and cents can be compared directly with
        // printed strings or parsed with toInt/toLongLong.
        for (int r = 0; r < ds.RowCount(); ++r) {
            QStringList row;
            for (int f = 0; f < ds.FieldCount(); ++f)
                row << ds.Value(r, f).toString();
            rows.push_back(row);
        }
        return rows;
    }

    // Customers grouped by region (data4print), each over its invoices (data4print_2): the
    // group header, the master band "Customers" and the detail band "Invoices"; both datasets
    // registered with the report.
    std::vector<TReportBand> customersByRegionWithInvoices()
    {
        // Customers are ordered by region first, so the group header's condition changes once per
        // region and each customer falls in exactly one group.
        registerDataSet(report, "data4print", "select id, name, region from r_cust order by region, id");
        registerDataSet(report, "data4print_2", "select id, cust_id, amount from r_inv order by id");
        TReportBand group = bandOf(TBandKind::GroupHeader, 6, "[data4print.REGION]", 60);
        group.condition = "[data4print.REGION]";
        TReportBand customers = bandOf(TBandKind::MasterData, 6, "[data4print.NAME]", 60, "data4print");
        customers.name = "Customers";
        TReportBand invoices = bandOf(TBandKind::DetailData, 5, "[data4print_2.AMOUNT]", 60, "data4print_2");
        invoices.name = "Invoices";
        // The detail's CUST_ID is matched to the master's ID, so each customer prints only its own
        // invoices (30 each for customers 1, 2 and 4) and customer 3 prints none.
        invoices.links = {{"CUST_ID", "ID"}};
        // Band order matters: the group header comes before the master, and the detail follows the
        // master it hangs from.
        return {group, customers, invoices};
    }

    // The amounts of the invoices in id order, in cents.
    std::vector<std::pair<int, long long>> invoices()
    {
        std::vector<std::pair<int, long long>> list;
        // The cents are computed in SQL as an exact cast, so expected values carry no
        // floating-point rounding.
        for (const QStringList &row : rowsOf("select id, cast(amount * 100 as bigint) from r_inv order by id"))
            list.emplace_back(row[0].toInt(), row[1].toLongLong());
        return list;
    }
};

// The texts of a page standing at a left edge (mm from the paper's corner), top to bottom.
QStringList column(const TPreparedPage &page, double left)
{
    // Band objects placed at x = 0, 30 and 100 are printed at 10, 40 and 110 on the page, which is
    // why callers pass those lefts; the 0.01 tolerance absorbs double arithmetic.
    std::vector<const TPreparedObject *> found;
    for (const TPreparedObject &o : page.objects)
        if (std::abs(o.rect.left() - left) < 0.01)
            found.push_back(&o);
    // The sort is stable, so objects at the same height keep their order on the page.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto *a, const auto *b) { return a->rect.top() < b->rect.top(); });
    QStringList texts;
    for (const auto *o : found)
        texts << o->text;
    return texts;
}

// The same SUM over band Rows is placed in the rows, the page header and the page footer, so all
// three must agree on one balance at their place in the flow.
TEST_F(ReportTotals, RunningBalanceInTheDataBandIncludesItsOwnRow)
{
    registerDataSet(report, "data4print", "select id, amount from r_inv order by id");
    TReportTemplate t;
    TReportBand rows = band(TBandKind::MasterData, 6, "data4print", "Rows");
    rows.objects = {reportText(QRectF(0, 0, 30, 6), "[data4print.ID]"),
                    reportText(QRectF(30, 0, 50, 6), "[SUM(data4print.AMOUNT, Rows, 1)]")};
    // Carried forward at the top of each page: the balance of the pages before it.
    TReportBand header = band(TBandKind::PageHeader, 6);
    // The header's total sits at x = 100 so it reads back as its own column at 110, apart from the
    // row sums at 40.
    header.objects = {reportText(QRectF(100, 0, 50, 6), "[SUM(data4print.AMOUNT, Rows, 1)]")};
    TReportBand footer = band(TBandKind::PageFooter, 6);
    // The footer's total shares the row sums' left edge, so it appears as the last entry of that
    // column on every page.
    footer.objects = {reportText(QRectF(30, 0, 50, 6), "[SUM(data4print.AMOUNT, Rows, 1)]")};
    t.bands = {header, rows, footer};
    const TPreparedReport &prepared = prepare(t);
    ASSERT_GT(prepared.PageCount(), 1);

    // For example, invoice 1 (1079.19) gives 107919, and invoice 2 (1158.38) gives 107919 + 115838
    // = 223757.
    std::map<int, long long> balance; // by invoice, its own amount included
    long long running = 0;
    for (const auto &[id, cents] : invoices())
        balance[id] = running += cents;
    std::size_t printed = 0;
    long long carried = 0;
    for (const TPreparedPage &page : prepared.pages) {
        const QStringList ids = column(page, 10), sums = column(page, 40), forward = column(page, 110);
        ASSERT_EQ(sums.size(), ids.size() + 1); // the footer's below the rows
        for (int i = 0; i < ids.size(); ++i)
            EXPECT_EQ(printedCents(sums[i]), balance[ids[i].toInt()]) << "invoice " << ids[i].toStdString();
        // The last line of a page and the footer under it agree.
        EXPECT_EQ(printedCents(sums.last()), balance[ids.last().toInt()]);
        ASSERT_EQ(forward.size(), 1);
        // The first page's carried balance is 0, and an empty header text counts as 0; each later
        // header must show the balance of the previous page's last row.
        EXPECT_EQ(forward[0].isEmpty() ? 0 : printedCents(forward[0]), carried) << "page " << printed;
        carried = balance[ids.last().toInt()];
        printed += std::size_t(ids.size());
    }
    // Across all pages, every one of the 90 invoices must be printed once, none lost or repeated
    // at page breaks.
    EXPECT_EQ(printed, balance.size());
}

TEST_F(ReportTotals, RunningBalanceOfRecordsAcrossIncludesEachRecord)
{
    registerDataSet(report, "data4print", "select id, amount from r_inv where id <= 12 order by id");
    TReportTemplate t;
    TReportBand rows = band(TBandKind::MasterData, 12, "data4print", "Rows");
    // With three columns, the 12 records go side by side across the band, id on top and balance
    // under it; the checks below pair them by position rather than by order.
    rows.columns = 3;
    rows.objects = {reportText(QRectF(0, 0, 40, 6), "[data4print.ID]"),
                    reportText(QRectF(0, 6, 40, 6), "[SUM(data4print.AMOUNT, Rows, 1)]")};
    t.bands = {rows};
    const TPreparedReport &prepared = prepare(t);
    ASSERT_EQ(prepared.PageCount(), 1);
    std::map<int, long long> balance;
    long long running = 0;
    for (const auto &[id, cents] : invoices())
        if (id <= 12)
            balance[id] = running += cents;
    const auto &objects = prepared.pages[0].objects;
    int checked = 0;
    // An id text has no comma, while every amount of 1000 or more prints with a decimal comma; a
    // sum belongs to an id when it shares its left edge and starts where the id ends.
    for (const TPreparedObject &id : objects)
        for (const TPreparedObject &sum : objects)
            if (!id.text.contains(',') && std::abs(sum.rect.left() - id.rect.left()) < 0.01 &&
                std::abs(sum.rect.top() - id.rect.bottom()) < 0.01) {
                EXPECT_EQ(printedCents(sum.text), balance[id.text.toInt()]) << "invoice " << id.text.toStdString();
                ++checked;
            }
    // Exactly 12 pairs prove each record got one balance below it, none shared and none missing.
    EXPECT_EQ(checked, 12);
}

// The footer's SUM names no band, and neither does COUNT(); the test checks which band each one
// ends up counting from what prints per region.
TEST_F(ReportTotals, UnnamedTotalsOfAGroupFooterCountTheBandTheirExpressionReads)
{
    TReportTemplate t;
    t.bands = customersByRegionWithInvoices();
    TReportBand footer = band(TBandKind::GroupFooter, 6);
    // The quoted field name "AMOUNT" must be read the same as the bare name the summary uses.
    footer.objects = {reportText(QRectF(0, 0, 60, 6), QString::fromUtf8("Итого [SUM(data4print_2.\"AMOUNT\")]")),
                      reportText(QRectF(60, 0, 60, 6), QString::fromUtf8("Клиентов [COUNT()]"))};
    t.bands.push_back(footer);
    t.bands.push_back(bandOf(TBandKind::ReportSummary, 6, QString::fromUtf8("Всего [SUM(data4print_2.AMOUNT)]"), 60));
    const QStringList printed = texts(prepare(t));

    // The left join with coalesce keeps customers without invoices, so customer 3 still counts:
    // the first region expects 3 customers over 60 invoices, the second 1 customer over 30.
    const auto expected = rowsOf("select c.region, cast(coalesce(sum(i.amount), 0) * 100 as bigint),"
                                 " count(distinct c.id) from r_cust c left join r_inv i on i.cust_id = c.id"
                                 " group by c.region order by c.region");
    ASSERT_EQ(expected.size(), 2u);
    QStringList totals, counts;
    for (const QString &s : printed) {
        // The strings are QString characters, not bytes: "Итого " is 6 characters and "Клиентов "
        // is 9, matching the mid offsets.
        if (s.startsWith(QString::fromUtf8("Итого ")))
            totals << s.mid(6);
        if (s.startsWith(QString::fromUtf8("Клиентов ")))
            counts << s.mid(9);
    }
    ASSERT_EQ(totals.size(), 2);
    ASSERT_EQ(counts.size(), 2);
    long long all = 0;
    for (int g = 0; g < 2; ++g) {
        EXPECT_EQ(printedCents(totals[g]), expected[std::size_t(g)][1].toLongLong()) << g;
        EXPECT_EQ(counts[g], expected[std::size_t(g)][2]) << g;
        all += expected[std::size_t(g)][1].toLongLong();
    }
    // The summary prints last, and its grand total must equal the two regions' totals added
    // together.
    ASSERT_TRUE(printed.last().startsWith(QString::fromUtf8("Всего ")));
    EXPECT_EQ(printedCents(printed.last().mid(6)), all);
}

// Double-clicks an item of one of the expression editor's trees, found by its text (under a
// parent of that text, when given).
void doubleClickItem(QWidget &editor, const char *tree, const QString &text, const QString &parent = {})
{
    // An ASSERT failure here returns only from this helper, so the caller goes on and later checks
    // fail instead.
    auto *widget = editor.findChild<QTreeWidget *>(tree);
    ASSERT_NE(widget, nullptr);
    QTreeWidgetItem *item = nullptr;
    // Every match is scanned, and the last one passing the parent filter wins; the parent is
    // compared by its first-column text.
    for (QTreeWidgetItem *found : widget->findItems(text, Qt::MatchExactly | Qt::MatchRecursive))
        if (parent.isEmpty() || (found->parent() && found->parent()->text(0) == parent))
            item = found;
    ASSERT_NE(item, nullptr) << text.toStdString();
    // Scrolling first puts the item inside the viewport, so its rect's centre is a point the
    // clicks actually reach.
    widget->scrollToItem(item);
    const QPoint at = widget->visualItemRect(item).center();
    // A single click before the double-click selects the item first, as a user's clicks would.
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, at);
}

TEST_F(ReportTotals, TheExpressionEditorNamesTheBandsItsTotalsCount)
{
    TReportTemplate t;
    t.bands = customersByRegionWithInvoices();
    t.bands.push_back(bandOf(TBandKind::GroupFooter, 6, "x", 120));
    report.Template() = t;
    TReportDesigner designer(report);
    designer.resize(1200, 820);
    designer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
    TReportDesignCanvas &canvas = designer.Canvas();
    bool edited = false;
    // The timer is queued before the double-click opens the modal editor; the editor's own event
    // loop then runs the lambda, which fills it in and presses OK so the double-click call can
    // return.
    QTimer::singleShot(0, [&] {
        auto *editor = qobject_cast<TReportExpressionEditor *>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        auto *text = editor->findChild<QPlainTextEdit *>("edtText");
        text->selectAll();
        QTest::keyClicks(text, QString("Total "));
        doubleClickItem(*editor, "treeFunctions", "[SUM()]");
        doubleClickItem(*editor, "treeFields", "AMOUNT", "data4print_2");
        // Moving to the end keeps the typed words after the inserted field, wherever the insertion
        // left the cursor.
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QString(" customers "));
        doubleClickItem(*editor, "treeFunctions", "[COUNT(Customers)]");
        edited = true;
        QTest::mouseClick(editor->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
    // Object {3, 0} is the "x" text of the group footer added fourth; double-clicking it opens the
    // expression editor.
    QTest::mouseDClick(&canvas, Qt::LeftButton, {}, canvas.ObjectRect({3, 0}).center());
    // `edited` proves the lambda ran to the end, not that it stopped at a failed assertion.
    ASSERT_TRUE(edited);
    const TReportTemplate written = designer.EditedTemplate();
    // The editor itself completes the bare SUM with the Invoices band and quotes the field; COUNT
    // keeps the Customers band as picked.
    EXPECT_EQ(written.bands[3].objects[0].text,
              QString("Total [SUM(data4print_2.\"AMOUNT\", Invoices)] customers [COUNT(Customers)]"));

    // What it wrote prints each region's own totals.
    const QStringList printed = texts(prepare(written));
    const auto expected = rowsOf("select cast(coalesce(sum(i.amount), 0) * 100 as bigint), count(distinct c.id)"
                                 " from r_cust c left join r_inv i on i.cust_id = c.id group by c.region"
                                 " order by c.region");
    QStringList footers;
    for (const QString &s : printed)
        if (s.startsWith(QString("Total ")))
            footers << s;
    ASSERT_EQ(footers.size(), int(expected.size()));
    for (std::size_t g = 0; g < expected.size(); ++g) {
        // "Total " is 6 characters; what remains splits at " customers " into the amount and the
        // count.
        const QStringList parts = footers[int(g)].mid(6).split(QString(" customers "));
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(printedCents(parts[0]), expected[g][0].toLongLong());
        EXPECT_EQ(parts[1], expected[g][1]);
    }
}

TEST_F(ReportTotals, AnUnnamedTotalOfADatasetNoBandPrintsNamesItsObjectOrCountsTheOneBandPrintingIt)
{
    registerDataSet(report, "data4print", "select id, name from r_cust order by id");
    registerDataSet(report, "data4print_2", "select id, cust_id, amount from r_inv order by id");
    TReportTemplate t;
    TReportBand summary = bandOf(TBandKind::ReportSummary, 6, "[SUM(data4print_2.AMOUNT)]", 60);
    summary.objects[0].name = "TotalAmount";
    t.bands = {bandOf(TBandKind::MasterData, 6, "[data4print.NAME]", 60, "data4print"), summary};
    // The summary's SUM reads data4print_2, which no band prints, so layout must fail with an
    // error that names both the object and the dataset.
    try {
        layoutReport(t, [this](const QString &name) { return report.FindDataSet(name); });
        FAIL() << "no error";
    } catch (const EReportError &e) {
        EXPECT_TRUE(e.Message().contains("TotalAmount")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("data4print_2")) << e.Message().toStdString();
    }

    // A sub-page printing it is the band it counts.
    TReportSubPage lines;
    lines.name = "Lines";
    TReportBand invoices = bandOf(TBandKind::MasterData, 5, "[data4print_2.AMOUNT]", 40, "data4print_2");
    invoices.links = {{"CUST_ID", "ID"}};
    lines.bands = {invoices};
    t.subPages = {lines};
    // The sub-report in the master band prints Lines once per customer, which makes the Invoices
    // band on the sub-page the band the summary's SUM counts.
    t.bands[0].objects.push_back(subReport(QRectF(60, 0, 40, 6), "Lines"));
    const QStringList printed = texts(prepare(t));
    ASSERT_FALSE(printed.isEmpty());
    // Every invoice's cust_id (1, 2 or 4) is an existing customer, so the expected total covers
    // all 90 invoices; the subquery mirrors the link.
    const auto all = rowsOf("select cast(sum(amount) * 100 as bigint) from r_inv"
                            " where cust_id in (select id from r_cust)");
    EXPECT_EQ(printedCents(printed.last()), all[0][0].toLongLong());
}

// Whether each row's suppressed value shows where it must: on the first row of every page
// and wherever it differs from the row above.
void expectSuppressedRightOnEveryPage(const TPreparedReport &prepared, int rows)
{
    int seen = 0;
    for (int p = 0; p < prepared.PageCount(); ++p) {
        const QStringList n = column(prepared.pages[std::size_t(p)], 10);
        const QStringList tens = column(prepared.pages[std::size_t(p)], 40);
        ASSERT_EQ(n.size(), tens.size()) << "page " << p;
        for (int i = 0; i < n.size(); ++i) {
            // Integer division gives the tens: after row 19 (tens 1), row 20 shows 2, while row 21
            // after 20 stays blank.
            const int value = n[i].toInt() / 10;
            const bool shows = i == 0 || value != n[i - 1].toInt() / 10;
            EXPECT_EQ(tens[i], shows ? QString::number(value) : QString())
                << "page " << p << " row " << n[i].toStdString();
        }
        seen += int(n.size());
    }
    EXPECT_EQ(seen, rows);
}

TEST_F(ReportTotals, SuppressedRepeatedValuesShowOnTheFirstRowOfEachPage)
{
    // Taking n below 200 gives the 199 rows the checks expect, enough to fill more than three
    // pages.
    registerDataSet(report, "data4print", "select n, n / 10 as tens from report_many where n < 200 order by n");
    TReportTemplate t;
    TReportBand rows = band(TBandKind::MasterData, 6, "data4print");
    TReportObject tens = reportText(QRectF(30, 0, 30, 6), "[data4print.TENS]");
    tens.suppressRepeated = true;
    rows.objects = {reportText(QRectF(0, 0, 30, 6), "[data4print.N]"), tens};
    t.bands = {rows};
    const TPreparedReport &prepared = prepare(t);
    ASSERT_GT(prepared.PageCount(), 3);
    expectSuppressedRightOnEveryPage(prepared, 199);

    // Groups kept together move to the next page whole: their rows there start afresh.
    TReportBand group = bandOf(TBandKind::GroupHeader, 6, "", 30);
    // The condition changes every 30 numbers, so each group holds up to 30 rows that keepTogether
    // carries to a new page whole.
    group.condition = "[data4print.N] / 30";
    group.keepTogether = true;
    group.objects = {reportText(QRectF(100, 0, 30, 6), "G")};
    t.bands = {group, rows};
    expectSuppressedRightOnEveryPage(prepare(t), 199);
}

TEST_F(ReportTotals, ACheckBoxIsCheckedByItsWholeExpression)
{
    registerDataSet(report, "data4print", "select id, amount from r_inv order by id");
    TReportTemplate t;
    TReportObject cheap;
    cheap.kind = TObjectKind::CheckBox;
    cheap.rect = QRectF(30, 0, 6, 6);
    // The whole comparison, not just the field, decides whether the box is checked; for example,
    // invoice 1 at 1079.19 is checked, invoice 7 at 1554.33 is not.
    cheap.text = "[data4print.AMOUNT] < 1500";
    TReportBand rows = band(TBandKind::MasterData, 6, "data4print");
    rows.objects = {reportText(QRectF(0, 0, 30, 6), "[data4print.ID]"), cheap};
    TReportObject last = cheap;
    last.rect = QRectF(0, 0, 6, 6);
    // The footer's box is checked only on the last page, where the page number equals the total
    // page count.
    last.text = "[Page#] = [TotalPages#]";
    TReportBand footer = band(TBandKind::PageFooter, 6);
    footer.objects = {last};
    t.bands = {rows, footer};
    const TPreparedReport &prepared = prepare(t);
    ASSERT_GT(prepared.PageCount(), 1);

    std::map<int, bool> below;
    for (const QStringList &row : rowsOf("select id, iif(amount < 1500, 1, 0) from r_inv"))
        below[row[0].toInt()] = row[1] == "1";
    int checks = 0, rowsSeen = 0;
    for (int p = 0; p < prepared.PageCount(); ++p) {
        const auto &objects = prepared.pages[std::size_t(p)].objects;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const TPreparedObject &o = objects[i];
            if (o.kind != TPreparedKind::CheckBox)
                continue;
            // The footer's box at x = 0 prints at left 10; the row boxes print at 40.
            if (std::abs(o.rect.left() - 10) < 0.01) { // the footer's
                EXPECT_EQ(o.checked, p + 1 == prepared.PageCount()) << "page " << p;
                ++checks;
            } else {
                ASSERT_GT(i, 0u);
                // Each row's box follows its id text in the page's objects, so the text just
                // before it tells which invoice it belongs to.
                EXPECT_EQ(o.checked, below[objects[i - 1].text.toInt()]) << objects[i - 1].text.toStdString();
                ++rowsSeen;
            }
        }
    }
    EXPECT_EQ(checks, prepared.PageCount());
    EXPECT_EQ(rowsSeen, 90);
    // Requiring both checked and unchecked rows keeps the test from passing with a box that never
    // changes.
    EXPECT_TRUE(std::any_of(below.begin(), below.end(), [](const auto &b) { return b.second; }));
    EXPECT_TRUE(std::any_of(below.begin(), below.end(), [](const auto &b) { return !b.second; }));
}

TEST_F(ReportTotals, AMasterThatNeedsDetailsPrintsOnlyWithThem)
{
    registerDataSet(report, "data4print", "select id, name from r_cust order by id");
    // Invoices 1 to 6 belong to customers 1, 2, 4, 1, 2, 4, so customer 3 has no details to print
    // with.
    registerDataSet(report, "data4print_2", "select id, cust_id, amount from r_inv where id <= 6 order by id");
    TReportTemplate t;
    TReportBand customers = bandOf(TBandKind::MasterData, 6, "[data4print.NAME]", 60, "data4print");
    customers.name = "Customers";
    customers.needsDetail = true;
    TReportBand invoices = bandOf(TBandKind::DetailData, 5, "- [data4print_2.ID]", 60, "data4print_2");
    invoices.links = {{"CUST_ID", "ID"}};
    TReportBand summary = bandOf(TBandKind::ReportSummary, 6, QString::fromUtf8("Клиентов [COUNT(Customers)]"), 60);
    t.bands = {customers, invoices, summary};
    // Saved and read back as a stored form is.
    const TReportTemplate stored = TReportTemplate::fromXml(t.toXml());
    ASSERT_TRUE(stored.bands[0].needsDetail);
    QStringList expected;
    for (const QStringList &row : rowsOf("select c.name, i.id from r_cust c join r_inv i on i.cust_id = c.id"
                                         " where i.id <= 6 order by c.id, i.id")) {
        if (!expected.contains(row[0]))
            expected << row[0];
        expected << "- " + row[1];
    }
    // COUNT(Customers) counts only the masters actually printed: 3 here, not the 4 customers in
    // the table.
    const auto customersWith =
        rowsOf("select count(distinct cust_id) from r_inv where id <= 6 and cust_id in (select id from r_cust)");
    expected << QString::fromUtf8("Клиентов ") + customersWith[0][0];
    // Expected: each customer's name, then its invoice lines ("- 1", "- 4" for customer 1, and so
    // on), ending with the count.
    EXPECT_EQ(texts(prepare(stored)), expected);
}

} // namespace
