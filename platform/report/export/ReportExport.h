#pragma once

#include <QString>

struct TPreparedReport;

// Writers of a prepared report into files. Each throws EReportError when it cannot write.

// PDF, painted as printed.
void exportReportPdf(const TPreparedReport &report, const QString &fileName);
// An Excel workbook: one sheet, a row for each line of texts, a column for each left edge,
// numbers kept as numbers, a page break where each page begins.
void exportReportXlsx(const TPreparedReport &report, const QString &fileName);
// RTF: every text in a frame at its place on its page.
void exportReportRtf(const TPreparedReport &report, const QString &fileName);
// The RTF document as bytes (ASCII; other characters as \uN).
QByteArray reportRtf(const TPreparedReport &report);

// An export filter, as a report's preview and its callers use one: with ShowDialog on, it
// asks for the file through the dialogs seam (proposing FileName); otherwise it writes to
// FileName.
class TReportExportFilter {
public:
    virtual ~TReportExportFilter() = default;
    bool ShowDialog = true;
    QString FileName;

    // Returns false when the user cancelled the file dialog.
    bool Export(const TPreparedReport &report);

protected:
    virtual QString FileFilter() const = 0; // "Описание|*.ext" form of the dialogs seam
    virtual QString DefaultExt() const = 0;
    virtual void Write(const TPreparedReport &report, const QString &fileName) = 0;
};

class TPdfExport : public TReportExportFilter {
protected:
    QString FileFilter() const override { return "PDF|*.pdf"; }
    QString DefaultExt() const override { return "pdf"; }
    void Write(const TPreparedReport &report, const QString &fileName) override { exportReportPdf(report, fileName); }
};

class TXlsExport : public TReportExportFilter {
protected:
    QString FileFilter() const override { return "Excel|*.xlsx"; }
    QString DefaultExt() const override { return "xlsx"; }
    void Write(const TPreparedReport &report, const QString &fileName) override { exportReportXlsx(report, fileName); }
};

class TRtfExport : public TReportExportFilter {
protected:
    QString FileFilter() const override { return "RTF|*.rtf"; }
    QString DefaultExt() const override { return "rtf"; }
    void Write(const TPreparedReport &report, const QString &fileName) override { exportReportRtf(report, fileName); }
};
