// Giving back a hidden program's memory: read-only file pages leave the process and come back intact
// on their next use; writable memory is untouched; a worker's large blocks leave once freed.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "platform/working_set.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <doctest/doctest.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The resident KiB of the mapping that starts at address, from /proc/self/smaps.
long residentKiB(const void* address) {
    char start[32];
    std::snprintf(start, sizeof start, "%lx-", reinterpret_cast<unsigned long>(address));
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        if (line.rfind(start, 0) == 0)
            inside = true;
        else if (inside && line.rfind("Rss:", 0) == 0)
            return std::strtol(line.c_str() + 4, nullptr, 10);
    }
    return -1;
}

// The process's resident KiB, from /proc/self/status.
long processResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

} // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVALEN_TEST_UNDER_ASAN 1
#endif
#endif
#ifndef ORVALEN_TEST_UNDER_ASAN
#define ORVALEN_TEST_UNDER_ASAN 0
#endif

// A screenshot's frame and images on the encoding thread: freed, each time, without a trim. Left to
// itself the C library would keep the second one in the thread's heap. AddressSanitizer puts its own
// allocator in the C library's place (and holds freed blocks back on purpose), so there the case is
// skipped: the plain build's test run checks it.
TEST_CASE("a worker's large blocks leave the process once freed" *
          doctest::skip(ORVALEN_TEST_UNDER_ASAN != 0)) {
    platform::keepHeapSmall();
    const long before = processResidentKiB();
    long after = 0;
    std::thread worker([&] {
        const std::size_t size = 8u << 20;
        for (int round = 0; round < 3; ++round) {
            void* block = std::malloc(size);
            REQUIRE(block != nullptr);
            std::memset(block, round + 1, size);
            asm volatile("" : : "r"(block) : "memory"); // the pages are written: kept by the compiler
            std::free(block);
        }
        after = processResidentKiB();
    });
    worker.join();
    CHECK(after - before < 2048);
}

TEST_CASE("read-only file pages are given back and read again intact") {
    char path[] = "/tmp/orvalen-working-set-XXXXXX";
    const int fd = mkstemp(path);
    REQUIRE(fd >= 0);
    const std::size_t size = 64 * 4096;
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    REQUIRE(write(fd, bytes.data(), size) == static_cast<ssize_t>(size));
    // Clean in the file cache, as a library's pages are: dirty ones would wait for their write-back.
    REQUIRE(fsync(fd) == 0);
    auto* file = static_cast<unsigned char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    REQUIRE(file != MAP_FAILED);
    auto* heap = static_cast<unsigned char*>(
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    REQUIRE(heap != MAP_FAILED);

    unsigned sum = 0;
    for (std::size_t i = 0; i < size; i += 4096)
        sum += file[i];
    for (std::size_t i = 0; i < size; ++i)
        heap[i] = static_cast<unsigned char>(i * 3);
    CHECK(residentKiB(file) == long(size / 1024));

    platform::trimWorkingSet();

    CHECK(residentKiB(file) < long(size / 1024));
    // No swap to take it: writable memory stays. At least: the kernel may merge the mapping with an
    // adjacent anonymous one, whose pages then count with it.
    CHECK(residentKiB(heap) >= long(size / 1024));
    unsigned again = 0;
    for (std::size_t i = 0; i < size; i += 4096)
        again += file[i];
    CHECK(again == sum);
    bool heapIntact = true;
    for (std::size_t i = 0; i < size; ++i)
        heapIntact = heapIntact && heap[i] == static_cast<unsigned char>(i * 3);
    CHECK(heapIntact);

    munmap(heap, size);
    munmap(file, size);
    close(fd);
    unlink(path);
}
