/*
 * Exports a prepared report as raster images, one file per page, through QImageWriter. TargetFiles
 * settles the file names first, and Write then renders each page at the chosen resolution into its
 * file while reporting progress to the ticker. The JPEG export keeps the shared resolution option
 * and adds quality.
 */
#include "EReportError.h"
#include "ReportExport.h"
#include "ReportPainter.h"

#include <QFileInfo>
#include <QImageWriter>

std::vector<TExportOption> TImageExport::Options()
{
    // The resolution option binds to Resolution and is limited to 36..1200 dots per inch.
    return {TExportOption::of("Разрешение, точек на дюйм", Resolution, 36, 1200)};
}

std::vector<TExportOption> TJpegExport::Options()
{
    auto options = TImageExport::Options();
    options.push_back(TExportOption::of("Качество, %", Quality, 1, 100));
    return options;
}

QStringList TImageExport::TargetFiles(const TPreparedReport &report, const QString &fileName) const
{
    if (report.PageCount() == 0)
        return {}; // nothing to write
    if (report.PageCount() == 1)
        return {fileName};
    // With three pages, "out.png" gives "out_1.png", "out_2.png" and "out_3.png"; a name without a
    // suffix, such as "out", gives "out_1", "out_2" and so on.
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().isEmpty() ? QString() : '.' + info.suffix();
    const QString base = info.suffix().isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size());
    QStringList files;
    for (int page = 1; page <= report.PageCount(); ++page)
        files << QString("%1_%2%3").arg(base).arg(page).arg(suffix);
    return files;
}

void TImageExport::Write(const TPreparedReport &report, const QStringList &files, TExportTicker &ticker)
{
    // Resolution is clamped again because it may hold any value, and the renderer takes dots per
    // millimetre: 300 dpi becomes 300 / 25.4 ≈ 11.81.
    const double dotsPerMm = std::clamp(Resolution, 36, 1200) / 25.4;
    // Stops at whichever runs out first, pages or file names.
    for (int page = 0; page < report.PageCount() && page < files.size(); ++page) {
        ticker.page(page);
        QImageWriter writer(files[page], Format());
        // A negative ImageQuality leaves the writer's default quality.
        if (ImageQuality() >= 0)
            writer.setQuality(ImageQuality());
        if (!writer.write(renderReportPage(report.pages[page], dotsPerMm)))
            throw EReportError(QString("Не удалось записать %1: %2").arg(files[page], writer.errorString()));
    }
    // The last tick reports the page count, one past the last page index.
    ticker.page(report.PageCount());
}
