// Every probe and the vault on a machine without an X display and without a session bus.
#define DOCTEST_CONFIG_IMPLEMENT
#include "platform/platform.h"

#include <cstdlib>
#include <doctest/doctest.h>
#include <string>
#include <unistd.h>

TEST_CASE("without a display the probes read nothing and say why") {
    auto input = platform::makeInputProbe();
    auto foreground = platform::makeForegroundProbe();
    auto capturer = platform::makeScreenCapturer();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Not an idle time of 0: that would count every second as active.
        CHECK_FALSE(input->read().has_value());
        CHECK_FALSE(foreground->read().has_value());
        CHECK_FALSE(capturer->capture().has_value());
    }
    for (const auto& capability : {input->capability(), foreground->capability(), capturer->capability()}) {
        CHECK(capability.state == platform::Capability::State::unavailable);
        CHECK_FALSE(capability.reason.empty());
    }
}

TEST_CASE("without a session bus the vault is unavailable") {
    auto vault = platform::makeSecretVault("/tmp/orvalen-no-bus");
    try {
        vault->write("token");
        FAIL("write succeeded without a secret store");
    } catch (const platform::VaultUnavailable& e) {
        CHECK(std::string(e.what()).find("keyring") != std::string::npos);
    }
    // Asking fails too: that is not the same as no token stored; with no bus no keyring can come, so
    // start-up does not wait for one.
    CHECK_THROWS_AS(vault->read(), platform::VaultAbsent);
    CHECK_NOTHROW(vault->clear());
}

int main(int argc, char** argv) {
    // Before any X or GLib call: no display, and a bus address that leads nowhere, so GLib neither
    // finds a bus nor starts one.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const std::string noBus = "unix:path=/tmp/orvalen-no-bus-" + std::to_string(::getpid());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", noBus.c_str(), 1);
    doctest::Context context(argc, argv);
    return context.run();
}
