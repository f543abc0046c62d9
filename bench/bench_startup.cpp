// The program's start-up up to its login dialog: the application object, the main window,
// the data module and the login dialog, in the program's own order, until the dialog has
// been shown by the main window's first showing. Each iteration starts from nothing: a new
// application object, new windows; the first iteration is the cold start (fonts, platform
// plugin, image theme), reported apart as cold_ms. Run with QT_QPA_PLATFORM=offscreen.

#include "Application.h"
#include "PASSWORD.h"
#include "main.h"
#include "startup.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

int g_argc = 1;
char g_arg0[] = "bench_startup";
char *g_argv[] = {g_arg0, nullptr};

// Notes when the login dialog is shown and closes it again (accepted, so that the
// program is not told to end).
class ShownWatch : public QObject {
public:
    bool shown = false;
    qint64 atNs = 0;
    QElapsedTimer *clock = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !shown) {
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

void BM_StartToLoginDialog(benchmark::State &state)
{
    bool first = true;
    double cold = 0;
    for (auto _ : state) {
        const double seconds = startToLoginDialogSeconds();
        if (first)
            cold = seconds;
        first = false;
        state.SetIterationTime(seconds);
    }
    state.counters["cold_ms"] = cold * 1000;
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
