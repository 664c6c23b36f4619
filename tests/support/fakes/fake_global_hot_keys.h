#pragma once
// System-wide shortcuts that take every registration and never match.

#include "platform/shell.h"

#include <optional>

class FakeGlobalHotKeys final : public platform::GlobalHotKeys {
public:
    bool add(const platform::HotKey&) override { return true; }
    void removeAll() override {}
    std::optional<int> match(const char*, void*) override { return std::nullopt; }
};
