/*
 * Scroll area that stacks a prepared report's pages vertically in content pixels, keeping each
 * page's top in tops_, and paints only the pages that cross the exposed area. The zoom comes
 * either from a fit mode, recomputed on resize and on report change, or from a custom value; zoom
 * and size changes made by the user or by a resize run through keepPlace, so the reader stays at
 * the same spot. The current page follows the user's scrolling, but not the view's own scrolls,
 * which scrolling_ marks, and each change of it is signalled once.
 */
#include "ReportPageView.h"

#include "ReportPainter.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kGap = 12; // pixels round and between the pages

} // namespace

TReportPageView::TReportPageView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The paint event fills the whole exposed area itself.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

void TReportPageView::SetReport(const TPreparedReport *report)
{
    report_ = report;
    // Marks and the current page belong to the old report; SetCurrentPage below then scrolls to
    // the first page.
    marks_.clear();
    currentMark_ = -1;
    current_ = 0;
    ReportChanged();
    SetCurrentPage(1);
}

void TReportPageView::ReportChanged()
{
    // Clamps the current page to the new page count: an empty report leaves 0, and a report that
    // gains pages starts at page 1.
    const int count = PageCount();
    if (current_ > count)
        current_ = count;
    if (current_ == 0 && count > 0)
        current_ = 1;
    fitZoom();
    relayout();
    if (current_ > 0)
        SetCurrentPage(current_);
    // Emitted unconditionally, unlike in setCurrent, so listeners hear of every report change.
    emit currentPageChanged(current_);
}

int TReportPageView::PageCount() const
{
    return report_ ? report_->PageCount() : 0;
}

QSizeF TReportPageView::pageSizeMm(int index) const
{
    // Index is 0-based; every caller keeps it below PageCount, which is 0 without a report.
    const TReportPage &page = report_->pages[size_t(index)].page;
    return QSizeF(page.width, page.height);
}

double TReportPageView::PixelsPerMm() const
{
    // Horizontal DPI over 25.4 mm per inch, times the zoom: at 96 DPI and zoom 1 this is about
    // 3.78 px per mm.
    return logicalDpiX() / 25.4 * zoom_;
}

void TReportPageView::relayout()
{
    const double px = PixelsPerMm();
    tops_.clear();
    // Pages stack with kGap above, between and below them: two A4 pages at 96 DPI and zoom 1 give
    // tops 12 and 1147 (12 + 1123 + 12) and a content height of 2282.
    int y = kGap;
    int widest = 0;
    for (int i = 0; i < PageCount(); ++i) {
        tops_.push_back(y);
        const QSizeF size = pageSizeMm(i);
        y += int(std::lround(size.height() * px)) + kGap;
        widest = std::max(widest, int(std::lround(size.width() * px)));
    }
    contentWidth_ = widest + 2 * kGap;
    contentHeight_ = y;
    const QSize view = viewport()->size();
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setPageStep(view.width());
    // The range is whatever exceeds one viewport; content that fits gives a range of 0.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - view.height()));
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth_ - view.width()));
    viewport()->update();
}

void TReportPageView::fitZoom()
{
    // A custom zoom is left alone, and with no pages there is nothing to fit.
    if (mode_ == TZoomMode::Custom || PageCount() == 0)
        return;
    double widest = 0;
    double tallest = 0;
    for (int i = 0; i < PageCount(); ++i) {
        widest = std::max(widest, pageSizeMm(i).width());
        tallest = std::max(tallest, pageSizeMm(i).height());
    }
    const double mm = logicalDpiX() / 25.4;
    // The scroll bar's room is left out, so that fitting never makes a scroll bar appear.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize view = viewport()->size();
    // Room between the side gaps over the widest page's width at zoom 1; e.g. 818 px of view with
    // no bar and A4's 210 mm at 96 DPI gives (818 − 24) / 793.7 ≈ 1.0.
    const double byWidth = (view.width() - 2 * kGap - (mode_ == TZoomMode::PageWidth ? bar : 0)) / (widest * mm);
    double zoom = byWidth;
    // Whole page takes the smaller of the width fit and the height fit, so the tallest page fits
    // entirely.
    if (mode_ == TZoomMode::WholePage)
        zoom = std::min(byWidth, (view.height() - 2 * kGap) / (tallest * mm));
    zoom = std::clamp(zoom, 0.05, 10.0);
    // Signals only a real change of zoom.
    if (std::abs(zoom - zoom_) > 1e-9) {
        zoom_ = zoom;
        emit zoomChanged(zoom_);
    }
}

void TReportPageView::SetCurrentPage(int page)
{
    if (PageCount() == 0)
        return;
    // Requests outside the report, such as PgDn on the last page, stay at the nearest end.
    page = std::clamp(page, 1, PageCount());
    // Keeps the scroll this causes from recomputing the page from the probe line; the page is set
    // explicitly afterwards.
    scrolling_ = true;
    verticalScrollBar()->setValue(tops_[page - 1] - kGap);
    scrolling_ = false;
    setCurrent(page);
}

void TReportPageView::ShowPlace(int page, double topMm)
{
    if (PageCount() == 0)
        return;
    page = std::clamp(page, 1, PageCount());
    // topMm is converted at the current zoom, so the place is found at any zoom.
    const int y = tops_[page - 1] + int(topMm * PixelsPerMm());
    scrolling_ = true;
    // The place a little below the top of the view, so that what precedes it shows too.
    verticalScrollBar()->setValue(y - viewport()->height() / 4);
    scrolling_ = false;
    setCurrent(page);
}

void TReportPageView::setCurrent(int page)
{
    if (page == current_)
        return;
    current_ = page;
    emit currentPageChanged(current_);
}

void TReportPageView::pageFromScroll()
{
    if (PageCount() == 0)
        return;
    // The page that holds the line a third down the view.
    const int probe = verticalScrollBar()->value() + viewport()->height() / 3;
    // First top below the probe: its index is the 1-based number of the page holding the probe.
    // With tops 12 and 1147, a probe at 800 gives page 1; a probe in the gap above the first page
    // gives 0, raised to 1.
    const auto at = std::upper_bound(tops_.begin(), tops_.end(), probe);
    setCurrent(std::max(1, int(at - tops_.begin())));
}

void TReportPageView::SetZoom(double zoom)
{
    zoom = std::clamp(zoom, 0.05, 10.0);
    // Any explicit zoom leaves the fit modes, even when the value does not change.
    mode_ = TZoomMode::Custom;
    if (std::abs(zoom - zoom_) < 1e-9)
        return;
    // Zoom and layout change inside keepPlace, so the spot being read stays at the top of the
    // view.
    keepPlace([this, zoom] {
        zoom_ = zoom;
        relayout();
    });
    emit zoomChanged(zoom_);
}

void TReportPageView::SetZoomMode(TZoomMode mode)
{
    mode_ = mode;
    if (mode == TZoomMode::Custom)
        return;
    // fitZoom emits zoomChanged itself when the value moves.
    keepPlace([this] {
        fitZoom();
        relayout();
    });
}

QList<double> TReportPageView::ZoomSteps()
{
    return {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
}

void TReportPageView::ZoomIn()
{
    // The first step above the current zoom; the 1e-6 margin keeps a zoom equal to a step from
    // choosing that same step. At the highest step nothing happens.
    for (double step : ZoomSteps())
        if (step > zoom_ + 1e-6) {
            SetZoom(step);
            return;
        }
}

void TReportPageView::ZoomOut()
{
    const QList<double> steps = ZoomSteps();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (*it < zoom_ - 1e-6) {
            SetZoom(*it);
            return;
        }
}

void TReportPageView::SetMarks(const QList<TPageMark> &marks, int current)
{
    marks_ = marks;
    currentMark_ = current;
    viewport()->update();
}

QRect TReportPageView::PageRect(int page) const
{
    // Empty rect for pages outside the report.
    if (page < 1 || page > PageCount())
        return {};
    const double px = PixelsPerMm();
    const QSizeF size = pageSizeMm(page - 1);
    const int width = int(std::lround(size.width() * px));
    const int height = int(std::lround(size.height() * px));
    // Narrow pages stand in the middle of the view; wide ones scroll sideways.
    const int room = std::max(contentWidth_, viewport()->width());
    const int left = (room - width) / 2 - horizontalScrollBar()->value();
    return QRect(left, tops_[page - 1] - verticalScrollBar()->value(), width, height);
}

void TReportPageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), QColor(0x80, 0x80, 0x80));
    const double px = PixelsPerMm();
    for (int page = 1; page <= PageCount(); ++page) {
        const QRect r = PageRect(page);
        // Pages are ordered by top: those above the exposed area are skipped, and the first one
        // below it ends the loop.
        if (r.bottom() < event->rect().top())
            continue;
        if (r.top() > event->rect().bottom())
            break;
        // A shadow offset 3 px right and down, painted before the page covers all but its edge.
        painter.fillRect(r.translated(3, 3), QColor(0x50, 0x50, 0x50));
        painter.fillRect(r, Qt::white);
        painter.save();
        painter.setClipRect(r);
        painter.translate(r.topLeft());
        painter.setRenderHint(QPainter::Antialiasing);
        // Painted at the paper's real size and scaled as a whole, so that the fonts (in
        // points) shrink and grow with the zoom like everything else.
        painter.save();
        painter.scale(zoom_, zoom_);
        // The painter's zoom scale times the unzoomed pixels per mm yields the zoomed page.
        paintReportPage(painter, report_->pages[size_t(page - 1)], logicalDpiX() / 25.4);
        painter.restore();
        // Marks are drawn after the scale is undone, using the zoomed pixels per mm, on top of the
        // page's content and inside its clip.
        for (int m = 0; m < marks_.size(); ++m) {
            if (marks_[m].page != page)
                continue;
            const QRectF mr(marks_[m].rect.left() * px, marks_[m].rect.top() * px, marks_[m].rect.width() * px,
                            marks_[m].rect.height() * px);
            if (m == currentMark_) {
                // The current mark gets a stronger orange fill and a 2 px outline; the others a
                // translucent yellow fill.
                painter.fillRect(mr, QColor(255, 140, 0, 110));
                painter.setPen(QPen(QColor(220, 90, 0), 2));
                painter.drawRect(mr);
            } else {
                painter.fillRect(mr, QColor(255, 235, 0, 100));
            }
        }
        painter.restore();
    }
}

void TReportPageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The fit modes depend on the viewport's size, so the zoom is fitted again here.
    keepPlace([this] {
        fitZoom();
        relayout();
    });
}

void TReportPageView::keepPlace(const std::function<void()> &change)
{
    // The place at the top of the view, as the page and millimetres below its top.
    const int page = current_;
    const double px = PixelsPerMm();
    // Kept in millimetres so that it survives a zoom: 500 px below the top at 3.78 px/mm is about
    // 132 mm, which at double zoom comes back as about 1000 px. Without a valid current page the
    // offset is 0.
    const double below =
        page > 0 && page <= int(tops_.size()) ? (verticalScrollBar()->value() - tops_[size_t(page - 1)]) / px : 0;
    change();
    // With no current page, or one the change removed, only the change itself applies.
    if (page < 1 || page > PageCount())
        return;
    scrolling_ = true;
    verticalScrollBar()->setValue(tops_[size_t(page - 1)] + int(std::lround(below * PixelsPerMm())));
    scrolling_ = false;
    setCurrent(page);
}

void TReportPageView::wheelEvent(QWheelEvent *event)
{
    // Ctrl with the wheel zooms one step per event whatever the delta's size, and the event is
    // consumed; without Ctrl the wheel scrolls as usual.
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->angleDelta().y() > 0)
            ZoomIn();
        else if (event->angleDelta().y() < 0)
            ZoomOut();
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void TReportPageView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
        // Paging moves to page tops rather than by viewport height; SetCurrentPage clamps at both
        // ends.
        SetCurrentPage(current_ + 1);
        break;
    case Qt::Key_PageUp:
        SetCurrentPage(current_ - 1);
        break;
    case Qt::Key_Home:
        SetCurrentPage(1);
        break;
    case Qt::Key_End:
        SetCurrentPage(PageCount());
        break;
    case Qt::Key_Plus:
        if (event->modifiers() & Qt::ControlModifier)
            ZoomIn();
        else
            QAbstractScrollArea::keyPressEvent(event);
        break;
    case Qt::Key_Minus:
        if (event->modifiers() & Qt::ControlModifier)
            ZoomOut();
        else
            QAbstractScrollArea::keyPressEvent(event);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        // Returns before accept, leaving the event as the base class left it.
        return;
    }
    event->accept();
}

void TReportPageView::scrollContentsBy(int dx, int dy)
{
    viewport()->update();
    Q_UNUSED(dx);
    // Only vertical scrolling by the user updates the current page; the view's own scrolls set it
    // themselves.
    if (dy != 0 && !scrolling_)
        pageFromScroll();
}
