#pragma once

#include "ReportDesignSource.h"
#include "ReportLayout.h"
#include "ReportPreviewSource.h"
#include "ReportTemplate.h"
#include "TReportDataSet.h"

#include <QObject>

class QPrinter;
class TReportExportFilter;

// A report: a template, the datasets it may read, and what it prepared from them.
//
// The usual run: register report datasets (EnabledDataSets().Add), LoadFromFile, then
// PrepareReport and ShowPreparedReport / Print / Export; or DesignReport and SaveToFile.
//
// The preview and the designer see the report through their own interfaces
// (TPreviewSource, TDesignSource); only the report knows them both.
class TReport : public QObject, public TPreviewSource, public TDesignSource {
    Q_OBJECT
public:
    struct TEngineOptions {
        // On: a template's dataset names are also looked up among all report datasets of
        // the program, after the registered ones. Off: only the registered ones.
        bool UseGlobalDataSetList = true;
        // On: preparing shows the template's dialog pages first and prints what the user
        // enters. Off (batch runs, tests): the controls keep the values the template gives.
        bool ShowDialogs = true;
        // Megabytes the prepared pages may keep in memory; the pages beyond are kept in a
        // temporary file and read back for preview, printing and export (0: no limit).
        int MaxMemSize = 10;
    };
    struct TPrintOptions {
        QString Printer = QStringLiteral("Default"); // a printer's name; "Default": the system's default
        bool ShowDialog = true;                      // Print asks with the print dialog first
        int Copies = 1;
    };
    struct TPreviewOptions {
        int Buttons = pbAll; // TPreviewSource::TPreviewButton flags
    };

    explicit TReport(QObject *parent = nullptr);
    ~TReport() override;

    TEngineOptions EngineOptions;
    TPrintOptions PrintOptions;
    TPreviewOptions PreviewOptions;

    TReportDataSetList &EnabledDataSets() { return enabled_; }
    // The datasets a template may name: the registered ones, then (when the option is on)
    // every other report dataset of the program.
    QList<TReportDataSet *> AvailableDataSets() const override;
    TReportDataSet *FindDataSet(const QString &userName) const override;

    // Replaces the template with the file's. An empty file is the empty template; a file
    // that is not a template throws EReportError and leaves the template as it was.
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName) const;
    TReportTemplate &Template() { return template_; }
    const TReportTemplate &Template() const override { return template_; }
    void SetTemplate(const TReportTemplate &templ) override { template_ = templ; }

    // Lays the report out from the template and the datasets (opening those not open),
    // after the template's dialog pages (when EngineOptions.ShowDialogs is on). With
    // clearLastReport off the new pages are appended to the prepared ones. False when the
    // user cancelled a dialog or the progress window a preparation of more than a second
    // shows. Errors (EReportError, EDbError) pass to the caller. In all these cases the
    // earlier result is kept and nothing of the new one is left.
    bool PrepareReport(bool clearLastReport = true);
    const TPreparedReport &PreparedReport() const override { return prepared_; }
    // The template a run uses: the template, or for an empty one the table of every dataset.
    TReportTemplate EffectiveTemplate() const;

    // The prepared report in the engine's own file, and back: a loaded report replaces the
    // prepared one (EReportError for a file that is not one).
    void SavePreparedReport(const QString &fileName) const override;
    void LoadPreparedReport(const QString &fileName) override;

    // The preview window, modal, on the prepared report (prepared first when nothing is;
    // nothing is shown when that preparation is cancelled).
    void ShowPreparedReport();
    // Prints the prepared report on PrintOptions.Printer, after the print dialog when
    // PrintOptions.ShowDialog is on. False when the dialog was cancelled.
    bool Print() override;
    // Prints on the printer given, without a dialog (only its page range when it has one).
    void PrintTo(QPrinter &printer);
    // Exports the prepared report through a filter (which may ask for the file). False when
    // the user cancelled.
    bool Export(TReportExportFilter &filter) override;
    // The designer, modal. True when the user saved the template in it (the report then
    // holds the new template).
    bool DesignReport();

    // What the preview window asks of the report it shows.
    int PreviewButtons() const override { return PreviewOptions.Buttons; }
    const TReportPage &TemplatePage() const override { return template_.page; }
    bool PrepareOnPage(const TReportPage &page) override;
    bool DesignAndPrepare() override;

private:
    void restorePrintSettings(QPrinter &printer) const;
    void keepPrintSettings(const QPrinter &printer) const;
    qint64 memoryLimit() const; // EngineOptions.MaxMemSize in bytes

    TReportDataSetList enabled_;
    TReportTemplate template_;
    TPreparedReport prepared_;
};
