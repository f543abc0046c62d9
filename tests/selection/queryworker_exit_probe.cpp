// A program that ends while a query worker delivers rows, for the query worker's tests.
// Arguments: mode ("quit": the event loop ends from a callback; "destroy": the application
// object goes away without an event loop), database, SYSDBA password, statement.
// Exit code 0 when the program ended with no worker left and no callback after the end began.
#include "TCustomSqlTh.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: queryworker_exit_probe quit|destroy database password statement\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    bool ending = false, lateCall = false;
    int rows = 0;
    {
        QCoreApplication app(argc, argv);
        QObject owner;
        const TSyncSQLValResult onRow(&owner, [&](const QVariant &) {
            lateCall = lateCall || ending;
            if (++rows == 3 && mode == "quit") {
                ending = true;
                QCoreApplication::quit();
            }
        });
        const TSyncSQLValResult onFinal(&owner, [&](const QVariant &) { lateCall = true; });
        if (!TCustomSqlTh::Create(QString::fromLocal8Bit(argv[2]), "SYSDBA", QString::fromLocal8Bit(argv[3]),
                                  QString::fromLocal8Bit(argv[4]), onRow, onFinal)) {
            std::fprintf(stderr, "the worker did not start\n");
            return 2;
        }
        if (mode == "quit") {
            app.exec();
            if (TCustomSqlTh::RunningCount() != 0) {
                std::fprintf(stderr, "a worker still runs after the event loop ended\n");
                return 3;
            }
        } else {
            QDeadlineTimer deadline(30000);
            while (rows < 3 && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ending = true;
        }
    }
    if (TCustomSqlTh::RunningCount() != 0) {
        std::fprintf(stderr, "a worker still runs after the application object went away\n");
        return 3;
    }
    if (lateCall || rows < 3) {
        std::fprintf(stderr, "rows delivered: %d, callback after the end began: %d\n", rows, int(lateCall));
        return 4;
    }
    return 0;
}
