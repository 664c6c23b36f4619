#include "platform/platform.h"

#include <cstring>

namespace platform {

bool uniformFrame(const Frame& frame) {
    const std::size_t pixels = frame.pixels.size() / 4;
    if (frame.width < 1 || frame.height < 1 || pixels == 0)
        return true;
    const std::uint8_t* p = frame.pixels.data();
    // A real desktop differs within its first rows: this stops early for every frame worth keeping.
    for (std::size_t i = 1; i < pixels; ++i)
        if (std::memcmp(p, p + i * 4, 3) != 0)
            return false;
    return true;
}

namespace {

class UniformRejecting final : public ScreenCapturer {
public:
    explicit UniformRejecting(std::unique_ptr<ScreenCapturer> inner) : inner_(std::move(inner)) {}

    std::optional<Frame> capture() override {
        std::optional<Frame> frame = inner_->capture();
        if (frame && uniformFrame(*frame))
            return std::nullopt;
        return frame;
    }
    Capability capability() override { return inner_->capability(); }

private:
    std::unique_ptr<ScreenCapturer> inner_;
};

} // namespace

std::unique_ptr<ScreenCapturer> rejectUniformFrames(std::unique_ptr<ScreenCapturer> capturer) {
    return std::make_unique<UniformRejecting>(std::move(capturer));
}

} // namespace platform
