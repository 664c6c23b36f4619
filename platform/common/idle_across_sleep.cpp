#include "platform/platform.h"

#include <algorithm>
#include <limits>

namespace platform {

std::uint32_t IdleAcrossSleep::read(std::uint32_t idleMillis, std::int64_t awakeMillis,
                                    std::int64_t asleepMillis) {
    if (last_) {
        // Less idle than the time awake since the last reading allows: there was input since then, and it
        // ends whatever sleep came before it.
        constexpr std::int64_t kSlack = 250;
        if (std::int64_t(idleMillis) + kSlack < std::int64_t(last_->idle) + (awakeMillis - last_->awake))
            asleepSinceInput_ = 0;
        else
            asleepSinceInput_ += std::max<std::int64_t>(asleepMillis - last_->asleep, 0);
    }
    last_ = Reading{idleMillis, awakeMillis, asleepMillis};
    return static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t(idleMillis) + asleepSinceInput_,
                                                             std::numeric_limits<std::uint32_t>::max()));
}

} // namespace platform
