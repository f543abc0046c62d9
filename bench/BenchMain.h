#pragma once

// The benchmarks' main: the registered benchmarks run inside a Qt application.

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>
#include <type_traits>

namespace benchmain {

// Runs the registered benchmarks inside an application of type App (offscreen unless the
// environment names a platform, for one that shows widgets or paints); `before` runs once
// the arguments are read, `after` once the benchmarks are done, while the application lives.
template <class App>
int run(int argc, char **argv, const std::function<void()> &before = {}, const std::function<void()> &after = {})
{
    if constexpr (!std::is_same_v<App, QCoreApplication>)
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (before)
        before();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (after)
        after();
    return 0;
}

} // namespace benchmain
