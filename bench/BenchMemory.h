#pragma once

// The process's own memory as Linux reports it, for the benchmarks' memory figures.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstring>

#include <malloc.h>

namespace benchmem {

// Resident memory of the process in kB: now ("VmRSS:") or the peak since resetPeak ("VmHWM:").
inline qint64 residentKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Gives free heap back to the system first, so that what the measured work takes shows as
// growth rather than as reuse of pages the process already holds; then starts the peak anew.
inline void resetPeak()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace benchmem
