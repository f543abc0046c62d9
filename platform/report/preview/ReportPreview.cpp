#include "ReportPreview.h"
#include "ui_ReportPreview.h"

#include "Dialogs.h"
#include "ReportExport.h"
#include "ReportPainter.h"
#include "TReport.h"

#include <QPainter>
#include <QPrinter>

TReportPreview::TReportPreview(TReport &report, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReportPreview>()), report_(report)
{
    ui->setupUi(this);
    ui->lblPages->setText(QString("Страниц: %1").arg(report_.PreparedReport().PageCount()));
    ui->preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    ui->preview->updatePreview();
}

TReportPreview::~TReportPreview() = default;

int TReportPreview::PageCount() const
{
    return ui->preview->pageCount();
}

void TReportPreview::previewPaintRequested(QPrinter *printer)
{
    printer->setFullPage(true);
    printer->setPageLayout(reportPageLayout(report_.PreparedReport().page));
    QPainter painter(printer);
    paintReport(painter, *printer, report_.PreparedReport());
}

void TReportPreview::btnPrintClick()
{
    try {
        report_.Print();
    } catch (...) {
        HandleException();
    }
}

void TReportPreview::exportThrough(TReportExportFilter &filter)
{
    try {
        report_.Export(filter);
    } catch (...) {
        HandleException();
    }
}

void TReportPreview::btnPdfClick()
{
    TPdfExport filter;
    exportThrough(filter);
}

void TReportPreview::btnRtfClick()
{
    TRtfExport filter;
    exportThrough(filter);
}

void TReportPreview::btnExcelClick()
{
    TXlsExport filter;
    exportThrough(filter);
}

void TReportPreview::btnZoomInClick()
{
    ui->preview->zoomIn();
}

void TReportPreview::btnZoomOutClick()
{
    ui->preview->zoomOut();
}
