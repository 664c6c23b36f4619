#include "platform/platform.h"
#include "platform/win/win32.h"

#include <realtimeapiset.h>

namespace platform {

std::int64_t bootMillis() {
    // The tick count includes the time the system spends in sleep or hibernation.
    return static_cast<std::int64_t>(GetTickCount64());
}

std::optional<std::int64_t> asleepMillis() {
    // The unbiased interrupt time leaves sleep and hibernation out; both count 100 ns units from the start
    // (the tick count in milliseconds, updated at each clock interrupt: a few milliseconds apart at most).
    ULONGLONG awake = 0;
    if (!QueryUnbiasedInterruptTime(&awake))
        return std::nullopt;
    const std::int64_t boot = static_cast<std::int64_t>(GetTickCount64());
    const std::int64_t asleep = boot - static_cast<std::int64_t>(awake / 10000);
    return asleep > 0 ? asleep : 0;
}

} // namespace platform
