// The session lock from WM_WTSSESSION_CHANGE, posted to the probe's window as the system would send it, and
// the input probe that then reads as a pause whatever input arrives.
#include "platform/platform.h"
#include "win_test_support.h"

#include <doctest.h>

namespace {

HWND lockWindow() {
    return FindWindowExW(HWND_MESSAGE, nullptr, L"OrvalenLockWatch", nullptr);
}

void post(WPARAM change) {
    const HWND window = lockWindow();
    REQUIRE(window);
    REQUIRE(PostMessageW(window, WM_WTSSESSION_CHANGE, change, 0));
    wintest::pumpMessages();
}

void injectKeyPress() {
    REQUIRE(wintest::pressShift());
    wintest::pumpMessages();
}

} // namespace

TEST_CASE("lock and unlock notifications switch the lock state") {
    const auto probe = platform::makeLockProbe();
    REQUIRE(probe->locked() == std::optional<bool>(false));
    post(WTS_SESSION_LOCK);
    CHECK(probe->locked() == std::optional<bool>(true));
    post(WTS_CONSOLE_CONNECT); // other session changes leave it as it is
    CHECK(probe->locked() == std::optional<bool>(true));
    post(WTS_SESSION_UNLOCK);
    CHECK(probe->locked() == std::optional<bool>(false));
}

TEST_CASE("the probe's window goes with it") {
    {
        const auto probe = platform::makeLockProbe();
        CHECK(lockWindow());
    }
    wintest::pumpMessages();
    CHECK(!lockWindow());
}

TEST_CASE("while locked, input reads as a pause that runs on from the lock") {
    const auto probe = platform::makeInputProbe();
    injectKeyPress();
    CHECK(probe->read().idleMillis < 1000);

    post(WTS_SESSION_LOCK);
    const auto first = probe->read().idleMillis;
    CHECK(first >= 1500);
    Sleep(300);
    injectKeyPress(); // a jiggler or a presentation tool while locked
    const auto later = probe->read().idleMillis;
    CHECK(later >= first + 250);

    post(WTS_SESSION_UNLOCK);
    injectKeyPress();
    CHECK(probe->read().idleMillis < 1000);
}
