#include "ReportTestSupport.h"

#include "ReportDesignCanvas.h"
#include "ReportDesigner.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QPrintPreviewWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

class ReportDesignerTest : public ReportSuite {
protected:
    void SetUp() override
    {
        ReportSuite::SetUp();
        report.EngineOptions.UseGlobalDataSetList = false;
        registerDataSet(report, "data4print", kGoodsSelect);
    }

    static QTreeWidgetItem *fieldItem(TReportDesigner &designer, const QString &field)
    {
        auto *tree = designer.findChild<QTreeWidget *>("treeFields");
        const auto found = tree->findItems(field, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    TReport report;
    TScriptedDialogs dialogs;
    TDialogsInstaller installed{dialogs};
};

TEST_F(ReportDesignerTest, FieldListOffersEveryFieldOfTheReportsDatasets)
{
    TReportDesigner designer(report);
    auto *tree = designer.findChild<QTreeWidget *>("treeFields");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    const QTreeWidgetItem *top = tree->topLevelItem(0);
    EXPECT_EQ(top->text(0), "data4print");
    QStringList fields;
    for (int i = 0; i < top->childCount(); ++i)
        fields << top->child(i)->text(0);
    EXPECT_EQ(fields, QStringList({"ID", "NAME", "PRICE", "NOTE"}));
}

TEST_F(ReportDesignerTest, AddedTextTakesTheFieldMovesAndSizesWithTheMouseAndIsSaved)
{
    TReportDesigner designer(report);
    designer.resize(1100, 800);
    designer.btnAddBandClick(); // master data over the first dataset
    designer.treeFieldsItemDoubleClicked(fieldItem(designer, "NAME"), 0);

    const auto &edited = designer.EditedTemplate();
    ASSERT_EQ(edited.bands.size(), 1u);
    EXPECT_EQ(edited.bands[0].kind, TBandKind::MasterData);
    EXPECT_EQ(edited.bands[0].dataSet, "data4print");
    ASSERT_EQ(edited.bands[0].objects.size(), 1u);
    EXPECT_EQ(edited.bands[0].objects[0].text, "[data4print.\"NAME\"]");
    EXPECT_EQ(edited.bands[0].objects[0].rect.topLeft(), QPointF(0, 0));

    // Move 10 mm right and 1 mm down, then widen by 5 mm at the grip.
    TReportDesignCanvas &canvas = designer.Canvas();
    const double px = canvas.Scale();
    const QPoint start = canvas.ObjectRect(0, 0).center();
    QTest::mousePress(&canvas, Qt::LeftButton, {}, start);
    QTest::mouseMove(&canvas, start + QPoint(int(10 * px), int(1 * px)));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, start + QPoint(int(10 * px), int(1 * px)));
    EXPECT_EQ(edited.bands[0].objects[0].rect.topLeft(), QPointF(10, 1));

    const QRectF before = edited.bands[0].objects[0].rect;
    const QPoint grip = canvas.SizeGrip(0, 0).center();
    QTest::mousePress(&canvas, Qt::LeftButton, {}, grip);
    QTest::mouseMove(&canvas, grip + QPoint(int(5 * px), 0));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, grip + QPoint(int(5 * px), 0));
    EXPECT_EQ(edited.bands[0].objects[0].rect.topLeft(), before.topLeft());
    EXPECT_DOUBLE_EQ(edited.bands[0].objects[0].rect.width(), before.width() + 5);

    EXPECT_TRUE(designer.Modified());
    EXPECT_TRUE(report.Template().isEmpty());
    designer.btnSaveClick();
    EXPECT_TRUE(designer.Saved());
    EXPECT_EQ(report.Template(), edited);

    report.SaveToFile(path("report.tmp"));
    TReport reloaded;
    reloaded.LoadFromFile(path("report.tmp"));
    EXPECT_EQ(reloaded.Template(), edited);
    reloaded.EnabledDataSets().Add(report.EnabledDataSets().Items().first());
    reloaded.PrepareReport();
    EXPECT_EQ(texts(reloaded.PreparedReport()),
              QStringList({QString::fromUtf8("Болт М8"), "Nut & <bolt> {x} \\ y", QString::fromUtf8("Шайба")}));
}

TEST_F(ReportDesignerTest, MovingStaysInsideTheBand)
{
    report.Template() = goodsTemplate();
    TReportDesigner designer(report);
    TReportDesignCanvas &canvas = designer.Canvas();
    const QPoint start = canvas.ObjectRect(0, 1).center();
    QTest::mousePress(&canvas, Qt::LeftButton, {}, start);
    QTest::mouseMove(&canvas, start + QPoint(5000, 5000));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, start + QPoint(5000, 5000));
    const QRectF r = designer.EditedTemplate().bands[0].objects[1].rect;
    EXPECT_DOUBLE_EQ(r.right(), report.Template().page.contentWidth());
    EXPECT_DOUBLE_EQ(r.top(), 0); // the band is as high as the object
}

TEST_F(ReportDesignerTest, ClosingWithUnsavedChangesAsksAndKeepsTheTemplateOnNo)
{
    report.Template() = goodsTemplate();
    TReportDesigner designer(report);
    designer.Canvas().Select(0, 0);
    designer.btnDeleteTextClick();
    EXPECT_EQ(designer.EditedTemplate().bands[0].objects.size(), 1u);

    designer.show();
    dialogs.AnswerAsk(mrCancel).AnswerAsk(mrNo);
    designer.reject();
    EXPECT_TRUE(designer.isVisible());
    designer.reject();
    EXPECT_FALSE(designer.isVisible());
    EXPECT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_FALSE(designer.Saved());
    EXPECT_EQ(report.Template(), goodsTemplate());
}

TEST_F(ReportDesignerTest, DesignReportSaysWhetherTheTemplateWasSaved)
{
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save);
        report.Template() = {};
        QTimer::singleShot(0, [save] {
            auto *designer = qobject_cast<TReportDesigner *>(QApplication::activeModalWidget());
            ASSERT_NE(designer, nullptr);
            designer->btnAddTextClick();
            if (save)
                designer->btnSaveClick();
            designer->accept();
        });
        EXPECT_EQ(report.DesignReport(), save);
        EXPECT_EQ(report.Template().isEmpty(), !save);
    }
}

TEST_F(ReportDesignerTest, PageSizeAndMarginsAreEditedButNeverLeftWithoutRoom)
{
    TReportDesigner designer(report);
    auto *width = designer.findChild<QDoubleSpinBox *>("spnPageWidth");
    auto *marginLeft = designer.findChild<QDoubleSpinBox *>("spnMarginLeft");
    ASSERT_TRUE(width && marginLeft);
    EXPECT_DOUBLE_EQ(width->value(), 210);
    width->setValue(297);
    EXPECT_DOUBLE_EQ(designer.EditedTemplate().page.width, 297);
    marginLeft->setValue(295);
    EXPECT_DOUBLE_EQ(designer.EditedTemplate().page.marginLeft, 10);
    EXPECT_TRUE(designer.Modified());
}

TEST_F(ReportDesignerTest, ArrowKeysNudgeTheSelectedObjectAndDeleteRemovesIt)
{
    report.Template() = goodsTemplate();
    report.Template().bands[0].height = 20;
    TReportDesigner designer(report);
    TReportDesignCanvas &canvas = designer.Canvas();
    canvas.Select(0, 0);
    QTest::keyClick(&canvas, Qt::Key_Right);
    QTest::keyClick(&canvas, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&canvas, Qt::Key_Left, Qt::ShiftModifier); // already at the band's left edge
    EXPECT_EQ(designer.EditedTemplate().bands[0].objects[0].rect.topLeft(), QPointF(0, 5));

    QTest::keyClick(&canvas, Qt::Key_Delete);
    ASSERT_EQ(designer.EditedTemplate().bands[0].objects.size(), 1u);
    EXPECT_EQ(designer.EditedTemplate().bands[0].objects[0].text, "[data4print.NOTE]");
    EXPECT_EQ(canvas.SelectedText(), nullptr);
}

TEST_F(ReportDesignerTest, LivePreviewFollowsTheEditsOnceTheyPause)
{
    report.Template() = goodsTemplate();
    TReportDesigner designer(report);
    auto *preview = designer.findChild<QPrintPreviewWidget *>("preview");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->pageCount(), 1);

    designer.Canvas().Select(0, -1);
    designer.findChild<QDoubleSpinBox *>("spnBandHeight")->setValue(200); // one row a page
    for (int waited = 0; waited < 3000 && preview->pageCount() != 3; waited += 50)
        QTest::qWait(50);
    EXPECT_EQ(preview->pageCount(), 3);
}
