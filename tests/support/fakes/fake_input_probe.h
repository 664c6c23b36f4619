#pragma once
// An input probe that replays given samples: one per read, in order.

#include "platform/platform.h"

#include <cstddef>
#include <vector>

class FakeInputProbe final : public platform::InputProbe {
public:
    // After the last sample a looping probe starts over; otherwise it keeps giving the last one
    // (or an all-zero sample when it has none).
    explicit FakeInputProbe(std::vector<platform::InputSample> samples = {}, bool loop = false);

    std::optional<platform::InputSample> read() override;
    platform::Capability capability() override { return capabilityGiven; }

    // Queues one more sample behind the ones not read yet.
    void push(platform::InputSample sample);
    // Forgets what is queued: every read gives this sample until something else is queued.
    void set(platform::InputSample sample);

    std::size_t reads = 0;
    // False: a desktop that gives no idle time; every read gives nothing (the queue is not consumed).
    bool measured = true;
    platform::Capability capabilityGiven;

private:
    std::vector<platform::InputSample> samples_;
    std::size_t next_ = 0;
    bool loop_;
};
