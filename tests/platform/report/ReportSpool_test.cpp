// Prepared pages kept compactly and, past the engine's memory limit, in a temporary file:
// every page read back is the page as prepared, and what the preview paints and the PDF
// export writes of such a report is what they make of one held whole in memory.

#include "ExportReaders.h"
#include "ReportExport.h"
#include "ReportLayout.h"
#include "ReportPainter.h"
#include "ReportTestSupport.h"
#include "TDbDataSet.h"
#include "TReport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A page of every kind of object and every way a text's lines stand to it; `n` makes the
// page's texts its own.
TPreparedPage samplePage(int n)
{
    TPreparedPage page;
    page.page.marginLeft = 5 + n % 3;
    const QString s = QString::number(n);
    const auto text = [&](const QString &t, const QStringList &lines, const QVariant &value) {
        TPreparedObject o;
        o.rect = QRectF(10, 10 + 6 * double(page.objects.size()), 60, 5.5);
        o.text = t;
        o.lines = lines;
        o.lineHeight = 4.25;
        o.value = value;
        o.style.font.size = 8 + n % 2;
        o.style.frame.setAll(n % 2 == 0);
        page.objects.push_back(o);
        return &page.objects.back();
    };
    text("Итого " + s, {"Итого " + s}, QVariant());
    text("одна\nдве " + s, {"одна", "две " + s}, "одна\nдве " + s);         // split at line breaks
    text("слова по ширине " + s, {"слова по", "ширине " + s}, QVariant(n)); // wrapped: places
    text("обрезанный текст " + s, {"обрезан…"}, QVariant(qint64(n) << 33)); // lines of their own
    text(s, {s}, QVariant(n + 0.25))->clipped = true;
    text("дата", {"дата"}, QDate(2024, 2, 1 + n % 28))->band = TPreparedBand::PageHeader;
    text("время", {"время"}, QDateTime(QDate(2024, 1, 1), QTime(1, 2, 3)))->band = TPreparedBand::PageFooter;
    text("пусто", {"пусто"}, QVariant(QMetaType::fromType<QString>()));
    text("истина", {}, true)->format.kind = TFormatKind::Text;
    TPreparedObject *fmt = text("1 234,50", {"1 234,50"}, 1234.5);
    fmt->format.kind = TFormatKind::Number;
    fmt->format.decimals = 2;
    fmt->bookmark = "Группа " + s;
    fmt->hyperlink = "https://example.org/" + s;

    TPreparedObject line;
    line.kind = TPreparedKind::Line;
    line.rect = QRectF(10, 100, 100, 0);
    line.pen = {Qt::red, 0.5, TLineStyle::Dash};
    page.objects.push_back(line);
    TPreparedObject rect;
    rect.kind = TPreparedKind::Rect;
    rect.rect = QRectF(10, 110, 50, 20);
    rect.cornerRadius = 2;
    rect.style.fill.color = QColor(200, 220, 255);
    page.objects.push_back(rect);
    TPreparedObject picture;
    picture.kind = TPreparedKind::Picture;
    picture.rect = QRectF(70, 110, 20, 20);
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(QColor(n % 256, 10, 20));
    picture.image = image;
    picture.keepAspect = n % 2 == 0;
    page.objects.push_back(picture);
    TPreparedObject check;
    check.kind = TPreparedKind::CheckBox;
    check.rect = QRectF(100, 110, 5, 5);
    check.checked = n % 2 == 1;
    page.objects.push_back(check);
    TPreparedObject drawing;
    drawing.kind = TPreparedKind::Drawing;
    drawing.rect = QRectF(110, 110, 30, 20);
    {
        QPainter p(&drawing.drawing);
        p.drawLine(0, 0, 100 + n, 50);
    }
    page.objects.push_back(drawing);
    return page;
}

} // namespace

TEST(ReportSpool, PagesPastTheLimitGoToTheFileAndReadBackAsPrepared)
{
    QTemporaryDir temp;
    const TemporaryFolderForFiles files(temp.path());
    {
        TPreparedPages pages;
        pages.setMemoryLimit(16 * 1024);
        const int count = 60;
        for (int n = 0; n < count; ++n)
            pages.push_back(samplePage(n));
        EXPECT_GT(pages.spooledPages(), 0);
        EXPECT_LT(pages.spooledPages(), count - 1);
        EXPECT_LE(pages.memoryUsed(), 16 * 1024);
        for (int n = 0; n < count; ++n) {
            SCOPED_TRACE(n);
            expectSame(pages[std::size_t(n)], samplePage(n));
        }
        // A copy reads the same pages; a page changed in one is changed there only.
        TPreparedPages copy = pages;
        copy[40].objects.front().text = "изменено";
        copy.push_back(samplePage(99));
        EXPECT_EQ(copy[40].objects.front().text, "изменено");
        EXPECT_EQ(pages[40].objects.front().text, "Итого 40");
        expectSame(copy[45], samplePage(45));
        // Iterating reads each page once, in order.
        int n = 0;
        for (const TPreparedPage &page : pages)
            EXPECT_EQ(page.objects.front().text, "Итого " + QString::number(n++));
    }
    // The file goes with the last copy of the pages (Qt may keep it without a name at all).
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files).isEmpty());
}

namespace {

// A register of rows held in memory: two group levels, a stretching memo column, a page
// footer with the page's sum and the page number, a report total.
struct Register {
    TDbDataSet rows;
    TReportDataSet rds{"rows", &rows};
    TReportTemplate templ;

    explicit Register(int count)
    {
        std::vector<QVariantList> table;
        const QString memo = QString::fromUtf8("поставка по договору с доставкой на склад ");
        for (int i = 0; i < count; ++i)
            table.push_back({i / 400, i / 40, i, memo.repeated(1 + i % 3) + QString::number(i), 10 + i % 97});
        rows.OpenRows({"REGION", "FIRM", "N", "NOTE", "AMOUNT"}, table);
        const auto text = [](double left, double width, double height, const QString &t) {
            return reportText(QRectF(left, 0, width, height), t);
        };
        TReportBand outer;
        outer.kind = TBandKind::GroupHeader;
        outer.height = 7;
        outer.condition = "[rows.REGION]";
        outer.objects = {text(0, 100, 7, "Регион [rows.REGION]")};
        TReportBand inner = outer;
        inner.condition = "[rows.FIRM]";
        inner.objects = {text(10, 100, 7, "Фирма [rows.FIRM]")};
        TReportBand data;
        data.kind = TBandKind::MasterData;
        data.name = "Rows";
        data.dataSet = "rows";
        data.height = 5;
        TReportObject note = text(20, 110, 5, "[rows.NOTE]");
        note.stretch = true;
        note.style.frame.setAll(true);
        TReportObject amount = text(130, 30, 5, "[rows.AMOUNT]");
        amount.style.alignment = Qt::AlignRight | Qt::AlignTop;
        data.objects = {text(0, 20, 5, "[rows.N]"), note, amount};
        TReportBand innerFooter;
        innerFooter.kind = TBandKind::GroupFooter;
        innerFooter.height = 6;
        innerFooter.objects = {text(100, 60, 6, "По фирме: [SUM(rows.AMOUNT, Rows)]")};
        TReportBand outerFooter = innerFooter;
        outerFooter.objects = {text(100, 60, 6, "По региону: [SUM(rows.AMOUNT, Rows)]")};
        TReportBand pageFooter;
        pageFooter.kind = TBandKind::PageFooter;
        pageFooter.height = 6;
        pageFooter.objects = {text(0, 60, 6, "Страница [Page#]"), text(100, 60, 6, "[SUM(rows.AMOUNT, Rows)]")};
        TReportBand summary;
        summary.kind = TBandKind::ReportSummary;
        summary.height = 8;
        summary.objects = {text(100, 60, 8, "Всего: [SUM(rows.AMOUNT, Rows)]")};
        templ.bands = {outer, inner, data, innerFooter, outerFooter, summary, pageFooter};
    }
};

} // namespace

TEST(ReportSpool, ASpooledReportPrintsAndExportsAsOneHeldInMemory)
{
    QTemporaryDir temp;
    Register data(3000);
    TReport spooled, whole;
    for (TReport *r : {&spooled, &whole}) {
        r->EngineOptions.UseGlobalDataSetList = false;
        r->EngineOptions.ShowDialogs = false;
        r->EnabledDataSets().Add(&data.rds);
        r->Template() = data.templ;
    }
    spooled.EngineOptions.MaxMemSize = 1;
    whole.EngineOptions.MaxMemSize = 0;
    ASSERT_TRUE(spooled.PrepareReport());
    ASSERT_TRUE(whole.PrepareReport());
    const TPreparedReport &a = spooled.PreparedReport(), &b = whole.PreparedReport();
    ASSERT_GT(a.pages.spooledPages(), 0) << "the report is too small to pass the limit";
    EXPECT_EQ(b.pages.spooledPages(), 0);
    ASSERT_EQ(a.PageCount(), b.PageCount());
    // The report's total, against the rows' own amounts, from the last page (read back).
    int total = 0;
    for (int i = 0; i < 3000; ++i)
        total += 10 + i % 97;
    QStringList last;
    for (const TPreparedObject &o : a.pages[std::size_t(a.PageCount() - 2)].objects)
        last << o.text;
    for (const TPreparedObject &o : a.pages.back().objects)
        last << o.text;
    EXPECT_TRUE(last.contains(QString("Всего: %1").arg(total))) << last.join(" | ").toStdString();
    for (int p = 0; p < a.PageCount(); ++p) {
        SCOPED_TRACE(p);
        expectSame(a.pages[std::size_t(p)], b.pages[std::size_t(p)]);
    }
    // Saved and loaded again under the same limit: the pages past it go to a file again.
    spooled.SavePreparedReport(temp.filePath("spooled.svrp"));
    TReport loaded;
    loaded.EngineOptions.MaxMemSize = 1;
    loaded.LoadPreparedReport(temp.filePath("spooled.svrp"));
    EXPECT_GT(loaded.PreparedReport().pages.spooledPages(), 0);
    ASSERT_EQ(loaded.PreparedReport().PageCount(), b.PageCount());
    for (int p = 0; p < b.PageCount(); ++p) {
        SCOPED_TRACE(p);
        expectSame(loaded.PreparedReport().pages[std::size_t(p)], b.pages[std::size_t(p)]);
    }
    // What the preview paints, for a page held in memory and one read back from the file.
    for (int p : {0, a.PageCount() / 2, a.PageCount() - 1}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(renderReportPage(a.pages[std::size_t(p)], 2), renderReportPage(b.pages[std::size_t(p)], 2));
    }
    // The formats laid on a grid of cells (which points into many pages at once) and HTML
    // write the same bytes.
    const auto exported = [&temp](TReport &r, TReportExportFilter &&filter, const QString &name) {
        filter.ShowDialog = false;
        filter.ShowProgress = false;
        filter.OverwritePrompt = false;
        filter.FileName = temp.filePath(name);
        EXPECT_TRUE(r.Export(filter));
        QFile file(filter.FileName);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    const QByteArray rtf = exported(spooled, TRtfExport(), "spooled.rtf");
    EXPECT_GT(rtf.size(), 100000);
    EXPECT_EQ(rtf, exported(whole, TRtfExport(), "whole.rtf"));
    EXPECT_EQ(exported(spooled, THtmlExport(), "spooled.html"), exported(whole, THtmlExport(), "whole.html"));
    // The PDF, read by pdftotext.
    ASSERT_TRUE(readerInstalled("pdftotext"));
    QStringList texts;
    for (TReport *r : {&spooled, &whole}) {
        TPdfExport pdf;
        pdf.ShowDialog = false;
        pdf.ShowProgress = false;
        pdf.OverwritePrompt = false;
        pdf.FileName = temp.filePath(r == &spooled ? "spooled.pdf" : "whole.pdf");
        ASSERT_TRUE(r->Export(pdf));
        texts << pdfText(pdf.FileName);
    }
    EXPECT_EQ(pdfPages(temp.filePath("spooled.pdf")), a.PageCount());
    EXPECT_TRUE(texts[0].contains(QString("Страница %1").arg(a.PageCount())));
    EXPECT_EQ(texts[0], texts[1]);
}
