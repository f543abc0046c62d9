#pragma once

#include "DbTestSupport.h"
#include "ReportExport.h"
#include "TDbDataSet.h"
#include "TReport.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

class QPainter;
class TReportDesigner;

#include <functional>
#include <memory>
#include <vector>

// A suite on a fresh database holding two small tables: report_goods (three goods, one with
// a NULL note, Cyrillic and RTF/XML specials in names) and report_many (300 numbered rows).
class ReportSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A dataset on the suite's connection, not yet opened.
    TDbDataSet &dataSet(const QString &select);
    // A report dataset named `name` over a new dataset, registered with `report`.
    TReportDataSet &registerDataSet(TReport &report, const QString &name, const QString &select);

    QString path(const QString &fileName) const { return dir_->filePath(fileName); }

    // The texts of every item of a prepared report, page after page; of one page.
    static QStringList texts(const TPreparedReport &report);
    static QStringList pageTexts(const TPreparedPage &page);

    // Every printing of a text, page after page.
    struct Found {
        int page = -1;
        const TPreparedObject *object = nullptr;
    };
    static std::vector<Found> findAll(const TPreparedReport &r, const QString &text);

    static inline testdb::FreshDatabase *fresh = nullptr;
    static inline TestConnection *connection = nullptr;

private:
    std::vector<std::unique_ptr<TDbDataSet>> dataSets_;
    std::vector<std::unique_ptr<TReportDataSet>> reportDataSets_;
    std::unique_ptr<QTemporaryDir> dir_;
};

// A suite with one report that reads only the datasets registered with it, prepared from a
// template.
class ReportRunSuite : public ReportSuite {
protected:
    void SetUp() override
    {
        ReportSuite::SetUp();
        report.EngineOptions.UseGlobalDataSetList = false;
    }

    const TPreparedReport &prepare(const TReportTemplate &t)
    {
        report.Template() = t;
        report.PrepareReport();
        return report.PreparedReport();
    }

    TReport report;
};

// While it lives, exports keep the options as set instead of showing their options window,
// and show no progress window: the seams the program installs, answered as a user would.
class QuietExports {
public:
    QuietExports()
    {
        TReportExportFilter::SetOptionsAsker([](const QString &, const std::vector<TExportOption> &) { return true; });
        TReportExportFilter::SetProgressWindowsEnabled(false);
    }
    ~QuietExports()
    {
        TReportExportFilter::SetOptionsAsker(nullptr);
        TReportExportFilter::SetProgressWindowsEnabled(true);
    }
    QuietExports(const QuietExports &) = delete;
    QuietExports &operator=(const QuietExports &) = delete;
};

// TMPDIR pointed at a folder of the test's while alive, as it was after.
class TemporaryFolderForFiles {
public:
    explicit TemporaryFolderForFiles(const QString &path)
        : had_(qEnvironmentVariableIsSet("TMPDIR")), old_(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", path.toUtf8());
    }
    ~TemporaryFolderForFiles()
    {
        if (had_)
            qputenv("TMPDIR", old_);
        else
            qunsetenv("TMPDIR");
    }
    TemporaryFolderForFiles(const TemporaryFolderForFiles &) = delete;
    TemporaryFolderForFiles &operator=(const TemporaryFolderForFiles &) = delete;

private:
    bool had_;
    QByteArray old_;
};

// Two prepared objects, or two prepared pages object by object, alike in everything they hold.
void expectSame(const TPreparedObject &a, const TPreparedObject &b);
void expectSame(const TPreparedPage &a, const TPreparedPage &b);

// Goods in key order, as report_goods holds them.
inline const QString kGoodsSelect = "select id, name, price, note from report_goods order by id";

// An empty band of a kind.
TReportBand band(TBandKind kind, double height, const QString &dataSet = {}, const QString &name = {});
// A band of a kind holding one text `width` wide, as high as the band (none for an empty text).
TReportBand bandOf(TBandKind kind, double height, const QString &text, double width, const QString &dataSet = {});
// A sub-report object printing the sub-page `page`.
TReportObject subReport(const QRectF &rect, const QString &page);
// A bar chart of a dataset: a bar per row, its category and value from the fields named.
TReportObject chartOf(const QRectF &rect, const QString &dataSet, const QString &categoryField,
                      const QString &valueField);

// A template with one master-data band over data4print: "[NAME]: [PRICE]" and the note.
TReportTemplate goodsTemplate();

// The texts a drawing (a chart's picture) writes, each with its box in the drawing's units
// (kDrawingDotsPerMm to the millimetre), in the order drawn.
std::vector<std::pair<QString, QRectF>> drawingTexts(const QPicture &drawing);
// The texts a painting writes, each with its box in device units (254 to the inch, so 10 to
// the millimetre), in the order written. Texts are recorded whole, whatever clips them.
std::vector<std::pair<QString, QRectF>> textsDrawn(const std::function<void(QPainter &)> &paint);

// The designer over a report, shown and active, so that its shortcuts work as they do for a user.
std::unique_ptr<TReportDesigner> shownDesigner(TReport &report);

// Types a text into a widget key by key, letters outside ASCII too (QTest's own typing
// knows only ASCII).
void typeInto(QWidget *widget, const QString &text);
