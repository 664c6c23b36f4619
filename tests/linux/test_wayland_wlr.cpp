// The wlroots backends under a real compositor (headless sway, see with-sway.sh): idle time from the
// idle protocol with input typed through the virtual keyboard (wtype), and the window in front from
// the foreign-toplevel protocol with native windows the test opens.
#define DOCTEST_CONFIG_IMPLEMENT
#include "platform/linux/session.h"
#include "platform/shell.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <doctest/doctest.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace std::chrono_literals;

namespace {

// A child process, ended when the holder goes.
struct Child {
    pid_t pid = -1;
    explicit Child(std::vector<std::string> args) {
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        REQUIRE(posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0);
    }
    ~Child() { stop(); }
    void stop() {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    int wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

void typeShift() {
    Child wtype({"wtype", "-k", "Shift_L"});
    REQUIRE(wtype.wait() == 0);
}

std::string utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace

TEST_CASE("the session is a wlroots Wayland one, and the factory takes its protocols") {
    const auto session = platform::currentSession();
    CHECK(session.wayland);
    CHECK(session.desktop == platform::Session::Desktop::wlroots);
    CHECK(platform::makeInputProbe()->capability().available());
    CHECK(platform::makeForegroundProbe()->capability().available());
    CHECK(platform::makeScreenCapturer()->capability().available());
    // No program takes keys from the others here: the shortcuts are refused, not silently dead.
    CHECK_FALSE(platform::makeGlobalHotKeys(nullptr)->add({1, platform::PhysicalKey::t}));
}

TEST_CASE("a screenshot shows what is on screen, and an empty black desktop is no screenshot") {
    auto capturer = platform::makeScreenCapturer();
    // Nothing but the compositor's black: a capture of it is a failure, not a record.
    CHECK_FALSE(capturer->capture().has_value());

    Child window({ORVALEN_TEST_WINDOW, "org.orvalen.Picture", "Picture", "3366cc"});
    std::optional<platform::Frame> frame;
    // sway shows the window's picture in the middle of its tile, on the dark grey of the tile.
    const auto pixel = [&](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * frame->width + x) * 4;
        return std::array<int, 3>{frame->pixels[at + 2], frame->pixels[at + 1], frame->pixels[at]}; // r, g, b
    };
    REQUIRE(eventually([&] {
        frame = capturer->capture();
        return frame && pixel(512, 384)[1] == 0x66;
    }));
    CHECK(frame->width == 1024);
    CHECK(frame->height == 768);
    CHECK(frame->pixels.size() == 1024u * 768u * 4u);
    // Red grows from left to right, blue from top to bottom, as the window paints them; the title bar
    // and the tile around the picture are there too.
    CHECK(pixel(412, 384)[0] + 100 < pixel(612, 384)[0]);
    CHECK(pixel(512, 314)[2] + 60 < pixel(512, 454)[2]);
    CHECK(pixel(100, 384) == pixel(900, 600));
    CHECK(pixel(100, 384) != pixel(100, 10));
}

TEST_CASE("idle time grows without input and restarts with it") {
    auto probe = platform::makeInputProbe();
    REQUIRE(probe->capability().available());
    // Until the compositor has had its say the pause is not known: no reading rather than a guess.
    typeShift();
    std::optional<platform::InputSample> sample;
    REQUIRE(eventually([&] { return (sample = probe->read()).has_value(); }));
    CHECK_FALSE(sample->cursorKnown);

    REQUIRE(eventually([&] {
        sample = probe->read();
        return sample && sample->idleMillis >= 2000;
    }));
    const std::uint32_t quiet = sample->idleMillis;
    CHECK(quiet < 10000);

    typeShift();
    REQUIRE(eventually([&] {
        sample = probe->read();
        return sample && sample->idleMillis < 1500;
    }));
    // And it grows again, from that input on.
    REQUIRE(eventually([&] {
        sample = probe->read();
        return sample && sample->idleMillis >= 1500;
    }));
}

TEST_CASE("the window in front: app id through its desktop entry, title, and the next one raised") {
    const auto data = std::filesystem::temp_directory_path() / ("orvalen-wlr-" + std::to_string(getpid()));
    std::filesystem::create_directories(data / "applications");
    {
        std::ofstream entry(data / "applications" / "org.orvalen.Report.desktop");
        entry << "[Desktop Entry]\nType=Application\nName=Report\nExec=env LANG=C /opt/acme/bin/acme-report "
                 "%U\n";
    }
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    auto probe = platform::makeForegroundProbe();
    REQUIRE(probe->capability().available());

    Child report({ORVALEN_TEST_WINDOW, "org.orvalen.Report", "Quarterly report — draft"});
    std::optional<platform::ForegroundWindow> window;
    CHECK(eventually([&] {
        window = probe->read();
        return window && window->title == u"Quarterly report — draft";
    }));
    REQUIRE(window);
    CHECK(utf8(window->executable) == "acme-report");

    // A second window takes the focus; a program without a desktop entry is named by its app id.
    {
        Child notes({ORVALEN_TEST_WINDOW, "notes-app", "Notes"});
        CHECK(eventually([&] {
            window = probe->read();
            return window && window->title == u"Notes";
        }));
        REQUIRE(window);
        CHECK(utf8(window->executable) == "notes-app");
    }
    // Closed, and the first one has the focus again.
    CHECK(eventually([&] {
        window = probe->read();
        return window && window->title == u"Quarterly report — draft";
    }));
    report.stop();
    CHECK(eventually([&] { return !probe->read().has_value(); }));
    std::filesystem::remove_all(data);
}

int main(int argc, char** argv) {
    if (std::system("command -v wtype >/dev/null") != 0) {
        std::fprintf(stderr, "skipped: wtype is not installed (Debian package wtype)\n");
        return 77;
    }
    doctest::Context context(argc, argv);
    return context.run();
}
