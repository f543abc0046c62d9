#include "ReportExport.h"

#include "Dialogs.h"
#include "EReportError.h"
#include "ReportPainter.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>

void exportReportPdf(const TPreparedReport &report, const QString &fileName)
{
    {
        // QPdfWriter says nothing when it cannot write: find out first.
        QFile probe(fileName);
        if (!probe.open(QIODevice::WriteOnly))
            throw EReportError(QString("Cannot write %1: %2").arg(fileName, probe.errorString()));
    }
    QPdfWriter writer(fileName);
    writer.setPageLayout(reportPageLayout(report.page));
    writer.setResolution(600);
    QPainter painter;
    if (!painter.begin(&writer))
        throw EReportError(QString("Cannot write %1").arg(fileName));
    paintReport(painter, writer, report);
    painter.end();
}

void exportReportRtf(const TPreparedReport &report, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(reportRtf(report)) < 0)
        throw EReportError(QString("Cannot write %1: %2").arg(fileName, file.errorString()));
}

bool TReportExportFilter::Export(const TPreparedReport &report)
{
    QString target = FileName;
    if (ShowDialog) {
        TFileDialogOptions options;
        options.filter = FileFilter();
        options.defaultExt = DefaultExt();
        options.fileName = FileName;
        const auto chosen = TDialogs::Current().SaveFileName(options);
        if (!chosen)
            return false;
        target = *chosen;
    }
    if (target.isEmpty())
        throw EReportError("No file name to export to");
    Write(report, target);
    FileName = target;
    return true;
}
