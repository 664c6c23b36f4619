#pragma once
// Start at login as a switch in memory; can refuse to switch on.

#include "platform/shell.h"

class FakeStartAtLogin final : public platform::StartAtLogin {
public:
    void configure(platform::StartAtLoginEntry) override {}
    void enable() override {
        if (fail)
            throw platform::StartAtLoginError("denied");
        on = true;
    }
    void disable() override { on = false; }
    bool isEnabled() override { return on; }
    bool on = false;
    bool fail = false;
};
