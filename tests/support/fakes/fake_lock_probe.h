#pragma once
// A screen lock that the test switches; nothing (no signal from the system) when `state` is empty.

#include "platform/platform.h"

#include <optional>

struct FakeLockProbe final : platform::LockProbe {
    std::optional<bool> state = false;
    std::optional<bool> locked() override { return state; }
};
