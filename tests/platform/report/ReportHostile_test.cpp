// Templates no page can hold and very long contents, as they may arrive in exchange files
// or from large data: the reader refuses impossible sizes with its message, and preparing
// ends, with every line and band printed or with a message, never by running out of memory.

#include "ReportTestSupport.h"

#include "EReportError.h"
#include "ReportLayout.h"

namespace {

// The fixture adds nothing of its own to ReportRunSuite.
class ReportHostile : public ReportRunSuite {};

TEST_F(ReportHostile, TheReaderRefusesSizesNoPageCanHold)
{
    struct Case {
        const char *name;
        const char *xml;
        const char *says;
    };
    // Each piece of XML is wrapped in a version 2 report-template element; says is the attribute
    // as written, which the message must quote beside one of the two reason phrases; a 6000 mm
    // width and a left of -1e9 are refused too, so the limit covers widths and positions as well
    // as heights.
    const Case cases[] = {
        {"band of 1e12 mm", "<band kind=\"master-data\" height=\"1e12\"/>", "height=\"1e12\""},
        {"band of 1e60 mm", "<band kind=\"master-data\" height=\"1e60\"/>", "height=\"1e60\""},
        {"check box of 1e80 mm",
         "<band kind=\"master-data\" height=\"6\"><checkbox name=\"Paid\" left=\"0\" top=\"0\" width=\"5\" "
         "height=\"1e80\"/></band>",
         "height=\"1e80\""},
        {"infinite band", "<band kind=\"master-data\" height=\"inf\"/>", "height=\"inf\""},
        {"infinite page", "<page width=\"inf\"/>", "width=\"inf\""},
        {"not a number", "<band kind=\"master-data\"><text left=\"nan\"/></band>", "left=\"nan\""},
        {"object far to the left", "<band kind=\"master-data\"><text left=\"-1e9\"/></band>", "left=\"-1e9\""},
        {"text 6 m wide", "<band kind=\"master-data\"><text width=\"6000\"/></band>", "width=\"6000\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // fromXml is expected to throw, so reaching the next line fails the case.
            TReportTemplate::fromXml(QByteArray("<report-template version=\"2\">") + c.xml + "</report-template>");
            ADD_FAILURE() << "read";
        } catch (const EReportError &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.says))) << e.what();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8("больше 5000 мм")) ||
                        e.Message().contains(QString::fromUtf8("не является размером")))
                << e.what();
        }
    }
    // A band of a few metres still reads, as before.
    const TReportTemplate tall = TReportTemplate::fromXml(
        "<report-template version=\"2\"><band kind=\"master-data\" height=\"5000\"/></report-template>");
    // Exactly 5000 mm is accepted, so only sizes over 5000 are refused.
    EXPECT_EQ(tall.bands.at(0).height, 5000);
}

// Templates made in code (as the designer may) meet no reader: preparing ends with a message
// naming the page limit.
TEST_F(ReportHostile, BandsTallerThanAnyReportStopAtThePageLimit)
{
    struct Case {
        const char *name;
        double band;
        double checkBox; // 0: a text instead
        bool split;
    };
    // Without the reader, sizes like 1e12 or infinity reach layoutReport; whether the band may
    // split or not, the expected end is an EReportError, not a prepared report.
    const Case cases[] = {
        {"band of 1e12 mm that splits", 1e12, 0, true},
        {"band of 1e60 mm", 1e60, 0, false},
        {"check box of 1e80 mm", 6, 1e80, false},
        {"band of 1e17 mm that splits", 1e17, 0, true},
        {"infinite band", std::numeric_limits<double>::infinity(), 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TReportTemplate t;
        TReportBand title = band(TBandKind::MasterData, c.band);
        title.allowSplit = c.split;
        TReportObject o = reportText(QRectF(0, 0, 50, 6), "x");
        // A positive checkBox turns the text into a check box of that height inside a 6 mm band,
        // so the excess comes from the object rather than the band.
        if (c.checkBox > 0) {
            o.kind = TObjectKind::CheckBox;
            o.rect.setHeight(c.checkBox);
        }
        title.objects = {o};
        t.bands = {title, bandOf(TBandKind::ReportSummary, 6, "end", 50)};
        try {
            const TPreparedReport r = layoutReport(t, {});
            ADD_FAILURE() << "prepared " << r.PageCount() << " pages";
        } catch (const EReportError &e) {
            // The message must hold the page word and the number kMaxReportPages.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8("страниц"))) << e.what();
            EXPECT_TRUE(e.Message().contains(QString::number(kMaxReportPages))) << e.what();
        }
    }
}

TEST_F(ReportHostile, AMemoOfAHundredThousandLinesGoesOnOverPagesLineByLine)
{
    const int n = 100000;
    QStringList lines;
    lines.reserve(n);
    for (int i = 1; i <= n; ++i)
        lines << QString("line %1").arg(i);
    TReportTemplate t;
    // All 100000 numbered lines, joined by newlines, form one stretching memo in a band that may
    // split across pages.
    TReportBand memo = bandOf(TBandKind::MasterData, 6, lines.join('\n'), 100);
    memo.objects[0].stretch = true;
    memo.allowSplit = true;
    t.bands = {memo, bandOf(TBandKind::ReportSummary, 6, "end", 50)};
    const TPreparedReport prepared = layoutReport(t, {});
    QStringList printed;
    const double lineHeight = reportLineHeight(TReportFont());
    for (const TPreparedPage &page : prepared.pages)
        for (const TPreparedObject &o : page.objects)
            if (o.text != "end") {
                printed << o.lines;
                EXPECT_EQ(o.text, o.lines.join('\n'));
                EXPECT_FALSE(o.clipped);
                EXPECT_LE(o.rect.bottom(), 287 + 1e-6);
            }
    EXPECT_EQ(printed, lines);
    // The pages are full: 277 mm of lines each, less a line at most.
    EXPECT_LE(prepared.PageCount(), int(n / (277 / lineHeight - 2)) + 2);
}

TEST_F(ReportHostile, AWordOfFourHundredThousandLettersIsBrokenIntoLinesThatFit)
{
    QString word;
    // Each step adds a four-digit counter padded with zeros and six letters, 10 characters, so
    // 40000 steps make 400000 letters with no space to break at.
    for (int i = 0; i < 40000; ++i)
        word += QString("%1").arg(i % 10000, 4, 10, QChar('0')) + "abcdef";
    TReportTemplate t;
    TReportBand memo = bandOf(TBandKind::MasterData, 6, word, 100);
    memo.objects[0].stretch = true;
    memo.allowSplit = true;
    t.bands = {memo};
    const TPreparedReport prepared = layoutReport(t, {});
    QStringList lines;
    for (const TPreparedPage &page : prepared.pages)
        for (const TPreparedObject &o : page.objects)
            lines << o.lines;
    // Joined with nothing between them, the lines give back the word, so breaking adds or loses no
    // character.
    EXPECT_EQ(lines.join(QString()), word);
    // Each line fits, and all but the last are full: the next letter would not fit.
    const double room = 100 - 2 * kTextPadding;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double width = reportTextWidth(lines[i], TReportFont());
        ASSERT_TRUE(width > 0 && width <= room + 1e-6) << i << ": " << lines[i].toStdString();
        if (i + 1 < lines.size()) {
            // Adding the next line's first letter must overflow the room, so each break comes as
            // late as possible.
            ASSERT_GT(reportTextWidth(lines[i] + lines[i + 1].front(), TReportFont()), room) << i;
        }
    }
}

TEST_F(ReportHostile, AHundredThousandBandsEachPrint)
{
    const int n = 100000;
    TReportTemplate t;
    t.bands.reserve(n + 2);
    // The page footer prints the page number, and it is expected as the last object on every page.
    t.bands.push_back(bandOf(TBandKind::PageFooter, 7, "[Page#]", 50));
    for (int i = 0; i < n; ++i)
        t.bands.push_back(bandOf(TBandKind::MasterData, 5, QString::number(i), 50));
    const TPreparedReport prepared = layoutReport(t, {});
    // 277 mm less the footer's 7: 54 bands of 5 mm to a page.
    const int perPage = 270 / 5;
    // This is ceiling division: at 54 bands a page, 100000 bands need 1852 pages, and the last
    // holds 100000 - 1851 * 54 = 46.
    ASSERT_EQ(prepared.PageCount(), (n + perPage - 1) / perPage);
    int next = 0;
    for (int p = 0; p < prepared.PageCount(); ++p) {
        const auto &objects = prepared.pages[std::size_t(p)].objects;
        for (const TPreparedObject &o : objects)
            if (o.band == TPreparedBand::Body && o.text != QString::number(next++))
                FAIL() << "page " << p << ": " << o.text.toStdString();
        ASSERT_EQ(objects.back().text, QString::number(p + 1));
    }
    // The counter reaching n shows that every band printed once.
    EXPECT_EQ(next, n);
}

} // namespace
