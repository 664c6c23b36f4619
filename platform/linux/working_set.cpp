#include "platform/working_set.h"

#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <sys/mman.h>

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21 // Linux 5.4
#endif

namespace platform {

void keepHeapSmall() {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024); // a fixed bound also fixes the trim threshold
    mallopt(M_ARENA_MAX, 2);
}

void trimWorkingSet() {
    malloc_trim(0);
    // Only read-only file mappings: their pages are clean and come back from the file on their next
    // use. Writable and anonymous memory stays, as there may be no swap. The kernel leaves alone the
    // pages other processes map as well; an older kernel refuses the advice and nothing happens.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode >> path;
        if (path.empty() || path.front() != '/' || perms.size() < 2 || perms[0] != 'r' || perms[1] != '-')
            continue;
        const auto dash = range.find('-');
        if (dash == std::string::npos)
            continue;
        const unsigned long start = std::strtoul(range.substr(0, dash).c_str(), nullptr, 16);
        const unsigned long end = std::strtoul(range.substr(dash + 1).c_str(), nullptr, 16);
        if (end > start) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the address is read from /proc/self/maps
            madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT);
        }
    }
}

} // namespace platform
