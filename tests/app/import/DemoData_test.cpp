// The demo's sample database and update file: the first run of the sample update works.

#include "ImportTestSupport.h"

#include "RunLoop.h"
#include "ScriptsList.h"
#include "TScripter.h"
#include "datam.h"

#include <QFile>
#include <QPlainTextEdit>

namespace {

using importtest::RecordingView;

// Reads a demo file from the source tree as UTF-8 and throws when it cannot be opened, so the test
// fails at that point instead of running an empty script.
QString demoFile(const char *name)
{
    QFile f(QStringLiteral(SOLVARN_SOURCE_DIR "/scripts/demo-data/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("cannot read the demo file ") + name);
    return QString::fromUtf8(f.readAll());
}

TEST(DemoData, TheSampleUpdateImportsAndEveryScriptItMarksRunsCleanly)
{
    testdb::FreshDatabase database;
    // The sample database is loaded before the data module connects. The sample update is written
    // as update.db into the program folder, where the import finds it without a dialog.
    database.exec(demoFile("demo_db.sql"));
    dmtest::Seam seam;
    apptest::AppFolder folder;
    importtest::writeSqlite(folder.file(QStringLiteral("update.db")), demoFile("update_db.sql"));
    dmtest::ConnectedDm connected(database);
    dmtest::Observer observer(database);
    dm->qScript->Open();

    RecordingView view;
    TUpdateImport import(view);
    import.SetOpenPause(0);
    import.Run();
    ASSERT_FALSE(view.statuses.empty());
    // A status with a colour marks a failure, as the unopened file's status does; here neither the
    // last line nor the second status line has a colour.
    EXPECT_FALSE(view.statuses.back().color.has_value()) << view.statuses.back().text.toStdString();
    EXPECT_FALSE(view.status2Color.has_value()) << view.status2.toStdString();

    MarkAllScripts(); // "Выделить все": every script neither applied nor failed
    TScripter qExec;
    WireRunner(qExec);
    QPlainTextEdit memo;
    RunMarkedScripts(qExec, &memo);

    EXPECT_TRUE(seam.dialogs.Calls().empty())
        << seam.dialogs.Texts(TScriptedDialogs::ckQuestion).join('|').toStdString();
    QStringList ran;
    // Only scripts run in this test that were applied without error and are no longer marked to
    // run count; the result must be exactly these four keys, in key order.
    for (const QVariant &key : observer.column(
             QStringLiteral("select field_key from bd_scripts where time_run > '2026-12-01' and applied_flag = 1 "
                            "and error_flag = 0 and to_run = 0 order by field_key")))
        ran << key.toString();
    EXPECT_EQ(ran, (QStringList{"202", "203", "301", "302"}));
    EXPECT_EQ(observer.row(QStringLiteral("select name from demo_client")).value(0).toString(),
              QStringLiteral("ООО \"Ромашка\""));
    EXPECT_EQ(observer.row(QStringLiteral("select cnt from demo_recount")).value(0).toInt(), 1);
}

} // namespace
