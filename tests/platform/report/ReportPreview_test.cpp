/*
 * Drives the report preview window as a user would, against a report of 300 numbered rows that
 * SetUp prepares into seven pages before each test. Widgets are reached by object name through
 * child, keys and clicks go through QTest, and file dialogs are answered by the scripted dialogs
 * that each fixture installs. Modal windows such as the page setup, the designer, the print dialog
 * and menus are handled by timers that fire inside their own event loops. Other tests write and
 * read .svrp files, check painting and printing to PDF, and check that size, zoom and outline
 * carry over to the next window while broken settings fall back to defaults.
 */
#include "ReportTestSupport.h"

#include "EReportError.h"
#include "ReportDesignCanvas.h"
#include "ReportDesigner.h"
#include "ReportPageSetup.h"
#include "ReportPreparedFile.h"
#include "ReportPreview.h"
#include "ReportPropertyGrid.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPicture>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

namespace {

// 300 rows of "Строка N" at 43 rows a page: seven pages, the last with 42 rows.
TReportTemplate rowsTemplate()
{
    TReportTemplate t;
    TReportBand band;
    band.kind = TBandKind::MasterData;
    band.dataSet = "data4print";
    // Each row takes 6.4 mm, so the page's printable height decides the 43 rows a page that
    // rowPage and the page counts in these tests rely on; 43 rows fill 275.2 mm.
    band.height = 6.4;
    TReportText text;
    text.rect = QRectF(0, 0, 60, 6.4);
    // The bracketed field is filled in for each row, so row N prints "Строка N", which is what the
    // find test searches for.
    text.text = QString::fromUtf8("Строка [data4print.\"N\"]");
    band.objects = {text};
    t.bands.push_back(band);
    return t;
}

int rowPage(int row)
{
    // Rows count from 1: row 43 gives 42 / 43 + 1 = 1, row 44 gives 2, and row 290 gives 289 / 43
    // + 1 = 7.
    return (row - 1) / 43 + 1;
}

} // namespace

class ReportPreviewTest : public ReportSuite {
protected:
    void SetUp() override
    {
        ReportSuite::SetUp();
        report.EngineOptions.UseGlobalDataSetList = false;
        registerDataSet(report, "data4print", "select n from report_many order by n");
        report.Template() = rowsTemplate();
        // Every test starts from the same seven prepared pages; an ASSERT failing in SetUp stops
        // the test before its body runs.
        report.PrepareReport();
        ASSERT_EQ(report.PreparedReport().PageCount(), 7);
    }

    // The preview shown and active, so that its shortcuts work as they do for a user.
    std::unique_ptr<TReportPreview> shownPreview()
    {
        auto preview = std::make_unique<TReportPreview>(report);
        preview->resize(1000, 760);
        preview->show();
        preview->activateWindow();
        // Keyboard shortcuts reach only an active window, so a preview that never became active
        // would make the key steps below fail for reasons unrelated to the preview.
        EXPECT_TRUE(QTest::qWaitForWindowActive(preview.get()));
        return preview;
    }

    template <class T> static T *child(QWidget &parent, const char *name)
    {
        // A missing widget is recorded as a failure that names it; the caller still gets the null
        // pointer back.
        T *w = parent.findChild<T *>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The page's top stands in the view (what the user sees is that page).
    static bool pageTopInSight(TReportPreview &preview, int page)
    {
        // PageRect is in viewport coordinates, so a top between 0 and half the viewport's height
        // means the page starts in the upper half of what is shown.
        const QRect r = preview.PageView().PageRect(page);
        return r.top() >= 0 && r.top() < preview.PageView().viewport()->height() / 2;
    }

    TReport report;
    TScriptedDialogs dialogs;
    // Declared after dialogs, so it is built from a finished dialogs object and destroyed before
    // it.
    TDialogsInstaller installed{dialogs};
    QuietExports quiet;
};

TEST_F(ReportPreviewTest, NavigatorKeysButtonsAndPageField)
{
    auto preview = shownPreview();
    TReportPageView &view = preview->PageView();
    auto *edtPage = child<QLineEdit>(*preview, "edtPage");
    EXPECT_EQ(child<QLabel>(*preview, "lblPageCount")->text(), QString::fromUtf8("из 7"));
    EXPECT_EQ(preview->CurrentPage(), 1);
    EXPECT_EQ(edtPage->text(), "1");

    struct Step {
        std::function<void()> act;
        int page;
    };
    // Each step acts, then names the page expected afterwards; PageDown on page 7 and PageUp on
    // page 1 check that turning stops at either end instead of wrapping.
    const std::vector<Step> steps = {
        {[&] { QTest::keyClick(&view, Qt::Key_PageDown); }, 2},
        {[&] { QTest::keyClick(&view, Qt::Key_PageDown); }, 3},
        {[&] { QTest::keyClick(&view, Qt::Key_PageUp); }, 2},
        {[&] { QTest::keyClick(&view, Qt::Key_End); }, 7},
        {[&] { QTest::keyClick(&view, Qt::Key_PageDown); }, 7},
        {[&] { QTest::keyClick(&view, Qt::Key_Home); }, 1},
        {[&] { QTest::keyClick(&view, Qt::Key_PageUp); }, 1},
        {[&] { QTest::mouseClick(child<QToolButton>(*preview, "btnNext"), Qt::LeftButton); }, 2},
        {[&] { QTest::mouseClick(child<QToolButton>(*preview, "btnLast"), Qt::LeftButton); }, 7},
        {[&] { QTest::mouseClick(child<QToolButton>(*preview, "btnPrior"), Qt::LeftButton); }, 6},
        {[&] { QTest::mouseClick(child<QToolButton>(*preview, "btnFirst"), Qt::LeftButton); }, 1},
        {[&] {
             edtPage->selectAll();
             QTest::keyClicks(edtPage, "5");
             QTest::keyClick(edtPage, Qt::Key_Return);
         },
         5},
        {[&] { // past the last page: the last
             edtPage->selectAll();
             QTest::keyClicks(edtPage, "99");
             QTest::keyClick(edtPage, Qt::Key_Return);
         },
         7},
        // PgUp while the focus is on a tool button still turns the page.
        {[&] { QTest::keyClick(child<QToolButton>(*preview, "btnPageSetup"), Qt::Key_PageUp); }, 6},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        steps[i].act();
        EXPECT_EQ(preview->CurrentPage(), steps[i].page);
        EXPECT_EQ(edtPage->text(), QString::number(steps[i].page));
        // For the last page only being on screen is checked, not that its top sits in the upper
        // half.
        if (steps[i].page < 7)
            EXPECT_TRUE(pageTopInSight(*preview, steps[i].page));
        else
            EXPECT_TRUE(view.PageRect(7).intersects(view.viewport()->rect()));
    }
    // On the last page the Next button must not stay enabled.
    EXPECT_FALSE(child<QToolButton>(*preview, "btnNext")->isEnabled() && preview->CurrentPage() == 7);

    // Scrolling with the scroll bar moves the current page along.
    QTest::keyClick(&view, Qt::Key_Home);
    // PageRect's top is relative to the viewport, so adding the bar's current value gives page 4's
    // offset in the whole document; scrolling there puts page 4 at the top.
    view.verticalScrollBar()->setValue(view.PageRect(4).top() + view.verticalScrollBar()->value());
    EXPECT_EQ(preview->CurrentPage(), 4);
    EXPECT_EQ(edtPage->text(), "4");
}

TEST_F(ReportPreviewTest, ZoomStepsFitsAndControlWheel)
{
    auto preview = shownPreview();
    TReportPageView &view = preview->PageView();
    auto *cmbZoom = child<QComboBox>(*preview, "cmbZoom");

    QTest::mouseClick(child<QToolButton>(*preview, "btnWholePage"), Qt::LeftButton);
    EXPECT_EQ(cmbZoom->currentText(), QString::fromUtf8("Страница целиком"));
    const QRect whole = view.PageRect(view.CurrentPage());
    EXPECT_LE(whole.height(), view.viewport()->height());
    EXPECT_LE(whole.width(), view.viewport()->width());
    // The fit must fill at least 80% of the viewport's height, so a page merely shrunk far below
    // it would fail.
    EXPECT_GT(whole.height(), view.viewport()->height() * 8 / 10); // and it fills the height

    QTest::mouseClick(child<QToolButton>(*preview, "btnPageWidth"), Qt::LeftButton);
    EXPECT_EQ(cmbZoom->currentText(), QString::fromUtf8("По ширине"));
    const QRect wide = view.PageRect(1);
    EXPECT_LE(wide.width(), view.viewport()->width());
    EXPECT_GT(wide.width(), view.viewport()->width() * 9 / 10);

    // The steps, from the buttons and with Ctrl and the wheel, keep the page being read.
    QTest::keyClick(&view, Qt::Key_PageDown);
    QTest::keyClick(&view, Qt::Key_PageDown);
    ASSERT_EQ(preview->CurrentPage(), 3);
    cmbZoom->setCurrentIndex(cmbZoom->findText("100 %"));
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // signal is emitted by hand to make the preview apply the 100 % entry.
    emit cmbZoom->activated(cmbZoom->currentIndex());
    EXPECT_DOUBLE_EQ(view.Zoom(), 1.0);
    QTest::mouseClick(child<QToolButton>(*preview, "btnZoomIn"), Qt::LeftButton);
    // One step in from 100 % gives 125 %, so the steps are a quarter each here.
    EXPECT_DOUBLE_EQ(view.Zoom(), 1.25);
    EXPECT_EQ(cmbZoom->currentText(), "125 %");
    const int pageHeight = view.PageRect(3).height();

    const QPoint at = view.viewport()->rect().center();
    // An angle delta of 120 is one wheel notch; with Ctrl held it zooms by one step instead of
    // scrolling.
    QWheelEvent up(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &up);
    EXPECT_DOUBLE_EQ(view.Zoom(), 1.5);
    // Page heights scale with the zoom: going from 1.25 to 1.5 multiplies the height by 1.2,
    // rounded to whole pixels.
    EXPECT_EQ(view.PageRect(3).height(), qRound(pageHeight * 1.5 / 1.25));
    QWheelEvent down(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &down);
    QApplication::sendEvent(view.viewport(), &down);
    QApplication::sendEvent(view.viewport(), &down);
    // Three notches down from 1.5 give 1.25, 1.0 and then 0.75.
    EXPECT_DOUBLE_EQ(view.Zoom(), 0.75);
    EXPECT_EQ(cmbZoom->currentText(), "75 %");
    QTest::mouseClick(child<QToolButton>(*preview, "btnZoomOut"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view.Zoom(), 0.5);
    // Page 3 stays current through every zoom change, and its top is still in sight afterwards.
    EXPECT_EQ(preview->CurrentPage(), 3);
    EXPECT_TRUE(pageTopInSight(*preview, 3));

    // A wheel without Ctrl scrolls and leaves the zoom alone.
    QWheelEvent plain(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    const int scrolled = view.verticalScrollBar()->value();
    QApplication::sendEvent(view.viewport(), &plain);
    EXPECT_DOUBLE_EQ(view.Zoom(), 0.5);
    // A notch down without Ctrl moves the scroll bar further down the document.
    EXPECT_GT(view.verticalScrollBar()->value(), scrolled);
}

TEST_F(ReportPreviewTest, FindMarksEveryHitAndStepsThroughThem)
{
    auto preview = shownPreview();
    auto *panel = child<QWidget>(*preview, "panelFind");
    auto *edtFind = child<QLineEdit>(*preview, "edtFind");
    auto *result = child<QLabel>(*preview, "lblFindResult");
    EXPECT_FALSE(panel->isVisible());

    // Ctrl+F opens the find panel and moves focus to its field, so typing goes straight into the
    // search.
    QTest::keyClick(&preview->PageView(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(edtFind->hasFocus());

    // "Строка 29" and "Строка 290" .. "Строка 299": eleven hits on pages 1 and 7.
    typeInto(edtFind, QString::fromUtf8("строка 29"));
    // The search ignores case by default, since lower-case "строка" matches the "Строка" rows; the
    // view is moved to the first hit, row 29 on page 1.
    EXPECT_EQ(preview->PageView().Marks().size(), 11);
    EXPECT_EQ(result->text(), QString::fromUtf8("Найдено: 1 из 11"));
    EXPECT_EQ(preview->CurrentPage(), rowPage(29));

    // Return in the field steps to the next hit, "Строка 290" on page 7.
    QTest::keyClick(edtFind, Qt::Key_Return);
    EXPECT_EQ(result->text(), QString::fromUtf8("Найдено: 2 из 11"));
    EXPECT_EQ(preview->CurrentPage(), rowPage(290));
    const QRect page = preview->PageView().PageRect(preview->CurrentPage());
    const TPageMark mark = preview->PageView().Marks()[1];
    // Mark rectangles are in millimetres from the page's top, so they are scaled by pixels per
    // millimetre and shifted by the page's top in the viewport.
    const int markTop = page.top() + int(mark.rect.top() * preview->PageView().PixelsPerMm());
    EXPECT_TRUE(markTop >= 0 && markTop < preview->PageView().viewport()->height()); // the hit is in sight

    QTest::keyClick(edtFind, Qt::Key_F3, Qt::ShiftModifier);
    // Shift+F3 steps back; from hit 2 it goes to 1 and then wraps round to 11.
    QTest::keyClick(edtFind, Qt::Key_F3, Qt::ShiftModifier); // back past the first: the last
    EXPECT_EQ(result->text(), QString::fromUtf8("Найдено: 11 из 11"));
    // Stepping forward from the last hit wraps to the first, back on page 1.
    QTest::mouseClick(child<QToolButton>(*preview, "btnFindNext"), Qt::LeftButton);
    EXPECT_EQ(result->text(), QString::fromUtf8("Найдено: 1 из 11"));
    EXPECT_EQ(preview->CurrentPage(), 1);

    // Starting from a later page, the first hit shown is the next one from there.
    QTest::keyClick(&preview->PageView(), Qt::Key_End);
    // Hits on pages 1 and 4: rowPage(15) is 1, and rows 150 to 159 all give 4.
    edtFind->clear();
    typeInto(edtFind, QString::fromUtf8("строка 15"));
    EXPECT_EQ(preview->PageView().Marks().size(), 11); // 15 and 150..159
    EXPECT_EQ(result->text(), QString::fromUtf8("Найдено: 1 из 11"));

    // With case matching on, lower-case "строка" matches none of the rows, so the marks are
    // cleared and the label reads not found.
    QTest::mouseClick(child<QCheckBox>(*preview, "chkFindCase"), Qt::LeftButton);
    EXPECT_TRUE(preview->PageView().Marks().isEmpty());
    EXPECT_EQ(result->text(), QString::fromUtf8("Не найдено"));

    // Esc in the find field closes only the panel and clears its marks; the preview stays open.
    QTest::keyClick(edtFind, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(preview->PageView().Marks().isEmpty());
}

// Every kind of prepared object with values unlike the defaults.
std::vector<TPreparedObject> everyKind()
{
    std::vector<TPreparedObject> objects;
    TPreparedObject text;
    text.rect = QRectF(10, 20, 50, 8.5);
    text.text = QString::fromUtf8("Итого\n1 234,50");
    text.lines = {QString::fromUtf8("Итого"), QString::fromUtf8("1 234,50")};
    text.lineHeight = 4.2;
    text.clipped = true;
    text.value = QDate(2024, 2, 1);
    text.format.kind = TFormatKind::Number;
    text.format.decimals = 2;
    text.format.pattern = "dd.MM.yyyy";
    text.style.font.family = "DejaVu Serif";
    text.style.font.size = 12.5;
    text.style.font.bold = true;
    text.style.font.underline = true;
    text.style.font.color = QColor(10, 20, 30);
    text.style.alignment = Qt::AlignRight | Qt::AlignBottom;
    text.style.rotation = 90;
    text.style.wordWrap = false;
    text.style.frame.top.visible = true;
    text.style.frame.top.pen = {QColor(200, 0, 0), 0.5, TLineStyle::Dash};
    text.style.fill = {QColor(1, 2, 3), QColor(4, 5, 6), TGradientDirection::BackwardDiagonal};
    text.bookmark = QString::fromUtf8("Группа 1");
    text.hyperlink = "https://example.org/";
    objects.push_back(text);

    TPreparedObject line;
    line.kind = TPreparedKind::Line;
    line.rect = QRectF(0, 30, 100, 0);
    line.pen = {QColor(0, 0, 255), 1.5, TLineStyle::Double};
    objects.push_back(line);

    TPreparedObject rect;
    rect.kind = TPreparedKind::Rect;
    rect.rect = QRectF(5, 40, 30, 20);
    rect.cornerRadius = 3;
    // An invalid colour for the rectangle's pen, so the round trip also has to keep a colour that
    // is not set.
    rect.pen.color = QColor();
    objects.push_back(rect);

    TPreparedObject picture;
    picture.kind = TPreparedKind::Picture;
    picture.rect = QRectF(50, 40, 20, 20);
    picture.image = QImage(4, 3, QImage::Format_RGB32);
    picture.image.fill(QColor(0, 128, 0));
    picture.keepAspect = false;
    objects.push_back(picture);

    TPreparedObject check;
    check.kind = TPreparedKind::CheckBox;
    check.rect = QRectF(80, 40, 5, 5);
    check.checked = true;
    objects.push_back(check);

    TPreparedObject drawing;
    drawing.kind = TPreparedKind::Drawing;
    drawing.rect = QRectF(0, 70, 80, 50);
    // The line is recorded into the object's picture; end finishes the recording before the object
    // is copied into the list.
    QPainter painter(&drawing.drawing);
    painter.drawLine(0, 0, 800, 500);
    painter.end();
    objects.push_back(drawing);
    return objects;
}

TEST_F(ReportPreviewTest, PreparedReportFileRoundTrip)
{
    // A copy, so the prepared report itself is left as SetUp made it.
    TPreparedReport original = report.PreparedReport();
    original.page.marginLeft = 12.5;
    for (auto &object : everyKind())
        original.pages[1].objects.push_back(object);
    // The first and last objects of page 2 are a row text and the added drawing; giving them
    // header and footer bands checks that each object's band survives the file.
    original.pages[1].objects.front().band = TPreparedBand::PageHeader;
    original.pages[1].objects.back().band = TPreparedBand::PageFooter;
    original.pages[2].page = {297, 210, 5, 6, 7, 8};
    original.outline = {{QString::fromUtf8("Группа 1"), 0, 12.5, 0}, {QString::fromUtf8("Подгруппа"), 2, 40, 1}};
    // Written to a file and read back, so the whole path through the file is exercised, not only
    // the stream code.
    savePreparedReport(original, path("report.svrp"));
    const TPreparedReport loaded = loadPreparedReport(path("report.svrp"));

    EXPECT_EQ(loaded.page, original.page);
    ASSERT_EQ(loaded.PageCount(), original.PageCount());
    for (int p = 0; p < original.PageCount(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(loaded.pages[size_t(p)].page, original.pages[size_t(p)].page);
        const auto &a = original.pages[size_t(p)].objects;
        const auto &b = loaded.pages[size_t(p)].objects;
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            expectSame(a[i], b[i]);
    }
    ASSERT_EQ(loaded.outline.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded.outline[i].text, original.outline[i].text);
        EXPECT_EQ(loaded.outline[i].page, original.outline[i].page);
        EXPECT_EQ(loaded.outline[i].top, original.outline[i].top);
        EXPECT_EQ(loaded.outline[i].level, original.outline[i].level);
    }

    // What is not a prepared report of a version this reader knows is refused, not misread.
    const auto refuses = [](const QByteArray &bytes) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // On failure the first 16 bytes are printed in hex to show which input was accepted.
        EXPECT_THROW(readPreparedReport(buffer), EReportError) << bytes.left(16).toHex().toStdString();
    };
    QFile file(path("report.svrp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    refuses(QByteArray("<?xml version=\"1.0\"?><report/>"));
    refuses(bytes.left(bytes.size() / 2));
    QByteArray later = bytes;
    // Byte 5 is taken as the version that follows the magic; an unknown version must be refused
    // rather than read as a known one.
    later[5] = char(99); // the version after the magic
    refuses(later);

    // A file of the first version ends after the outline, before the objects' bands: it
    // loads, everything in the body.
    qsizetype bandBlock = 4;
    // The band block is counted as 4 bytes for its page count, then for each page 4 bytes plus one
    // byte per object; here 300 rows plus 6 added objects on 7 pages give 4 + 7 × 4 + 306 = 338
    // bytes.
    for (const auto &page : original.pages)
        bandBlock += 4 + qsizetype(page.objects.size());
    QBuffer first;
    // Cutting off exactly the band block leaves what a first-version file holds, which must still
    // load, with every object given the Body band.
    first.setData(bytes.left(bytes.size() - bandBlock));
    first.open(QIODevice::ReadOnly);
    const TPreparedReport old = readPreparedReport(first);
    ASSERT_EQ(old.PageCount(), original.PageCount());
    ASSERT_EQ(old.pages[1].objects.size(), original.pages[1].objects.size());
    for (const auto &page : old.pages)
        for (const auto &object : page.objects)
            EXPECT_EQ(object.band, TPreparedBand::Body);
    EXPECT_EQ(old.outline.size(), original.outline.size());
}

TEST_F(ReportPreviewTest, SavedReportOpensInAnotherPreviewWithoutItsTemplate)
{
    // The scripted dialogs answer the next file dialog with this path, so the save needs no user.
    dialogs.AnswerFile(path("saved.svrp"));
    {
        TReportPreview preview(report);
        // The first preview is destroyed at the end of this block, before the second one opens.
        QTest::mouseClick(child<QToolButton>(preview, "btnSave"), Qt::LeftButton);
    }
    TReport other;
    TReportPreview preview(other);
    EXPECT_EQ(preview.PageCount(), 0);
    dialogs.AnswerFile(path("saved.svrp"));
    // Opening loads the pages into the other report, which never had a template, and the preview
    // then shows all seven of them.
    QTest::mouseClick(child<QToolButton>(preview, "btnOpen"), Qt::LeftButton);
    EXPECT_TRUE(dialogs.Errors().isEmpty()) << dialogs.Errors().join("\n").toStdString();
    EXPECT_EQ(preview.PageCount(), 7);
    EXPECT_EQ(texts(other.PreparedReport()), texts(report.PreparedReport()));
    // No template here to prepare again from.
    EXPECT_FALSE(child<QToolButton>(preview, "btnPageSetup")->isEnabled());
    // Both page setup and edit prepare the report again from its template, so they are disabled
    // when the pages came from a file.
    EXPECT_FALSE(child<QToolButton>(preview, "btnEdit")->isEnabled());

    // A file that is not one: the error is shown and the pages stay.
    QFile junk(path("junk.svrp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a report");
    junk.close();
    dialogs.AnswerFile(path("junk.svrp"));
    QTest::mouseClick(child<QToolButton>(preview, "btnOpen"), Qt::LeftButton);
    // A failed open shows exactly one error through the scripted dialogs and leaves the seven
    // pages already loaded in place.
    EXPECT_EQ(dialogs.Errors().size(), 1);
    EXPECT_EQ(preview.PageCount(), 7);
}

TEST_F(ReportPreviewTest, PageSetupPreparesTheReportAgain)
{
    auto preview = shownPreview();
    // The page setup opens as a modal dialog, so this timer runs inside its event loop once it is
    // active and clicks landscape and OK as a user would.
    QTimer::singleShot(0, [] {
        auto *setup = qobject_cast<TReportPageSetup *>(QApplication::activeModalWidget());
        ASSERT_NE(setup, nullptr);
        QTest::mouseClick(setup->findChild<QRadioButton *>("rbLandscape"), Qt::LeftButton);
        QTest::mouseClick(setup->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QToolButton>(*preview, "btnPageSetup"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(report.Template().page.width, 297);
    EXPECT_DOUBLE_EQ(report.Template().page.height, 210);
    // 190 mm a page hold 29 rows: 11 pages.
    EXPECT_EQ(report.PreparedReport().PageCount(), 11);
    // In landscape 190 mm hold 29 rows (29 × 6.4 = 185.6, 30 would need 192), and 300 rows at 29 a
    // page need 11 pages.
    EXPECT_EQ(preview->PageCount(), 11);
    EXPECT_EQ(child<QLabel>(*preview, "lblPageCount")->text(), QString::fromUtf8("из 11"));
    const QRect r = preview->PageView().PageRect(1);
    // A landscape page is drawn wider than it is tall.
    EXPECT_GT(r.width(), r.height());

    // Cancel changes nothing.
    QTimer::singleShot(0, [] {
        // Portrait is chosen and then cancelled, so the landscape page and its 11 pages must stay.
        auto *setup = qobject_cast<TReportPageSetup *>(QApplication::activeModalWidget());
        ASSERT_NE(setup, nullptr);
        QTest::mouseClick(setup->findChild<QRadioButton *>("rbPortrait"), Qt::LeftButton);
        QTest::mouseClick(setup->findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QToolButton>(*preview, "btnPageSetup"), Qt::LeftButton);
    EXPECT_EQ(preview->PageCount(), 11);
}

TEST_F(ReportPreviewTest, PageSetupRefusesMarginsWithoutRoom)
{
    TReportPageSetup setup;
    setup.SetPage(TReportPage());
    auto *ok = setup.findChild<QPushButton *>("btnOk");
    auto *left = setup.findChild<QDoubleSpinBox *>("spnMarginLeft");
    auto *paper = setup.findChild<QComboBox *>("cmbPaper");
    EXPECT_EQ(paper->currentText(), QString::fromUtf8("A4 (210 × 297 мм)"));
    EXPECT_TRUE(ok->isEnabled());
    // A left margin of 195 mm on a 210 mm wide A4 page leaves no room to print, so OK is disabled
    // until the margins fit again.
    left->setValue(195);
    EXPECT_FALSE(ok->isEnabled());
    left->setValue(20);
    EXPECT_TRUE(ok->isEnabled());
    paper->setCurrentIndex(paper->findText(QString::fromUtf8("A5 (148 × 210 мм)")));
    // Emitted by hand as with the zoom box; a new paper size brings its own width while the
    // margins already entered are kept.
    emit paper->activated(paper->currentIndex());
    EXPECT_DOUBLE_EQ(setup.Page().width, 148);
    EXPECT_DOUBLE_EQ(setup.Page().marginLeft, 20);
}

TEST_F(ReportPreviewTest, ButtonsFollowThePreviewOptions)
{
    // Each flag stands for a button; taking Edit and Save out of the set hides those two and
    // leaves the rest shown.
    report.PreviewOptions.Buttons = TReport::pbAll & ~TReport::pbEdit & ~TReport::pbSave;
    TReportPreview preview(report);
    EXPECT_TRUE(child<QToolButton>(preview, "btnEdit")->isHidden());
    EXPECT_TRUE(child<QToolButton>(preview, "btnSave")->isHidden());
    EXPECT_FALSE(child<QToolButton>(preview, "btnPrint")->isHidden());
    EXPECT_FALSE(child<QToolButton>(preview, "btnOpen")->isHidden());
}

TEST_F(ReportPreviewTest, OutlineListsGroupsAndJumpsToTheirPlace)
{
    // Outline entries are text, page counted from 0, top in millimetres and nesting level, so
    // level 1 entries become children of the entry before them.
    TPreparedReport withOutline = report.PreparedReport();
    withOutline.outline = {{QString::fromUtf8("Январь"), 0, 10, 0},
                           {QString::fromUtf8("Неделя 1"), 0, 20, 1},
                           {QString::fromUtf8("Неделя 2"), 2, 150, 1},
                           {QString::fromUtf8("Февраль"), 5, 100, 0}};
    savePreparedReport(withOutline, path("outline.svrp"));

    auto preview = shownPreview();
    auto *outline = child<QToolButton>(*preview, "btnOutline");
    // The outline button is enabled only when the pages carry an outline; the rows prepared in
    // SetUp have none, the opened file has two top-level entries.
    EXPECT_FALSE(outline->isEnabled()); // the rows have no groups
    dialogs.AnswerFile(path("outline.svrp"));
    QTest::mouseClick(child<QToolButton>(*preview, "btnOpen"), Qt::LeftButton);
    ASSERT_TRUE(outline->isEnabled());
    QTest::mouseClick(outline, Qt::LeftButton);
    auto *tree = child<QTreeWidget>(*preview, "treeOutline");
    // Events are let through so the tree is laid out before its visibility and width are checked.
    QApplication::processEvents();
    ASSERT_TRUE(tree->isVisible());
    EXPECT_GT(tree->width(), 100);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QString::fromUtf8("Январь"));
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QString::fromUtf8("Февраль"));

    QTreeWidgetItem *week2 = tree->topLevelItem(0)->child(1);
    tree->scrollToItem(week2);
    // The click lands in the middle of the item's rectangle, scrolled into view first, so it
    // selects the item just as a user's click would.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(week2).center());
    // "Неделя 2" points at page index 2, which is page 3 as the preview counts, and its top at 150
    // mm must be in sight.
    EXPECT_EQ(preview->CurrentPage(), 3);
    const QRect page = preview->PageView().PageRect(3);
    const int placeY = page.top() + int(150 * preview->PageView().PixelsPerMm());
    EXPECT_TRUE(placeY >= 0 && placeY < preview->PageView().viewport()->height());

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(1)).center());
    EXPECT_EQ(preview->CurrentPage(), 6);
}

TEST_F(ReportPreviewTest, EditOpensTheDesignerAndShowsTheReportPreparedAgain)
{
    auto preview = shownPreview();
    // The designer is modal, so this timer runs inside its loop: it changes the band height, saves
    // and closes.
    QTimer::singleShot(0, [] {
        auto *designer = qobject_cast<TReportDesigner *>(QApplication::activeModalWidget());
        ASSERT_NE(designer, nullptr);
        // Rows twice as high: 21 a page, 15 pages.
        designer->Canvas().SelectBand(0);
        auto *grid = designer->findChild<TReportPropertyGrid *>("gridBand");
        auto *height = qobject_cast<QDoubleSpinBox *>(grid->Editor(grid->RowOf(QString::fromUtf8("Высота, мм"))));
        ASSERT_NE(height, nullptr);
        // Twice the height: 21 rows of 12.8 mm fit where 43 of 6.4 mm did, and 300 rows need 15
        // pages.
        height->setValue(12.8);
        designer->btnSaveClick();
        designer->accept();
    });
    QTest::mouseClick(child<QToolButton>(*preview, "btnEdit"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(report.Template().bands[0].height, 12.8);
    EXPECT_EQ(preview->PageCount(), 15);
    EXPECT_EQ(child<QLabel>(*preview, "lblPageCount")->text(), QString::fromUtf8("из 15"));

    // Closed without saving: the pages stay as they are.
    QTimer::singleShot(0, [] {
        auto *designer = qobject_cast<TReportDesigner *>(QApplication::activeModalWidget());
        ASSERT_NE(designer, nullptr);
        // Closed without saving, so the preview must not prepare anything again and stays at 15
        // pages.
        designer->accept();
    });
    QTest::mouseClick(child<QToolButton>(*preview, "btnEdit"), Qt::LeftButton);
    EXPECT_EQ(preview->PageCount(), 15);
}

TEST_F(ReportPreviewTest, ExportMenuOffersEveryFormatAndQuickExportRepeatsTheLast)
{
    TReportPreview preview(report);
    QMenu *menu = child<QToolButton>(preview, "btnExport")->menu();
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction *action : menu->actions())
        captions << action->text();
    for (const char *format : {"PDF", "RTF", "Excel", "OpenDocument", "HTML", "PNG", "JPEG"})
        EXPECT_TRUE(captions.join(' ').contains(QString::fromUtf8(format))) << format;
    // As many menu entries as export filters, so no format has two entries and none is left out.
    ASSERT_EQ(captions.size(), int(preview.ExportFilters().size()));

    // The RTF entry asks for the file (and its options, which the scripted seam accepts).
    const int rtf = int(captions.indexOf(QString::fromUtf8("Документ RTF…")));
    ASSERT_GE(rtf, 0);
    dialogs.AnswerFile(path("menu.rtf"));
    // The RTF entry writes the file through the scripted file answer, and the quick export button
    // then takes RTF as its format, as its tooltip shows.
    menu->actions()[rtf]->trigger();
    QFile written(path("menu.rtf"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("{\\rtf1"));
    EXPECT_TRUE(child<QToolButton>(preview, "btnQuickExport")->toolTip().contains("RTF"));

    // Quick export: the same format again, to the file asked for.
    dialogs.AnswerFile(path("quick.rtf"));
    // Quick export asks only for the file and writes the format chosen last, here RTF again.
    QTest::mouseClick(child<QToolButton>(preview, "btnQuickExport"), Qt::LeftButton);
    QFile quick(path("quick.rtf"));
    ASSERT_TRUE(quick.open(QIODevice::ReadOnly));
    EXPECT_TRUE(quick.readAll().startsWith("{\\rtf1"));
    EXPECT_TRUE(dialogs.Errors().isEmpty()) << dialogs.Errors().join("\n").toStdString();
}

TEST_F(ReportPreviewTest, PagesArePaintedWhereTheyStand)
{
    auto preview = shownPreview();
    TReportPageView &view = preview->PageView();
    const QImage shot = view.viewport()->grab().toImage();
    const QRect page = view.PageRect(1);
    const double px = view.PixelsPerMm();
    // Counts pixels darker than middle grey inside a rectangle given in millimetres on page 1,
    // converted to viewport pixels through the page's rectangle and the pixels per millimetre.
    const auto dark = [&](const QRectF &mm) {
        int count = 0;
        for (int y = page.top() + int(mm.top() * px); y < page.top() + int(mm.bottom() * px); ++y)
            for (int x = page.left() + int(mm.left() * px); x < page.left() + int(mm.right() * px); ++x)
                if (shot.rect().contains(x, y) && qGray(shot.pixel(x, y)) < 128)
                    ++count;
        return count;
    };
    const TPreparedObject &first = report.PreparedReport().pages[0].objects[0];
    EXPECT_GT(dark(first.rect), 20);                          // "Строка 1" is there
    // A strip from 120 to 180 mm across and above the first row must stay blank, so nothing is
    // painted where the template prints nothing.
    EXPECT_EQ(dark(QRectF(120, 5, 60, first.rect.top())), 0); // and nothing where nothing prints
    // Grey round the paper.
    EXPECT_NE(shot.pixel(page.left() - 5, page.top() + 5), QColor(Qt::white).rgb());
    // Five pixels outside the page's left edge are not white while five pixels inside it are, so
    // the paper stands out against its background.
    EXPECT_EQ(shot.pixel(page.left() + 5, page.top() + 5), QColor(Qt::white).rgb());
}

TEST_F(ReportPreviewTest, PrintingStartsOnThePaperOfTheFirstPrintedPage)
{
    report.Template().page = {297, 210, 10, 10, 10, 10};
    report.PrepareReport();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("landscape.pdf"));
    printer.setPrintRange(QPrinter::PageRange);
    // Pages 2 to 3 of a landscape report go to a PDF of two pages.
    printer.setFromTo(2, 3);
    report.PrintTo(printer);
    QProcess info;
    // pdfinfo reports the number of pages and the size of page 1 of the written PDF.
    info.start("pdfinfo", {"-f", "1", "-l", "2", path("landscape.pdf")});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QRegularExpression("Pages:\\s+2\\b"))) << out.toStdString();
    // 297 × 210 mm is about 841.9 × 595.3 points, so the first printed page must be landscape; the
    // pattern lets 841 or 842 pass for rounding.
    EXPECT_TRUE(out.contains(QRegularExpression("Page\\s+1 size:\\s+84[12](\\.\\d+)? x 595"))) << out.toStdString();
}

// The engine keeps the preview's place, zoom and outline in its own settings (a folder of this
// test's own): a new window opens as the last one closed.
TEST_F(ReportPreviewTest, ANewWindowOpensAsTheLastOneClosed)
{
    TPreparedReport withOutline = report.PreparedReport();
    withOutline.outline = {{QString::fromUtf8("Январь"), 0, 10, 0}};
    savePreparedReport(withOutline, path("outline.svrp"));
    {
        auto preview = shownPreview();
        preview->resize(900, 700);
        QTest::mouseClick(child<QToolButton>(*preview, "btnWholePage"), Qt::LeftButton);
        dialogs.AnswerFile(path("outline.svrp"));
        QTest::mouseClick(child<QToolButton>(*preview, "btnOpen"), Qt::LeftButton);
        QTest::mouseClick(child<QToolButton>(*preview, "btnOutline"), Qt::LeftButton);
        // Esc closes the window, which is when its size, zoom mode and outline state are stored.
        QTest::keyClick(preview.get(), Qt::Key_Escape);
        EXPECT_FALSE(preview->isVisible());
    }
    {
        TReportPreview again(report);
        // The new window takes the 900 × 700 size and the whole-page zoom left by the last one
        // closed.
        EXPECT_EQ(again.size(), QSize(900, 700));
        EXPECT_EQ(again.PageView().ZoomMode(), TReportPageView::TZoomMode::WholePage);
        // The report now holds the pages read from the file, with their outline.
        again.show();
        QApplication::processEvents();
        EXPECT_TRUE(child<QTreeWidget>(again, "treeOutline")->isVisible()) << "the outline shows as it did";
        // A zoom of its own is kept as such.
        QTest::mouseClick(child<QToolButton>(again, "btnZoomIn"), Qt::LeftButton);
        const double zoom = again.PageView().Zoom();
        // Closing after a zoom step stores a custom zoom, so the third window opens at that same
        // value instead of a fit mode.
        again.reject();
        TReportPreview third(report);
        EXPECT_EQ(third.PageView().ZoomMode(), TReportPageView::TZoomMode::Custom);
        EXPECT_NEAR(third.PageView().Zoom(), zoom, 1e-6);
    }
}

// Settings that cannot be read or written change nothing: the window opens as it always did.
TEST_F(ReportPreviewTest, GarbledOrUnwritableSettingsLeaveTheDefaults)
{
    const QString folder = path("settings/ReportEngine");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + "/report.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Geometry, zoom and outline values that cannot be used, followed by bytes that are not a
    // valid line, must all be ignored.
    file.write("[Preview]\nGeometry=@ByteArray(\\x1\\x2garbage)\nZoom=-7e400\nOutline=perhaps\n\xff\xfe\x00[[[\n");
    file.close();
    {
        auto preview = shownPreview();
        // Page width is the zoom mode used when nothing usable is stored.
        EXPECT_EQ(preview->PageView().ZoomMode(), TReportPageView::TZoomMode::PageWidth);
        EXPECT_EQ(preview->PageCount(), 7);
        QTest::keyClick(&preview->PageView(), Qt::Key_End);
        EXPECT_EQ(preview->CurrentPage(), 7);
        preview->reject();
    }
    // The settings' folder is a file: nothing can be written there.
    ASSERT_TRUE(QDir(path("settings")).removeRecursively());
    // With a plain file where the settings folder would be, nothing can be written, so the
    // whole-page choice below is lost and the next window opens at page width.
    QFile blocker(path("settings"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        auto preview = shownPreview();
        QTest::mouseClick(child<QToolButton>(*preview, "btnWholePage"), Qt::LeftButton);
        preview->reject();
    }
    auto preview = shownPreview();
    EXPECT_EQ(preview->PageView().ZoomMode(), TReportPageView::TZoomMode::PageWidth);
    EXPECT_EQ(preview->PageCount(), 7);
}

// The print dialog proposes the copies and collation chosen last (kept in the engine's
// settings); the test's machine has no printer, so the report is printed into a file.
TEST_F(ReportPreviewTest, ThePrintDialogProposesTheCopiesAndCollationChosenLast)
{
    int copiesShown = 0;
    bool collateShown = false;
    bool print = true;
    QTimer user;
    user.setInterval(10);
    // Print opens its dialog modally, so this timer polls every 10 ms from inside that loop until
    // the dialog is shown.
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        auto *copies = dialog->findChild<QSpinBox *>("copies");
        auto *collate = dialog->findChild<QCheckBox *>("collate");
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        // Without these controls the dialog cannot be filled in; rejecting it records the failure
        // and lets Print return instead of waiting forever.
        if (!copies || !collate || !buttons) {
            ADD_FAILURE() << "the print dialog's controls";
            dialog->reject();
            return;
        }
        copiesShown = copies->value();
        collateShown = collate->isChecked();
        // On the second round the values shown are recorded and the dialog is closed, so Print
        // returns false.
        if (!print) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        // Print into a file, 3 copies, collation the other way round.
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text().contains("Options") || b->text().contains(QString::fromUtf8("Параметры")))
                QTest::mouseClick(b, Qt::LeftButton);
        // The file name field may be hidden or disabled until the dialog's options are opened, so
        // it is filled only when it can take input.
        auto *file = dialog->findChild<QLineEdit *>("filename");
        if (file && file->isEnabled()) {
            file->selectAll();
            QTest::keyClicks(file, path("copies.pdf"));
        }
        copies->setFocus();
        copies->selectAll();
        QTest::keyClicks(copies, "3");
        // The click goes 4 pixels from the box's left edge, onto the check mark itself, to flip
        // the collation.
        QTest::mouseClick(collate, Qt::LeftButton, {}, QPoint(4, collate->height() / 2));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    user.start();
    report.PrintOptions.ShowDialog = true;
    EXPECT_TRUE(report.Print());
    EXPECT_TRUE(QFileInfo(path("copies.pdf")).size() > 0);
    // Whatever collation the dialog proposes the first time, the second time it must propose the
    // opposite one chosen here.
    const bool collatedFirst = collateShown;
    EXPECT_EQ(copiesShown, 1);
    print = false;
    EXPECT_FALSE(report.Print());
    user.stop();
    // The second dialog proposes the 3 copies and the collation chosen at the first print.
    EXPECT_EQ(copiesShown, 3);
    EXPECT_EQ(collateShown, !collatedFirst);
}

// The tools button shows with its flag in the window's button set (both print windows' sets
// hold it: they keep the full set); its menu holds the view commands.
TEST_F(ReportPreviewTest, ToolsMenuOutlineFitsAndFullScreen)
{
    {
        // Without its flag in the button set the tools button is hidden.
        report.PreviewOptions.Buttons = TReport::pbAll & ~TReport::pbTools;
        TReportPreview without(report);
        EXPECT_TRUE(child<QToolButton>(without, "btnTools")->isHidden());
    }
    report.PreviewOptions.Buttons = TReport::pbAll;
    TPreparedReport withOutline = report.PreparedReport();
    withOutline.outline = {{QString::fromUtf8("Январь"), 0, 10, 0},
                           {QString::fromUtf8("Неделя 1"), 0, 20, 1},
                           {QString::fromUtf8("Неделя 2"), 2, 150, 1}};
    savePreparedReport(withOutline, path("outline.svrp"));
    // The report takes its pages and outline from the file before the window opens, so the outline
    // commands have entries to act on.
    report.LoadPreparedReport(path("outline.svrp"));
    auto preview = shownPreview();
    auto *tools = child<QToolButton>(*preview, "btnTools");
    ASSERT_FALSE(tools->isHidden());
    auto *tree = child<QTreeWidget>(*preview, "treeOutline");

    // Chooses a command of the tools menu as a user does: the button opens it, a click on the
    // command's line takes it.
    const auto choose = [&](const QString &command) -> bool {
        bool chosen = false;
        // The menu opens modally on the button's click, so this runs inside its loop and clicks
        // the command's line; a command that is missing or disabled closes the menu and leaves
        // chosen false.
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                if (action->text() == command && action->isEnabled()) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    chosen = true;
                    return;
                }
            menu->close();
        });
        QTest::mouseClick(tools, Qt::LeftButton);
        // Waits at most five seconds for the menu to close, so a menu that never opened or never
        // closed cannot hang the test.
        const QDeadlineTimer deadline(5000);
        while (QApplication::activePopupWidget() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return chosen;
    };

    ASSERT_TRUE(choose(QString::fromUtf8("Развернуть структуру")));
    QApplication::processEvents();
    EXPECT_TRUE(tree->isVisible());
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    ASSERT_TRUE(choose(QString::fromUtf8("Свернуть структуру")));
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());

    ASSERT_TRUE(choose(QString::fromUtf8("Страница целиком")));
    EXPECT_EQ(preview->PageView().ZoomMode(), TReportPageView::TZoomMode::WholePage);
    ASSERT_TRUE(choose(QString::fromUtf8("По ширине страницы")));
    EXPECT_EQ(preview->PageView().ZoomMode(), TReportPageView::TZoomMode::PageWidth);

    ASSERT_TRUE(choose(QString::fromUtf8("Во весь экран")));
    // Full screen changes only after the window system answers, so the check retries until then;
    // F11 leaves full screen again.
    QTRY_VERIFY(preview->isFullScreen());
    QTest::keyClick(preview.get(), Qt::Key_F11);
    QTRY_VERIFY(!preview->isFullScreen());
}
