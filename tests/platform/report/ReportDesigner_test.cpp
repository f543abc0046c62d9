/*
 * Drives the report designer dialog the way a user would, with QtTest mouse clicks, drags, key
 * presses, wheel events and drops on the design canvas and on the designer's named child widgets,
 * then checks the edited template, the undo stack and the report with GoogleTest. The fixture
 * gives each test a report with one registered dataset, and scripted dialogs that answer
 * questions, inputs and file choices from a queue and record every call. Modal windows the
 * designer opens are driven from zero-delay timers, because the call that opens them blocks until
 * they close. Most tests work on twoObjects, whose data band is band 1, behind the title. Edits go
 * to the designer's copy of the template, which reaches the report only on save.
 */
#include "ReportTestSupport.h"

#include "ReportDesignCanvas.h"
#include "ReportDesigner.h"
#include "ReportExpressionEditor.h"
#include "ReportFieldTree.h"
#include "ReportPageSetup.h"
#include "ReportPageView.h"
#include "ReportPropertyGrid.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// Two objects side by side in a data band 20 mm high, and a title band.
TReportTemplate twoObjects()
{
    // goodsTemplate's first band is its data band; its height is set here, before the title is put
    // in front of it.
    TReportTemplate t = goodsTemplate();
    t.bands[0].height = 20;
    TReportBand title;
    title.kind = TBandKind::ReportTitle;
    title.height = 15;
    // Inserted at the front, the title becomes band 0 and the data band becomes band 1, which is
    // why the tests address the two objects as {1, 0} and {1, 1}.
    t.bands.insert(t.bands.begin(), title);
    return t;
}

} // namespace

class ReportDesignerTest : public ReportSuite {
protected:
    void SetUp() override
    {
        ReportSuite::SetUp();
        // With the global dataset list off, the designer offers only the datasets registered on
        // this report, so the field list holds exactly data4print.
        report.EngineOptions.UseGlobalDataSetList = false;
        // data4print runs kGoodsSelect; its fields ID, NAME, PRICE and NOTE are the ones the tests
        // drop, double-click and expect in printed text.
        registerDataSet(report, "data4print", kGoodsSelect);
    }

    // The designer shown and active, so that its shortcuts work as they do for a user.
    std::unique_ptr<TReportDesigner> shownDesigner() { return ::shownDesigner(report); }

    // Searches the tree named treeFields under parent by exact text at any depth and returns the
    // first match, or nullptr when nothing matches; the first match matters once a second dataset
    // with the same fields is registered. The designer and the expression editor both name their
    // field tree so.
    static QTreeWidgetItem *fieldItem(QWidget &parent, const QString &field)
    {
        auto *tree = parent.findChild<QTreeWidget *>("treeFields");
        const auto found = tree->findItems(field, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Clicks the centre of the object's on-screen rectangle, so the point follows the canvas's
    // current scale and zoom; Ctrl or Shift in modifiers adds the object to the selection instead
    // of replacing it.
    static void click(TReportDesignCanvas &canvas, const TObjectRef &ref, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(&canvas, Qt::LeftButton, modifiers, canvas.ObjectRect(ref).center());
    }

    // Moves through the midpoint before reaching the target, so the widget sees movement between
    // press and release as in a real drag; the canvas turns the pixel distance into millimetres
    // and, with snapping on, onto the grid.
    static void drag(QWidget *widget, QPoint from, QPoint to)
    {
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        QTest::mouseMove(widget, (from + to) / 2);
        QTest::mouseMove(widget, to);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    }

    // Each test gives this report its template; the designer works on a copy and writes it back
    // only on save.
    TReport report;
    TScriptedDialogs dialogs;
    // Members are built in declaration order, so dialogs exists before the installer that takes
    // it, and the installer is destroyed first, while dialogs is still alive.
    TDialogsInstaller installed{dialogs};
};

TEST_F(ReportDesignerTest, FieldListOffersEveryFieldOfTheReportsDatasets)
{
    // Constructed without being shown: the field tree is already filled by the constructor.
    TReportDesigner designer(report);
    auto *tree = designer.findChild<QTreeWidget *>("treeFields");
    // One top-level item per dataset of the report, its children the dataset's fields.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    const QTreeWidgetItem *top = tree->topLevelItem(0);
    EXPECT_EQ(top->text(0), "data4print");
    QStringList fields;
    for (int i = 0; i < top->childCount(); ++i)
        fields << top->child(i)->text(0);
    // The expected order is not alphabetical, so the tree keeps the order the dataset gives.
    EXPECT_EQ(fields, QStringList({"ID", "NAME", "PRICE", "NOTE"}));
}

TEST_F(ReportDesignerTest, FieldDroppedOnABandBecomesATextObjectThere)
{
    report.Template() = twoObjects();
    auto designer = shownDesigner();
    TReportDesignCanvas &canvas = designer->Canvas();
    auto *tree = designer->findChild<TReportFieldTree *>("treeFields");
    QTreeWidgetItem *price = fieldItem(*designer, "PRICE");
    ASSERT_NE(price, nullptr);
    // Builds the drag payload from the tree's model, as the tree's own drag would, and checks that
    // it carries the canvas's field format before any event is sent.
    std::unique_ptr<QMimeData> mime(tree->model()->mimeData({tree->indexFromItem(price)}));
    ASSERT_TRUE(mime && mime->hasFormat(TReportDesignCanvas::FieldMimeType));

    // Dropped 30 mm right and 10 mm down in the data band (the second band).
    const QRect body = canvas.BandRect(1);
    // Scale() is pixels per millimetre at the current zoom; the extra pixel puts the point just
    // past 30 mm and 10 mm, so that a conversion back that truncates cannot land a grid step
    // short.
    const QPoint at = body.topLeft() + QPoint(int(30 * canvas.Scale()) + 1, int(10 * canvas.Scale()) + 1);
    // Enter, move and drop are sent in the order of a real drag; in a live drag Qt delivers no
    // drop to a widget that has not accepted the enter and move events, hence the two checks.
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&canvas, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&canvas, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&canvas, &drop);

    // The band already held two objects, so the dropped field is the third; it is left selected,
    // and the drop is one undo step.
    const auto &objects = designer->EditedTemplate().bands[1].objects;
    ASSERT_EQ(objects.size(), 3u);
    // The text is the field reference: the dataset name and the quoted field name inside brackets.
    EXPECT_EQ(objects[2].text, "[data4print.\"PRICE\"]");
    EXPECT_EQ(objects[2].rect.topLeft(), QPointF(30, 10)); // on the 2.5 mm grid
    EXPECT_EQ(canvas.Selection(), TSelection({{1, 2}}));
    EXPECT_EQ(designer->UndoStack().count(), 1);
}

TEST_F(ReportDesignerTest, EveryEditIsOneUndoStepAndRedoRestoresIt)
{
    report.Template() = twoObjects();
    auto designer = shownDesigner();
    TReportDesignCanvas &canvas = designer->Canvas();
    // states[0] is the template before any edit; step() appends a snapshot after each edit, so
    // states[k] is the template after k edits.
    std::vector<TReportTemplate> states{designer->EditedTemplate()};
    const auto step = [&] { states.push_back(designer->EditedTemplate()); };

    // A move with the mouse: 10 mm right, 5 mm down.
    const double px = canvas.Scale();
    const QPoint start = canvas.ObjectRect({1, 0}).center();
    // The drag covers the rounded pixel length of 10 and 5 mm; the expected top-left equal to that
    // offset means the object starts at the band's origin.
    drag(&canvas, start, start + QPoint(int(std::lround(10 * px)), int(std::lround(5 * px))));
    EXPECT_EQ(designer->EditedTemplate().bands[1].objects[0].rect.topLeft(), QPointF(10, 5));
    step();

    // Three arrow presses: one step of three grid steps.
    QTest::keyClick(&canvas, Qt::Key_Right);
    QTest::keyClick(&canvas, Qt::Key_Right);
    QTest::keyClick(&canvas, Qt::Key_Down);
    // Each arrow moves one 2.5 mm grid step: from (10, 5), two presses right and one down give
    // (15, 7.5). Only one snapshot is taken for the three presses, and the undo count below
    // requires them to make a single step.
    EXPECT_EQ(designer->EditedTemplate().bands[1].objects[0].rect.topLeft(), QPointF(15, 7.5));
    step();

    // Typing two lines into the text box: one step.
    auto *text = designer->findChild<QPlainTextEdit *>("edtText");
    // Replacing the text by typing, with Return between the lines, stores a newline in the
    // object's text; all the keystrokes together make one undo step, as the count check below
    // requires.
    text->selectAll();
    QTest::keyClicks(text, "Line 1");
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, "Line 2");
    EXPECT_EQ(designer->EditedTemplate().bands[1].objects[0].text, "Line 1\nLine 2");
    step();

    // A property from the grid.
    auto *grid = designer->findChild<TReportPropertyGrid *>("gridObject");
    // Grid rows are found by their Russian caption, here the width in millimetres; RowOf gives the
    // row and Editor the widget in it, a double spin box for this row.
    auto *width = qobject_cast<QDoubleSpinBox *>(grid->Editor(grid->RowOf(QString::fromUtf8("Ширина, мм"))));
    ASSERT_NE(width, nullptr);
    // The value is set programmatically, without typing, and the designer still records it as an
    // edit of the object's width.
    width->setValue(25);
    EXPECT_DOUBLE_EQ(designer->EditedTemplate().bands[1].objects[0].rect.width(), 25);
    step();

    // A new band from the band menu.
    designer->AddBand(TBandKind::PageFooter);
    EXPECT_EQ(designer->EditedTemplate().bands.back().kind, TBandKind::PageFooter);
    step();

    // Five edits make five undo steps: the stack count is one less than the number of snapshots.
    ASSERT_EQ(designer->UndoStack().count(), int(states.size()) - 1);
    // Undoes backwards from the last edit; after each Ctrl+Z on the canvas the template must equal
    // the snapshot taken before that edit.
    for (int i = int(states.size()) - 2; i >= 0; --i) {
        SCOPED_TRACE(i);
        QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(designer->EditedTemplate(), states[size_t(i)]);
    }
    // With everything undone the designer counts itself unmodified, and after every redo modified
    // again, so the flag follows the undo position rather than whether edits were ever made.
    EXPECT_FALSE(designer->Modified());
    // Redo replays forward, starting from the snapshot after the first edit.
    for (size_t i = 1; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        QTest::keyClick(&canvas, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(designer->EditedTemplate(), states[i]);
    }
    EXPECT_TRUE(designer->Modified());
    // The report keeps its template until Save.
    EXPECT_EQ(report.Template(), twoObjects());
}

TEST_F(ReportDesignerTest, CopyPasteAndCutOfSeveralObjects)
{
    report.Template() = twoObjects();
    auto designer = shownDesigner();
    TReportDesignCanvas &canvas = designer->Canvas();
    // t is read after each action below, so it always shows the designer's current template, with
    // every paste and cut.
    const auto &t = designer->EditedTemplate();

    click(canvas, {1, 0});
    // Ctrl adds the second object to the selection the first click made.
    click(canvas, {1, 1}, Qt::ControlModifier);
    ASSERT_EQ(canvas.Selection(), TSelection({{1, 0}, {1, 1}}));
    // Copy leaves the selection as it is; the band the copies go to is the current band at the
    // time of the paste.
    QTest::keyClick(&canvas, Qt::Key_C, Qt::ControlModifier);

    // Into the title band: the same places and texts.
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, canvas.BandRect(0).bottomRight() - QPoint(5, 5));
    // A click 5 px inside the title band's bottom-right corner makes it the current band; the
    // title band has no objects to catch the click.
    ASSERT_EQ(canvas.CurrentBand(), 0);
    QTest::keyClick(&canvas, Qt::Key_V, Qt::ControlModifier);
    // Pasted into another band, the copies keep their rectangles and styles unchanged and become
    // the selection, in the order they were copied.
    ASSERT_EQ(t.bands[0].objects.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(t.bands[0].objects[i].text, t.bands[1].objects[i].text);
        EXPECT_EQ(t.bands[0].objects[i].rect, t.bands[1].objects[i].rect);
        EXPECT_EQ(t.bands[0].objects[i].style, t.bands[1].objects[i].style);
    }
    EXPECT_EQ(canvas.Selection(), TSelection({{0, 0}, {0, 1}}));

    // Into the band they came from: a grid step aside, so that they are seen.
    click(canvas, {1, 0});
    // The click on object {1, 0} makes band 1 current again; pasted into the band they came from,
    // the copies shift by one 2.5 mm grid step both ways, so object 2 is object 0 moved by (2.5,
    // 2.5).
    QTest::keyClick(&canvas, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(t.bands[1].objects.size(), 4u);
    EXPECT_EQ(t.bands[1].objects[2].rect, t.bands[1].objects[0].rect.translated(2.5, 2.5));

    // Undo takes the paste away; cut removes and paste brings back.
    QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier);
    // One undo removes both pasted objects: the paste of two is a single step.
    EXPECT_EQ(t.bands[1].objects.size(), 2u);
    click(canvas, {1, 1});
    // Cut leaves only the first object; since the cut object is no longer in the band, the paste
    // that follows puts it back exactly where it was, with no grid-step shift.
    QTest::keyClick(&canvas, Qt::Key_X, Qt::ControlModifier);
    ASSERT_EQ(t.bands[1].objects.size(), 1u);
    EXPECT_EQ(t.bands[1].objects[0].text, twoObjects().bands[1].objects[0].text);
    QTest::keyClick(&canvas, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(t.bands[1].objects.size(), 2u);
    EXPECT_EQ(t.bands[1].objects[1], twoObjects().bands[1].objects[1]);
    EXPECT_TRUE(dialogs.Calls().empty()); // cut asks nothing: it can be undone
}

TEST_F(ReportDesignerTest, DeleteAsksFirst)
{
    report.Template() = twoObjects();
    auto designer = shownDesigner();
    TReportDesignCanvas &canvas = designer->Canvas();
    click(canvas, {1, 0});
    // Shift, like Ctrl, adds to the selection, so both objects are selected.
    click(canvas, {1, 1}, Qt::ShiftModifier);

    // Answers are queued before the action that asks; with mrNo the template must stay exactly as
    // loaded.
    dialogs.AnswerAsk(mrNo);
    QTest::keyClick(&canvas, Qt::Key_Delete);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].caption, QString::fromUtf8("Удаление"));
    // The question gives the number of selected objects in parentheses.
    EXPECT_EQ(dialogs.Calls()[0].text, QString::fromUtf8("Удалить выбранные объекты (2)?"));
    EXPECT_EQ(dialogs.Calls()[0].buttons, std::vector<int>({mrYes, mrNo}));
    EXPECT_EQ(designer->EditedTemplate(), twoObjects());

    dialogs.AnswerAsk(mrYes);
    // The toolbar's delete button asks the same question and, with the queued Yes, empties the
    // data band.
    QTest::mouseClick(designer->findChild<QToolButton *>("btnDelete"), Qt::LeftButton);
    EXPECT_TRUE(designer->EditedTemplate().bands[1].objects.empty());

    // A band without selected objects: the band, after its own question.
    dialogs.AnswerAsk(mrYes);
    // The Yes is queued for the band question further on; undoing the deletion asks nothing and
    // brings both objects back.
    QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier);
    // A click on band 0's caption selects the band itself with no objects, so Delete offers to
    // remove the band and names it by its caption.
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, canvas.CaptionRect(0).center());
    QTest::keyClick(&canvas, Qt::Key_Delete);
    EXPECT_EQ(dialogs.Calls().back().text,
              QString::fromUtf8("Удалить бэнд «Заголовок отчёта» вместе с его объектами?"));
    // Removing the title leaves only the data band, now at index 0.
    ASSERT_EQ(designer->EditedTemplate().bands.size(), 1u);
    EXPECT_EQ(designer->EditedTemplate().bands[0].kind, TBandKind::MasterData);
}

TEST_F(ReportDesignerTest, FrameSelectsAndToolsAlignAndSizeToTheFirst)
{
    TReportTemplate t = twoObjects();
    // The first object is the one the others follow: it is selected first below and keeps (5, 2,
    // 30, 6) through every case.
    t.bands[1].objects[0].rect = QRectF(5, 2, 30, 6);
    t.bands[1].objects[1].rect = QRectF(50, 10, 20, 4);
    report.Template() = t;
    auto designer = shownDesigner();
    TReportDesignCanvas &canvas = designer->Canvas();

    // A frame drawn over both from the band's free space.
    const QRect body = canvas.BandRect(1);
    drag(&canvas, body.topLeft() + QPoint(2, 2),
         body.topLeft() + QPoint(int(75 * canvas.Scale()), int(16 * canvas.Scale())));
    EXPECT_EQ(canvas.Selection().size(), 2);
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, body.bottomRight() - QPoint(3, 3)); // the band alone
    EXPECT_TRUE(canvas.Selection().isEmpty());
    click(canvas, {1, 0});
    // Selection order matters: object 0, clicked first, is the one the second is aligned to and
    // sized after.
    click(canvas, {1, 1}, Qt::ControlModifier);

    struct Case {
        std::function<void()> act;
        QRectF second;
    };
    // The cases run in order, each starting from the rectangle the one before left: right
    // alignment puts the right edge at 5 + 30 = 35, so x = 15; bottom puts the bottom at 2 + 6 =
    // 8, so y = 4; a horizontal centre of 20 gives x = 20 − 10 = 10; a vertical centre of 5 gives
    // y = 5 − 2 = 3; then width 30 and height 6 are taken from the first.
    const std::vector<Case> cases = {
        {[&] { designer->Align(TAlign::Left); }, QRectF(5, 10, 20, 4)},
        {[&] { designer->Align(TAlign::Right); }, QRectF(15, 10, 20, 4)},
        {[&] { designer->Align(TAlign::Top); }, QRectF(15, 2, 20, 4)},
        {[&] { designer->Align(TAlign::Bottom); }, QRectF(15, 4, 20, 4)},
        {[&] { designer->Align(TAlign::HCenter); }, QRectF(10, 4, 20, 4)},
        {[&] { designer->Align(TAlign::VCenter); }, QRectF(10, 3, 20, 4)},
        {[&] { designer->SameSize(TSameSize::Width); }, QRectF(10, 3, 30, 4)},
        {[&] { designer->SameSize(TSameSize::Height); }, QRectF(10, 3, 30, 6)},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        cases[i].act();
        EXPECT_EQ(designer->EditedTemplate().bands[1].objects[1].rect, cases[i].second);
        EXPECT_EQ(designer->EditedTemplate().bands[1].objects[0].rect, QRectF(5, 2, 30, 6));
    }
    // Each of the eight tools makes exactly one undo step.
    EXPECT_EQ(designer->UndoStack().count(), int(cases.size()));

    // Moving both with the mouse keeps them inside the band: the move stops at its edge.
    const QPoint grab = canvas.ObjectRect({1, 1}).center();
    // 5000 px is far past the page; the move of both selected objects stops with the rightmost
    // right edge on the page's content width.
    drag(&canvas, grab, grab + QPoint(5000, 0));
    const double right = designer->EditedTemplate().page.contentWidth();
    EXPECT_DOUBLE_EQ(std::max(designer->EditedTemplate().bands[1].objects[0].rect.right(),
                              designer->EditedTemplate().bands[1].objects[1].rect.right()),
                     right);
}

TEST_F(ReportDesignerTest, SnapPutsMovesOnTheGridAndCanBeSwitchedOff)
{
    report.Template() = twoObjects();
    auto designer = shownDesigner();
    TReportDesignCanvas &canvas = designer->Canvas();
    const double px = canvas.Scale();
    const QPoint start = canvas.ObjectRect({1, 0}).topLeft();
    // The grab is 3 px inside the object's corner; 6.2 and 3.1 mm of travel snap to the nearest
    // grid points, 5 and 2.5.
    drag(&canvas, start + QPoint(3, 3), start + QPoint(3 + int(6.2 * px), 3 + int(3.1 * px)));
    EXPECT_EQ(designer->EditedTemplate().bands[1].objects[0].rect.topLeft(), QPointF(5, 2.5));

    // The snap button switches snapping off on the canvas.
    QTest::mouseClick(designer->findChild<QToolButton *>("btnSnap"), Qt::LeftButton);
    EXPECT_FALSE(canvas.SnapToGrid());
    QTest::keyClick(&canvas, Qt::Key_Right);                     // half a millimetre without the grid
    QTest::keyClick(&canvas, Qt::Key_Down, Qt::ControlModifier); // a tenth with Ctrl
    // Without snapping the arrows move in fixed fractions: 5 + 0.5 = 5.5 across and, with Ctrl,
    // 2.5 + 0.1 = 2.6 down.
    const QPointF at = designer->EditedTemplate().bands[1].objects[0].rect.topLeft();
    EXPECT_NEAR(at.x(), 5.5, 1e-9);
    EXPECT_NEAR(at.y(), 2.6, 1e-9);
    QTest::keyClick(&canvas, Qt::Key_Right, Qt::ShiftModifier); // Shift sizes
    // Shift with an arrow resizes by the same half millimetre instead of moving: an object 80 mm
    // wide becomes 80.5.
    EXPECT_NEAR(designer->EditedTemplate().bands[1].objects[0].rect.width(), 80.5, 1e-9);
}

TEST_F(ReportDesignerTest, ExpressionEditorPutsFieldsAndFunctionsIntoSeveralLines)
{
    report.Template() = twoObjects();
    auto designer = shownDesigner();
    TReportDesignCanvas &canvas = designer->Canvas();
    // The editor opens modally from the double click below and blocks it, so this zero-delay
    // callback runs inside the editor's event loop and drives it; an ASSERT failing here only
    // returns from the lambda.
    QTimer::singleShot(0, [] {
        auto *editor = qobject_cast<TReportExpressionEditor *>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        editor->SetText("Итого: ");
        auto *functions = editor->findChild<QTreeWidget *>("treeFunctions");
        // The functions tree lists SUM as [SUM()]; double-clicking it and then a field puts the
        // field inside the parentheses, as the expected text shows.
        const auto sum = functions->findItems("[SUM()]", Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(sum.size(), 1);
        editor->treeFunctionsItemDoubleClicked(sum.first());
        editor->treeFieldsItemDoubleClicked(fieldItem(*editor, "PRICE"));
        auto *text = editor->findChild<QPlainTextEdit *>("edtText");
        // The cursor goes to the end before Return, so the second field starts a new line after
        // the sum.
        text->moveCursor(QTextCursor::End);
        QTest::keyClick(text, Qt::Key_Return);
        editor->treeFieldsItemDoubleClicked(fieldItem(*editor, "NAME"));
        QTest::mouseClick(editor->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
    // The double click on the object opens the editor on its text; OK writes the whole result back
    // as one undo step.
    QTest::mouseDClick(&canvas, Qt::LeftButton, {}, canvas.ObjectRect({1, 0}).center());
    EXPECT_EQ(designer->EditedTemplate().bands[1].objects[0].text,
              QString::fromUtf8("Итого: [SUM(data4print.\"PRICE\")]\n[data4print.\"NAME\"]"));
    EXPECT_EQ(designer->UndoStack().count(), 1);
}

TEST_F(ReportDesignerTest, PreviewTabShowsTheTemplateOnTheData)
{
    report.Template() = goodsTemplate();
    auto designer = shownDesigner();
    auto *tabs = designer->findChild<QTabWidget *>("tabs");
    auto *view = designer->findChild<TReportPageView *>("previewView");
    // Switching to the preview tab builds the template on data4print's rows.
    tabs->setCurrentWidget(designer->findChild<QWidget *>("tabPreview"));
    EXPECT_EQ(view->PageCount(), 1);

    tabs->setCurrentIndex(0);
    designer->Canvas().SelectBand(0);
    // goodsTemplate has a single band, the data band, and selecting it fills the band grid.
    auto *grid = designer->findChild<TReportPropertyGrid *>("gridBand");
    auto *height = qobject_cast<QDoubleSpinBox *>(grid->Editor(grid->RowOf(QString::fromUtf8("Высота, мм"))));
    ASSERT_NE(height, nullptr);
    height->setValue(200); // one row a page
    tabs->setCurrentWidget(designer->findChild<QWidget *>("tabPreview"));
    // With the data band 200 mm high, each of the three rows takes a page of its own.
    EXPECT_EQ(view->PageCount(), 3);
}

TEST_F(ReportDesignerTest, PageSetupIsAnUndoableEdit)
{
    auto designer = shownDesigner();
    // The page setup runs modally from the button click below, so it is driven from this
    // zero-delay callback.
    QTimer::singleShot(0, [] {
        auto *setup = qobject_cast<TReportPageSetup *>(QApplication::activeModalWidget());
        ASSERT_NE(setup, nullptr);
        QTest::mouseClick(setup->findChild<QRadioButton *>("rbLandscape"), Qt::LeftButton);
        QTest::mouseClick(setup->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
    QTest::mouseClick(designer->findChild<QToolButton *>("btnPageSetup"), Qt::LeftButton);
    // Landscape swaps the page's sides, the 210 mm width becoming 297; the toolbar's undo restores
    // 210.
    EXPECT_DOUBLE_EQ(designer->EditedTemplate().page.width, 297);
    QTest::mouseClick(designer->findChild<QToolButton *>("btnUndo"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(designer->EditedTemplate().page.width, 210);
}

TEST_F(ReportDesignerTest, PageSetupSetsColumnsAndRefusesColumnsWiderThanThePage)
{
    auto designer = shownDesigner();
    bool refused = false;
    // refused is captured by reference and read after the dialog closes; it records whether OK was
    // disabled while the columns did not fit.
    QTimer::singleShot(0, [&refused] {
        auto *setup = qobject_cast<TReportPageSetup *>(QApplication::activeModalWidget());
        ASSERT_NE(setup, nullptr);
        auto *columns = setup->findChild<QSpinBox *>("spnColumns");
        auto *width = setup->findChild<QDoubleSpinBox *>("spnColumnWidth");
        auto *gap = setup->findChild<QDoubleSpinBox *>("spnColumnGap");
        auto *ok = setup->findChild<QPushButton *>("btnOk");
        columns->setValue(3);
        width->setValue(70); // 3 * 70 > 190
        refused = !ok->isEnabled();
        // A width of 0 lets the columns share the width: with three columns and a 5 mm gap, (190 −
        // 2 × 5) / 3 = 60 mm each, the span checked after OK.
        width->setValue(0);
        gap->setValue(5);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(designer->findChild<QToolButton *>("btnPageSetup"), Qt::LeftButton);
    EXPECT_TRUE(refused);
    EXPECT_EQ(designer->EditedTemplate().page.columns, 3);
    EXPECT_DOUBLE_EQ(designer->EditedTemplate().page.columnGap, 5);
    EXPECT_DOUBLE_EQ(designer->EditedTemplate().page.columnSpan(), 60);
}

TEST_F(ReportDesignerTest, DataBandsPrintRecordsAcrossByTheirColumnProperties)
{
    report.Template() = twoObjects();
    auto designer = shownDesigner();
    auto *grid = designer->findChild<TReportPropertyGrid *>("gridBand");
    TReportDesignCanvas &canvas = designer->Canvas();
    // Clicking a band's caption selects the band and fills the band grid with its properties.
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, canvas.CaptionRect(0).center());
    EXPECT_LT(grid->RowOf(QString::fromUtf8("Колонок")), 0); // the title spans the page
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, canvas.CaptionRect(1).center());
    auto *columns = qobject_cast<QSpinBox *>(grid->Editor(grid->RowOf(QString::fromUtf8("Колонок"))));
    auto *gap =
        qobject_cast<QDoubleSpinBox *>(grid->Editor(grid->RowOf(QString::fromUtf8("Промежуток между колонками, мм"))));
    ASSERT_TRUE(columns && gap);
    // A data band prints one record across until its columns are changed.
    EXPECT_EQ(columns->value(), 1);
    columns->setValue(2);
    gap->setValue(10);
    EXPECT_EQ(designer->EditedTemplate().bands[1].columns, 2);
    EXPECT_DOUBLE_EQ(designer->EditedTemplate().bands[1].columnGap, 10);

    // A gap or a count that leaves the records no room in the 190 mm band is refused with
    // the reason, the editor showing the value kept; no undo step is made of it.
    QTest::keyClick(gap, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A, typing and Return commit through the spin box as a user would; a 185 mm gap between
    // two records leaves (190 − 185) / 2 = 2.5 mm for each.
    QTest::keyClicks(gap, "185");
    QTest::keyClick(gap, Qt::Key_Return);
    QTest::keyClick(columns, Qt::Key_A, Qt::ControlModifier);
    // Nineteen columns at the kept 10 mm gap are refused in the same way.
    QTest::keyClicks(columns, "19");
    QTest::keyClick(columns, Qt::Key_Return);
    // Each refusal shows one message, and neither changes the band nor leaves its editor showing
    // the refused value.
    const QStringList refusals = dialogs.Texts(TScriptedDialogs::ckMessage);
    ASSERT_EQ(refusals.size(), 2);
    for (const QString &text : refusals)
        EXPECT_TRUE(text.startsWith(QString::fromUtf8("Колонки записей не помещаются в ширину бэнда (190 мм)")))
            << text.toStdString();
    EXPECT_EQ(designer->EditedTemplate().bands[1].columns, 2);
    EXPECT_DOUBLE_EQ(designer->EditedTemplate().bands[1].columnGap, 10);
    EXPECT_DOUBLE_EQ(gap->value(), 10);
    EXPECT_EQ(columns->value(), 2);
    // 19 records 10 mm apart would be (190 - 18 * 10) / 19 mm wide, under 5; 3 of them fit.
    QTest::keyClick(columns, Qt::Key_A, Qt::ControlModifier);
    // Three columns with a 10 mm gap leave (190 − 2 × 10) / 3 ≈ 56.7 mm each, so this edit is
    // taken.
    QTest::keyClicks(columns, "3");
    QTest::keyClick(columns, Qt::Key_Return);
    EXPECT_EQ(designer->EditedTemplate().bands[1].columns, 3);
    // Two undos take back the accepted edits in reverse: first the three columns, then the 10 mm
    // gap, leaving the two columns set before it; the refused edits made no step in between.
    QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(designer->EditedTemplate().bands[1].columns, 2);
    QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(designer->EditedTemplate().bands[1].columnGap, 0);
    EXPECT_EQ(designer->EditedTemplate().bands[1].columns, 2);
}

TEST_F(ReportDesignerTest, SubReportBringsASubPageEditedOnATabOfItsOwn)
{
    report.Template() = twoObjects();
    auto designer = shownDesigner();
    TReportDesignCanvas &canvas = designer->Canvas();
    auto *tabs = designer->findChild<QTabBar *>("tabPages");
    ASSERT_NE(tabs, nullptr);
    EXPECT_FALSE(tabs->isVisible()); // no sub-page yet

    canvas.SelectBand(1);
    // Adding a sub-report creates a sub-page with a generated name, links the object to it by that
    // name and shows the page tab bar.
    designer->AddObject(1, QPointF(150, 0), QString(), TObjectKind::SubReport);
    ASSERT_EQ(designer->EditedTemplate().subPages.size(), 1u);
    const QString name = QString::fromUtf8("Подстраница1");
    EXPECT_EQ(designer->EditedTemplate().subPages[0].name, name);
    // The band held two objects, so the sub-report is object 2.
    const TObjectRef sub{1, 2};
    EXPECT_EQ(designer->EditedTemplate().bands[1].objects[2].subPage, name);
    EXPECT_EQ(designer->EditedTemplate().bands[1].objects[2].name, QString::fromUtf8("Подотчёт1"));
    auto *grid = designer->findChild<TReportPropertyGrid *>("gridObject");
    EXPECT_GE(grid->RowOf(QString::fromUtf8("Подстраница")), 0);
    ASSERT_TRUE(tabs->isVisible());
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QString::fromUtf8("Страница"));
    EXPECT_EQ(tabs->tabText(1), name);

    // A double click on the sub-report opens its sub-page: its bands are edited as the page's.
    click(canvas, sub);
    // CurrentPage is an index into subPages, -1 for the main page; the double click switches both
    // it and the tab bar to the sub-page.
    QTest::mouseDClick(&canvas, Qt::LeftButton, {}, canvas.ObjectRect(sub).center());
    EXPECT_EQ(designer->CurrentPage(), 0);
    EXPECT_EQ(tabs->currentIndex(), 1);
    // With the sub-page open, AddBand and AddObject act on its bands: band 0 here is the
    // sub-page's new data band, which takes data4print as its dataset, while the main page keeps
    // its two bands.
    designer->AddBand(TBandKind::MasterData);
    designer->AddObject(0, QPointF(0, 0), "[data4print.\"NAME\"]");
    {
        const TReportTemplate &t = designer->EditedTemplate();
        ASSERT_EQ(t.bands.size(), 2u);
        ASSERT_EQ(t.subPages[0].bands.size(), 1u);
        EXPECT_EQ(t.subPages[0].bands[0].kind, TBandKind::MasterData);
        EXPECT_EQ(t.subPages[0].bands[0].dataSet, "data4print");
        ASSERT_EQ(t.subPages[0].bands[0].objects.size(), 1u);
        EXPECT_EQ(t.subPages[0].bands[0].objects[0].text, "[data4print.\"NAME\"]");
    }

    // Back on the page's tab; an undo there takes back the sub-page's last edit.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    // Clicking the first tab returns to the main page, and the canvas shows its bands again.
    EXPECT_EQ(designer->CurrentPage(), -1);
    EXPECT_EQ(canvas.BandAt(canvas.BandRect(1).center()), 1);
    // One undo stack serves the whole template: undo on the main page removes the object added on
    // the sub-page without switching pages, and redo puts it back for the checks that follow.
    QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(designer->CurrentPage(), -1);
    EXPECT_TRUE(designer->EditedTemplate().subPages[0].bands[0].objects.empty());
    EXPECT_EQ(designer->EditedTemplate().bands[1].objects.size(), 3u);
    QTest::keyClick(&canvas, Qt::Key_Y, Qt::ControlModifier);

    // The preview builds the whole template; saved, the report prints the sub-page beside
    // each row: every name of the dataset, the row's own text undisturbed.
    designer->findChild<QTabWidget *>("tabs")->setCurrentIndex(1);
    EXPECT_FALSE(designer->findChild<QLabel *>("lblPreviewError")->isVisible());
    designer->findChild<QTabWidget *>("tabs")->setCurrentIndex(0);
    // Save writes the edited template into the report, which then prepares it with the sub-page
    // printed inside each row.
    QTest::mouseClick(designer->findChild<QToolButton *>("btnSave"), Qt::LeftButton);
    EXPECT_EQ(report.Template(), designer->EditedTemplate());
    ASSERT_TRUE(report.PrepareReport());
    const QStringList printed = texts(report.PreparedReport());
    // The checked name appears once in each of the three sub-page printings; the first five
    // strings are the first row's own two texts followed by the sub-page's three names.
    EXPECT_EQ(printed.count(QString::fromUtf8("Шайба")), 3);
    EXPECT_EQ(printed.mid(0, 5),
              QStringList({QString::fromUtf8("Болт М8: 12,50"), QString::fromUtf8("оцинкованный"),
                           QString::fromUtf8("Болт М8"), "Nut & <bolt> {x} \\ y", QString::fromUtf8("Шайба")}));

    // A double click on its tab renames the sub-page; the sub-report follows it.
    dialogs.AnswerInput(QString::fromUtf8(" Строки "));
    QTest::mouseDClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(designer->EditedTemplate().subPages[0].name, QString::fromUtf8("Строки"));
    EXPECT_EQ(designer->EditedTemplate().bands[1].objects[2].subPage, QString::fromUtf8("Строки"));
    EXPECT_EQ(tabs->tabText(1), QString::fromUtf8("Строки"));
    // Back on the main page, so that the sub-report object can be clicked.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());

    // Deleting the sub-report deletes its sub-page and its tab.
    dialogs.AnswerAsk(mrYes);
    // Deleting the sub-report, after the queued Yes, removes its sub-page and hides the tab bar,
    // since only the main page remains; one undo restores both.
    click(canvas, sub);
    QTest::keyClick(&canvas, Qt::Key_Delete);
    EXPECT_TRUE(designer->EditedTemplate().subPages.empty());
    EXPECT_FALSE(tabs->isVisible());
    QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(designer->EditedTemplate().subPages.size(), 1u);
    EXPECT_TRUE(tabs->isVisible());
}

TEST_F(ReportDesignerTest, ClosingWithUnsavedChangesAsksAndKeepsTheTemplateOnNo)
{
    report.Template() = goodsTemplate();
    TReportDesigner designer(report);
    // SetSelection and btnDeleteClick are called directly on a designer not yet shown; the delete
    // still asks, and the first queued Yes answers it.
    designer.Canvas().SetSelection({{0, 0}});
    dialogs.AnswerAsk(mrYes);
    designer.btnDeleteClick();
    EXPECT_EQ(designer.EditedTemplate().bands[0].objects.size(), 1u);

    designer.show();
    // Two answers for two closes: Cancel keeps the window open, No closes it without saving; with
    // the delete question that makes three calls.
    dialogs.AnswerAsk(mrCancel).AnswerAsk(mrNo);
    designer.reject();
    EXPECT_TRUE(designer.isVisible());
    designer.reject();
    EXPECT_FALSE(designer.isVisible());
    EXPECT_EQ(dialogs.Calls().size(), 3u);
    EXPECT_FALSE(designer.Saved());
    // Closing without saving leaves the report's template as it was.
    EXPECT_EQ(report.Template(), goodsTemplate());
}

TEST_F(ReportDesignerTest, DesignReportSaysWhetherTheTemplateWasSavedAndTheFileKeepsIt)
{
    // Each pass starts from an empty template; DesignReport runs the designer modally, so the
    // timer callback does the editing inside it.
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save);
        report.Template() = {};
        QTimer::singleShot(0, [save] {
            auto *designer = qobject_cast<TReportDesigner *>(QApplication::activeModalWidget());
            ASSERT_NE(designer, nullptr);
            designer->AddBand(TBandKind::MasterData);
            // Double-clicking a field adds it to the new data band; the reload at the end prints
            // it.
            designer->treeFieldsItemDoubleClicked(fieldItem(*designer, "NAME"));
            if (save) {
                // Ctrl+S is a window shortcut and reaches the designer only while it is active, so
                // the test waits for activation first.
                EXPECT_TRUE(QTest::qWaitForWindowActive(designer));
                QTest::keyClick(designer, Qt::Key_S, Qt::ControlModifier);
            }
            // accept closes the designer; DesignReport returns whether a save happened while it
            // was open, and only a save changes the report's template.
            designer->accept();
        });
        EXPECT_EQ(report.DesignReport(), save);
        EXPECT_EQ(report.Template().isEmpty(), !save);
    }
    // What the callers do with it: the file, read back, prints the field.
    report.SaveToFile(path("report.tmp"));
    TReport reloaded;
    reloaded.LoadFromFile(path("report.tmp"));
    EXPECT_EQ(reloaded.Template(), report.Template());
    // The fresh report is given the dataset the fixture registered, taken from the original's
    // enabled list, so the field can be resolved when it prints.
    reloaded.EnabledDataSets().Add(report.EnabledDataSets().Items().first());
    reloaded.PrepareReport();
    EXPECT_EQ(texts(reloaded.PreparedReport()),
              QStringList({QString::fromUtf8("Болт М8"), "Nut & <bolt> {x} \\ y", QString::fromUtf8("Шайба")}));
}

TEST_F(ReportDesignerTest, NewBandsTakeTheirPlaceAndNameTheirMaster)
{
    // A second dataset lets a detail band take a dataset other than its master's.
    registerDataSet(report, "data4print_2", kGoodsSelect);
    TReportDesigner designer(report);
    const auto &t = designer.EditedTemplate();
    const auto kindsNow = [&] {
        std::vector<TBandKind> kinds;
        for (const auto &b : t.bands)
            kinds.push_back(b.kind);
        return kinds;
    };
    // Added in any order, bands are placed by kind: the title first, the summary after the data,
    // the page footer last.
    designer.AddBand(TBandKind::PageFooter);
    designer.AddBand(TBandKind::MasterData);
    designer.AddBand(TBandKind::ReportTitle);
    designer.AddBand(TBandKind::ReportSummary);
    EXPECT_EQ(kindsNow(), std::vector<TBandKind>({TBandKind::ReportTitle, TBandKind::MasterData,
                                                  TBandKind::ReportSummary, TBandKind::PageFooter}));
    // A detail band under the selected master, over the next dataset, naming the master.
    designer.Canvas().SelectBand(1);
    // With the master (band 1) selected, the detail goes right below it and takes the next
    // registered dataset; the master gets a name so that the detail's parent can refer to it.
    designer.AddBand(TBandKind::DetailData);
    ASSERT_EQ(t.bands.size(), 5u);
    const TReportBand &master = t.bands[1];
    const TReportBand &detail = t.bands[2];
    EXPECT_EQ(detail.kind, TBandKind::DetailData);
    EXPECT_FALSE(master.name.isEmpty());
    EXPECT_EQ(detail.parent, master.name);
    EXPECT_EQ(master.dataSet, "data4print");
    EXPECT_EQ(detail.dataSet, "data4print_2");
    // A group header before the data band it groups, its footer after the data.
    designer.Canvas().SelectBand(1);
    // A group header added on the master goes before it, shifting the master to 2 and the detail
    // to 3, and its parent names the master.
    designer.AddBand(TBandKind::GroupHeader);
    EXPECT_EQ(t.bands[1].kind, TBandKind::GroupHeader);
    EXPECT_EQ(t.bands[1].parent, t.bands[2].name);
    // With the detail selected, the group footer goes after it at index 4 and names the group
    // header, not the master, as its parent.
    designer.Canvas().SelectBand(3);
    designer.AddBand(TBandKind::GroupFooter);
    EXPECT_EQ(t.bands[4].kind, TBandKind::GroupFooter);
    EXPECT_EQ(t.bands[4].parent, t.bands[1].name);
    // Every band has a name of its own, and its caption is Russian.
    QStringList names;
    // No two names may be equal, even ignoring case.
    for (const auto &b : t.bands) {
        EXPECT_FALSE(names.contains(b.name, Qt::CaseInsensitive)) << b.name.toStdString();
        names << b.name;
    }
    // The master's generated name ends in 1; the group header's caption quotes its master's name,
    // the detail's its dataset.
    EXPECT_EQ(t.bands[2].name, QString::fromUtf8("Данные1"));
    EXPECT_EQ(bandCaption(t.bands[1]), QString::fromUtf8("Заголовок группы (Данные1)"));
    EXPECT_EQ(bandCaption(t.bands[3]), QString::fromUtf8("Подчинённые данные: data4print_2"));

    // Renamed in the property list, the master keeps its detail and group bands.
    designer.Canvas().SelectBand(2);
    auto *grid = designer.findChild<TReportPropertyGrid *>("gridBand");
    auto *name = qobject_cast<QLineEdit *>(grid->Editor(grid->RowOf(QString::fromUtf8("Имя"))));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromUtf8("Товары"));
    // setText leaves the line edit's modified flag unset, so it is set by hand before
    // editingFinished is emitted, as a typed edit would arrive.
    name->setModified(true);
    emit name->editingFinished();
    // The rename reaches every parent reference: the group header and the detail still point at
    // the master.
    EXPECT_EQ(t.bands[2].name, QString::fromUtf8("Товары"));
    EXPECT_EQ(t.bands[1].parent, QString::fromUtf8("Товары"));
    EXPECT_EQ(t.bands[3].parent, QString::fromUtf8("Товары"));
}

TEST_F(ReportDesignerTest, EveryObjectKindIsAddedWithTheRightProperties)
{
    report.Template() = twoObjects();
    auto designer = shownDesigner();
    auto *grid = designer->findChild<TReportPropertyGrid *>("gridObject");
    struct Case {
        TObjectKind kind;
        const char *has;
        const char *hasNot;
    };
    // Each case names a grid row the kind must show and one it must not; the captions are the
    // grid's Russian row labels.
    const std::vector<Case> cases = {
        {TObjectKind::Text, "Шрифт", "Цвет линии"},
        {TObjectKind::Line, "Цвет линии", "Шрифт"},
        {TObjectKind::Rect, "Скругление углов, мм", "Шрифт"},
        {TObjectKind::Picture, "Сохранять пропорции", "Цвет линии"},
        {TObjectKind::CheckBox, "Рамка слева", "Цвет линии"},
        {TObjectKind::CrossTab, "Поле столбцов", "Вид диаграммы"},
        {TObjectKind::Chart, "Вид диаграммы", "Поле столбцов"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        // Band 1 is reselected before each add, and each new object becomes the only selection.
        designer->Canvas().SelectBand(1);
        designer->AddObject(1, QPointF(0, 0), QString(), c.kind);
        const TSelection selection = designer->Canvas().Selection();
        ASSERT_EQ(selection.size(), 1);
        // The selection's object index locates the new object, so the check does not depend on
        // where in the band it is inserted.
        const TReportObject &o = designer->EditedTemplate().bands[1].objects[size_t(selection[0].object)];
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_FALSE(o.name.isEmpty());
        EXPECT_GE(grid->RowOf(QString::fromUtf8(c.has)), 0);
        EXPECT_LT(grid->RowOf(QString::fromUtf8(c.hasNot)), 0);
    }
    // A property set for a line from the list.
    auto *width = qobject_cast<QDoubleSpinBox *>(grid->Editor(grid->RowOf(QString::fromUtf8("Толщина линии, мм"))));
    // The Text case added object 2 and the Line case object 3, so {1, 3} is the line.
    designer->Canvas().SetSelection({{1, 3}});
    width = qobject_cast<QDoubleSpinBox *>(grid->Editor(grid->RowOf(QString::fromUtf8("Толщина линии, мм"))));
    ASSERT_NE(width, nullptr);
    // The grid's line-thickness editor writes pen.width in millimetres.
    width->setValue(0.8);
    EXPECT_DOUBLE_EQ(designer->EditedTemplate().bands[1].objects[3].pen.width, 0.8);

    // Pasted beside the original, a copy takes a name of its own.
    designer->Canvas().SetSelection({{1, 2}});
    QTest::keyClick(&designer->Canvas(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&designer->Canvas(), Qt::Key_V, Qt::ControlModifier);
    const auto &objects = designer->EditedTemplate().bands[1].objects;
    EXPECT_EQ(objects.back().kind, TObjectKind::Text);
    EXPECT_NE(objects.back().name, objects[2].name);
    EXPECT_EQ(objects.back().text, objects[2].text);
}

TEST_F(ReportDesignerTest, PictureIsLoadedFromAFileIntoTheTemplate)
{
    report.Template() = twoObjects();
    auto designer = shownDesigner();
    // A picture object starts with no picture; its grid row holds a push button that opens the
    // file chooser.
    designer->AddObject(1, QPointF(100, 0), QString(), TObjectKind::Picture);
    auto *grid = designer->findChild<TReportPropertyGrid *>("gridObject");
    auto *load = qobject_cast<QPushButton *>(grid->Editor(grid->RowOf(QString::fromUtf8("Рисунок"))));
    ASSERT_NE(load, nullptr);

    // Two files: a real 8 × 4 PNG and a file with a .png name but no image data.
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path("logo.png")));
    QFile junk(path("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();

    // The chooser returns the junk file: one message is shown and the picture stays empty.
    dialogs.AnswerFile(path("junk.png"));
    QTest::mouseClick(load, Qt::LeftButton);
    EXPECT_EQ(dialogs.Texts(TScriptedDialogs::ckMessage).size(), 1);
    EXPECT_TRUE(designer->EditedTemplate().bands[1].objects.back().picture.isEmpty());

    dialogs.AnswerFile(path("logo.png"));
    QTest::mouseClick(load, Qt::LeftButton);
    // The file's bytes are stored in the template; decoding them gives back the 8 × 4 image.
    const QByteArray stored = designer->EditedTemplate().bands[1].objects.back().picture;
    EXPECT_EQ(QImage::fromData(stored).size(), QSize(8, 4));
    // Undo empties the picture again, so the load was an undoable edit.
    QTest::keyClick(&designer->Canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(designer->EditedTemplate().bands[1].objects.back().picture.isEmpty());
}

// The engine keeps the designer's place, splitters, grid and picture folder in its own
// settings (a folder of this test's own): a new designer opens as the last one closed.
TEST_F(ReportDesignerTest, ANewDesignerOpensAsTheLastOneClosed)
{
    report.Template() = twoObjects();
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(QDir().mkpath(path("pictures")));
    ASSERT_TRUE(image.save(path("pictures/logo.png")));
    QList<int> sides;
    QSize size;
    {
        auto designer = shownDesigner();
        // The size is made to differ from the default, so its return can be seen.
        designer->resize(designer->size() + QSize(-20, -30));
        size = designer->size();
        auto *step = designer->findChild<QDoubleSpinBox *>("spnGrid");
        step->setFocus();
        // The grid step is typed and committed with Return, the way a user sets it.
        QTest::keyClick(step, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(step, "5");
        QTest::keyClick(step, Qt::Key_Return);
        QTest::mouseClick(designer->findChild<QToolButton *>("btnSnap"), Qt::LeftButton);
        ASSERT_FALSE(designer->Canvas().SnapToGrid());
        auto *splitter = designer->findChild<QSplitter *>("splitterDesign");
        // Handle 1 separates the first and second panes; dragging it 150 px left changes their
        // sizes, and the assertion makes sure it did.
        QSplitterHandle *handle = splitter->handle(1);
        const QPoint middle(handle->width() / 2, handle->height() / 2);
        const QList<int> before = splitter->sizes();
        QTest::mousePress(handle, Qt::LeftButton, {}, middle);
        QTest::mouseMove(handle, middle - QPoint(150, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, middle - QPoint(150, 0));
        sides = splitter->sizes();
        ASSERT_NE(sides, before);

        designer->AddObject(1, QPointF(100, 0), QString(), TObjectKind::Picture);
        auto *grid = designer->findChild<TReportPropertyGrid *>("gridObject");
        // A picture loaded from the pictures folder is what makes the designer remember that
        // folder.
        dialogs.AnswerFile(path("pictures/logo.png"));
        QTest::mouseClick(grid->Editor(grid->RowOf(QString::fromUtf8("Рисунок"))), Qt::LeftButton);
        // Escape closes the designer; the queued No answers the unsaved-changes question, so it
        // closes without saving.
        dialogs.AnswerAsk(mrNo);
        QTest::keyClick(designer.get(), Qt::Key_Escape);
        ASSERT_FALSE(designer->isVisible());
    }
    // A new designer on the same report reads the settings kept when the last one closed.
    TReportDesigner again(report);
    EXPECT_EQ(again.size(), size);
    EXPECT_DOUBLE_EQ(again.findChild<QDoubleSpinBox *>("spnGrid")->value(), 5.0);
    EXPECT_DOUBLE_EQ(again.Canvas().GridStep(), 5.0);
    EXPECT_FALSE(again.findChild<QToolButton *>("btnSnap")->isChecked());
    EXPECT_FALSE(again.Canvas().SnapToGrid());
    // Splitter sizes are compared only after showing and processing events, once the layout has
    // applied them.
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.findChild<QSplitter *>("splitterDesign")->sizes(), sides);
    again.AddObject(1, QPointF(100, 0), QString(), TObjectKind::Picture);
    auto *grid = again.findChild<TReportPropertyGrid *>("gridObject");
    // A cancelled file choice is still recorded, with the folder the chooser opened in.
    dialogs.AnswerFile(std::nullopt);
    QTest::mouseClick(grid->Editor(grid->RowOf(QString::fromUtf8("Рисунок"))), Qt::LeftButton);
    ASSERT_EQ(dialogs.Calls().back().kind, TScriptedDialogs::ckOpenFile);
    EXPECT_EQ(QDir(dialogs.Calls().back().file.folder), QDir(path("pictures")));
}

// Enter in a property's editor commits the value and opens nothing; the wheel over the
// property list scrolls it and changes no value the user is not editing.
TEST_F(ReportDesignerTest, EnterCommitsAPropertyAndTheWheelScrollsTheList)
{
    report.Template() = twoObjects();
    auto designer = shownDesigner();
    // At 600 px high the object grid is longer than its window, which the wheel test below needs.
    designer->resize(designer->width(), 600);
    TReportDesignCanvas &canvas = designer->Canvas();
    click(canvas, {1, 0});
    auto *grid = designer->findChild<TReportPropertyGrid *>("gridObject");
    // Every 10 ms the watcher closes any visible modal window other than the designer and counts
    // it, so a window opened by Enter is caught without blocking the test.
    int windowsOpened = 0;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != designer.get() && modal->isVisible()) {
            ++windowsOpened;
            modal->close();
        }
    });
    watcher.start();

    auto *name = qobject_cast<QLineEdit *>(grid->Editor(grid->RowOf(QString::fromUtf8("Имя"))));
    ASSERT_NE(name, nullptr);
    QTest::mouseClick(name, Qt::LeftButton);
    name->selectAll();
    typeInto(name, QString::fromUtf8("Цена"));
    // Return commits the name; Key_Enter further on is the keypad's Enter, tried on the spin box.
    QTest::keyClick(name, Qt::Key_Return);
    auto *left = qobject_cast<QDoubleSpinBox *>(grid->Editor(grid->RowOf(QString::fromUtf8("Слева, мм"))));
    ASSERT_NE(left, nullptr);
    QTest::mouseClick(left, Qt::LeftButton);
    left->selectAll();
    QTest::keyClicks(left, "12");
    QTest::keyClick(left, Qt::Key_Enter);
    // Events are processed before the watcher stops, so a window opened late would still be
    // counted.
    QApplication::processEvents();
    watcher.stop();
    EXPECT_EQ(windowsOpened, 0) << "Enter opened a window";
    EXPECT_TRUE(designer->isVisible());
    const TReportObject &o = designer->EditedTemplate().bands[1].objects[0];
    EXPECT_EQ(o.name, QString::fromUtf8("Цена"));
    EXPECT_DOUBLE_EQ(o.rect.left(), 12);

    // The wheel over an editor the user is not in: the list scrolls, the value stays.
    QScrollBar *bar = grid->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list must be longer than its window";
    bar->setValue(0);
    const int sizeRow = grid->RowOf(QString::fromUtf8("Размер шрифта"));
    auto *size = qobject_cast<QDoubleSpinBox *>(grid->Editor(sizeRow));
    ASSERT_NE(size, nullptr);
    // The row is scrolled into view and the list put back at the top, so a scroll from 0 can be
    // told from none.
    grid->scrollToItem(grid->topLevelItem(sizeRow));
    bar->setValue(0);
    const double before = size->value();
    const TReportTemplate templBefore = designer->EditedTemplate();
    const QPoint at = size->rect().center();
    // One wheel notch down (−120) over the unfocused font-size editor must scroll the list and
    // change neither the editor nor the template.
    QWheelEvent wheel(at, size->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(size, &wheel);
    EXPECT_GT(bar->value(), 0) << "the list scrolled";
    EXPECT_DOUBLE_EQ(size->value(), before);
    EXPECT_TRUE(designer->EditedTemplate() == templBefore);
    // In the editor being used, the wheel changes its value.
    QTest::mouseClick(size, Qt::LeftButton);
    // After a click gives the editor focus, one notch up changes its value.
    QWheelEvent onFocused(at, size->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
    QApplication::sendEvent(size, &onFocused);
    EXPECT_NE(size->value(), before);
}

// An object dragged from one band and let go over another moves into it, where it was let go;
// one undo puts it back.
TEST_F(ReportDesignerTest, AnObjectDraggedIntoAnotherBandMovesThere)
{
    report.Template() = twoObjects();
    auto designer = shownDesigner();
    TReportDesignCanvas &canvas = designer->Canvas();
    const TReportTemplate before = designer->EditedTemplate();
    const size_t titleObjects = before.bands[0].objects.size();
    const size_t dataObjects = before.bands[1].objects.size();
    ASSERT_GT(dataObjects, 0u);
    const QRect object = canvas.ObjectRect({1, 0});
    // The grab is 4 px right and 3 px down from the object's corner; the target adds the same
    // offset to 60 mm and 5 mm in the title, so the corner is let go near (60, 5).
    const QPoint grip = object.topLeft() + QPoint(4, 3);
    const QRect title = canvas.BandRect(0);
    const QPoint target(title.left() + int(60 * canvas.Scale()) + 4, title.top() + int(5 * canvas.Scale()) + 3);
    drag(&canvas, grip, target);
    const TReportTemplate &t = designer->EditedTemplate();
    ASSERT_EQ(t.bands[0].objects.size(), titleObjects + 1);
    EXPECT_EQ(t.bands[1].objects.size(), dataObjects - 1);
    const TReportObject &moved = t.bands[0].objects.back();
    EXPECT_EQ(moved.text, before.bands[1].objects[0].text);
    // On the grid of 2.5 mm, where the mouse left its corner.
    EXPECT_NEAR(moved.rect.left(), 60, 1.25);
    EXPECT_NEAR(moved.rect.top(), 5, 1.25);
    // The moved object is appended to the title band and becomes the selection; one undo returns
    // both bands to their state before the drag.
    EXPECT_EQ(canvas.Selection(), TSelection({{0, int(titleObjects)}}));
    QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(designer->EditedTemplate() == before);
}

// A group footer added while the master is selected goes below the master's detail bands; a
// data footer below them and the groups' footers.
TEST_F(ReportDesignerTest, AGroupFooterGoesBelowTheDetailsOfItsMaster)
{
    registerDataSet(report, "data4print_2", kGoodsSelect);
    TReportDesigner designer(report);
    const auto &t = designer.EditedTemplate();
    // The empty template gets a master as band 0, and with band 0 selected the detail follows it.
    designer.AddBand(TBandKind::MasterData);
    designer.Canvas().SelectBand(0);
    designer.AddBand(TBandKind::DetailData);
    designer.Canvas().SelectBand(0);
    designer.AddBand(TBandKind::GroupHeader); // before the master: 0 group, 1 master, 2 detail
    ASSERT_EQ(t.bands[1].kind, TBandKind::MasterData);
    designer.Canvas().SelectBand(1);
    // With the master selected, the group footer is placed after the master's detail, at 3, its
    // parent the group header at 0.
    designer.AddBand(TBandKind::GroupFooter);
    ASSERT_EQ(t.bands.size(), 4u);
    EXPECT_EQ(t.bands[2].kind, TBandKind::DetailData);
    EXPECT_EQ(t.bands[3].kind, TBandKind::GroupFooter);
    EXPECT_EQ(t.bands[3].parent, t.bands[0].name);
    designer.Canvas().SelectBand(1);
    // A data footer for the master goes below the detail and the group footer, naming the master
    // as its parent.
    designer.AddBand(TBandKind::DataFooter);
    ASSERT_EQ(t.bands.size(), 5u);
    EXPECT_EQ(t.bands[4].kind, TBandKind::DataFooter);
    EXPECT_EQ(t.bands[4].parent, t.bands[1].name);
}

// Zoom: Ctrl with the wheel over the bands, 100 % and the page's width.
TEST_F(ReportDesignerTest, ZoomWithTheWheelAndTheButtons)
{
    report.Template() = twoObjects();
    auto designer = shownDesigner();
    TReportDesignCanvas &canvas = designer->Canvas();
    // What the toolbar shows of the zoom: a button's caption says what it does, "100 %" is
    // never written twice, and the zoom itself is shown where it is not 100 %.
    const auto zoomTexts = [&] {
        QStringList texts;
        for (QWidget *w : designer->findChildren<QWidget *>()) {
            QString text;
            if (auto *button = qobject_cast<QToolButton *>(w))
                text = button->text();
            else if (auto *label = qobject_cast<QLabel *>(w))
                text = label->text();
            if (w->isVisible() && text.contains('%'))
                texts << text;
        }
        texts.sort();
        return texts;
    };
    // At 100 % only the 100 % button's caption shows a percent sign; the zoom label is hidden.
    EXPECT_EQ(zoomTexts(), QStringList({QString::fromUtf8("Масштаб 100 %")}));
    const int width = canvas.BandRect(1).width();
    const QPoint at = canvas.BandRect(1).center();
    // One notch up (+120) with Ctrl over a band zooms by a factor of 1.25: a band W px wide
    // becomes about 1.25 W, within 2 px of rounding.
    QWheelEvent up(at, canvas.mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                   false);
    QApplication::sendEvent(&canvas, &up);
    EXPECT_NEAR(canvas.Zoom(), 1.25, 1e-9);
    EXPECT_NEAR(canvas.BandRect(1).width(), width * 1.25, 2);
    EXPECT_EQ(designer->findChild<QLabel *>("lblZoom")->text(), "125 %");
    // The wheel alone scrolls and leaves the zoom.
    QWheelEvent plain(at, canvas.mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    // Without Ctrl the notch scrolls; the zoom stays at 1.25.
    QApplication::sendEvent(&canvas, &plain);
    EXPECT_NEAR(canvas.Zoom(), 1.25, 1e-9);

    // At 125 % both the label and the button's caption are shown, in sorted order.
    EXPECT_EQ(zoomTexts(), QStringList({"125 %", QString::fromUtf8("Масштаб 100 %")}));

    QTest::mouseClick(designer->findChild<QToolButton *>("btnZoom100"), Qt::LeftButton);
    EXPECT_NEAR(canvas.Zoom(), 1, 1e-9);
    EXPECT_EQ(canvas.BandRect(1).width(), width);
    EXPECT_EQ(zoomTexts(), QStringList({QString::fromUtf8("Масштаб 100 %")}));
    // Fit to width sizes the canvas to the scroll area's viewport, within a few pixels.
    QTest::mouseClick(designer->findChild<QToolButton *>("btnZoomWidth"), Qt::LeftButton);
    auto *scroll = designer->findChild<QScrollArea *>("scrollCanvas");
    const int viewport = scroll->viewport()->width();
    // The page's width fills the window, its margins kept.
    EXPECT_LE(canvas.width(), viewport + 1);
    EXPECT_GE(canvas.width(), viewport - 3);
    // An object keeps its place in millimetres: a click on it still selects it.
    click(canvas, {1, 0});
    EXPECT_EQ(canvas.Selection(), TSelection({{1, 0}}));
}

// A cross table, a chart or a sub-report in a low band shows the first line of its caption
// whole, inside the object, nothing drawn across its edges; a high one shows all of it.
TEST_F(ReportDesignerTest, PlaceholderCaptionShowsItsFirstLineWholeInALowObject)
{
    struct Case {
        TObjectKind kind;
        double bandHeight;
        const char *firstLine;
        int lines; // drawn in all; 0: as many as fit, fewer than the caption's
    };
    // The low cases use a 6 mm title: the sub-report caption fits on one line, the others are cut
    // with an ellipsis; in a 30 mm band the cross table shows all three lines of its caption.
    const std::vector<Case> cases = {
        {TObjectKind::CrossTab, 6, "Кросс-таблица: data4print", 0},
        {TObjectKind::Chart, 6, "Диаграмма (столбцы): data4print", 0},
        {TObjectKind::SubReport, 6, "Подотчёт: ", 1},
        {TObjectKind::CrossTab, 30, "Кросс-таблица: data4print", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " in " << c.bandHeight << " mm");
        TReportTemplate t = twoObjects();
        t.bands[0].height = c.bandHeight;
        report.Template() = t;
        auto designer = shownDesigner();
        TReportDesignCanvas &canvas = designer->Canvas();
        // The object goes into the title band, so its height is bounded by the band's; the
        // assertion allows 2 px of rounding.
        canvas.SelectBand(0);
        designer->AddObject(0, QPointF(0, 0), QString(), c.kind);
        const TSelection selection = canvas.Selection();
        ASSERT_EQ(selection.size(), 1);
        const QRect object = canvas.ObjectRect(selection[0]);
        ASSERT_LE(object.height(), c.bandHeight * canvas.Scale() + 2);
        // The selection is cleared before rendering, so only the object's own drawing is looked
        // at.
        canvas.SetSelection({});
        std::vector<std::pair<QString, QRectF>> caption;
        // textsDrawn records each string drawn while rendering, with its box; only those touching
        // the object are kept.
        for (const auto &drawn : textsDrawn([&](QPainter &p) { canvas.render(&p); }))
            if (QRectF(object).intersects(drawn.second)) {
                // A line is written in runs of one script each: joined back into the line.
                if (!caption.empty() && std::abs(caption.back().second.top() - drawn.second.top()) < 0.5) {
                    // Runs whose tops lie within half a pixel of each other belong to one line:
                    // their texts are appended and their boxes united.
                    caption.back().first += drawn.first;
                    caption.back().second |= drawn.second;
                } else {
                    caption.push_back(drawn);
                }
            }
        ASSERT_FALSE(caption.empty());
        EXPECT_TRUE(caption[0].first.startsWith(QString::fromUtf8(c.firstLine))) << caption[0].first.toStdString();
        // Every line must lie inside the object, with half a pixel of tolerance on each side.
        for (const auto &[text, box] : caption)
            EXPECT_TRUE(QRectF(object).adjusted(-0.5, -0.5, 0.5, 0.5).contains(box))
                << text.toStdString() << " crosses the object's edge";
        // With a line count set, exactly that many lines are drawn; with 0, the last line shown
        // must end with the ellipsis character U+2026.
        if (c.lines)
            EXPECT_EQ(int(caption.size()), c.lines);
        else // more than fits: the last line shown says that the caption goes on
            EXPECT_TRUE(caption.back().first.endsWith(QChar(0x2026))) << caption.back().first.toStdString();
    }
}
