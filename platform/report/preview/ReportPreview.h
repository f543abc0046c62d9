#pragma once

#include <QDialog>

#include <memory>

class QPrinter;
class TReport;
class TReportExportFilter;

namespace Ui {
class ReportPreview;
}

// The preview window of a prepared report: its pages, zoom, printing and the exports.
class TReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit TReportPreview(TReport &report, QWidget *parent = nullptr);
    ~TReportPreview() override;

    int PageCount() const;

public slots:
    void btnPrintClick();
    void btnPdfClick();
    void btnRtfClick();
    void btnExcelClick();
    void btnZoomInClick();
    void btnZoomOutClick();
    void previewPaintRequested(QPrinter *printer);

private:
    void exportThrough(TReportExportFilter &filter);

    std::unique_ptr<Ui::ReportPreview> ui;
    TReport &report_;
};
