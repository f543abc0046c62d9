/*
 * Tests saving and loading TReport template files, plus reportValueText. A styled four-band
 * template is saved and loaded back equal, and an empty file loads as the empty template. Files
 * that are not templates throw EReportError, with a shared prefix plus a fragment naming the
 * fault, and the template already held stays unchanged. A missing file's error names its path.
 * Cases for reportValueText fix how null values, numbers, dates and text print.
 */
#include "EReportError.h"
#include "ReportExpression.h"
#include "TReport.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Built anew on each call, so every test compares against a copy no load could have touched.
TReportTemplate everyFeature()
{
    TReportTemplate t;
    t.page = {297, 210, 15, 12, 15, 12};
    auto band = [](TBandKind kind, double height, const QString &dataSet, const QString &text) {
        TReportBand b;
        b.kind = kind;
        b.height = height;
        b.dataSet = dataSet;
        TReportText o;
        o.rect = QRectF(2.5, 1, 50, 5.5);
        o.text = text;
        b.objects.push_back(o);
        return b;
    };
    t.bands.push_back(band(TBandKind::ReportTitle, 20, "", QString::fromUtf8("Счёт № [data4print.\"NUM\"]")));
    t.bands.push_back(band(TBandKind::PageHeader, 8, "", "a < b & c > d \"q\" 'apos'\nsecond line"));
    t.bands.push_back(band(TBandKind::MasterData, 6, "data4print_2", "[data4print_2.\"NAME\"]"));
    // Page tokens are written here in upper case and must be stored exactly as given.
    t.bands.push_back(band(TBandKind::PageFooter, 7, "", "[PAGE#] / [TOTALPAGES#]"));
    // Index 2 is the master-data band, and its text gets a full non-default style.
    auto &style = t.bands[2].objects[0].style;
    style.font.family = "Liberation Serif";
    style.font.size = 12.5;
    style.font.bold = true;
    style.font.italic = true;
    style.frame.setAll(true);
    style.alignment = Qt::AlignRight | Qt::AlignBottom;
    t.bands[3].objects[0].style.alignment = Qt::AlignHCenter | Qt::AlignTop;
    return t;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Opening with WriteOnly truncates the file, so reusing one path across cases never leaves
    // bytes from an earlier case.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(ReportTemplate, SavedTemplateLoadsBackEqualWithEveryBandStyleAndText)
{
    QTemporaryDir dir;
    TReport saved;
    saved.Template() = everyFeature();
    saved.SaveToFile(dir.filePath("report.tmp"));

    TReport loaded;
    loaded.LoadFromFile(dir.filePath("report.tmp"));
    EXPECT_EQ(loaded.Template(), everyFeature());
}

TEST(ReportTemplate, EmptyFileIsTheEmptyTemplate)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("report.tmp"), "");
    TReport report;
    // The template is filled first, so the test shows that an empty file replaces it instead of
    // leaving it as it was.
    report.Template() = everyFeature();
    report.LoadFromFile(dir.filePath("report.tmp"));
    EXPECT_TRUE(report.Template().isEmpty());
}

TEST(ReportTemplate, FileThatIsNoTemplateIsRefusedAndTheTemplateKept)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *says;
    };
    const Case cases[] = {
        {"plain text", "just some words", "не является шаблоном отчёта"},
        {"another XML document", "<html><body/></html>", "<html>"},
        {"a template cut short", "<report-template version=\"1\"><band kind=\"master-data\">", "строка"},
        {"a newer version", "<report-template version=\"7\"/>", "версия шаблона 7"},
        {"an unknown band kind", "<report-template version=\"1\"><band kind=\"sideways\"/></report-template>",
         "sideways"},
        {"a size that is no number",
         "<report-template version=\"1\"><band kind=\"page-header\" height=\"tall\"/></report-template>", "tall"},
        {"a page without room", "<report-template version=\"1\"><page width=\"10\"/></report-template>", "места"},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.filePath("bad.tmp"), c.bytes);
        TReport report;
        report.Template() = everyFeature();
        try {
            report.LoadFromFile(dir.filePath("bad.tmp"));
            ADD_FAILURE() << "loaded";
        } catch (const EReportError &e) {
            // Every refusal shares this prefix, and the case's own fragment says what is wrong.
            EXPECT_TRUE(e.Message().contains("не является шаблоном отчёта")) << e.what();
            EXPECT_TRUE(e.Message().contains(c.says)) << e.what();
        }
        // A failed load must leave the previously held template in place.
        EXPECT_EQ(report.Template(), everyFeature());
    }
}

TEST(ReportTemplate, MissingFileSaysItCannotBeOpened)
{
    TReport report;
    try {
        report.LoadFromFile("/nonexistent/report.tmp");
        ADD_FAILURE() << "loaded";
    } catch (const EReportError &e) {
        EXPECT_TRUE(e.Message().contains("/nonexistent/report.tmp")) << e.what();
    }
}

TEST(ReportValueText, ValuesPrintAsAReportShowsThem)
{
    struct Case {
        const char *name;
        QVariant value;
        QString expected;
    };
    // Numbers use a decimal comma, drop trailing zeros, group thousands with a no-break space and
    // never use an exponent. Dates put the day first, and typed or untyped nulls print as empty
    // text.
    const Case cases[] = {
        {"NULL is empty", QVariant(), ""},
        {"a typed NULL is empty", QVariant(QMetaType(QMetaType::Int)), ""},
        {"integer", QVariant(qlonglong(-42)), "-42"},
        {"decimal without trailing zeros", QVariant(12.50), "12,5"},
        {"small decimal", QVariant(0.75), "0,75"},
        {"thousands grouped by a no-break space", QVariant(-1234567.25), QString::fromUtf8("-1\u00A0234\u00A0567,25")},
        {"no exponent", QVariant(1e20), QString::fromUtf8("100\u00A0000\u00A0000\u00A0000\u00A0000\u00A0000\u00A0000")},
        {"date", QVariant(QDate(2026, 3, 9)), "09.03.2026"},
        {"timestamp", QVariant(QDateTime(QDate(2026, 3, 9), QTime(7, 5, 1))), "09.03.2026 07:05:01"},
        {"Cyrillic text", QVariant(QString::fromUtf8("Ёлка")), QString::fromUtf8("Ёлка")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reportValueText(c.value), c.expected);
    }
}
