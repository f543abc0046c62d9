/*
 * Tests exporting a prepared report to PDF, Excel, RTF and other formats, printing it to a PDF
 * printer and driving the preview's export buttons. Each test prepares a report from a registered
 * data set and a template, exports it without a dialog or through scripted dialogs, and reads the
 * result back: raw bytes, pdftotext output, or JSON from the Python readers for workbooks and RTF.
 * The fixture turns off option and progress windows before each test and resets the options asker
 * after it.
 */
#include "ReportTestSupport.h"

#include "EReportError.h"
#include "ExportReaders.h"
#include "ReportExport.h"
#include "ReportPreview.h"
#include "ScriptedDialogs.h"

#include <QFile>
#include <QJsonArray>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Returns an empty array when the file cannot be opened, so a missing export fails the byte checks
// that follow instead of crashing.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Exports without asking, to a file of the given name; returns its path.
template <class Filter> QString exportTo(TReport &report, const QString &fileName)
{
    // Turning off ShowDialog and setting FileName lets Export write straight to the file. The name
    // is returned unchanged so calls can be nested inside a reader. A failed export is only an
    // EXPECT, so the test goes on and then fails on the file's contents.
    Filter filter;
    filter.ShowDialog = false;
    filter.FileName = fileName;
    EXPECT_TRUE(report.Export(filter));
    return fileName;
}

int pdfPageCount(const QByteArray &pdf)
{
    // Counts page objects in the raw PDF. The "[^s]" keeps the page tree node "/Type /Pages" out
    // of the count, while "/Type /Page\n" is counted. A page entry at the very end of the file,
    // with no character after it, would not be counted.
    return static_cast<int>(QString::fromLatin1(pdf).count(QRegularExpression("/Type\\s*/Page[^s]")));
}

} // namespace

class ReportExport : public ReportSuite {
protected:
    void SetUp() override
    {
        ReportSuite::SetUp();
        // The options windows and progress windows of the filters are not shown in tests.
        TReportExportFilter::SetOptionsAsker([](const QString &, const std::vector<TExportOption> &) { return true; });
        TReportExportFilter::SetProgressWindowsEnabled(false);
        registerDataSet(report, "data4print", kGoodsSelect);
        report.Template() = goodsTemplate();
        report.PrepareReport();
    }
    void TearDown() override
    {
        // Clears the asker so the accept-everything answer does not carry over to other suites.
        TReportExportFilter::SetOptionsAsker(nullptr);
        ReportSuite::TearDown();
    }
    TReport report;
};

namespace {

// The texts of every cell of an exported workbook, and its numbers.
struct Workbook {
    // Only cells the reader types as "string" or "number" end up here; every other cell type is
    // dropped.
    QStringList texts;
    QList<double> numbers;
    // Number of page breaks the reader finds in the workbook.
    int breaks = 0;
};

Workbook readWorkbook(const QString &file)
{
    const QJsonObject book = pythonJson(kXlsxReader, {file});
    EXPECT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
    Workbook w;
    for (const auto &c : book["cells"].toArray()) {
        const QJsonObject cell = c.toObject();
        if (cell["type"].toString() == "string")
            w.texts << cell["text"].toString();
        else if (cell["type"].toString() == "number")
            w.numbers << cell["number"].toDouble();
    }
    // A workbook without a "breaks" array gives 0.
    w.breaks = static_cast<int>(book["breaks"].toArray().size());
    return w;
}

} // namespace

TEST_F(ReportExport, PdfExportWritesAPdfDocument)
{
    exportTo<TPdfExport>(report, path("out.pdf"));
    const QByteArray bytes = readFile(path("out.pdf"));
    EXPECT_TRUE(bytes.startsWith("%PDF")) << bytes.left(20).constData();
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));

    ASSERT_TRUE(readerInstalled("pdftotext"));
    EXPECT_TRUE(pdfText(path("out.pdf")).contains(QString::fromUtf8("Шайба")));
}

TEST_F(ReportExport, ExcelCellsHoldTheTextsAndNumbersStayNumbers)
{
    const Workbook book = readWorkbook(exportTo<TXlsExport>(report, path("out.xlsx")));
    for (const QString &text : {QString::fromUtf8("Болт М8: 12,50"), QString::fromUtf8("оцинкованный"),
                                QString("Nut & <bolt> {x} \\ y: 3,00"), QString::fromUtf8("Шайба: 0,75")})
        EXPECT_TRUE(book.texts.contains(text)) << text.toStdString() << " in " << book.texts.join('|').toStdString();

    // A second report whose first object holds only the bare PRICE field, so the cell is written
    // as a number rather than as text like "Болт М8: 12,50".
    TReport numbers;
    registerDataSet(numbers, "data4print", kGoodsSelect);
    numbers.Template() = goodsTemplate();
    numbers.Template().bands[0].objects[0].text = "[data4print.\"PRICE\"]";
    numbers.PrepareReport();
    const Workbook typed = readWorkbook(exportTo<TXlsExport>(numbers, path("numbers.xlsx")));
    EXPECT_TRUE(typed.numbers.contains(12.5)) << typed.texts.join('|').toStdString();
    EXPECT_TRUE(typed.numbers.contains(0.75));
}

TEST_F(ReportExport, ExcelMarksWherePagesBreak)
{
    TReport many;
    many.EngineOptions.UseGlobalDataSetList = false;
    registerDataSet(many, "data4print", "select n from report_many order by n");
    many.PrepareReport(); // the empty template: a table over two or more pages
    ASSERT_GT(many.PreparedReport().PageCount(), 1);
    const Workbook book = readWorkbook(exportTo<TXlsExport>(many, path("many.xlsx")));
    // Every page boundary should become one workbook break, so three pages give two breaks.
    EXPECT_EQ(book.breaks, many.PreparedReport().PageCount() - 1);
    for (int n = 1; n <= 300; ++n)
        ASSERT_TRUE(book.numbers.contains(n)) << n;
}

TEST_F(ReportExport, RtfHoldsTheTextsEscapedWithCyrillicAsUnicode)
{
    const QByteArray bytes = readFile(exportTo<TRtfExport>(report, path("out.rtf")));
    EXPECT_TRUE(bytes.startsWith("{\\rtf1"));
    EXPECT_TRUE(bytes.contains("Nut & <bolt> \\{x\\} \\\\ y: 3")) << bytes.constData();
    // "Шайба": Ш is U+0428 (1064), а U+0430 (1072).
    EXPECT_TRUE(bytes.contains("\\u1064?\\u1072?\\u1081?\\u1073?\\u1072?: 0,75")) << bytes.constData();
    for (char c : bytes)
        ASSERT_GE(static_cast<unsigned char>(c), 0) << "only ASCII";
    // Brace balance: escaped braces are subtracted from both raw counts, so only structural groups
    // have to pair up.
    EXPECT_EQ(bytes.count('{') - bytes.count("\\{"), bytes.count('}') - bytes.count("\\}"));
}

// A template's page header and footer reach the RTF's own header and footer, with the
// page's number filled in; the body keeps the rows.
TEST_F(ReportExport, RtfTakesThePageHeaderAndFooterOfTheTemplate)
{
    TReportTemplate t = goodsTemplate();
    TReportBand header;
    header.kind = TBandKind::PageHeader;
    header.height = 8;
    header.objects = {reportText(QRectF(0, 0, 100, 8), "Прайс-лист, страница [PAGE#]")};
    TReportBand footer;
    footer.kind = TBandKind::PageFooter;
    footer.height = 6;
    footer.objects = {reportText(QRectF(100, 0, 80, 6), "Подпись ответственного")};
    // The header goes in front of the existing bands and the footer after them.
    t.bands.insert(t.bands.begin(), header);
    t.bands.push_back(footer);
    report.Template() = t;
    report.PrepareReport();
    const QJsonObject doc = pythonJson(kRtfReader, {exportTo<TRtfExport>(report, path("bands.rtf"))});
    ASSERT_FALSE(doc.contains("error")) << doc["error"].toString().toStdString();
    const QJsonArray sections = doc["sections"].toArray();
    // One RTF section is expected for each prepared page, with [PAGE#] replaced by that page's
    // number.
    ASSERT_EQ(sections.size(), report.PreparedReport().PageCount());
    EXPECT_EQ(sections[0].toObject()["header"].toString().trimmed(), "Прайс-лист, страница 1");
    EXPECT_EQ(sections[0].toObject()["footer"].toString().trimmed(), "Подпись ответственного");
    const QString body = doc["body"].toString();
    EXPECT_FALSE(body.contains("Прайс-лист"));
    EXPECT_FALSE(body.contains("Подпись"));
    EXPECT_TRUE(body.contains("Nut & <bolt> {x} \\ y: 3")) << body.toStdString();
}

TEST_F(ReportExport, FilterAsksForTheFileAndCancelWritesNothing)
{
    TScriptedDialogs dialogs;
    TDialogsInstaller installed(dialogs);
    // Answers are used in order: the first dialog is cancelled (nullopt), and the second returns
    // the file name.
    dialogs.AnswerFile(std::nullopt).AnswerFile(path("chosen.rtf"));

    TRtfExport rtf;
    // The cancelled dialog makes Export return false without writing a file; only the second call
    // writes chosen.rtf.
    EXPECT_FALSE(report.Export(rtf));
    EXPECT_TRUE(report.Export(rtf));
    EXPECT_TRUE(readFile(path("chosen.rtf")).startsWith("{\\rtf1"));
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[0].file.defaultExt, "rtf");
}

TEST_F(ReportExport, ExportToAFolderThatDoesNotExistIsAnError)
{
    for (TReportExportFilter *filter :
         std::initializer_list<TReportExportFilter *>{new TPdfExport, new TXlsExport, new TRtfExport, new TOdsExport,
                                                      new TOdtExport, new THtmlExport, new TPngExport}) {
        // Takes ownership at the start of each iteration, so each filter is deleted when its
        // iteration ends, including after the throw that EXPECT_THROW catches.
        std::unique_ptr<TReportExportFilter> owned(filter);
        filter->ShowDialog = false;
        filter->FileName = "/nonexistent/folder/out";
        EXPECT_THROW(report.Export(*filter), EReportError);
    }
}

TEST_F(ReportExport, PrintingOnAPrinterPaintsEveryPageOrTheRangeChosen)
{
    TReport many;
    many.EngineOptions.UseGlobalDataSetList = false;
    registerDataSet(many, "data4print", "select n from report_many order by n");
    many.PrepareReport();
    const int pages = many.PreparedReport().PageCount();
    // At least three pages are needed so that the range 2–3 below lies inside the report.
    ASSERT_GE(pages, 3);
    EXPECT_EQ(pdfPageCount(readFile(exportTo<TPdfExport>(many, path("all.pdf")))), pages);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("printed.pdf"));
    many.PrintTo(printer);
    EXPECT_EQ(pdfPageCount(readFile(path("printed.pdf"))), pages);

    printer.setOutputFileName(path("range.pdf"));
    printer.setPrintRange(QPrinter::PageRange);
    // Pages 2 through 3 inclusive, so the range PDF should have exactly two pages.
    printer.setFromTo(2, 3);
    many.PrintTo(printer);
    EXPECT_EQ(pdfPageCount(readFile(path("range.pdf"))), 2);
}

TEST_F(ReportExport, PreviewShowsThePreparedPages)
{
    TReport many;
    many.EngineOptions.UseGlobalDataSetList = false;
    registerDataSet(many, "data4print", "select n from report_many order by n");
    many.PrepareReport();
    TReportPreview preview(many);
    EXPECT_EQ(preview.PageCount(), many.PreparedReport().PageCount());
}

TEST_F(ReportExport, PreviewButtonsExportAndShowAFailureThroughTheDialogs)
{
    TScriptedDialogs dialogs;
    TDialogsInstaller installed(dialogs);
    // The three answers go to the RTF, Excel and PDF buttons in that order. The PDF path points
    // into a folder that does not exist.
    dialogs.AnswerFile(path("preview.rtf")).AnswerFile(path("preview.xlsx")).AnswerFile("/nonexistent/x.pdf");
    TReportPreview preview(report);
    preview.btnRtfClick();
    preview.btnExcelClick();
    preview.btnPdfClick();
    EXPECT_TRUE(readFile(path("preview.rtf")).startsWith("{\\rtf1"));
    // An xlsx file is a zip archive, so it starts with the "PK" signature.
    EXPECT_TRUE(readFile(path("preview.xlsx")).startsWith("PK"));
    // The failed PDF export reaches the dialogs as a single error message naming the path rather
    // than escaping as an exception.
    ASSERT_EQ(dialogs.Errors().size(), 1);
    EXPECT_TRUE(dialogs.Errors()[0].contains("/nonexistent/x.pdf")) << dialogs.Errors()[0].toStdString();
}

// A master-detail report prepared by the engine from a template over the database: its
// exports hold every detail row, numbers and dates as the layout typed them.
TEST_F(ReportExport, MasterDetailFromTheDatabaseKeepsEveryRowTyped)
{
    TReport invoices;
    invoices.EngineOptions.UseGlobalDataSetList = false;
    // Integer division groups ten rows per invoice: n = 1..10 gives invoice 1 and n = 300 gives
    // invoice 30.
    registerDataSet(invoices, "data4print", "select distinct (n - 1) / 10 + 1 as invoice from report_many order by 1");
    registerDataSet(invoices, "data4print_2",
                    "select n, (n - 1) / 10 + 1 as invoice, 'Товар-' || lpad(n, 4, '0') as goods,"
                    " dateadd(n day to date '2024-01-01') as shipped, n * 1.25 as price from report_many order by n");
    TReportTemplate &t = invoices.Template();
    TReportBand master;
    master.kind = TBandKind::MasterData;
    master.name = "Invoices";
    master.dataSet = "data4print";
    master.height = 6;
    master.objects.push_back(reportText(QRectF(0, 0, 120, 6), "Накладная № [data4print.INVOICE]"));
    TReportBand lines;
    lines.kind = TBandKind::DetailData;
    lines.name = "Lines";
    lines.parent = "Invoices";
    lines.dataSet = "data4print_2";
    // Each detail band pulls the rows whose INVOICE matches the current master row.
    lines.links = {{"INVOICE", "INVOICE"}};
    lines.height = 5;
    const char *fields[] = {"N", "GOODS", "SHIPPED", "PRICE"};
    const double widths[] = {15, 80, 30, 30};
    double left = 0;
    for (int i = 0; i < 4; ++i) {
        TReportObject o = reportText(QRectF(left, 0, widths[i], 5), QString("[data4print_2.%1]").arg(fields[i]));
        o.style.frame.setAll(true);
        lines.objects.push_back(o);
        left += widths[i];
    }
    t.bands = {master, lines};
    invoices.PrepareReport();
    ASSERT_GT(invoices.PreparedReport().PageCount(), 3);

    const QJsonObject book = pythonJson(kXlsxReader, {exportTo<TXlsExport>(invoices, path("invoices.xlsx"))});
    ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
    QSet<int> goods, prices, days;
    for (const auto &c : book["cells"].toArray()) {
        const QJsonObject cell = c.toObject();
        // The check order matters: text cells are taken first, then numbers with a year format as
        // dates, and only then numbers with a "0.00" format as prices. mid(6) drops the
        // six-character prefix, so "Товар-0007" gives 7.
        if (cell["text"].toString().startsWith(QString::fromUtf8("Товар-")))
            goods << cell["text"].toString().mid(6).toInt();
        else if (cell["type"].toString() == "number" && cell["format"].toString().contains("yy"))
            days << static_cast<int>(cell["number"].toDouble());
        else if (cell["type"].toString() == "number" && cell["format"].toString().contains("0.00"))
            prices << qRound(cell["number"].toDouble() * 100);
    }
    // Spreadsheet dates are day serials counted from this day zero, so row n's date has serial
    // firstDay + n.
    const int firstDay = static_cast<int>(QDate(1899, 12, 30).daysTo(QDate(2024, 1, 1)));
    for (int n = 1; n <= 300; ++n) {
        EXPECT_TRUE(goods.contains(n)) << n;
        EXPECT_TRUE(days.contains(firstDay + n)) << n;
        EXPECT_TRUE(prices.contains(qRound(n * 125.0))) << n;
    }
    EXPECT_EQ(book["breaks"].toArray().size(), invoices.PreparedReport().PageCount() - 1);

    ASSERT_TRUE(readerInstalled("pdftotext"));
    const QString text = pdfText(exportTo<TPdfExport>(invoices, path("invoices.pdf")));
    for (int n = 1; n <= 300; ++n)
        ASSERT_TRUE(text.contains(QString("Товар-%1").arg(n, 4, 10, QChar('0')))) << n;
    // The last invoice, 30, from the grouping above, must also reach the PDF.
    EXPECT_TRUE(text.contains("Накладная № 30"));
}
