#pragma once

#include <QString>

struct TPreparedReport;
struct TReportPage;
class TReportExportFilter;

// What the preview window shows and the report behind it: its prepared pages, the buttons
// it may offer, and the commands it passes on (print, export, open and save the pages, page
// setup and the designer, each preparing the pages again).
class TPreviewSource {
public:
    // The buttons of the preview window.
    enum TPreviewButton {
        pbPrint = 0x1,
        pbLoad = 0x2,
        pbSave = 0x4,
        pbExport = 0x8,
        pbZoom = 0x10,
        pbFind = 0x20,
        pbOutline = 0x40,
        pbPageSetup = 0x80,
        pbEdit = 0x100, // opens the designer on the report's template
        pbNavigator = 0x200,
        pbExportQuick = 0x400,
        pbTools = 0x800, // the menu of view commands
        pbAll = 0xFFF
    };

    virtual ~TPreviewSource() = default;

    virtual const TPreparedReport &PreparedReport() const = 0;
    // The TPreviewButton flags of the buttons shown.
    virtual int PreviewButtons() const = 0;
    // The page the template lays its pages out on.
    virtual const TReportPage &TemplatePage() const = 0;
    // Prepares the pages again on another page. The template keeps the page only when the
    // pages were prepared; false when a dialog of the report was cancelled.
    virtual bool PrepareOnPage(const TReportPage &page) = 0;
    // The designer on the template; what was saved there is prepared again. False when
    // nothing was saved.
    virtual bool DesignAndPrepare() = 0;
    virtual bool Print() = 0;
    virtual bool Export(TReportExportFilter &filter) = 0;
    virtual void SavePreparedReport(const QString &fileName) const = 0;
    virtual void LoadPreparedReport(const QString &fileName) = 0;
};
