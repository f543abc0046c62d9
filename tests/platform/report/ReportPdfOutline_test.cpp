// The outline of a report in its PDF export: bookmarks read back by qpdf (their tree, titles
// and targets, and the file's soundness) and poppler (the pages' text, and where the
// bookmarked headers stand on them).

#include "ReportTestSupport.h"

#include "EReportError.h"
#include "ExportOptionsDialog.h"
#include "ExportReaders.h"
#include "PdfOutline.h"
#include "ReportExport.h"
#include "ScriptedDialogs.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <map>

namespace {

// A bookmark as qpdf reads it, the tree walked depth first.
struct TBookmark {
    QString title;
    int depth = 0;
    int page = 0;    // 1-based; 0: none
    double top = -1; // the destination's top, points from the page's bottom
    bool open = false;
    int kids = 0;
};

void flatten(const QJsonArray &items, int depth, std::vector<TBookmark> &out)
{
    for (const auto &value : items) {
        const QJsonObject item = value.toObject();
        TBookmark b;
        b.title = item["title"].toString();
        b.depth = depth;
        b.page = item["destpageposfrom1"].toInt();
        const QJsonArray dest = item["dest"].toArray();
        if (dest.size() == 5 && dest[1].toString() == "/XYZ")
            b.top = dest[3].toDouble();
        b.open = item["open"].toBool();
        b.kids = int(item["kids"].toArray().size());
        out.push_back(b);
        flatten(item["kids"].toArray(), depth + 1, out);
    }
}

std::vector<TBookmark> bookmarks(const QString &pdf)
{
    const TRun run = runProgram("qpdf", {"--json", "--json-key=outlines", pdf});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    std::vector<TBookmark> out;
    flatten(QJsonDocument::fromJson(run.out).object()["outlines"].toArray(), 0, out);
    return out;
}

void expectSound(const QString &pdf)
{
    const TRun check = runProgram("qpdf", {"--check", pdf});
    EXPECT_EQ(check.exitCode, 0) << check.out.constData() << check.err.constData();
    EXPECT_TRUE(check.err.isEmpty()) << check.err.constData();
}

// The words poppler finds on each page, with their tops in points from the page's top.
struct TPageWords {
    double height = 0;
    std::multimap<QString, double> tops;
};

std::vector<TPageWords> pageWords(const QString &pdf)
{
    const QString html = QString::fromUtf8(runProgram("pdftotext", {"-bbox", "-enc", "UTF-8", pdf, "-"}).out);
    std::vector<TPageWords> pages;
    static const QRegularExpression item(
        R"re(<page width="[\d.]+" height="([\d.]+)">|<word xMin="[\d.]+" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re");
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured(1).isEmpty())
            pages.push_back({m.captured(1).toDouble(), {}});
        else if (!pages.empty())
            pages.back().tops.emplace(m.captured(3), m.captured(2).toDouble());
    }
    return pages;
}

// Every entry of the prepared outline is a bookmark, in order, at its level, opening its page
// where the entry stands; there the header's last word is printed (the headers print the
// group's value alone).
void expectOutlineOf(const TPreparedReport &prepared, const QString &pdf)
{
    expectSound(pdf);
    const std::vector<TBookmark> marks = bookmarks(pdf);
    const std::vector<TPageWords> words = pageWords(pdf);
    ASSERT_EQ(int(words.size()), prepared.PageCount());
    ASSERT_EQ(marks.size(), prepared.outline.size());
    for (size_t i = 0; i < marks.size(); ++i) {
        const TOutlineItem &entry = prepared.outline[i];
        const TBookmark &mark = marks[i];
        SCOPED_TRACE(entry.text.toStdString());
        EXPECT_EQ(mark.title, entry.text);
        EXPECT_EQ(mark.depth, entry.level);
        ASSERT_EQ(mark.page, entry.page + 1);
        const TPageWords &page = words[size_t(entry.page)];
        const double fromTop = page.height - mark.top;
        EXPECT_NEAR(fromTop, entry.top * 72 / 25.4, 1.0);
        const QString word = entry.text.section(' ', -1);
        bool printedThere = false;
        for (auto [it, end] = page.tops.equal_range(word); it != end; ++it)
            printedThere = printedThere || (it->second >= fromTop && it->second < fromTop + 6);
        EXPECT_TRUE(printedThere) << word.toStdString() << " near " << fromTop << " pt on page " << mark.page;
    }
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class ReportPdfOutline : public ReportSuite {
protected:
    void SetUp() override
    {
        ReportSuite::SetUp();
        ASSERT_TRUE(readerInstalled("qpdf"));
        ASSERT_TRUE(readerInstalled("pdftotext"));
        report.EngineOptions.UseGlobalDataSetList = false;
    }

    // A band of one text over the page's width, at the band's top.
    static TReportBand textBand(TBandKind kind, double height, const QString &text, const QString &dataSet = {})
    {
        TReportBand b = band(kind, height, dataSet);
        b.objects.push_back(reportText(QRectF(0, 0, 150, height), text));
        b.objects.back().style.alignment = Qt::AlignLeft | Qt::AlignTop;
        return b;
    }

    // Sections of 30 rows, each beginning a page and running onto the next, in groups of 10
    // rows (the third beginning on the section's second page): the outline has three sections
    // of three groups each.
    const TPreparedReport &prepareSections(TReport &into)
    {
        std::vector<QVariantList> rows;
        const QStringList sections = {QString::fromUtf8("Раздел первый"), QString::fromUtf8("Раздел второй"),
                                      QString::fromUtf8("Раздел третий")};
        for (int n = 1; n <= 90; ++n)
            rows.push_back({n, sections[(n - 1) / 30], QString::fromUtf8("Группа №%1").arg((n - 1) / 10 + 1)});
        registerDataSet(into, "data4print", "select 1 from rdb$database")
            .DataSet()
            ->OpenRows({"N", "SEC", "GRP"}, rows);
        TReportBand section = textBand(TBandKind::GroupHeader, 12, "[data4print.SEC]");
        section.condition = "data4print.SEC";
        section.newPage = true;
        TReportBand group = textBand(TBandKind::GroupHeader, 8, "[data4print.GRP]");
        group.condition = "data4print.GRP";
        TReportTemplate t;
        t.bands = {section, group, textBand(TBandKind::MasterData, 14, "[data4print.N]", "data4print")};
        into.Template() = t;
        into.PrepareReport();
        return into.PreparedReport();
    }

    // Without the outline: the user unticks it in the options window.
    QString exportPdf(TReport &from, const QString &name, bool outline = true)
    {
        TPdfExport pdf;
        pdf.ShowProgress = false;
        pdf.ShowDialog = !outline;
        pdf.FileName = path(name);
        if (outline) {
            EXPECT_TRUE(from.Export(pdf));
            return pdf.FileName;
        }
        TScriptedDialogs dialogs;
        TDialogsInstaller installed(dialogs);
        dialogs.AnswerFile(pdf.FileName);
        TReportExportFilter::SetOptionsAsker([](const QString &caption, const std::vector<TExportOption> &options) {
            TExportOptionsDialog window(caption, options);
            auto *box = qobject_cast<QCheckBox *>(window.Field(QString::fromUtf8("Оглавление")));
            EXPECT_TRUE(box && box->isChecked());
            if (box)
                QTest::mouseClick(box, Qt::LeftButton);
            window.accept();
            return true;
        });
        EXPECT_TRUE(from.Export(pdf));
        TReportExportFilter::SetOptionsAsker(nullptr);
        EXPECT_FALSE(pdf.Outline);
        return pdf.FileName;
    }

    TReport report;
};

TEST_F(ReportPdfOutline, NestedGroupsWithRussianNamesBecomeBookmarksOnTheirPages)
{
    const TPreparedReport &prepared = prepareSections(report);
    ASSERT_EQ(prepared.PageCount(), 6);
    ASSERT_EQ(prepared.outline.size(), 12u);
    const QString file = exportPdf(report, "sections.pdf");
    expectOutlineOf(prepared, file);

    // The tree: sections open at the top, each holding its three groups, which are closed.
    const std::vector<TBookmark> marks = bookmarks(file);
    std::vector<std::pair<QString, int>> shape;
    for (const TBookmark &mark : marks)
        shape.emplace_back(mark.title, mark.depth);
    EXPECT_EQ(shape, (std::vector<std::pair<QString, int>>{{QString::fromUtf8("Раздел первый"), 0},
                                                           {QString::fromUtf8("Группа №1"), 1},
                                                           {QString::fromUtf8("Группа №2"), 1},
                                                           {QString::fromUtf8("Группа №3"), 1},
                                                           {QString::fromUtf8("Раздел второй"), 0},
                                                           {QString::fromUtf8("Группа №4"), 1},
                                                           {QString::fromUtf8("Группа №5"), 1},
                                                           {QString::fromUtf8("Группа №6"), 1},
                                                           {QString::fromUtf8("Раздел третий"), 0},
                                                           {QString::fromUtf8("Группа №7"), 1},
                                                           {QString::fromUtf8("Группа №8"), 1},
                                                           {QString::fromUtf8("Группа №9"), 1}}));
    EXPECT_EQ(marks[0].page, 1);
    EXPECT_EQ(marks[4].page, 3);
    EXPECT_EQ(marks[8].page, 5);
    EXPECT_EQ(marks[3].page, 2) << "the third group of a section begins on the section's second page";
    EXPECT_EQ(marks[7].page, 4);
    EXPECT_TRUE(marks[0].open && marks[0].kids == 3);

    // The pages read as before.
    const QStringList pages = pdfText(file).split('\f');
    ASSERT_GE(pages.size(), 6);
    EXPECT_TRUE(pages[2].contains(QString::fromUtf8("Раздел второй")));
    EXPECT_TRUE(pages[5].contains("90"));
    // The outline pane opens with the document.
    EXPECT_TRUE(readAll(file).contains("/PageMode /UseOutlines"));
}

TEST_F(ReportPdfOutline, NoOutlineNoBookmarks)
{
    // A report without groups or bookmarks, and one whose outline the user leaves out.
    struct Case {
        const char *name;
        bool grouped;
        bool outline;
    };
    for (const Case c : {Case{"plain.pdf", false, true}, Case{"off.pdf", true, false}}) {
        SCOPED_TRACE(c.name);
        TReport own;
        own.EngineOptions.UseGlobalDataSetList = false;
        if (c.grouped) {
            prepareSections(own);
        } else {
            registerDataSet(own, "data4print", kGoodsSelect);
            own.Template() = goodsTemplate();
            own.PrepareReport();
            ASSERT_TRUE(own.PreparedReport().outline.empty());
        }
        const QString file = exportPdf(own, c.name, c.outline);
        expectSound(file);
        EXPECT_TRUE(bookmarks(file).empty());
        const QByteArray bytes = readAll(file);
        EXPECT_FALSE(bytes.contains("/Outlines"));
        // The file as the PDF writer left it, with one update after it: the author's.
        EXPECT_EQ(bytes.count("%%EOF"), 2);
        const QByteArray update = bytes.mid(bytes.indexOf("%%EOF") + 5);
        EXPECT_TRUE(update.contains("/Author (Solvarn)")) << update.toStdString();
        EXPECT_FALSE(update.contains("/Catalog")) << update.toStdString();
        EXPECT_FALSE(pdfText(file).trimmed().isEmpty());
    }
}

TEST_F(ReportPdfOutline, ManyPagesEveryBookmarkOpensItsPage)
{
    // 300 rows of 20 mm in batches of 7 that run on across pages.
    registerDataSet(report, "data4print",
                    QString::fromUtf8("select n, 'Партия ' || ((n - 1) / 7 + 1) as batch from report_many order by n"));
    TReportBand batch = textBand(TBandKind::GroupHeader, 9, "[data4print.BATCH]");
    batch.condition = "data4print.BATCH";
    TReportTemplate t;
    t.bands = {batch, textBand(TBandKind::MasterData, 20, QString::fromUtf8("Строка [data4print.N]"), "data4print")};
    report.Template() = t;
    report.PrepareReport();
    const TPreparedReport &prepared = report.PreparedReport();
    ASSERT_GT(prepared.PageCount(), 20);
    ASSERT_EQ(prepared.outline.size(), 43u);
    const QString file = exportPdf(report, "many.pdf");
    expectOutlineOf(prepared, file);
    EXPECT_EQ(pdfPages(file), prepared.PageCount());
    EXPECT_TRUE(pdfText(file).contains(QString::fromUtf8("Строка 300")));
}

TEST_F(ReportPdfOutline, TitlesAndShapesBeyondGroups)
{
    // An outline as a caller may hand one: specials and characters beyond the basic plane in
    // titles, a level skipped, three levels, an entry of a page the report does not have, one
    // below the page's bottom.
    TPreparedReport r;
    TPreparedPage page;
    page.page = TReportPage();
    r.page = page.page;
    r.pages = {page, page};
    const QString emoji = QString::fromUtf8("Итог \xF0\x9F\x93\x88");
    r.outline = {{"A (b) \\ c) (", 0, 10, 0},
                 {QString::fromUtf8("Глубже"), 1, 100, 2},
                 {"", 1, 0, 2},
                 {emoji, 0, 280, 0},
                 {"Lost", 7, 10, 1},
                 {"Tab\there", 1, 500, 0}};
    TPdfExport pdf;
    pdf.ShowDialog = false;
    pdf.ShowProgress = false;
    pdf.FileName = path("titles.pdf");
    ASSERT_TRUE(pdf.Export(r));
    expectSound(pdf.FileName);
    const std::vector<TBookmark> marks = bookmarks(pdf.FileName);
    ASSERT_EQ(marks.size(), 6u);
    const double height = pageWords(pdf.FileName).at(0).height;
    struct Expected {
        QString title;
        int depth;
        int page;
        double top;
    };
    const std::vector<Expected> expected = {{"A (b) \\ c) (", 0, 1, height - 10 * 72 / 25.4},
                                            {QString::fromUtf8("Глубже"), 1, 2, height - 100 * 72 / 25.4},
                                            {"", 2, 2, height},
                                            {emoji, 0, 1, height - 280 * 72 / 25.4},
                                            {"Lost", 1, 0, -1},
                                            {"Tab\there", 0, 2, 0}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(marks[i].title, expected[i].title);
        EXPECT_EQ(marks[i].depth, expected[i].depth);
        EXPECT_EQ(marks[i].page, expected[i].page);
        EXPECT_NEAR(marks[i].top, expected[i].top, 0.01);
    }
    // Entries of the outermost level show what they hold; deeper ones start closed.
    EXPECT_TRUE(marks[0].open && marks[0].kids == 1);
    EXPECT_TRUE(!marks[1].open && marks[1].kids == 1);
    EXPECT_TRUE(marks[3].open && marks[3].kids == 1);
}

namespace {

// A PDF written by hand, section by section: each section's objects, its cross-reference
// table (an entry per object) and trailer pointing back at the section before.
class TPdfByHand {
public:
    void object(int num, const QByteArray &body)
    {
        offsets_.emplace_back(num, data_.size());
        data_ += QByteArray::number(num) + " 0 obj\n" + body + "\nendobj\n";
    }
    void endSection(const QByteArray &trailer)
    {
        const qsizetype xref = data_.size();
        data_ += "xref\n";
        if (prev_ < 0)
            data_ += "0 1\n0000000000 65535 f\r\n";
        for (const auto &[num, offset] : offsets_)
            data_ +=
                QByteArray::number(num) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') + " 00000 n\r\n";
        data_ += "trailer\n<< " + trailer + (prev_ < 0 ? QByteArray() : " /Prev " + QByteArray::number(prev_)) +
                 " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        prev_ = xref;
        offsets_.clear();
    }
    void save(const QString &path) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data_);
    }

private:
    QByteArray data_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::pair<int, qsizetype>> offsets_;
    qsizetype prev_ = -1;
};

} // namespace

TEST_F(ReportPdfOutline, FilesUpdatedBeforeAndPageTreesOfSeveralLevels)
{
    // The catalog carries entries of its own (a string with an escaped parenthesis, a stale
    // outline, another page mode); the pages sit in a tree of two levels, taking their boxes
    // from the nodes above them or their own; a later update of the file adds the third page.
    TPdfByHand pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Lang (ru\\)x) /PageMode /UseNone /Outlines 9 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 400] >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /Resources << >> >>");
    pdf.object(4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 /MediaBox [0 0 400 300] >>");
    pdf.object(5, "<< /Type /Page /Parent 4 0 R /Resources << >> >>");
    pdf.endSection("/Size 6 /Root 1 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 6 0 R] /Count 3 /MediaBox [0 0 300 400] >>");
    pdf.object(6, "<< /Type /Page /Parent 2 0 R /Resources << >> /MediaBox [10 20 210 320] >>");
    pdf.endSection("/Size 7 /Root 1 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <00000000000000000000000000000001>]");
    const QString file = path("byhand.pdf");
    pdf.save(file);

    appendPdfOutline(file, {{"One", 0, 10, 0}, {"Two", 1, 10, 1}, {"Three", 2, 100, 0}});
    expectSound(file);
    const std::vector<TBookmark> marks = bookmarks(file);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].page, 1);
    EXPECT_NEAR(marks[0].top, 400 - 10 * 72 / 25.4, 0.01);
    EXPECT_EQ(marks[1].page, 2);
    EXPECT_NEAR(marks[1].top, 300 - 10 * 72 / 25.4, 0.01);
    EXPECT_EQ(marks[1].depth, 1);
    EXPECT_EQ(marks[2].page, 3);
    EXPECT_NEAR(marks[2].top, 320 - 100 * 72 / 25.4, 0.01);

    const QString catalog = QString::fromLatin1(runProgram("qpdf", {"--show-object=trailer", file}).out);
    EXPECT_TRUE(catalog.contains("00000000000000000000000000000001")) << catalog.toStdString();
    const QString root = QString::fromLatin1(runProgram("qpdf", {"--show-object=1", file}).out);
    EXPECT_TRUE(root.contains("/Lang (ru\\)x)")) << root.toStdString();
    EXPECT_TRUE(root.contains("/PageMode /UseOutlines")) << root.toStdString();
    EXPECT_FALSE(root.contains("/UseNone")) << root.toStdString();
}

TEST_F(ReportPdfOutline, FilesItCannotUnderstandFailAndStayAsTheyWere)
{
    TPreparedReport r;
    TPreparedPage page;
    page.page = TReportPage();
    r.page = page.page;
    r.pages = {page};
    TPdfExport plain;
    plain.ShowDialog = false;
    plain.ShowProgress = false;
    plain.Outline = false;
    plain.FileName = path("plain.pdf");
    ASSERT_TRUE(plain.Export(r));
    const QByteArray written = readAll(plain.FileName);

    struct Case {
        const char *name;
        QStringList qpdf; // how qpdf rewrites the plain file into it; none: cut in the middle
        const char *reason;
    };
    const std::vector<Case> cases = {
        {"streams.pdf", {"--object-streams=generate"}, "потоком"},
        {"encrypted.pdf", {"--encrypt", "user", "owner", "256", "--"}, "зашифрован"},
        {"cut.pdf", {}, "за концом файла"},
    };
    const std::vector<TOutlineItem> outline = {{"One", 0, 10, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.name);
        if (c.qpdf.isEmpty()) {
            QFile cut(file);
            ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
            cut.write(written.left(written.size() / 2) + written.right(40));
        } else {
            ASSERT_EQ(runProgram("qpdf", c.qpdf + QStringList{plain.FileName, file}).exitCode, 0);
        }
        const QByteArray before = readAll(file);
        try {
            appendPdfOutline(file, outline);
            ADD_FAILURE() << "no error";
        } catch (const EReportError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.reason))) << e.what();
        }
        EXPECT_EQ(readAll(file), before);
    }
}
