/*
 * The preview dialog wraps a TPreviewSource: it gives the source's prepared report to the page
 * view, then rebuilds the navigator, outline, find results, zoom box and command states from it in
 * reportChanged each time the pages change. Users act through slots that either move the view
 * (pages, zoom, outline, find marks) or ask the source to print, export, save, load or prepare
 * again. Opening a file sets fromFile_, which turns off page setup and the designer for the rest
 * of the window's life. Window geometry, zoom and whether the outline shows are read from settings
 * before the first rebuild and written back in done.
 */
#include "ReportPreview.h"
#include "ui_ReportPreview.h"

#include "Dialogs.h"
#include "PreparedReport.h"
#include "ReportExport.h"
#include "ReportPageSetup.h"
#include "ReportSettings.h"
#include "ReportTemplate.h"

#include <QIntValidator>
#include <QKeyEvent>
#include <QMenu>

#include <cmath>

namespace {

// A file dialog filter: the description before '|', the file pattern after it.
const QString kPreparedFilter = QStringLiteral("Подготовленный отчёт|*.svrp");

// Negative ints as combo item data, so they never collide with the double zoom factors the other
// items carry.
enum { kZoomPageWidth = -1, kZoomWholePage = -2 };

} // namespace

// Pages are scanned in order and objects in their page order, so marks come out sorted by page.
// Only text objects count. Pages are 1-based in the marks: a hit on pages[0] is page 1.
QList<TPageMark> findReportText(const TPreparedReport &report, const QString &text, Qt::CaseSensitivity cs)
{
    QList<TPageMark> marks;
    // An empty search yields no marks rather than matching every text.
    if (text.isEmpty())
        return marks;
    for (int p = 0; p < report.PageCount(); ++p)
        for (const auto &object : report.pages[size_t(p)].objects)
            if (object.kind == TPreparedKind::Text && object.text.contains(text, cs))
                marks.append({p + 1, object.rect});
    return marks;
}

// Takes the part before the first '|', so "Документ PDF|*.pdf" gives "Документ PDF".
QString TReportPreview::FormatCaption(const TReportExportFilter &filter)
{
    // The description its file dialog shows ("Документ PDF").
    return filter.FileFilter().section('|', 0, 0);
}

TReportPreview::TReportPreview(TPreviewSource &report, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReportPreview>()), report_(report)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    // Keeps the page field to whole numbers from 1 up; larger numbers are clamped by the view (see
    // edtPageReturnPressed).
    ui->edtPage->setValidator(new QIntValidator(1, 999999, ui->edtPage));
    // The outline pane keeps its width and the pages take any extra room.
    ui->splitter->setStretchFactor(0, 0);
    ui->splitter->setStretchFactor(1, 1);
    ui->splitter->setSizes({220, 880});

    for (double step : TReportPageView::ZoomSteps())
        ui->cmbZoom->addItem(QString("%1 %").arg(int(std::lround(step * 100))), step);
    ui->cmbZoom->addItem("По ширине", int(kZoomPageWidth));
    ui->cmbZoom->addItem("Страница целиком", int(kZoomWholePage));

    filters_ = reportExportFilters();
    auto *menu = new QMenu(ui->btnExport);
    for (int i = 0; i < int(filters_.size()); ++i)
        menu->addAction(FormatCaption(*filters_[size_t(i)]) + "…", this, [this, i] { exportAs(i); });
    ui->btnExport->setMenu(menu);

    auto *tools = new QMenu(ui->btnTools);
    tools->addAction(ui->actExpandOutline);
    tools->addAction(ui->actCollapseOutline);
    tools->addSeparator();
    tools->addAction(ui->actFitPage);
    tools->addAction(ui->actFitWidth);
    tools->addSeparator();
    tools->addAction(ui->actFullScreen);
    ui->btnTools->setMenu(tools);

    // One flag per button or group of controls; a control is hidden when its flag is clear.
    const int buttons = report_.PreviewButtons();
    const auto show = [buttons](QWidget *w, int button) { w->setVisible((buttons & button) != 0); };
    show(ui->btnPrint, TPreviewSource::pbPrint);
    show(ui->btnOpen, TPreviewSource::pbLoad);
    show(ui->btnSave, TPreviewSource::pbSave);
    show(ui->btnExport, TPreviewSource::pbExport);
    show(ui->btnQuickExport, TPreviewSource::pbExportQuick);
    show(ui->btnFind, TPreviewSource::pbFind);
    show(ui->btnOutline, TPreviewSource::pbOutline);
    show(ui->btnPageSetup, TPreviewSource::pbPageSetup);
    show(ui->btnEdit, TPreviewSource::pbEdit);
    show(ui->btnTools, TPreviewSource::pbTools);
    for (QWidget *w : {static_cast<QWidget *>(ui->btnFirst), static_cast<QWidget *>(ui->btnPrior),
                       static_cast<QWidget *>(ui->edtPage), static_cast<QWidget *>(ui->lblPageCount),
                       static_cast<QWidget *>(ui->btnNext), static_cast<QWidget *>(ui->btnLast)})
        show(w, TPreviewSource::pbNavigator);
    for (QWidget *w : {static_cast<QWidget *>(ui->btnZoomOut), static_cast<QWidget *>(ui->cmbZoom),
                       static_cast<QWidget *>(ui->btnZoomIn), static_cast<QWidget *>(ui->btnPageWidth),
                       static_cast<QWidget *>(ui->btnWholePage)})
        show(w, TPreviewSource::pbZoom);
    // The actions are disabled along with their buttons, so shortcuts cannot reach commands the
    // source does not offer.
    ui->actFind->setEnabled((buttons & TPreviewSource::pbFind) != 0);
    ui->actPrint->setEnabled((buttons & TPreviewSource::pbPrint) != 0);

    // Runs before the report is shown, so outlineWanted_ and the zoom mode are already set when
    // fillOutline and showZoom run inside reportChanged.
    restoreSettings();
    ui->pageView->SetReport(&report_.PreparedReport());
    reportChanged();
    ui->pageView->setFocus();
}

void TReportPreview::restoreSettings()
{
    const TReportSettings settings(QStringLiteral("Preview"));
    restoreGeometry(settings.Bytes(QStringLiteral("Geometry")));
    const QString zoom = settings.Text(QStringLiteral("Zoom"));
    // A zoom saved as a mode is a string. Anything else is read as a percentage, the way
    // keepSettings writes it: 150 gives SetZoom(1.5). A result of 0 or less leaves the view's own
    // zoom.
    if (zoom == QLatin1String("page-width")) {
        ui->pageView->SetZoomMode(TReportPageView::TZoomMode::PageWidth);
    } else if (zoom == QLatin1String("whole-page")) {
        ui->pageView->SetZoomMode(TReportPageView::TZoomMode::WholePage);
    } else {
        const double percent = settings.Real(QStringLiteral("Zoom"), 0, 5, 1000);
        if (percent > 0)
            ui->pageView->SetZoom(percent / 100);
    }
    // Shown when the report has an outline (fillOutline).
    outlineWanted_ = settings.Flag(QStringLiteral("Outline"), false);
}

void TReportPreview::keepSettings()
{
    // The settings are written while the window is still open (done calls this before
    // QDialog::done), so saveGeometry sees the real window.
    TReportSettings settings(QStringLiteral("Preview"));
    // The next window opens as this one stood before full screen.
    if (isFullScreen())
        ui->actFullScreen->setChecked(false);
    settings.Set(QStringLiteral("Geometry"), saveGeometry());
    switch (ui->pageView->ZoomMode()) {
    case TReportPageView::TZoomMode::PageWidth:
        settings.Set(QStringLiteral("Zoom"), QStringLiteral("page-width"));
        break;
    case TReportPageView::TZoomMode::WholePage:
        settings.Set(QStringLiteral("Zoom"), QStringLiteral("whole-page"));
        break;
    case TReportPageView::TZoomMode::Custom:
        settings.Set(QStringLiteral("Zoom"), ui->pageView->Zoom() * 100);
        break;
    }
    settings.Set(QStringLiteral("Outline"), outlineWanted_);
}

void TReportPreview::done(int result)
{
    keepSettings();
    QDialog::done(result);
}

TReportPreview::~TReportPreview() = default;

int TReportPreview::PageCount() const
{
    return ui->pageView->PageCount();
}

int TReportPreview::CurrentPage() const
{
    return ui->pageView->CurrentPage();
}

TReportPageView &TReportPreview::PageView()
{
    return *ui->pageView;
}

void TReportPreview::reportChanged()
{
    // The view is updated first so that PageCount and CurrentPage below reflect the new pages.
    ui->pageView->ReportChanged();
    ui->lblPageCount->setText(QString("из %1").arg(PageCount()));
    pageViewCurrentPageChanged(ui->pageView->CurrentPage());
    fillOutline();
    // Repeats the current search on the new pages and drops marks that belonged to the old ones.
    edtFindTextChanged();
    showZoom();
    enableCommands();
}

void TReportPreview::enableCommands()
{
    // With no pages, nothing can be printed, saved, exported or searched.
    const bool pages = PageCount() > 0;
    for (QWidget *w : {static_cast<QWidget *>(ui->btnPrint), static_cast<QWidget *>(ui->btnSave),
                       static_cast<QWidget *>(ui->btnExport), static_cast<QWidget *>(ui->btnQuickExport),
                       static_cast<QWidget *>(ui->btnFind)})
        w->setEnabled(pages);
    // Pages read from a file have no template here to be prepared again from.
    ui->btnPageSetup->setEnabled(!fromFile_);
    ui->btnEdit->setEnabled(!fromFile_);
    // Refreshed here because exportAs changes quickFormat_ and then calls this.
    ui->btnQuickExport->setToolTip(
        QString("Быстрый экспорт: %1, без окна параметров").arg(FormatCaption(*filters_[size_t(quickFormat_)])));
}

void TReportPreview::fillOutline()
{
    ui->treeOutline->clear();
    // Each entry under the last entry of the level above it.
    QList<QTreeWidgetItem *> parents;
    for (const TOutlineItem &entry : report_.PreparedReport().outline) {
        // A level can be at most one deeper than the entry before it. For example, levels 0 then 2
        // make the second entry a child of the first. Trimming parents to `level` leaves only that
        // entry's ancestors.
        const int level = std::clamp(entry.level, 0, int(parents.size()));
        parents.resize(level);
        auto *item = level == 0 ? new QTreeWidgetItem(ui->treeOutline, {entry.text})
                                : new QTreeWidgetItem(parents.back(), {entry.text});
        // The 1-based page and the top are read back by treeOutlineItemActivated.
        item->setData(0, Qt::UserRole, entry.page + 1);
        item->setData(0, Qt::UserRole + 1, entry.top);
        item->setToolTip(0, QString("Страница %1").arg(entry.page + 1));
        parents.append(item);
    }
    ui->treeOutline->expandToDepth(0);
    const bool any = ui->treeOutline->topLevelItemCount() > 0;
    const bool wanted = outlineWanted_;
    ui->btnOutline->setEnabled(any);
    ui->actExpandOutline->setEnabled(any);
    ui->actCollapseOutline->setEnabled(any);
    // setChecked can reach btnOutlineToggled, which stores the button's state. With no outline
    // that would store false, so the earlier wish is put back below.
    ui->btnOutline->setChecked(any && wanted);
    // A report without an outline says nothing of whether the user wants one.
    outlineWanted_ = wanted;
}

void TReportPreview::btnOutlineToggled(bool on)
{
    ui->treeOutline->setVisible(on);
    outlineWanted_ = on;
}

void TReportPreview::actExpandOutlineTriggered()
{
    // Does nothing when the report has no outline; otherwise it shows the tree as well as
    // expanding it.
    if (!ui->btnOutline->isEnabled())
        return;
    ui->btnOutline->setChecked(true);
    ui->treeOutline->expandAll();
}

void TReportPreview::actCollapseOutlineTriggered()
{
    ui->treeOutline->collapseAll();
}

void TReportPreview::actFullScreenToggled(bool on)
{
    if (on) {
        // Recorded on entering full screen so that leaving it goes back to maximized or normal as
        // before.
        wasMaximized_ = isMaximized();
        showFullScreen();
    } else if (wasMaximized_) {
        showMaximized();
    } else {
        showNormal();
    }
}

void TReportPreview::treeOutlineItemActivated(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const int page = item->data(0, Qt::UserRole).toInt();
    const double top = item->data(0, Qt::UserRole + 1).toDouble();
    // Items without page data give 0 and are ignored.
    if (page > 0)
        ui->pageView->ShowPlace(page, top);
}

// --- navigator

void TReportPreview::pageViewCurrentPageChanged(int page)
{
    // Page 0 means no pages: the field goes blank and all four buttons below turn off, since 0 < 0
    // is false.
    ui->edtPage->setText(page > 0 ? QString::number(page) : QString());
    const int count = PageCount();
    ui->btnFirst->setEnabled(page > 1);
    ui->btnPrior->setEnabled(page > 1);
    ui->btnNext->setEnabled(page < count);
    ui->btnLast->setEnabled(page < count);
}

void TReportPreview::btnFirstClick()
{
    ui->pageView->SetCurrentPage(1);
}

void TReportPreview::btnPriorClick()
{
    ui->pageView->SetCurrentPage(CurrentPage() - 1);
}

void TReportPreview::btnNextClick()
{
    ui->pageView->SetCurrentPage(CurrentPage() + 1);
}

void TReportPreview::btnLastClick()
{
    ui->pageView->SetCurrentPage(PageCount());
}

void TReportPreview::edtPageReturnPressed()
{
    bool ok = false;
    // Empty or non-numeric text moves nothing, but the field is still reset below.
    const int page = ui->edtPage->text().toInt(&ok);
    if (ok)
        ui->pageView->SetCurrentPage(page);
    // A number past the last page shows the last one; the field shows where the view is.
    pageViewCurrentPageChanged(CurrentPage());
    ui->pageView->setFocus();
}

void TReportPreview::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // Keys the focused control did not take turn the pages wherever the focus is.
        QCoreApplication::sendEvent(ui->pageView, event);
        return;
    case Qt::Key_Escape:
        // Escape closes the find panel only while the focus is inside it; otherwise the dialog
        // handles the key as usual.
        if (ui->panelFind->isVisible() && ui->panelFind->isAncestorOf(focusWidget())) {
            btnFindCloseClick();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

// --- zoom

void TReportPreview::showZoom()
{
    // 0 stands for a custom zoom, matched against the double items within 1e-6. A custom zoom that
    // is not among the steps leaves no item selected (index -1), and the tooltip still gives the
    // exact percentage.
    int data = 0;
    switch (ui->pageView->ZoomMode()) {
    case TReportPageView::TZoomMode::PageWidth:
        data = kZoomPageWidth;
        break;
    case TReportPageView::TZoomMode::WholePage:
        data = kZoomWholePage;
        break;
    case TReportPageView::TZoomMode::Custom:
        break;
    }
    int index = -1;
    for (int i = 0; i < ui->cmbZoom->count() && index < 0; ++i) {
        const QVariant v = ui->cmbZoom->itemData(i);
        if (data != 0 ? (v.typeId() == QMetaType::Int && v.toInt() == data)
                      : (v.typeId() == QMetaType::Double && std::abs(v.toDouble() - ui->pageView->Zoom()) < 1e-6))
            index = i;
    }
    ui->cmbZoom->setCurrentIndex(index);
    ui->cmbZoom->setToolTip(QString("Масштаб: %1 %").arg(int(std::lround(ui->pageView->Zoom() * 100))));
}

void TReportPreview::pageViewZoomChanged()
{
    showZoom();
}

void TReportPreview::btnZoomInClick()
{
    ui->pageView->ZoomIn();
    showZoom();
}

void TReportPreview::btnZoomOutClick()
{
    ui->pageView->ZoomOut();
    showZoom();
}

void TReportPreview::btnPageWidthClick()
{
    ui->pageView->SetZoomMode(TReportPageView::TZoomMode::PageWidth);
    showZoom();
}

void TReportPreview::btnWholePageClick()
{
    ui->pageView->SetZoomMode(TReportPageView::TZoomMode::WholePage);
    showZoom();
}

void TReportPreview::cmbZoomActivated(int index)
{
    const QVariant v = ui->cmbZoom->itemData(index);
    // Double data is a zoom factor; int data is one of the two mode values.
    if (v.typeId() == QMetaType::Double)
        ui->pageView->SetZoom(v.toDouble());
    else if (v.toInt() == kZoomPageWidth)
        ui->pageView->SetZoomMode(TReportPageView::TZoomMode::PageWidth);
    else if (v.toInt() == kZoomWholePage)
        ui->pageView->SetZoomMode(TReportPageView::TZoomMode::WholePage);
    showZoom();
    ui->pageView->setFocus();
}

// --- find

void TReportPreview::actFindTriggered()
{
    if (!ui->btnFind->isEnabled())
        return;
    ui->btnFind->setChecked(true);
    ui->edtFind->setFocus();
    ui->edtFind->selectAll();
}

void TReportPreview::btnFindToggled(bool on)
{
    ui->panelFind->setVisible(on);
    if (on) {
        ui->edtFind->setFocus();
        ui->edtFind->selectAll();
    } else {
        found_.clear();
        foundIndex_ = -1;
        ui->pageView->SetMarks({});
        ui->pageView->setFocus();
    }
}

void TReportPreview::btnFindCloseClick()
{
    ui->btnFind->setChecked(false);
}

void TReportPreview::edtFindTextChanged()
{
    // Results are kept only while the panel is open; btnFindToggled has already cleared the marks.
    if (!ui->panelFind->isVisible()) {
        found_.clear();
        foundIndex_ = -1;
        return;
    }
    const Qt::CaseSensitivity cs = ui->chkFindCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    found_ = findReportText(report_.PreparedReport(), ui->edtFind->text(), cs);
    foundIndex_ = -1;
    if (found_.isEmpty()) {
        ui->pageView->SetMarks({});
        ui->lblFindResult->setText(ui->edtFind->text().isEmpty() ? QString() : QString("Не найдено"));
        return;
    }
    // The first place on the page being read or after it.
    int first = 0;
    while (first < found_.size() && found_[first].page < CurrentPage())
        ++first;
    goToFound(first < found_.size() ? first : 0);
}

void TReportPreview::goToFound(int index)
{
    // `index` must be a valid position in found_. The label counts from 1.
    foundIndex_ = index;
    const TPageMark &mark = found_[index];
    ui->pageView->SetMarks(found_, index);
    ui->pageView->ShowPlace(mark.page, mark.rect.top());
    ui->lblFindResult->setText(QString("Найдено: %1 из %2").arg(index + 1).arg(found_.size()));
}

void TReportPreview::btnFindNextClick()
{
    // Next and prior open the find panel when it is hidden, rather than searching.
    if (!ui->panelFind->isVisible()) {
        actFindTriggered();
        return;
    }
    if (found_.isEmpty())
        return;
    // Wraps around: with 3 marks, moving on from index 2 goes to 0.
    goToFound((foundIndex_ + 1) % int(found_.size()));
}

void TReportPreview::btnFindPriorClick()
{
    if (!ui->panelFind->isVisible()) {
        actFindTriggered();
        return;
    }
    if (found_.isEmpty())
        return;
    // Adding the count keeps the index non-negative: from 0 with 3 marks it goes to 2.
    goToFound((foundIndex_ - 1 + int(found_.size())) % int(found_.size()));
}

// --- commands

void TReportPreview::btnPrintClick()
{
    if (PageCount() == 0)
        return;
    try {
        report_.Print();
    } catch (...) {
        HandleException();
    }
}

void TReportPreview::exportAs(int index)
{
    // The range check also covers btnPdfClick and the other fixed-index slots when there are fewer
    // filters.
    if (index < 0 || index >= int(filters_.size()) || PageCount() == 0)
        return;
    // Becomes the quick-export format even if the export then fails.
    quickFormat_ = index;
    TReportExportFilter &filter = *filters_[size_t(index)];
    // The filter asks for its file and options itself.
    filter.ShowDialog = true;
    try {
        report_.Export(filter);
    } catch (...) {
        HandleException();
    }
    enableCommands();
}

void TReportPreview::btnQuickExportClick()
{
    if (PageCount() == 0)
        return;
    TReportExportFilter &filter = *filters_[size_t(quickFormat_)];
    TFileDialogOptions options;
    options.filter = filter.FileFilter();
    options.defaultExt = filter.DefaultExt();
    // The file last exported to through this filter is offered again.
    options.fileName = filter.FileName;
    const auto fileName = TDialogs::Current().SaveFileName(options);
    if (!fileName)
        return;
    // The options as they were last set; an existing file is still asked about.
    filter.ShowDialog = false;
    filter.FileName = *fileName;
    try {
        report_.Export(filter);
    } catch (...) {
        HandleException();
    }
}

void TReportPreview::btnSaveClick()
{
    if (PageCount() == 0)
        return;
    TFileDialogOptions options;
    options.filter = kPreparedFilter;
    options.defaultExt = "svrp";
    const auto fileName = TDialogs::Current().SaveFileName(options);
    if (!fileName)
        return;
    try {
        report_.SavePreparedReport(*fileName);
    } catch (...) {
        HandleException();
    }
}

void TReportPreview::btnOpenClick()
{
    TFileDialogOptions options;
    options.filter = kPreparedFilter;
    options.defaultExt = "svrp";
    const auto fileName = TDialogs::Current().OpenFileName(options);
    if (!fileName)
        return;
    try {
        report_.LoadPreparedReport(*fileName);
    } catch (...) {
        HandleException();
        return;
    }
    // Reached only after a successful load; a failed one leaves the pages and fromFile_ as they
    // were.
    fromFile_ = true;
    // The view is handed the source's report again, and everything drawn from the pages is
    // rebuilt.
    ui->pageView->SetReport(&report_.PreparedReport());
    reportChanged();
}

void TReportPreview::btnPageSetupClick()
{
    if (fromFile_)
        return;
    TReportPageSetup setup(this);
    setup.SetPage(report_.TemplatePage());
    if (setup.exec() != QDialog::Accepted)
        return;
    try {
        report_.PrepareOnPage(setup.Page());
    } catch (...) {
        HandleException();
    }
    // Runs even when preparing failed, so the window matches whatever pages the source now holds.
    reportChanged();
}

void TReportPreview::btnEditClick()
{
    if (fromFile_ || !(report_.PreviewButtons() & TPreviewSource::pbEdit))
        return;
    try {
        // A false result (designer closed without a new preparation) leaves the window untouched.
        // An exception still rebuilds it.
        if (!report_.DesignAndPrepare())
            return;
    } catch (...) {
        HandleException();
    }
    reportChanged();
}
