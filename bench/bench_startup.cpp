// The program's start-up up to its login dialog: the application object, the main window,
// the data module and the login dialog, in the program's own order, until the dialog shown
// by the main window's first showing has been painted. Each iteration starts from nothing: a new
// application object, new windows; the first iteration is the cold start (fonts, platform
// plugin, image theme), reported apart as cold_ms. Beside it, in the same run, the floor: a
// bare Qt program showing a main window and, from its first showing, a dialog; the counter
// floor_ratio is the program's time over the floor's (the goal is 2 or less). Run with
// QT_QPA_PLATFORM=offscreen.

#include "Application.h"
#include "PASSWORD.h"
#include "main.h"
#include "startup.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

namespace {

int g_argc = 1;
char g_arg0[] = "bench_startup";
char *g_argv[] = {g_arg0, nullptr};

// Notes when the login dialog is first painted (the user sees it) and closes it again
// (accepted, so that the program is not told to end).
class ShownWatch : public QObject {
public:
    bool shown = false;
    qint64 atNs = 0;
    QElapsedTimer *clock = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == PasswordDlg && !shown) {
            shown = true;
            atNs = clock->nsecsElapsed();
            QTimer::singleShot(0, PasswordDlg, [] { PasswordDlg->done(QDialog::Accepted); });
        }
        return QObject::eventFilter(watched, event);
    }
};

double startToLoginDialogSeconds()
{
    QElapsedTimer clock;
    clock.start();
    TApplication app(g_argc, g_argv);
    CreateForms();
    ShownWatch watch;
    watch.clock = &clock;
    PasswordDlg->installEventFilter(&watch);
    frmmain->show();
    while (!watch.shown)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    FreeForms();
    return double(watch.atNs) / 1e9;
}

// The floor: a bare application object, a main window and a dialog with a line of text,
// opened from the main window's first showing as the program opens its login, until the
// dialog has been painted.
double bareStartToDialogSeconds()
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(g_argc, g_argv);
    QMainWindow window;
    window.resize(1068, 563);
    window.setCentralWidget(new QLabel(QStringLiteral("Solvarn")));
    QDialog dialog(&window);
    new QLabel(QStringLiteral("Логин:"), &dialog);
    qint64 atNs = 0;
    struct Watch : QObject {
        qint64 *atNs;
        QElapsedTimer *clock;
        QDialog *dialog;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && watched == dialog && *atNs == 0) {
                *atNs = clock->nsecsElapsed();
                QTimer::singleShot(0, dialog, [d = dialog] { d->done(QDialog::Accepted); });
            }
            return QObject::eventFilter(watched, event);
        }
    } watch;
    watch.atNs = &atNs;
    watch.clock = &clock;
    watch.dialog = &dialog;
    dialog.installEventFilter(&watch);
    window.show();
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.exec(); });
    while (atNs == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return double(atNs) / 1e9;
}

void BM_StartToLoginDialog(benchmark::State &state)
{
    // The floor first, cold as the program will be: each run is a process of its own.
    std::vector<double> floor;
    for (int i = 0; i < 10; ++i)
        floor.push_back(bareStartToDialogSeconds());
    bool first = true;
    double cold = 0, total = 0;
    int runs = 0;
    for (auto _ : state) {
        const double seconds = startToLoginDialogSeconds();
        if (first)
            cold = seconds;
        first = false;
        total += seconds;
        ++runs;
        state.SetIterationTime(seconds);
    }
    // Warm runs against warm runs: the first of each is the process's cold start.
    const double floorWarm = std::accumulate(floor.begin() + 1, floor.end(), 0.0) / double(floor.size() - 1);
    const double warm = runs > 1 ? (total - cold) / (runs - 1) : total;
    state.counters["cold_ms"] = cold * 1000;
    state.counters["floor_ms"] = floorWarm * 1000;
    state.counters["floor_cold_ms"] = floor.front() * 1000;
    state.counters["floor_ratio"] = warm / floorWarm;
}
BENCHMARK(BM_StartToLoginDialog)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
