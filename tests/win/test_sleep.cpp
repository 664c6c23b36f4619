// The computer's sleep on Windows: WM_POWERBROADCAST as a window receives it, and the clocks that tell a
// sleep between two readings.
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/win/win32.h"

#include <doctest.h>
#include <vector>

namespace {

// What the window's procedure made of each message, as the toolkit's native event filter would see it.
std::vector<platform::PowerMessage> received;

LRESULT CALLBACK powerWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    if (message == WM_POWERBROADCAST || message == WM_USER) {
        received.push_back(platform::powerMessage("windows_generic_MSG", &msg));
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

TEST_CASE("suspend and resume as WM_POWERBROADCAST brings them to a window") {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = powerWindow;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"OrvalenPowerTest";
    REQUIRE(RegisterClassW(&windowClass) != 0);
    HWND window = CreateWindowExW(0, L"OrvalenPowerTest", L"power", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    REQUIRE(window != nullptr);

    using platform::PowerMessage;
    received.clear();
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
    SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, 0);
    SendMessageW(window, WM_USER, PBT_APMSUSPEND, 0); // the same value in another message is nothing
    CHECK(received == std::vector{PowerMessage::suspending, PowerMessage::resumed, PowerMessage::resumed,
                                  PowerMessage::none, PowerMessage::none, PowerMessage::none});

    MSG suspend{};
    suspend.message = WM_POWERBROADCAST;
    suspend.wParam = PBT_APMSUSPEND;
    CHECK(platform::powerMessage("windows_dispatcher_MSG", &suspend) == PowerMessage::suspending);
    CHECK(platform::powerMessage("xcb_generic_event_t", &suspend) == PowerMessage::none);
    CHECK(platform::powerMessage("windows_generic_MSG", nullptr) == PowerMessage::none);
    DestroyWindow(window);
    UnregisterClassW(L"OrvalenPowerTest", GetModuleHandleW(nullptr));
}

TEST_CASE("the time asleep is part of the time since start, and none of it passes while awake") {
    const std::int64_t boot = platform::bootMillis();
    const auto asleep = platform::asleepMillis();
    REQUIRE(asleep);
    CHECK(*asleep >= 0);
    CHECK(*asleep <= boot);
    Sleep(200);
    CHECK(platform::bootMillis() >= boot + 150);
    // Two readings a moment apart while awake: only the clocks' granularity between them.
    const auto later = platform::asleepMillis();
    REQUIRE(later);
    CHECK(*later - *asleep < 100);
    // Windows has no listener for sleep: the window's messages carry it.
    CHECK(platform::makeSleepWatch() == nullptr);
}
