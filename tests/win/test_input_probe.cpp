// Last input time and cursor position.
#include "platform/platform.h"
#include "platform/win/win32_calls.h"
#include "win_test_support.h"

#include <doctest.h>

TEST_CASE("idle time counts from the last input") {
    const auto probe = platform::makeInputProbe();
    // Wine starts with no last input at all; an injected key press sets it.
    REQUIRE(wintest::pressShift());
    wintest::pumpMessages();
    const auto fresh = probe->read();
    REQUIRE(fresh.has_value());
    CHECK(fresh->idleMillis < 1000);

    Sleep(400);
    const auto later = probe->read();
    REQUIRE(later.has_value());
    CHECK(later->idleMillis >= fresh->idleMillis + 300);
    CHECK(later->idleMillis < 5000);

    REQUIRE(wintest::pressShift());
    wintest::pumpMessages();
    CHECK(probe->read()->idleMillis < later->idleMillis);
}

TEST_CASE("cursor position in screen coordinates") {
    const auto probe = platform::makeInputProbe();
    const POINT points[] = {{123, 77}, {5, 300}, {0, 0}};
    for (const auto& p : points) {
        CAPTURE(p.x);
        CAPTURE(p.y);
        REQUIRE(SetCursorPos(p.x, p.y));
        wintest::pumpMessages();
        const auto sample = probe->read();
        REQUIRE(sample.has_value());
        CHECK(sample->cursorX == p.x);
        CHECK(sample->cursorY == p.y);
    }
}

TEST_CASE("a failing GetLastInputInfo reads as input just now") {
    REQUIRE(wintest::pressShift());
    wintest::pumpMessages();
    Sleep(300);
    REQUIRE(SetCursorPos(40, 60));
    wintest::pumpMessages();
    platform::win::Win32Calls failing = platform::win::calls();
    failing.getLastInputInfo = [](PLASTINPUTINFO) -> BOOL { return FALSE; };
    const platform::win::ScopedCalls scope(failing);
    const auto sample = platform::makeInputProbe()->read();
    REQUIRE(sample.has_value());
    CHECK(sample->idleMillis == 0);
    CHECK(sample->cursorX == 40);
    CHECK(sample->cursorY == 60);
}
