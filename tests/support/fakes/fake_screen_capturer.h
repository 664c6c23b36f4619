#pragma once
// A screen capturer that needs no screen: a frame of the given size, every byte `fill`, or with `pattern`
// a picture that changes with every capture (so an encoder has real work); counts its calls and can
// give nothing.

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <optional>

class FakeScreenCapturer final : public platform::ScreenCapturer {
public:
    FakeScreenCapturer(int width = 64, int height = 36, std::uint8_t fill = 0x40, bool pattern = false)
        : width(width), height(height), fill(fill), pattern(pattern) {}

    std::optional<Frame> capture() override {
        ++calls;
        if (!give)
            return std::nullopt;
        Frame f;
        f.width = width;
        f.height = height;
        f.pixels.assign(std::size_t(width) * std::size_t(height) * 4, fill);
        if (pattern)
            for (std::size_t i = 0; i < f.pixels.size(); ++i)
                f.pixels[i] = static_cast<std::uint8_t>(
                    (i / 4 % std::size_t(width)) ^ (i / (std::size_t(width) * 4)) ^ std::size_t(calls - 1));
        return f;
    }

    int width, height;
    std::uint8_t fill;
    bool pattern;
    bool give = true;
    int calls = 0;
};
