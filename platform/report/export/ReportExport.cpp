/*
 * Runs an export from the choice of file to the finished files. Export may ask for the file name
 * and the filter's options, checks the folder and asks before replacing existing targets. It then
 * lets the format's Write fill temporary files named by TemporaryFiles, and renames them over the
 * targets only after Write returns. Progress goes to the caller's OnProgress or to a progress
 * window built here, through a TExportTicker. The options asker and the progress-window switch are
 * process-wide statics shared by every filter.
 */
#include "ReportExport.h"

#include "Dialogs.h"
#include "EReportError.h"
#include "ExportOptionsDialog.h"
#include "PreparedReport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace {

// Empty until SetOptionsAsker is called; Export then falls back to TExportOptionsDialog.
TReportExportFilter::TOptionsAsker &optionsAsker()
{
    static TReportExportFilter::TOptionsAsker asker;
    return asker;
}

// On by default; Export reads it only when OnProgress is unset and ShowProgress is on.
bool &progressWindowsEnabled()
{
    static bool enabled = true;
    return enabled;
}

// A temporary name next to the target: renaming it into place never crosses a file system.
QString temporaryNameFor(const QString &target)
{
    // For a target report.pdf this gives ".report.pdf.<12 characters of a fresh UUID>.part" in the
    // same folder; the random part makes a clash with another export's temporary file unlikely.
    const QFileInfo info(target);
    return info.dir().filePath(
        QString(".%1.%2.part").arg(info.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(12)));
}

// Removes the temporary files however the export ends, unless they were put in place.
class TemporaryFiles {
public:
    explicit TemporaryFiles(const QStringList &targets)
    {
        for (const QString &target : targets)
            names_ << temporaryNameFor(target);
    }
    // putInPlace clears the names it has moved, so this deletes only files that never reached
    // their target; a name the writer never created just fails to be removed.
    ~TemporaryFiles()
    {
        for (const QString &name : names_)
            if (!name.isEmpty())
                QFile::remove(name);
    }
    const QStringList &names() const { return names_; }

    // Each file takes its target's place in one step (rename over it): there is no moment
    // without the old file or the new one, and a replacement that fails leaves the old one.
    void putInPlace(const QStringList &targets)
    {
        for (int i = 0; i < names_.size(); ++i) {
            // A writer that made no file for this target counts as a failed write; targets before
            // this one have already been replaced.
            if (!QFileInfo::exists(names_[i]))
                throw EReportError(QString("Не удалось записать %1").arg(targets[i]));
            // The new file keeps the access rights the old one had.
            if (QFileInfo::exists(targets[i]))
                QFile::setPermissions(names_[i], QFile::permissions(targets[i]));
            // The error_code overload turns a failed rename into EReportError instead of an
            // exception of the filesystem library; UTF-16 paths keep non-ASCII names intact.
            std::error_code error;
            std::filesystem::rename(std::filesystem::path(names_[i].toStdU16String()),
                                    std::filesystem::path(targets[i].toStdU16String()), error);
            if (error)
                throw EReportError(
                    QString("Не удалось заменить %1: %2")
                        .arg(QDir::toNativeSeparators(targets[i]), QString::fromLocal8Bit(error.message())));
            // Cleared so the destructor leaves this name alone.
            names_[i].clear();
        }
        names_.clear();
    }
    // A writer's message names the file the user chose, not the temporary one.
    QString userText(QString text, const QStringList &targets) const
    {
        // Names and targets share indexes; Export calls this before putInPlace, while names_ still
        // holds every temporary name.
        for (int i = 0; i < names_.size(); ++i)
            text.replace(names_[i], targets[i]);
        return text;
    }

private:
    QStringList names_;
};

} // namespace

void TReportExportFilter::SetOptionsAsker(TOptionsAsker asker)
{
    optionsAsker() = std::move(asker);
}

void TReportExportFilter::SetProgressWindowsEnabled(bool enabled)
{
    progressWindowsEnabled() = enabled;
}

QStringList TReportExportFilter::TargetFiles(const TPreparedReport &, const QString &fileName) const
{
    return {fileName};
}

// Lists only targets that already exist, with no question when none do or OverwritePrompt is off;
// No is the default button, so pressing Enter keeps the files.
bool TReportExportFilter::confirmOverwrite(const QStringList &targets) const
{
    QStringList existing;
    for (const QString &target : targets)
        if (QFileInfo::exists(target))
            existing << QDir::toNativeSeparators(target);
    if (existing.isEmpty() || !OverwritePrompt)
        return true;
    TQuestion question;
    question.type = mtConfirmation;
    question.text = existing.size() == 1 ? QString("Файл %1 уже существует. Заменить его?").arg(existing.first())
                                         : QString("Файлы уже существуют:\n%1\nЗаменить их?").arg(existing.join('\n'));
    question.buttons = {mrYes, mrNo};
    question.defaultButton = mrNo;
    return TDialogs::Current().Ask(question) == mrYes;
}

bool TReportExportFilter::Export(const TPreparedReport &report)
{
    // Cleared first, so WrittenFiles is empty after a cancelled or failed export.
    written_.clear();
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
        // Formats without settings skip the options window.
        const std::vector<TExportOption> settings = Options();
        if (!settings.empty()) {
            const QString caption = QString("Экспорт в %1").arg(Caption());
            const bool accepted =
                optionsAsker() ? optionsAsker()(caption, settings) : TExportOptionsDialog::ask(caption, settings);
            if (!accepted)
                return false;
        }
    }
    // Reached when ShowDialog is off and FileName is empty.
    if (target.isEmpty())
        throw EReportError("Не задано имя файла для экспорта");
    const QFileInfo targetInfo(target);
    // Checked before anything is written.
    if (!targetInfo.dir().exists())
        throw EReportError(QString("Не удалось записать %1: папка не существует").arg(target));
    // An image export of many pages gives several names; all are checked for overwriting, written
    // and replaced together.
    const QStringList targets = TargetFiles(report, target);
    if (!confirmOverwrite(targets))
        return false;

    // The progress window, unless the caller listens itself or progress is off.
    std::unique_ptr<QProgressDialog> window;
    TExportProgress progress = OnProgress;
    // The window needs a QApplication; with no application object, or one of another class, the
    // cast yields null and no window is made.
    if (!progress && ShowProgress && progressWindowsEnabled() && qobject_cast<QApplication *>(qApp)) {
        window = std::make_unique<QProgressDialog>(QString("Экспорт в %1...").arg(Caption()), QStringLiteral("Отмена"),
                                                   0, 1);
        window->setWindowTitle(QStringLiteral("Экспорт"));
        window->setWindowModality(Qt::ApplicationModal);
        // Shown only once the export has run half a second; the range starts at 0..1 and the
        // callback sets the real page count on each call.
        window->setMinimumDuration(500);
        // The lambda holds a raw pointer; window is declared before progress and ticker, so it is
        // destroyed after both copies of this callback.
        progress = [w = window.get()](int done, int total) {
            w->setMaximum(total);
            w->setValue(done);
            w->setLabelText(QString("Страница %1 из %2").arg(done).arg(total));
            return !w->wasCanceled();
        };
    }

    TemporaryFiles temporary(targets);
    TExportTicker ticker(progress, report.PageCount());
    try {
        Write(report, temporary.names(), ticker);
    } catch (const EExportCancelled &) {
        // The temporary files are removed when temporary goes out of scope, and the targets stay
        // as they were.
        return false;
    } catch (const EReportError &e) {
        // Other exceptions pass through unchanged; the temporary files are removed either way.
        throw EReportError(temporary.userText(QString::fromUtf8(e.what()), targets));
    }
    temporary.putInPlace(targets);
    // Updated only on success, so the next file dialog proposes the file last written.
    FileName = target;
    written_ = targets;
    return true;
}

std::vector<std::unique_ptr<TReportExportFilter>> reportExportFilters()
{
    std::vector<std::unique_ptr<TReportExportFilter>> filters;
    // This order is the export menu's order.
    filters.push_back(std::make_unique<TPdfExport>());
    filters.push_back(std::make_unique<TRtfExport>());
    filters.push_back(std::make_unique<TXlsExport>());
    filters.push_back(std::make_unique<TOdtExport>());
    filters.push_back(std::make_unique<TOdsExport>());
    filters.push_back(std::make_unique<THtmlExport>());
    filters.push_back(std::make_unique<TJpegExport>());
    filters.push_back(std::make_unique<TPngExport>());
    return filters;
}
