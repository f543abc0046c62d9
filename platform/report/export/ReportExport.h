#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

struct TPreparedReport;

// Exports of a prepared report into files of other programs, one file per format.
//
// A filter is used as the report's callers use one: set its options (or let it ask with
// ShowDialog on), then TReport::Export(filter) or filter.Export(prepared). Every filter
// writes to a temporary file next to the target and puts it in place only when the whole
// report is written, so a failed or cancelled export leaves an existing file as it was.

// Progress of a long export: pages done and pages in all. Returning false stops the export
// (it then writes nothing and Export returns false).
using TExportProgress = std::function<bool(int done, int total)>;

// Thrown inside a writer when the progress callback asked to stop.
struct EExportCancelled : std::runtime_error {
    EExportCancelled() : std::runtime_error("Export cancelled") {}
};

// Tells a writer's progress to the filter's callback or progress window, a page at a time.
class TExportTicker {
public:
    TExportTicker(TExportProgress progress, int total) : progress_(std::move(progress)), total_(total) {}
    // Throws EExportCancelled when the callback said stop.
    void page(int done)
    {
        if (progress_ && !progress_(done, total_))
            throw EExportCancelled();
    }

private:
    TExportProgress progress_;
    int total_;
};

// One setting of a filter as its options window shows it: a check box (flag), a number
// field (number, between minimum and maximum) or a text field (text).
struct TExportOption {
    enum Kind { Flag, Number, Text };
    Kind kind = Flag;
    QString caption;
    bool *flag = nullptr;
    int *number = nullptr;
    QString *text = nullptr;
    int minimum = 0;
    int maximum = 0;

    static TExportOption of(const QString &caption, bool &value) { return {Flag, caption, &value}; }
    static TExportOption of(const QString &caption, int &value, int minimum, int maximum)
    {
        return {Number, caption, nullptr, &value, nullptr, minimum, maximum};
    }
    static TExportOption of(const QString &caption, QString &value)
    {
        return {Text, caption, nullptr, nullptr, &value};
    }
};

class TReportExportFilter {
public:
    virtual ~TReportExportFilter() = default;

    // On: the filter asks for the file (proposing FileName) and shows its options window.
    bool ShowDialog = true;
    QString FileName;
    // On: an existing file is replaced only when the user says so (through the dialogs seam).
    // Off: the caller has agreed to replace it.
    bool OverwritePrompt = true;
    // On: a long export shows a progress window with a cancel button (or tells OnProgress).
    bool ShowProgress = true;
    // When set, told the progress instead of the progress window.
    TExportProgress OnProgress;

    // Exports the report. False when the user cancelled (the file dialog, the options, the
    // overwrite question or the progress window). EReportError when the file cannot be written.
    bool Export(const TPreparedReport &report);

    // The files the last export wrote (an image export writes one per page).
    const QStringList &WrittenFiles() const { return written_; }

    // The format's name as the export windows show it after "Экспорт в" ("PDF", "Excel",
    // "таблицу OpenDocument (ODS)", ...).
    virtual QString Caption() const = 0;
    // "Описание|*.ext" form of the dialogs seam.
    virtual QString FileFilter() const = 0;
    virtual QString DefaultExt() const = 0;
    // The settings its options window shows, bound to the filter's members.
    virtual std::vector<TExportOption> Options() { return {}; }

    // The options window. Tests replace it; nullptr puts the real window back. The asker
    // returns false when the user cancelled.
    using TOptionsAsker = std::function<bool(const QString &caption, const std::vector<TExportOption> &options)>;
    static void SetOptionsAsker(TOptionsAsker asker);
    // Progress windows on or off for the whole program (tests switch them off).
    static void SetProgressWindowsEnabled(bool enabled);

protected:
    // The files an export to fileName writes (the target itself, for most formats).
    virtual QStringList TargetFiles(const TPreparedReport &report, const QString &fileName) const;
    // Writes the report to the given files (TargetFiles, each a temporary name in order).
    virtual void Write(const TPreparedReport &report, const QStringList &files, TExportTicker &ticker) = 0;

private:
    bool confirmOverwrite(const QStringList &targets) const;
    QStringList written_;
};

// The formats. Options are named as the report engine's filters name them.

class TPdfExport : public TReportExportFilter {
public:
    QString Caption() const override { return QStringLiteral("PDF"); }
    QString FileFilter() const override { return QStringLiteral("Документ PDF|*.pdf"); }
    QString DefaultExt() const override { return QStringLiteral("pdf"); }
    std::vector<TExportOption> Options() override;

    bool Outline = true;                         // the report's outline as the document's bookmarks
    QString Author = QStringLiteral("Solvarn");  // the document's author
    QString Title;                               // the document's title; empty: "Отчёт"
    QString Creator = QStringLiteral("Solvarn"); // the program that made the document

protected:
    void Write(const TPreparedReport &report, const QStringList &files, TExportTicker &ticker) override;
};

class TRtfExport : public TReportExportFilter {
public:
    QString Caption() const override { return QStringLiteral("RTF"); }
    QString FileFilter() const override { return QStringLiteral("Документ RTF|*.rtf"); }
    QString DefaultExt() const override { return QStringLiteral("rtf"); }
    std::vector<TExportOption> Options() override;

    bool ExportPictures = true; // pictures, charts and drawings as images
    bool PageBreaks = true;     // each page a section of its own; off: pages run on
    bool Wysiwyg = true;        // empty space kept as rows and columns of the page's grid
    bool EmptyLines = true;     // rows of the grid that hold nothing (with WYSIWYG off)
    QString Creator = QStringLiteral("Solvarn");

protected:
    void Write(const TPreparedReport &report, const QStringList &files, TExportTicker &ticker) override;
};

class TXlsExport : public TReportExportFilter {
public:
    QString Caption() const override { return QStringLiteral("Excel"); }
    QString FileFilter() const override { return QStringLiteral("Книга Excel|*.xlsx"); }
    QString DefaultExt() const override { return QStringLiteral("xlsx"); }
    std::vector<TExportOption> Options() override;

    bool ExportPictures = true; // pictures, charts and drawings placed over their cells
    bool AsText = false;        // every value as text; off: numbers and dates keep their type
    bool Background = true;     // objects' fill colours as cell backgrounds
    bool FastExport = false;    // no cell formats (fonts, frames, backgrounds) at all
    bool PageBreaks = true;     // a page break where each page begins
    bool EmptyLines = true;     // rows of empty space between objects kept

protected:
    void Write(const TPreparedReport &report, const QStringList &files, TExportTicker &ticker) override;
};

class TOdsExport : public TReportExportFilter {
public:
    QString Caption() const override { return QStringLiteral("таблицу OpenDocument (ODS)"); }
    QString FileFilter() const override { return QStringLiteral("Таблица OpenDocument|*.ods"); }
    QString DefaultExt() const override { return QStringLiteral("ods"); }
    std::vector<TExportOption> Options() override;

    bool ExportPictures = true; // pictures, charts and drawings anchored to their cells
    bool AsText = false;
    bool Background = true;
    bool PageBreaks = true;
    bool EmptyLines = true;

protected:
    void Write(const TPreparedReport &report, const QStringList &files, TExportTicker &ticker) override;
};

class TOdtExport : public TReportExportFilter {
public:
    QString Caption() const override { return QStringLiteral("документ OpenDocument (ODT)"); }
    QString FileFilter() const override { return QStringLiteral("Документ OpenDocument|*.odt"); }
    QString DefaultExt() const override { return QStringLiteral("odt"); }
    std::vector<TExportOption> Options() override;

    bool ExportPictures = true;
    bool PageBreaks = true;
    bool Background = true;

protected:
    void Write(const TPreparedReport &report, const QStringList &files, TExportTicker &ticker) override;
};

class THtmlExport : public TReportExportFilter {
public:
    QString Caption() const override { return QStringLiteral("HTML"); }
    QString FileFilter() const override { return QStringLiteral("Страница HTML|*.html;*.htm"); }
    QString DefaultExt() const override { return QStringLiteral("html"); }
    std::vector<TExportOption> Options() override;

    bool ExportPictures = true; // embedded in the page as data: addresses
    bool Background = true;
    QString Title; // the page's title; empty: "Отчёт"

protected:
    void Write(const TPreparedReport &report, const QStringList &files, TExportTicker &ticker) override;
};

// Images, one file per page: "name.png" for a one-page report, else "name_1.png",
// "name_2.png", ... next to it.
class TImageExport : public TReportExportFilter {
public:
    std::vector<TExportOption> Options() override;

    int Resolution = 96; // dots per inch

protected:
    QStringList TargetFiles(const TPreparedReport &report, const QString &fileName) const override;
    void Write(const TPreparedReport &report, const QStringList &files, TExportTicker &ticker) override;
    virtual const char *Format() const = 0;
    virtual int ImageQuality() const { return -1; }
};

class TPngExport : public TImageExport {
public:
    QString Caption() const override { return QStringLiteral("PNG"); }
    QString FileFilter() const override { return QStringLiteral("Рисунок PNG|*.png"); }
    QString DefaultExt() const override { return QStringLiteral("png"); }

protected:
    const char *Format() const override { return "PNG"; }
    // Quick compression: pages of text compress well at any level, and the default level
    // takes several times longer.
    int ImageQuality() const override { return 80; }
};

class TJpegExport : public TImageExport {
public:
    QString Caption() const override { return QStringLiteral("JPEG"); }
    QString FileFilter() const override { return QStringLiteral("Рисунок JPEG|*.jpg;*.jpeg"); }
    QString DefaultExt() const override { return QStringLiteral("jpg"); }
    std::vector<TExportOption> Options() override;

    int Quality = 90; // 1..100

protected:
    const char *Format() const override { return "JPEG"; }
    int ImageQuality() const override { return Quality; }
};

// Every filter the preview's export menu offers, in menu order (new objects, the caller's).
std::vector<std::unique_ptr<TReportExportFilter>> reportExportFilters();
