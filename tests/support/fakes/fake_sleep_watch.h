#pragma once
// The system's sleep announcements as the test makes them: announce() queues one, `ready` counts the
// program's answers.

#include "platform/platform.h"

#include <utility>
#include <vector>

struct FakeSleepWatch final : platform::SleepWatch {
    std::vector<platform::PowerChange> queued;
    int ready_ = 0;
    void announce(platform::PowerChange change) { queued.push_back(change); }
    std::vector<platform::PowerChange> changes() override { return std::exchange(queued, {}); }
    void ready() override { ++ready_; }
};
