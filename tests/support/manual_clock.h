#pragma once
// A clock that tests set and step by hand, through 10-minute boundaries and away periods.

#include "app/core/clock.h"

class ManualClock final : public Clock {
public:
    explicit ManualClock(Instant start = {}) : t(start) {}
    Instant now() const override { return t; }
    void set(Instant v) { t = v; }
    void advance(std::chrono::microseconds d) { t += d; }

private:
    Instant t;
};
