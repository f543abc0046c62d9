// A preparation of more than a second shows its window with the pages prepared so far; its
// cancel button (or Esc) stops it, and nothing of the stopped report is left: the report
// prepared before stays, the pages' temporary file is gone.

#include "ReportPrepareProgress.h"
#include "ReportTestSupport.h"
#include "TDbDataSet.h"
#include "TReport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TReportPrepareProgress *shownProgress()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<TReportPrepareProgress *>(w); p && p->isVisible())
            return p;
    return nullptr;
}

enum class TCancel { Button, Escape };

class ReportPrepareProgressTest : public ::testing::TestWithParam<TCancel> {};

} // namespace

TEST_P(ReportPrepareProgressTest, ALongPreparationShowsItsPagesAndCancelsWithNothingLeft)
{
    QTemporaryDir temp;
    const TemporaryFolderForFiles files(temp.path());

    // Every order prints every line under it (no links), four texts a line: long enough to take
    // seconds on any machine.
    TDbDataSet orders, lines;
    std::vector<QVariantList> orderRows, lineRows;
    for (int i = 0; i < 1000; ++i)
        orderRows.push_back({i});
    for (int i = 0; i < 600; ++i)
        lineRows.push_back({i, QString("Позиция %1").arg(i)});
    orders.OpenRows({"ID"}, orderRows);
    lines.OpenRows({"N", "NAME"}, lineRows);
    TReportDataSet ordersRds("orders", &orders), linesRds("lines", &lines);

    TReport report;
    report.EngineOptions.UseGlobalDataSetList = false;
    report.EngineOptions.ShowDialogs = false;
    report.EngineOptions.MaxMemSize = 1;
    report.EnabledDataSets().Add(&ordersRds);
    report.EnabledDataSets().Add(&linesRds);

    // The report prepared before: one page with one text.
    TReportBand title;
    title.kind = TBandKind::ReportTitle;
    title.height = 10;
    title.objects = {reportText(QRectF(0, 0, 100, 10), "Прежний отчёт")};
    report.Template().bands = {title};
    ASSERT_TRUE(report.PrepareReport());
    ASSERT_EQ(report.PreparedReport().PageCount(), 1);

    TReportBand master;
    master.kind = TBandKind::MasterData;
    master.name = "Orders";
    master.dataSet = "orders";
    master.height = 6;
    master.objects = {reportText(QRectF(0, 0, 100, 6), "Заказ [orders.ID]")};
    TReportBand detail;
    detail.kind = TBandKind::DetailData;
    detail.parent = "Orders";
    detail.dataSet = "lines";
    detail.height = 5;
    detail.objects = {reportText(QRectF(10, 0, 40, 5), "[lines.N]. [lines.NAME]"),
                      reportText(QRectF(50, 0, 40, 5), "[orders.ID]/[lines.N]"),
                      reportText(QRectF(90, 0, 40, 5), "[lines.NAME] [orders.ID]"),
                      reportText(QRectF(130, 0, 40, 5), "[lines.N * 2]")};
    report.Template().bands = {master, detail};

    // The window is looked for while the preparation lets events through; once it tells a
    // page, it is cancelled as a user would.
    QString told;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TReportPrepareProgress *window = shownProgress();
        if (!window || !told.isEmpty())
            return;
        told = window->findChild<QLabel *>("lblPages")->text();
        if (GetParam() == TCancel::Button)
            QTest::mouseClick(window->findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
        else
            QTest::keyClick(window, Qt::Key_Escape);
    });
    poll.start();
    const bool prepared = report.PrepareReport();
    poll.stop();

    EXPECT_FALSE(prepared);
    EXPECT_TRUE(told.startsWith(QString::fromUtf8("Подготовлено страниц: "))) << told.toStdString();
    EXPECT_GT(told.section(' ', 2, 2).toInt(), 0) << told.toStdString();
    EXPECT_EQ(shownProgress(), nullptr);
    // The report of before, whole; no page of the stopped one, no temporary file.
    ASSERT_EQ(report.PreparedReport().PageCount(), 1);
    ASSERT_EQ(report.PreparedReport().pages[0].objects.size(), 1u);
    EXPECT_EQ(report.PreparedReport().pages[0].objects[0].text, QString::fromUtf8("Прежний отчёт"));
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ByButtonAndByKey, ReportPrepareProgressTest,
                         ::testing::Values(TCancel::Button, TCancel::Escape));
