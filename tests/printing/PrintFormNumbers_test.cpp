// Print forms of the kinds ERP sites keep, stored in the catalogue, previewed through it and
// exported to PDF: every number read back with pdftotext and compared with the test's own
// arithmetic over the rows it stored.
#include "SmartPrintTestSupport.h"

#include "ReportExport.h"
#include "TReport.h"
#include "smartprint.h"

#include <QDir>
#include <QProcess>

#include <map>

namespace {

// The text of each page as pdftotext lays it out, one simplified line per printed line.
std::vector<QStringList> pdfLines(const QString &file)
{
    // pdftotextPages gives one string per page; blank lines are dropped and simplified() collapses
    // every run of white space, so columns printed apart read back with one space between them,
    // e.g. "Д-001     627 105,62" becomes "Д-001 627 105,62".
    QStringList pages = pdftotextPages(file);
    std::vector<QStringList> result;
    for (const QString &page : pages) {
        QStringList lines;
        for (const QString &line : page.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines << line.simplified();
        // A page with no text still gets an entry, an empty list, so the index of each entry stays
        // the page number minus one.
        result.push_back(lines);
    }
    return result;
}

// Kopecks as the report prints money: "1 234 567,89" (the no-break group separator read
// back as a space).
QString money(qint64 kopecks)
{
    // The magnitude is formatted and the sign put in front, so -5 gives "-0,05".
    const bool negative = kopecks < 0;
    const qint64 a = negative ? -kopecks : kopecks;
    QString whole = QString::number(a / 100);
    // A space goes in every three digits counted from the right: 1234567 becomes "1234 567", then
    // "1 234 567". The loop stops before position 0, so there is never a leading space.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(' '));
    // Kopecks always print as two digits, zero padded: 123456789 gives "1 234 567,89".
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',') +
           QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

// Kopecks as a literal for the numeric(15,2) columns, with a dot and no grouping: 62710562 gives
// "627105.62". Every value the tests pass here is zero or more.
QString sql(qint64 kopecks)
{
    return QStringLiteral("%1.%2").arg(kopecks / 100).arg(kopecks % 100, 2, 10, QLatin1Char('0'));
}

// One text element of the template, 6 high at its band's top. The chained arg calls fill %1 to %5
// in turn with name, left, width, align and content; the content is HTML-escaped so expressions
// with double quotes, such as [data4print."DOC"], stay valid inside the element.
QString text(const char *name, double left, double width, const char *content, const char *align = "left")
{
    return QStringLiteral("<text name=\"%1\" left=\"%2\" top=\"0\" width=\"%3\" height=\"6\" halign=\"%4\">"
                          "<content>%5</content></text>")
        .arg(QLatin1String(name))
        .arg(left)
        .arg(width)
        .arg(QLatin1String(align))
        .arg(QString::fromUtf8(content).toHtmlEscaped());
}

// An A4 page, 210 by 297, with margins of 10 on every side leaves 190 of width, the right edge the
// widest bands below reach (130 + 60).
QString page(const QString &bands)
{
    return QStringLiteral("<report-template version=\"2\"><page width=\"210\" height=\"297\" margin-left=\"10\" "
                          "margin-top=\"10\" margin-right=\"10\" margin-bottom=\"10\"/>") +
           bands + QStringLiteral("</report-template>");
}

} // namespace

class PrintFormNumbers : public SmartPrintSuite {
protected:
    // Runs once for the whole suite, after the base suite has its database. Amounts are
    // numeric(15,2), so the tests hold them as whole kopecks and write them with sql().
    static void SetUpTestSuite()
    {
        SmartPrintSuite::SetUpTestSuite();
        database->exec(QStringLiteral(
            "create table cash_moves (id integer not null primary key, doc varchar(20), "
            "income numeric(15,2), expense numeric(15,2));"
            "create table customers (id integer not null primary key, name varchar(40), region varchar(20));"
            "create table invoices (id integer not null primary key, customer_id integer, amount numeric(15,2));"
            "create table stock (id integer not null primary key, warehouse varchar(30), mon varchar(7), "
            "qty numeric(15,2));"));
    }

    // The form's report previewed from the catalogue and exported to PDF from there. With
    // SOLVARN_SHOTS set, the preview's picture and the pages as images stay in the temp folder.
    std::vector<QStringList> printed(int key, const QString &name)
    {
        // The PDF is named after the form's name, so each test passes a different name.
        const QString file = tempDir.filePath(name + QStringLiteral(".pdf"));
        // The form is found by field_key, failing the test if absent. The modal handler is
        // registered before BtnPrint is clicked, so the export runs against the preview that click
        // opens and uses the report it prepared.
        onCatalogue([&](Tfrmsmartprint &c) {
            ASSERT_TRUE(c.qsmart->Locate(QStringLiteral("field_key"), key));
            onModal([&](QWidget &preview) {
                if (qEnvironmentVariableIsSet("SOLVARN_SHOTS"))
                    preview.grab().save(QDir::temp().filePath(name + QStringLiteral("-preview.png")));
                TPdfExport pdf;
                pdf.ShowDialog = false;
                pdf.ShowProgress = false;
                pdf.FileName = file;
                // No dialog and no progress window: the export goes straight to the file.
                EXPECT_TRUE(pdf.Export(c.Report1->PreparedReport()));
            });
            click(c, "BtnPrint");
        });
        // Called only after the catalogue handler is in place.
        EXPECT_TRUE(Tfrmsmartprint::start_print(QStringLiteral("1"), 2, 1, {}, {}, {}, {}, {}, {}, 0));
        // Any dialog shown on the way fails the test, and the message texts are printed to say
        // which.
        EXPECT_TRUE(seam.dialogs.Calls().empty())
            << seam.dialogs.Texts(TScriptedDialogs::ckMessage).join('\n').toStdString();
        // Each page is written as a PNG at 110 dpi under the form's name in the system temp
        // folder.
        if (qEnvironmentVariableIsSet("SOLVARN_SHOTS"))
            QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"),
                                                           QStringLiteral("110"), file, QDir::temp().filePath(name)});
        // The file is read back only after the export and print have finished.
        return pdfLines(file);
    }
};

// A cash register by day over three pages, each day kept on one page: each row's running
// balance, each day's sums, each page footer's sums of exactly the rows printed on its page
// and the balance under its last row, carried to the next page's header, and the report's totals.
TEST_F(PrintFormNumbers, CashRegisterBalancesAndPageSums)
{
    // A stored row kept in kopecks, so the test can redo every sum and the running balance itself.
    struct Move {
        QString doc;
        qint64 income, expense;
    };
    std::vector<Move> moves;
    // Amounts run from 1 to 250000000 kopecks. When i divides by 3 the row is an expense of half
    // the amount and no income, otherwise income only. Row 1: amount 62710562, income "627
    // 105,62", expense "0,00".
    for (int i = 1; i <= 100; ++i) {
        const qint64 amount = (qint64(i) * 7919 * 7919) % 250000000 + 1;
        moves.push_back(
            {QStringLiteral("Д-%1").arg(i, 3, 10, QLatin1Char('0')), i % 3 ? amount : 0, i % 3 ? 0 : amount / 2});
        // The same numbers go to the table through sql(), so stored and expected values agree to
        // the kopeck.
        observer.exec(QStringLiteral("insert into cash_moves values (?, ?, ?, ?)"),
                      {i, moves.back().doc, sql(moves.back().income), sql(moves.back().expense)});
    }
    // The balance cell sums INCOME - EXPENSE over the Rows band with a third argument of 1; the
    // checks below expect it to show the balance through the current row.
    const QString rows =
        text("Doc", 0, 30, "[data4print.\"DOC\"]") + text("Income", 30, 50, "[data4print.\"INCOME\"]", "right") +
        text("Expense", 80, 50, "[data4print.\"EXPENSE\"]", "right") +
        text("Balance", 130, 60, "[SUM(data4print.\"INCOME\" - data4print.\"EXPENSE\", Rows, 1)]", "right");
    // Header, day group kept together, rows, day footer, summary and page footer. The header's
    // carried amount and the footer's PageBalance use the same running SUM as the rows, so both
    // are checked against the one balance.
    const QString report = page(
        QStringLiteral("<band kind=\"page-header\" name=\"Header\" height=\"8\">") +
        text("Caption", 0, 130, "Реестр кассовых документов, лист [Page#] из [TotalPages#]") +
        text("Carried", 130, 60, "Перенос: [SUM(data4print.\"INCOME\" - data4print.\"EXPENSE\", Rows, 1)]", "right") +
        QStringLiteral("</band><band kind=\"group-header\" name=\"Day\" height=\"6\" keep-together=\"1\" "
                       "condition=\"[data4print.&quot;DAY_NO&quot;]\">") +
        text("DayCaption", 0, 190, "День [data4print.\"DAY_NO\"]") +
        QStringLiteral("</band><band kind=\"master-data\" name=\"Rows\" height=\"6\" dataset=\"data4print\">") + rows +
        QStringLiteral("</band><band kind=\"group-footer\" name=\"DayTotal\" height=\"6\">") +
        text("DayTotalCaption", 0, 30, "За день:") +
        text("DayIncome", 30, 50, "[SUM(data4print.\"INCOME\")]", "right") +
        text("DayExpense", 80, 50, "[SUM(data4print.\"EXPENSE\")]", "right") +
        QStringLiteral("</band><band kind=\"report-summary\" name=\"Summary\" height=\"6\">") +
        text("Total", 0, 30, "Всего:") + text("TotalIncome", 30, 50, "[SUM(data4print.\"INCOME\")]", "right") +
        text("TotalExpense", 80, 50, "[SUM(data4print.\"EXPENSE\")]", "right") +
        QStringLiteral("</band><band kind=\"page-footer\" name=\"Footer\" height=\"6\">") +
        text("PageTotal", 0, 30, "По листу:") + text("PageIncome", 30, 50, "[SUM(data4print.\"INCOME\")]", "right") +
        text("PageExpense", 80, 50, "[SUM(data4print.\"EXPENSE\")]", "right") +
        text("PageBalance", 130, 60, "[SUM(data4print.\"INCOME\" - data4print.\"EXPENSE\", Rows, 1)]", "right") +
        QStringLiteral("</band>"));
    // day_no = (id - 1) / 7 + 1 makes seven rows a day: ids 1 to 7 are day 1, and 99 and 100 alone
    // form day 15.
    addForm({1, 2, QStringLiteral("Реестр"),
             QStringLiteral("select doc, income, expense, (id - 1) / 7 + 1 as day_no from cash_moves order by id"),
             report});

    const auto pages = printed(1, QStringLiteral("register"));
    // Fewer than three pages would leave the carry between pages unchecked.
    ASSERT_GE(pages.size(), 3u);
    // next is the index of the next row expected and runs across pages; balance is never reset, so
    // at each page's start it holds every earlier page's rows.
    std::size_t next = 0;
    qint64 balance = 0, totalIncome = 0, totalExpense = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        const QStringList &lines = pages[p];
        ASSERT_FALSE(lines.isEmpty());
        // The page header carries the balance of the rows above it forward.
        EXPECT_EQ(lines.first(), QStringLiteral("Реестр кассовых документов, лист %1 из %2 Перенос: %3")
                                     .arg(p + 1)
                                     .arg(pages.size())
                                     .arg(money(balance)));
        // Page sums start anew on each page, day sums at each day header.
        qint64 pageIncome = 0, pageExpense = 0, dayIncome = 0, dayExpense = 0;
        for (const QString &line : lines) {
            // The header must name the day of the row after it: with next = 7 it reads "День 2".
            if (line.startsWith(QStringLiteral("День "))) {
                // A day is kept together on one page.
                EXPECT_EQ(line, QStringLiteral("День %1").arg(next / 7 + 1));
                dayIncome = dayExpense = 0;
            } else if (line.startsWith(QStringLiteral("За день: "))) {
                // A day footer only follows a seventh row of a day or the last row of all.
                EXPECT_EQ(line, QStringLiteral("За день: %1 %2").arg(money(dayIncome), money(dayExpense)));
                EXPECT_TRUE(next % 7 == 0 || next == moves.size()) << next;
            }
            // Only row lines, all beginning with "Д-", move the count on.
            if (!line.startsWith(QStringLiteral("Д-")))
                continue;
            ASSERT_LT(next, moves.size());
            EXPECT_FALSE(next % 7 != 0 && line == lines.at(1)) << "a day cut by the page: " << next;
            const Move &m = moves[next++];
            balance += m.income - m.expense;
            pageIncome += m.income;
            pageExpense += m.expense;
            dayIncome += m.income;
            dayExpense += m.expense;
            // Row 1 must read "Д-001 627 105,62 0,00 627 105,62".
            EXPECT_EQ(line, QStringList({m.doc, money(m.income), money(m.expense), money(balance)}).join(' '));
        }
        // The footer sums only the rows read on this page, and its balance is the one after this
        // page's last row.
        EXPECT_TRUE(lines.contains(
            QStringLiteral("По листу: %1 %2 %3").arg(money(pageIncome), money(pageExpense), money(balance))))
            << lines.join('\n').toStdString();
        totalIncome += pageIncome;
        totalExpense += pageExpense;
    }
    // Every row printed exactly once over all pages.
    EXPECT_EQ(next, moves.size());
    EXPECT_TRUE(pages.back().contains(QStringLiteral("Всего: %1 %2").arg(money(totalIncome), money(totalExpense))));
}

// Invoices by customer in groups by region: the group footer's unnamed SUM totals the
// region's invoices, its COUNT() the region's customers; the summary the whole.
TEST_F(PrintFormNumbers, InvoicesByCustomerGroupTotals)
{
    // Both tables are emptied first, so only this test's rows enter the form.
    observer.exec(QStringLiteral("delete from invoices"));
    observer.exec(QStringLiteral("delete from customers"));
    const char *regions[] = {"Восток", "Запад", "Север"};
    // The map is ordered, but the checks use contains, so the order of regions on paper does not
    // matter.
    std::map<QString, std::pair<qint64, int>> expected; // region: invoices' sum, customers
    QStringList customerLines;                          // each customer's data footer
    int invoices = 0;
    int invoice = 0;
    // regions[c % 3] gives each region three customers: 3, 6 and 9 are Восток, 1, 4 and 7 Запад,
    // 2, 5 and 8 Север.
    for (int c = 1; c <= 9; ++c) {
        const QString region = QString::fromUtf8(regions[c % 3]);
        observer.exec(QStringLiteral("insert into customers values (?, ?, ?)"),
                      {c, QStringLiteral("ООО Клиент %1").arg(c), region});
        ++expected[region].second;
        // Counts for customers 1 to 9 are 2, 3, 4, 0, 2, 3, 4, 1, 2: 21 invoices.
        const int count = c == 4 ? 0 : c % 4 + 1; // customer 4 has no invoices
        qint64 sum = 0;
        for (int k = 0; k < count; ++k) {
            qint64 amount = (qint64(c) * 104729 + k * 1299709) % 9000000000LL + 5;
            // A first invoice ending in 25 or 75 kopecks puts its 18% tax on half a kopeck: 0.25 *
            // 0.18 = 0.045 and 0.75 * 0.18 = 0.135.
            if (k == 0) // its tax a tie of half a kopeck
                amount = amount - amount % 100 + (c % 2 ? 25 : 75);
            observer.exec(QStringLiteral("insert into invoices values (?, ?, ?)"), {++invoice, c, sql(amount)});
            expected[region].first += amount;
            sum += amount;
        }
        // A customer with no invoices has no expected data footer.
        if (count)
            customerLines << QStringLiteral("Счетов %1 на %2").arg(count).arg(money(sum));
        invoices += count;
    }
    // The region header and footer sum the detail dataset data4print_2 over their group; the
    // checks expect the data footer's COUNT() to count the customer's invoices and the group
    // footer's the region's customers. The tax is formatted with two decimals.
    const QString report = page(
        QStringLiteral(
            "<band kind=\"group-header\" name=\"Region\" height=\"6\" condition=\"[data4print.&quot;REGION&quot;]\">") +
        text("RegionName", 0, 190, "Регион [data4print.\"REGION\"] на [SUM(data4print_2.\"AMOUNT\")]") +
        QStringLiteral("</band><band kind=\"master-data\" name=\"Customers\" height=\"6\" dataset=\"data4print\">") +
        text("Customer", 5, 100, "[data4print.\"NAME\"]") +
        QStringLiteral("</band><band kind=\"detail-data\" name=\"Invoices\" parent=\"Customers\" height=\"6\" "
                       "dataset=\"data4print_2\"><link detail=\"CUSTOMER_ID\" master=\"ID\"/>") +
        text("Invoice", 10, 60, "Счёт № [data4print_2.\"ID\"]") +
        text("Amount", 100, 50, "[data4print_2.\"AMOUNT\"]", "right") +
        QStringLiteral(
            "<text name=\"Tax\" left=\"150\" top=\"0\" width=\"40\" height=\"6\" halign=\"right\">"
            "<format kind=\"number\" decimals=\"2\"/><content>[data4print_2.\"AMOUNT\" * 0.18]</content></text>") +
        QStringLiteral("</band><band kind=\"data-footer\" name=\"CustomerTotal\" parent=\"Invoices\" height=\"6\">") +
        text("CustomerSum", 10, 140, "Счетов [COUNT()] на [SUM(data4print_2.\"AMOUNT\")]") +
        QStringLiteral("</band><band kind=\"group-footer\" name=\"RegionTotal\" height=\"6\">") +
        text("RegionSum", 0, 150, "Итого по региону [data4print.\"REGION\"]: [SUM(data4print_2.\"AMOUNT\")]") +
        text("RegionCount", 150, 40, "клиентов: [COUNT()]") +
        QStringLiteral("</band><band kind=\"report-summary\" name=\"Summary\" height=\"6\">") +
        text("AllSum", 0, 150, "Всего: [SUM(data4print_2.\"AMOUNT\")], средний счёт [AVG(data4print_2.\"AMOUNT\")]") +
        text("AllCount", 150, 40, "клиентов: [COUNT()]") + QStringLiteral("</band>"));
    // The "--$DATASET2" line splits the SQL into two datasets; the second, data4print_2, is tied
    // to customers by CUSTOMER_ID = ID.
    addForm({2, 2, QStringLiteral("Счета по клиентам"),
             QStringLiteral("select id, name, region from customers order by region, id\n--$DATASET2\n"
                            "select id, customer_id, amount from invoices order by id"),
             report});

    const auto pages = printed(2, QStringLiteral("invoices"));
    // All pages in one list, since a group's lines may fall on any page.
    QStringList all;
    for (const QStringList &p : pages)
        all << p;
    qint64 grand = 0;
    for (const auto &[region, totals] : expected) {
        SCOPED_TRACE(region.toStdString());
        EXPECT_TRUE(all.contains(QStringLiteral("Регион %1 на %2").arg(region, money(totals.first))))
            << all.join('\n').toStdString();
        EXPECT_TRUE(all.contains(
            QStringLiteral("Итого по региону %1: %2 клиентов: %3").arg(region, money(totals.first)).arg(totals.second)))
            << all.join('\n').toStdString();
        grand += totals.first;
    }
    // The mean rounded half away from zero to the kopeck.
    const qint64 mean = (2 * grand + invoices) / (2 * invoices);
    // The summary counts all nine customers, the one without invoices too.
    EXPECT_TRUE(all.contains(QStringLiteral("Всего: %1, средний счёт %2 клиентов: 9").arg(money(grand), money(mean))))
        << all.join('\n').toStdString();
    QStringList footers;
    for (const QString &line : all)
        if (line.startsWith(QStringLiteral("Счетов ")))
            footers << line;
    // Footers come in region order and customerLines in id order, so both are sorted before
    // comparing.
    footers.sort();
    customerLines.sort();
    EXPECT_EQ(footers, customerLines);
    // Each invoice line prints its own amount, as stored, and its tax rounded to the kopeck
    // as the server rounds it, half away from zero (in the order of the groups).
    const QVariantList stored = observer.column(QStringLiteral(
        "select 'Счёт № ' || id || ' ' || cast(amount as varchar(20)) || ' ' || "
        "cast(cast(round(amount * 0.18, 2) as numeric(15,2)) as varchar(20)) from invoices order by id"));
    // Spaces go on both sides, because printed amounts carry group spaces and stored ones none:
    // "Счёт № 1 1 047,25 188,51" and "Счёт № 1 1047.25 188.51" both become "Счёт№11047,25188,51".
    QStringList printedLines;
    for (const QString &line : all)
        if (line.startsWith(QStringLiteral("Счёт № ")))
            printedLines << QString(line).remove(QLatin1Char(' '));
    QStringList storedLines;
    for (const QVariant &v : stored)
        storedLines << v.toString().replace(QLatin1Char('.'), QLatin1Char(',')).remove(QLatin1Char(' '));
    // Printed lines follow the groups, stored ones the ids; sorting makes the order irrelevant.
    printedLines.sort();
    storedLines.sort();
    EXPECT_EQ(printedLines, storedLines);
}

// Stock by warehouse and month over a year as a cross table of wide numbers, cut into slices
// the page's width holds, beside a chart of the warehouses' sums: every cell and total, slice
// by slice, as the test's own sums.
TEST_F(PrintFormNumbers, StockCrossTableAndChart)
{
    // Stock is emptied so every cell is the sum of this test's rows only.
    observer.exec(QStringLiteral("delete from stock"));
    const QStringList warehouses{QStringLiteral("Центральный"), QStringLiteral("Северный склад"),
                                 QStringLiteral("Южный")};
    const int months = 12;
    // Two stored rows add into each (warehouse, month) cell, so every cell shows an aggregate, not
    // a single row.
    std::map<std::pair<int, int>, qint64> cells;
    int id = 0;
    for (int w = 0; w < 3; ++w)
        for (int m = 0; m < months; ++m)
            for (int k = 0; k < 2; ++k) {
                // Each quantity lies between 7 and 1900000006 kopecks, so a cell of two reaches
                // eight-digit rubles: numbers wide enough that the table is cut into slices.
                const qint64 qty = (qint64(w + 1) * 617283945 + m * 98765431 + k * 1000003) % 1900000000LL + 7;
                observer.exec(
                    QStringLiteral("insert into stock values (?, ?, ?, ?)"),
                    {++id, warehouses[w], QStringLiteral("2026-%1").arg(m + 1, 2, 10, QLatin1Char('0')), sql(qty)});
                cells[{w, m}] += qty;
            }
    // Rows by WAREHOUSE, columns by MON, QTY summed, sorted, with totals; the chart below sums QTY
    // by warehouse.
    const QString report =
        page(QStringLiteral("<band kind=\"report-title\" name=\"Title\" height=\"20\">"
                            "<crosstab name=\"Stock\" left=\"0\" top=\"0\" width=\"50\" height=\"6\">"
                            "<crosstab dataset=\"data4print\" row-field=\"WAREHOUSE\" column-field=\"MON\" "
                            "value-field=\"QTY\" aggregate=\"sum\" sorted=\"1\" totals=\"1\"/></crosstab></band>"
                            "<band kind=\"report-summary\" name=\"Summary\" height=\"90\">"
                            "<chart name=\"Chart\" left=\"0\" top=\"5\" width=\"190\" height=\"80\">"
                            "<chart type=\"bar\" dataset=\"data4print\" category-field=\"WAREHOUSE\" "
                            "value-field=\"QTY\" aggregate=\"sum\" title=\"Остатки по складам\"/></chart></band>"));
    addForm(
        {3, 2, QStringLiteral("Остатки"), QStringLiteral("select warehouse, mon, qty from stock order by id"), report});

    const auto pages = printed(3, QStringLiteral("stock"));
    // Each row's values, slice after slice, joined: the row header starts each of its lines.
    std::map<QString, QStringList> printedRows;
    // Column header tokens from every slice in print order; matching the list below means each
    // month and the total column print exactly once, in order.
    QStringList headers;
    for (const QStringList &lines : pages)
        for (const QString &line : lines) {
            // Header lines hold only month labels, all starting with the same year prefix.
            if (line.startsWith(QStringLiteral("2026-"))) {
                headers << line.split(QLatin1Char(' '));
                continue;
            }
            // "Северный склад" is two words, so the whole name plus a space is matched. Row lines
            // carry money with a comma; lines of the chart's labels do not.
            for (const QString &name : warehouses + QStringList{QStringLiteral("Итого")})
                if (line.startsWith(name + QLatin1Char(' ')) && line.contains(QLatin1Char(','))) // not the chart's
                    printedRows[name] << line.mid(name.size() + 1);
        }
    QStringList expectedHeaders;
    for (int m = 0; m < months; ++m)
        expectedHeaders << QStringLiteral("2026-%1").arg(m + 1, 2, 10, QLatin1Char('0'));
    expectedHeaders << QStringLiteral("Итого");
    EXPECT_EQ(headers, expectedHeaders);
    // Column totals are summed along the warehouse loop for the Итого row.
    std::vector<qint64> columnTotals(months, 0);
    qint64 grand = 0;
    for (int w = 0; w < 3; ++w) {
        SCOPED_TRACE(warehouses[w].toStdString());
        QStringList expected;
        qint64 rowTotal = 0;
        for (int m = 0; m < months; ++m) {
            expected << money(cells[{w, m}]);
            rowTotal += cells[{w, m}];
            columnTotals[m] += cells[{w, m}];
        }
        expected << money(rowTotal);
        grand += rowTotal;
        // The row's pieces from every slice, joined, must equal the whole row of month cells and
        // its total.
        EXPECT_EQ(printedRows[warehouses[w]].join(' '), expected.join(' '));
    }
    QStringList totals;
    for (qint64 t : columnTotals)
        totals << money(t);
    totals << money(grand);
    // The totals row holds each month's sum over the three warehouses and the grand total last.
    EXPECT_EQ(printedRows[QStringLiteral("Итого")].join(' '), totals.join(' '));
}
