// Idle time and cursor position from a real X server (Xvfb, see with-xvfb.sh), moved with XTest; and
// an X server that keeps no idle time (as Xwayland ships), which gives no reading rather than 0.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
// clang-format off
// Before Xlib, which defines None as a macro that doctest uses as a name.
#include <doctest/doctest.h>
// clang-format on

#include "platform/platform.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <thread>

namespace {

struct Server {
    Display* display = XOpenDisplay(nullptr);
    Server() { REQUIRE_MESSAGE(display, "no X display; run under with-xvfb.sh"); }
    ~Server() {
        if (display)
            XCloseDisplay(display);
    }
    bool countsIdleTime() const {
        int opcode = 0, event = 0, error = 0;
        return XQueryExtension(display, "MIT-SCREEN-SAVER", &opcode, &event, &error);
    }
};

} // namespace

TEST_CASE("the cursor position follows the pointer") {
    Server x;
    if (!x.countsIdleTime())
        return; // no reading at all there, the pointer included
    auto probe = platform::makeInputProbe();
    const int width = DisplayWidth(x.display, DefaultScreen(x.display));
    const int height = DisplayHeight(x.display, DefaultScreen(x.display));
    const std::pair<int, int> points[] = {{321, 123}, {0, 0}, {width - 1, height - 1}, {7, height - 2}};
    for (const auto& point : points) {
        const int px = point.first, py = point.second; // named: doctest's CAPTURE takes them into a lambda
        CAPTURE(px);
        CAPTURE(py);
        XTestFakeMotionEvent(x.display, -1, px, py, CurrentTime);
        XSync(x.display, False);
        const auto sample = probe->read();
        REQUIRE(sample.has_value());
        CHECK(sample->cursorKnown);
        CHECK(sample->cursorX == px);
        CHECK(sample->cursorY == py);
    }
    // XWarpPointer moves it as well.
    XWarpPointer(x.display, None, DefaultRootWindow(x.display), 0, 0, 0, 0, 600, 400);
    XSync(x.display, False);
    const auto sample = probe->read();
    REQUIRE(sample.has_value());
    CHECK(sample->cursorX == 600);
    CHECK(sample->cursorY == 400);
}

TEST_CASE("without the screen-saver extension there is no reading, and the reason") {
    Server x;
    if (x.countsIdleTime())
        return; // the other runs of this test have the extension
    auto probe = platform::makeInputProbe();
    XTestFakeMotionEvent(x.display, -1, 10, 10, CurrentTime);
    XSync(x.display, False);
    CHECK_FALSE(probe->read().has_value());
    CHECK(probe->capability().state == platform::Capability::State::unavailable);
    CHECK(probe->capability().reason.find("MIT-SCREEN-SAVER") != std::string::npos);
}

TEST_CASE("idle time grows without input and restarts with it") {
    using namespace std::chrono_literals;
    Server x;
    if (!x.countsIdleTime())
        return;
    auto probe = platform::makeInputProbe();
    XTestFakeMotionEvent(x.display, -1, 10, 10, CurrentTime);
    XSync(x.display, False);
    std::this_thread::sleep_for(1200ms);
    const auto quiet = probe->read();
    REQUIRE(quiet.has_value());
    CHECK(quiet->idleMillis >= 1000);

    const KeyCode shift = XKeysymToKeycode(x.display, XK_Shift_L);
    REQUIRE(shift != 0);
    XTestFakeKeyEvent(x.display, shift, True, CurrentTime);
    XTestFakeKeyEvent(x.display, shift, False, CurrentTime);
    XSync(x.display, False);
    const auto afterKey = probe->read();
    REQUIRE(afterKey.has_value());
    CHECK(afterKey->idleMillis < quiet->idleMillis);
    CHECK(afterKey->idleMillis < 1000);

    std::this_thread::sleep_for(1200ms);
    XTestFakeMotionEvent(x.display, -1, 50, 60, CurrentTime);
    XSync(x.display, False);
    const auto afterMove = probe->read();
    REQUIRE(afterMove.has_value());
    CHECK(afterMove->idleMillis < 1000);
    CHECK(afterMove->cursorX == 50);
    CHECK(afterMove->cursorY == 60);
}
