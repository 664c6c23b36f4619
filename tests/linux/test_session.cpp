// The session kind and desktop read from the environment at start.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "platform/linux/session.h"

#include <doctest/doctest.h>
#include <map>
#include <string>

namespace {

platform::Session detect(std::map<std::string, std::string> env) {
    return platform::detectSession([&](const char* name) {
        const auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
    });
}

} // namespace

TEST_CASE("the session kind and desktop") {
    using Desktop = platform::Session::Desktop;
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        bool wayland, x11;
        Desktop desktop;
    };
    const Case cases[] = {
        {"GNOME on Wayland, with Xwayland",
         {{"XDG_SESSION_TYPE", "wayland"},
          {"WAYLAND_DISPLAY", "wayland-0"},
          {"DISPLAY", ":0"},
          {"XDG_CURRENT_DESKTOP", "GNOME"}},
         true,
         true,
         Desktop::gnome},
        {"Ubuntu's GNOME",
         {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}},
         true,
         false,
         Desktop::gnome},
        {"KDE Plasma",
         {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "KDE"}},
         true,
         false,
         Desktop::kde},
        {"sway, session type lost on the way",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_CURRENT_DESKTOP", "sway"}},
         true,
         false,
         Desktop::wlroots},
        {"X11 session",
         {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "XFCE"}},
         false,
         true,
         Desktop::other},
        // An X11 session that a nested compositor's variable leaked into stays X11.
        {"X11 with a stray WAYLAND_DISPLAY",
         {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "w"}},
         false,
         true,
         Desktop::other},
        {"nothing", {}, false, false, Desktop::other},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const auto session = detect(c.env);
        CHECK(session.wayland == c.wayland);
        CHECK(session.x11 == c.x11);
        CHECK(session.desktop == c.desktop);
    }
}
