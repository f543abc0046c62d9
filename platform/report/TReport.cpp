/*
 * TReport holds a template, the registered datasets and the last prepared report. PrepareReport
 * resolves the template's dataset names through FindDataSet, runs any dialog pages, lays the
 * report out under a memory limit with a progress tracker, and then replaces the prepared pages or
 * appends to them. Preview, printing and export each prepare the report first when nothing is
 * prepared. The printer, copies and collation chosen in the print dialog are kept in the "Print"
 * settings group and proposed again next time.
 */
#include "TReport.h"

#include "EReportError.h"
#include "ReportDesigner.h"
#include "ReportDialogForm.h"
#include "ReportExport.h"
#include "ReportPainter.h"
#include "ReportPrepareProgress.h"
#include "ReportPreparedFile.h"
#include "ReportPreview.h"
#include "ReportSettings.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

TReport::TReport(QObject *parent) : QObject(parent) {}

TReport::~TReport() = default;

QList<TReportDataSet *> TReport::AvailableDataSets() const
{
    // Registered datasets come first, in their order. A global dataset is appended only when no
    // name already in the list matches its name case-insensitively, so among globals of the same
    // name the first one wins.
    QList<TReportDataSet *> list = enabled_.Items();
    if (!EngineOptions.UseGlobalDataSetList)
        return list;
    // A registered dataset hides the program's others of the same name.
    const auto named = [&list](const QString &name) {
        return std::any_of(list.begin(), list.end(), [&name](TReportDataSet *ds) {
            return ds->UserName().compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    for (TReportDataSet *ds : TReportDataSet::GlobalList())
        if (!named(ds->UserName()))
            list.append(ds);
    return list;
}

TReportDataSet *TReport::FindDataSet(const QString &userName) const
{
    // The first case-insensitive match wins, so registered datasets take precedence over global
    // ones.
    for (TReportDataSet *ds : AvailableDataSets())
        if (ds->UserName().compare(userName, Qt::CaseInsensitive) == 0)
            return ds;
    return nullptr;
}

void TReport::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(QString("Не удалось открыть %1: %2").arg(fileName, file.errorString()));
    // template_ is assigned only after fromXml returns, so a throw leaves the old template in
    // place.
    template_ = TReportTemplate::fromXml(file.readAll());
}

void TReport::SaveToFile(const QString &fileName) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(template_.toXml()) < 0)
        throw EReportError(QString("Не удалось записать %1: %2").arg(fileName, file.errorString()));
}

TReportTemplate TReport::EffectiveTemplate() const
{
    // A non-empty template is used as it is. An empty one becomes a table of every available
    // dataset, laid out on the template's page and keeping the template's dialogs.
    if (!template_.isEmpty())
        return template_;
    TReportTemplate table = tableTemplate(AvailableDataSets(), template_.page);
    table.dialogs = template_.dialogs;
    return table;
}

bool TReport::PrepareReport(bool clearLastReport)
{
    const TDataSetLookup lookup = [this](const QString &name) { return FindDataSet(name); };
    TReportTemplate run = EffectiveTemplate();
    if (!run.dialogs.empty()) {
        // Dialog items are filled in the copy `run`, so values the user enters never change
        // template_.
        fillDialogItems(run, lookup);
        if (EngineOptions.ShowDialogs && !runReportDialogs(run, QApplication::activeWindow()))
            return false;
    }
    TLayoutOptions options;
    options.memoryLimit = memoryLimit();
    TReportPrepareTracker progress(QApplication::activeWindow());
    // The tracker's answer is passed back to the layout; a cancel arrives as EReportCancelled and
    // is caught below.
    options.progress = [&progress](int pass, int pages) { return progress(pass, pages); };
    TPreparedReport report;
    try {
        // The layout goes into a local, so a cancel or a thrown error leaves prepared_ untouched.
        report = layoutReport(run, lookup, options);
    } catch (const EReportCancelled &) {
        return false;
    }
    // When nothing is prepared yet, the new report replaces the old one even if appending was
    // asked for.
    if (clearLastReport || prepared_.isEmpty()) {
        prepared_ = std::move(report);
    } else {
        // The current memory limit is set on the existing page store before the new pages are
        // copied onto it one by one.
        prepared_.pages.setMemoryLimit(options.memoryLimit);
        for (std::size_t i = 0; i < report.pages.size(); ++i)
            prepared_.pages.push_back(report.pages[i]);
    }
    return true;
}

void TReport::SavePreparedReport(const QString &fileName) const
{
    savePreparedReport(prepared_, fileName);
}

void TReport::LoadPreparedReport(const QString &fileName)
{
    prepared_ = loadPreparedReport(fileName, memoryLimit());
}

qint64 TReport::memoryLimit() const
{
    // Negative sizes count as 0. The default of 10 gives 10485760 bytes.
    return qint64(std::max(0, EngineOptions.MaxMemSize)) * 1024 * 1024;
}

void TReport::ShowPreparedReport()
{
    // A cancelled preparation shows nothing.
    if (prepared_.isEmpty() && !PrepareReport())
        return;
    // Modal over the window that asked for it.
    TReportPreview preview(*this, QApplication::activeWindow());
    preview.exec();
}

void TReport::PrintTo(QPrinter &printer)
{
    // The range is used only when the user chose a page range, and its first page is at least 1.
    const bool range = printer.printRange() == QPrinter::PageRange;
    const int first = range ? std::max(1, printer.fromPage()) : 1;
    printer.setFullPage(true);
    // The device starts with the first printed page's paper; the painter turns the paper
    // for each page after it.
    const int firstIndex = std::min(first, prepared_.PageCount()) - 1;
    printer.setPageLayout(
        reportPageLayout(firstIndex >= 0 ? prepared_.pages[size_t(firstIndex)].page : prepared_.page));
    QPainter painter;
    if (!painter.begin(&printer))
        throw EReportError(QString("Не удалось напечатать на принтере %1").arg(printer.printerName()));
    if (range)
        paintReport(painter, printer, prepared_, first, printer.toPage());
    else
        paintReport(painter, printer, prepared_);
    painter.end();
}

namespace {

const QString kPrintGroup = QStringLiteral("Print");

} // namespace

void TReport::restorePrintSettings(QPrinter &printer) const
{
    // The print dialog proposes the printer, copies and collation the user chose last.
    const TReportSettings kept(kPrintGroup);
    const QString name = kept.Text(QStringLiteral("Printer"));
    // A kept printer is used only if it is still installed.
    if (!name.isEmpty() && !QPrinterInfo::printerInfo(name).isNull())
        printer.setPrinterName(name);
    // A kept count outside 1..9999, or one that cannot be read, leaves the printer's current
    // count.
    printer.setCopyCount(kept.Number(QStringLiteral("Copies"), printer.copyCount(), 1, 9999));
    printer.setCollateCopies(kept.Flag(QStringLiteral("Collate"), printer.collateCopies()));
}

void TReport::keepPrintSettings(const QPrinter &printer) const
{
    TReportSettings kept(kPrintGroup);
    // A print into a file names no printer.
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty())
        kept.Set(QStringLiteral("Printer"), printer.printerName());
    kept.Set(QStringLiteral("Copies"), printer.copyCount());
    kept.Set(QStringLiteral("Collate"), printer.collateCopies());
}

bool TReport::Print()
{
    if (prepared_.isEmpty() && !PrepareReport())
        return false;
    // "Default", in any case, selects the system default printer; any other name is looked up as a
    // printer name.
    const QPrinterInfo info = PrintOptions.Printer.compare("Default", Qt::CaseInsensitive) == 0
                                  ? QPrinterInfo::defaultPrinter()
                                  : QPrinterInfo::printerInfo(PrintOptions.Printer);
    QPrinter printer(info, QPrinter::HighResolution);
    // Copies are set before restorePrintSettings, so when the dialog is shown a stored count
    // overrides PrintOptions.Copies.
    printer.setCopyCount(PrintOptions.Copies);
    printer.setPageLayout(reportPageLayout(prepared_.page));
    if (PrintOptions.ShowDialog) {
        restorePrintSettings(printer);
        QPrintDialog dialog(&printer);
        // The dialog offers pages 1 to PageCount only.
        dialog.setMinMax(1, prepared_.PageCount());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        keepPrintSettings(printer);
    } else if (info.isNull()) {
        throw EReportError(QString("Принтер \"%1\" не установлен").arg(PrintOptions.Printer));
    }
    PrintTo(printer);
    return true;
}

bool TReport::Export(TReportExportFilter &filter)
{
    if (prepared_.isEmpty() && !PrepareReport())
        return false;
    return filter.Export(prepared_);
}

bool TReport::PrepareOnPage(const TReportPage &page)
{
    // The old page is restored on a cancel or an exception. On success the new page stays in the
    // template.
    const TReportPage before = template_.page;
    template_.page = page;
    try {
        // A dialog of the report cancelled: the page stays as the pages shown have it.
        if (!PrepareReport()) {
            template_.page = before;
            return false;
        }
    } catch (...) {
        template_.page = before;
        throw;
    }
    return true;
}

bool TReport::DesignAndPrepare()
{
    if (!DesignReport())
        return false;
    // The preparation's result is not checked, so this returns true whenever the designer saved.
    PrepareReport();
    return true;
}

bool TReport::DesignReport()
{
    TReportDesigner designer(*this, QApplication::activeWindow());
    designer.exec();
    return designer.Saved();
}
