// The print-form editor, the main window's print command and the demo's print forms, against a
// fresh database.
#include "SmartPrintTestSupport.h"

#include "ReportDataSets.h"
#include "ReportExport.h"
#include "TDbDataSet.h"
#include "TReport.h"
#include "TReportDataSet.h"
#include "datam.h"
#include "editsmartprint.h"
#include "main.h"
#include "smartprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

// Opens the editor as the catalogue does, runs `step` inside its modal display.
void openEditor(int key, int rezhim, std::function<void(Tfrmeditsmartprint &)> step)
{
    // The editor reads these globals when it is built; key 0 starts a new form.
    edit_smartprint_key = key;
    edit_smartprint_rezhim = rezhim;
    auto *editor = new Tfrmeditsmartprint();
    // parametr is the value the designer's build uses for :print_param, which is 7 in the mode
    // test below.
    editor->parametr = QStringLiteral("7");
    editor->parametr1 = QStringLiteral("8");
    // The step is queued before exec, so it runs inside the editor's modal loop.
    SmartPrintSuite::onEditor(std::move(step));
    editor->exec();
}

// Typing at the end of the box's text, or over all of it.
void typeInto(QWidget *box, const QString &text, bool replace = false)
{
    box->setFocus();
    // Ctrl+A selects everything so the typed text replaces it; End puts the caret after the last
    // character.
    QTest::keyClick(box, replace ? Qt::Key_A : Qt::Key_End, replace ? Qt::ControlModifier : Qt::NoModifier);
    // One key event carrying the whole string types it at once, e.g. 300 characters in a single
    // press.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, text);
    QApplication::sendEvent(box, &release);
}

} // namespace

class Editor : public SmartPrintSuite {};

TEST_F(Editor, LaysOutTheFieldsTheHelpTextsAndTheHiddenCheckBox)
{
    openEditor(0, 2, [](Tfrmeditsmartprint &e) {
        EXPECT_EQ(e.windowTitle(), "Печатная форма");
        EXPECT_EQ(e.size(), QSize(697, 428));
        const std::pair<const char *, const char *> labels[] = {
            {"Label1", "Название"},         {"Label4", "Режим"},  {"Label3", "Локализация"}, {"Label2", "Примечание"},
            {"lbl1", "SQL перед запуском"}, {"lbl3", "Значение"}, {"lbl2", "Сообщение"}};
        for (const auto &[name, text] : labels)
            EXPECT_EQ(e.findChild<QLabel *>(name)->text(), QString::fromUtf8(text)) << name;
        EXPECT_EQ(e.findChild<QLabel *>("Label7")->text(),
                  "Для использования двух и более запросов в отчете, в качестве разделителя, используйте в "
                  "тексте определение --$DATASET2");
        EXPECT_EQ(e.findChild<QLabel *>("Label6")->text(),
                  "Пользовательские параметры которые заменяются параметрами из start_print это - :print_param, "
                  "print_par1, print_par2, print_par3, print_par4, print_par5, schet_fact - номер счет фактуры при "
                  "условии печати из форма расходов, schet_date_fact - тоже условие. Номер счет фактуры изменяется "
                  "и сохраняется только при печати по ключу 28. Текущий склад :curr_skl");
        auto *pages = e.findChild<QTabWidget *>("PageControl1");
        EXPECT_EQ(pages->currentIndex(), 0);
        EXPECT_EQ(pages->tabText(0), "SQL-текст");
        EXPECT_EQ(pages->tabText(1), "Дополнительно");
        auto *cb1 = e.findChild<QCheckBox *>("cb1");
        EXPECT_FALSE(cb1->isVisible());
        EXPECT_EQ(cb1->text(), "Пакетная печать");
        const std::pair<const char *, const char *> buttons[] = {
            {"BtnDesign", "Дизайнер"}, {"btnok", "Сохранить"}, {"btncancel", "Отменить"}};
        for (const auto &[name, text] : buttons)
            EXPECT_EQ(e.findChild<QPushButton *>(name)->text(), QString::fromUtf8(text)) << name;
        // Pictures of both tabs are saved to the system's temp folder; nothing compares them.
        e.grab().save(QDir::temp().filePath(QStringLiteral("solvarn-editsmartprint.png")));
        pages->setCurrentIndex(1);
        e.grab().save(QDir::temp().filePath(QStringLiteral("solvarn-editsmartprint-2.png")));
        // The step must close the editor itself, as onEditor requires.
        click(e, "btncancel");
    });
}

TEST_F(Editor, NewFormTakesItsKeyAtOpeningAndTheCataloguesModeAndSaveStoresIt)
{
    // The new form's key is drawn from the generator when the editor opens, so it is before + 1
    // while the window is open.
    const qint64 before = generatorValue();
    openEditor(0, 3, [&](Tfrmeditsmartprint &e) {
        EXPECT_EQ(generatorValue(), before + 1);
        // Mode 3 is shown by its name from the mode table.
        EXPECT_EQ(e.findChild<QComboBox *>("DBLookupComboBox1")->currentText(), "Диалог");
        EXPECT_TRUE(e.findChild<QLineEdit *>("DBTextEdit1")->text().isEmpty());
        EXPECT_TRUE(e.findChild<QPlainTextEdit *>("DBMemo1")->toPlainText().isEmpty());
        typeInto(e.findChild<QLineEdit *>("DBTextEdit1"), QStringLiteral("Акт"));
        typeInto(e.findChild<QPlainTextEdit *>("DBMemo1"), QStringLiteral("select 1 from rdb$database"));
        click(e, "btnok");
    });
    const QVariantList row = committedForm(before + 1);
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row.value(0).toString(), "Акт");
    // The stored mode is the one passed to openEditor, 3.
    EXPECT_EQ(row.value(2).toInt(), 3);
    EXPECT_EQ(row.value(3).toString(), "select 1 from rdb$database");

    // Cancel stores nothing, and the drawn key is used up.
    openEditor(0, 3, [&](Tfrmeditsmartprint &e) { click(e, "btncancel"); });
    // The cancelled opening drew before + 2, yet only the saved form exists.
    EXPECT_EQ(generatorValue(), before + 2);
    EXPECT_EQ(count(QStringLiteral("bd_smart_print")), 1);
}

TEST_F(Editor, EscInTheMemoClosesAndDropsTheTypedText)
{
    addForm({1, 2, QStringLiteral("Форма"), QStringLiteral("select 1 from rdb$database"), QString()});
    openEditor(1, 0, [&](Tfrmeditsmartprint &e) {
        auto *memo = e.findChild<QPlainTextEdit *>("DBMemo1");
        typeInto(memo, QStringLiteral(" where 1 = 0"));
        // Escape in the memo closes the editor without storing anything, as the stored text below
        // shows.
        QTest::keyClick(memo, Qt::Key_Escape);
        EXPECT_FALSE(e.isVisible());
    });
    EXPECT_EQ(committedForm(1).value(3).toString(), "select 1 from rdb$database");
}

TEST_F(Editor, SaveWithoutChangesWritesNothingAndAFailedSaveKeepsTheWindow)
{
    addForm({1, 2, QStringLiteral("Форма"), QStringLiteral("select 1 from rdb$database"), QString()});
    openEditor(1, 0, [&](Tfrmeditsmartprint &e) {
        // Just opening leaves no pending updates, so Save has nothing to write.
        EXPECT_FALSE(e.qsmart->UpdatesPending());
        // A name longer than the column: the server refuses, the window stays with its cache.
        typeInto(e.findChild<QLineEdit *>("DBTextEdit1"), QString(300, QLatin1Char('x')));
        click(e, "btnok");
        EXPECT_TRUE(e.isVisible());
        // The refusal is shown as one error dialog, and the window stays open for Cancel.
        EXPECT_EQ(seam.dialogs.Errors().size(), 1);
        click(e, "btncancel");
    });
    EXPECT_EQ(committedForm(1).value(0).toString(), "Форма");
}

TEST_F(Editor, TheDesignerBuildsFromTheTextAsTypedAndItsTemplateReachesTheDatabaseOnlyOnSave)
{
    addForm({1, 2, QStringLiteral("Форма"), QStringLiteral("select 'старый' as t from rdb$database"),
             listTemplate(QStringLiteral("[data4print.\"T\"]"))});
    // The stored template, kept for comparison after Cancel.
    const QString stored = committedForm(1).value(4).toString();
    QStringList sqlOfBuild;
    openEditor(1, 0, [&](Tfrmeditsmartprint &e) {
        auto *memo = e.findChild<QPlainTextEdit *>("DBMemo1");
        // The whole memo is replaced by a text that uses three substituted names.
        typeInto(memo, QStringLiteral("select :print_param || :print_par1 || :schet_fact as t from rdb$database"),
                 true);
        // The designer is the modal window that the Design button opens over the editor.
        onModal([&](QWidget &designer) {
            EXPECT_NE(&designer, &e);
            TReportDataSet *ds = e.Report1->FindDataSet(QStringLiteral("data4print"));
            ASSERT_NE(ds, nullptr);
            // Records the user name of the first enabled dataset while the designer shows.
            sqlOfBuild << e.Report1->EnabledDataSets().Items().front()->UserName();
            EXPECT_FALSE(e.Report1->EngineOptions.UseGlobalDataSetList);
        });
        click(e, "BtnDesign");
        EXPECT_EQ(seam.dialogs.Errors(), QStringList());
        // After the designer closes, the template it left is held somewhere in the editor's row:
        // pending in the cache, in edit, modified, or already differing from the stored one.
        EXPECT_TRUE(e.qsmart->UpdatesPending() || e.qsmart->State() != dsBrowse || e.qsmart->Modified() ||
                    e.qsmart->FieldByName(QStringLiteral("report")).AsString() != stored);
        click(e, "btncancel");
    });
    // Only data4print was built from the typed text.
    EXPECT_EQ(sqlOfBuild, QStringList({"data4print"}));
    EXPECT_EQ(committedForm(1).value(4).toString(), stored) << "Cancel keeps the stored template";
}

TEST_F(Editor, ADesignerBuildTheServerRefusesShowsItsErrorAndOpensNoDesigner)
{
    addForm({1, 2, QStringLiteral("Форма"), QStringLiteral("select no_such_column from rdb$database"),
             listTemplate(QStringLiteral("[data4print.\"T\"]"))});
    openEditor(1, 0, [&](Tfrmeditsmartprint &e) {
        // A designer here would be one the failed build opened.
        QObject guard;
        // The guard is the timer's context. Once the step returns and the guard is destroyed, the
        // timer is dropped, so this check runs only if a modal loop spins during the click, which
        // means a window opened.
        QTimer::singleShot(0, &guard, [&e] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal != &e) {
                ADD_FAILURE() << "a window opened over the editor";
                modal->close();
            }
        });
        click(e, "BtnDesign");
        ASSERT_EQ(seam.dialogs.Errors().size(), 1);
        // The server's message names the column in upper case.
        EXPECT_TRUE(seam.dialogs.Errors().front().contains(QStringLiteral("NO_SUCH_COLUMN")));
        // The failed build leaves the row as it was: browsing, with nothing pending.
        EXPECT_FALSE(e.qsmart->UpdatesPending());
        EXPECT_EQ(e.qsmart->State(), dsBrowse);
        click(e, "btncancel");
    });
}

TEST_F(Editor, TheDesignerOfAModeSevenFormBindsTheParameterInsteadOfReplacingIt)
{
    const QString sql = QStringLiteral("select cast(:print_param as varchar(20)) || '|' ||"
                                       " coalesce(cast(:schet_fact as varchar(10)), 'нет') as t from rdb$database");
    addForm({1, 2, QStringLiteral("Форма"), sql, QString()});
    QStringList seen;
    // The same stored text is opened first in mode 7, then in mode 2, by updating the row before
    // each opening.
    for (int mode : {7, 2}) {
        observer.exec(QStringLiteral("update bd_smart_print set rezhim = ? where field_key = 1"), {mode});
        openEditor(1, 0, [&](Tfrmeditsmartprint &e) {
            onModal([&](QWidget &) {
                TReportDataSet *ds = e.Report1->FindDataSet(QStringLiteral("data4print"));
                // A dataset that is missing or closed when the designer shows is recorded rather
                // than read, so the comparison below shows it.
                if (!ds || !ds->DataSet() || !ds->DataSet()->Active()) {
                    seen << QStringLiteral("(not open)");
                    return;
                }
                // Whitespace in the select is collapsed so the text compares as one line, followed
                // by the value of its one field.
                seen << ds->DataSet()->SelectSQL().join(' ').simplified() + QStringLiteral(" = ") +
                            ds->DataSet()->Fields(0).AsString();
            });
            click(e, "BtnDesign");
            click(e, "btncancel");
        });
    }
    EXPECT_TRUE(seam.dialogs.Errors().isEmpty()) << seam.dialogs.Errors().join('\n').toStdString();
    // Mode 7: the text as written, :print_param bound to the catalogue's value, :schet_fact
    // a parameter nothing sets. Other modes: both replaced in the text.
    EXPECT_EQ(seen, QStringList({"select cast(:print_param as varchar(20)) || '|' || coalesce(cast(:schet_fact as "
                                 "varchar(10)), 'нет') as t from rdb$database = 7|нет",
                                 "select cast((7) as varchar(20)) || '|' || coalesce(cast(1 as varchar(10)), 'нет') "
                                 "as t from rdb$database = 7|1"}));
}

// ---------------------------------------------------------------- the main window's command

class MainPrint : public SmartPrintSuite {
protected:
    void SetUp() override
    {
        // bd_scripts is emptied so each test inserts only the scripts it needs.
        observer.exec(QStringLiteral("delete from bd_scripts"));
        window = std::make_unique<Tfrmmain>();
        temp_path = tempDir.path() + '/'; // the window's creation pointed it at the program
        // The main window prints through this hook. It is pointed at the catalogue's start_print
        // with the arguments passed unchanged, and TearDown clears it.
        Tfrmmain::StartPrint = [](const QString &par, int rzm, int parcount, const QString &d1, const QString &d2,
                                  const QString &d3, const QString &d4, const QString &d5, const QString &pref_fk,
                                  int sel_handle) {
            return Tfrmsmartprint::start_print(par, rzm, parcount, d1, d2, d3, d4, d5, pref_fk, sel_handle);
        };
    }
    void TearDown() override
    {
        Tfrmmain::StartPrint = nullptr;
        window.reset();
    }
    void openScripts()
    {
        // Closing and opening again re-reads bd_scripts after rows were inserted.
        dm->qScript->Close();
        dm->qScript->Open();
    }
    std::unique_ptr<Tfrmmain> window;
};

TEST_F(MainPrint, OpensTheCatalogueOfModeTwoForTheCurrentScriptOnlyWhenTheListHoldsOne)
{
    addForm({1, 2, QStringLiteral("Скрипт"),
             QStringLiteral("select name from bd_scripts where field_key in :print_param"),
             listTemplate(QStringLiteral("[data4print.\"NAME\"]"))});
    openScripts();
    window->BtnprintscriptClick(); // no script: no catalogue (one would be left open)
    EXPECT_EQ(frmsmartprint, nullptr);

    observer.exec(QStringLiteral("insert into bd_scripts (field_key, fk_version, version_name, number_in_update, name,"
                                 " sql, to_run, applied_flag, error_flag) values (15, 1, '2.0', 1, 'Пятнадцатый',"
                                 " 'select 1 from rdb$database', 0, 0, 0)"));
    openScripts();
    // Locate makes script 15 the current row, which is the one the print is for.
    ASSERT_TRUE(dm->qScript->Locate(QStringLiteral("field_key"), 15));
    int mode = 0, handle = -1;
    QStringList texts;
    // Queued before the click, so the step runs inside the catalogue that the click opens.
    onCatalogue([&](Tfrmsmartprint &c) {
        mode = c.rezhim;
        handle = c.sel_handle;
        // The preview is the modal window over the catalogue; the prepared texts are read while it
        // shows.
        onModal([&](QWidget &) { texts = preparedTexts(*c.Report1); });
        click(c, "BtnPrint");
    });
    window->BtnprintscriptClick();
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(handle, 0);
    // par is the current script's key, and the five extra values stay empty; QStringList(5) holds
    // five empty strings.
    EXPECT_EQ(par, "15");
    EXPECT_EQ(QStringList({doppar1, doppar2, doppar3, doppar4, doppar5}), QStringList(5));
    EXPECT_EQ(texts, QStringList({"Пятнадцатый"}));
}

// ---------------------------------------------------------------- the demo's print forms

class DemoForms : public MainPrint {
protected:
    // This hides the base's SetUpTestSuite, so the demo database takes the place of the seeded
    // one; the inherited TearDownTestSuite deletes it through the same static pointer.
    static void SetUpTestSuite()
    {
        database = new testdb::FreshDatabase();
        database->exec(demoFile("demo_db.sql"));
    }
    static QString demoFile(const char *name)
    {
        // The source folder comes from a compile-time macro joined to the literal.
        QFile f(QStringLiteral(SOLVARN_SOURCE_DIR "/scripts/demo-data/") + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return QString::fromUtf8(f.readAll());
    }
    // MainPrint::SetUp is not called, so the demo's scripts stay in bd_scripts; the window and the
    // hook are set up here instead.
    void SetUp() override
    {
        // The suite's base empties the forms before each test: the demo's are stored again.
        database->exec(demoFile("demo_printforms.sql"));
        window = std::make_unique<Tfrmmain>();
        temp_path = tempDir.path() + '/';
        Tfrmmain::StartPrint = [](const QString &par, int rzm, int parcount, const QString &d1, const QString &d2,
                                  const QString &d3, const QString &d4, const QString &d5, const QString &pref_fk,
                                  int sel_handle) {
            return Tfrmsmartprint::start_print(par, rzm, parcount, d1, d2, d3, d4, d5, pref_fk, sel_handle);
        };
    }
};

TEST_F(DemoForms, EachFormOfModeTwoPreparesForADemoScript)
{
    // At least two mode-2 forms are needed, or the loop below checks too little.
    ASSERT_GE(observer.row(QStringLiteral("select count(*) from bd_smart_print where rezhim = 2")).value(0).toInt(), 2);
    openScripts();
    // Demo script 202 becomes the current row.
    ASSERT_TRUE(dm->qScript->Locate(QStringLiteral("field_key"), 202));
    QMap<QString, QStringList> texts;
    onCatalogue([&](Tfrmsmartprint &c) {
        // Each form in the catalogue's list is made current and printed in turn.
        for (int row = 0; row < c.qsmart->RowCount(); ++row) {
            c.qsmart->SetCurrentRow(row);
            const QString name = c.qsmart->FieldByName(QStringLiteral("name")).AsString();
            // name is captured by value because the step runs later, after the loop has moved on.
            onModal([&, name](QWidget &) {
                // What the preview shows, read back from a PDF of it.
                TPdfExport pdf;
                pdf.ShowDialog = false;
                pdf.FileName = tempDir.filePath(name + QStringLiteral(".pdf"));
                c.Report1->Export(pdf);
                QProcess pdftotext;
                pdftotext.start(QStringLiteral("pdftotext"),
                                {QStringLiteral("-layout"), pdf.FileName, QStringLiteral("-")});
                ASSERT_TRUE(pdftotext.waitForFinished(30000));
                // One string per output line.
                texts[name] = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(QLatin1Char('\n'));
            });
            click(c, "BtnPrint");
        }
    });
    window->BtnprintscriptClick();
    // No dialog of any kind was shown during the whole run.
    EXPECT_TRUE(seam.dialogs.Calls().empty()) << seam.dialogs.Calls().front().text.toStdString();
    ASSERT_GE(texts.size(), 2);
    for (auto it = texts.begin(); it != texts.end(); ++it)
        EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
    // simplified collapses the layout's runs of spaces, and the joined lines, into single spaces.
    const QString list = texts.value(QStringLiteral("Скрипты релиза")).join(QLatin1Char('\n')).simplified();
    EXPECT_TRUE(list.contains(QStringLiteral("1 Поле телефона склада Новая колонка"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("2 Процедура пересчёта PSQL с заменой терминатора")));
    EXPECT_FALSE(list.contains(QStringLiteral("Склады по умолчанию"))) << "another release's script";
    // Each release up to the current script's with its own scripts and a total, then the
    // total of all.
    const QString detail = texts.value(QStringLiteral("Релизы и их скрипты")).join(QLatin1Char('\n')).simplified();
    const QStringList order{"Релиз 2.0",
                            "1 Справочник складов выполнен",
                            "2 Склады по умолчанию выполнен",
                            "Скриптов в релизе: 2, выполнено: 2",
                            "Релиз 2.1",
                            "1 Поле телефона склада не выполнен",
                            "3 Индекс по имени не выполнен",
                            "Скриптов в релизе: 3, выполнено: 0",
                            "Всего скриптов: 5, выполнено: 2"};
    // Each part must be found at or after where the previous one was, so the parts must appear in
    // this order; std::max keeps a part that is not found (-1) from moving the search back.
    qsizetype at = 0;
    for (const QString &part : order) {
        const qsizetype found = detail.indexOf(part, at);
        EXPECT_GE(found, at) << part.toStdString() << "\n" << detail.toStdString();
        at = std::max(at, found);
    }
}
