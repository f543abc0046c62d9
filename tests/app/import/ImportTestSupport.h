#pragma once

#include "AppTestSupport.h"
#include "DmTestSupport.h"
#include "UpdateImport.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace importtest {

// The tables of an update file as the release tooling writes them.
extern const char *const scriptsTable;
extern const char *const newsTable;
extern const char *const tipsTable;

// Creates (or extends) an SQLite file with the sqlite3 API by running `script`.
void writeSqlite(const QString &path, const QString &script);

// The main window's side, recorded.
class RecordingView : public TUpdateImportView {
public:
    struct Status {
        QString text;
        std::optional<quint32> color;
        bool operator==(const Status &) const = default;
    };

    void SetStatus(const QString &text, std::optional<quint32> color) override { statuses.push_back({text, color}); }
    QString Status2() const override { return status2; }
    void SetStatus2(const QString &text, std::optional<quint32> color) override
    {
        status2 = text;
        status2Color = color;
        ++status2Writes;
    }
    void ProcessMessages() override
    {
        ++processed;
        if (onProcessMessages)
            onProcessMessages();
    }
    void RepaintStatus() override
    {
        if (onRepaint)
            onRepaint();
    }
    void ShowFilePage(const QString &caption) override { pageCaptions << caption; }
    void ShowFileScripts(const TSqliteResult &rows, int currentRow) override
    {
        shownRows = rows.RowCount();
        shownCurrent = currentRow;
        shownSql = currentRow >= 0 ? rows.Text(currentRow, QStringLiteral("sql")) : QString();
    }

    std::vector<Status> statuses;
    QString status2 = QStringLiteral("Статус:"); // the label's caption in the layout
    std::optional<quint32> status2Color;
    int status2Writes = 0;
    int processed = 0;
    QStringList pageCaptions;
    int shownRows = -1;
    int shownCurrent = -2;
    QString shownSql;
    std::function<void()> onProcessMessages;
    std::function<void()> onRepaint;
};

// One fresh ERP database per suite; per test the data module connected to it with the
// scripts list open, empty update tables, app_path on an empty folder and the scripted seam.
class ImportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Runs an import with the short waits shortened.
    void runImport();
    // Writes update.db into the program's folder.
    QString writeUpdateDb(const QString &script);
    // Values of one row as another attachment reads them (so only what was committed);
    // empty when there is none.
    static QVariantList row(const QString &sql, const QVariantList &params);
    static int count(const QString &table);
    static void exec(const QString &sql) { observer->exec(sql); }
    static RecordingView::Status plain(const QString &text) { return {text, std::nullopt}; }

    static testdb::FreshDatabase *database;
    static dmtest::Observer *observer;
    dmtest::Seam seam;
    apptest::AppFolder folder;
    std::unique_ptr<dmtest::ConnectedDm> connected;
    RecordingView view;
    TUpdateImport import{view};
};

} // namespace importtest
