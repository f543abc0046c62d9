// The print-form catalogue against a fresh database, driven through its buttons.
#include "SmartPrintTestSupport.h"

#include "ReportDataSets.h"
#include "ReportDialogForm.h"
#include "ReportExport.h"
#include "ReportTemplate.h"
#include "TDataGrid.h"
#include "TDbDataSet.h"
#include "TReport.h"
#include "datam.h"
#include "editsmartprint.h"
#include "smartprint.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The text pdftotext reads from the file, page by page.
QStringList pdfPages(const QString &file)
{
    // Collapses each page's line breaks and runs of spaces to single spaces, so a page can be
    // compared with a one-line string such as "Накладная № 12 41".
    QStringList pages = pdftotextPages(file);
    for (QString &page : pages)
        page = page.simplified();
    return pages;
}

// Walks every row of the catalogue's dataset and collects the "name" column in row order, so the
// result shows the order the catalogue holds, not a sorted one.
QStringList listedNames(Tfrmsmartprint &c)
{
    QStringList names;
    for (int row = 0; row < c.qsmart->RowCount(); ++row)
        names << c.qsmart->Value(row, c.qsmart->FieldIndex(QStringLiteral("name"))).toString();
    return names;
}

// Reads the key of the catalogue's current record; the copy and import tests use it to see which
// record the catalogue moved to.
qint64 currentKey(Tfrmsmartprint &c)
{
    return c.qsmart->FieldByName(QStringLiteral("field_key")).AsVariant().toLongLong();
}

// Opens the catalogue by mode with fixed extra values d1 to d5. It defaults to parameter "1", no
// prefix and handle 0, and returns what start_print returns, which the tests expect to be true
// whenever the catalogue opened.
bool startByMode(int rzm, const QString &par = QStringLiteral("1"), const QString &pref = QString(), int handle = 0)
{
    return Tfrmsmartprint::start_print(par, rzm, 1, QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("d3"),
                                       QStringLiteral("d4"), QStringLiteral("d5"), pref, handle);
}

} // namespace

// Fixture for the catalogue window itself; every test registers its checks with onCatalogue and
// only then opens the catalogue, so the checks run against the open window during the start_print
// call.
class Catalogue : public SmartPrintSuite {
protected:
    // Three forms of mode 2 stored out of name order, one of mode 5.
    void addThreeForms()
    {
        // The query joins a literal with :print_param, so the printed text shows which parameter
        // reached the query: with parameter "1" it reads "Запись-1".
        const QString sql = QStringLiteral("select 'Запись-' || :print_param as t from rdb$database");
        const QString report = listTemplate(QStringLiteral("[data4print.\"T\"]"));
        // Keys 3, 1, 2 are inserted in that order with names that sort as Вторая, Первая, Третья,
        // so key order, insertion order and name order all differ; key 4 is of mode 5 and must not
        // appear in a mode 2 list.
        addForm({3, 2, QStringLiteral("Вторая"), sql, report});
        addForm({1, 2, QStringLiteral("Третья"), sql, report});
        addForm({2, 2, QStringLiteral("Первая"), sql, report});
        addForm({4, 5, QStringLiteral("Чужая"), sql, report});
    }
};

TEST_F(Catalogue, LaysOutTheTwoToolBarsAndTheGrid)
{
    addThreeForms();
    onCatalogue([](Tfrmsmartprint &c) {
        EXPECT_EQ(c.objectName(), "frmsmartprint");
        EXPECT_EQ(c.windowTitle(), "Печать");
        EXPECT_EQ(c.size(), QSize(561, 273));
        struct Button {
            const char *name, *caption, *hint;
            int image, width;
            bool visible;
        };
        // Each row is name, caption, tooltip, image index, width and visibility: the five buttons
        // of the viewing toolbar are 66 wide, the seven of the editing toolbar 56, and only the
        // designer button is hidden.
        const Button buttons[] = {{"BtnPrint", "Просмотр", "Просмотр", 61, 66, true},
                                  {"ToolButton3", "Печать", "Печать", 194, 66, true},
                                  {"btnBatch", "По очереди", "Печать по очереди", 14, 66, true},
                                  {"ToolButton6", "RTF", "Экспорт RTF", 241, 66, true},
                                  {"ToolButton7", "Excel", "Экспорт EXCEL", 240, 66, true},
                                  {"ToolButton1", "Дизайнер", "Дизайнер", 13, 56, false},
                                  {"BtnAdd", "Новый", "", 1, 56, true},
                                  {"BtnEdit", "Изменить", "", 101, 56, true},
                                  {"BtnDel", "Удалить", "", 94, 56, true},
                                  {"ToolButton2", "Копия", "", 182, 56, true},
                                  {"btnExp", "Экспорт", "", 19, 56, true},
                                  {"btnImp", "Импорт", "", 15, 56, true}};
        for (const Button &b : buttons) {
            // Labels any failure in this loop with the button's name, since all twelve buttons
            // share the same checks.
            SCOPED_TRACE(b.name);
            auto *button = c.findChild<QToolButton *>(QLatin1String(b.name));
            // ASSERT returns from the whole callback, so a missing button also skips the grid
            // checks below.
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), QString::fromUtf8(b.caption));
            EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.hint));
            EXPECT_EQ(button->property("imageIndex").toInt(), b.image);
            EXPECT_FALSE(button->icon().isNull());
            EXPECT_EQ(button->size(), QSize(b.width, 36));
            EXPECT_EQ(button->isVisible(), b.visible);
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            // The caption fits its button.
            if (b.visible) {
                EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), b.width);
            }
        }
        EXPECT_FALSE(c.DBGrid1()->ShowTitles());
        EXPECT_FALSE(c.DBGrid1()->ShowIndicator());
        EXPECT_TRUE(c.DBGrid1()->ReadOnly());
        // The grid shows a single column bound to the catalogue's own dataset, without titles or
        // indicator, and cannot be edited.
        ASSERT_EQ(c.DBGrid1()->Columns().Count(), 1);
        EXPECT_EQ(c.DBGrid1()->DataSet(), c.qsmart);
        EXPECT_EQ(c.findChild<QAction *>("esc")->shortcut(), QKeySequence(Qt::Key_Escape));

        // The screenshot goes to the system temporary directory for a person to look at; whether
        // saving succeeded is not checked.
        const QString shot = QDir::temp().filePath(QStringLiteral("solvarn-smartprint.png"));
        c.grab().save(shot);
    });
    EXPECT_TRUE(startByMode(2));
}

TEST_F(Catalogue, ByModeListsTheModesFormsInTheServersOrderAndKeepsTheValues)
{
    addThreeForms();
    QStringList names;
    int mode = 0, handle = 0;
    // The values are copied out inside the callback and checked only after start_print returns,
    // because by then the catalogue has deleted itself.
    onCatalogue([&](Tfrmsmartprint &c) {
        names = listedNames(c);
        mode = c.rezhim;
        handle = c.sel_handle;
        // The query's lines are joined with single spaces and compared whole, so any change to the
        // query's text or its spacing fails here.
        EXPECT_EQ(c.qsmart->SelectSQL().join(' '), "select bd_smart_print.*  from bd_smart_print  where rezhim=:par");
    });
    // Parameter "15", mode 2, extras "a" to "e", no prefix and handle 77; after the call the
    // globals par and doppar1 to doppar5 must still hold them.
    EXPECT_TRUE(Tfrmsmartprint::start_print(QStringLiteral("15"), 2, 1, QStringLiteral("a"), QStringLiteral("b"),
                                            QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"), QString(),
                                            77));
    // Runs the deferred deletions, after which the global catalogue pointer must be null.
    flushDeletes();
    EXPECT_EQ(frmsmartprint, nullptr) << "the catalogue frees itself";
    EXPECT_EQ(names.size(), 3);
    // Only membership is checked: in this mode the rows come in whatever order the server returns.
    EXPECT_TRUE(names.contains("Первая") && names.contains("Вторая") && names.contains("Третья"));
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(handle, 77);
    EXPECT_EQ(par, "15");
    EXPECT_EQ(QStringList({doppar1, doppar2, doppar3, doppar4, doppar5}), QStringList({"a", "b", "c", "d", "e"}));
}

// Opening by window maps the caller's class to modes and takes the smallest: the dialog's class
// has modes 5 and 3, so mode 3 is used, whose forms "Б" (key 5) and "А" (key 6) must be listed by
// name as А, Б, against key order.
TEST_F(Catalogue, ByWindowTakesTheSmallestModeOfTheCallersClassOrRefusesWithoutOne)
{
    addThreeForms();
    addForm({5, 3, QStringLiteral("Б"), QStringLiteral("select 1 from rdb$database"), QString()});
    addForm({6, 3, QStringLiteral("А"), QStringLiteral("select 1 from rdb$database"), QString()});
    QDialog caller; // class "qdialog": modes 5 and 3
    QStringList names;
    int mode = 0, handle = 0;
    onCatalogue([&](Tfrmsmartprint &c) {
        names = listedNames(c);
        mode = c.rezhim;
        handle = c.sel_handle;
    });
    EXPECT_TRUE(Tfrmsmartprint::start_print(QStringLiteral("1"), &caller, 1, {}, {}, {}, {}, {}, {}));
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(names, QStringList({"А", "Б"})) << "sorted by name";
    // The catalogue keeps the caller's window id, narrowed to 32 bits, as its handle.
    EXPECT_EQ(handle, static_cast<qint32>(caller.winId()));

    QWidget stranger; // class "qwidget": no mode
    // Clears earlier calls so the refusal's single message is the only one counted.
    seam.dialogs.ClearCalls();
    // A plain widget's class has no mode: the catalogue is not created, start_print returns false
    // and one message "Ошибка." is shown.
    EXPECT_FALSE(Tfrmsmartprint::start_print(QStringLiteral("1"), &stranger, 1, {}, {}, {}, {}, {}, {}));
    EXPECT_EQ(frmsmartprint, nullptr);
    ASSERT_EQ(seam.dialogs.Calls().size(), 1u);
    EXPECT_EQ(seam.dialogs.Calls().front().kind, TScriptedDialogs::ckMessage);
    EXPECT_EQ(seam.dialogs.Calls().front().text, "Ошибка.");
}

TEST_F(Catalogue, PreviewIsBlockedByTheCheckQueryWithTheFormsMessageAndOtherwiseShown)
{
    // The check query counts one row only when :print_param is 9, so parameter "9" blocks the
    // preview with "Счёт 9 закрыт" and parameter "4" lets it through.
    addForm({1, 2, QStringLiteral("Проверяемая"),
             QStringLiteral("select 'Счёт ' || :print_param as t from rdb$database"),
             listTemplate(QStringLiteral("[data4print.\"T\"]")),
             QStringLiteral("select count(*) from rdb$database where :print_param = 9"), 1,
             QStringLiteral("Счёт 9 закрыт")});
    // This form's query names a column the table lacks, so preparing its report fails.
    addForm({2, 2, QStringLiteral("Сломанная"), QStringLiteral("select no_such_column from rdb$database"), QString()});
    QStringList previewTexts;
    onCatalogue([&](Tfrmsmartprint &c) {
        ASSERT_TRUE(c.qsmart->Locate(QStringLiteral("field_key"), 1));
        // Blocked: the form's message, no preview (a preview would be left open here).
        par = QStringLiteral("9");
        // Double-clicks the centre of the located record's cell; the double-click goes through the
        // same check as the preview button.
        QTest::mouseDClick(c.DBGrid1()->viewport(), Qt::LeftButton, {},
                           c.DBGrid1()->visualRect(c.DBGrid1()->model()->index(c.qsmart->CurrentRow(), 0)).center());
        EXPECT_EQ(seam.dialogs.Texts(TScriptedDialogs::ckMessage), QStringList({"Счёт 9 закрыт"}));

        // Allowed: the preview shows the prepared report.
        par = QStringLiteral("4");
        // The preview is modal, so its text is read from the catalogue's report while the preview
        // is still open; it must be a window other than the catalogue.
        onModal([&](QWidget &preview) {
            EXPECT_NE(&preview, &c);
            previewTexts = preparedTexts(*c.Report1);
        });
        click(c, "BtnPrint");

        // Any failure: one word, not the error's text.
        seam.dialogs.ClearCalls();
        // With form 2 the failure shows just "Ошибка!" as a message, and no error dialog carries
        // the database's text.
        ASSERT_TRUE(c.qsmart->Locate(QStringLiteral("field_key"), 2));
        click(c, "BtnPrint");
        EXPECT_EQ(seam.dialogs.Texts(TScriptedDialogs::ckMessage), QStringList({"Ошибка!"}));
        EXPECT_TRUE(seam.dialogs.Errors().isEmpty());
    });
    EXPECT_TRUE(startByMode(2));
    EXPECT_EQ(previewTexts, QStringList({"Счёт 4"}));
}

TEST_F(Catalogue, AFormsDialogAsksBeforeThePreviewAndCancellingItShowsNothing)
{
    // The template prints the record's text followed by the edit's text, so a typed year appears
    // in the report, as in "Акт 3 за 2024".
    TReportTemplate t =
        TReportTemplate::fromXml(listTemplate(QStringLiteral("[data4print.\"T\"] за [Edit1.Text]")).toUtf8());
    TDialogPage page;
    page.name = QStringLiteral("Dialog1");
    page.caption = QStringLiteral("Период");
    // Builds one dialog control; caption and button result default to empty and None, which is
    // what the edit gets.
    const auto control = [](TDialogControlKind kind, const char *name, QRect rect, const QString &caption = {},
                            TDialogButtonResult result = TDialogButtonResult::None) {
        TDialogControl c;
        c.kind = kind;
        c.name = QLatin1String(name);
        c.rect = rect;
        c.caption = caption;
        c.result = result;
        return c;
    };
    page.controls = {control(TDialogControlKind::Edit, "Edit1", QRect(10, 10, 150, 22)),
                     control(TDialogControlKind::Button, "btnOk", QRect(80, 150, 75, 25), QStringLiteral("ОК"),
                             TDialogButtonResult::Ok),
                     control(TDialogControlKind::Button, "btnCancel", QRect(160, 150, 75, 25), QStringLiteral("Отмена"),
                             TDialogButtonResult::Cancel)};
    // The template gets one dialog page: an edit and two buttons whose results are OK and Cancel.
    t.dialogs = {page};
    addForm({1, 2, QStringLiteral("Акт за период"),
             QStringLiteral("select 'Акт ' || :print_param as t from rdb$database"), QString::fromUtf8(t.toXml())});

    // Whatever opens over the catalogue: the form's dialog is answered (OK with a year typed
    // the first time, Cancel the second), a preview is counted and closed.
    int dialogsShown = 0;
    int previews = 0;
    QStringList previewTexts;
    // Both the form's dialog and the preview are modal and open inside click(), so the test
    // answers them by polling the active modal window every 10 ms from the event loop that those
    // windows run.
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // Skips ticks where no modal window is up yet or it is not yet visible, so nothing is
        // typed into a window that is not shown.
        if (!modal || !modal->isVisible())
            return;
        if (auto *form = qobject_cast<TReportDialogForm *>(modal)) {
            // True only the first time: the first dialog gets "2024" and OK, which leads to one
            // preview; the second gets Cancel, which must lead to none.
            if (dialogsShown++ == 0) {
                QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("Edit1")), "2024");
                QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
            } else {
                QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
            }
        } else if (modal->inherits("TReportPreview")) {
            ++previews;
            // The catalogue's preview offers the tools button with the others.
            auto *tools = modal->findChild<QToolButton *>(QStringLiteral("btnTools"));
            EXPECT_TRUE(tools && tools->isVisibleTo(modal));
            // The watcher has no reference to the catalogue, so it reads the report through the
            // global pointer.
            previewTexts = preparedTexts(*frmsmartprint->Report1);
            modal->close();
        }
    });
    watcher.start();
    onCatalogue([&](Tfrmsmartprint &c) {
        click(c, "BtnPrint");
        click(c, "BtnPrint");
    });
    // Parameter "3" is what makes the first report read "Акт 3".
    EXPECT_TRUE(startByMode(2, QStringLiteral("3")));
    watcher.stop();
    EXPECT_EQ(dialogsShown, 2);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(previewTexts, QStringList({"Акт 3 за 2024"}));
    // A cancelled dialog is no error: nothing was said.
    EXPECT_TRUE(seam.dialogs.Calls().empty())
        << seam.dialogs.Texts(TScriptedDialogs::ckMessage).join('\n').toStdString();
}

TEST_F(Catalogue, PrintingIsBlockedByTheCheckButTheExportsRunWithoutIt)
{
    // This check query always returns a row, so printing is always blocked; the exports must still
    // write their files.
    addForm({1, 2, QStringLiteral("Счёт"), QStringLiteral("select 'Счёт № ' || :print_param as t from rdb$database"),
             listTemplate(QStringLiteral("[data4print.\"T\"]")), QStringLiteral("select 1 from rdb$database"), 1,
             QStringLiteral("Счёт уже напечатан")});
    const QString xlsx = tempDir.filePath(QStringLiteral("счёт.xlsx"));
    const QString rtf = tempDir.filePath(QStringLiteral("счёт.rtf"));
    // The filters' options windows keep the options as set; no progress window shows.
    TReportExportFilter::SetOptionsAsker([](const QString &, const std::vector<TExportOption> &) { return true; });
    TReportExportFilter::SetProgressWindowsEnabled(false);
    const auto restore = qScopeGuard([] {
        TReportExportFilter::SetOptionsAsker(nullptr);
        TReportExportFilter::SetProgressWindowsEnabled(true);
    });
    onCatalogue([&](Tfrmsmartprint &c) {
        // A print dialog here would be a print that the check let through.
        QObject guard;
        // This runs only if something turns the event loop before the callback ends, as a print
        // dialog would; it is bound to guard, so once guard is destroyed it is dropped without
        // running.
        QTimer::singleShot(0, &guard, [&c] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal != &c) {
                ADD_FAILURE() << "a window opened over the catalogue";
                modal->close();
            }
        });
        click(c, "ToolButton3");
        EXPECT_EQ(seam.dialogs.Texts(TScriptedDialogs::ckMessage), QStringList({"Счёт уже напечатан"}));

        // Files of an earlier export are replaced without a question.
        for (const QString &earlier : {xlsx, rtf}) {
            QFile file(earlier);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("earlier");
        }
        // The two file answers are used in the order asked: Excel's first, then RTF's, matching
        // the order of the clicks below.
        seam.dialogs.AnswerFile(xlsx).AnswerFile(rtf);
        click(c, "ToolButton7");
        click(c, "ToolButton6");
    });
    EXPECT_TRUE(startByMode(2, QStringLiteral("8")));
    // The one message is the blocked print's; the exports added none.
    EXPECT_EQ(seam.dialogs.Texts(TScriptedDialogs::ckMessage).size(), 1);
    EXPECT_TRUE(seam.dialogs.Texts(TScriptedDialogs::ckQuestion).isEmpty())
        << seam.dialogs.Texts(TScriptedDialogs::ckQuestion).join('\n').toStdString();
    EXPECT_TRUE(seam.dialogs.Errors().isEmpty()) << seam.dialogs.Errors().join('\n').toStdString();

    // The workbook's texts, read with Python's own zip and XML readers.
    QProcess python;
    // Reads every XML part under xl/ in the workbook, collects the text of each t element and
    // writes them joined by '|' as UTF-8 bytes, so the output does not depend on the locale.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile, xml.dom.minidom as m\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "names = [n for n in z.namelist() if n.startswith('xl/') and n.endswith('.xml')]\n"
                                 "texts = [t.firstChild.data for n in names"
                                 " for t in m.parseString(z.read(n)).getElementsByTagName('t') if t.firstChild]\n"
                                 "sys.stdout.buffer.write('|'.join(texts).encode('utf-8'))"),
                  xlsx});
    ASSERT_TRUE(python.waitForFinished(30000));
    // On a non-zero exit the failure shows Python's error output.
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(python.readAllStandardOutput()).contains(QStringLiteral("Счёт № 8")));

    // The RTF document, converted to text by LibreOffice.
    QProcess office;
    // The separate user profile under the temporary directory keeps this run away from the profile
    // of any other office instance; the converted text is written next to the RTF file as
    // счёт.txt.
    office.setWorkingDirectory(tempDir.path());
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=file://") + tempDir.filePath(QStringLiteral("office")),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"), tempDir.path(), rtf});
    // The conversion is allowed two minutes; if the text file is missing, the failure shows the
    // office process's error output.
    ASSERT_TRUE(office.waitForFinished(120000));
    QFile text(tempDir.filePath(QStringLiteral("счёт.txt")));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly)) << office.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(text.readAll()).contains(QStringLiteral("Счёт № 8")));
}

// Fixture for batch printing: the form prints :print_param and :print_par1, and its check returns
// a row only for key 30, so key 30 stops a batch.
class Batch : public SmartPrintSuite {
protected:
    void SetUp() override
    {
        addForm({1, 2, QStringLiteral("Накладная"),
                 QStringLiteral("select 'Накладная № ' || :print_param || ' ' || :print_par1 as t from rdb$database"),
                 listTemplate(QStringLiteral("[data4print.\"T\"]")),
                 QStringLiteral("select 1 from rdb$database where :print_param = 30"), 1,
                 QStringLiteral("Накладная 30 не проведена")});
        // The printer writes a PDF file, so the batch's pages can be read back as text with
        // pdfPages.
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(pdfFile);
    }
    // Marks a record for a window handle by inserting the key, as text, into the marks table.
    void mark(int handle, const QString &key)
    {
        observer.exec(QStringLiteral("insert into z_selrecs (frmhandle, fkbd, frmname) values (?, ?, 'frmtest')"),
                      {handle, key});
    }
    // Batch printing of the catalogue opened with the prefix and handle, to the PDF file.
    void printBatch(const QString &prefix, int handle)
    {
        // BatchPrinter sends the batch to the PDF printer; par and the report's ShowDialog are
        // read right after the click to show the batch put both back.
        onCatalogue([this](Tfrmsmartprint &c) {
            c.BatchPrinter = &pdf;
            click(c, "btnBatch");
            afterPar = par;
            afterDialog = c.Report1->PrintOptions.ShowDialog;
        });
        // The parameter "запомнен" is no key, so it can only be seen again if the batch restored
        // it; the first extra "41" is the one that appears on every page.
        EXPECT_TRUE(Tfrmsmartprint::start_print(QStringLiteral("запомнен"), 2, 1, QStringLiteral("41"), {}, {}, {}, {},
                                                prefix, handle));
    }

    // The directory is declared before the file path, so it already exists when the path is built
    // from it.
    QTemporaryDir pdfDir;
    QString pdfFile = pdfDir.filePath(QStringLiteral("batch.pdf"));
    QPrinter pdf{QPrinter::HighResolution};
    QString afterPar;
    bool afterDialog = false;
};

// Of five marks only three are of handle 55 with prefix "N"; each prints as its own page with the
// prefix removed, in the order the marks were stored: 12, 7, 21.
TEST_F(Batch, PrintsEveryMarkOfTheHandleWithThePrefixInMarksOrderAsOneReportEach)
{
    mark(55, QStringLiteral("N12"));
    mark(55, QStringLiteral("N7"));
    mark(55, QStringLiteral("X5")); // another prefix
    mark(55, QStringLiteral("N21"));
    mark(56, QStringLiteral("N99")); // another window's marks

    printBatch(QStringLiteral("N"), 55);

    EXPECT_EQ(pdfPages(pdfFile), QStringList({"Накладная № 12 41", "Накладная № 7 41", "Накладная № 21 41"}));
    EXPECT_EQ(afterPar, "запомнен");
    EXPECT_TRUE(afterDialog);
    EXPECT_TRUE(seam.dialogs.Calls().empty());
}

// Key 12 prints, key 30 fails the check and shows its message, and the batch stops, so key 7 is
// never printed.
TEST_F(Batch, ABlockingCheckEndsTheBatchWithItsMessageAndKeepsWhatWasPrinted)
{
    mark(55, QStringLiteral("12"));
    mark(55, QStringLiteral("30"));
    mark(55, QStringLiteral("7"));

    printBatch(QString(), 55);

    EXPECT_EQ(pdfPages(pdfFile), QStringList({"Накладная № 12 41"}));
    EXPECT_EQ(seam.dialogs.Texts(TScriptedDialogs::ckMessage), QStringList({"Накладная 30 не проведена"}));
    EXPECT_EQ(afterPar, "запомнен");
    EXPECT_TRUE(afterDialog);
}

// A mark whose key is no record key (the marks table holds text) never reaches the form's
// SQL text: the batch ends there with the message, what was printed before it stays.
TEST_F(Batch, AMarkThatIsNoRecordKeyEndsTheBatchBeforeItReachesTheSqlText)
{
    mark(55, QStringLiteral("12"));
    mark(55, QStringLiteral("7) or (1=1"));
    mark(55, QStringLiteral("21"));

    printBatch(QString(), 55);

    EXPECT_EQ(pdfPages(pdfFile), QStringList({"Накладная № 12 41"}));
    ASSERT_EQ(seam.dialogs.Errors().size(), 1u);
    EXPECT_TRUE(seam.dialogs.Errors().front().startsWith(
        QStringLiteral("Значение параметра :print_param печатной формы \"7) or (1=1\" не ключ записи")))
        << seam.dialogs.Errors().front().toStdString();
    EXPECT_EQ(afterPar, "запомнен");
}

// Handle 0 has no marks, as the only mark belongs to handle 3: no PDF file is created and no
// dialog is shown.
TEST_F(Batch, WithoutMarksNothingIsPrinted)
{
    mark(3, QStringLiteral("12")); // the marking component's handles start at 1
    printBatch(QString(), 0);
    EXPECT_FALSE(QFile::exists(pdfFile));
    EXPECT_EQ(afterPar, "запомнен");
    EXPECT_TRUE(seam.dialogs.Calls().empty());
}

class Keeping : public SmartPrintSuite {
protected:
    // Each test of this fixture starts with one form, key 1 of mode 2, with a check query.
    void SetUp() override
    {
        addForm({1, 2, QStringLiteral("Реестр"), QStringLiteral("select 1 as n from rdb$database"),
                 listTemplate(QStringLiteral("[data4print.\"N\"]")), QStringLiteral("select 0 from rdb$database"), 5,
                 QStringLiteral("Нельзя")});
    }
};

TEST_F(Keeping, CopyStoresANewKeyWithEveryOtherColumnAndOpensTheEditorOnIt)
{
    // The copy must take the next generator value, before + 1, as its key, and the catalogue must
    // move to it.
    const qint64 before = generatorValue();
    qint64 editedKey = 0, listedKey = 0;
    QString editedName;
    onCatalogue([&](Tfrmsmartprint &c) {
        onEditor([&](Tfrmeditsmartprint &e) {
            editedKey = e.qsmart->FieldByName(QStringLiteral("field_key")).AsVariant().toLongLong();
            editedName = e.qsmart->FieldByName(QStringLiteral("name")).AsString();
            click(e, "btncancel");
        });
        click(c, "ToolButton2");
        listedKey = currentKey(c);
        EXPECT_EQ(c.qsmart->RecordCount(), 2) << "the copy is listed at once";
    });
    EXPECT_TRUE(startByMode(2));

    EXPECT_EQ(editedKey, before + 1);
    EXPECT_EQ(listedKey, before + 1);
    EXPECT_EQ(editedName, "Реестр");
    // The two stored rows compare equal although their keys differ, so cancelling the editor left
    // the copy as it was made.
    EXPECT_EQ(committedForm(before + 1), committedForm(1)) << "Cancel keeps the copy as it was made";
}

TEST_F(Keeping, DeleteAsksOnceAndRemovesOnlyOnYes)
{
    onCatalogue([&](Tfrmsmartprint &c) {
        // The first delete is answered No and must keep the record; the second is answered Yes and
        // must remove it.
        seam.dialogs.AnswerAsk(mrNo);
        click(c, "BtnDel");
        EXPECT_EQ(c.qsmart->RecordCount(), 1);
        seam.dialogs.AnswerAsk(mrYes);
        click(c, "BtnDel");
        EXPECT_EQ(c.qsmart->RecordCount(), 0);
        // With an empty list the commands do nothing.
        for (const char *button : {"BtnPrint", "ToolButton3", "btnBatch", "ToolButton6", "ToolButton7", "BtnEdit",
                                   "BtnDel", "ToolButton2", "btnExp"})
            click(c, button);
    });
    EXPECT_TRUE(startByMode(2));
    EXPECT_EQ(count(QStringLiteral("bd_smart_print")), 0);
    const auto &calls = seam.dialogs.Calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto &call : calls) {
        EXPECT_EQ(call.kind, TScriptedDialogs::ckQuestion);
        EXPECT_EQ(call.caption, "Удаление");
        EXPECT_EQ(call.text, "Удалить печатную форму?");
        // The question offers Yes first, then No.
        EXPECT_EQ(call.buttons, std::vector<int>({mrYes, mrNo}));
    }
}

TEST_F(Keeping, ExportThenImportGivesAnEqualFormUnderTheCataloguesModeWithItsRightsRow)
{
    observer.exec(QStringLiteral("update bd_smart_print set name = 'Релиз 5.01' where field_key = 1"));
    // The name contains a dot, yet ".vltpf" is still appended: "Релиз 5.01" is written as "Релиз
    // 5.01.vltpf".
    const QString chosen = tempDir.filePath(QStringLiteral("Релиз 5.01"));
    const QString written = chosen + QStringLiteral(".vltpf");
    seam.dialogs.AnswerFile(chosen);
    onCatalogue([&](Tfrmsmartprint &c) { click(c, "btnExp"); });
    EXPECT_TRUE(startByMode(2));
    ASSERT_TRUE(QFile::exists(written));

    qint64 imported = 0;
    seam.dialogs.AnswerFile(written);
    onCatalogue([&](Tfrmsmartprint &c) {
        click(c, "btnImp");
        imported = currentKey(c);
        EXPECT_EQ(c.qsmart->RecordCount(), 1);
    });
    // The import runs in a catalogue of mode 5, so the imported form is stored under mode 5, not
    // the exported mode 2.
    EXPECT_TRUE(startByMode(5));
    ASSERT_GT(imported, 1);
    QVariantList original = committedForm(1);
    QVariantList copy = committedForm(imported);
    EXPECT_EQ(copy.value(2).toInt(), 5);
    // Blanks the mode in both rows so the comparison covers every other stored column.
    original[2] = copy[2] = QVariant();
    EXPECT_EQ(copy, original);
    // The import also stores a rights row that refers to the imported key.
    EXPECT_EQ(observer.row(QStringLiteral("select fk_bd_usersorgrt, typeofrecord, typeofrights from bd_users_rights "
                                          "where fk_rights = ?"),
                           {imported}),
              QVariantList({42, "U", "P"}));
}

TEST_F(Keeping, TheDesignerStoresTheDesignedTemplateAtOnce)
{
    // A template written by hand, compact; the designer writes it back in its own layout.
    const QString compact = QStringLiteral("<report-template version=\"1\"><band kind=\"master-data\" "
                                           "dataset=\"data4print\"><text>[data4print.\"N\"]</text></band>"
                                           "</report-template>");
    observer.exec(QStringLiteral("update bd_smart_print set report = ? where field_key = 1"), {compact});
    bool designed = false;
    onCatalogue([&](Tfrmsmartprint &c) {
        // The designer must open as a modal window other than the catalogue.
        onModal([&](QWidget &designer) { designed = &designer != &c; });
        click(c, "ToolButton1");
    });
    EXPECT_TRUE(startByMode(2));
    EXPECT_TRUE(designed);
    EXPECT_TRUE(seam.dialogs.Calls().empty());
    // The stored template differs in text from the compact one but parses to an equal template, so
    // the designer wrote it back without asking.
    const QString stored = committedForm(1).value(4).toString();
    EXPECT_NE(stored, compact);
    EXPECT_EQ(TReportTemplate::fromXml(stored.toUtf8()), TReportTemplate::fromXml(compact.toUtf8()));
}

TEST_F(Keeping, EscClosesTheCatalogueAndEditedFormsShowOnActivation)
{
    // The editor, when it opens: the form renamed and saved.
    const auto saveAs = [](const QString &name) {
        // Registers the editor's next opening: it renames the form and saves it with OK.
        onEditor([name](Tfrmeditsmartprint &e) {
            e.qsmart->Edit();
            e.qsmart->FieldByName(QStringLiteral("name")).SetAsString(name);
            click(e, "btnok");
        });
    };
    onCatalogue([&](Tfrmsmartprint &c) {
        saveAs(QStringLiteral("Реестр изменён"));
        // Editing passes the current key to the editor, and the catalogue shows the new name as
        // soon as the editor closes.
        click(c, "BtnEdit");
        EXPECT_EQ(edit_smartprint_key, 1);
        EXPECT_EQ(c.qsmart->FieldByName(QStringLiteral("name")).AsString(), "Реестр изменён");

        // A new form is stored under the catalogue's mode, but listed only when the
        // catalogue opens again.
        saveAs(QStringLiteral("Новая"));
        // Adding passes key 0 and the catalogue's mode; the new row is stored, but the open list
        // still holds one record.
        click(c, "BtnAdd");
        EXPECT_EQ(edit_smartprint_key, 0);
        EXPECT_EQ(edit_smartprint_rezhim, 2);
        EXPECT_EQ(c.qsmart->RecordCount(), 1);
        EXPECT_EQ(count(QStringLiteral("bd_smart_print where rezhim = 2")), 2);

        // Escape on the grid hides the catalogue through the "esc" action.
        QTest::keyClick(c.DBGrid1(), Qt::Key_Escape);
        EXPECT_FALSE(c.isVisible());
    });
    EXPECT_TRUE(startByMode(2));
}
