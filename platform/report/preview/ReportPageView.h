#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QRectF>

#include <functional>
#include <vector>

struct TPreparedReport;

// A place in a prepared report that the view marks: a rectangle (millimetres from the
// paper's corner) on a page (1-based).
struct TPageMark {
    int page = 0;
    QRectF rect;

    bool operator==(const TPageMark &) const = default;
};

// The pages of a prepared report one below another, as they print, painted by the report
// painter at the chosen zoom. The current page is the one the user is reading: PgDn/PgUp go
// to the next and previous page, Home and End to the first and last, Ctrl with the wheel
// zooms. Found texts are marked over the pages, the current find in a stronger colour.
class TReportPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class TZoomMode { Custom, PageWidth, WholePage };

    explicit TReportPageView(QWidget *parent = nullptr);

    // The report shown (not owned; nullptr shows nothing). Call ReportChanged when its pages
    // change.
    void SetReport(const TPreparedReport *report);
    void ReportChanged();

    int PageCount() const;
    int CurrentPage() const { return current_; } // 1-based; 0 when there is no page
    // Scrolls to the top of a page (clamped to the report's pages).
    void SetCurrentPage(int page);
    // Scrolls so that the place `topMm` millimetres below the page's top is in sight.
    void ShowPlace(int page, double topMm);

    // 1.0 is the paper's real size on the screen.
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    TZoomMode ZoomMode() const { return mode_; }
    void SetZoomMode(TZoomMode mode);
    void ZoomIn();
    void ZoomOut();
    static QList<double> ZoomSteps();

    void SetMarks(const QList<TPageMark> &marks, int current = -1);
    const QList<TPageMark> &Marks() const { return marks_; }

    // Where a page stands in the viewport, in the viewport's coordinates.
    QRect PageRect(int page) const;
    double PixelsPerMm() const;

signals:
    void currentPageChanged(int page);
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF pageSizeMm(int index) const;
    void relayout();
    void fitZoom();
    void setCurrent(int page);
    void pageFromScroll();
    // Makes a change of size or zoom keeping the place being read at the top of the view.
    void keepPlace(const std::function<void()> &change);

    const TPreparedReport *report_ = nullptr;
    std::vector<int> tops_; // each page's top in content pixels
    int contentWidth_ = 0;
    int contentHeight_ = 0;
    double zoom_ = 1.0;
    TZoomMode mode_ = TZoomMode::PageWidth;
    int current_ = 0;
    bool scrolling_ = false; // the view scrolls itself: the current page is set already
    QList<TPageMark> marks_;
    int currentMark_ = -1;
};
