// Dialog pages of a report: their XML, the values their controls give expressions, and the
// modal window shown before the report is prepared, driven with real key and mouse events.

#include "ReportTestSupport.h"

#include "EReportError.h"
#include "ReportDesignCanvas.h"
#include "ReportDesigner.h"
#include "ReportDialogCanvas.h"
#include "ReportDialogEditor.h"
#include "ReportDialogForm.h"
#include "ReportExpressionEditor.h"
#include "ReportLinesEditor.h"
#include "ReportPropertyGrid.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

namespace {

using K = TDialogControlKind;

// Sets only the kind, name and rectangle and leaves every other field at TDialogControl's default.
// The XML test depends on this: a control with nothing else set is written with just its kind,
// name and place.
TDialogControl control(K kind, const QString &name, QRect rect)
{
    TDialogControl c;
    c.kind = kind;
    c.name = name;
    c.rect = rect;
    return c;
}

// Every button sits at top 160 with size 75x25, so only the left edge varies. For example, OK at
// 120 ends at 195 and Cancel starts at 205, which leaves a 10-pixel gap.
TDialogControl button(const QString &name, const QString &caption, TDialogButtonResult result, int left)
{
    TDialogControl c = control(K::Button, name, QRect(left, 160, 75, 25));
    c.caption = caption;
    c.result = result;
    return c;
}

// A page asking for one text, with OK and Cancel.
TDialogPage editPage(const QString &text = {})
{
    // The caption set here is what the shown window carries as its title, which the modal tests
    // compare with windowTitle().
    TDialogPage page;
    page.name = "Dialog1";
    page.caption = "Параметры отчёта";
    TDialogControl label = control(K::Label, "Label1", QRect(10, 10, 120, 20));
    label.caption = "Номер договора:";
    TDialogControl edit = control(K::Edit, "Edit1", QRect(130, 10, 150, 22));
    edit.text = text;
    // The order is fixed: the label is at index 0, the edit at 1, OK at 2 and Cancel at 3. Tests
    // that rename controls[1] or append controls and then use controls[4] or controls.back()
    // depend on these indexes.
    page.controls = {label, edit, button("btnOk", "ОК", TDialogButtonResult::Ok, 120),
                     button("btnCancel", "Отмена", TDialogButtonResult::Cancel, 205)};
    return page;
}

// One band printing the text once.
TReportTemplate printing(const QString &text, const std::vector<TDialogPage> &dialogs)
{
    // Builds a single ReportTitle band with a single text object, so a successful preparation
    // yields exactly one printed text. This is why callers can ASSERT a size of 1.
    TReportTemplate t;
    TReportBand band;
    band.kind = TBandKind::ReportTitle;
    band.height = 10;
    band.objects.push_back(reportText(QRectF(0, 0, 150, 10), text));
    t.bands.push_back(band);
    t.dialogs = dialogs;
    return t;
}

// Runs `act` on the dialog window as soon as it is shown (the caller then runs the code
// that shows it modally).
void whenDialogShown(const std::function<void(TReportDialogForm &)> &act)
{
    // The pending timer owns the poll; the poll refers to itself weakly, so it is freed once
    // no timer waits any more.
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [act, self = std::weak_ptr(poll)](int tries) {
        // Looks for the window on each tick rather than once, because the form only becomes the
        // active modal widget after the caller has started the modal show. Its nested event loop
        // is what keeps these timers firing.
        auto *form = qobject_cast<TReportDialogForm *>(QApplication::activeModalWidget());
        if (form && form->isVisible()) {
            act(*form);
            return;
        }
        // Retries every 10 ms, counting down from the 300 tries set below, so the wait gives up
        // and records a failure after roughly three seconds of polling.
        if (tries > 0)
            QTimer::singleShot(10, [poll = self.lock(), tries] { (*poll)(tries - 1); });
        else
            ADD_FAILURE() << "the dialog was not shown";
    };
    // The first check is queued with a zero delay, so it runs only once control returns to an
    // event loop. That loop is the modal one the caller's code starts.
    QTimer::singleShot(0, [poll] { (*poll)(300); });
}

// Types a text key by key, letters beyond ASCII (Cyrillic) included.
void typeText(QWidget *widget, const QString &text)
{
    // ASCII characters go through keyClick, which maps a char to a key. Other characters have no
    // key code, so they are sent with Key_unknown and carry the character as the event text for
    // the widget to insert.
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(widget, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// findChild searches all descendants by objectName. A miss is recorded with the name but still
// returns null, so callers that go on to use the pointer check it with ASSERT_NE first.
template <class W> W *child(TReportDialogForm &form, const QString &name)
{
    auto *w = form.findChild<W *>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

} // namespace

class ReportDialogTest : public ReportSuite {
protected:
    void SetUp() override
    {
        ReportSuite::SetUp();
        report.EngineOptions.UseGlobalDataSetList = false;
    }

    // Installs the template, prepares it and returns the printed texts in order. EXPECT_TRUE is
    // used rather than ASSERT, so a failed preparation still returns whatever texts the prepared
    // report holds.
    QStringList prepared(const TReportTemplate &t)
    {
        report.Template() = t;
        EXPECT_TRUE(report.PrepareReport());
        return texts(report.PreparedReport());
    }

    TReport report;
    TScriptedDialogs dialogs;
    // Members are initialized in declaration order, so dialogs already exists when the installer
    // is built from it. Moving this line above dialogs would hand the installer an unconstructed
    // object.
    TDialogsInstaller installed{dialogs};
};

// Covers escaping (quotes, ampersand, angle brackets), both line-break styles in a memo, a full
// font, a semicolon inside a combo item, a leap-day date and a second, empty page. All of it must
// survive a write and a read.
TEST_F(ReportDialogTest, DialogPagesReadBackFromTheTemplateXmlAsWritten)
{
    TReportTemplate t = goodsTemplate();
    TDialogPage page = editPage("Строка с \"кавычками\" & <знаками>");
    TDialogControl memo = control(K::Memo, "Memo1", QRect(10, 40, 200, 60));
    memo.text = "первая строка\r\nвторая\nтретья";
    memo.font.family = "Liberation Serif";
    memo.font.size = 11.5;
    memo.font.bold = true;
    memo.font.italic = true;
    memo.font.color = QColor("#123456");
    TDialogControl check = control(K::CheckBox, "CheckBox1", QRect(10, 105, 150, 20));
    check.caption = "Только оплаченные";
    check.checked = true;
    TDialogControl group = control(K::GroupBox, "GroupBox1", QRect(220, 40, 90, 70));
    group.caption = "Вид";
    TDialogControl radio = control(K::RadioButton, "RadioButton1", QRect(230, 60, 70, 20));
    radio.caption = "Счёт";
    radio.checked = true;
    TDialogControl combo = control(K::ComboBox, "ComboBox1", QRect(10, 130, 150, 22));
    combo.items = {"Январь", "Февраль", "Март; и апрель"};
    combo.itemIndex = 2;
    TDialogControl list = control(K::ListBox, "ListBox1", QRect(170, 130, 100, 60));
    list.dataSet = "data4print";
    list.field = "NAME";
    list.itemIndex = 0;
    TDialogControl date = control(K::DateEdit, "DateEdit1", QRect(10, 160, 100, 22));
    date.date = QDate(2024, 2, 29);
    TDialogControl today = control(K::DateEdit, "DateEdit2", QRect(10, 185, 100, 22));
    page.controls.insert(page.controls.end(), {memo, check, group, radio, combo, list, date, today});
    page.width = 400;
    page.height = 260;
    TDialogPage second;
    second.name = "Dialog2";
    t.dialogs = {page, second};

    // Both directions are checked: the parsed template must equal the original, and writing it
    // again must give the same bytes. Writing the same template twice therefore has to be
    // deterministic.
    const QByteArray xml = t.toXml();
    const TReportTemplate back = TReportTemplate::fromXml(xml);
    EXPECT_EQ(back, t);
    EXPECT_EQ(back.toXml(), xml);
    // Defaults are left out: a control with nothing set is its kind, name and place.
    EXPECT_TRUE(xml.contains("<date-edit name=\"DateEdit2\" left=\"10\" top=\"185\" width=\"100\" height=\"22\"/>"))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains("<button name=\"btnOk\" left=\"120\" top=\"160\" width=\"75\" height=\"25\" "
                             "caption=\"ОК\" result=\"ok\"/>"))
        << xml.toStdString();
}

// A template with no dialog elements must read with an empty dialog list, and writing it back must
// not add a dialog element.
TEST_F(ReportDialogTest, TemplatesWithoutDialogsReadAsBeforeAndBrokenDialogsAreRefused)
{
    const QByteArray plain = "<report-template version=\"2\"><page width=\"210\" height=\"297\"/>"
                             "<band kind=\"report-title\" height=\"10\"/></report-template>";
    const TReportTemplate t = TReportTemplate::fromXml(plain);
    EXPECT_TRUE(t.dialogs.empty());
    EXPECT_EQ(t.bands.size(), 1u);
    EXPECT_FALSE(t.toXml().contains("<dialog"));

    // Each entry breaks one rule: an unknown control element, an impossible date (31 February), an
    // unknown button result word, a non-numeric width, and an element nested inside content text.
    const char *broken[] = {
        "<dialog name=\"D\"><slider name=\"S\"/></dialog>",
        "<dialog name=\"D\"><date-edit name=\"E\" date=\"31.02.2024\"/></dialog>",
        "<dialog name=\"D\"><button name=\"B\" result=\"maybe\"/></dialog>",
        "<dialog name=\"D\" width=\"wide\"/>",
        "<dialog name=\"D\"><edit name=\"E\"><content>a<b/></content></edit></dialog>",
    };
    for (const char *dialog : broken) {
        const QByteArray xml = QByteArray("<report-template version=\"2\">") + dialog + "</report-template>";
        // Each fragment is wrapped in a full template. Streaming the fragment into the expectation
        // means a failure names the case that did not throw.
        EXPECT_THROW(TReportTemplate::fromXml(xml), EReportError) << dialog;
    }
}

// With ShowDialogs off, no window appears and expressions read the values stored in the template.
TEST_F(ReportDialogTest, ExpressionsReadTheControlsStoredValuesWhenDialogsAreNotShown)
{
    report.EngineOptions.ShowDialogs = false;
    TDialogPage page = editPage("Д-17");
    TDialogControl check = control(K::CheckBox, "CheckBox1", QRect(10, 40, 150, 20));
    check.caption = "С подписью";
    check.checked = true;
    TDialogControl combo = control(K::ComboBox, "ComboBox1", QRect(10, 70, 150, 22));
    combo.items = {"первый", "второй", "третий"};
    combo.itemIndex = 1;
    TDialogControl empty = control(K::ListBox, "ListBox1", QRect(10, 100, 150, 40));
    // Items are given but no itemIndex is set. The cases below expect ItemIndex -1 and an empty
    // Text from this list.
    empty.items = {"один"};
    TDialogControl date = control(K::DateEdit, "DateEdit1", QRect(10, 150, 100, 22));
    date.date = QDate(2024, 2, 29);
    // DateEdit2 gets no date, and its case below expects today's date in dd.MM.yyyy.
    TDialogControl today = control(K::DateEdit, "DateEdit2", QRect(120, 150, 100, 22));
    TDialogControl memo = control(K::Memo, "Memo1", QRect(10, 180, 150, 40));
    memo.text = "a\nb";
    page.controls.insert(page.controls.end(), {check, combo, empty, date, today, memo});

    // Each case is one expression text and the single string it must print. The expected strings
    // include case-insensitive names (edit1.text), boolean output as True, and date arithmetic:
    // 29.02.2024 + 1 gives 01.03.2024.
    const struct {
        const char *text;
        QString expected;
    } cases[] = {
        {"[Edit1.Text]", "Д-17"},
        {"Договор № [edit1.text]", "Договор № Д-17"},
        {"[Label1.Caption]", "Номер договора:"},
        {"[CheckBox1.Checked]", "True"},
        {"[IIF(CheckBox1.Checked, 'да', 'нет')]", "да"},
        {"[ComboBox1.ItemIndex]", "1"},
        {"[ComboBox1.Text]", "второй"},
        {"[ComboBox1.Count]", "3"},
        {"[ListBox1.ItemIndex]", "-1"},
        {"<[ListBox1.Text]>", "<>"},
        {"[DateEdit1.Date]", "29.02.2024"},
        {"[DateEdit1.Date + 1]", "01.03.2024"},
        {"[FormatDateTime('d mmmm yyyy', DateEdit1.Date)]", "29 февраля 2024"},
        {"[DateEdit2.Date]", QDate::currentDate().toString("dd.MM.yyyy")},
        {"[UpperCase(Edit1.Text) + '/' + Memo1.Text]", "Д-17/a\nb"},
        {"[btnOk.Caption]", "ОК"},
    };
    for (const auto &c : cases) {
        // Each case is prepared from a fresh template holding only that expression, so one text is
        // printed per case.
        const QStringList texts = prepared(printing(QString::fromUtf8(c.text), {page}));
        ASSERT_EQ(texts.size(), 1) << c.text;
        EXPECT_EQ(texts[0], c.expected) << c.text;
    }
    // The template keeps its values: preparing changed nothing in it.
    EXPECT_EQ(report.Template().dialogs[0], page);

    // A control without that property is an error naming both.
    report.Template() = printing("[CheckBox1.ItemIndex]", {page});
    // An unknown property makes PrepareReport throw EReportError rather than return false.
    // Reaching ADD_FAILURE means nothing was thrown.
    try {
        report.PrepareReport();
        ADD_FAILURE() << "no error";
    } catch (const EReportError &e) {
        EXPECT_TRUE(e.Message().contains("ItemIndex")) << e.what();
        EXPECT_TRUE(e.Message().contains("CheckBox1")) << e.what();
    }
    // A dataset of the same name wins over a control: fields stay fields.
    registerDataSet(report, "Edit1", "select 'из набора' as text from rdb$database");
    EXPECT_EQ(prepared(printing("[Edit1.Text]", {page})), QStringList{"из набора"});
}

// Checks that a control value can drive a band's newPageCondition during preparation.
TEST_F(ReportDialogTest, ControlValuesDriveBandConditions)
{
    report.EngineOptions.ShowDialogs = false;
    registerDataSet(report, "data4print", kGoodsSelect);
    TDialogPage page = editPage();
    TDialogControl check = control(K::CheckBox, "CheckBox1", QRect(10, 40, 150, 20));
    page.controls.push_back(check);
    TReportTemplate t = goodsTemplate();
    t.dialogs = {page};
    // Every row on a page of its own when the box is checked.
    t.bands[0].newPageCondition = "[CheckBox1.Checked]";

    report.Template() = t;
    ASSERT_TRUE(report.PrepareReport());
    // With the box unchecked, all three goods rows fit on one page.
    EXPECT_EQ(report.PreparedReport().PageCount(), 1);
    // controls.back() is CheckBox1, which was appended last. It is changed in the report's own
    // template, and the next preparation then puts each of the three rows on its own page.
    report.Template().dialogs[0].controls.back().checked = true;
    ASSERT_TRUE(report.PrepareReport());
    EXPECT_EQ(report.PreparedReport().PageCount(), 3);
}

TEST_F(ReportDialogTest, WhatIsTypedInTheDialogIsWhatTheReportPrints)
{
    report.Template() = printing("Договор № [Edit1.Text]", {editPage("старое")});
    // The action is registered before PrepareReport because PrepareReport blocks in the modal
    // window until the action closes it.
    whenDialogShown([](TReportDialogForm &form) {
        EXPECT_EQ(form.windowTitle(), "Параметры отчёта");
        auto *edit = child<QLineEdit>(form, "Edit1");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "старое");
        // Selecting all first makes the typed text replace the stored "старое" instead of being
        // inserted next to it.
        edit->selectAll();
        typeText(edit, "А-2024/7");
        // Clicking OK accepts the window, so PrepareReport goes on and returns true with the typed
        // value.
        QTest::mouseClick(child<QPushButton>(form, "btnOk"), Qt::LeftButton);
    });
    ASSERT_TRUE(report.PrepareReport());
    EXPECT_EQ(texts(report.PreparedReport()), QStringList{"Договор № А-2024/7"});

    // Enter in the field presses OK as well.
    whenDialogShown([](TReportDialogForm &form) {
        auto *edit = child<QLineEdit>(form, "Edit1");
        ASSERT_NE(edit, nullptr);
        // Focus is set explicitly so that the Return key reaches the line edit and is handled as
        // it would be for a user.
        edit->setFocus();
        edit->selectAll();
        typeText(edit, "Б-1");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_TRUE(report.PrepareReport());
    EXPECT_EQ(texts(report.PreparedReport()), QStringList{"Договор № Б-1"});
}

TEST_F(ReportDialogTest, CancellingADialogStopsThePreparationAndKeepsTheEarlierPages)
{
    // A first preparation without dialogs leaves a prepared report printing "первый". The
    // cancelled runs below must leave that report untouched.
    report.EngineOptions.ShowDialogs = false;
    report.Template() = printing("Договор № [Edit1.Text]", {editPage("первый")});
    ASSERT_TRUE(report.PrepareReport());
    report.EngineOptions.ShowDialogs = true;

    // These are three ways to dismiss the window without accepting it, and each one must stop
    // preparation in the same way.
    const std::pair<const char *, std::function<void(TReportDialogForm &)>> ways[] = {
        {"Cancel button",
         [](TReportDialogForm &form) { QTest::mouseClick(child<QPushButton>(form, "btnCancel"), Qt::LeftButton); }},
        {"Esc", [](TReportDialogForm &form) { QTest::keyClick(&form, Qt::Key_Escape); }},
        {"window closed", [](TReportDialogForm &form) { form.close(); }},
    };
    for (const auto &[way, act] : ways) {
        whenDialogShown([act](TReportDialogForm &form) {
            // Text is typed before dismissing to show that values entered in a cancelled window
            // never reach the prepared report.
            typeText(child<QLineEdit>(form, "Edit1"), "зря");
            act(form);
        });
        // A cancelled dialog makes PrepareReport return false rather than throw.
        EXPECT_FALSE(report.PrepareReport()) << way;
        EXPECT_EQ(texts(report.PreparedReport()), QStringList{"Договор № первый"}) << way;
    }
    // No message of any kind: a cancelled dialog is no error.
    EXPECT_TRUE(dialogs.Calls().empty());

    // With a second page, cancelling that one stops as well; the first page's OK is not enough.
    TDialogPage second = editPage();
    second.name = "Dialog2";
    second.caption = "Второй";
    // controls[1] is the edit, so the second page gets its own control name instead of a second
    // Edit1.
    second.controls[1].name = "Edit2";
    report.Template().dialogs.push_back(second);
    QStringList shown;
    // The wait for the second window is registered inside the first action, before OK is clicked.
    // Its first check runs only after this action has returned, by which time the first window has
    // been accepted.
    whenDialogShown([&shown](TReportDialogForm &form) {
        shown << form.windowTitle();
        whenDialogShown([&shown](TReportDialogForm &next) {
            shown << next.windowTitle();
            QTest::mouseClick(child<QPushButton>(next, "btnCancel"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(form, "btnOk"), Qt::LeftButton);
    });
    EXPECT_FALSE(report.PrepareReport());
    // Both titles were recorded in order, so the second page was shown after the first page's OK.
    // Cancelling it still made the whole preparation fail.
    EXPECT_EQ(shown, QStringList({"Параметры отчёта", "Второй"}));
}

// The combo and the list are filled from a dataset field rather than from fixed items. The list
// names its dataset and field in a different letter case ("DATA4PRINT", "price"), which must still
// resolve.
TEST_F(ReportDialogTest, ComboBoxFilledFromADatasetFieldPrintsTheChosenRow)
{
    registerDataSet(report, "data4print", kGoodsSelect);
    TDialogPage page = editPage();
    TDialogControl combo = control(K::ComboBox, "ComboBox1", QRect(10, 40, 200, 22));
    combo.dataSet = "data4print";
    combo.field = "NAME";
    combo.itemIndex = 0;
    TDialogControl list = control(K::ListBox, "ListBox1", QRect(10, 70, 200, 60));
    list.dataSet = "DATA4PRINT";
    list.field = "price";
    page.controls.push_back(combo);
    page.controls.push_back(list);
    TReportTemplate t = printing("[ComboBox1.ItemIndex]: [ComboBox1.Text]; [ListBox1.Text]", {page});

    whenDialogShown([](TReportDialogForm &form) {
        auto *box = child<QComboBox>(form, "ComboBox1");
        ASSERT_NE(box, nullptr);
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        // The item texts include characters such as &, <, {, and a backslash, which must appear
        // exactly as the data holds them.
        EXPECT_EQ(items, QStringList({"Болт М8", "Nut & <bolt> {x} \\ y", "Шайба"}));
        EXPECT_EQ(box->currentIndex(), 0);
        box->setFocus();
        // Two Down presses move the current index from 0 to 2, which gives the "2" and the third
        // name in the expected output.
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Down);
        auto *list = child<QListWidget>(form, "ListBox1");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(2)->text(), "0,75"); // as a report prints the value
        // Clicking the centre of the second row selects it, so ListBox1.Text becomes that row's
        // price, printed as "3".
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QTest::mouseClick(child<QPushButton>(form, "btnOk"), Qt::LeftButton);
    });
    EXPECT_EQ(prepared(t), QStringList{"2: Шайба; 3"});

    // Unknown dataset or field: an error naming the control.
    for (const auto &[dataSet, field] : {std::pair{"nothing", "NAME"}, std::pair{"data4print", "NOPE"}}) {
        // Index 4 is ComboBox1, the first control appended after editPage's four controls.
        t.dialogs[0].controls[4].dataSet = dataSet;
        t.dialogs[0].controls[4].field = field;
        report.Template() = t;
        try {
            report.PrepareReport();
            ADD_FAILURE() << "no error for " << dataSet << "." << field;
        } catch (const EReportError &e) {
            EXPECT_TRUE(e.Message().contains("ComboBox1")) << e.what();
        }
    }
}

TEST_F(ReportDialogTest, ControlsTakeTheirPlacesAndRadioButtonsChooseWithinTheirGroupBox)
{
    TDialogPage page = editPage();
    page.width = 420;
    page.height = 220;
    TDialogControl groupA = control(K::GroupBox, "GroupBox1", QRect(10, 40, 180, 100));
    groupA.caption = "Вид";
    TDialogControl groupB = control(K::GroupBox, "GroupBox2", QRect(200, 40, 180, 100));
    std::vector<TDialogControl> radios;
    // Radios 1 and 2 lie inside GroupBox1 (x 20) and radios 3 and 4 inside GroupBox2 (x 210), at y
    // 60 or 90. Radios 1 and 3 start checked, one in each box.
    for (int i = 0; i < 4; ++i) {
        TDialogControl r = control(K::RadioButton, QString("RadioButton%1").arg(i + 1),
                                   QRect(i < 2 ? 20 : 210, 60 + (i % 2) * 30, 150, 20));
        r.caption = QString("Вариант %1").arg(i + 1);
        r.checked = i == 0 || i == 2;
        radios.push_back(r);
    }
    TDialogControl date = control(K::DateEdit, "DateEdit1", QRect(10, 150, 120, 22));
    date.date = QDate(2024, 5, 1);
    page.controls.insert(page.controls.end(), {groupA, groupB});
    page.controls.insert(page.controls.end(), radios.begin(), radios.end());
    page.controls.push_back(date);

    // The form is built directly from the page and shown non-modally, so the test can inspect it
    // without running a preparation.
    TReportDialogForm form(page);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.size(), QSize(420, 220));
    auto *box = child<QGroupBox>(form, "GroupBox1");
    auto *second = child<QRadioButton>(form, "RadioButton2");
    ASSERT_TRUE(box && second);
    // A radio button lying inside a group box's rectangle becomes that box's child widget.
    EXPECT_EQ(second->parentWidget(), box);
    // The page stores positions relative to the dialog. RadioButton2, stored at (20, 90), must
    // therefore map to (20, 90) on the form even though its parent is the box.
    EXPECT_EQ(second->mapTo(&form, QPoint(0, 0)), QPoint(20, 90));
    EXPECT_EQ(child<QLineEdit>(form, "Edit1")->geometry(), QRect(130, 10, 150, 22));

    // The click lands 8 pixels in from the left, on the button's indicator, halfway down.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(8, second->height() / 2));
    auto *dateEdit = child<QDateEdit>(form, "DateEdit1");
    EXPECT_EQ(dateEdit->date(), QDate(2024, 5, 1));
    dateEdit->setDate(QDate(2025, 1, 31));
    // Values() reads the widgets back into a page. Changing only radio 2 must uncheck radio 1 and
    // leave radio 3 in the other box checked.
    const TDialogPage values = form.Values();
    const auto checked = [&values](const QString &name) { return values.findControl(name)->checked; };
    EXPECT_FALSE(checked("RadioButton1"));
    EXPECT_TRUE(checked("RadioButton2"));
    EXPECT_TRUE(checked("RadioButton3")); // the other box keeps its choice
    EXPECT_FALSE(checked("RadioButton4"));
    EXPECT_EQ(values.findControl("DateEdit1")->date, QDate(2025, 1, 31));
}

class ReportDialogDesignerTest : public ReportDialogTest {
protected:
    void SetUp() override
    {
        ReportDialogTest::SetUp();
        // Every designer test starts from the goods template with its data4print dataset
        // registered, so band 0 already has objects.
        registerDataSet(report, "data4print", kGoodsSelect);
        report.Template() = goodsTemplate();
    }

    // The designer shown and active, on its dialogs tab (chosen with the mouse).
    std::unique_ptr<TReportDesigner> shownDesigner()
    {
        // The free helper of the same name opens and shows the designer. The dialogs tab is then
        // picked by its text with a real click on the tab bar.
        auto designer = ::shownDesigner(report);
        QTabBar *bar = designer->findChild<QTabWidget *>("tabs")->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == "Диалоги")
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        EXPECT_EQ(designer->findChild<QTabWidget *>("tabs")->currentWidget()->objectName(), "tabDialogs");
        return designer;
    }

    // Triggers the add-control menu action whose text equals the kind's caption. If no action
    // matches, nothing happens and the later size assertions fail.
    static void addControl(TReportDesigner &designer, TDialogControlKind kind)
    {
        auto *button = designer.findChild<QToolButton *>("btnAddControl");
        for (QAction *action : button->menu()->actions())
            if (action->text() == dialogControlKindCaption(kind))
                action->trigger();
    }

    // The press, the midpoint move, the final move and the release are separate events, so the
    // canvas sees a real movement before the button is released.
    static void drag(QWidget *widget, QPoint from, QPoint to)
    {
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        QTest::mouseMove(widget, (from + to) / 2);
        QTest::mouseMove(widget, to);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    }

    // Types a value into a text row of a property grid, finished with Enter.
    static void typeProperty(TReportDesigner &designer, const char *grid, const QString &caption, const char *text)
    {
        auto *rows = designer.findChild<TReportPropertyGrid *>(grid);
        auto *edit = qobject_cast<QLineEdit *>(rows->Editor(rows->RowOf(caption)));
        ASSERT_NE(edit, nullptr) << caption.toStdString();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Reads from the designer's edited template, not the report's. at() throws if the page index
    // does not exist.
    static const TDialogPage &page(const TReportDesigner &designer, int i = 0)
    {
        return designer.EditedTemplate().dialogs.at(size_t(i));
    }
};

TEST_F(ReportDialogDesignerTest, DialogPageAndControlsArePlacedEditedAndDeletedWithUndo)
{
    auto designer = shownDesigner();
    TReportDialogCanvas &canvas = designer->DialogEditor().Canvas();
    std::vector<TReportTemplate> states{designer->EditedTemplate()};
    // Takes a snapshot after each edit that must be a single undo step. states[k] is the template
    // after k steps, which lets the undo count be compared with states.size() - 1.
    const auto step = [&] { states.push_back(designer->EditedTemplate()); };

    // A new dialog comes with its OK and Cancel buttons.
    QTest::mouseClick(designer->findChild<QToolButton *>("btnAddDialog"), Qt::LeftButton);
    ASSERT_EQ(designer->EditedTemplate().dialogs.size(), 1u);
    EXPECT_EQ(page(*designer).name, "Dialog1");
    ASSERT_EQ(page(*designer).controls.size(), 2u);
    EXPECT_EQ(page(*designer).controls[0].result, TDialogButtonResult::Ok);
    EXPECT_EQ(page(*designer).controls[1].result, TDialogButtonResult::Cancel);
    step();

    // An edit from the control menu, selected at once.
    addControl(*designer, TDialogControlKind::Edit);
    ASSERT_EQ(page(*designer).controls.size(), 3u);
    EXPECT_EQ(page(*designer).controls[2].name, "Edit1");
    EXPECT_EQ(page(*designer).controls[2].rect, QRect(8, 8, 150, 21));
    EXPECT_EQ(canvas.Selection(), QList<int>{2});
    step();

    // Moved with the mouse, its corner on the 4-pixel grid.
    const QPoint start = canvas.ControlRect(2).center();
    // Dragging by (41, 22) from (8, 8) gives (49, 30). The canvas snaps this to the 4-pixel grid,
    // so 49 goes to 48 and 30 to 32.
    drag(&canvas, start, start + QPoint(41, 22));
    EXPECT_EQ(page(*designer).controls[2].rect, QRect(48, 32, 150, 21));
    step();

    // Sized by its corner square.
    const QPoint grip = canvas.SizeGrip(2).center();
    // The width 150 - 30 = 120 ends on the grid at 168. The bottom edge 32 + 21 + 10 = 63 snaps to
    // 64, which makes the height 32.
    drag(&canvas, grip, grip + QPoint(-30, 10));
    EXPECT_EQ(page(*designer).controls[2].rect.size(), QSize(120, 32));
    step();

    // Two arrow presses: one step.
    QTest::keyClick(&canvas, Qt::Key_Right);
    QTest::keyClick(&canvas, Qt::Key_Down);
    EXPECT_EQ(page(*designer).controls[2].rect.topLeft(), QPoint(52, 36));
    step();

    // Renamed and moved in the property grid.
    typeProperty(*designer, "gridControl", "Имя", "edtContract");
    EXPECT_EQ(page(*designer).controls[2].name, "edtContract");
    auto *grid = designer->findChild<TReportPropertyGrid *>("gridControl");
    step();
    // RowOf returns a negative value for a row the grid does not show. For a selected edit, the
    // caption row is absent.
    EXPECT_LT(grid->RowOf("Заголовок"), 0); // an edit has no caption
    auto *left = qobject_cast<QSpinBox *>(grid->Editor(grid->RowOf("Слева")));
    ASSERT_NE(left, nullptr);
    // Setting the spin box's value is enough to move the control. Only the left edge changes:
    // (100, 36) with the size 120x32 kept.
    left->setValue(100);
    EXPECT_EQ(page(*designer).controls[2].rect, QRect(100, 36, 120, 32));
    step();

    // The page's caption.
    typeProperty(*designer, "gridDialog", "Заголовок", "Contract");
    EXPECT_EQ(page(*designer).caption, "Contract");
    step();

    // A click on the OK button selects it; Delete asks and takes it away.
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, canvas.ControlRect(0).center());
    EXPECT_EQ(canvas.Selection(), QList<int>{0});
    // The Yes answer is queued before Delete, so the confirmation question raised by Delete
    // receives it.
    dialogs.AnswerAsk(mrYes);
    QTest::keyClick(&canvas, Qt::Key_Delete);
    EXPECT_EQ(dialogs.Texts(TScriptedDialogs::ckQuestion), QStringList{"Удалить выбранный элемент?"});
    ASSERT_EQ(page(*designer).controls.size(), 2u);
    // With OK gone, Cancel moves up to index 0 and the renamed edit to index 1.
    EXPECT_EQ(page(*designer).controls[0].caption, "Отмена");
    step();

    ASSERT_EQ(designer->UndoStack().count(), int(states.size()) - 1);
    // Undo walks back from the second-to-last snapshot to the first, comparing after each Ctrl+Z.
    // Redo then replays forward to the last snapshot.
    for (int i = int(states.size()) - 2; i >= 0; --i) {
        SCOPED_TRACE(i);
        QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(designer->EditedTemplate(), states[size_t(i)]);
    }
    for (size_t i = 1; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        QTest::keyClick(&canvas, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(designer->EditedTemplate(), states[i]);
    }

    // Saved into the report, whose expressions then read the control.
    QTest::mouseClick(designer->findChild<QToolButton *>("btnSave"), Qt::LeftButton);
    EXPECT_EQ(report.Template().dialogs, designer->EditedTemplate().dialogs);
    // The second object of band 0 gets an expression reading the renamed edit. Its printed text is
    // the second text of the prepared report, hence value(1).
    report.Template().bands[0].objects[1].text = "[edtContract.Text]";
    // After OK was deleted, index 1 is the edit renamed to edtContract.
    report.Template().dialogs[0].controls[1].text = "К-5";
    report.EngineOptions.ShowDialogs = false;
    ASSERT_TRUE(report.PrepareReport());
    EXPECT_EQ(texts(report.PreparedReport()).value(1), "К-5");
}

TEST_F(ReportDialogDesignerTest, GroupBoxTakesItsControlsAlongAndListsOfferTheReportsFields)
{
    auto designer = shownDesigner();
    TReportDialogCanvas &canvas = designer->DialogEditor().Canvas();
    // With no dialog yet, adding a group box first creates the page with its OK and Cancel. That
    // is why three controls are expected.
    addControl(*designer, TDialogControlKind::GroupBox); // the dialog first, then the box
    ASSERT_EQ(designer->EditedTemplate().dialogs.size(), 1u);
    ASSERT_EQ(page(*designer).controls.size(), 3u);
    EXPECT_EQ(page(*designer).controls[2].name, "GroupBox1");
    addControl(*designer, TDialogControlKind::RadioButton);
    ASSERT_EQ(page(*designer).controls.size(), 4u);
    // The radio button is placed inside the selected group box, and the test records its rectangle
    // to compare against after the box is moved.
    const QRect radio = page(*designer).controls[3].rect;
    EXPECT_EQ(radio.topLeft(), QPoint(16, 16)); // not over the box's corner
    EXPECT_TRUE(page(*designer).controls[2].rect.contains(radio));

    // A click on the radio button picks it, not the box round it; the box is picked on its
    // own free space, and dragging it takes the radio button along.
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, canvas.ControlRect(3).center());
    EXPECT_EQ(canvas.Selection(), QList<int>{3});
    // The point lies 10 pixels inside the box's bottom-right corner, which is free box space away
    // from the radio button.
    const QPoint boxPoint = canvas.ControlRect(2).bottomRight() - QPoint(10, 10);
    drag(&canvas, boxPoint, boxPoint + QPoint(40, 0));
    EXPECT_EQ(canvas.Selection(), QList<int>{2});
    // The box is moved 40 to the right, from 8 to 48, and the radio button inside it is moved by
    // the same 40.
    EXPECT_EQ(page(*designer).controls[2].rect.topLeft(), QPoint(48, 8));
    EXPECT_EQ(page(*designer).controls[3].rect, radio.translated(40, 0));

    // Both selected: a value they share is shown, one they do not share is left blank.
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::ControlModifier, canvas.ControlRect(3).center());
    EXPECT_EQ(canvas.Selection(), QList<int>({2, 3}));
    auto *rows = designer->findChild<TReportPropertyGrid *>("gridControl");
    auto *left = qobject_cast<QSpinBox *>(rows->Editor(rows->RowOf("Слева")));
    ASSERT_NE(left, nullptr);
    // The two controls have different left edges, so the shared Left row shows no number.
    EXPECT_TRUE(left->text().trimmed().isEmpty()) << left->text().toStdString();
    auto *caption = qobject_cast<QLineEdit *>(rows->Editor(rows->RowOf("Заголовок")));
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->text().isEmpty());
    auto *size = qobject_cast<QDoubleSpinBox *>(rows->Editor(rows->RowOf("Размер шрифта")));
    ASSERT_NE(size, nullptr);
    // Both controls have font size 9, so the row shows 9 and no special text.
    EXPECT_DOUBLE_EQ(size->value(), 9);
    EXPECT_TRUE(size->specialValueText().isEmpty());

    // A combo box offers the report's datasets and the chosen dataset's fields.
    addControl(*designer, TDialogControlKind::ComboBox);
    auto *grid = designer->findChild<TReportPropertyGrid *>("gridControl");
    // Only data4print is registered for these tests, so the dataset row offers exactly one name.
    auto *dataSet = qobject_cast<QComboBox *>(grid->Editor(grid->RowOf("Набор данных")));
    ASSERT_NE(dataSet, nullptr);
    ASSERT_EQ(dataSet->count(), 1);
    EXPECT_EQ(dataSet->itemText(0), "data4print");
    dataSet->setCurrentIndex(0);
    // setCurrentIndex does not emit textActivated, so the signal is emitted by hand, as a user's
    // choice would emit it.
    emit dataSet->textActivated("data4print");
    auto *field = qobject_cast<QComboBox *>(grid->Editor(grid->RowOf("Поле")));
    ASSERT_NE(field, nullptr);
    QStringList fields;
    for (int i = 0; i < field->count(); ++i)
        fields << field->itemText(i);
    // Once a dataset is chosen, the field row lists that dataset's columns in order.
    EXPECT_EQ(fields, QStringList({"ID", "NAME", "PRICE", "NOTE"}));
    EXPECT_EQ(page(*designer).controls.back().dataSet, "data4print");

    // The preview tab fills the list from the data: without a field it cannot, and says so.
    auto *tabs = designer->findChild<QTabWidget *>("tabs");
    tabs->setCurrentWidget(designer->findChild<QWidget *>("tabPreview"));
    // While the combo has a dataset but no field, the preview cannot fill it and shows an error
    // naming the control.
    auto *error = designer->findChild<QLabel *>("lblPreviewError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().contains("ComboBox1")) << error->text().toStdString();
    tabs->setCurrentWidget(designer->findChild<QWidget *>("tabDialogs"));
    field->setCurrentText("NAME");
    // Choosing the field the same way clears the preview error the next time the preview tab is
    // opened.
    emit field->textActivated("NAME");
    EXPECT_EQ(page(*designer).controls.back().field, "NAME");
    tabs->setCurrentWidget(designer->findChild<QWidget *>("tabPreview"));
    EXPECT_FALSE(error->isVisible());
}

TEST_F(ReportDialogDesignerTest, ExpressionEditorOffersTheControlsValues)
{
    TDialogPage page = editPage();
    TDialogControl combo = control(K::ComboBox, "ComboBox1", QRect(10, 40, 150, 22));
    page.controls.push_back(combo);
    report.Template().dialogs = {page};
    TReportDesigner designer(report);
    designer.resize(1200, 820);
    designer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
    QStringList offered;
    // The editor opens modally from the double click below, so its handling is queued first and
    // runs inside the editor's own event loop.
    QTimer::singleShot(0, [&offered] {
        auto *editor = qobject_cast<TReportExpressionEditor *>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        editor->SetText("Выбрано: ");
        auto *functions = editor->findChild<QTreeWidget *>("treeFunctions");
        const auto group = functions->findItems("Элементы диалогов", Qt::MatchExactly);
        ASSERT_EQ(group.size(), 1);
        for (int i = 0; i < group.first()->childCount(); ++i)
            offered << group.first()->child(i)->text(0);
        // indexOf gives -1 if the entry is missing. child(-1) then returns null, and the ASSERT
        // stops there.
        QTreeWidgetItem *item = group.first()->child(int(offered.indexOf("[ComboBox1.Text]")));
        ASSERT_NE(item, nullptr);
        auto *tabs = editor->findChild<QTabWidget *>("tabsInsert");
        // The tree is put on its own tab before clicking, because clicks only reach a visible
        // viewport.
        tabs->setCurrentIndex(tabs->indexOf(functions->parentWidget()));
        ASSERT_TRUE(functions->isVisible());
        functions->scrollToItem(item);
        QCoreApplication::processEvents();
        // An item view takes a double click on the item its first click pressed.
        QTest::mouseClick(functions->viewport(), Qt::LeftButton, {}, functions->visualItemRect(item).center());
        QTest::mouseDClick(functions->viewport(), Qt::LeftButton, {}, functions->visualItemRect(item).center());
        // Accepting the editor writes its text, with the inserted entry, into the object that was
        // double-clicked.
        QTest::mouseClick(editor->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
    TReportDesignCanvas &canvas = designer.Canvas();
    // Double-clicking the first object of band 0 opens the expression editor for that object.
    QTest::mouseDClick(&canvas, Qt::LeftButton, {}, canvas.ObjectRect({0, 0}).center());
    // Only value-bearing controls are offered. The label and the OK and Cancel buttons do not
    // appear, and the combo offers both Text and ItemIndex.
    EXPECT_EQ(offered, QStringList({"[Edit1.Text]", "[ComboBox1.Text]", "[ComboBox1.ItemIndex]"}));
    EXPECT_EQ(designer.EditedTemplate().bands[0].objects[0].text, "Выбрано: [ComboBox1.Text]");
}

TEST_F(ReportDialogDesignerTest, ListItemsAndAMemosLinesAreTypedInAWindowOfTheirOwn)
{
    auto designer = shownDesigner();
    auto *grid = designer->findChild<TReportPropertyGrid *>("gridControl");
    // Types the lines into the window the row's button opens, then OK (or Cancel).
    const auto typeLines = [&](const QString &caption, const QStringList &lines, bool ok) {
        auto *button = qobject_cast<QPushButton *>(grid->Editor(grid->RowOf(caption)));
        ASSERT_NE(button, nullptr) << caption.toStdString();
        // The lines window is modal, so its handling is queued before the button is clicked.
        QTimer::singleShot(0, [lines, ok] {
            auto *editor = qobject_cast<TReportLinesEditor *>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr);
            auto *text = editor->findChild<QPlainTextEdit *>("edtLines");
            text->selectAll();
            // Lines are separated by Return presses and not typed after the last line, so no
            // trailing empty line is added.
            for (int i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    QTest::keyClick(text, Qt::Key_Return);
                typeText(text, lines[i]);
            }
            QTest::mouseClick(editor->findChild<QPushButton *>(ok ? "btnOk" : "btnCancel"), Qt::LeftButton);
        });
        QTest::mouseClick(button, Qt::LeftButton);
    };

    addControl(*designer, TDialogControlKind::ListBox);
    typeLines("Элементы", {"Москва", "", "Санкт-Петербург; Пулково"}, true);
    // The empty middle line is dropped, while a semicolon inside a line is kept as part of that
    // item.
    EXPECT_EQ(page(*designer).controls.back().items, QStringList({"Москва", "Санкт-Петербург; Пулково"}));
    const int steps = designer->UndoStack().count();
    // Cancel leaves the items as they were and adds no undo step, which the count comparison
    // checks.
    typeLines("Элементы", {"зря"}, false);
    EXPECT_EQ(page(*designer).controls.back().items, QStringList({"Москва", "Санкт-Петербург; Пулково"}));
    EXPECT_EQ(designer->UndoStack().count(), steps);

    addControl(*designer, TDialogControlKind::Memo);
    // A memo has no items row. Its lines are edited through the text row and joined with '\n'.
    EXPECT_LT(grid->RowOf("Элементы"), 0);
    typeLines("Текст", {"первая", "вторая"}, true);
    EXPECT_EQ(page(*designer).controls.back().text, "первая\nвторая");
}

TEST_F(ReportDialogDesignerTest, ControlsAreCopiedCutAndPastedThroughTheClipboard)
{
    auto designer = shownDesigner();
    TReportDialogCanvas &canvas = designer->DialogEditor().Canvas();
    addControl(*designer, TDialogControlKind::CheckBox);
    ASSERT_EQ(page(*designer).controls.size(), 3u);
    TDialogControl check = page(*designer).controls[2];
    EXPECT_EQ(check.name, "CheckBox1");

    // Ctrl+C, Ctrl+V: a copy a grid step aside, under a name of its own, selected.
    QTest::keyClick(&canvas, Qt::Key_C, Qt::ControlModifier);
    // The pasted copy moves one grid step (4, 4) from the original and takes the next free name,
    // CheckBox2.
    QTest::keyClick(&canvas, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(page(*designer).controls.size(), 4u);
    TDialogControl copy = page(*designer).controls[3];
    EXPECT_EQ(copy.name, "CheckBox2");
    EXPECT_EQ(copy.rect, check.rect.translated(4, 4));
    EXPECT_EQ(copy.caption, check.caption);
    EXPECT_EQ(canvas.Selection(), QList<int>{3});

    // Ctrl+X takes the copy away without asking; pasted into a second page it keeps its
    // place and, its name being free again, its name.
    const int steps = designer->UndoStack().count();
    // Cutting removes the control without any question, which the empty call record below checks.
    QTest::keyClick(&canvas, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(page(*designer).controls.size(), 3u);
    EXPECT_TRUE(dialogs.Calls().empty());
    QTest::mouseClick(designer->findChild<QToolButton *>("btnAddDialog"), Qt::LeftButton);
    ASSERT_EQ(designer->EditedTemplate().dialogs.size(), 2u);
    // On the new page the name CheckBox2 is free again, so the paste keeps both the name and the
    // copied rectangle.
    QTest::keyClick(&canvas, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(page(*designer, 1).controls.size(), 3u);
    EXPECT_EQ(page(*designer, 1).controls[2].name, "CheckBox2");
    EXPECT_EQ(page(*designer, 1).controls[2].rect, copy.rect);
    // Three undo steps were added: the cut, the new dialog and the paste.
    EXPECT_EQ(designer->UndoStack().count(), steps + 3);
}

// Edits on the page, on a sub-page's tab and on the dialogs tab make one history: undone from
// the dialogs tab down to the template as it came (the sub-page whose tab was open goes), then
// redone, saved and read back from the file as edited.
TEST_F(ReportDialogDesignerTest, UndoRunsAcrossTheSubPageTabsAndTheDialogsTab)
{
    auto designer = shownDesigner();
    auto *tabs = designer->findChild<QTabWidget *>("tabs");
    QWidget *dialogsTab = tabs->currentWidget();
    TReportDesignCanvas &canvas = designer->Canvas();
    auto *pages = designer->findChild<QTabBar *>("tabPages");
    std::vector<TReportTemplate> states{designer->EditedTemplate()};
    const auto step = [&] { states.push_back(designer->EditedTemplate()); };

    // Tab 0 holds the report page canvas. A sub-report object added at x 150 in band 0 brings a
    // sub-page with it.
    tabs->setCurrentIndex(0);
    canvas.SelectBand(0);
    designer->AddObject(0, QPointF(150, 0), QString(), TObjectKind::SubReport);
    ASSERT_EQ(designer->EditedTemplate().subPages.size(), 1u);
    step();
    // Clicking the bar's second tab opens the new sub-page, which CurrentPage reports as 0. The
    // band and object added next go onto that sub-page.
    QTest::mouseClick(pages, Qt::LeftButton, {}, pages->tabRect(1).center());
    ASSERT_EQ(designer->CurrentPage(), 0);
    designer->AddBand(TBandKind::MasterData);
    step();
    designer->AddObject(0, QPointF(0, 0), QString::fromUtf8("Поставщик: [Edit1.Text]"));
    step();

    tabs->setCurrentWidget(dialogsTab);
    QTest::mouseClick(designer->findChild<QToolButton *>("btnAddDialog"), Qt::LeftButton);
    step();
    addControl(*designer, TDialogControlKind::Edit);
    step();
    ASSERT_EQ(designer->UndoStack().count(), int(states.size()) - 1);

    TReportDialogCanvas &dialogCanvas = designer->DialogEditor().Canvas();
    // Every undo is sent from the dialog canvas, including the steps taken on the report canvas
    // and the sub-page.
    for (int i = int(states.size()) - 2; i >= 0; --i) {
        SCOPED_TRACE(i);
        QTest::keyClick(&dialogCanvas, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(designer->EditedTemplate(), states[size_t(i)]);
        // Undoing the sub-report removes the sub-page whose tab was open, so the current page must
        // never point past the sub-page list.
        EXPECT_LT(designer->CurrentPage(), int(designer->EditedTemplate().subPages.size()));
    }
    // Once no sub-page is left, the page tab bar is hidden.
    EXPECT_FALSE(pages->isVisible());
    tabs->setCurrentIndex(0);
    canvas.update();
    QApplication::processEvents(); // the canvas paints
    tabs->setCurrentWidget(dialogsTab);
    for (size_t i = 1; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        QTest::keyClick(&dialogCanvas, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(designer->EditedTemplate(), states[i]);
    }
    // The sub-page's tab is back; its bands show on it.
    tabs->setCurrentIndex(0);
    // Redo brings the sub-page back, and its tab bar shows again when the page tab is opened.
    ASSERT_TRUE(pages->isVisible());
    QTest::mouseClick(pages, Qt::LeftButton, {}, pages->tabRect(1).center());
    EXPECT_EQ(designer->CurrentPage(), 0);
    // The band drawn on the reopened sub-page is hit-tested as band 0, so its geometry matches the
    // redone template.
    EXPECT_EQ(canvas.BandAt(canvas.BandRect(0).center()), 0);

    QTest::mouseClick(designer->findChild<QToolButton *>("btnSave"), Qt::LeftButton);
    EXPECT_EQ(report.Template(), designer->EditedTemplate());
    // Saving to a file and loading into a fresh report must reproduce the edited template exactly,
    // dialogs and sub-pages included.
    report.SaveToFile(path("edited.svrt"));
    TReport read;
    read.LoadFromFile(path("edited.svrt"));
    EXPECT_EQ(read.Template(), designer->EditedTemplate());

    // Prepared with the edit's value in the sub-report beside every row: the sub-page's band,
    // tied to no row, prints each of the three goods under each of them.
    report.Template().dialogs[0].controls[2].text = QString::fromUtf8("ООО «Ромашка»");
    report.EngineOptions.ShowDialogs = false;
    ASSERT_TRUE(report.PrepareReport());
    // There are three goods rows, and each prints the sub-report, whose unlinked band prints all
    // three goods. That gives 3 x 3 = 9 supplier lines.
    EXPECT_EQ(texts(report.PreparedReport()).count(QString::fromUtf8("Поставщик: ООО «Ромашка»")), 9);
}
