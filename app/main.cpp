/*
 * Main window of the program and the view that the update import reports to. The constructor wires
 * the in-memory file dataset and the icons. Binding to the data module is held back until the
 * module exists, and bindToDataModule runs only once. The first non-spontaneous show queues the
 * login (FormShow), and window activations count only after it ends; from then on each activation
 * opens or re-reads the scripts list through FormActivate. Closing the window stores the pending
 * run mark and the column visibility, then ends the program. The file page and the news page are
 * built only on first use.
 */
#include "main.h"
#include "ui_main.h"
#include "ui_main_filepage.h"
#include "ui_main_newspage.h"

#include "Colors.h"
#include "MainImages.h"
#include "PASSWORD.h"
#include "RunLoop.h"
#include "ScriptsList.h"
#include "TDbDataSet.h"
#include "datam.h"
#include "grid_addons.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <QThread>

// Set by CreateForms and cleared by FreeForms.
Tfrmmain *frmmain = nullptr;

namespace {

// app_path is filled in by FormCreate with a trailing '/', so this path sits next to the
// executable.
QString gridsIni()
{
    return app_path + QStringLiteral("grids.ini");
}

// The buttons' pictures from the image list, by the index their layout gives them.
void setButtonImages(const QWidget &form)
{
    const TImageList &img16 = TImageList::Standard16();
    for (QAbstractButton *button : form.findChildren<QAbstractButton *>()) {
        // Buttons without an "imageIndex" property keep whatever icon they already have.
        const QVariant index = button->property("imageIndex");
        if (index.isValid())
            button->setIcon(img16.Icon(index.toInt()));
    }
}

} // namespace

Tfrmmain::Tfrmmain(QWidget *parent)
    : QMainWindow(parent), TerminateApp([] { QCoreApplication::exit(0); }), ui(std::make_unique<Ui::Tfrmmain>())
{
    ui->setupUi(this);
    sourceSQLite = new TDbDataSet(this);
    // Both a cursor move and a full reload refresh the SQL memo of the file page.
    connect(sourceSQLite, &TDbDataSet::currentRowChanged, this, &Tfrmmain::fileScriptChanged);
    connect(sourceSQLite, &TDbDataSet::dataReset, this, &Tfrmmain::fileScriptChanged);
    // Key presses in the search edit are routed through eventFilter, so Enter can start the
    // search.
    ui->escript_find->installEventFilter(this);

    setButtonImages(*this);
    ui->Btnfind->setIcon(
        QIcon::fromTheme(QStringLiteral("edit-find"), style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    ui->gridScripts->SetImageList(QStringLiteral("ILstatusTASK"), &StatusTaskImages());
    ui->gridScripts->SetImageList(QStringLiteral("ilApplied"), &AppliedImages());
    ui->gridScripts->SetImageList(QStringLiteral("ilError"), &ErrorImages());

    // FormCreate sets app_path. dm is created after this window in CreateForms, so binding usually
    // waits until the first show.
    FormCreate();
    if (dm)
        bindToDataModule();
}

Tfrmmain::~Tfrmmain() = default;

Ui::TfrmmainFilePage &Tfrmmain::filePage() const
{
    if (filePage_)
        return *filePage_;
    // The page is built inside a const getter through the mutable member, so read-only callers
    // such as Status2 can also trigger the build.
    filePage_ = std::make_unique<Ui::TfrmmainFilePage>();
    filePage_->setupUi(ui->pageSQLite);
    filePage_->gridSQLite->SetDataSet(sourceSQLite);
    // Of the splitter's extra space, the upper pane gets 3 parts and the lower pane 2.
    filePage_->splitterSQLite->setStretchFactor(0, 3);
    filePage_->splitterSQLite->setStretchFactor(1, 2);
    builtPageShown(ui->pageSQLite);
    return *filePage_;
}

Ui::TfrmmainNewsPage &Tfrmmain::newsPage() const
{
    if (newsPage_)
        return *newsPage_;
    newsPage_ = std::make_unique<Ui::TfrmmainNewsPage>();
    newsPage_->setupUi(ui->pageNewsTipsBD);
    newsPage_->splitterNews->setStretchFactor(0, 3);
    newsPage_->splitterNews->setStretchFactor(1, 2);
    setButtonImages(*ui->pageNewsTipsBD);
    // connect needs a non-const receiver, and this getter is const.
    auto *self = const_cast<Tfrmmain *>(this);
    connect(newsPage_->btnDelNews, &QPushButton::clicked, self, &Tfrmmain::btnDelNewsClick);
    connect(newsPage_->btnDelTips, &QPushButton::clicked, self, &Tfrmmain::btnDelTipsClick);
    connect(newsPage_->DBGrid1, &TDataGrid::OnGetCellParams, self, &Tfrmmain::DBGrid1GetCellParams);
    // When the window is not yet bound, bindToDataModule attaches these datasets later, because it
    // checks newsPage_.
    if (bound_) {
        newsPage_->DBGrid1->SetDataSet(dm->dsNews);
        newsPage_->gridNews->SetDataSet(dm->dsTips);
    }
    builtPageShown(ui->pageNewsTipsBD);
    return *newsPage_;
}

void Tfrmmain::builtPageShown(QWidget *page) const
{
    // A page already showing shows what was just built on it at once (a layout would show it
    // only from the event loop).
    if (!page->isVisible())
        return;
    // Only direct children are shown, and top-level windows among them are skipped.
    for (QWidget *child : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            child->show();
}

void Tfrmmain::FormCreate()
{
    // With an available area centred at (960,520) and an 800×600 window, the window's top-left
    // corner goes to (560,220).
    if (const QScreen *desktop = QGuiApplication::primaryScreen())
        move(desktop->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    ui->PageControl1->setCurrentIndex(0);
    // The file page's tab stays hidden until ShowFilePage reveals it.
    ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(ui->pageSQLite), false);
    temp_path = QCoreApplication::applicationDirPath() + '/';
    app_path = QCoreApplication::applicationDirPath() + '/';
}

void Tfrmmain::bindToDataModule()
{
    // Binding happens only once, and only once the data module exists; every caller can therefore
    // call this freely.
    if (bound_ || !dm)
        return;
    bound_ = true;
    ui->gridScripts->SetDataSet(dm->dsscript);
    if (newsPage_) {
        newsPage_->DBGrid1->SetDataSet(dm->dsNews);
        newsPage_->gridNews->SetDataSet(dm->dsTips);
    }
    WireRunner(qExec);
    // The runner's callbacks forward to the member handlers, which pass them on to the free
    // functions.
    qExec.OnExecuteError = [this](QObject *Sender, int StatementNo, int Line, const QStringList &Statement, int SQLCode,
                                  const QString &Msg, bool &doRollBack, bool &Stop) {
        qExecExecuteError(Sender, StatementNo, Line, Statement, SQLCode, Msg, doRollBack, Stop);
    };
    qExec.AfterStatementExecute = [this](QObject *Sender, int Line, int StatementNo, TStatementDesc &Desc,
                                         const QStringList *Statement) {
        qExecAfterStatementExecute(Sender, Line, StatementNo, Desc, Statement);
    };
}

// ---------------------------------------------------------------- showing, activation, closing

void Tfrmmain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Repeated shows and shows from the window system (such as restoring a minimized window)
    // neither bind again nor open the login again.
    if (shown_ || event->spontaneous())
        return;
    shown_ = true;
    bindToDataModule();
    // Queued so that the login runs inside the program's event loop: its Cancel must be able
    // to end that loop.
    QMetaObject::invokeMethod(this, &Tfrmmain::FormShow, Qt::QueuedConnection);
}

void Tfrmmain::FormShow()
{
    if (!PasswordDlg) {
        loggedIn_ = true;
        return;
    }
    PasswordDlg->exec();
    // loggedIn_ becomes true however the dialog ended.
    loggedIn_ = true;
    // The window is active again once the dialog has gone; without a window manager no
    // activation event may come, so the first activation is not left to one.
    if (dm && dm->db->Connected() && !(dm->qScript->Active()))
        FormActivate();
}

bool Tfrmmain::event(QEvent *event)
{
    // The base class handles the event first, and its result is returned unchanged.
    const bool result = QMainWindow::event(event);
    // The window is shown before it is activated, and its showing opens the login: an
    // activation the window system reports before the login has ended is not one yet (its
    // pause for a connection would hold the login back).
    if (event->type() == QEvent::WindowActivate && (loggedIn_ || !shown_))
        FormActivate();
    return result;
}

void Tfrmmain::FormActivate()
{
    if (!dm)
        return;
    // The connection gets one more chance after 200 ms; if it is still missing, the activation
    // does nothing.
    if (!dm->db->Connected()) {
        QThread::msleep(200);
        QCoreApplication::processEvents();
        if (!dm->db->Connected())
            return;
    }
    bindToDataModule();
    TDbDataSet &qScript = *dm->qScript;
    QString interrupted;
    // A closed list means this is the first activation that reached the data, so the list is
    // opened and the column visibility restored. Later activations only re-read the list.
    if (!qScript.Active()) {
        // A run the program's last start left unfinished is recorded before the list shows.
        interrupted = RecordInterruptedRun();
        ActivateFilter_script();
        LoadGridColumnsVisible(*ui->gridScripts, gridsIni());
    } else {
        ReReadKeepingKey(qScript);
    }
    // With no key field given, the cursor goes back to the same row number after sorting.
    SortDataSetByGrid(ui->gridScripts, &qScript, QString());
    // The warning appears only after the list is open and sorted.
    if (!interrupted.isEmpty())
        TDialogs::Current().ShowMessage(mtWarning, QString(), interrupted);
}

void Tfrmmain::closeEvent(QCloseEvent *event)
{
    FormClose();
    QMainWindow::closeEvent(event);
    // The program ends only if the close was accepted.
    if (event->isAccepted() && TerminateApp)
        TerminateApp();
}

void Tfrmmain::FormClose()
{
    // A run mark still being edited is stored before the program ends; neither it nor a
    // settings file that cannot be written may keep the program from ending.
    try {
        // The two steps have separate try blocks, so a failing post does not skip saving the
        // column visibility.
        if (dm && dm->qScript->Active())
            PostPendingEdit(*dm->qScript);
    } catch (const std::exception &) {
        HandleException();
    }
    try {
        SaveGridColumnsVisible(*ui->gridScripts, gridsIni());
    } catch (const std::exception &) {
        HandleException();
    }
}

void Tfrmmain::NquitClick()
{
    close();
}

void Tfrmmain::BtnAddworkClick()
{
    if (AddWork)
        AddWork(this);
}

void Tfrmmain::BtnEditworkClick()
{
    if (EditWork)
        EditWork(this);
}

void Tfrmmain::BtnCopyworkClick()
{
    if (CopyWork)
        CopyWork(this);
}

void Tfrmmain::NsotrudClick()
{
    if (OpenPersonsList)
        OpenPersonsList(this);
}

void Tfrmmain::BtnprintscriptClick()
{
    if (!StartPrint || !dm || !dm->qScript->Active() || dm->qScript->IsEmpty())
        return;
    const QString key = dm->qScript->FieldByName(QStringLiteral("field_key")).AsString();
    // Mode 2 with a parameter count of 1, the current script's key as the parameter, the extra
    // parameters empty, and mark handle 0.
    StartPrint(key, 2, 1, QString(), QString(), QString(), QString(), QString(), QString(), 0);
}

// ---------------------------------------------------------------- the scripts list

void Tfrmmain::ActivateFilter_script()
{
    if (!dm)
        return;
    TDbDataSet &qScript = *dm->qScript;
    // Re-opening would drop a run mark still being edited (an applied script's).
    PostPendingEdit(qScript);
    // The key is taken after the post and before re-opening, so the same script can be found again
    // afterwards.
    const QString key = CurrentKeyText(qScript);
    OpenScriptsList(qScript, ui->cbscript_new->isChecked(), ui->escript_find->text());
    // The controls are re-enabled on both paths, including when Locate or the sort throws.
    qScript.DisableControls();
    try {
        if (!key.isEmpty())
            qScript.Locate(QStringLiteral("field_key"), key);
        SortDataSetByGrid(ui->gridScripts, &qScript, QString());
    } catch (...) {
        qScript.EnableControls();
        throw;
    }
    qScript.EnableControls();
}

void Tfrmmain::BtnfindClick()
{
    ActivateFilter_script();
}

void Tfrmmain::cbscript_newClick()
{
    ActivateFilter_script();
}

void Tfrmmain::escript_findKeyDown(int &Key, TShiftState)
{
    if (Key == vk::Return)
        BtnfindClick();
}

bool Tfrmmain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->escript_find && event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        int key = VirtualKeyFromQt(keyEvent->key(), keyEvent->modifiers());
        // The key code goes by reference, but the event still reaches the edit, because the base
        // class's answer is returned.
        escript_findKeyDown(key, ShiftStateFromQt(keyEvent->modifiers()));
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tfrmmain::btnMarkAllClick()
{
    MarkAllScripts();
}

void Tfrmmain::btnUnmarkAllClick()
{
    UnmarkAllScripts();
}

void Tfrmmain::gridScriptsKeyDown(int &Key, TShiftState)
{
    switch (Key) {
    case vk::Add:
        btnMarkAllClick();
        break;
    case vk::Subtract:
        btnUnmarkAllClick();
        break;
    case vk::F2:
        PromptColumnFilter(*ui->gridScripts);
        break;
    default:
        break;
    }
}

void Tfrmmain::gridScriptsKeyPress(QChar &) {}

void Tfrmmain::gridScriptsColumns0UpdateData(TGridColumn *Column, QString &, QVariant &Value, bool &, bool &)
{
    const TDbField *selected = ui->gridScripts->SelectedField();
    // The selected field's name is preferred; the column's own field is the fallback when nothing
    // is selected.
    ChangeRunMark(*dm->qScript, selected ? selected->FieldName() : Column->FieldName(), Value);
}

void Tfrmmain::gridScriptsGetCellParams(TGridColumn *, TGridCellParams &Params)
{
    // Colours depend only on the row.
    ScriptRowColours(Params.Row, Params);
}

void Tfrmmain::DBGrid1GetCellParams(TGridColumn *, TGridCellParams &Params)
{
    NewsRowColours(Params.Row, Params);
}

// ---------------------------------------------------------------- deletes, news and tips

void Tfrmmain::BtndelscriptClick()
{
    // Each delete names its table and asks its own confirmation text.
    DeleteCurrentRecord(*dm->qScript, QStringLiteral("BD_SCRIPTS"), QStringLiteral("Удалить скрипт из БД?"));
}

void Tfrmmain::btnDelNewsClick()
{
    DeleteCurrentRecord(*dm->qNews, QStringLiteral("BD_news"), QStringLiteral("Удалить новость из БД?"));
}

void Tfrmmain::btnDelTipsClick()
{
    DeleteCurrentRecord(*dm->qTips, QStringLiteral("BD_Tips"), QStringLiteral("Удалить совет из БД?"));
}

void Tfrmmain::PageControl1Change(int index)
{
    if (ui->PageControl1->widget(index) == ui->pageSQLite)
        filePage();
    // Each time the news page is selected it is built if needed, and both lists are re-read.
    if (ui->PageControl1->widget(index) == ui->pageNewsTipsBD) {
        newsPage();
        pageNewsTipsBDShow();
    }
}

void Tfrmmain::pageNewsTipsBDShow()
{
    if (!dm)
        return;
    dm->qNews->CloseOpen(true);
    dm->qTips->CloseOpen(true);
}

// ---------------------------------------------------------------- import and run

void Tfrmmain::btnAppendClick()
{
    // The import is created on first use and reused afterwards, so it keeps its state between
    // clicks.
    if (!import_)
        import_ = std::make_unique<TUpdateImport>(*this);
    import_->Run();
}

void Tfrmmain::btnRunMarkedClick()
{
    bindToDataModule();
    // Binding is repeated here so the runner is wired even if no activation has happened yet; run
    // errors go to the status line in ErrorColor.
    RunMarkedScripts(qExec, ui->Memo1, [this](const QString &text) { SetStatus(text, TUpdateImport::ErrorColor); });
}

void Tfrmmain::qExecAfterStatementExecute(QObject *Sender, int Line, int StatementNo, TStatementDesc &Desc,
                                          const QStringList *Statement)
{
    ::qExecAfterStatementExecute(Sender, Line, StatementNo, Desc, Statement);
}

void Tfrmmain::qExecExecuteError(QObject *Sender, int StatementNo, int Line, const QStringList &Statement, int SQLCode,
                                 const QString &Msg, bool &doRollBack, bool &Stop)
{
    ::qExecExecuteError(Sender, StatementNo, Line, Statement, SQLCode, Msg, doRollBack, Stop);
}

int Tfrmmain::MyMessageDialog(const QString &Msg, const QString &DLGCaption, TMsgDlgType DlgType,
                              const std::vector<int> &Buttons)
{
    return ::MyMessageDialog(Msg, DLGCaption, DlgType, Buttons);
}

// ---------------------------------------------------------------- the import's view

namespace {

void setStatusLine(QLabel *label, const QString &text, std::optional<quint32> color)
{
    label->setText(text);
    // Starting from the parent's palette means that with no colour given the label falls back to
    // the parent's text colour.
    QPalette palette = label->parentWidget()->palette();
    if (color)
        palette.setColor(QPalette::WindowText, ColorFromBGR(*color));
    label->setPalette(palette);
}

} // namespace

void Tfrmmain::SetStatus(const QString &text, std::optional<quint32> color)
{
    setStatusLine(ui->lblStatus, text, color);
}

QString Tfrmmain::Status2() const
{
    // Reading the second status line builds the news page if it does not exist yet, because the
    // label lives there.
    return newsPage().lblStatus2->text();
}

void Tfrmmain::RepaintStatus()
{
    ui->lblStatus->repaint();
    // Repainting never builds the news page.
    if (newsPage_)
        newsPage_->lblStatus2->repaint();
}

void Tfrmmain::SetStatus2(const QString &text, std::optional<quint32> color)
{
    setStatusLine(newsPage().lblStatus2, text, color);
}

void Tfrmmain::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void Tfrmmain::ShowFilePage(const QString &caption)
{
    ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(ui->pageSQLite), true);
    filePage().pnlSQLtop->setText(caption);
}

void Tfrmmain::ShowFileScripts(const TSqliteResult &rows, int currentRow)
{
    std::vector<QVariantList> values;
    values.reserve(std::size_t(rows.RowCount()));
    for (int row = 0; row < rows.RowCount(); ++row)
        values.push_back(rows.Row(row));
    sourceSQLite->OpenRows(rows.Columns(), values);
    // A currentRow outside 0..RowCount-1, such as -1, leaves the cursor where OpenRows put it.
    if (currentRow >= 0 && currentRow < rows.RowCount())
        sourceSQLite->SetCurrentRow(currentRow);
    // The rows come in the file's order; the grid's sort markers hold across imports, and
    // sorting keeps the current record.
    filePage().gridSQLite->ApplySorting();
    // Called directly as well, so the memo matches the current row after sorting.
    fileScriptChanged();
}

void Tfrmmain::fileScriptChanged()
{
    // The memo is emptied when the dataset is closed, holds no rows, or has no "sql" field.
    const TDbField *sql =
        sourceSQLite->Active() && !sourceSQLite->IsEmpty() ? sourceSQLite->FindField(QStringLiteral("sql")) : nullptr;
    filePage().DBMemo1->setPlainText(sql ? sql->AsString() : QString());
}
