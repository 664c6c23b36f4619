// The KDE Plasma backends under a real compositor (kwin_wayland --virtual on a private session bus, see
// with-kwin.sh): idle time from ext-idle-notify-v1 (and org_kde_kwin_idle, which KWin offers too), and
// the needs KWin does not serve to any program say so instead of reading anything. KWin takes typed
// input only from its own trusted clients, so the return of input is tested under sway.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "platform/linux/session.h"
#include "platform/shell.h"

#include <chrono>
#include <doctest/doctest.h>
#include <functional>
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

} // namespace

TEST_CASE("the session is KDE Plasma on Wayland: idle from the protocol, no window and no screen") {
    const auto session = platform::currentSession();
    CHECK(session.wayland);
    CHECK(session.desktop == platform::Session::Desktop::kde);
    CHECK(platform::makeInputProbe()->capability().available());

    auto foreground = platform::makeForegroundProbe();
    CHECK(foreground->capability().state == platform::Capability::State::unavailable);
    CHECK(foreground->capability().reason.find("KDE") != std::string::npos);
    CHECK_FALSE(foreground->read().has_value());
    auto screen = platform::makeScreenCapturer();
    CHECK_FALSE(screen->capability().available());
    CHECK_FALSE(screen->capture().has_value());
    CHECK_FALSE(platform::makeGlobalHotKeys(nullptr)->add({1, platform::PhysicalKey::t}));
}

TEST_CASE("idle time grows without input, from each protocol KWin offers") {
    for (auto make : {&platform::makeExtIdleNotify, &platform::makeKdeIdle}) {
        auto probe = make();
        REQUIRE(probe);
        std::optional<platform::InputSample> sample;
        REQUIRE(eventually([&] {
            sample = probe->read();
            return sample && sample->idleMillis >= 2000;
        }));
        CHECK_FALSE(sample->cursorKnown);
        const std::uint32_t first = sample->idleMillis;
        std::this_thread::sleep_for(300ms);
        sample = probe->read();
        REQUIRE(sample);
        CHECK(sample->idleMillis >= first + 250);
        CHECK(sample->idleMillis < 30000);
    }
}
