// Memory figures from the kernel.
#include "platform/Memory.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {
std::atomic<qint64> g_available{0};
}

void SetAvailableMemoryBytes(qint64 bytes)
{
    g_available.store(qMax<qint64>(0, bytes));
}

qint64 AvailableMemoryBytes()
{
    if (const qint64 set = g_available.load(); set > 0)
        return set;
    // /proc/meminfo counts reclaimable caches as available, as the allocator will; the free
    // pages of sysconf do not.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        const QByteArray all = meminfo.read(4096);
        const qsizetype at = all.indexOf("MemAvailable:");
        if (at >= 0) {
            const QByteArray line = all.mid(at + 13, all.indexOf('\n', at) - at - 13).trimmed();
            bool ok = false;
            const qint64 kb = line.split(' ').value(0).toLongLong(&ok);
            if (ok && kb > 0)
                return kb * 1024;
        }
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
}

void PrefaultMemory(void* p, std::size_t bytes)
{
    static const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    if (!p || bytes < pageSize)
        return;
    // Whole pages: the first and last are part of the same mapping as the bytes.
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(p) / pageSize * pageSize;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes + pageSize - 1) / pageSize * pageSize;
    // An older kernel refuses the advice; the pages then come as they are written.
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}
