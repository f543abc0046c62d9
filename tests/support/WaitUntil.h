#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace testwait {

// Lets the events of the calling thread run until `done` holds or `ms` milliseconds have
// passed; true when it held. A test waits on the condition it needs this way, never for a
// fixed time: on a loaded machine a fixed time is too short, on an idle one it is wasted.
template <class F> bool until(F &&done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace testwait
