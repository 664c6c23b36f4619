#include "faults.h"

#include <utility>

void Faults::add(const Fault& fault) {
    std::lock_guard lock(mutex_);
    queue_.push_back(fault);
}

void Faults::clear() {
    std::lock_guard lock(mutex_);
    queue_.clear();
    met_ = 0;
}

int Faults::met() {
    std::lock_guard lock(mutex_);
    return met_;
}

std::optional<Fault> Faults::take(const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (path.rfind(it->path, 0) != 0)
            continue;
        Fault f = *it;
        ++met_;
        if (--it->times <= 0)
            queue_.erase(it);
        return f;
    }
    return std::nullopt;
}

namespace {
thread_local std::optional<Fault> held;
thread_local std::optional<Fault> heldReply;
} // namespace

void holdReply(const Fault& fault) {
    heldReply = fault;
}

std::optional<Fault> takeHeldReply() {
    return std::exchange(heldReply, std::nullopt);
}

void holdForRoute(const Fault& fault) {
    held = fault;
}

std::optional<Fault> takeHeldFault() {
    return std::exchange(held, std::nullopt);
}
