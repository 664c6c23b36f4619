#pragma once
// Idle time from a compositor that only announces "idle since the timeout" and "input again"
// (ext-idle-notify-v1, org_kde_kwin_idle). With a timeout under the 1.5 s that counts as activity, the
// announcements give the idle time to within their delivery: after "idle", the last input was the
// timeout before it; between "input again" and the next "idle" it was less than the timeout ago.

#include "platform/platform.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace platform {

class IdleEvents {
public:
    static constexpr std::uint32_t kTimeoutMillis = 1000;

    // The notification was asked for now.
    void start() { since_ = _now(); }
    void idled() { idleSince_ = _now() - kTimeoutMillis; }
    void resumed() {
        idleSince_.reset();
        heard_ = true;
    }

    // Nothing until the compositor has said anything or a whole timeout has passed without a word (so
    // the user was active all along); while it was silent for less, how long the pause is is not known.
    std::optional<InputSample> sample() const {
        InputSample sample;
        sample.cursorKnown = false; // Wayland tells no client where the pointer is
        const std::int64_t now = _now();
        if (idleSince_) {
            sample.idleMillis = static_cast<std::uint32_t>(now - *idleSince_);
            return sample;
        }
        if (!heard_ && (!since_ || now - *since_ < kTimeoutMillis + kDeliveryMillis))
            return std::nullopt;
        sample.idleMillis = 0; // less than the timeout ago: the compositor says no more
        return sample;
    }

private:
    // How late an announcement may come after its moment (a busy compositor, a tick's own delay).
    static constexpr std::int64_t kDeliveryMillis = 250;

    static std::int64_t _now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    std::optional<std::int64_t> since_;
    std::optional<std::int64_t> idleSince_;
    bool heard_ = false;
};

} // namespace platform
