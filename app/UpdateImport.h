#pragma once

#include "SqliteFile.h"

#include <QString>

#include <memory>
#include <optional>

// The main window's side of the import from the update file: its two status lines and the
// page that shows the update file's scripts. The main window implements it; the import never
// touches a widget itself.
class TUpdateImportView {
public:
    virtual ~TUpdateImportView() = default;

    // lblStatus on the scripts page. `color` is a colour value 0xBBGGRR, std::nullopt for
    // the label's default font colour.
    virtual void SetStatus(const QString &text, std::optional<quint32> color) = 0;
    // lblStatus2 on the news and tips page, coloured as SetStatus.
    virtual QString Status2() const = 0;
    virtual void SetStatus2(const QString &text, std::optional<quint32> color) = 0;
    // Lets pending window messages be processed, so a status text shows at once.
    virtual void ProcessMessages() = 0;
    // Paints the status lines now, processing no other message: the progress of a long copy
    // shows while the window takes no input.
    virtual void RepaintStatus() {}
    // Makes pageSQLite visible (it does not become the active page) and gives pnlSQLtop
    // this caption.
    virtual void ShowFilePage(const QString &caption) = 0;
    // gridSQLite shows these rows of the file's scripts with `currentRow` current (-1: no
    // row) and DBMemo1 the current row's `sql`. Empty rows mean the file is closed.
    virtual void ShowFileScripts(const TSqliteResult &rows, int currentRow) = 0;
};

// The import behind "Из файла": opens the update file (update.db in the program's folder, or
// one the user picks), copies into the ERP database every script, news item and tip whose key
// it does not hold yet, writes a release row for a new news item's unknown release, and
// reports progress and counts through the view. Rows already present are never changed; the
// update file is only read.
//
// Writes go through the data module's qScript, qNews and qTips (each posted row is committed
// at once by their automatic commit). The copying of one table ends at its first failure (a
// missing table or column, a row the database does not take); what was copied before it
// stays, the status line of that table turns red and says where and why it stopped and how
// many rows were copied, and the other tables are copied all the same. A table of many rows
// shows on its status line how many it has handled, every thousand rows (SetProgressStep).
//
// The update file and its scripts rows stay open after Run, for the file page; the next Run
// closes them first. Uses the globals `dm` (connected) and `app_path`.
class TUpdateImport {
public:
    // The red of the status line when the file cannot be opened or a table was not copied whole.
    static constexpr quint32 ErrorColor = 0x0000FF;

    explicit TUpdateImport(TUpdateImportView &view);
    ~TUpdateImport();
    TUpdateImport(const TUpdateImport &) = delete;
    TUpdateImport &operator=(const TUpdateImport &) = delete;

    // The whole of one click on "Из файла". A call made while a Run is processing window
    // messages returns at once.
    void Run();

    // The update file opened by the last Run, nullptr when none is open.
    const TSqliteFile *File() const { return file_.get(); }
    // Its scripts rows as read ("select * from scripts"); empty when none were read.
    const TSqliteResult &Scripts() const { return scripts_; }
    // The scripts row the copy stopped at: the last row after a complete copy, -1 for none.
    int CurrentScript() const { return currentScript_; }

    // The two short waits that let the user read "looking for the file" and wait for the
    // file to settle after opening (200 ms each). Tests and benchmarks shorten them.
    void SetOpenPause(int ms) { pauseMs_ = ms; }
    // A table shows its progress every so many rows (1000).
    void SetProgressStep(int rows) { progressStep_ = rows > 0 ? rows : 1000; }

private:
    void closeFile();
    bool openFile();
    void copyScripts();
    void copyNews();
    void copyTips();
    void reportStopped(const QString &before, const QString &text);
    void pause() const;

    TUpdateImportView &view_;
    std::unique_ptr<TSqliteFile> file_;
    QString fileName_;
    TSqliteResult scripts_;
    int currentScript_ = -1;
    std::optional<quint32> status2Color_;
    int pauseMs_ = 200;
    int progressStep_ = 1000;
    bool running_ = false;
};
