#pragma once
// This process's resident memory, for the soak and the benchmarks (Linux: /proc/self/status).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <malloc.h>

// Resident memory in KiB once the allocator has handed back what is free: live memory, not the allocator's
// leftovers from a busy moment; -1 when it cannot be read.
inline std::int64_t residentKb() {
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}
