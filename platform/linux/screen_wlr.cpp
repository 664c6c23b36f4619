#include "platform/linux/session.h"

namespace platform {

std::unique_ptr<ScreenCapturer> makeWlrScreen() {
    return nullptr;
}

} // namespace platform
