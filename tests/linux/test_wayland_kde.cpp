// The KDE Plasma backends under a real compositor (kwin_wayland --virtual on a private session bus, see
// with-kwin.sh): idle time from ext-idle-notify-v1 (and org_kde_kwin_idle, which KWin offers too), the
// window in front from our KWin script, and the screen, which KWin shows no program, says so. KWin takes
// typed input only from its own trusted clients, so the return of input is tested under sway.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "platform/linux/session.h"
#include "platform/shell.h"

#include <chrono>
#include <csignal>
#include <doctest/doctest.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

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

// A native window of the test's, closed when the holder goes.
struct Window {
    pid_t pid = -1;
    Window(std::string appId, std::string title) {
        std::string program = ORVALEN_TEST_WINDOW;
        std::vector<char*> argv{program.data(), appId.data(), title.data(), nullptr};
        REQUIRE(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0);
    }
    ~Window() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

std::string utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace

TEST_CASE("the session is KDE Plasma on Wayland: idle from the protocol, no screen, no key grabs") {
    const auto session = platform::currentSession();
    CHECK(session.wayland);
    CHECK(session.desktop == platform::Session::Desktop::kde);
    CHECK(platform::makeInputProbe()->capability().available());

    CHECK(platform::makeForegroundProbe()->capability().available());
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

TEST_CASE("the window in front, from the KWin script: its program, its title, and the next one raised") {
    auto probe = platform::makeForegroundProbe();
    REQUIRE(probe->capability().available());
    std::optional<platform::ForegroundWindow> window;
    Window report("org.orvalen.Report", "Quarterly report");
    CHECK(eventually([&] {
        window = probe->read();
        return window && window->title == u"Quarterly report";
    }));
    REQUIRE(window);
    // The process KWin names, as on X11: the program's own file.
    CHECK(utf8(window->executable) == "orvalen-test-window");
    {
        Window notes("notes-app", "Notes");
        CHECK(eventually([&] {
            window = probe->read();
            return window && window->title == u"Notes";
        }));
    }
    CHECK(eventually([&] {
        window = probe->read();
        return window && window->title == u"Quarterly report";
    }));
}
