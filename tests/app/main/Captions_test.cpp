// Every window of the program at its default size: no caption, title, button text, column
// title or tab needs more room than it has, unless it is cut at its end with the whole text
// as its tool tip.

#include "AppTestSupport.h"
#include "DmTestSupport.h"

#include "PASSWORD.h"
#include "QtDialogs.h"
#include "RunLoop.h"
#include "TDataGrid.h"
#include "datam.h"
#include "editface.h"
#include "editsmartprint.h"
#include "editwork.h"
#include "face.h"
#include "main.h"
#include "smartprint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A text shown cut at its end stands for the whole one in its tool tip.
bool elidedWithTip(const QString &shown, const QString &tip)
{
    // U+2026 is the ellipsis. The shown text without it must begin the tool tip: "Релиз =…" passes
    // against the tip "Релиз = 2.1".
    return shown.endsWith(QChar(0x2026)) && tip.startsWith(shown.chopped(1));
}

// Names every text of `window` (as shown now) that needs more room than it has.
QStringList clippedTexts(QWidget &window)
{
    // Each report reads as objectName "text": needs N, has M, so a failing test names the widget
    // and both widths.
    QStringList clipped;
    auto report = [&](const QWidget *w, const QString &text, int needs, int has) {
        clipped << QStringLiteral("%1 \"%2\": needs %3, has %4").arg(w->objectName(), text).arg(needs).arg(has);
    };
    // The title is checked only on a window that has a parent. It needs its own width plus
    // TitleBarReserve for the title bar's buttons.
    if (!window.windowTitle().isEmpty() && window.isWindow() && window.parentWidget()) {
        const int needs = window.fontMetrics().horizontalAdvance(window.windowTitle()) + TQtDialogs::TitleBarReserve;
        if (needs > window.width())
            report(&window, window.windowTitle(), needs, window.width());
    }
    for (QWidget *w : window.findChildren<QWidget *>()) {
        // Hidden widgets and zero-width widgets show no text, so they are skipped.
        if (!w->isVisibleTo(&window) || w->width() <= 0)
            continue;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            const QString text = label->text();
            // Empty, word-wrapped, rich-text and picture labels are not measured as one line of
            // plain text.
            if (text.isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText || !label->pixmap().isNull())
                continue;
            // The label loses both contents margins, its margin on each side, and its indent when
            // that is positive.
            const int margins = label->contentsMargins().left() + label->contentsMargins().right() +
                                2 * label->margin() + std::max(0, label->indent());
            int needs = 0;
            // For text with several lines the widest line counts. '&' marks a mnemonic and is not
            // drawn.
            for (const QString &line : text.split('\n'))
                needs = std::max(needs, label->fontMetrics().horizontalAdvance(QString(line).remove('&')));
            if (needs + margins > label->width() && !elidedWithTip(text, label->toolTip()))
                report(label, text, needs + margins, label->width());
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            const QString text = QString(button->text()).remove('&');
            // Buttons whose parent is a tab bar are skipped, as are buttons with blank text.
            if (text.trimmed().isEmpty() || qobject_cast<QTabBar *>(button->parentWidget()))
                continue;
            // Check boxes and radio buttons need their mark beside the text; push and tool
            // buttons the text itself (and an icon beside it) inside their frame.
            int needs = 0;
            if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)) {
                needs = button->sizeHint().width();
            } else {
                // 4 pixels of frame around the text. An icon adds its width and 4 more when it
                // sits beside the text, which every button other than a tool button is taken to
                // do.
                needs = button->fontMetrics().horizontalAdvance(text) + 4;
                auto *tool = qobject_cast<QToolButton *>(button);
                const bool beside = tool ? tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon : true;
                if (beside && !button->icon().isNull())
                    needs += button->iconSize().width() + 4;
            }
            if (needs > button->width() && !elidedWithTip(button->text(), button->toolTip()))
                report(button, text, needs, button->width());
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            // 16 pixels of room for the group box's frame around its title.
            const int needs = group->fontMetrics().horizontalAdvance(group->title()) + 16;
            if (!group->title().isEmpty() && needs > group->width())
                report(group, group->title(), needs, group->width());
        } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                // A tab needs its text plus the style's horizontal tab spacing, checked against
                // that tab's own rectangle.
                const int needs = tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) +
                                  tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
                if (tabs->isTabVisible(i) && needs > tabs->tabRect(i).width())
                    report(tabs, tabs->tabText(i), needs, tabs->tabRect(i).width());
            }
        } else if (auto *grid = qobject_cast<TDataGrid *>(w)) {
            const QHeaderView *titles = grid->horizontalHeader();
            if (titles->isHidden())
                continue;
            // For each visible column, the full caption with header margins on both sides is
            // measured against the section size. ShownTitle gives what is drawn, so it can be
            // tested for an elided end.
            for (int c = 0; c < grid->Columns().Count(); ++c) {
                if (titles->isSectionHidden(c))
                    continue;
                const QString caption = grid->Columns()[c]->Title.Caption();
                const int needs = titles->fontMetrics().horizontalAdvance(caption) +
                                  2 * titles->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, titles);
                const QString shown = grid->ShownTitle(c);
                if (needs > titles->sectionSize(c) && !elidedWithTip(shown, caption))
                    report(grid, caption, needs, titles->sectionSize(c));
            }
        }
    }
    return clipped;
}

// Waits until the window is exposed, then runs five event rounds so queued layout and resize work
// settles before anything is measured.
void showAtDefaultSize(QWidget &window)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The fixture connects the data module to the test database. SetUp leaves exactly one script, with
// release '2.1', in bd_scripts.
class Captions : public apptest::DatabaseSuite {
protected:
    dmtest::Seam seam;
    dmtest::ConnectedDm connected{*database};
    dmtest::Observer observer{*database};

    // One script in the list.
    void SetUp() override
    {
        observer.exec("delete from bd_scripts");
        observer.exec("insert into bd_scripts (field_key, fk_version, version_name, number_in_update, name, note, sql, "
                      "to_run, applied_flag, error_flag) values (1, 1, '2.1', 1, 'Справочник складов', 'Таблица', "
                      "'select 1 from rdb$database', 0, 0, 0)");
    }

    // The main window at its default size, shown and activated.
    static void showActivated(Tfrmmain &main)
    {
        // The main window's default size. FormActivate then runs what activation does.
        main.resize(1068, 563);
        showAtDefaultSize(main);
        main.FormActivate();
    }
};

// Checks every tab page of the main window, then six other windows, each built with the main
// window as parent and measured at its own size.
TEST_F(Captions, EveryWindowShowsItsTextsWholeAtItsDefaultSize)
{
    Tfrmmain main;
    apptest::AppFolder folder;
    showActivated(main);
    auto *pages = main.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    ASSERT_NE(pages, nullptr);
    // The SQLite page's tab is made visible so that its page is checked as well.
    pages->setTabVisible(pages->indexOf(main.findChild<QWidget *>(QStringLiteral("pageSQLite"))), true);
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QApplication::processEvents();
        SCOPED_TRACE(pages->tabText(page).toStdString());
        EXPECT_EQ(clippedTexts(main).join("\n").toStdString(), "");
    }

    // Factories let each window be built, shown, checked and destroyed in turn, with no two open
    // at once.
    std::vector<std::pair<const char *, std::function<std::unique_ptr<QWidget>()>>> windows{
        {"login", [&] { return std::make_unique<TPasswordDlg>(&main); }},
        {"persons list", [&] { return std::make_unique<TFrmFace>(&main); }},
        {"person editor", [&] { return std::make_unique<Tfrmeditface>(&main); }},
        {"work record editor", [&] { return std::make_unique<TfrmEditWork>(&main); }},
        {"print-form catalogue", [&] { return std::make_unique<Tfrmsmartprint>(&main); }},
        {"print-form editor", [&] { return std::make_unique<Tfrmeditsmartprint>(&main); }},
    };
    for (auto &[name, make] : windows) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> window = make();
        showAtDefaultSize(*window);
        EXPECT_EQ(clippedTexts(*window).join("\n").toStdString(), "");
    }
}

// F2 on column 2 opens a modal filter prompt, and accepting its proposed value filters on the
// current row's release. The test checks that the column title then fits. When narrowed by hand,
// the title must be elided with its tip.
TEST_F(Captions, AFilteredColumnsTitleAndTheFilterPromptShowWhole)
{
    TQtDialogs qtDialogs;
    TDialogsInstaller installed(qtDialogs);
    Tfrmmain main;
    apptest::AppFolder folder;
    showActivated(main);
    auto *grid = main.findChild<TDataGrid *>(QStringLiteral("gridScripts"));
    grid->setFocus();
    grid->SetSelectedIndex(2); // Релиз
    QStringList prompt;
    // A zero timer fires inside the modal loop started by the key click below. It waits for the
    // prompt, records its title and any clipped texts, then accepts with Return.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        QWidget *dialog = QApplication::activeModalWidget();
        prompt << dialog->windowTitle() << clippedTexts(*dialog);
        QTest::keyClick(dialog, Qt::Key_Return); // OK with the proposed value
    });
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_FALSE(prompt.isEmpty());
    // Only the title is expected, so no text of the prompt itself is clipped.
    EXPECT_EQ(prompt.join("\n").toStdString(), "Фильтр по Релиз") << "the caption whole and nothing else cut";
    QApplication::processEvents();
    EXPECT_EQ(grid->Columns()[2]->Title.Caption(), "Релиз = 2.1");
    EXPECT_EQ(clippedTexts(main).join("\n").toStdString(), "");
    // Narrowed by hand, the title is cut at its end and tells the rest in its tool tip.
    grid->SetAutoFitColWidths(false);
    grid->horizontalHeader()->resizeSection(2, 40);
    QApplication::processEvents();
    const QString shown = grid->ShownTitle(2);
    EXPECT_TRUE(elidedWithTip(shown, "Релиз = 2.1")) << shown.toStdString();
}

} // namespace
