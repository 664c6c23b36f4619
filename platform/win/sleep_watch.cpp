#include "platform/platform.h"

namespace platform {

std::unique_ptr<SleepWatch> makeSleepWatch() {
    // Windows announces a suspend with WM_POWERBROADCAST to the program's windows (powerMessage).
    return nullptr;
}

} // namespace platform
