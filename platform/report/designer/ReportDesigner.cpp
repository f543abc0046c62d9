/*
 * Runs the report designer dialog: it keeps a working copy of the source's template and lets the
 * canvas, the dialog editor, the property grids and the menus change it, handing it back only on
 * Save. Every change goes through edit, or through the canvasEdited and dialogEdited callbacks.
 * Each of these snapshots the whole template before and after the change and pushes one
 * TTemplateEdit onto the undo stack; undo and redo hand a whole template back through apply or the
 * dialog callback. templ_.bands always holds the bands of the page being shown. When page_ names a
 * sub-page, its bands and the main page's bands are swapped, and whole() swaps them back wherever
 * the real template is needed. After each change, refreshPages and showProperties rebuild the page
 * tabs and the property panels from templ_, with showing_ set so that the panels' own change
 * signals are ignored.
 */
#include "ReportDesigner.h"
#include "ui_ReportDesigner.h"

#include "Dialogs.h"
#include "ReportDesignCanvas.h"
#include "ReportDesignProperties.h"
#include "ReportDialogEditor.h"
#include "ReportDialogForm.h"
#include "ReportExpressionEditor.h"
#include "ReportPageSetup.h"
#include "ReportSettings.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTabBar>

#include <cmath>

namespace {

// Kept apart from the property range, which begins at 100, so a text step never merges with a
// property step.
constexpr int kTextMergeId = 10;      // typing into the text box is one undo step
// Object properties take 100 plus their index and band properties 150 plus theirs (see
// gridBandValueEdited). Editing the same property twice in a row therefore passes the same id,
// while changing another property passes a new one.
constexpr int kPropertyMergeId = 100; // + the property's index: spinning one value likewise

} // namespace

// The designer works on its own copy of the source's template; nothing reaches the source until
// btnSaveClick.
TReportDesigner::TReportDesigner(TDesignSource &report, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReportDesigner>()), report_(report), templ_(report.Template())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    ui->splitterDesign->setStretchFactor(0, 3);
    ui->splitterDesign->setStretchFactor(1, 1);
    ui->splitterDesign->setSizes({820, 360});
    ui->splitterSide->setSizes({170, 450, 160});
    // Snap and grid controls start from the canvas's own values, then restoreSettings may replace
    // them with stored ones.
    ui->btnSnap->setChecked(ui->canvas->SnapToGrid());
    ui->spnGrid->setValue(ui->canvas->GridStep());
    restoreSettings();
    // The stack starts empty, so both buttons begin disabled; from then on the stack's signals
    // keep them in step.
    ui->btnUndo->setEnabled(false);
    ui->btnRedo->setEnabled(false);
    connect(&undo_, &QUndoStack::canUndoChanged, ui->btnUndo, &QWidget::setEnabled);
    connect(&undo_, &QUndoStack::canRedoChanged, ui->btnRedo, &QWidget::setEnabled);
    connect(&undo_, &QUndoStack::undoTextChanged, this,
            [this](const QString &text) { ui->btnUndo->setToolTip("Отменить: " + text + " (Ctrl+Z)"); });
    connect(&undo_, &QUndoStack::redoTextChanged, this,
            [this](const QString &text) { ui->btnRedo->setToolTip("Повторить: " + text + " (Ctrl+Y)"); });
    buildMenus();
    // The field tree is filled first: dataSetNames and fieldNames read their lists from it,
    // including in the loop just below.
    ui->treeFields->Fill(report_.AvailableDataSets());
    // The canvas and the dialog editor get a pointer to templ_ and change it in place, reporting
    // each change afterwards through canvasEdited or dialogEdited.
    ui->canvas->SetTemplate(&templ_);
    QList<std::pair<QString, QStringList>> dataFields;
    for (const QString &dataSet : dataSetNames())
        dataFields.append({dataSet, fieldNames(dataSet)});
    ui->dialogEditor->SetDataFields(dataFields);
    ui->dialogEditor->SetTemplate(&templ_);
    refreshPages();
    showProperties();
}

// Defined here, where Ui::ReportDesigner is a complete type, so the unique_ptr can delete it.
TReportDesigner::~TReportDesigner() = default;

TReportDesignCanvas &TReportDesigner::Canvas()
{
    return *ui->canvas;
}

TReportDialogEditor &TReportDesigner::DialogEditor()
{
    return *ui->dialogEditor;
}

// While this is true, copy, cut, paste and delete act on dialog controls instead of report
// objects.
bool TReportDesigner::dialogsShown() const
{
    return ui->tabs->currentWidget() == ui->tabDialogs;
}

// Called by the dialog editor after it has already changed templ_; before is the template as
// shown, so it is widened with whole() just like the after state.
void TReportDesigner::dialogEdited(const QString &caption, const TReportTemplate &before,
                                   const TSelection &selectionBefore, int mergeId)
{
    // Undo and redo show the dialog page with the controls selected as they were. The step
    // keeps whole templates, as every other: the page shown then may not be the one shown now.
    undo_.push(new TTemplateEdit(
        caption, whole(before), selectionBefore, whole(templ_), ui->dialogEditor->Refs(),
        [this](const TReportTemplate &t, const TSelection &s) {
            // The page goes back first, then the canvas and the dialog editor redraw from the
            // restored templ_ before the controls are reselected.
            showPageOf(t);
            ui->canvas->Refresh();
            ui->dialogEditor->Show(s);
            refreshPages();
            showProperties();
        },
        mergeId));
}

// Fills the drop-down menus of the add-band, add-object, align and same-size buttons; each menu is
// parented to its button.
void TReportDesigner::buildMenus()
{
    auto *bands = new QMenu(ui->btnAddBand);
    for (TBandKind kind : designerBandKinds())
        bands->addAction(bandKindCaption(kind), this, [this, kind] { AddBand(kind); });
    ui->btnAddBand->setMenu(bands);

    auto *objects = new QMenu(ui->btnAddObject);
    for (TObjectKind kind : designerObjectKinds())
        objects->addAction(objectKindCaption(kind), this, [this, kind] {
            // An object needs a band: on an empty page a master-data band is made first, and
            // AddBand's SelectBand makes it the current band.
            if (templ_.bands.empty())
                AddBand(TBandKind::MasterData);
            // std::max turns "no current band" (-1) into band 0; AddObject rejects an index past
            // the end.
            AddObject(std::max(0, ui->canvas->CurrentBand()), QPointF(0, 0), QString(), kind);
        });
    ui->btnAddObject->setMenu(objects);

    auto *align = new QMenu(ui->btnAlign);
    const std::pair<const char *, TAlign> aligns[] = {
        {"По левому краю", TAlign::Left},
        {"По правому краю", TAlign::Right},
        {"По верхнему краю", TAlign::Top},
        {"По нижнему краю", TAlign::Bottom},
        {"По центру по горизонтали", TAlign::HCenter},
        {"По центру по вертикали", TAlign::VCenter},
    };
    // Each action captures its own enum value by copy, so one Align or SameSize call serves all
    // the items.
    for (const auto &[caption, how] : aligns)
        align->addAction(QString::fromUtf8(caption), this, [this, how] { Align(how); });
    ui->btnAlign->setMenu(align);

    auto *size = new QMenu(ui->btnSameSize);
    const std::pair<const char *, TSameSize> sizes[] = {
        {"Одинаковая ширина", TSameSize::Width},
        {"Одинаковая высота", TSameSize::Height},
        {"Одинаковый размер", TSameSize::Both},
    };
    for (const auto &[caption, what] : sizes)
        size->addAction(QString::fromUtf8(caption), this, [this, what] { SameSize(what); });
    ui->btnSameSize->setMenu(size);
}

// --- edits and undo

void TReportDesigner::edit(const QString &caption, const std::function<void()> &change, int mergeId,
                           const std::function<TSelection()> &selectionAfter)
{
    // Before and after are compared as whole templates, so a change that leaves everything as it
    // was, such as retyping the same value, adds no undo step and no refresh.
    const TReportTemplate before = whole(templ_);
    const TSelection selectionBefore = ui->canvas->Selection();
    change();
    if (whole(templ_) == before)
        return;
    ui->canvas->Refresh();
    // selectionAfter runs after change, so it can name objects that change has just added.
    if (selectionAfter)
        ui->canvas->SetSelection(selectionAfter());
    // pushEdit reads the canvas's selection as the after-selection, so it must come after
    // SetSelection.
    pushEdit(caption, before, selectionBefore, mergeId);
}

void TReportDesigner::canvasEdited(const QString &caption, const TReportTemplate &before,
                                   const TSelection &selectionBefore, int mergeId)
{
    // The canvas has already changed templ_; before is the template of the shown page and is
    // widened here with whole().
    pushEdit(caption, whole(before), selectionBefore, mergeId);
}

// The undo step keeps whole templates: undone on another tab, it puts every page back.
void TReportDesigner::pushEdit(const QString &caption, const TReportTemplate &before, const TSelection &selectionBefore,
                               int mergeId)
{
    // TTemplateEdit receives both states with their selections, and apply as the way to bring one
    // of them back.
    undo_.push(new TTemplateEdit(
        caption, before, selectionBefore, whole(templ_), ui->canvas->Selection(),
        [this](const TReportTemplate &t, const TSelection &s) { apply(t, s); }, mergeId));
    refreshPages();
    showProperties();
}

// Brings back a whole template kept by an undo step; showPageOf keeps the current tab when the
// template still has that sub-page.
void TReportDesigner::apply(const TReportTemplate &templ, const TSelection &selection)
{
    showPageOf(templ);
    ui->canvas->Refresh();
    // The kept selection may name objects that are not on the page shown now, so only references
    // that validRef accepts in templ_ are selected again.
    TSelection valid;
    for (const TObjectRef &ref : selection)
        if (validRef(templ_, ref))
            valid << ref;
    ui->canvas->SetSelection(valid);
    ui->dialogEditor->Refresh();
    refreshPages();
    showProperties();
}

// --- pages

TReportTemplate TReportDesigner::whole(const TReportTemplate &templ) const
{
    // Example: with page_ = 1, templ_.bands holds sub-page 1's bands and templ_.subPages[1].bands
    // holds the main page's bands; one swap puts both back. With page_ = -1 the copy is whole
    // already.
    TReportTemplate t = templ;
    if (page_ >= 0 && page_ < int(t.subPages.size()))
        std::swap(t.bands, t.subPages[size_t(page_)].bands);
    return t;
}

const TReportTemplate &TReportDesigner::EditedTemplate() const
{
    // On the main page templ_ is whole already. Otherwise the swapped copy is kept in whole_ so a
    // reference can be returned, and it stays valid until the next call.
    if (page_ < 0)
        return templ_;
    whole_ = whole(templ_);
    return whole_;
}

// Takes a whole template, showing the same page as before when it still has it.
void TReportDesigner::showPageOf(TReportTemplate templ)
{
    // The shown sub-page may be missing from the incoming template, for example after undoing the
    // addition of a sub-report; the main page is shown then.
    if (page_ >= int(templ.subPages.size()))
        page_ = -1;
    // The same swap as in whole(), in the other direction: the shown page's bands move into bands,
    // and the main page's bands move into that sub-page's slot.
    if (page_ >= 0)
        std::swap(templ.bands, templ.subPages[size_t(page_)].bands);
    templ_ = std::move(templ);
}

void TReportDesigner::ShowPage(int page)
{
    // -1 is the main page; pages out of range and the page already shown are ignored, so tab
    // signals that repeat the current page do nothing.
    if (page < -1 || page >= int(templ_.subPages.size()) || page == page_)
        return;
    // The template is made whole with the old page_ before page_ changes; showPageOf then swaps in
    // the new page.
    TReportTemplate t = whole(templ_);
    page_ = page;
    showPageOf(std::move(t));
    // Selections index the bands of one page, so they are dropped; the first band, if there is
    // one, becomes current.
    ui->canvas->SetSelection({});
    ui->canvas->SelectBand(templ_.bands.empty() ? -1 : 0);
    ui->canvas->Refresh();
    refreshPages();
    showProperties();
}

void TReportDesigner::tabPagesCurrentChanged(int index)
{
    // Tab 0 is the main page and tab i is sub-page i - 1.
    ShowPage(index - 1);
}

// A sub-page renamed: the sub-reports that print it follow it.
void TReportDesigner::tabPagesDoubleClicked(int index)
{
    const int sub = index - 1;
    // Tab 0, the main page, cannot be renamed.
    if (sub < 0 || sub >= int(templ_.subPages.size()))
        return;
    const QString old = templ_.subPages[size_t(sub)].name;
    QString name = old;
    if (!InputQuery("Подстраница", "Имя подстраницы:", name))
        return;
    name = name.trimmed();
    if (name.isEmpty() || name == old)
        return;
    // A name found on another sub-page is refused; finding this very sub-page is allowed.
    const TReportSubPage *same = templ_.findSubPage(name);
    if (same && same != &templ_.subPages[size_t(sub)]) {
        TDialogs::Current().ShowMessage(mtError, QString(), QString("Подстраница «%1» уже есть.").arg(name));
        return;
    }
    // The rename and the updated sub-reports form one undo step.
    edit("Имя подстраницы", [&] {
        templ_.subPages[size_t(sub)].name = name;
        const auto follow = [&](std::vector<TReportBand> &bands) {
            for (auto &band : bands)
                for (auto &o : band.objects)
                    if (o.kind == TObjectKind::SubReport && o.subPage.compare(old, Qt::CaseInsensitive) == 0)
                        o.subPage = name;
        };
        // templ_.bands plus every sub-page's bands covers all band lists whichever page is shown,
        // since the main page's bands then sit in the shown sub-page's slot.
        follow(templ_.bands);
        for (auto &other : templ_.subPages)
            follow(other.bands);
    });
}

// One tab for the report's page, one for each sub-page; shown when there are sub-pages.
void TReportDesigner::refreshPages()
{
    QTabBar *tabs = ui->tabPages;
    // Blocked so that adding, removing or selecting tabs does not call tabPagesCurrentChanged and
    // switch pages while the tabs are rebuilt.
    const QSignalBlocker blocker(tabs);
    const int count = 1 + int(templ_.subPages.size());
    // Tabs are reused and only their count adjusted, then every caption is rewritten, so renamed
    // and removed sub-pages show up.
    while (tabs->count() > count)
        tabs->removeTab(tabs->count() - 1);
    while (tabs->count() < count)
        tabs->addTab(QString());
    tabs->setTabText(0, "Страница");
    for (int i = 1; i < count; ++i)
        tabs->setTabText(i, templ_.subPages[size_t(i - 1)].name);
    // page_ + 1, so -1 selects tab 0.
    tabs->setCurrentIndex(page_ + 1);
    tabs->setVisible(count > 1);
}

// A sub-page that no sub-report object prints any more goes with the last one deleted.
void TReportDesigner::dropUnusedSubPages()
{
    // Runs on the whole template so that sub-reports on every page count, and remembers the shown
    // sub-page by name, since erasing shifts the indexes.
    TReportTemplate t = whole(templ_);
    const QString shown = page_ >= 0 ? t.subPages[size_t(page_)].name : QString();
    const auto printed = [&t](const QString &name) {
        const auto inBands = [&name](const std::vector<TReportBand> &bands) {
            for (const auto &band : bands)
                for (const auto &o : band.objects)
                    if (o.kind == TObjectKind::SubReport && o.subPage.compare(name, Qt::CaseInsensitive) == 0)
                        return true;
            return false;
        };
        // A sub-report anywhere, on the main page or on any sub-page, keeps the sub-page it names,
        // matched ignoring case.
        return inBands(t.bands) || std::any_of(t.subPages.begin(), t.subPages.end(),
                                               [&](const TReportSubPage &sub) { return inBands(sub.bands); });
    };
    std::erase_if(t.subPages, [&](const TReportSubPage &sub) { return !printed(sub.name); });
    // If the shown sub-page was erased, page_ stays -1 and the main page is shown; otherwise page_
    // becomes its new index. Example: showing B in [A, B, C] with A unused gives [B, C] and page_
    // = 0.
    page_ = -1;
    for (int i = 0; i < int(t.subPages.size()); ++i)
        if (!shown.isEmpty() && t.subPages[size_t(i)].name == shown)
            page_ = i;
    showPageOf(std::move(t));
}

void TReportDesigner::btnUndoClick()
{
    undo_.undo();
}

void TReportDesigner::btnRedoClick()
{
    undo_.redo();
}

// --- bands and objects

QStringList TReportDesigner::dataSetNames() const
{
    // Read from the field tree's top-level items, in the tree's order; AddBand, AddObject and the
    // property choices all use this list.
    QStringList names;
    for (int i = 0; i < ui->treeFields->topLevelItemCount(); ++i)
        names << ui->treeFields->topLevelItem(i)->text(0);
    return names;
}

QStringList TReportDesigner::fieldNames(const QString &dataSet) const
{
    // The children of every top-level item whose text matches dataSet ignoring case; an unknown
    // dataset gives an empty list.
    QStringList names;
    for (int i = 0; i < ui->treeFields->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *top = ui->treeFields->topLevelItem(i);
        if (top->text(0).compare(dataSet, Qt::CaseInsensitive) != 0)
            continue;
        for (int f = 0; f < top->childCount(); ++f)
            names << top->child(f)->text(0);
    }
    return names;
}

void TReportDesigner::AddBand(TBandKind kind)
{
    const int count = int(templ_.bands.size());
    const int current = ui->canvas->CurrentBand();
    const auto kindAt = [this](int i) { return templ_.bands[size_t(i)].kind; };
    // The nearest band at or above `from` that passes the test (-1: none).
    const auto above = [&](int from, const std::function<bool(const TReportBand &)> &test) {
        // With from = -1 (no current band) the loop does not run and the answer is -1.
        for (int i = std::min(from, count - 1); i >= 0; --i)
            if (test(templ_.bands[size_t(i)]))
                return i;
        return -1;
    };
    // Where the bands printed after all data begin (report summary, page footers).
    int tail = count;
    // Example: bands [ReportTitle, PageHeader, MasterData, ReportSummary, PageFooter] give tail =
    // 3 and head = 2.
    while (tail > 0 && (kindAt(tail - 1) == TBandKind::PageFooter || kindAt(tail - 1) == TBandKind::ReportSummary))
        --tail;
    int head = 0;
    while (head < count && (kindAt(head) == TBandKind::ReportTitle || kindAt(head) == TBandKind::PageHeader ||
                            kindAt(head) == TBandKind::ColumnHeader))
        ++head;
    // Just below the current band, but never among the leading headers or the trailing summary and
    // footers. In the example above with band 0 current, this is min(max(1, 2), 3) = 2; with no
    // current band it is tail.
    const int afterCurrent = current >= 0 ? std::min(std::max(current + 1, head), tail) : tail;
    const auto isData = [](const TReportBand &b) { return b.isData(); };
    const QStringList dataSets = dataSetNames();

    TReportBand band;
    band.kind = kind;
    // The default place is before the trailing summary and page footers.
    int index = tail;
    int parent = -1; // the band the new one names as its master
    switch (kind) {
    case TBandKind::ReportTitle:
        index = 0;
        break;
    case TBandKind::PageHeader:
    case TBandKind::ColumnHeader:
        index = 0;
        // A page header goes after report titles and page headers; a column header also goes after
        // any existing column headers.
        while (index < count && (kindAt(index) == TBandKind::ReportTitle || kindAt(index) == TBandKind::PageHeader ||
                                 (kind == TBandKind::ColumnHeader && kindAt(index) == TBandKind::ColumnHeader)))
            ++index;
        break;
    case TBandKind::PageFooter:
        index = count;
        break;
    case TBandKind::ReportSummary:
        // A summary goes before the page footers at the end.
        index = count;
        while (index > 0 && kindAt(index - 1) == TBandKind::PageFooter)
            --index;
        break;
    case TBandKind::MasterData:
        // A master-data band takes the first dataset, or an empty QString when the tree has none.
        band.dataSet = dataSets.value(0);
        index = afterCurrent;
        break;
    case TBandKind::DetailData:
    case TBandKind::SubDetailData: {
        const TBandKind master = kind == TBandKind::DetailData ? TBandKind::MasterData : TBandKind::DetailData;
        parent = above(current, [master](const TReportBand &b) { return b.kind == master; });
        // The dataset after the master's, as forms list them (data4print, data4print_2, ...).
        const int masterSet = parent >= 0 ? int(dataSets.indexOf(templ_.bands[size_t(parent)].dataSet)) : -1;
        // Example: datasets [a, b, c] with the master on b give masterSet = 1 and dataset c. A
        // master on c, no master at all, or a master dataset not in the list all give a.
        band.dataSet = dataSets.value(masterSet + 1, dataSets.value(0));
        index = afterCurrent;
        break;
    }
    case TBandKind::GroupHeader:
    case TBandKind::DataHeader:
        // Before the data band it belongs to: the selected one, or the first data band below it.
        parent = current >= 0 && templ_.bands[size_t(current)].isData() ? current : -1;
        for (int i = std::max(current, 0); parent < 0 && i < count; ++i)
            if (templ_.bands[size_t(i)].isData())
                parent = i;
        // Inserting at the data band's own index puts the header directly above it.
        index = parent >= 0 ? parent : afterCurrent;
        break;
    case TBandKind::GroupFooter: {
        parent = above(current, [](const TReportBand &b) { return b.kind == TBandKind::GroupHeader; });
        // After every band printed with the rows of the group's data band, inner groups'
        // footers included.
        const int data = parent >= 0 ? dataBandOf(templ_, parent) : -1;
        // rowBandsEnd and dataBandOf see the bands before insertion, and the index they return is
        // where the footer goes.
        index = data >= 0 ? rowBandsEnd(templ_, data, parent) : afterCurrent;
        break;
    }
    case TBandKind::DataFooter: {
        parent = above(current, isData);
        // After the rows' bands and the footers of the band's groups.
        index = parent >= 0 ? rowBandsEnd(templ_, parent) : afterCurrent;
        // Then the index moves past the group footers whose data band is this one, so the data
        // footer follows them.
        while (parent >= 0 && index < count && kindAt(index) == TBandKind::GroupFooter &&
               dataBandOf(templ_, index) == parent)
            ++index;
        break;
    }
    case TBandKind::Child:
        // A child attaches to the current band and goes right after it.
        parent = current;
        index = current >= 0 ? current + 1 : afterCurrent;
        break;
    }
    edit("Новый бэнд", [&] {
        // Naming happens inside the change, so it is part of the undo step. A master without a
        // name gets one first, because the new band refers to it by name.
        band.name = newBandName(templ_, kind);
        if (parent >= 0) {
            TReportBand &master = templ_.bands[size_t(parent)];
            if (master.name.isEmpty())
                master.name = newBandName(templ_, master.kind);
            band.parent = master.name;
        }
        // parent and index were worked out on the bands before insertion; the master is named
        // before the insert, so its index is still right.
        templ_.bands.insert(templ_.bands.begin() + index, band);
    });
    // The new band becomes current, which makes it the target of the next object added.
    ui->canvas->SelectBand(index);
}

void TReportDesigner::AddObject(int band, QPointF at, const QString &text, TObjectKind kind)
{
    // An out-of-range band, including -1, adds nothing.
    if (band < 0 || band >= int(templ_.bands.size()))
        return;
    TReportObject o;
    o.kind = kind;
    o.text = text;
    o.name = newObjectName(templ_, kind);
    // The default size, which text objects keep.
    QSizeF size(40, 6);
    switch (kind) {
    case TObjectKind::Text:
        break;
    case TObjectKind::Line:
        size = QSizeF(40, 0);
        break;
    case TObjectKind::Rect:
        size = QSizeF(40, 15);
        break;
    case TObjectKind::Picture:
        size = QSizeF(30, 30);
        break;
    case TObjectKind::CheckBox:
        size = QSizeF(5, 5);
        break;
    case TObjectKind::CrossTab: {
        // Over the first dataset, its first fields as rows and columns and its last as values:
        // something to see at once, for the user to change.
        size = QSizeF(80, 20);
        o.crossTab.dataSet = dataSetNames().value(0);
        const QStringList fields = fieldNames(o.crossTab.dataSet);
        o.crossTab.rowField = fields.value(0);
        // Example: fields [id, name, sum] give rows id, columns name and values sum. With one
        // field all three are that field; with none all three are empty.
        o.crossTab.columnField = fields.value(1, fields.value(0));
        o.crossTab.valueField = fields.value(int(fields.size()) - 1);
        break;
    }
    case TObjectKind::SubReport:
        // Its sub-page comes with it, to be filled on its tab.
        size = QSizeF(80, templ_.bands[size_t(band)].height);
        o.subPage = newSubPageName(templ_);
        break;
    case TObjectKind::Chart: {
        size = QSizeF(90, 50);
        o.chart.dataSet = dataSetNames().value(0);
        const QStringList fields = fieldNames(o.chart.dataSet);
        o.chart.categoryField = fields.value(1, fields.value(0));
        o.chart.valueField = fields.value(int(fields.size()) - 1);
        break;
    }
    }
    const double bandWidth = templ_.page.contentWidth();
    const double bandHeight = templ_.bands[size_t(band)].height;
    // Shrunk to fit the band first, so each clamp's lower bound is never above its upper one.
    // Example: a 40-wide object dropped at x = 170 on a 180-wide band is placed at x = 140.
    size = QSizeF(std::min(size.width(), bandWidth), std::min(size.height(), bandHeight));
    o.rect = QRectF(
        QPointF(std::clamp(at.x(), 0.0, bandWidth - size.width()), std::clamp(at.y(), 0.0, bandHeight - size.height())),
        size);
    // A reference to the band's object list, which change appends to; the selection lambda then
    // names the appended object as the last one.
    auto &objects = templ_.bands[size_t(band)].objects;
    edit(
        "Новый объект",
        [&] {
            objects.push_back(o);
            // The sub-page is created only when its name is not already taken, in the same undo
            // step as the object.
            if (o.kind == TObjectKind::SubReport && !templ_.findSubPage(o.subPage))
                templ_.subPages.push_back({o.subPage, {}});
        },
        -1,
        [&] {
            return TSelection{{band, int(objects.size()) - 1}};
        });
}

void TReportDesigner::canvasInsertRequested(int band, QPointF at, const QString &text)
{
    // A drop or insert on the canvas: the text becomes the new object's text, with the kind
    // AddObject defaults to.
    AddObject(band, at, text);
}

void TReportDesigner::treeFieldsItemDoubleClicked(QTreeWidgetItem *item)
{
    const QString expression = TReportFieldTree::Expression(item);
    // An empty expression adds nothing.
    if (expression.isEmpty())
        return;
    // Inserting into the text box fires edtTextChanged, which records the change as a text edit of
    // the selected object.
    if (ui->canvas->Selection().size() == 1) {
        // Into the selected object's text, at the cursor.
        ui->edtText->insertPlainText(expression);
        return;
    }
    // As in the add-object menu, an empty page gets a master-data band first.
    if (templ_.bands.empty())
        AddBand(TBandKind::MasterData);
    AddObject(std::max(0, ui->canvas->CurrentBand()), QPointF(0, 0), expression);
}

void TReportDesigner::Align(TAlign how)
{
    // The selection is read inside the change; if nothing moves, edit records no step.
    edit("Выравнивание", [&] { alignObjects(templ_, ui->canvas->Selection(), how); });
}

void TReportDesigner::SameSize(TSameSize what)
{
    edit("Размер объектов", [&] { sameSize(templ_, ui->canvas->Selection(), what); });
}

void TReportDesigner::actSelectAllTriggered()
{
    ui->canvas->SelectAll();
}

void TReportDesigner::restoreSettings()
{
    const TReportSettings settings(QStringLiteral("Designer"));
    restoreGeometry(settings.Bytes(QStringLiteral("Geometry")));
    ui->splitterDesign->restoreState(settings.Bytes(QStringLiteral("SplitterDesign")));
    ui->splitterSide->restoreState(settings.Bytes(QStringLiteral("SplitterSide")));
    // Through the controls, so that the canvas follows them.
    ui->spnGrid->setValue(settings.Real(QStringLiteral("GridStep"), ui->spnGrid->value(), ui->spnGrid->minimum(),
                                        ui->spnGrid->maximum()));
    ui->btnSnap->setChecked(settings.Flag(QStringLiteral("SnapToGrid"), ui->btnSnap->isChecked()));
    pictureFolder_ = settings.Text(QStringLiteral("PictureFolder"));
}

void TReportDesigner::keepSettings() const
{
    TReportSettings settings(QStringLiteral("Designer"));
    settings.Set(QStringLiteral("Geometry"), saveGeometry());
    settings.Set(QStringLiteral("SplitterDesign"), ui->splitterDesign->saveState());
    settings.Set(QStringLiteral("SplitterSide"), ui->splitterSide->saveState());
    settings.Set(QStringLiteral("GridStep"), ui->spnGrid->value());
    settings.Set(QStringLiteral("SnapToGrid"), ui->btnSnap->isChecked());
    // Only a non-empty folder is written, so a folder stored earlier is not cleared.
    if (!pictureFolder_.isEmpty())
        settings.Set(QStringLiteral("PictureFolder"), pictureFolder_);
}

void TReportDesigner::keyPressEvent(QKeyEvent *event)
{
    // Enter in a property's editor commits its value (the editor has done so) and nothing
    // more: it does not press the window's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Walks from the focused widget up to the designer; any property grid on the way swallows
        // the key.
        for (QWidget *w = focusWidget(); w && w != this; w = w->parentWidget())
            if (qobject_cast<TReportPropertyGrid *>(w)) {
                event->accept();
                return;
            }
    }
    QDialog::keyPressEvent(event);
}

void TReportDesigner::done(int result)
{
    // QDialog's accept and reject, and so the close button and Escape, all end in done, so the
    // settings are kept on every close.
    keepSettings();
    QDialog::done(result);
}

void TReportDesigner::btnSnapToggled(bool on)
{
    ui->canvas->SetSnapToGrid(on);
    // The grid step can be changed only while snapping is on.
    ui->spnGrid->setEnabled(on);
}

void TReportDesigner::spnGridValueChanged(double mm)
{
    ui->canvas->SetGridStep(mm);
}

void TReportDesigner::btnZoom100Click()
{
    ui->canvas->SetZoom(1);
}

void TReportDesigner::btnZoomWidthClick()
{
    // The zoom that fits the page to the visible width of the scroll area.
    ui->canvas->SetZoom(ui->canvas->WidthZoom(ui->scrollCanvas->viewport()->width()));
}

void TReportDesigner::canvasZoomChanged(double zoom)
{
    // At 100 % the button beside says it; any other zoom is shown.
    const long percent = std::lround(zoom * 100);
    ui->lblZoom->setText(percent == 100 ? QString() : QString("%1 %").arg(percent));
}

// --- clipboard and delete

void TReportDesigner::btnCopyClick()
{
    // On the dialogs tab the selected controls go to the clipboard in their own format; with
    // nothing selected the clipboard stays as it was.
    if (dialogsShown()) {
        const QByteArray controls = ui->dialogEditor->CopySelected();
        if (controls.isEmpty())
            return;
        auto *mime = new QMimeData;
        mime->setData(kDialogControlsMimeType, controls);
        // The clipboard takes ownership of the mime data.
        QGuiApplication::clipboard()->setMimeData(mime);
        return;
    }
    // An empty result (nothing selected) leaves the clipboard untouched.
    const QByteArray data = copyObjects(templ_, ui->canvas->Selection());
    if (data.isEmpty())
        return;
    auto *mime = new QMimeData;
    mime->setData(kObjectsMimeType, data);
    QStringList texts;
    for (const TObjectRef &ref : ui->canvas->Selection())
        texts << objectAt(templ_, ref).text;
    // Also stored as plain text, one object's text per line, for pasting elsewhere.
    mime->setText(texts.join('\n'));
    QGuiApplication::clipboard()->setMimeData(mime);
}

void TReportDesigner::btnCutClick()
{
    if (dialogsShown()) {
        btnCopyClick();
        ui->dialogEditor->CutSelected();
        return;
    }
    if (ui->canvas->Selection().isEmpty())
        return;
    // Copied before the change, while the selection still names the objects.
    btnCopyClick();
    edit(
        "Вырезать",
        [&] {
            removeObjects(templ_, ui->canvas->Selection());
            // Inside the same change, so undoing the cut also brings back a sub-page that went
            // with a cut sub-report.
            dropUnusedSubPages();
        },
        -1, [] { return TSelection(); });
}

void TReportDesigner::btnPasteClick()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    // The dialogs tab accepts only dialog controls, and the report pages accept only report
    // objects.
    if (dialogsShown()) {
        if (mime && mime->hasFormat(kDialogControlsMimeType))
            ui->dialogEditor->Paste(mime->data(kDialogControlsMimeType));
        return;
    }
    if (!mime || !mime->hasFormat(kObjectsMimeType))
        return;
    // Into the current band, else into the first band; a page with no bands takes nothing.
    int band = ui->canvas->CurrentBand();
    if (band < 0)
        band = templ_.bands.empty() ? -1 : 0;
    if (band < 0)
        return;
    const QByteArray data = mime->data(kObjectsMimeType);
    // fromXml may throw on clipboard data it cannot read; the exception goes to HandleException
    // and nothing is pasted.
    try {
        // Pasted where it lies already (copied from this band): a grid step aside, to be seen.
        QPointF offset;
        const TReportTemplate clip = TReportTemplate::fromXml(data);
        const auto &objects = templ_.bands[size_t(band)].objects;
        // Any clipboard object with exactly the rect of an object in the target band shifts the
        // whole paste one grid step right and down.
        for (const auto &b : clip.bands)
            for (const auto &o : b.objects)
                for (const auto &existing : objects)
                    if (existing.rect == o.rect)
                        offset = QPointF(ui->canvas->GridStep(), ui->canvas->GridStep());
        TSelection pasted;
        // pasteObjects returns the new objects' references, which the selection lambda hands to
        // edit to select.
        edit(
            "Вставить", [&] { pasted = pasteObjects(templ_, band, data, offset); }, -1, [&] { return pasted; });
    } catch (...) {
        HandleException();
    }
}

void TReportDesigner::btnDeleteClick()
{
    if (dialogsShown()) {
        ui->dialogEditor->DeleteSelected();
        return;
    }
    const TSelection selection = ui->canvas->Selection();
    TQuestion q;
    q.caption = "Удаление";
    q.buttons = {mrYes, mrNo};
    // With objects selected, only they are deleted; the current band is deleted only when nothing
    // is selected.
    if (!selection.isEmpty()) {
        q.text = selection.size() == 1 ? QString("Удалить выбранный объект?")
                                       : QString("Удалить выбранные объекты (%1)?").arg(selection.size());
        if (TDialogs::Current().Ask(q) != mrYes)
            return;
        edit(
            "Удаление",
            [&] {
                removeObjects(templ_, selection);
                dropUnusedSubPages();
            },
            -1, [] { return TSelection(); });
        return;
    }
    const int band = ui->canvas->CurrentBand();
    if (band < 0 || band >= int(templ_.bands.size()))
        return;
    q.text = QString("Удалить бэнд «%1» вместе с его объектами?").arg(bandCaption(templ_.bands[size_t(band)]));
    if (TDialogs::Current().Ask(q) != mrYes)
        return;
    edit("Удаление бэнда", [&] {
        templ_.bands.erase(templ_.bands.begin() + band);
        // A deleted band can take the last sub-report of a sub-page with it.
        dropUnusedSubPages();
    });
    // The band now at the same index becomes current, or the new last band. Example: deleting band
    // 4 of five makes band 3 current.
    ui->canvas->SelectBand(templ_.bands.empty() ? -1 : std::min(band, int(templ_.bands.size()) - 1));
}

// --- properties

void TReportDesigner::canvasSelectionChanged()
{
    showProperties();
}

void TReportDesigner::showProperties()
{
    // showing_ stays true while the panels are filled, so edtTextChanged, gridObjectValueEdited
    // and gridBandValueEdited ignore the change signals the filling causes.
    showing_ = true;
    const TSelection selection = ui->canvas->Selection();
    QList<const TReportObject *> objects;
    for (const TObjectRef &ref : selection)
        objects.append(&templ_.bands[size_t(ref.band)].objects[size_t(ref.object)]);

    ui->grpObject->setEnabled(!objects.isEmpty());
    ui->grpObject->setTitle(objects.size() > 1 ? QString("Объекты: %1").arg(objects.size()) : QString("Объект"));
    // A text (or an expression) belongs to texts, pictures from a field and check boxes only.
    const bool hasText = std::all_of(objects.begin(), objects.end(), [](const TReportObject *o) {
        return o->kind == TObjectKind::Text || o->kind == TObjectKind::Picture || o->kind == TObjectKind::CheckBox;
    });
    for (QWidget *w : {static_cast<QWidget *>(ui->lblText), static_cast<QWidget *>(ui->edtText),
                       static_cast<QWidget *>(ui->btnExpression)})
        w->setVisible(hasText);
    ui->lblText->setText(objects.size() == 1 && objects.first()->kind == TObjectKind::CheckBox ? QString("Условие")
                         : objects.size() == 1 && objects.first()->kind == TObjectKind::Picture
                             ? QString("Поле рисунка")
                             : QString("Текст"));
    // commonValue yields one value shared by all the objects; an invalid value is treated as
    // differing texts and shows the placeholder below.
    const QVariant text = commonValue(objects, [](const TReportObject &o) { return QVariant(o.text); });
    // Set only when it differs: typing calls edit, which rebuilds this panel, and resetting the
    // text would move the cursor.
    if (ui->edtText->toPlainText() != text.toString())
        ui->edtText->setPlainText(text.toString());
    ui->edtText->setPlaceholderText(objects.size() > 1 && !text.isValid() ? QString("(тексты разные)") : QString());

    // objectRows_ is passed along; gridObjectValueEdited reads it to turn a grid row back into an
    // index in objectProperties.
    ui->gridObject->SetRows(propertyRows<TReportObject>(
        objectProperties(), objects,
        [&](const QStringList &choices) {
            // Marker lists stand for choices known only now (datasets, fields, sub-pages); any
            // other list is offered as given.
            if (choices == QStringList{kDataSetsChoices})
                return dataSetNames();
            if (choices == QStringList{kFieldChoices}) {
                const TReportObject &first = *objects.first();
                // The fields of the first selected object's chart dataset if it is a chart,
                // otherwise of its cross-tab dataset.
                return fieldNames(first.kind == TObjectKind::Chart ? first.chart.dataSet : first.crossTab.dataSet);
            }
            if (choices == QStringList{kSubPagesChoices}) {
                QStringList names;
                for (const auto &sub : templ_.subPages)
                    names << sub.name;
                return names;
            }
            return choices;
        },
        objectRows_));

    const int band = ui->canvas->CurrentBand();
    const bool bandShown = band >= 0 && band < int(templ_.bands.size());
    const TReportBand *b = bandShown ? &templ_.bands[size_t(band)] : nullptr;
    // Enabled for any current band; the grid stays empty when the index is out of range.
    ui->grpBand->setEnabled(band >= 0);
    ui->grpBand->setTitle(b ? "Бэнд: " + bandCaption(*b) : QString("Бэнд"));
    ui->gridBand->SetRows(propertyRows<TReportBand>(
        bandProperties(), b ? QList<const TReportBand *>{b} : QList<const TReportBand *>{},
        [&](const QStringList &choices) {
            if (choices == QStringList{kDataSetsChoices})
                return dataSetNames();
            if (choices == QStringList{kBandNamesChoices}) {
                QStringList names;
                // A band is not offered as its own master, and bands without a name cannot be
                // named as one.
                for (const auto &other : templ_.bands)
                    if (!other.name.isEmpty() && &other != b)
                        names << other.name;
                return names;
            }
            return choices;
        },
        bandRows_));
    showing_ = false;
}

void TReportDesigner::edtTextChanged()
{
    // Each keystroke becomes an edit with kTextMergeId, applied to every selected object.
    if (showing_ || ui->canvas->Selection().isEmpty())
        return;
    const QString text = ui->edtText->toPlainText();
    edit(
        "Текст",
        [&] {
            for (const TObjectRef &ref : ui->canvas->Selection())
                objectAt(templ_, ref).text = text;
        },
        kTextMergeId);
}

void TReportDesigner::gridObjectValueEdited(int row, const QVariant &value)
{
    if (showing_ || row < 0 || row >= objectRows_.size())
        return;
    const int index = objectRows_[row];
    const TObjectProperty &def = objectProperties()[index];
    QVariant given = value;
    // An Action row carries no value: it opens a file dialog, and the file's bytes become the
    // value.
    if (def.row.type == TPropertyType::Action) {
        // The picture: a file of the user's, kept in the template.
        TFileDialogOptions options;
        options.filter = "Рисунки|*.png;*.jpg;*.jpeg;*.bmp|Все файлы|*.*";
        options.folder = pictureFolder_;
        const auto fileName = TDialogs::Current().OpenFileName(options);
        if (!fileName)
            return;
        // The folder is remembered even if the file turns out not to be a picture.
        pictureFolder_ = QFileInfo(*fileName).absolutePath();
        QFile file(*fileName);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // A file that cannot be opened gives no bytes and fails the same check.
        if (QImage::fromData(bytes).isNull()) {
            TDialogs::Current().ShowMessage(mtError, QString(),
                                            QString("Файл %1 не является рисунком.").arg(*fileName));
            return;
        }
        given = bytes;
    }
    edit(
        QString("Свойство «%1»").arg(def.row.caption),
        [&] {
            for (const TObjectRef &ref : ui->canvas->Selection()) {
                TReportObject &o = objectAt(templ_, ref);
                def.set(o, given);
                // Whatever is typed, the object stays inside its band.
                o.rect = keptInBand(templ_, ref.band, o.rect);
            }
        },
        kPropertyMergeId + index);
}

void TReportDesigner::gridBandValueEdited(int row, const QVariant &value)
{
    const int band = ui->canvas->CurrentBand();
    if (showing_ || row < 0 || row >= bandRows_.size() || band < 0 || band >= int(templ_.bands.size()))
        return;
    const int index = bandRows_[row];
    const TBandProperty &def = bandProperties()[index];
    // Checked on a trial copy before edit, so a refused value leaves no undo step.
    if (!acrossAccepted(templ_.bands[size_t(band)], def, value))
        return;
    edit(
        QString("Бэнд: %1").arg(def.row.caption),
        [&] {
            TReportBand &b = templ_.bands[size_t(band)];
            const QString oldName = b.name;
            def.set(b, value);
            // A renamed band: the bands that named it as their master follow it.
            if (b.name != oldName && !oldName.isEmpty())
                for (auto &other : templ_.bands)
                    if (other.parent.compare(oldName, Qt::CaseInsensitive) == 0)
                        other.parent = b.name;
        },
        kPropertyMergeId + 50 + index);
}

// Records across that the band cannot hold are refused as they are set: the property
// shows its value again. A band that no longer fits for another reason (the page's columns
// changed) may still be edited otherwise.
bool TReportDesigner::acrossAccepted(const TReportBand &b, const TPropertyDef<TReportBand> &def, const QVariant &value)
{
    // def.set runs on a copy, so the band itself is not touched here.
    TReportBand changed = b;
    def.set(changed, value);
    const bool across =
        changed.columns != b.columns || changed.columnWidth != b.columnWidth || changed.columnGap != b.columnGap;
    // A sub-report is at most as wide as the page inside its margins.
    const double width = page_ >= 0 ? templ_.page.contentWidth() : templ_.page.bodyWidth();
    // Only changes to the column count, width or gap of a data band are checked; any other value
    // passes.
    if (!across || !changed.isData() || changed.acrossFits(width))
        return true;
    // The width is rounded to two decimals and shown with a decimal comma: 180.456 becomes 180,46.
    TDialogs::Current().ShowMessage(
        mtError, QString(),
        QString("Колонки записей не помещаются в ширину бэнда (%1 мм). Колонка должна быть не уже %2 мм, "
                "а все колонки вместе с промежутками между ними — не шире бэнда.")
            .arg(QString::number(std::round(width * 100) / 100, 'g', 10).replace('.', ','),
                 QString::number(kMinAcrossWidth)));
    // Rebuilds the panels so the grid shows the band's kept value again.
    showProperties();
    return false;
}

// The data band an object of band `index` prints with: the band itself, or the data band its
// header, footer or child belongs to (named in `parent`, else the nearest data band below a
// header, above a footer or child; a group footer's group header above it). Empty when there
// is none or it has no name.
static QString dataBandNameOf(const TReportTemplate &templ, int index)
{
    // At most eight steps, so bands that name each other as masters in a circle cannot loop
    // forever.
    for (int hops = 0; index >= 0 && index < int(templ.bands.size()) && hops < 8; ++hops) {
        const TReportBand &b = templ.bands[std::size_t(index)];
        if (b.isData())
            return b.name;
        const TBandKind k = b.kind;
        // Only headers, footers and children lead further; any other non-data band has no data
        // band.
        if (k != TBandKind::GroupHeader && k != TBandKind::GroupFooter && k != TBandKind::DataHeader &&
            k != TBandKind::DataFooter && k != TBandKind::Child)
            return {};
        int next = -1;
        // A named master wins; if several bands carry that name, the last one is taken.
        for (int i = 0; i < int(templ.bands.size()) && !b.parent.isEmpty(); ++i)
            if (templ.bands[std::size_t(i)].name.compare(b.parent, Qt::CaseInsensitive) == 0)
                next = i;
        const bool below = k == TBandKind::GroupHeader || k == TBandKind::DataHeader;
        // Without a named master, headers search downwards, and footers and children upwards.
        // Example: a DataFooter at index 5 with no parent and a MasterData at 3 gives 3, whose
        // name is returned on the next step.
        for (int i = index + (below ? 1 : -1); next < 0 && i >= 0 && i < int(templ.bands.size()); i += below ? 1 : -1)
            if (k == TBandKind::GroupFooter ? templ.bands[std::size_t(i)].kind == TBandKind::GroupHeader
                                            : templ.bands[std::size_t(i)].isData())
                next = i;
        index = next;
    }
    return {};
}

void TReportDesigner::btnExpressionClick()
{
    const TSelection selection = ui->canvas->Selection();
    // Runs only while the text box is part of the panel, that is, when every selected object can
    // hold a text.
    if (selection.isEmpty() || !ui->edtText->isVisibleTo(ui->grpObject))
        return;
    TReportExpressionEditor editor(report_.AvailableDataSets(), this);
    editor.AddDialogControls(templ_.dialogs);
    std::vector<TReportExpressionEditor::TDataBand> dataBands;
    // Only data bands with both a name and a dataset are offered to the editor.
    for (const TReportBand &b : templ_.bands)
        if (b.isData() && !b.name.isEmpty() && !b.dataSet.isEmpty())
            dataBands.push_back({b.name, b.dataSet});
    // The first selected object's band decides which data band the editor starts with.
    editor.SetDataBands(dataBands, dataBandNameOf(templ_, selection.first().band));
    editor.SetText(objectAt(templ_, selection.first()).text);
    if (editor.exec() != QDialog::Accepted)
        return;
    const QString text = editor.Text();
    // The accepted text replaces the text of every selected object, not only the first.
    edit("Текст", [&] {
        for (const TObjectRef &ref : selection)
            objectAt(templ_, ref).text = text;
    });
}

void TReportDesigner::canvasObjectDoubleClicked()
{
    // A sub-report opens its sub-page.
    const TSelection selection = ui->canvas->Selection();
    if (selection.size() == 1 && objectAt(templ_, selection.first()).kind == TObjectKind::SubReport) {
        const QString name = objectAt(templ_, selection.first()).subPage;
        // Matched ignoring case; ShowPage ignores a page that is already shown.
        for (int i = 0; i < int(templ_.subPages.size()); ++i)
            if (templ_.subPages[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
                ShowPage(i);
        return;
    }
    // Any other double-click opens the expression editor, which does nothing for objects that
    // cannot hold a text.
    btnExpressionClick();
}

void TReportDesigner::btnPageSetupClick()
{
    TReportPageSetup setup(this);
    setup.SetPage(templ_.page);
    if (setup.exec() != QDialog::Accepted)
        return;
    const TReportPage page = setup.Page();
    // An unchanged page compares equal and leaves no undo step.
    edit("Параметры страницы", [&] { templ_.page = page; });
}

// --- preview, save and close

void TReportDesigner::tabsCurrentChanged(int index)
{
    // The preview is rebuilt each time its tab is opened, from the template as it is edited then.
    if (ui->tabs->widget(index) == ui->tabPreview)
        preparePreview();
}

void TReportDesigner::preparePreview()
{
    try {
        const TReportTemplate edited = whole(templ_);
        // A template with nothing in it is replaced by a plain table of the available datasets on
        // the same page.
        TReportTemplate run = edited.isEmpty() ? tableTemplate(report_.AvailableDataSets(), edited.page) : edited;
        const TDataSetLookup lookup = [this](const QString &name) { return report_.FindDataSet(name); };
        // The dialogs are not shown here: their controls give the values they start with.
        run.dialogs = edited.dialogs;
        // fillDialogItems and layoutReport look datasets up by name through the source.
        fillDialogItems(run, lookup);
        prepared_ = layoutReport(run, lookup);
        ui->lblPreviewError->hide();
    } catch (const std::exception &e) {
        // A half-typed expression is no error worth a message box: the tab says what is wrong.
        prepared_ = {};
        ui->lblPreviewError->setText("Отчёт не построен: " + QString::fromUtf8(e.what()));
        ui->lblPreviewError->show();
    }
    // Set on both paths; after an error the view gets the cleared report.
    ui->previewView->SetReport(&prepared_);
}

void TReportDesigner::btnSaveClick()
{
    // The whole template, so the sub-pages' bands are back in their sub-pages.
    report_.SetTemplate(whole(templ_));
    saved_ = true;
    // Marks the current undo state as the saved one; undoing or redoing past it makes the stack
    // unclean again.
    undo_.setClean();
}

void TReportDesigner::reject()
{
    // Cancel keeps the designer open, Yes saves and then closes, and No closes and drops the
    // edits; Escape arrives here too, as QDialog maps it to reject.
    if (Modified()) {
        TQuestion q;
        q.text = "Сохранить изменения шаблона?";
        q.buttons = {mrYes, mrNo, mrCancel};
        const int answer = TDialogs::Current().Ask(q);
        if (answer == mrCancel)
            return;
        if (answer == mrYes)
            btnSaveClick();
    }
    QDialog::reject();
}
