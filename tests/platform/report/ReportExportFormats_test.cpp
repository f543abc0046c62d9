/*
 * Exercises every report export filter against one shared master-detail sample and reads each
 * written file back with an independent checker: small Python readers that print JSON, the PDF
 * command-line tools, and LibreOffice conversions to PDF, text, CSV or ODT. The fixture builds the
 * sample once per suite and gives each test a fresh temporary folder, so tests share the report
 * but never each other's files. The helpers in the anonymous namespace turn file contents into
 * comparable facts: which goods rows are missing, whether a metafile is well formed, and a date as
 * a spreadsheet day number. Later tests drive the behaviour all filters share: the overwrite
 * question, the options window, progress and stopping, empty reports, and how lines and rectangles
 * become cell borders.
 */
#include "EReportError.h"
#include "ExportOptionsDialog.h"
#include "ExportReaders.h"
#include "ExportSample.h"
#include "ReportExport.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>

// Every export of one master-detail report of 300 rows read back by a reader of its own.

namespace {

// Thirty invoices of ten rows each give the 300 rows that SetUp asserts and that missingRows
// counts up to.
constexpr int kInvoices = 30;
constexpr int kRowsPerInvoice = 10;

// Reads the whole file, or yields an empty array when it cannot be opened, so a missing output
// compares unequal to "old" or to any expected prefix instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The rows of the sample whose goods text `text` lacks.
QList<int> missingRows(const QString &text, int rows)
{
    // Builds each row's goods name with its number zero-padded to four digits, so row 7 is looked
    // for as "Товар-0007"; an empty result means every row from 1 to rows occurs somewhere in the
    // text, in any order.
    QList<int> missing;
    for (int n = 1; n <= rows; ++n)
        if (!text.contains(QString("Товар-%1").arg(n, 4, 10, QChar('0'))))
            missing << n;
    return missing;
}

// A metafile as the reader took it apart: a header, one bitmap stretched, the end; its
// counts agree with the file; bounds in the bitmap's pixels, frame of the size shown.
// Returns the bitmap's size.
QSize expectSoundEmf(const QJsonObject &emf, double widthMm, double heightMm)
{
    // The record types must be exactly these three in this order, and the header's byte and record
    // counts must match what the reader found, so a truncated or padded file fails here.
    EXPECT_EQ(emf["types"].toArray(), QJsonArray({1, 81, 14}));
    EXPECT_TRUE(emf["signatureOk"].toBool());
    EXPECT_EQ(emf["nBytes"].toInt(), emf["size"].toInt());
    EXPECT_EQ(emf["recordsEnd"].toInt(), emf["size"].toInt());
    EXPECT_EQ(emf["nRecords"].toInt(), 3);
    const QJsonArray bitmaps = emf["bitmaps"].toArray();
    // With any count but one the checks below would read nothing, so the helper records a failure
    // and returns an empty size, which callers then cannot find among the drawn images.
    if (bitmaps.size() != 1) {
        ADD_FAILURE() << "bitmaps: " << bitmaps.size();
        return {};
    }
    const QJsonObject bitmap = bitmaps[0].toObject();
    const int w = bitmap["width"].toInt(), h = bitmap["height"].toInt();
    EXPECT_TRUE(bitmap["fits"].toBool());
    EXPECT_TRUE(bitmap["bits"].toInt() == 24 || bitmap["bits"].toInt() == 32);
    // Source and destination both equal the bitmap's own size, so the picture is drawn pixel for
    // pixel; the bounds end at w - 1 and h - 1 because they are inclusive.
    EXPECT_EQ(bitmap["src"].toArray(), QJsonArray({w, h}));
    EXPECT_EQ(bitmap["dest"].toArray(), QJsonArray({w, h}));
    EXPECT_EQ(emf["bounds"].toArray(), QJsonArray({0, 0, w - 1, h - 1}));
    const QJsonArray frame = emf["frame"].toArray();
    EXPECT_EQ(frame[0].toInt(), 0);
    EXPECT_EQ(frame[1].toInt(), 0);
    // The frame is in hundredths of a millimetre and inclusive, hence the + 1: a 20 mm wide
    // picture must end at 1999, give or take one.
    EXPECT_NEAR(frame[2].toInt() + 1, widthMm * 100, 1);
    EXPECT_NEAR(frame[3].toInt() + 1, heightMm * 100, 1);
    // The reference device's pixels to its millimetres: the bitmap's pixels to the frame's.
    const QJsonArray device = emf["device"].toArray(), mm = emf["millimeters"].toArray();
    // Device pixels per device millimetre must equal bitmap pixels per frame millimetre within
    // 0.01; were a 20 mm logo 236 pixels wide, both ratios would have to be 11.8.
    EXPECT_NEAR(device[0].toDouble() / mm[0].toDouble(), w / widthMm, 0.01);
    EXPECT_NEAR(device[1].toDouble() / mm[1].toDouble(), h / heightMm, 0.01);
    return {w, h};
}

// Counts days from the day zero fixed in the code, the number an xlsx date cell stores, so a date
// one day after that origin gives 1.0; the Excel test compares date cells with the sample's dates
// through it.
double dateSerial(const QDate &d)
{
    return static_cast<double>(QDate(1899, 12, 30).daysTo(d));
}

} // namespace

// Shares one prepared sample report across the whole suite and gives each test its own temporary
// folder, which QTemporaryDir removes when the test object is destroyed.
class ExportFormats : public ::testing::Test {
protected:
    // The sample is built once before the suite's first test and deleted after its last, with the
    // pointer nulled, so tests must treat report() as read-only.
    static void SetUpTestSuite() { sample = new TSampleReport(sampleReport(kInvoices, kRowsPerInvoice)); }
    static void TearDownTestSuite()
    {
        delete sample;
        sample = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Progress windows are switched off so no window opens during an export; the two
        // assertions stop a test early if the sample no longer has the 300 rows and the several
        // pages the counts below rely on.
        TReportExportFilter::SetProgressWindowsEnabled(false);
        ASSERT_EQ(sample->rows, 300);
        ASSERT_GE(report().PageCount(), 7);
    }

    static const TPreparedReport &report() { return sample->report; }
    // Joins a name onto the test's folder; path("") yields the folder itself, which the directory
    // listings below use.
    QString path(const QString &name) const { return dir.filePath(name); }

    // Exports without asking to `name` in the test's folder; the path written.
    QString write(TReportExportFilter &filter, const QString &name)
    {
        // Turns the dialog off and sets the target before exporting; a failed export is recorded,
        // but the path is still returned for the caller's readers.
        filter.ShowDialog = false;
        filter.FileName = path(name);
        EXPECT_TRUE(filter.Export(report()));
        return filter.FileName;
    }

    // LibreOffice prints the file as the report's pages: as many, each with its own rows
    // (the footer of every page on that page).
    void expectPagePerPage(const QString &file)
    {
        // Converts into a "pdf" subfolder; tests that convert a report.* file later open
        // report.pdf from that same folder.
        const QString pdf = officeConvert(file, "pdf", path("pdf"));
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_EQ(pdfPages(pdf), report().PageCount());
        // pdftotext separates pages with form feeds, so the split may also yield a trailing piece
        // after the last page, hence >= rather than ==.
        const QStringList pages = pdfText(pdf).split('\f');
        ASSERT_GE(pages.size(), report().PageCount());
        // Page p must carry its own footer, e.g. "Страница 3 из 7" on the third of seven pages,
        // which ties each printed page to the report page of the same number.
        for (int p = 0; p < report().PageCount(); ++p)
            EXPECT_TRUE(pages[p].contains(QString("Страница %1 из %2").arg(p + 1).arg(report().PageCount())))
                << "page " << p + 1;
    }

    // The suite-wide sample, built and freed by the static hooks above; inline lets the class
    // define it.
    static inline TSampleReport *sample = nullptr;
    QTemporaryDir dir;
};

TEST_F(ExportFormats, PdfHasEveryPageAndEveryRowAsTextWithItsFontsEmbedded)
{
    // Fails rather than skips when pdftotext is absent, since every check below reads the PDF
    // through it.
    ASSERT_TRUE(readerInstalled("pdftotext"));
    TPdfExport pdf;
    const QString file = write(pdf, "report.pdf");
    EXPECT_EQ(pdfPages(file), report().PageCount());
    const QString text = pdfText(file);
    EXPECT_EQ(missingRows(text, sample->rows), QList<int>());
    // With equal arguments the pattern is the last page's footer, e.g. "Страница 7 из 7"; on
    // failure the last 300 characters of the text are printed.
    EXPECT_TRUE(text.contains(QString("Страница %1 из %1").arg(report().PageCount()))) << text.right(300).toStdString();
    // The grand total may come out with its non-breaking space or with an ordinary one in the
    // extracted text, so either form is accepted.
    EXPECT_TRUE(text.contains(sampleMoney(sample->total).replace(QChar(0x00A0), ' ')) ||
                text.contains(sampleMoney(sample->total)));
    const QStringList fonts = pdfFonts(file);
    // An empty font list fails first, otherwise the loop below would pass with nothing to check;
    // every listed font line must then end in " yes".
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString &font : fonts)
        EXPECT_TRUE(font.endsWith(" yes")) << font.toStdString();
}

TEST_F(ExportFormats, RtfOpensInWriterWithEveryPageAndEveryRow)
{
    TRtfExport rtf;
    const QString file = write(rtf, "report.rtf");
    const QByteArray bytes = readAll(file);
    // Pages are sections; nothing is a frame placed on a page that readers may drop.
    EXPECT_EQ(bytes.count("\\sect\\sectd"), report().PageCount() - 1);
    EXPECT_FALSE(bytes.contains("\\page"));
    EXPECT_FALSE(bytes.contains("\\pvpg"));
    // Unescaped opening and closing braces must balance, each count reduced by its escaped form,
    // so no group is left open or closed twice.
    EXPECT_EQ(bytes.count('{') - bytes.count("\\{"), bytes.count('}') - bytes.count("\\}"));
    // One picture group per page for the logos plus one for the chart: eight for seven pages.
    EXPECT_EQ(bytes.count("{\\pict\\emfblip"), report().PageCount() + 1) << "the logos and the chart";
    // Every picture a sound metafile of its size on the page.
    const QJsonObject doc = pythonJson(kRtfReader, {file});
    ASSERT_FALSE(doc.contains("error")) << doc["error"].toString().toStdString();
    QList<QSize> bitmaps;
    for (const QJsonValue &value : doc["pictures"].toArray()) {
        const QJsonObject picture = value.toObject();
        ASSERT_TRUE(picture.contains("emf"));
        // picwgoal and pichgoal are in twips, 1440 to the inch, turned here into millimetres, so a
        // goal of 1134 twips is 20.0 mm; picw and pich, in hundredths of a millimetre, must agree
        // with them within 0.05 mm.
        const double w = picture["picwgoal"].toDouble() / 1440 * 25.4, h = picture["pichgoal"].toDouble() / 1440 * 25.4;
        EXPECT_NEAR(picture["picw"].toDouble() / 100, w, 0.05);
        EXPECT_NEAR(picture["pich"].toDouble() / 100, h, 0.05);
        // Each picture's metafile is checked against the size it takes on the page, and its bitmap
        // size is kept for the drawing check after the conversion.
        bitmaps << expectSoundEmf(picture["emf"].toObject(), picture["picw"].toDouble() / 100,
                                  picture["pich"].toDouble() / 100);
    }
    // The reader's picture list must hold as many sound metafiles as the raw bytes hold picture
    // groups.
    ASSERT_EQ(bitmaps.size(), report().PageCount() + 1);

    ASSERT_TRUE(readerInstalled("soffice"));
    // Writer's plain-text conversion must hold every row; the special-character goods text proves
    // that RTF escaping round-trips.
    const QString text = QString::fromUtf8(readAll(officeConvert(file, "txt:Text", path("txt"))));
    EXPECT_EQ(missingRows(text, sample->rows), QList<int>());
    // Guillemets, braces, ampersand and angle brackets must all come back unchanged; the first 800
    // characters are printed on failure.
    EXPECT_TRUE(text.contains(QString::fromUtf8("«болт» {M5} & <шайба>"))) << text.left(800).toStdString();
    expectPagePerPage(file);
    // Writer draws every picture at its bitmap's size: the logos of every page, the chart.
    QList<QSize> drawn = pdfImageSizes(QDir(path("pdf")).filePath("report.pdf"));
    for (const QSize &size : bitmaps)
        EXPECT_TRUE(drawn.removeOne(size)) << size.width() << "x" << size.height();

    // Without page breaks and WYSIWYG the pages run on, and still every row is there.
    TRtfExport flowing;
    // A second export with page breaks, WYSIWYG and empty lines all off: each page's section then
    // carries \sbknone, one per page, so Writer runs the pages on instead of starting new ones.
    flowing.PageBreaks = false;
    flowing.Wysiwyg = false;
    flowing.EmptyLines = false;
    const QByteArray flowingBytes = readAll(write(flowing, "flowing.rtf"));
    EXPECT_EQ(flowingBytes.count("\\sbknone"), report().PageCount());
    // Pages that run on have no headers or footers of their own: those texts are in the body.
    EXPECT_FALSE(flowingBytes.contains("{\\header"));
    EXPECT_FALSE(flowingBytes.contains("{\\footer"));
    const QString flowingText = QString::fromUtf8(readAll(officeConvert(path("flowing.rtf"), "txt:Text", path("txt"))));
    EXPECT_EQ(missingRows(flowingText, sample->rows), QList<int>());
    // Even without page headers and footers of their own, every page's footer text must still
    // appear in the running text.
    for (int p = 0; p < report().PageCount(); ++p)
        EXPECT_TRUE(flowingText.contains(QString("Страница %1 из %2").arg(p + 1).arg(report().PageCount())));
}

// Each page's header and footer are the section's own, as text; the body holds neither.
TEST_F(ExportFormats, RtfSectionsCarryThePagesHeadersAndFootersAsText)
{
    TRtfExport rtf;
    const QString file = write(rtf, "bands.rtf");
    const QJsonObject doc = pythonJson(kRtfReader, {file});
    ASSERT_FALSE(doc.contains("error")) << doc["error"].toString().toStdString();
    const QJsonArray sections = doc["sections"].toArray();
    const int pages = report().PageCount();
    ASSERT_EQ(sections.size(), pages);
    // Sections follow pages one to one: section p's header holds the report title and its footer,
    // once trimmed, is exactly that page's own.
    for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE(p);
        const QJsonObject section = sections[p].toObject();
        EXPECT_TRUE(section["header"].toString().contains("Реестр накладных"))
            << section["header"].toString().toStdString();
        EXPECT_EQ(section["footer"].toString().trimmed(), QString("Страница %1 из %2").arg(p + 1).arg(pages));
    }
    const QString body = doc["body"].toString();
    EXPECT_FALSE(body.contains("Страница")) << "the footer is not in the body";
    EXPECT_FALSE(body.contains("Реестр накладных")) << "nor the header";
    EXPECT_EQ(missingRows(body, sample->rows), QList<int>());
    // The logo of every page is in its header; the chart is in the body.
    int inHeaders = 0;
    for (const QJsonValue &picture : doc["pictures"].toArray())
        inHeaders += picture.toObject()["inHeader"].toString() == "header";
    EXPECT_EQ(inHeaders, pages);

    ASSERT_TRUE(readerInstalled("soffice"));
    // Writer makes each section's header and footer those of a page style of its own.
    const QString odt = officeConvert(file, "odt", path("odt"));
    ASSERT_FALSE(odt.isEmpty());
    // The inline reader collects the text of every header and footer of every master page in
    // styles.xml; the lists are joined with '|' below so a single contains() covers all of them.
    const QJsonObject styles = pythonJson(R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
S = '{urn:oasis:names:tc:opendocument:xmlns:style:1.0}'
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('styles.xml'))
out = {'headers': [], 'footers': []}
for page in root.iter(S + 'master-page'):
    for kind, key in (('header', 'headers'), ('footer', 'footers')):
        for part in page.iter(S + kind):
            out[key].append(''.join(part.itertext()))
print(json.dumps(out, ensure_ascii=False))
)PY",
                                          {odt});
    ASSERT_FALSE(styles.contains("error")) << styles["error"].toString().toStdString();
    const QString footers = styles["footers"].toVariant().toStringList().join('|');
    const QString headers = styles["headers"].toVariant().toStringList().join('|');
    for (int p = 0; p < pages; ++p)
        EXPECT_TRUE(footers.contains(QString("Страница %1 из %2").arg(p + 1).arg(pages))) << footers.toStdString();
    EXPECT_TRUE(headers.contains("Реестр накладных")) << headers.toStdString();
}

// A page without a header (or footer) has an empty one, not the page's before; texts side
// by side on a header line keep their order.
TEST_F(ExportFormats, RtfPageWithoutHeaderOrFooterShowsNoneOfTheOthers)
{
    // Builds a one-line text object 5 mm high with a 4 mm line height in the given band,
    // vertically centred and aligned as asked.
    const auto object = [](TPreparedBand band, double left, double top, double width, const QString &text,
                           Qt::Alignment align = Qt::AlignLeft) {
        TPreparedObject o;
        o.band = band;
        o.rect = QRectF(left, top, width, 5);
        o.text = text;
        o.lines = QStringList{text};
        o.lineHeight = 4;
        o.style.alignment = align | Qt::AlignVCenter;
        return o;
    };
    TPreparedReport small;
    small.page = sample->report.page;
    // Three pages: the second has no header and the third no footer, so a section that reused the
    // previous page's header or footer would show it here.
    for (int p = 0; p < 3; ++p) {
        TPreparedPage page;
        page.page = small.page;
        if (p != 1) {
            page.objects.push_back(object(TPreparedBand::PageHeader, 10, 10, 60, "Слева"));
            page.objects.push_back(object(TPreparedBand::PageHeader, 80, 10, 50, "В середине", Qt::AlignHCenter));
            page.objects.push_back(object(TPreparedBand::PageHeader, 140, 10, 60, "Справа", Qt::AlignRight));
        }
        page.objects.push_back(object(TPreparedBand::Body, 10, 30, 190, QString("Тело %1").arg(p + 1)));
        if (p != 2)
            page.objects.push_back(
                object(TPreparedBand::PageFooter, 10, 280, 190, QString("Подвал %1").arg(p + 1), Qt::AlignHCenter));
        small.pages.push_back(std::move(page));
    }
    TRtfExport rtf;
    rtf.ShowDialog = false;
    rtf.FileName = path("small.rtf");
    ASSERT_TRUE(rtf.Export(small));
    const QJsonObject doc = pythonJson(kRtfReader, {rtf.FileName});
    ASSERT_FALSE(doc.contains("error")) << doc["error"].toString().toStdString();
    const QJsonArray sections = doc["sections"].toArray();
    ASSERT_EQ(sections.size(), 3);
    // The reader gives the three header texts as tab-separated runs; trimming drops the leading
    // tab and any trailing whitespace before the comparison.
    const QString header = QString("\tСлева\tВ середине\tСправа");
    EXPECT_EQ(sections[0].toObject()["header"].toString().trimmed(), header.trimmed());
    EXPECT_EQ(sections[1].toObject()["header"].toString().trimmed(), "");
    EXPECT_EQ(sections[2].toObject()["header"].toString().trimmed(), header.trimmed());
    EXPECT_EQ(sections[0].toObject()["footer"].toString().trimmed(), "Подвал 1");
    EXPECT_EQ(sections[1].toObject()["footer"].toString().trimmed(), "Подвал 2");
    EXPECT_EQ(sections[2].toObject()["footer"].toString().trimmed(), "");

    ASSERT_TRUE(readerInstalled("soffice"));
    const QString pdf = officeConvert(rtf.FileName, "pdf", path("pdf"));
    ASSERT_FALSE(pdf.isEmpty());
    const QStringList pages = pdfText(pdf).split('\f');
    ASSERT_GE(pages.size(), 3);
    EXPECT_EQ(pdfPages(pdf), 3);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(pages[p].contains(QString("Тело %1").arg(p + 1)));
        // In the printed text the right-hand header text must be on pages 1 and 3 only, and a
        // footer on pages 1 and 2 only.
        EXPECT_EQ(pages[p].contains("Справа"), p != 1) << pages[p].toStdString();
        EXPECT_EQ(pages[p].contains("Подвал"), p != 2) << pages[p].toStdString();
    }
    // The header's texts in their places, left to right across the page.
    const QString first = pages[0];
    // indexOf gives -1 for a missing text, so left >= 0 together with the strict chain means all
    // three were found, in reading order.
    const qsizetype left = first.indexOf("Слева"), middle = first.indexOf("В середине"),
                    right = first.indexOf("Справа");
    EXPECT_TRUE(left >= 0 && left < middle && middle < right) << first.toStdString();
}

TEST_F(ExportFormats, ExcelKeepsColumnsNumbersDatesMergesBreaksFontsAndFrames)
{
    TXlsExport xls;
    const QJsonObject book = pythonJson(kXlsxReader, {write(xls, "report.xlsx")});
    ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();

    // Columns from the objects' edges: none wider than the goods column (80 mm, about 42
    // characters), the number column narrow.
    const QJsonArray cols = book["cols"].toArray();
    // At least six columns, every width under 50 characters and the first, the row number's, under
    // 8.
    ASSERT_GE(cols.size(), 6);
    for (const auto &width : cols)
        EXPECT_LT(width.toDouble(), 50) << "a giant column";
    EXPECT_LT(cols[0].toDouble(), 8);

    // Cells grouped by row number; std::map keeps rows ascending, and rows without a goods text,
    // such as heads, titles and totals, are skipped below.
    std::map<int, std::vector<QJsonObject>> rows;
    for (const auto &c : book["cells"].toArray())
        rows[c.toObject()["row"].toInt()].push_back(c.toObject());
    int found = 0;
    for (const auto &[row, cells] : rows) {
        const auto goods = std::find_if(cells.begin(), cells.end(), [](const QJsonObject &c) {
            return c["text"].toString().startsWith(QString::fromUtf8("Товар-"));
        });
        if (goods == cells.end())
            continue;
        // The four digits after the six letters of "Товар-" give the row number: "Товар-0042"
        // yields 42.
        const int n = (*goods)["text"].toString().mid(6, 4).toInt();
        ++found;
        EXPECT_EQ((*goods)["text"].toString(), TSampleReport::goods(n));
        EXPECT_TRUE((*goods)["border"].toBool());
        // A goods row must carry exactly five number cells, taken in the order the reader lists
        // them: row number, date as a day serial shown dd.mm.yyyy, quantity, price with a
        // two-decimal grouped format, and amount.
        std::vector<QJsonObject> numbers;
        for (const auto &c : cells)
            if (c["type"].toString() == "number")
                numbers.push_back(c);
        ASSERT_EQ(numbers.size(), 5u) << "row " << n;
        EXPECT_EQ(numbers[0]["number"].toDouble(), n);
        EXPECT_EQ(numbers[1]["number"].toDouble(), dateSerial(TSampleReport::date(n)));
        EXPECT_EQ(numbers[1]["format"].toString().toStdString(), "dd.mm.yyyy");
        EXPECT_EQ(numbers[2]["number"].toDouble(), TSampleReport::quantity(n));
        // Price and amount are computed values, so EXPECT_DOUBLE_EQ allows a few units in the last
        // place; row number, date and quantity are compared exactly.
        EXPECT_DOUBLE_EQ(numbers[3]["number"].toDouble(), TSampleReport::price(n));
        EXPECT_EQ(numbers[3]["format"].toString().toStdString(), "#,##0.00");
        EXPECT_DOUBLE_EQ(numbers[4]["number"].toDouble(), TSampleReport::amount(n));
    }
    EXPECT_EQ(found, sample->rows);

    // The invoices' heads span columns, bold; the column titles are bold and framed.
    int heads = 0;
    for (const auto &c : book["cells"].toArray()) {
        const QJsonObject cell = c.toObject();
        if (cell["text"].toString().startsWith(QString::fromUtf8("Накладная №"))) {
            ++heads;
            EXPECT_TRUE(cell["bold"].toBool());
            EXPECT_EQ(cell["font"].toString(), "DejaVu Sans");
        }
    }
    EXPECT_EQ(heads, kInvoices);
    EXPECT_GE(book["merges"].toArray().size(), kInvoices);
    // One break between each pair of neighbouring pages, six for seven pages.
    EXPECT_EQ(book["breaks"].toArray().size(), report().PageCount() - 1);
    // The line under every page's title: bottom sides of blank cells across the page.
    int lined = 0;
    for (const auto &c : book["cells"].toArray())
        lined += c.toObject()["type"].toString() == "blank" && c.toObject()["border"].toBool() ? 1 : 0;
    // At least six bordered blank cells per page, the cells that carry the title's rule across it.
    EXPECT_GE(lined, report().PageCount() * 6);
    // The logo of every page and the chart float over the cells.
    EXPECT_EQ(book["pictures"].toInt(), report().PageCount() + 1);
    // They are metafiles: the logo (20 x 10 mm) and the chart (60 x 30 mm), each a part of
    // its own that the drawing points at.
    const QJsonObject package = pythonJson(kZipEmfReader, {xls.FileName});
    ASSERT_FALSE(package.contains("error")) << package["error"].toString().toStdString();
    EXPECT_TRUE(package["bad"].isNull());
    const QJsonObject media = package["media"].toObject();
    EXPECT_EQ(media.size(), 2) << "one part for all the logos, one for the chart";
    QList<QSize> bitmaps;
    for (auto it = media.begin(); it != media.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_TRUE(it.key().endsWith(".emf"));
        const QJsonObject part = it.value().toObject();
        EXPECT_EQ(part["type"].toString(), "image/x-emf");
        const QJsonObject emf = part["emf"].toObject();
        // The frame's right edge, inclusive and in hundredths of a millimetre, gives the width in
        // mm; both pictures are twice as wide as high, so the expected height is w / 2.
        const double w = (emf["frame"].toArray()[2].toInt() + 1) / 100.0;
        EXPECT_TRUE(std::abs(w - 20) < 0.02 || std::abs(w - 60) < 0.02) << w;
        bitmaps << expectSoundEmf(emf, w, w / 2);
    }
    // Every relationship target inside the media folder must be a metafile, so no drawing points
    // at a raster copy.
    for (const QJsonValue &targets : package["rels"].toObject())
        for (const QJsonValue &target : targets.toArray())
            EXPECT_TRUE(!target.toString().contains("/media/") || target.toString().endsWith(".emf"))
                << target.toString().toStdString();

    ASSERT_TRUE(readerInstalled("soffice"));
    expectPagePerPage(xls.FileName);
    // Calc draws the metafiles' bitmaps.
    const QList<QSize> drawn = pdfImageSizes(QDir(path("pdf")).filePath("report.pdf"));
    // contains rather than removeOne: each media part appears once in bitmaps while its bitmap may
    // be drawn on many pages.
    for (const QSize &size : bitmaps)
        EXPECT_TRUE(drawn.contains(size)) << size.width() << "x" << size.height();
}

TEST_F(ExportFormats, ExcelOptionsLeaveOutBreaksAndWriteTextOnlyOrFast)
{
    TXlsExport text;
    // With page breaks off and AsText on, the book has no breaks and no cell typed as a number.
    text.PageBreaks = false;
    text.AsText = true;
    const QJsonObject book = pythonJson(kXlsxReader, {write(text, "text.xlsx")});
    ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
    EXPECT_TRUE(book["breaks"].toArray().isEmpty());
    for (const auto &c : book["cells"].toArray())
        EXPECT_NE(c.toObject()["type"].toString(), "number");

    // Fast: rows streamed to the file, no merged cells, values still typed, every row there.
    TXlsExport fast;
    fast.FastExport = true;
    const QJsonObject streamed = pythonJson(kXlsxReader, {write(fast, "fast.xlsx")});
    ASSERT_FALSE(streamed.contains("error")) << streamed["error"].toString().toStdString();
    EXPECT_TRUE(streamed["merges"].toArray().isEmpty());
    QString texts;
    // Exactly one date-formatted cell per row must survive streaming; the cell texts are gathered
    // into one string for the row check.
    int dates = 0;
    for (const auto &c : streamed["cells"].toArray()) {
        texts += c.toObject()["text"].toString() + '\n';
        dates += c.toObject()["format"].toString() == "dd.mm.yyyy" ? 1 : 0;
    }
    EXPECT_EQ(missingRows(texts, sample->rows), QList<int>());
    EXPECT_EQ(dates, sample->rows);
    EXPECT_EQ(streamed["breaks"].toArray().size(), report().PageCount() - 1);
}

TEST_F(ExportFormats, OdsIsAPackageLibreOfficeOpensWithEveryRowTyped)
{
    TOdsExport ods;
    const QString file = write(ods, "report.ods");
    const QJsonObject book = pythonJson(kOdsReader, {file});
    ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
    // An OpenDocument package must begin with an uncompressed entry named mimetype; the reader
    // reports the first entry's name, whether it was stored, and what it says.
    EXPECT_EQ(book["first"].toString(), "mimetype");
    EXPECT_TRUE(book["stored"].toBool());
    EXPECT_EQ(book["mimetype"].toString(), "application/vnd.oasis.opendocument.spreadsheet");
    EXPECT_TRUE(book["names"].toArray().contains("META-INF/manifest.xml"));
    EXPECT_EQ(book["pageBreaks"].toInt(), report().PageCount() - 1);

    // Dates are compared as day offsets from a fixed reference day and amounts as hundredths
    // rounded by qRound, so 1234.5 becomes 123450 and floating noise cannot break the set lookup.
    QSet<int> amounts, dates;
    for (const auto &c : book["cells"].toArray()) {
        const QJsonObject cell = c.toObject();
        if (cell["type"].toString() == "date")
            dates << static_cast<int>(
                QDate(2024, 1, 1).daysTo(QDate::fromString(cell["date"].toString(), Qt::ISODate)));
        // Only float cells shown with a comma enter the amount set; every row's amount must be in
        // it, but other such numbers may be too.
        if (cell["type"].toString() == "float" && cell["text"].toString().contains(','))
            amounts << qRound(cell["value"].toString().toDouble() * 100);
    }
    for (int n = 1; n <= sample->rows; ++n) {
        EXPECT_TRUE(dates.contains(static_cast<int>(QDate(2024, 1, 1).daysTo(TSampleReport::date(n))))) << n;
        EXPECT_TRUE(amounts.contains(qRound(TSampleReport::amount(n) * 100))) << n;
    }

    ASSERT_TRUE(readerInstalled("soffice"));
    // UTF-8, cells as shown: the dates come out in the cells' own format.
    const QString csv = QString::fromUtf8(
        readAll(officeConvert(file, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", path("csv"))));
    EXPECT_EQ(missingRows(csv, sample->rows), QList<int>());
    for (const QString &line : csv.split('\n')) {
        // The first row's date must appear as a whole comma-separated field in the dd.mm.yyyy form
        // the sheet applied, not as a bare number.
        if (line.contains("Товар-0001")) {
            EXPECT_TRUE(line.contains(",02.01.2024,")) << line.toStdString();
        }
    }
    expectPagePerPage(file);
}

TEST_F(ExportFormats, OdtIsAPackageLibreOfficeOpensWithEveryPageAndEveryRow)
{
    TOdtExport odt;
    const QString file = write(odt, "report.odt");
    const QJsonObject doc = pythonJson(kOdsReader, {file});
    ASSERT_FALSE(doc.contains("error")) << doc["error"].toString().toStdString();
    EXPECT_EQ(doc["first"].toString(), "mimetype");
    EXPECT_TRUE(doc["stored"].toBool());
    EXPECT_EQ(doc["mimetype"].toString(), "application/vnd.oasis.opendocument.text");
    // One table per page, and a page break between each pair of neighbouring pages.
    EXPECT_EQ(doc["tables"].toInt(), report().PageCount());
    EXPECT_EQ(doc["pageBreaks"].toInt(), report().PageCount() - 1);
    int pictures = 0;
    // Stored pictures are counted by the Pictures/ prefix; two means the logo is stored once
    // however many pages show it.
    for (const auto &name : doc["names"].toArray())
        pictures += name.toString().startsWith("Pictures/") ? 1 : 0;
    EXPECT_EQ(pictures, 2) << "the logo of every page stored once, and the chart";
    // The page headers and footers are the pages' own, not the body's.
    QString body;
    // All cell texts are joined with newlines so the header and footer words can be looked for
    // anywhere in the body.
    for (const auto &c : doc["cells"].toArray())
        body += c.toObject()["text"].toString() + '\n';
    EXPECT_FALSE(body.contains("Страница")) << "the footer is not in the body";
    EXPECT_FALSE(body.contains("Реестр накладных")) << "nor the header";

    ASSERT_TRUE(readerInstalled("soffice"));
    const QString text = QString::fromUtf8(readAll(officeConvert(file, "txt:Text", path("txt"))));
    EXPECT_EQ(missingRows(text, sample->rows), QList<int>());
    expectPagePerPage(file);
    // Reuses the PDF that expectPagePerPage just made; each page must show the title exactly once,
    // so it is printed neither twice nor on no page.
    const QStringList pages = pdfText(QDir(path("pdf")).filePath("report.pdf")).split('\f');
    for (int p = 0; p < report().PageCount(); ++p)
        EXPECT_EQ(pages[p].count("Реестр накладных"), 1) << "page " << p + 1;
}

// Headers and footers of a report whose pages differ: the first two pages headed, the last
// not; each page's footer its own. Writer prints each on its page once, outside the body.
TEST_F(ExportFormats, OdtPagesCarryTheirOwnHeadersAndFooters)
{
    // Text objects 120 mm wide and 6 mm high, 20 mm from the left, placed by their top alone.
    const auto object = [](TPreparedBand band, double top, const QString &text) {
        TPreparedObject o;
        o.band = band;
        o.rect = QRectF(20, top, 120, 6);
        o.text = text;
        o.lines = QStringList{text};
        o.lineHeight = 4;
        return o;
    };
    TPreparedReport small;
    small.page = sample->report.page;
    constexpr int pages = 3;
    for (int p = 0; p < pages; ++p) {
        TPreparedPage &page = small.pages.emplace_back();
        page.page = small.page;
        if (p < 2) {
            page.objects.push_back(object(TPreparedBand::PageHeader, 10, "Шапка отчёта"));
            // A zero-height line under the header text, in the header band like the text itself.
            TPreparedObject rule;
            rule.kind = TPreparedKind::Line;
            rule.band = TPreparedBand::PageHeader;
            rule.rect = QRectF(20, 16, 120, 0);
            page.objects.push_back(rule);
        }
        // Forty body rows 6 mm apart from 20 mm down, so the last starts at 20 + 39 × 6 = 254 mm,
        // above the footer at 280 mm.
        for (int r = 0; r < 40; ++r)
            page.objects.push_back(
                object(TPreparedBand::Body, 20 + r * 6, QString("Строка %1.%2").arg(p + 1).arg(r + 1)));
        page.objects.push_back(object(TPreparedBand::PageFooter, 280, QString("Лист %1 из %2").arg(p + 1).arg(pages)));
    }
    TOdtExport odt;
    odt.ShowDialog = false;
    odt.FileName = path("headed.odt");
    ASSERT_TRUE(odt.Export(small));
    // The body holds neither; the styles hold two page styles: the headed pages share one,
    // their footers differing in the page's number alone.
    const char *const reader = R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
S = '{urn:oasis:names:tc:opendocument:xmlns:style:1.0}'
O = '{urn:oasis:names:tc:opendocument:xmlns:office:1.0}'
z = zipfile.ZipFile(sys.argv[1])
body = ET.fromstring(z.read('content.xml')).find(O + 'body')
styles = ET.fromstring(z.read('styles.xml'))
masters = []
for m in styles.iter(S + 'master-page'):
    h = m.find(S + 'header'); f = m.find(S + 'footer')
    masters.append({'header': '' if h is None else ''.join(h.itertext()),
                    'footer': '' if f is None else ''.join(f.itertext())})
print(json.dumps({'body': ''.join(body.itertext()), 'masters': masters}, ensure_ascii=False))
)PY";
    const QJsonObject doc = pythonJson(reader, {odt.FileName});
    ASSERT_FALSE(doc.contains("error")) << doc["error"].toString().toStdString();
    EXPECT_FALSE(doc["body"].toString().contains("Шапка"));
    EXPECT_FALSE(doc["body"].toString().contains("Лист"));
    EXPECT_EQ(doc["masters"].toArray().size(), 2);
    // Pages that run on have no page of their own: their headers and footers stay in the body.
    TOdtExport flowing;
    flowing.ShowDialog = false;
    flowing.PageBreaks = false;
    flowing.FileName = path("flowing.odt");
    ASSERT_TRUE(flowing.Export(small));
    const QJsonObject flat = pythonJson(reader, {flowing.FileName});
    // With page breaks off the body holds the header text twice, for the first two pages only, and
    // one footer per page, while the single master page has no footer.
    EXPECT_EQ(flat["body"].toString().count("Шапка отчёта"), 2);
    EXPECT_EQ(flat["body"].toString().count("Лист"), pages);
    EXPECT_EQ(flat["masters"].toArray().size(), 1);
    EXPECT_TRUE(flat["masters"].toArray()[0].toObject()["footer"].toString().isEmpty());

    ASSERT_TRUE(readerInstalled("soffice"));
    const QString pdf = officeConvert(odt.FileName, "pdf", path("pdf"));
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(pdfPages(pdf), pages);
    const QStringList texts = pdfText(pdf).split('\f');
    ASSERT_GE(texts.size(), pages);
    for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(texts[p].count("Шапка отчёта"), p < 2 ? 1 : 0);
        EXPECT_EQ(texts[p].count("Лист"), 1);
        EXPECT_TRUE(texts[p].contains(QString("Лист %1 из %2").arg(p + 1).arg(pages)));
        // The trailing newline keeps "Строка 1.1" from matching the start of "Строка 1.10".
        EXPECT_TRUE(texts[p].contains(QString("Строка %1.1\n").arg(p + 1)));
        EXPECT_TRUE(texts[p].contains(QString("Строка %1.40").arg(p + 1)));
    }
    // Header, body and footer where the report has them: the words' tops on the first page
    // (pdftotext's boxes, in points) near the objects' lines (6 mm high, a 4 mm line centred).
    const QString boxes = QString::fromUtf8(runProgram("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"}).out);
    // Takes the first word box whose text is exactly the word and turns its yMin from points into
    // millimetres, so 31.18 pt gives 11.0 mm; a missing word gives -1, which fails any check
    // below.
    const auto topOf = [&boxes](const QString &word) {
        const auto match =
            QRegularExpression("yMin=\"([0-9.]+)\"[^>]*>" + QRegularExpression::escape(word) + "<").match(boxes);
        return match.hasMatch() ? match.captured(1).toDouble() * 25.4 / 72 : -1.0;
    };
    // Each top is its object's top plus 1 mm, since a 4 mm line centred in a 6 mm box starts 1 mm
    // down: header 10 to 11, first row 20 to 21, last row 254 to 255, footer 280 to 281.
    EXPECT_NEAR(topOf("Шапка"), 11, 1.5);
    EXPECT_NEAR(topOf("1.1"), 21, 1.5);
    EXPECT_NEAR(topOf("1.40"), 21 + 39 * 6, 1.5);
    EXPECT_NEAR(topOf("Лист"), 281, 1.5);
}

TEST_F(ExportFormats, HtmlIsOneFileWithThePagesTheTextsAndThePicturesEmbedded)
{
    THtmlExport html;
    const QJsonObject page = pythonJson(kHtmlReader, {write(html, "report.html")});
    ASSERT_FALSE(page.contains("error")) << page["error"].toString().toStdString();
    EXPECT_EQ(page["pages"].toInt(), report().PageCount());
    const QString text = page["text"].toString();
    EXPECT_EQ(missingRows(text, sample->rows), QList<int>());
    EXPECT_TRUE(text.contains(TSampleReport::goods(1))) << "specials come back as they were";
    EXPECT_TRUE(text.contains(sampleMoney(TSampleReport::amount(300))));
    // A logo per page, the chart, the check boxes: all inside the file.
    EXPECT_GE(page["pngs"].toInt(), report().PageCount() + 1);
    EXPECT_EQ(page["pngs"].toInt(), page["images"].toInt());
    EXPECT_EQ(page["external"].toInt(), 0);
    // path("") lists the test's folder; a single file means nothing was written beside the HTML.
    EXPECT_EQ(QDir(path("")).entryList(QDir::Files).size(), 1);
}

// The pictures of an OpenDocument file: each draw:image with its frame's size, whether its part
// is in the package and the manifest and holds a PNG.
const char *const kOdfPicturesReader = R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
D = '{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}'
SV = '{urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0}'
XL = '{http://www.w3.org/1999/xlink}'
M = '{urn:oasis:names:tc:opendocument:xmlns:manifest:1.0}'
manifest = {e.get(M + 'full-path'): e.get(M + 'media-type')
            for e in ET.fromstring(z.read('META-INF/manifest.xml')).iter(M + 'file-entry')}
frames = []
# The body's frames, then those of the pages' headers and footers.
for frame in [f for part in ('content.xml', 'styles.xml') for f in ET.fromstring(z.read(part)).iter(D + 'frame')]:
    image = frame.find(D + 'image')
    if image is None:
        continue
    href = image.get(XL + 'href')
    data = z.read(href) if href in z.namelist() else b''
    frames.append({'href': href, 'png': data.startswith(b'\x89PNG'), 'listed': manifest.get(href) == 'image/png',
                   'width': float(frame.get(SV + 'width', '0mm')[:-2]),
                   'height': float(frame.get(SV + 'height', '0mm')[:-2])})
print(json.dumps({'frames': frames, 'parts': [n for n in z.namelist() if n.startswith('Pictures/')]}))
)PY";

// ODS carries the pictures and charts as ODT does: each in a frame of its size anchored to its
// cell, its PNG stored once in the package.
TEST_F(ExportFormats, OdsCarriesPicturesAndChartsAsOdtDoes)
{
    // The expected frame sizes, in page order, of every picture and drawing object in the report.
    std::vector<QSizeF> expected;
    for (const TPreparedPage &page : report().pages)
        for (const TPreparedObject &o : page.objects)
            if (o.kind == TPreparedKind::Picture || o.kind == TPreparedKind::Drawing)
                expected.push_back(o.rect.size());
    ASSERT_GT(expected.size(), 1u);
    // The sheet holds them all, each where its page has it.
    TOdsExport ods;
    const QJsonObject sheet = pythonJson(kOdfPicturesReader, {write(ods, "pictures.ods")});
    ASSERT_FALSE(sheet.contains("error")) << sheet["error"].toString().toStdString();
    const QJsonArray frames = sheet["frames"].toArray();
    // Frames are compared with the expected sizes index by index, so the counts must agree first.
    ASSERT_EQ(frames.size(), int(expected.size()));
    for (int i = 0; i < frames.size(); ++i) {
        const QJsonObject f = frames[i].toObject();
        EXPECT_TRUE(f["png"].toBool()) << f["href"].toString().toStdString();
        EXPECT_TRUE(f["listed"].toBool()) << f["href"].toString().toStdString();
        // At the sheet's right edge a picture keeps clear of Calc's rounding of the columns.
        EXPECT_NEAR(f["width"].toDouble(), expected[size_t(i)].width(), 0.5);
        EXPECT_NEAR(f["height"].toDouble(), expected[size_t(i)].height(), 0.01);
    }
    // The same parts as the text document's.
    TOdtExport odt;
    const QJsonObject text = pythonJson(kOdfPicturesReader, {write(odt, "pictures.odt")});
    EXPECT_EQ(sheet["parts"].toArray().size(), 2) << "the logo of every page stored once, and the chart";
    // The sheet and the text document must store the same number of picture parts, two.
    EXPECT_EQ(sheet["parts"].toArray().size(), text["parts"].toArray().size());
    ASSERT_TRUE(readerInstalled("soffice"));
    // LibreOffice prints them: as many pictures on the pages as the report has.
    const QString pdf = officeConvert(path("pictures.ods"), "pdf", path("pictures"));
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(pdfPages(pdf), report().PageCount());
    // The printed sheet must contain exactly one image per picture and drawing object.
    EXPECT_EQ(pdfImageSizes(pdf).size(), expected.size());
    TOdsExport without;
    // With ExportPictures off, neither frames nor picture parts may remain.
    without.ExportPictures = false;
    const QJsonObject plain = pythonJson(kOdfPicturesReader, {write(without, "plain.ods")});
    EXPECT_TRUE(plain["frames"].toArray().isEmpty());
    EXPECT_TRUE(plain["parts"].toArray().isEmpty());
}

// HTML prints a sheet per page: the pages' paper size, no margins of the sheet's own (the
// report's margins are inside the page), every page on the paper of its size.
TEST_F(ExportFormats, HtmlPrintsEachPageOnASheetOfItsPaper)
{
    THtmlExport html;
    const QString file = write(html, "sheets.html");
    // The inline reader collects the @page rules by name, the unnamed rule under "", and the style
    // of each page div as a property map.
    const QJsonObject sheets = pythonJson(R"PY(
import json, re, sys
html = open(sys.argv[1], encoding='utf-8').read()
style = re.search(r'<style>(.*?)</style>', html, re.S).group(1)
rules = {}
for name, body in re.findall(r'@page\s*([\w-]*)\s*\{([^}]*)\}', style):
    props = dict(p.split(':', 1) for p in body.split(';') if ':' in p)
    rules[name] = {k.strip(): v.strip() for k, v in props.items()}
pages = []
for style in re.findall(r'<div class="page"[^>]*style="([^"]*)"', html):
    props = {k.strip(): v.strip() for k, v in (p.split(':', 1) for p in style.split(';') if ':' in p)}
    pages.append(props)
print(json.dumps({'rules': rules, 'pages': pages}))
)PY",
                                          {file});
    ASSERT_FALSE(sheets.contains("error")) << sheets["error"].toString().toStdString();
    const QJsonObject rules = sheets["rules"].toObject();
    const QJsonArray pages = sheets["pages"].toArray();
    ASSERT_EQ(pages.size(), report().PageCount());
    // "210.00mm 297.00mm" as millimetres.
    const auto size = [](const QJsonObject &rule) {
        const QStringList parts = rule["size"].toString().split(' ');
        return parts.size() == 2 && parts[0].endsWith("mm") && parts[1].endsWith("mm")
                   ? QSizeF(parts[0].chopped(2).toDouble(), parts[1].chopped(2).toDouble())
                   : QSizeF();
    };
    for (int p = 0; p < pages.size(); ++p) {
        const TReportPage &paper = report().pages[size_t(p)].page;
        // Each page div names its @page rule through its page property; that rule's size must
        // equal the page's paper and its margin be "0".
        const QJsonObject rule = rules[pages[p].toObject()["page"].toString()].toObject();
        EXPECT_EQ(size(rule), QSizeF(paper.width, paper.height)) << p;
        EXPECT_EQ(rule["margin"].toString(), "0") << p;
    }
    // A browser without named pages takes the first page's paper.
    EXPECT_EQ(size(rules[""].toObject()),
              QSizeF(report().pages.front().page.width, report().pages.front().page.height));
}

// The PDF options' author is the document's Author, the title its Title (read by pdfinfo), and
// the file stays sound for qpdf, bookmarks and all.
TEST_F(ExportFormats, PdfNamesItsAuthorAndTitle)
{
    TPdfExport pdf;
    // The Cyrillic author and title must come back from pdfinfo unchanged; each regex ends at the
    // line break, so nothing may follow the value.
    pdf.Author = QString::fromUtf8("Иванова А. П.");
    pdf.Title = QString::fromUtf8("Реестр накладных за март");
    const QString file = write(pdf, "named.pdf");
    const QString info = QString::fromUtf8(runProgram("pdfinfo", {file}).out);
    EXPECT_TRUE(info.contains(QRegularExpression(QString::fromUtf8("Author:\\s+Иванова А\\. П\\.\\n"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QString::fromUtf8("Title:\\s+Реестр накладных за март\\n"))))
        << info.toStdString();
    // The Creator entry must be exactly the program's name.
    EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+Solvarn\\n"))) << info.toStdString();
    // qpdf's structural check must exit with 0; its output and errors are printed otherwise.
    const TRun check = runProgram("qpdf", {"--check", file});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    EXPECT_EQ(pdfPages(file), report().PageCount());
    // Without an author the Info names none; the title falls back to the report's.
    TPdfExport plain;
    plain.Author.clear();
    const QString plainInfo = QString::fromUtf8(runProgram("pdfinfo", {write(plain, "plain.pdf")}).out);
    EXPECT_FALSE(plainInfo.contains("Author:")) << plainInfo.toStdString();
    EXPECT_TRUE(plainInfo.contains(QRegularExpression(QString::fromUtf8("Title:\\s+Отчёт\\n"))))
        << plainInfo.toStdString();
}

TEST_F(ExportFormats, ImagesAreOnePerPageAtTheResolutionAsked)
{
    TPngExport png;
    png.Resolution = 50;
    TJpegExport jpeg;
    jpeg.Resolution = 72;
    jpeg.Quality = 60;
    // Each case names the filter, the file asked for, the prefix and suffix of the per-page files,
    // the kind the reader must report, and the resolution.
    struct Case {
        TImageExport *filter;
        QString name, base, suffix, kind;
        int dpi;
    } cases[] = {{&png, "pages.png", "pages_", ".png", "png", 50}, {&jpeg, "pages.jpg", "pages_", ".jpg", "jpeg", 72}};
    for (Case &c : cases) {
        write(*c.filter, c.name);
        QStringList files;
        // One file per page, numbered from 1: asking for "pages.png" on seven pages gives
        // pages_1.png to pages_7.png, and WrittenFiles must list exactly these, in order.
        for (int p = 1; p <= report().PageCount(); ++p)
            files << path(QString("%1%2%3").arg(c.base).arg(p).arg(c.suffix));
        EXPECT_EQ(c.filter->WrittenFiles(), files);
        const QJsonObject images = pythonJson(kImageReader, files);
        ASSERT_FALSE(images.contains("error")) << images["error"].toString().toStdString();
        ASSERT_EQ(images["images"].toArray().size(), report().PageCount());
        for (const auto &i : images["images"].toArray()) {
            EXPECT_EQ(i.toObject()["kind"].toString(), c.kind);
            // The pixel size is the page's millimetres over 25.4 times the dpi: at 50 dpi about
            // 413 × 585, at 72 dpi about 595 × 842, each within one pixel.
            EXPECT_NEAR(i.toObject()["width"].toInt(), 210 / 25.4 * c.dpi, 1);
            EXPECT_NEAR(i.toObject()["height"].toInt(), 297 / 25.4 * c.dpi, 1);
        }
    }
}

// What every filter does around its writer: the overwrite question, the options, progress.

TEST_F(ExportFormats, AnExistingFileIsReplacedOnlyWithTheCallersConsent)
{
    TScriptedDialogs dialogs;
    TDialogsInstaller installed(dialogs);
    // Every filter in turn, each exporting a one-page copy of the report so that image filters
    // write the named file.
    for (const auto &filter : reportExportFilters()) {
        SCOPED_TRACE(filter->Caption().toStdString());
        const QString file = path("existing." + filter->DefaultExt());
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        filter->ShowDialog = false;
        filter->FileName = file;
        // A one-page report: an image export then writes the file itself.
        TPreparedReport one;
        one.page = report().page;
        one.pages.push_back(report().pages.front());

        // A "no" answer must make Export return false, keep the old bytes and ask exactly once,
        // naming the file with native separators.
        dialogs.AnswerAsk(mrNo);
        EXPECT_FALSE(filter->Export(one));
        EXPECT_EQ(readAll(file), "old");
        ASSERT_EQ(dialogs.Calls().size(), 1u);
        EXPECT_TRUE(dialogs.Calls().back().text.contains(QDir::toNativeSeparators(file)));

        // A "yes" answer replaces the file and uses up the queued answer.
        dialogs.AnswerAsk(mrYes);
        EXPECT_TRUE(filter->Export(one));
        EXPECT_NE(readAll(file), "old");
        EXPECT_EQ(dialogs.PendingAnswers(), 0);

        old.open(QIODevice::WriteOnly);
        old.write("old");
        old.close();
        // With the prompt off the file is replaced without a question, so the call count stays at
        // the two answered ones.
        filter->OverwritePrompt = false;
        EXPECT_TRUE(filter->Export(one));
        EXPECT_NE(readAll(file), "old");
        EXPECT_EQ(dialogs.Calls().size(), 2u) << "no question with the prompt off";
        // Cleared so that the next filter's count starts from zero again.
        dialogs.ClearCalls();
        // Nothing is left beside the file.
        EXPECT_EQ(QDir(path("")).entryList(QStringList{".*part"}, QDir::Files | QDir::Hidden).size(), 0);
    }
}

// What stands at the target cannot be replaced by a file (a folder of that name): the export
// fails saying which file and why, and leaves what was there as it was, with nothing beside.
TEST_F(ExportFormats, AReplacementThatFailsLeavesTheOldAndSaysWhy)
{
    TScriptedDialogs dialogs;
    TDialogsInstaller installed(dialogs);
    TPreparedReport one;
    one.page = report().page;
    one.pages.push_back(report().pages.front());
    for (const auto &filter : reportExportFilters()) {
        SCOPED_TRACE(filter->Caption().toStdString());
        const QString target = path("taken." + filter->DefaultExt());
        // A folder, with a file inside it, stands where the export wants its file.
        ASSERT_TRUE(QDir().mkpath(target));
        QFile kept(target + "/kept.txt");
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("kept");
        kept.close();
        filter->ShowDialog = false;
        filter->OverwritePrompt = false;
        filter->FileName = target;
        // Export must throw EReportError; returning normally, with either result, counts as a
        // failure.
        try {
            filter->Export(one);
            ADD_FAILURE() << "the export reported success";
        } catch (const EReportError &e) {
            const QString text = e.Message();
            // The message must read "Не удалось заменить <path>: " and go on past the colon with
            // the reason.
            EXPECT_TRUE(text.startsWith(QString::fromUtf8("Не удалось заменить ") + target + ": "))
                << text.toStdString();
            EXPECT_GT(text.size(), text.indexOf(": ") + 2) << "the reason is told";
        }
        // After the failure the folder and its file are as they were, and no temporary part
        // remains.
        EXPECT_TRUE(QFileInfo(target).isDir());
        EXPECT_EQ(readAll(target + "/kept.txt"), "kept");
        EXPECT_EQ(QDir(path("")).entryList(QStringList{".*part"}, QDir::Files | QDir::Hidden).size(), 0);
    }
}

TEST_F(ExportFormats, TheDialogAsksForTheFileThenTheOptionsAndCancelWritesNothing)
{
    TScriptedDialogs dialogs;
    TDialogsInstaller installed(dialogs);
    std::vector<QString> asked;
    bool accept = false;
    // The asker stands in for the options window: it records each caption, clears the page-breaks
    // flag through its pointer, and returns accept to confirm or cancel.
    TReportExportFilter::SetOptionsAsker([&](const QString &caption, const std::vector<TExportOption> &options) {
        asked.push_back(caption);
        for (const auto &o : options)
            if (o.kind == TExportOption::Flag && o.caption == QString::fromUtf8("Разрывы страниц"))
                *o.flag = false;
        return accept;
    });
    TXlsExport xls;
    // Two file answers are queued, one per export; the first export is cancelled at the options
    // step and must leave no file behind.
    dialogs.AnswerFile(path("chosen.xlsx")).AnswerFile(path("chosen.xlsx"));
    EXPECT_FALSE(xls.Export(report()));
    EXPECT_FALSE(QFileInfo::exists(path("chosen.xlsx")));
    accept = true;
    EXPECT_TRUE(xls.Export(report()));
    // The asker is reset before the assertions, so a failing ASSERT below cannot leave it
    // installed for later tests.
    TReportExportFilter::SetOptionsAsker(nullptr);
    // Each export asked once, with the Excel caption; the cleared flag reached the filter and the
    // written book has no breaks.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], QString::fromUtf8("Экспорт в Excel"));
    EXPECT_FALSE(xls.PageBreaks);
    EXPECT_EQ(xls.FileName, path("chosen.xlsx"));
    const QJsonObject book = pythonJson(kXlsxReader, {path("chosen.xlsx")});
    EXPECT_TRUE(book["breaks"].toArray().isEmpty());
}

TEST_F(ExportFormats, EveryOptionsWindowIsTitledInRussian)
{
    TScriptedDialogs dialogs;
    TDialogsInstaller installed(dialogs);
    std::vector<QString> asked;
    TReportExportFilter::SetOptionsAsker([&](const QString &caption, const std::vector<TExportOption> &options) {
        asked.push_back(caption);
        // Every option's caption must contain at least one Cyrillic letter.
        for (const auto &o : options)
            EXPECT_TRUE(o.caption.contains(QRegularExpression("[а-яА-Я]"))) << o.caption.toStdString();
        return false;
    });
    // The titles follow the order in which reportExportFilters returns the filters, and the two
    // counts must match.
    const char *const titles[] = {"Экспорт в PDF",
                                  "Экспорт в RTF",
                                  "Экспорт в Excel",
                                  "Экспорт в документ OpenDocument (ODT)",
                                  "Экспорт в таблицу OpenDocument (ODS)",
                                  "Экспорт в HTML",
                                  "Экспорт в JPEG",
                                  "Экспорт в PNG"};
    const auto filters = reportExportFilters();
    ASSERT_EQ(filters.size(), std::size(titles));
    for (std::size_t i = 0; i < filters.size(); ++i) {
        // Each filter gets a file answer and is then cancelled by the asker returning false, so
        // Export returns false and only the caption is recorded.
        dialogs.AnswerFile(path("titled." + filters[i]->DefaultExt()));
        EXPECT_FALSE(filters[i]->Export(report()));
    }
    TReportExportFilter::SetOptionsAsker(nullptr);
    ASSERT_EQ(asked.size(), std::size(titles));
    for (std::size_t i = 0; i < asked.size(); ++i)
        EXPECT_EQ(asked[i], QString::fromUtf8(titles[i]));
}

TEST_F(ExportFormats, TheOptionsWindowStoresWhatTheUserSetOnlyOnOk)
{
    TRtfExport rtf;
    TJpegExport jpeg;
    {
        // Each dialog lives in a block of its own and is destroyed before the filter's field is
        // checked.
        TExportOptionsDialog dialog("RTF", rtf.Options());
        auto *breaks = qobject_cast<QCheckBox *>(dialog.Field(QString::fromUtf8("Разрывы страниц")));
        ASSERT_NE(breaks, nullptr);
        EXPECT_TRUE(breaks->isChecked());
        QTest::mouseClick(breaks, Qt::LeftButton);
        // Rejecting after the click must leave PageBreaks as it was, true.
        dialog.reject();
    }
    EXPECT_TRUE(rtf.PageBreaks);
    {
        TExportOptionsDialog dialog("RTF", rtf.Options());
        QTest::mouseClick(qobject_cast<QCheckBox *>(dialog.Field(QString::fromUtf8("Разрывы страниц"))),
                          Qt::LeftButton);
        // Accepting stores the cleared box in the filter.
        dialog.accept();
    }
    EXPECT_FALSE(rtf.PageBreaks);
    {
        TExportOptionsDialog dialog("JPEG", jpeg.Options());
        auto *quality = qobject_cast<QSpinBox *>(dialog.Field(QString::fromUtf8("Качество, %")));
        ASSERT_NE(quality, nullptr);
        // selectAll first, so typing 55 replaces the spin box's value instead of adding digits to
        // it.
        quality->selectAll();
        QTest::keyClicks(quality, "55");
        dialog.accept();
    }
    EXPECT_EQ(jpeg.Quality, 55);
}

TEST_F(ExportFormats, ProgressIsToldPageByPageAndStoppingLeavesTheOldFile)
{
    for (const auto &filter : reportExportFilters()) {
        SCOPED_TRACE(filter->Caption().toStdString());
        std::vector<int> told;
        // Every report must give the page count as the total; the values must never go down and
        // must end at the page count.
        filter->OnProgress = [&told](int done, int total) {
            EXPECT_EQ(total, report().PageCount());
            told.push_back(done);
            return true;
        };
        write(*filter, "progress." + filter->DefaultExt());
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), report().PageCount());
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));

        const QString file = path("stopped." + filter->DefaultExt());
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        filter->OverwritePrompt = false;
        // The callback stops the export once done reaches 2; Export must then return false, keep
        // the old bytes and report no written files.
        filter->OnProgress = [](int done, int) { return done < 2; };
        filter->FileName = file;
        EXPECT_FALSE(filter->Export(report()));
        EXPECT_EQ(readAll(file), "old");
        EXPECT_TRUE(filter->WrittenFiles().isEmpty());
    }
    // After every filter has run, no temporary part may be left in the folder.
    EXPECT_EQ(QDir(path("")).entryList(QStringList{".*part"}, QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(ExportFormats, AReportWithoutPagesExportsToFilesTheirReadersOpen)
{
    // A default-constructed report with no pages; every filter must still export successfully.
    TPreparedReport empty;
    for (const auto &filter : reportExportFilters()) {
        SCOPED_TRACE(filter->Caption().toStdString());
        filter->ShowDialog = false;
        filter->FileName = path("empty." + filter->DefaultExt());
        EXPECT_TRUE(filter->Export(empty));
    }
    // PDF and RTF must start with their signatures, the spreadsheet and OpenDocument packages must
    // open, HTML must have zero pages, and PNG, having no pages to draw, must write no file.
    EXPECT_TRUE(readAll(path("empty.pdf")).startsWith("%PDF"));
    EXPECT_TRUE(readAll(path("empty.rtf")).startsWith("{\\rtf1"));
    EXPECT_FALSE(pythonJson(kXlsxReader, {path("empty.xlsx")}).contains("error"));
    EXPECT_FALSE(pythonJson(kOdsReader, {path("empty.ods")}).contains("error"));
    EXPECT_FALSE(pythonJson(kOdsReader, {path("empty.odt")}).contains("error"));
    EXPECT_EQ(pythonJson(kHtmlReader, {path("empty.html")})["pages"].toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(path("empty.png")));
}

TEST_F(ExportFormats, WithoutAnAskerTheOptionsWindowAsksTheUser)
{
    TScriptedDialogs dialogs;
    TDialogsInstaller installed(dialogs);
    // The program's own options window: the user clears "Разрывы страниц" and presses OK.
    QStringList titles;
    // Export blocks inside the modal window's event loop, so a timer firing every 10 ms plays the
    // user, finding the active modal TExportOptionsDialog and acting on it.
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *window = qobject_cast<TExportOptionsDialog *>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        titles << window->windowTitle();
        auto *breaks = qobject_cast<QCheckBox *>(window->Field(QString::fromUtf8("Разрывы страниц")));
        // Without the check box the window is rejected, so it closes and the test goes on.
        if (!breaks) {
            window->reject();
            return;
        }
        // The click lands 4 px from the box's left edge at half its height; OK in the button box
        // named "buttons" then closes the window.
        QTest::mouseClick(breaks, Qt::LeftButton, {}, QPoint(4, breaks->height() / 2));
        auto *buttons = window->findChild<QDialogButtonBox *>(QStringLiteral("buttons"));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    user.start();
    dialogs.AnswerFile(path("asked.xlsx"));
    TXlsExport xls;
    EXPECT_TRUE(xls.Export(report()));
    user.stop();
    // Exactly one title: the window opened once, and after OK the later ticks find no modal
    // window.
    EXPECT_EQ(titles, QStringList{QString::fromUtf8("Экспорт в Excel")});
    EXPECT_FALSE(xls.PageBreaks);
    EXPECT_TRUE(pythonJson(kXlsxReader, {path("asked.xlsx")})["breaks"].toArray().isEmpty());
}

// Lines and rectangles of a report as the tabular formats carry them: a dashed line under two
// texts, a line between them, a filled rectangle with a text inside, a text with a fill of
// its own; a slanting line is left out. Each file is read back with its sides and backgrounds
// resolved from its styles (RTF through Writer, as an OpenDocument text).
TEST(ExportLines, LinesAndRectanglesBecomeTheSidesAndBackgroundsOfTheCells)
{
    // A plain test without the fixture, so it switches off progress windows and makes its own
    // folder.
    TReportExportFilter::SetProgressWindowsEnabled(false);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto text = [](double x, double y, double w, double h, const QString &value) {
        TPreparedObject o;
        o.rect = QRectF(x, y, w, h);
        o.text = value;
        o.lines = QStringList{value};
        o.lineHeight = 4;
        return o;
    };
    // Builds a line object with its pen's colour, width in millimetres and style.
    const auto line = [](double x, double y, double w, double h, const QColor &color, double width, TLineStyle style) {
        TPreparedObject o;
        o.kind = TPreparedKind::Line;
        o.rect = QRectF(x, y, w, h);
        o.pen = {color, width, style};
        return o;
    };
    const QColor red(0xff, 0, 0), blue(0, 0, 0xff), green(0, 0x80, 0), yellow(0xff, 0xff, 0), lilac(0xc0, 0xc0, 0xff);
    TPreparedPage page;
    // Layout in mm: Альфа at 20–60 and Бета at 60–100 across, both 20–30 down, a red dashed line
    // along their bottom at 30, and a blue line at x 60 between them.
    page.objects.push_back(text(20, 20, 40, 10, "Альфа"));
    page.objects.push_back(text(60, 20, 40, 10, "Бета"));
    page.objects.push_back(line(20, 30, 80, 0, red, 0.5, TLineStyle::Dash));
    page.objects.push_back(line(60, 20, 0, 10, blue, 0.2, TLineStyle::Solid));
    // A rectangle 20–100 across and 40–60 down, green outline and yellow fill, with Гамма inside
    // at 45; Дельта sits at 65 with a lilac fill of its own; the last line, 80 wide and 20 high,
    // slants.
    TPreparedObject box;
    box.kind = TPreparedKind::Rect;
    box.rect = QRectF(20, 40, 80, 20);
    box.pen = {green, 0.3, TLineStyle::Solid};
    box.style.fill.color = yellow;
    page.objects.push_back(box);
    page.objects.push_back(text(40, 45, 20, 5, "Гамма"));
    TPreparedObject own = text(20, 65, 40, 5, "Дельта");
    own.style.fill.color = lilac;
    page.objects.push_back(own);
    page.objects.push_back(line(20, 75, 80, 20, red, 0.5, TLineStyle::Solid));
    // A dotted line in the empty space between the rectangle and the last text.
    const QColor purple(0x80, 0, 0x80);
    // At 62.5 mm the dotted line lies between the rectangle's bottom at 60 and Дельта's top at 65.
    page.objects.push_back(line(20, 62.5, 80, 0, purple, 0.2, TLineStyle::Dot));
    TPreparedReport report;
    report.pages.push_back(page);
    report.page = page.page;

    TRtfExport rtf;
    TXlsExport xlsx, compact;
    // The compact book leaves out empty rows, so the same checks must hold when rows are dropped.
    compact.EmptyLines = false;
    TOdsExport ods;
    TOdtExport odt;
    struct Case {
        TReportExportFilter *filter;
        QString name;
        const char *reader;
        bool throughWriter;
        QString dashed; // the dashed side's style as the file names it
    } cases[] = {{&xlsx, "lines.xlsx", kXlsxCellLookReader, false, "mediumDashed"},
                 {&compact, "compact.xlsx", kXlsxCellLookReader, false, "mediumDashed"},
                 {&ods, "lines.ods", kOdfCellLookReader, false, "dashed"},
                 {&odt, "lines.odt", kOdfCellLookReader, false, "dashed"},
                 {&rtf, "lines.rtf", kOdfCellLookReader, true, "dashed"}};
    for (Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        c.filter->ShowDialog = false;
        c.filter->FileName = dir.filePath(c.name);
        ASSERT_TRUE(c.filter->Export(report));
        QString file = c.filter->FileName;
        // RTF is first converted to ODT by Writer, so its borders and fills are read with the
        // OpenDocument reader.
        if (c.throughWriter) {
            ASSERT_TRUE(readerInstalled("soffice"));
            file = officeConvert(file, "odt", dir.filePath("odt"));
            ASSERT_FALSE(file.isEmpty());
        }
        const QJsonObject doc = pythonJson(c.reader, {file});
        ASSERT_FALSE(doc.contains("error")) << doc["error"].toString().toStdString();
        // at maps (row, column) to its cell, where maps each text to the first cell the reader
        // lists with it, and columns ends up one past the highest column seen.
        std::map<std::pair<int, int>, QJsonObject> at;
        std::map<QString, std::pair<int, int>> where;
        int columns = 0;
        for (const QJsonValue &value : doc["cells"].toArray()) {
            const QJsonObject cell = value.toObject();
            const std::pair<int, int> key{cell["row"].toInt(), cell["col"].toInt()};
            at[key] = cell;
            columns = std::max(columns, key.second + 1);
            if (!cell["text"].toString().isEmpty() && !where.count(cell["text"].toString()))
                where[cell["text"].toString()] = key;
        }
        for (const char *name : {"Альфа", "Бета", "Гамма", "Дельта"})
            ASSERT_TRUE(where.count(QString::fromUtf8(name))) << name;
        // side goes through operator[] on both the map and the cell, so a cell or side the reader
        // did not list reads as an empty object.
        const auto side = [&at](std::pair<int, int> key, const char *name) { return at[key][name].toObject(); };
        const auto alpha = where[QString::fromUtf8("Альфа")], beta = where[QString::fromUtf8("Бета")];
        for (const auto &key : {alpha, beta}) {
            EXPECT_EQ(side(key, "bottom")["color"].toString(), "#ff0000");
            EXPECT_EQ(side(key, "bottom")["style"].toString(), c.dashed);
        }
        // The blue line may be carried by either neighbouring side, Альфа's right or Бета's left.
        EXPECT_TRUE(side(alpha, "right")["color"].toString() == "#0000ff" ||
                    side(beta, "left")["color"].toString() == "#0000ff");
        EXPECT_TRUE(side(alpha, "top").isEmpty()) << "no line above the texts";
        EXPECT_EQ(at[where[QString::fromUtf8("Дельта")]]["bg"].toString(), "#c0c0ff");

        // The rectangle: the rows from its top side to its bottom side, all yellow, its
        // outline green around them.
        int top = -1, bottom = -1;
        // The map runs in ascending rows, so top is the first row with a green top side and bottom
        // the last with a green bottom side.
        for (const auto &[key, cell] : at) {
            if (cell["top"].toObject()["color"].toString() == "#008000" && top < 0)
                top = key.first;
            if (cell["bottom"].toObject()["color"].toString() == "#008000")
                bottom = key.first;
        }
        ASSERT_GE(top, 0);
        ASSERT_GE(bottom, top);
        EXPECT_LT(top, where[QString::fromUtf8("Гамма")].first);
        EXPECT_GE(bottom, where[QString::fromUtf8("Гамма")].first);
        EXPECT_LT(bottom, where[QString::fromUtf8("Дельта")].first);
        // Every row from top to bottom must be yellow in every column, with green on the left of
        // the first column and the right of the last.
        for (int r = top; r <= bottom; ++r) {
            SCOPED_TRACE(r);
            for (int col = 0; col < columns; ++col)
                EXPECT_EQ(at[std::pair(r, col)]["bg"].toString(), "#ffff00") << col;
            EXPECT_EQ(side({r, 0}, "left")["color"].toString(), "#008000");
            EXPECT_EQ(side({r, columns - 1}, "right")["color"].toString(), "#008000");
        }
        for (int col = 0; col < columns; ++col) {
            EXPECT_EQ(side({top, col}, "top")["color"].toString(), "#008000") << col;
            EXPECT_EQ(side({bottom, col}, "bottom")["color"].toString(), "#008000") << col;
        }
        // The dotted line between the rectangle and the last text, also where the empty rows
        // between them were left out.
        bool dotted = false;
        // The dotted line may be the top side of any row after the rectangle up to Дельта's own
        // row, or the bottom side of a row strictly between; with the empty rows left out it can
        // only be Дельта's top.
        for (const auto &[key, cell] : at) {
            const int delta = where[QString::fromUtf8("Дельта")].first;
            dotted = dotted || (key.first > bottom && key.first <= delta &&
                                cell["top"].toObject()["color"].toString() == "#800080");
            dotted = dotted || (key.first > bottom && key.first < delta &&
                                cell["bottom"].toObject()["color"].toString() == "#800080");
        }
        EXPECT_TRUE(dotted);
        // Nothing below the last text: the slanting line is left out.
        for (const auto &[key, cell] : at) {
            // Rows below Дельта must have no sides at all; the slanting line spans 75 to 95 mm
            // down and would show there if it were drawn.
            if (key.first <= where[QString::fromUtf8("Дельта")].first)
                continue;
            for (const char *name : {"left", "top", "right", "bottom"})
                EXPECT_TRUE(cell[name].toObject().isEmpty()) << key.first << "," << key.second << " " << name;
        }
    }
}
