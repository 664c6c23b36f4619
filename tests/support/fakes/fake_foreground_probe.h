#pragma once
// A foreground window that the test sets, or a list of windows taken in turn, `readsEach` reads each;
// counts its reads.

#include "platform/platform.h"

#include <cstddef>
#include <optional>
#include <vector>

struct FakeForegroundProbe final : platform::ForegroundProbe {
    std::optional<platform::ForegroundWindow> window;
    std::vector<platform::ForegroundWindow> cycle;
    std::size_t readsEach = 1;
    int reads = 0;

    std::optional<platform::ForegroundWindow> read() override {
        const auto n = static_cast<std::size_t>(reads++);
        if (!cycle.empty())
            return cycle[(n / readsEach) % cycle.size()];
        return window;
    }
};
