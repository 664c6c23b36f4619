// The GNOME backends under a real compositor (mutter --headless on a private session bus, see
// with-mutter.sh): idle time from Mutter's IdleMonitor, with input through Mutter's remote-desktop
// interface; and the needs GNOME does not serve say so instead of reading anything.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "platform/linux/session.h"

#include <chrono>
#include <doctest/doctest.h>
#include <functional>
#include <gio/gio.h>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// A remote-desktop session of Mutter's: key presses as if typed on this computer.
struct RemoteKeyboard {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    std::string session;

    RemoteKeyboard() {
        REQUIRE(bus);
        GVariant* reply = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                               "CreateSession", nullptr);
        REQUIRE(reply);
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        session = path;
        g_variant_unref(reply);
        GVariant* started = call(session.c_str(), "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr);
        REQUIRE(started);
        g_variant_unref(started);
    }
    ~RemoteKeyboard() {
        // No test macros here: they may throw.
        GVariant* stopped = g_dbus_connection_call_sync(
            bus, "org.gnome.Mutter.RemoteDesktop", session.c_str(), "org.gnome.Mutter.RemoteDesktop.Session",
            "Stop", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (stopped)
            g_variant_unref(stopped);
        g_object_unref(bus);
    }

    GVariant* call(const char* path, const char* interface, const char* method, GVariant* args) {
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_sync(bus, "org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (error) {
            MESSAGE(error->message);
            g_error_free(error);
        }
        return reply;
    }

    void pressShift() {
        for (const bool down : {true, false}) {
            // 42: the evdev code of the left Shift key.
            GVariant* reply = call(session.c_str(), "org.gnome.Mutter.RemoteDesktop.Session",
                                   "NotifyKeyboardKeycode", g_variant_new("(ub)", 42U, down ? TRUE : FALSE));
            REQUIRE(reply);
            g_variant_unref(reply);
        }
    }
};

} // namespace

TEST_CASE("the session is GNOME on Wayland: idle from Mutter, no window and no screen without asking") {
    const auto session = platform::currentSession();
    CHECK(session.wayland);
    CHECK(session.desktop == platform::Session::Desktop::gnome);
    CHECK(platform::makeInputProbe()->capability().available());

    auto foreground = platform::makeForegroundProbe();
    CHECK(foreground->capability().state == platform::Capability::State::unavailable);
    CHECK_FALSE(foreground->read().has_value());
    auto screen = platform::makeScreenCapturer();
    CHECK_FALSE(screen->capability().available());
    CHECK_FALSE(screen->capture().has_value());
}

TEST_CASE("idle time grows without input and restarts with it") {
    auto probe = platform::makeInputProbe();
    RemoteKeyboard keyboard;
    keyboard.pressShift();
    std::optional<platform::InputSample> sample;
    REQUIRE(eventually([&] {
        sample = probe->read();
        return sample && sample->idleMillis < 1500;
    }));
    CHECK_FALSE(sample->cursorKnown);
    REQUIRE(eventually([&] {
        sample = probe->read();
        return sample && sample->idleMillis >= 2000;
    }));
    CHECK(sample->idleMillis < 10000);
    keyboard.pressShift();
    CHECK(eventually([&] {
        sample = probe->read();
        return sample && sample->idleMillis < 1500;
    }));
}
