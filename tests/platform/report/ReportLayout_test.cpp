/*
 * Prepares whole reports from datasets read by SQL and checks the prepared pages: texts,
 * positions, page breaks and the band each object came from. A TReport finds datasets in its own
 * list from registerDataSet, or also in the program's list when EngineOptions.UseGlobalDataSetList
 * is on. The template is set before PrepareReport, and PreparedReport is read after it; several
 * tests change a setting or the datasets and prepare the same report again.
 */
#include "ReportTestSupport.h"

#include "EReportError.h"

using ReportLayout = ReportSuite;

TEST_F(ReportLayout, ExpressionsTakeEachRowsValuesWithNullAsEmpty)
{
    TReport report;
    // Only the report's own datasets are searched.
    report.EngineOptions.UseGlobalDataSetList = false;
    registerDataSet(report, "data4print", kGoodsSelect);
    report.Template() = goodsTemplate();
    ASSERT_TRUE(report.PrepareReport());

    // The second row's null NOTE prints empty, prices print two decimals, and &, <, >, braces and
    // the backslash come out unescaped.
    EXPECT_EQ(texts(report.PreparedReport()),
              QStringList({QString::fromUtf8("Болт М8: 12,50"), QString::fromUtf8("оцинкованный"),
                           "Nut & <bolt> {x} \\ y: 3,00", "", QString::fromUtf8("Шайба: 0,75"), "plain"}));
}

TEST_F(ReportLayout, MasterBandIsPlacedOncePerRowEachBelowTheLast)
{
    TReport report;
    registerDataSet(report, "data4print", kGoodsSelect);
    report.Template() = goodsTemplate();
    report.PrepareReport();

    const auto &report1 = report.PreparedReport();
    ASSERT_EQ(report1.PageCount(), 1);
    // There are six objects, two for each of the three rows, in row order.
    const auto &items = report1.pages[0].objects;
    ASSERT_EQ(items.size(), 6u);
    const double top = report1.page.marginTop;
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // Row r's first object starts 6r mm below the top margin, so each copy of the band sits
        // right under the previous one.
        EXPECT_DOUBLE_EQ(items[2 * row].rect.top(), top + 6 * row);
        // The second object of each row stands 80 mm right of the left margin and is framed on
        // every side.
        EXPECT_DOUBLE_EQ(items[2 * row + 1].rect.left(), report1.page.marginLeft + 80);
        EXPECT_TRUE(items[2 * row + 1].style.frame.all());
    }
}

TEST_F(ReportLayout, EngineOpensAClosedDatasetWhenItFirstReadsIt)
{
    TReport report;
    TReportDataSet &rds = registerDataSet(report, "data4print", kGoodsSelect);
    // The dataset starts closed; after preparing it is open, and the six objects show that every
    // row was read.
    ASSERT_FALSE(rds.DataSet()->Active());
    report.Template() = goodsTemplate();
    report.PrepareReport();
    EXPECT_TRUE(rds.DataSet()->Active());
    EXPECT_EQ(report.PreparedReport().pages[0].objects.size(), 6u);
}

TEST_F(ReportLayout, DatasetNamesAreLookedUpInTheGlobalListOnlyWhenSwitchedOn)
{
    TReport owner;
    registerDataSet(owner, "data4print", kGoodsSelect);

    TReport other; // knows no dataset of its own
    other.Template() = goodsTemplate();
    other.EngineOptions.UseGlobalDataSetList = false;
    // data4print is registered only with owner, so other cannot find it without the global list;
    // switched on, it finds owner's dataset by name.
    EXPECT_THROW(other.PrepareReport(), EReportError);
    other.EngineOptions.UseGlobalDataSetList = true;
    other.PrepareReport();
    EXPECT_EQ(texts(other.PreparedReport()).size(), 6);

    // A dataset registered with the report hides the program's others of its name.
    registerDataSet(other, "DATA4PRINT", "select n as name, n as price, n as note from report_many where n = 7");
    other.PrepareReport();
    EXPECT_EQ(texts(other.PreparedReport()), QStringList({"7: 7", "7"}));
}

TEST_F(ReportLayout, ReleasedReportDatasetIsNoLongerOffered)
{
    TReport report;
    report.EngineOptions.UseGlobalDataSetList = false;
    auto rds = std::make_unique<TReportDataSet>("data4print", &dataSet(kGoodsSelect));
    report.EnabledDataSets().Add(rds.get());
    // Adding the same dataset twice still counts once.
    report.EnabledDataSets().Add(rds.get());
    EXPECT_EQ(report.EnabledDataSets().Count(), 1);
    // Destroying the TReportDataSet takes it off the report's list, so it is no longer found by
    // name.
    rds.reset();
    EXPECT_EQ(report.EnabledDataSets().Count(), 0);
    EXPECT_EQ(report.FindDataSet("data4print"), nullptr);
}

TEST_F(ReportLayout, UnknownDatasetOrFieldIsAnErrorNamingIt)
{
    struct Case {
        const char *name;
        QString text;
        QString says;
    };
    const Case cases[] = {
        {"unknown dataset", "[data4print_9.\"NAME\"]", "data4print_9"},
        {"unknown field", "[data4print.\"NO_SUCH\"]", "NO_SUCH"},
        {"unknown field unquoted", "[data4print.NO_SUCH]", "NO_SUCH"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TReport report;
        report.EngineOptions.UseGlobalDataSetList = false;
        registerDataSet(report, "data4print", kGoodsSelect);
        report.Template() = goodsTemplate();
        // The first band's first text is replaced by each case's expression, and the message must
        // name the unknown dataset or field, quoted or not.
        report.Template().bands[0].objects[0].text = c.text;
        try {
            report.PrepareReport();
            ADD_FAILURE() << "prepared";
        } catch (const EReportError &e) {
            EXPECT_TRUE(e.Message().contains(c.says)) << e.what();
        }
    }
}

TEST_F(ReportLayout, TextsThatAreNoFieldExpressionsStayAsTyped)
{
    TReport report;
    registerDataSet(report, "data4print", kGoodsSelect);
    TReportTemplate t;
    TReportBand title;
    title.kind = TBandKind::ReportTitle;
    title.objects.push_back(
        reportText(QRectF(0, 0, 50, 6), QString::fromUtf8("[not an expression] [x] [см.приложение] [")));
    title.objects.push_back(reportText(QRectF(50, 0, 50, 6), QString::fromUtf8("Первый: [data4print.\"NAME\"]")));
    t.bands.push_back(title);
    report.Template() = t;
    report.PrepareReport();
    EXPECT_EQ(texts(report.PreparedReport()),
              QStringList({QString::fromUtf8("[not an expression] [x] [см.приложение] ["),
                           QString::fromUtf8("Первый: Болт М8")}));
}

TEST_F(ReportLayout, EmptyTemplatePrintsEveryRegisteredDatasetAsATable)
{
    TReport report;
    report.EngineOptions.UseGlobalDataSetList = false;
    registerDataSet(report, "data4print", kGoodsSelect);
    registerDataSet(report, "data4print_2", "select n from report_many where n <= 2 order by n");
    // With no template, each registered dataset prints as a table: its name, upper-case field
    // names, then one row per record.
    report.PrepareReport();

    EXPECT_EQ(texts(report.PreparedReport()), QStringList({"data4print",
                                                           "ID",
                                                           "NAME",
                                                           "PRICE",
                                                           "NOTE",
                                                           "1",
                                                           QString::fromUtf8("Болт М8"),
                                                           "12,50",
                                                           QString::fromUtf8("оцинкованный"),
                                                           "2",
                                                           "Nut & <bolt> {x} \\ y",
                                                           "3,00",
                                                           "",
                                                           "3",
                                                           QString::fromUtf8("Шайба"),
                                                           "0,75",
                                                           "plain",
                                                           "data4print_2",
                                                           "N",
                                                           "1",
                                                           "2"}));
    // Columns as wide as their contents need, across the page; numbers to the right.
    const auto &cells = report.PreparedReport().pages.front().objects;
    // After the name and four headers, cells 5 to 8 are the first row's ID, NAME, PRICE and NOTE.
    const TPreparedObject &id = cells[5], &name = cells[6], &price = cells[7], &note = cells[8];
    EXPECT_EQ(id.style.alignment & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(price.style.alignment & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(name.style.alignment & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_LT(id.rect.width(), name.rect.width());
    EXPECT_LT(id.rect.width(), note.rect.width());
    // Taken together, the columns span the page's content width to within 0.01 mm.
    EXPECT_NEAR(note.rect.right() - id.rect.left(), report.PreparedReport().page.contentWidth(), 0.01);
    for (const TPreparedObject *o : {&id, &name, &price, &note})
        EXPECT_FALSE(o->clipped) << o->text.toStdString();
}

TEST_F(ReportLayout, ManyRowsBreakIntoPagesWithHeaderAndFooterOnEach)
{
    TReport report;
    registerDataSet(report, "data4print", "select n from report_many order by n");
    TReportTemplate t;
    // Each band gets one text 60 mm wide and as tall as the band.
    auto band = [](TBandKind kind, double height, const QString &dataSet, const QString &text) {
        TReportBand b;
        b.kind = kind;
        b.height = height;
        b.dataSet = dataSet;
        b.objects.push_back(reportText(QRectF(0, 0, 60, height), text));
        return b;
    };
    t.bands = {band(TBandKind::PageHeader, 10, "", "Header"), band(TBandKind::ReportTitle, 15, "", "Title"),
               band(TBandKind::MasterData, 6, "data4print", "[data4print.N]"),
               band(TBandKind::PageFooter, 7, "", "Page [PAGE#] of [TOTALPAGES#]")};
    t.bands[1].afterPageHeader = true; // the title below the header, not above it
    report.Template() = t;
    report.PrepareReport();

    const auto &prepared = report.PreparedReport();
    // 297 - 10 - 10 margins, less 10 header and 7 footer: 260 mm, 43 rows of 6 mm; 40 on
    // the first page under the title.
    const int pages = 1 + (300 - 40 + 42) / 43;
    ASSERT_EQ(prepared.PageCount(), pages);
    QStringList numbers;
    for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE(p);
        const auto &items = prepared.pages[p].objects;
        EXPECT_EQ(items.front().text, "Header");
        // TOTALPAGES# in capitals resolves to the final count on every page, the first included.
        EXPECT_EQ(items.back().text, QString("Page %1 of %2").arg(p + 1).arg(pages));
        // The footer sits at the bottom: 297 less the 10 mm margin less its 7 mm height, 280.
        EXPECT_DOUBLE_EQ(items.back().rect.top(), 297 - 10 - 7);
        for (const auto &item : items) {
            // No object reaches below the bottom margin at 287 mm.
            EXPECT_LE(item.rect.bottom(), 297 - 10 + 1e-9);
            // Each object knows the band it came from: text documents take the page's
            // header and footer apart from its body.
            const TPreparedBand band = item.text == "Header"          ? TPreparedBand::PageHeader
                                       : item.text.startsWith("Page") ? TPreparedBand::PageFooter
                                                                      : TPreparedBand::Body;
            EXPECT_EQ(item.band, band) << item.text.toStdString();
            if (item.text != "Header" && item.text != "Title" && !item.text.startsWith("Page"))
                numbers << item.text;
        }
    }
    ASSERT_EQ(numbers.size(), 300);
    for (int n = 1; n <= 300; ++n)
        ASSERT_EQ(numbers[n - 1], QString::number(n));
    // Because of afterPageHeader, the title is second on page one, right after the header.
    EXPECT_EQ(prepared.pages[0].objects[1].text, "Title");
}
