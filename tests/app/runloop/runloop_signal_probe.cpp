// The run of the marked scripts as the program starts it, in a process of its own, for the
// run loop's signal tests: connects the data module as the login does, records what an
// earlier run left unfinished (as the first activation does), then runs the marked scripts.
// Arguments: database, SYSDBA password, program folder, dialogs ("qt": the outcome question
// is Qt's own message box, waiting for an answer; "answer": it is answered No at once).
// Every message, question and error goes to stdout on a line of its own ("MESSAGE: ",
// "ASK: ", "ERROR: "; line breaks as " | "); "DONE" when the run returned.
#include "QtDialogs.h"
#include "RunLoop.h"
#include "TDbDatabase.h"
#include "TDbTransaction.h"
#include "TScripter.h"
#include "datam.h"

#include <QApplication>

#include <cstdio>

namespace {

void say(const char *kind, QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" | ")).replace('\n', QStringLiteral(" | "));
    text.replace('\r', QStringLiteral(" | "));
    std::printf("%s: %s\n", kind, text.toUtf8().constData());
    std::fflush(stdout);
}

class ProbeDialogs : public TQtDialogs {
public:
    explicit ProbeDialogs(bool wait) : wait_(wait) {}
    void ShowMessage(TMsgDlgType, const QString &, const QString &text) override { say("MESSAGE", text); }
    void ShowError(const QString &text) override { say("ERROR", text); }
    int Ask(const TQuestion &question) override
    {
        say("ASK", question.caption);
        return wait_ ? TQtDialogs::Ask(question) : mrNo;
    }

private:
    bool wait_;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: runloop_signal_probe database password folder qt|answer\n");
        return 2;
    }
    QApplication application(argc, argv);
    ProbeDialogs dialogs(QString::fromLocal8Bit(argv[4]) == QStringLiteral("qt"));
    TDialogsInstaller installed(dialogs);
    app_path = QString::fromLocal8Bit(argv[3]);
    dm = new Tdm;
    TDbDatabase &db = *dm->db;
    db.SetDBName(QString::fromLocal8Bit(argv[1]));
    db.ConnectParams().UserName = QStringLiteral("SYSDBA");
    db.ConnectParams().Password = QString::fromLocal8Bit(argv[2]);
    db.ConnectParams().CharSet = QStringLiteral("WIN1251");
    db.ConnectParams().RoleName = QStringLiteral("RDB$ADMIN");
    db.Open();
    dm->SelectTrans->StartTransaction();
    dm->WriteTrans->StartTransaction();

    if (const QString interrupted = RecordInterruptedRun(); !interrupted.isEmpty())
        say("MESSAGE", interrupted);
    TScripter qExec;
    WireRunner(qExec);
    std::printf("RUN\n");
    std::fflush(stdout);
    try {
        RunMarkedScripts(qExec, nullptr);
    } catch (const std::exception &e) {
        say("ERROR", QString::fromUtf8(e.what()));
    }
    std::printf("DONE\n");
    std::fflush(stdout);
    delete dm;
    dm = nullptr;
    return 0;
}
