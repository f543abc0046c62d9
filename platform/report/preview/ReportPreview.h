#pragma once

#include "ReportPageView.h"
#include "ReportPreviewSource.h"

#include <QDialog>

#include <functional>
#include <memory>

class QTreeWidgetItem;
class TReportExportFilter;

namespace Ui {
class ReportPreview;
}

// Every place in a prepared report whose text holds `text`, page after page.
QList<TPageMark> findReportText(const TPreparedReport &report, const QString &text,
                                Qt::CaseSensitivity cs = Qt::CaseInsensitive);

// The preview window of a prepared report: its pages with a navigator and zoom, find,
// the outline of groups and bookmarks, page setup (the report is prepared again), printing,
// exports, saving and opening prepared reports, the designer when the report allows it, and
// a tools menu of view commands (outline expanded or collapsed, fit page, fit width, full
// screen).
class TReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit TReportPreview(TPreviewSource &report, QWidget *parent = nullptr);
    ~TReportPreview() override;

    int PageCount() const;
    int CurrentPage() const;
    TReportPageView &PageView();
    // The filters of the export menu, in its order. Each keeps its options and file name
    // from one export to the next while the window is open.
    const std::vector<std::unique_ptr<TReportExportFilter>> &ExportFilters() const { return filters_; }
    static QString FormatCaption(const TReportExportFilter &filter);

public slots:
    void btnPrintClick();
    void btnOpenClick();
    void btnSaveClick();
    void btnQuickExportClick();
    void btnPageSetupClick();
    void btnEditClick();
    void btnFirstClick();
    void btnPriorClick();
    void btnNextClick();
    void btnLastClick();
    void edtPageReturnPressed();
    void btnZoomInClick();
    void btnZoomOutClick();
    void btnPageWidthClick();
    void btnWholePageClick();
    void cmbZoomActivated(int index);
    void actFindTriggered();
    void btnFindToggled(bool on);
    void edtFindTextChanged();
    void btnFindNextClick();
    void btnFindPriorClick();
    void btnFindCloseClick();
    void btnOutlineToggled(bool on);
    // The tools menu's view commands (fit page and fit width are the zoom buttons' own).
    void actExpandOutlineTriggered();
    void actCollapseOutlineTriggered();
    void actFullScreenToggled(bool on);
    void treeOutlineItemActivated(QTreeWidgetItem *item);
    void pageViewCurrentPageChanged(int page);
    void pageViewZoomChanged();
    // Exports through the filter of the export menu at `index`, which asks for the file and
    // its options; the quick export repeats the last format asking for the file alone.
    void exportAs(int index);
    // The first formats of the export menu, each by itself.
    void btnPdfClick() { exportAs(0); }
    void btnRtfClick() { exportAs(1); }
    void btnExcelClick() { exportAs(2); }

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The window's place, zoom and outline as the last preview closed with them.
    void restoreSettings();
    void keepSettings();
    void reportChanged();
    void fillOutline();
    void showZoom();
    void goToFound(int index);
    void enableCommands();

    std::unique_ptr<Ui::ReportPreview> ui;
    TPreviewSource &report_;
    bool fromFile_ = false; // the pages came from a file, not from the report's template
    QList<TPageMark> found_;
    int foundIndex_ = -1;
    std::vector<std::unique_ptr<TReportExportFilter>> filters_;
    int quickFormat_ = 0;
    bool outlineWanted_ = false; // the outline shows whenever the report has one
    bool wasMaximized_ = false;  // how the window stood before full screen
};
