/*
 * Round-trips report templates through their XML form and checks what the reader refuses. A
 * template that sets every construct away from its default is written with toXml, read back with
 * fromXml, and compared band by band and then whole. It is then written again, and the output must
 * be the same bytes. Smaller templates check three more things: unused columns and sub-pages are
 * left out, texts keep their whitespace and XML-like characters, and version-1 files still read.
 * Malformed or inconsistent documents must throw EReportError, and the message must contain a
 * fragment that names the fault.
 */
#include "EReportError.h"
#include "ReportTemplate.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Gives the picture object real image bytes to round-trip: a small solid-colour image encoded as
// PNG into an in-memory byte array.
QByteArray pngBytes()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    // The QBuffer writes straight into `bytes`, and it must be opened for writing before save can
    // put anything into it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A template in which every construct of the format differs from its default at least once.
TReportTemplate everyConstruct()
{
    // Each field set below differs from its default somewhere, so a writer or reader that drops a
    // field or falls back to its default makes the comparison fail.
    TReportTemplate t;
    t.page = {297, 210, 15.25, 12, 15, 0.1};
    t.page.columns = 3;
    t.page.columnGap = 4.5;

    TReportBand title;
    title.kind = TBandKind::ReportTitle;
    title.name = "Title";
    title.height = 20.125;
    title.afterPageHeader = true;
    // The text holds a quoted field name and a line break, and the hyperlink holds &, < and >, so
    // both must be escaped when written and restored when read.
    TReportObject heading =
        reportText(QRectF(0, 0, 180, 10), QString::fromUtf8("Счёт № [data4print.\"NUM\"]\nот [Date]"));
    heading.name = "Heading";
    heading.style.font = {"Liberation Serif", 14.5, true, true, true, QColor(0x12, 0x34, 0x56)};
    heading.style.alignment = Qt::AlignHCenter | Qt::AlignTop;
    heading.style.fill = {QColor(255, 255, 200), QColor(200, 200, 255), TGradientDirection::BackwardDiagonal};
    heading.bookmark = "[data4print.\"NUM\"]";
    heading.hyperlink = "https://example.org/?a=1&b=<2>";
    title.objects.push_back(heading);
    TReportObject logo;
    logo.kind = TObjectKind::Picture;
    logo.rect = QRectF(180, 0, 20, 10);
    logo.picture = pngBytes();
    logo.keepAspect = false;
    title.objects.push_back(logo);
    t.bands.push_back(title);

    TReportBand header;
    header.kind = TBandKind::PageHeader;
    header.height = 8;
    header.printOnFirstPage = false;
    header.printOnLastPage = false;
    // XML special characters, both kinds of quote, a tab, doubled spaces and a trailing space all
    // have to survive as written.
    TReportObject rotated = reportText(QRectF(0, 0, 8, 30), "a < b & c > d \"q\" 'apos'\ttab  two spaces ");
    // 90 is a rotation the reader accepts; a rotation of 45 is refused in the error cases below.
    rotated.style.rotation = 90;
    rotated.style.wordWrap = false;
    rotated.style.alignment = Qt::AlignJustify | Qt::AlignBottom;
    rotated.style.frame.left = {true, {QColor(255, 0, 0), 0.5, TLineStyle::Dash}};
    rotated.style.frame.bottom = {true, {Qt::black, 1, TLineStyle::Double}};
    // This side is switched off but still carries its own semi-transparent pen, so the pen of a
    // disabled frame side must round-trip too.
    rotated.style.frame.right = {false, {QColor(0, 0, 255, 128), 0.3, TLineStyle::DashDotDot}};
    header.objects.push_back(rotated);
    TReportObject line;
    line.kind = TObjectKind::Line;
    line.rect = QRectF(0, 7.5, 190, 0);
    line.pen = {QColor(0, 128, 0), 0.75, TLineStyle::Dot};
    header.objects.push_back(line);
    t.bands.push_back(header);

    TReportBand columns;
    columns.kind = TBandKind::ColumnHeader;
    columns.height = 6;
    TReportObject box;
    box.kind = TObjectKind::Rect;
    box.rect = QRectF(0, 0, 190, 6);
    box.cornerRadius = 2;
    // An invalid QColor has to stay distinct from any real colour, black included.
    box.pen.color = QColor();
    box.style.fill.color = QColor(230, 230, 230);
    columns.objects.push_back(box);
    t.bands.push_back(columns);

    TReportBand master;
    master.kind = TBandKind::MasterData;
    master.name = "Orders";
    master.dataSet = "data4print";
    master.height = 7;
    master.keepWithNext = true;
    master.newPageCondition = "[data4print.\"ID\"] > 10";
    master.columns = 2; // in the page's column of 85.92 mm
    master.columnWidth = 40.25;
    // The page's column of 85.92 mm is (297 − 15.25 − 15 − 2 × 4.5) / 3. Two record columns of
    // 40.25 mm with a 2 mm gap take 2 × 40.25 + 2 = 82.5 mm, so they fit.
    master.columnGap = 2;
    TReportObject lines;
    // Refers by name to the sub-page defined at the end of the template, which findSubPage looks
    // up later.
    lines.kind = TObjectKind::SubReport;
    lines.name = "LinesReport";
    lines.rect = QRectF(60, 0, 80, 7);
    lines.subPage = "Lines page";
    master.objects.push_back(lines);
    t.bands.push_back(master);

    TReportBand group;
    group.kind = TBandKind::GroupHeader;
    // The parent is a band that comes later in the list, so references by name must round-trip
    // whatever the band order.
    group.name = "ByGoods";
    group.parent = "Lines";
    group.condition = "[data4print_2.\"GOODS\"]";
    group.newPage = true;
    group.keepTogether = true;
    t.bands.push_back(group);

    TReportBand detail;
    detail.kind = TBandKind::DetailData;
    detail.name = "Lines";
    detail.parent = "Orders";
    detail.dataSet = "data4print_2";
    // Two link pairs, so more than one link has to be written, with its order kept.
    detail.links = {{"ORDER_ID", "ID"}, {"KIND", "KIND"}};
    detail.allowSplit = true;
    TReportObject amount = reportText(QRectF(100, 0, 30, 6), "[data4print_2.\"AMOUNT\"]");
    amount.format = {TFormatKind::Number, 3, false, "'", ".", ""};
    amount.hideZero = true;
    amount.suppressRepeated = true;
    amount.stretch = true;
    detail.objects.push_back(amount);
    TReportObject when = reportText(QRectF(130, 0, 30, 6), "[data4print_2.\"WHEN\"]");
    when.format.kind = TFormatKind::DateTime;
    when.format.pattern = "dd.MM.yyyy hh:mm";
    detail.objects.push_back(when);
    TReportObject done;
    done.kind = TObjectKind::CheckBox;
    done.rect = QRectF(160, 0, 5, 5);
    done.text = "[data4print_2.\"DONE\"] = 1";
    detail.objects.push_back(done);
    t.bands.push_back(detail);

    TReportBand sub;
    sub.kind = TBandKind::SubDetailData;
    sub.parent = "Lines";
    sub.dataSet = "data4print_3";
    sub.masterParams = true;
    t.bands.push_back(sub);

    TReportBand child;
    child.kind = TBandKind::Child;
    child.parent = "Lines";
    child.height = 3;
    t.bands.push_back(child);

    TReportBand dataHeader;
    dataHeader.kind = TBandKind::DataHeader;
    dataHeader.parent = "Lines";
    dataHeader.repeatOnEveryPage = true;
    t.bands.push_back(dataHeader);

    TReportBand footer;
    footer.kind = TBandKind::GroupFooter;
    footer.parent = "ByGoods";
    // The sum takes a third argument besides the field and the band, and it must come back as
    // written.
    footer.objects.push_back(reportText(QRectF(0, 0, 60, 6), "[SUM(data4print_2.\"AMOUNT\", Lines, 1)]"));
    t.bands.push_back(footer);

    TReportBand dataFooter;
    dataFooter.kind = TBandKind::DataFooter;
    dataFooter.parent = "Lines";
    t.bands.push_back(dataFooter);

    TReportBand summary;
    summary.kind = TBandKind::ReportSummary;
    summary.height = 60;
    TReportObject cross;
    cross.kind = TObjectKind::CrossTab;
    cross.rect = QRectF(0, 0, 100, 20);
    cross.crossTab = {"data4print_2", "GOODS", "KIND", "AMOUNT", TAggregate::Count, false, false, 40, 25, 5};
    summary.objects.push_back(cross);
    TReportObject chart;
    chart.kind = TObjectKind::Chart;
    chart.rect = QRectF(100, 0, 90, 60);
    chart.chart = {TChartType::Pie,           "data4print_2",    "GOODS", "AMOUNT",
                   QString::fromUtf8("Доли"), QColor(200, 0, 0), false};
    summary.objects.push_back(chart);
    t.bands.push_back(summary);

    TReportBand pageFooter;
    pageFooter.kind = TBandKind::PageFooter;
    pageFooter.height = 7;
    pageFooter.objects.push_back(
        reportText(QRectF(0, 0, 190, 6), QString::fromUtf8("Страница [Page#] из [TotalPages#]")));
    t.bands.push_back(pageFooter);

    TReportSubPage linesPage;
    linesPage.name = "Lines page";
    TReportBand subMaster;
    subMaster.name = "SubLines";
    subMaster.dataSet = "data4print_2";
    subMaster.links = {{"ORDER_ID", "ID"}};
    subMaster.objects.push_back(reportText(QRectF(0, 0, 80, 6), "[data4print_2.\"GOODS\"]"));
    linesPage.bands.push_back(subMaster);
    TReportBand subSummary;
    subSummary.kind = TBandKind::ReportSummary;
    linesPage.bands.push_back(subSummary);
    t.subPages.push_back(linesPage);
    // A sub-page with a Cyrillic name and no bands checks that an empty sub-page is still written
    // and read.
    t.subPages.push_back({QString::fromUtf8("Пустая"), {}});
    return t;
}

} // namespace

TEST(ReportTemplateXml, EveryConstructReadsBackEqual)
{
    const TReportTemplate t = everyConstruct();
    const QByteArray xml = t.toXml();
    const TReportTemplate back = TReportTemplate::fromXml(xml);
    ASSERT_EQ(back.bands.size(), t.bands.size());
    for (std::size_t i = 0; i < t.bands.size(); ++i) {
        SCOPED_TRACE(i);
        // Comparing one band at a time points a failure at the band; the whole XML is printed
        // alongside it.
        EXPECT_TRUE(back.bands[i] == t.bands[i]) << xml.constData();
    }
    EXPECT_TRUE(back == t);
    // Written again, the file is the same: nothing was lost or invented on the way.
    EXPECT_EQ(back.toXml(), xml);
    // Spot checks of the markup itself: the version attribute, the page columns written as
    // attributes, and the sub-report and sub-page elements.
    EXPECT_TRUE(xml.contains("<report-template version=\"2\">")) << xml.constData();
    EXPECT_TRUE(xml.contains("columns=\"3\" column-gap=\"4.5\"/>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<subreport name=\"LinesReport\"")) << xml.constData();
    EXPECT_TRUE(xml.contains("<subpage name=\"Lines page\">")) << xml.constData();
    ASSERT_EQ(back.subPages.size(), 2u);
    // The lookup ignores letter case, and it returns nullptr when no sub-page has the name.
    EXPECT_EQ(back.findSubPage("lines PAGE"), &back.subPages[0]);
    EXPECT_EQ(back.findSubPage("none"), nullptr);
}

// A default template with one empty band must write no column or sub-page markup, and reading it
// back gives one column and no sub-pages.
TEST(ReportTemplateXml, ColumnsAndSubPagesAreLeftOutWhenNotUsed)
{
    TReportTemplate t;
    t.bands.push_back(TReportBand());
    const QByteArray xml = t.toXml();
    for (const char *word : {"columns", "column-width", "column-gap", "subpage", "subreport"})
        EXPECT_FALSE(xml.contains(word)) << word << xml.constData();
    const TReportTemplate back = TReportTemplate::fromXml(xml);
    EXPECT_EQ(back.page.columns, 1);
    // 190 mm is the same width the error cases below quote for a band on the default page.
    EXPECT_DOUBLE_EQ(back.page.columnSpan(), 190);
    EXPECT_TRUE(back.subPages.empty());
}

TEST(ReportTemplateXml, TextsKeepLineBreaksTabsAndOuterSpaces)
{
    TReportTemplate t;
    TReportBand band;
    // Outer spaces, a trailing newline, an empty line, CRLF, a lone tab and the CDATA closing and
    // opening sequences must each come back unchanged.
    for (const char *text :
         {"  leading and trailing  ", "one\ntwo\n\nfour\n", "windows\r\nlines", "\t", "]]> <![CDATA["})
        band.objects.push_back(reportText(QRectF(0, 0, 10, 5), QString::fromUtf8(text)));
    t.bands.push_back(band);
    const TReportTemplate back = TReportTemplate::fromXml(t.toXml());
    ASSERT_EQ(back.bands.size(), 1u);
    for (std::size_t i = 0; i < band.objects.size(); ++i)
        EXPECT_EQ(back.bands[0].objects[i].text, band.objects[i].text) << i;
}

// The version-1 layout puts font, alignment and frame directly as attributes of the text element.
// The reader has to map them into the object's style, and the result must then write out as the
// current version.
TEST(ReportTemplateXml, FirstVersionFilesStillRead)
{
    const QByteArray v1 =
        QString::fromUtf8("<?xml version=\"1.0\"?>\n"
                          "<report-template version=\"1\">\n"
                          " <page width=\"210\" height=\"297\" margin-left=\"10\" margin-top=\"10\""
                          " margin-right=\"10\" margin-bottom=\"10\"/>\n"
                          " <band kind=\"report-title\" height=\"12\">\n"
                          "  <text left=\"0\" top=\"1\" width=\"100\" height=\"6\" font=\"DejaVu Serif\" size=\"12\""
                          " bold=\"1\" italic=\"0\" halign=\"center\" valign=\"top\" frame=\"1\">Отчёт\nвторая</text>\n"
                          " </band>\n"
                          " <band kind=\"master-data\" height=\"6\" dataset=\"data4print\">\n"
                          "  <text left=\"0\" top=\"0\" width=\"50\" height=\"6\">[data4print.\"NAME\"]</text>\n"
                          " </band>\n"
                          "</report-template>\n")
            .toUtf8();
    const TReportTemplate t = TReportTemplate::fromXml(v1);
    ASSERT_EQ(t.bands.size(), 2u);
    const TReportObject &title = t.bands[0].objects.at(0);
    EXPECT_EQ(t.bands[0].kind, TBandKind::ReportTitle);
    EXPECT_EQ(title.text, QString::fromUtf8("Отчёт\nвторая"));
    EXPECT_EQ(title.style.font.family, "DejaVu Serif");
    EXPECT_TRUE(title.style.font.bold);
    // frame="1" turns on all four sides, while a text without the attribute has none.
    EXPECT_TRUE(title.style.frame.all());
    EXPECT_EQ(title.style.alignment, Qt::AlignHCenter | Qt::AlignTop);
    EXPECT_EQ(t.bands[1].dataSet, "data4print");
    EXPECT_EQ(t.bands[1].objects.at(0).text, "[data4print.\"NAME\"]");
    EXPECT_FALSE(t.bands[1].objects.at(0).style.frame.any());
    // Read and written again it is a file of the current version that reads back equal.
    EXPECT_TRUE(TReportTemplate::fromXml(t.toXml()) == t);
}

// Every case is a document that fromXml must refuse. Reading any of them without an exception is a
// failure, and the thrown message must contain the case's fragment.
TEST(ReportTemplateXml, WrongFilesAreRefusedWithWhatIsWrong)
{
    struct Case {
        const char *name;
        const char *xml;
        const char *says;
    };
    // Worked limits behind the column cases. Three page columns with a 100 mm gap need 200 mm of
    // gaps out of 190. With two page columns and a 10 mm gap, each column is (190 − 10) / 2 = 90
    // mm, and two record columns of 45.5 mm need 91. Forty record columns in 190 mm would be 4.75
    // mm each, under the 5 mm minimum. On a sub-page, 2 × 100 = 200 exceeds 190. A left margin of
    // 20 given after the band leaves 180 mm for 2 × 91 = 182.
    const Case cases[] = {
        {"newer version", "<report-template version=\"99\"/>", "новее"},
        {"no version", "<report-template/>", "верси"},
        {"unknown band", "<report-template version=\"2\"><band kind=\"sideways\"/></report-template>", "sideways"},
        {"unknown object", "<report-template version=\"2\"><band kind=\"master-data\"><blob/></band></report-template>",
         "blob"},
        {"bad rotation",
         "<report-template version=\"2\"><band kind=\"master-data\"><text rotation=\"45\"/></band></report-template>",
         "поворот"},
        {"bad colour",
         "<report-template version=\"2\"><band kind=\"master-data\"><text><font color=\"#zz\"/></text></band>"
         "</report-template>",
         "цвет"},
        {"broken XML", "<report-template version=\"2\"><band", "строка"},
        {"no columns", "<report-template version=\"2\"><page columns=\"0\"/></report-template>", "колонок"},
        {"columns wider than the page",
         "<report-template version=\"2\"><page columns=\"3\" column-gap=\"100\"/></report-template>", "колонкам"},
        {"band columns not a number",
         "<report-template version=\"2\"><band kind=\"master-data\" columns=\"two\"/></report-template>", "two"},
        // Records across that leave no room: the band is the page's column, or at most the
        // page inside its margins on a sub-page; a page given after the bands counts too.
        {"records across with a gap leaving no room",
         "<report-template version=\"2\"><band kind=\"master-data\" name=\"Labels\" columns=\"3\" "
         "column-gap=\"100\"/></report-template>",
         "колонки записей бэнда \"Labels\" не помещаются в его ширину 190 мм (колонок: 3, промежуток 100 мм"},
        {"records across wider than the page's column",
         "<report-template version=\"2\"><page columns=\"2\" column-gap=\"10\"/><band kind=\"master-data\" "
         "columns=\"2\" column-width=\"45.5\"/></report-template>",
         "не помещаются в его ширину 90 мм (колонок: 2, промежуток 0 мм, ширина колонки 45,5 мм"},
        {"records across narrower than a column can be",
         "<report-template version=\"2\"><band kind=\"detail-data\" columns=\"40\"/></report-template>",
         "колонке нужно не меньше 5 мм"},
        {"records across on a sub-page",
         "<report-template version=\"2\"><subpage name=\"a\"><band kind=\"master-data\" columns=\"2\" "
         "column-width=\"100\"/></subpage></report-template>",
         "ширину 190 мм"},
        {"records across on a page given after them",
         "<report-template version=\"2\"><band kind=\"master-data\" columns=\"2\" column-width=\"91\"/>"
         "<page margin-left=\"20\"/></report-template>",
         "ширину 180 мм"},
        {"sub-page without a name", "<report-template version=\"2\"><subpage/></report-template>", "подстраница"},
        {"sub-page holding no band",
         "<report-template version=\"2\"><subpage name=\"a\"><text/></subpage></report-template>", "text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TReportTemplate::fromXml(c.xml);
            ADD_FAILURE() << "read";
        } catch (const EReportError &e) {
            // Message() is what gets matched, and what() is printed to show the full text on a
            // mismatch.
            EXPECT_TRUE(e.Message().contains(c.says)) << e.what();
        }
    }
    // Records across that just fill the band read.
    const TReportTemplate fits = TReportTemplate::fromXml(
        "<report-template version=\"2\"><band kind=\"master-data\" columns=\"2\" column-width=\"95\"/>"
        "<band kind=\"master-data\" columns=\"38\"/></report-template>");
    // Both bands sit exactly at the limits: 2 × 95 = 190 fills the band, and 190 / 38 = 5 mm is
    // the smallest column allowed.
    ASSERT_EQ(fits.bands.size(), 2u);
    EXPECT_EQ(fits.bands[1].columns, 38);
}
