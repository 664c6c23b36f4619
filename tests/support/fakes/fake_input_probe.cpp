#include "tests/support/fakes/fake_input_probe.h"

#include <utility>

FakeInputProbe::FakeInputProbe(std::vector<platform::InputSample> samples, bool loop)
    : samples_(std::move(samples)), loop_(loop) {}

std::optional<platform::InputSample> FakeInputProbe::read() {
    ++reads;
    if (!measured)
        return std::nullopt;
    if (samples_.empty())
        return {};
    if (next_ >= samples_.size()) {
        if (!loop_)
            return samples_.back();
        next_ = 0;
    }
    return samples_[next_++];
}

void FakeInputProbe::push(platform::InputSample sample) {
    // Drop what was already read so that a long test does not keep every sample.
    if (next_ > 0 && next_ >= samples_.size()) {
        samples_.clear();
        next_ = 0;
    }
    samples_.push_back(sample);
}

void FakeInputProbe::set(platform::InputSample sample) {
    samples_.assign(1, sample);
    next_ = 0;
}
