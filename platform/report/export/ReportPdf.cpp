#include "EReportError.h"
#include "PdfOutline.h"
#include "PreparedReport.h"
#include "ReportExport.h"
#include "ReportPainter.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

std::vector<TExportOption> TPdfExport::Options()
{
    return {TExportOption::of("Оглавление", Outline), TExportOption::of("Автор", Author),
            TExportOption::of("Заголовок", Title)};
}

void TPdfExport::Write(const TPreparedReport &report, const QStringList &files, TExportTicker &ticker)
{
    const QString &fileName = files.first();
    {
        // QPdfWriter says nothing when it cannot write: find out first.
        QFile probe(fileName);
        if (!probe.open(QIODevice::WriteOnly))
            throw EReportError(QString("Не удалось записать %1: %2").arg(fileName, probe.errorString()));
    }
    {
        QPdfWriter writer(fileName);
        writer.setCreator(Creator);
        writer.setTitle(Title.isEmpty() ? QStringLiteral("Отчёт") : Title);
        // Fonts go into the file as subsets of the fonts themselves, with their character maps,
        // so the text can be found and copied.
        writer.setResolution(600);
        writer.setPageLayout(reportPageLayout(report.pages.empty() ? report.page : report.pages.front().page));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EReportError(QString("Не удалось записать %1").arg(fileName));
        paintReport(painter, writer, report, 1, 0, [&ticker](int done, int) {
            ticker.page(done);
            return true;
        });
        ticker.page(report.PageCount());
        if (!painter.end())
            throw EReportError(QString("Не удалось записать %1").arg(fileName));
    }
    // The writer has closed the file; the bookmarks go after what it wrote.
    if (Outline)
        appendPdfOutline(fileName, report.outline);
    appendPdfAuthor(fileName, Author);
}
