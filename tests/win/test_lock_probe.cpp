// The session lock from WM_WTSSESSION_CHANGE, posted to the probe's window as the system would send it, and
// the input probe that then reads as a pause whatever input arrives.
#include "platform/platform.h"
#include "platform/win/lock_probe.h"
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
    post(WTS_SESSION_LOGON); // other session changes leave it as it is
    CHECK(probe->locked() == std::optional<bool>(true));
    post(WTS_SESSION_UNLOCK);
    CHECK(probe->locked() == std::optional<bool>(false));
}

TEST_CASE("a disconnected session counts as locked until someone connects") {
    const auto probe = platform::makeLockProbe();
    REQUIRE(probe->locked() == std::optional<bool>(false));
    for (const WPARAM disconnect : {WTS_REMOTE_DISCONNECT, WTS_CONSOLE_DISCONNECT}) {
        post(disconnect);
        CHECK(probe->locked() == std::optional<bool>(true));
        post(disconnect == WTS_REMOTE_DISCONNECT ? WTS_REMOTE_CONNECT : WTS_CONSOLE_CONNECT);
        CHECK(probe->locked() == std::optional<bool>(false));
    }
    // Locked before the client went away: connecting again shows the lock screen, still locked.
    post(WTS_SESSION_LOCK);
    post(WTS_REMOTE_DISCONNECT);
    post(WTS_REMOTE_CONNECT);
    CHECK(probe->locked() == std::optional<bool>(true));
    post(WTS_SESSION_UNLOCK);
    CHECK(probe->locked() == std::optional<bool>(false));
}

TEST_CASE("the first reading is the real state, and a failed registration is tried again") {
    int attempts = 0;
    bool registerWorks = false;
    std::optional<bool> desktopLocked = true; // started behind the lock screen
    std::uint64_t now = 100000;
    platform::win::LockProbeSystem system;
    system.registerNotifications = [&](HWND) {
        ++attempts;
        return registerWorks;
    };
    system.inputDesktopLocked = [&] { return desktopLocked; };
    system.nowMillis = [&] { return now; };
    const auto probe = platform::win::makeSessionLockProbe(system);
    CHECK(attempts == 1);
    // Unregistered: the input desktop tells, each time.
    CHECK(probe->locked() == std::optional<bool>(true));
    desktopLocked = false;
    CHECK(probe->locked() == std::optional<bool>(false));
    CHECK(attempts == 1); // not again within a few seconds
    now += 5000;
    desktopLocked = true;
    CHECK(probe->locked() == std::optional<bool>(true));
    CHECK(attempts == 2);
    // The session service is up now: registered, starting from the state as it is.
    registerWorks = true;
    now += 5000;
    CHECK(probe->locked() == std::optional<bool>(true));
    CHECK(attempts == 3);
    desktopLocked = std::nullopt; // no longer asked: the notifications tell
    post(WTS_SESSION_UNLOCK);
    CHECK(probe->locked() == std::optional<bool>(false));
    now += 60000;
    CHECK(probe->locked() == std::optional<bool>(false));
    CHECK(attempts == 3);
}

TEST_CASE("the real input desktop reads as unlocked in the test's session") {
    CHECK(platform::win::systemLockCalls().inputDesktopLocked() == std::optional<bool>(false));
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
    CHECK(probe->read()->idleMillis < 1000);

    post(WTS_SESSION_LOCK);
    const auto first = probe->read()->idleMillis;
    CHECK(first >= 1500);
    Sleep(300);
    injectKeyPress(); // a jiggler or a presentation tool while locked
    const auto later = probe->read()->idleMillis;
    CHECK(later >= first + 250);

    post(WTS_SESSION_UNLOCK);
    injectKeyPress();
    CHECK(probe->read()->idleMillis < 1000);
}
