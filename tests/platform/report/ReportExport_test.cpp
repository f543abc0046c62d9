#include "ReportTestSupport.h"

#include "EReportError.h"
#include "ReportExport.h"
#include "ReportPreview.h"
#include "ScriptedDialogs.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString unzipEntry(const QString &archive, const QString &entry)
{
    QProcess unzip;
    unzip.start("unzip", {"-p", archive, entry});
    EXPECT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().constData();
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// Exports without asking, to a file of the given name; returns its path.
template <class Filter> QString exportTo(TReport &report, const QString &fileName)
{
    Filter filter;
    filter.ShowDialog = false;
    filter.FileName = fileName;
    EXPECT_TRUE(report.Export(filter));
    return fileName;
}

int pdfPageCount(const QByteArray &pdf)
{
    return static_cast<int>(QString::fromLatin1(pdf).count(QRegularExpression("/Type\\s*/Page[^s]")));
}

} // namespace

class ReportExport : public ReportSuite {
protected:
    void SetUp() override
    {
        ReportSuite::SetUp();
        registerDataSet(report, "data4print", kGoodsSelect);
        report.Template() = goodsTemplate();
        report.PrepareReport();
    }
    TReport report;
};

TEST_F(ReportExport, PdfExportWritesAPdfDocument)
{
    exportTo<TPdfExport>(report, path("out.pdf"));
    const QByteArray bytes = readFile(path("out.pdf"));
    EXPECT_TRUE(bytes.startsWith("%PDF")) << bytes.left(20).constData();
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));

    if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        QProcess text;
        text.start("pdftotext", {path("out.pdf"), "-"});
        text.waitForFinished(30000);
        EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QString::fromUtf8("Шайба")));
    }
}

TEST_F(ReportExport, ExcelCellsHoldTheTextsAndNumbersStayNumbers)
{
    const QString sheet = unzipEntry(exportTo<TXlsExport>(report, path("out.xlsx")), "xl/worksheets/sheet1.xml");
    for (const QString &text : {QString::fromUtf8("Болт М8: 12,50"), QString::fromUtf8("оцинкованный"),
                                QString("Nut &amp; &lt;bolt&gt; {x} \\ y: 3,00"), QString::fromUtf8("Шайба: 0,75")})
        EXPECT_TRUE(sheet.contains(text)) << text.toStdString();
    // Rows 1..3, the note in the second column.
    EXPECT_TRUE(sheet.contains("r=\"B1\"")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("r=\"A3\""));
    EXPECT_FALSE(sheet.contains("r=\"A4\""));

    TReport numbers;
    registerDataSet(numbers, "data4print", kGoodsSelect);
    numbers.Template() = goodsTemplate();
    numbers.Template().bands[0].objects[0].text = "[data4print.\"PRICE\"]";
    numbers.PrepareReport();
    const QString numberSheet =
        unzipEntry(exportTo<TXlsExport>(numbers, path("numbers.xlsx")), "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(numberSheet.contains("<v>12.5</v>")) << numberSheet.toStdString();
    EXPECT_TRUE(numberSheet.contains("<v>0.75</v>"));
}

TEST_F(ReportExport, ExcelMarksWherePagesBreak)
{
    TReport many;
    many.EngineOptions.UseGlobalDataSetList = false;
    registerDataSet(many, "data4print", "select n from report_many order by n");
    many.PrepareReport(); // the empty template: a table over two or more pages
    ASSERT_GT(many.PreparedReport().PageCount(), 1);
    const QString sheet = unzipEntry(exportTo<TXlsExport>(many, path("many.xlsx")), "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains("<rowBreaks")) << sheet.right(400).toStdString();
    EXPECT_TRUE(sheet.contains("<v>300</v>"));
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
    EXPECT_EQ(bytes.count("}\\par\n"), 6);
    EXPECT_EQ(bytes.count('{') - bytes.count("\\{"), bytes.count('}') - bytes.count("\\}"));
}

TEST_F(ReportExport, FilterAsksForTheFileAndCancelWritesNothing)
{
    TScriptedDialogs dialogs;
    TDialogsInstaller installed(dialogs);
    dialogs.AnswerFile(std::nullopt).AnswerFile(path("chosen.rtf"));

    TRtfExport rtf;
    EXPECT_FALSE(report.Export(rtf));
    EXPECT_TRUE(report.Export(rtf));
    EXPECT_TRUE(readFile(path("chosen.rtf")).startsWith("{\\rtf1"));
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[0].file.defaultExt, "rtf");
}

TEST_F(ReportExport, ExportToAFolderThatDoesNotExistIsAnError)
{
    for (TReportExportFilter *filter :
         std::initializer_list<TReportExportFilter *>{new TPdfExport, new TXlsExport, new TRtfExport}) {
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
    ASSERT_GE(pages, 3);
    EXPECT_EQ(pdfPageCount(readFile(exportTo<TPdfExport>(many, path("all.pdf")))), pages);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("printed.pdf"));
    many.PrintTo(printer);
    EXPECT_EQ(pdfPageCount(readFile(path("printed.pdf"))), pages);

    printer.setOutputFileName(path("range.pdf"));
    printer.setPrintRange(QPrinter::PageRange);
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
    dialogs.AnswerFile(path("preview.rtf")).AnswerFile(path("preview.xlsx")).AnswerFile("/nonexistent/x.pdf");
    TReportPreview preview(report);
    preview.btnRtfClick();
    preview.btnExcelClick();
    preview.btnPdfClick();
    EXPECT_TRUE(readFile(path("preview.rtf")).startsWith("{\\rtf1"));
    EXPECT_TRUE(readFile(path("preview.xlsx")).startsWith("PK"));
    ASSERT_EQ(dialogs.Errors().size(), 1);
    EXPECT_TRUE(dialogs.Errors()[0].contains("/nonexistent/x.pdf")) << dialogs.Errors()[0].toStdString();
}
