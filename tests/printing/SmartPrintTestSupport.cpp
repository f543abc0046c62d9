/*
 * Backs SmartPrintSuite with one fresh database per suite, seeded with four print modes and a user
 * row. Before each test it empties the form, mark and rights tables, resets the editor globals and
 * points temp_path at the test's own folder; the destructor restores temp_path. The form helpers
 * insert rows through the observer's connection and read back committed rows, counts and the key
 * generator. The window helpers queue their step on a zero-delay timer before the caller enters a
 * modal exec, so the step runs inside that window's event loop; the catalogue and modal helpers
 * close the window if the step left it open, and the editor helper records a failure before
 * closing it.
 */
#include "SmartPrintTestSupport.h"

#include "ReportTemplate.h"
#include "TReport.h"
#include "datam.h"
#include "editsmartprint.h"
#include "smartprint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

testdb::FreshDatabase *SmartPrintSuite::database = nullptr;

void SmartPrintSuite::SetUpTestSuite()
{
    // Built once per suite and shared by its tests through the static pointer. Setting the
    // generator to 100 keeps drawn keys, from 101 on, clear of the small keys the tests insert.
    database = new testdb::FreshDatabase();
    database->exec(QStringLiteral(
        "insert into bd_smartprint_rezhim (rezhim, rezhim_name, formclass_name) values (2, 'Скрипты', 'tfrmmain');"
        "insert into bd_smartprint_rezhim (rezhim, rezhim_name, formclass_name) values (5, 'Диалог', 'qdialog');"
        "insert into bd_smartprint_rezhim (rezhim, rezhim_name, formclass_name) values (3, 'Диалог', 'qdialog');"
        "insert into bd_smartprint_rezhim (rezhim, rezhim_name, formclass_name) values (7, 'Счета', 'tfrmschet');"
        "insert into bd_users (field_key, login, name) values (42, 'sysdba', 'Админ');"
        "set generator gen_bd_smart_print_id to 100;"));
}

void SmartPrintSuite::TearDownTestSuite()
{
    delete database;
    database = nullptr;
}

SmartPrintSuite::SmartPrintSuite()
{
    // Failures the dialogs seam reports become non-fatal test failures carrying its reason.
    seam.dialogs.SetFailureHandler([](const QString &why) { ADD_FAILURE() << why.toStdString(); });
    observer.exec(QStringLiteral("delete from bd_smart_print"));
    observer.exec(QStringLiteral("delete from z_selrecs"));
    observer.exec(QStringLiteral("delete from bd_users_rights"));
    // temp_path is a global; the destructor puts its previous value back.
    previousTempPath = temp_path;
    temp_path = tempDir.path() + '/';
    // Key 0 makes the editor start a new form, which openEditor(0, …) in the editor tests relies
    // on.
    edit_smartprint_key = 0;
    edit_smartprint_rezhim = 0;
}

SmartPrintSuite::~SmartPrintSuite()
{
    // Runs before the members are destroyed, so windows freed with deleteLater go while dm is
    // still connected.
    flushDeletes();
    temp_path = previousTempPath;
}

void SmartPrintSuite::addForm(const Form &f)
{
    // The columns the tests do not vary are fixed: the comment is "Примечание <key>", localize is
    // "ru" and batch_print_flag is "1".
    observer.exec(QStringLiteral("insert into bd_smart_print (field_key, name, comment, rezhim, \"SQL\", report, "
                                 "localize, sql_check, check_value_where_error, error_msg, batch_print_flag) "
                                 "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {f.key, f.name, QStringLiteral("Примечание %1").arg(f.key), f.rezhim, f.sql, f.report,
                   QStringLiteral("ru"), f.sqlCheck, f.checkValue, f.errorMsg, QStringLiteral("1")});
}

QVariantList SmartPrintSuite::committedForm(qint64 key)
{
    // The columns come in the select's order, so value(0) is the name and value(4) the report; a
    // missing row gives an empty list.
    return observer.row(QStringLiteral("select name, comment, rezhim, \"SQL\", report, localize, sql_check, "
                                       "check_value_where_error, error_msg, batch_print_flag "
                                       "from bd_smart_print where field_key = ?"),
                        {key});
}

qint64 SmartPrintSuite::count(const QString &table)
{
    return observer.row(QStringLiteral("select count(*) from ") + table).value(0).toLongLong();
}

qint64 SmartPrintSuite::generatorValue()
{
    // gen_id with a step of 0 reads the generator without drawing a key.
    return observer.row(QStringLiteral("select gen_id(gen_bd_smart_print_id, 0) from rdb$database"))
        .value(0)
        .toLongLong();
}

QStringList SmartPrintSuite::preparedTexts(const TReport &report)
{
    QStringList texts;
    for (const TPreparedPage &page : report.PreparedReport().pages)
        for (const TPreparedObject &object : page.objects)
            texts << object.text;
    return texts;
}

QString SmartPrintSuite::listTemplate(const QString &text)
{
    TReportTemplate t;
    TReportBand band;
    band.kind = TBandKind::MasterData;
    band.dataSet = QStringLiteral("data4print");
    band.objects.push_back(reportText(QRectF(0, 0, 150, 8), text));
    t.bands.push_back(band);
    return QString::fromUtf8(t.toXml());
}

void SmartPrintSuite::onCatalogue(std::function<void(Tfrmsmartprint &)> step)
{
    // The timer fires once an event loop runs, which is the exec the caller enters next;
    // frmsmartprint is therefore read at that moment, not when the step is queued.
    QTimer::singleShot(0, [step] {
        // The QPointer notices if the step deletes the window, so the close below is skipped.
        QPointer<Tfrmsmartprint> catalogue = frmsmartprint;
        if (!catalogue) {
            ADD_FAILURE() << "the catalogue is not open";
            return;
        }
        EXPECT_TRUE(catalogue->isVisible());
        EXPECT_TRUE(catalogue->isModal());
        step(*catalogue);
        if (catalogue && catalogue->isVisible())
            catalogue->close();
    });
}

void SmartPrintSuite::onEditor(std::function<void(Tfrmeditsmartprint &)> step)
{
    QTimer::singleShot(0, [step] {
        QPointer<Tfrmeditsmartprint> editor = frmeditsmartprint;
        if (!editor) {
            ADD_FAILURE() << "the print-form editor is not open";
            return;
        }
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(editor->isModal());
        step(*editor);
        // For the editor, unlike the catalogue, a window still open is a failure; it is closed
        // anyway so that exec returns.
        if (editor && editor->isVisible()) {
            ADD_FAILURE() << "the print-form editor was left open";
            editor->close();
        }
    });
}

void SmartPrintSuite::onModal(std::function<void(QWidget &)> step)
{
    QTimer::singleShot(0, [step] {
        // This is whatever modal widget is on top when the timer fires, normally the one just
        // opened over the caller's window.
        QPointer<QWidget> window = QApplication::activeModalWidget();
        if (!window) {
            ADD_FAILURE() << "no modal window is open";
            return;
        }
        step(*window);
        if (window && window->isVisible())
            window->close();
    });
}

void SmartPrintSuite::click(QWidget &window, const char *button)
{
    // A missing button fails the test, but the assertion returns from click only.
    auto *b = window.findChild<QAbstractButton *>(QLatin1String(button));
    ASSERT_NE(b, nullptr) << button;
    // Hidden buttons (the designer's) are pressed as their command would be.
    if (b->isVisible())
        QTest::mouseClick(b, Qt::LeftButton);
    else
        b->click();
}

void SmartPrintSuite::flushDeletes()
{
    // Deferred deletes are normally done by the event loop; sending them here frees the windows
    // between steps.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList pdftotextPages(const QString &file)
{
    QProcess pdftotext;
    // The "-" argument sends the text to standard output, and -layout keeps the page's columns in
    // place.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    EXPECT_TRUE(pdftotext.waitForFinished(30000));
    EXPECT_EQ(pdftotext.exitCode(), 0) << pdftotext.readAllStandardError().toStdString();
    // pdftotext ends each page with a form feed, so the split leaves an empty last piece, which is
    // dropped.
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}
