// Hot keys registered with the system, pressed with injected keys, seen as the thread's messages.
#include "platform/shell.h"
#include "win_test_support.h"

#include <doctest.h>
#include <optional>
#include <vector>

namespace {

void pressCtrlAlt(WORD scan) {
    std::vector<INPUT> inputs;
    auto key = [&](WORD vk, WORD sc, bool up) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.wScan = sc;
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(in);
    };
    const WORD vk = static_cast<WORD>(MapVirtualKeyW(scan, MAPVK_VSC_TO_VK));
    key(VK_CONTROL, 0x1D, false);
    key(VK_MENU, 0x38, false);
    key(vk, scan, false);
    key(vk, scan, true);
    key(VK_MENU, 0x38, true);
    key(VK_CONTROL, 0x1D, true);
    REQUIRE(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size());
}

// Every id the hot-key object reports for the thread's messages within the given time, the way the
// toolkit's dispatcher hands them to a native event filter.
std::vector<int> collect(platform::GlobalHotKeys& hotKeys, DWORD millis) {
    std::vector<int> ids;
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (std::optional<int> id = hotKeys.match("windows_dispatcher_MSG", &msg))
                ids.push_back(*id);
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    } while (GetTickCount() - start < millis);
    return ids;
}

} // namespace

TEST_CASE("a registered hot key reaches the program once per press") {
    auto hotKeys = platform::makeGlobalHotKeys(nullptr);
    const platform::HotKey keys[] = {{7, platform::PhysicalKey::t}, {8, platform::PhysicalKey::s}};
    REQUIRE(platform::addInOrder(*hotKeys, keys) == 2);

    pressCtrlAlt(0x14); // T
    CHECK(collect(*hotKeys, 400) == std::vector<int>{7});
    pressCtrlAlt(0x1F); // S
    CHECK(collect(*hotKeys, 400) == std::vector<int>{8});

    // Other messages and other event types are not hot keys.
    MSG other = {};
    other.message = WM_HOTKEY;
    other.wParam = 99;
    CHECK_FALSE(hotKeys->match("windows_dispatcher_MSG", &other).has_value());
    other.wParam = 7;
    CHECK(hotKeys->match("windows_generic_MSG", &other) == 7);
    CHECK_FALSE(hotKeys->match("xcb_generic_event_t", &other).has_value());

    hotKeys->removeAll();
    pressCtrlAlt(0x14);
    CHECK(collect(*hotKeys, 300).empty());
}

TEST_CASE("a taken first key leaves the second unregistered") {
    auto other = platform::makeGlobalHotKeys(nullptr);
    REQUIRE(other->add({1, platform::PhysicalKey::t}));

    auto hotKeys = platform::makeGlobalHotKeys(nullptr);
    const platform::HotKey keys[] = {{7, platform::PhysicalKey::t}, {8, platform::PhysicalKey::s}};
    CHECK(platform::addInOrder(*hotKeys, keys) == 0);

    pressCtrlAlt(0x1F); // S was never registered, so nothing arrives for it
    CHECK(collect(*hotKeys, 300).empty());
    // …and it is still free for anyone.
    CHECK(other->add({2, platform::PhysicalKey::s}));
    other->removeAll();
}

TEST_CASE("dark frame on a window") {
    HWND window = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    REQUIRE(window != nullptr);
    CHECK(platform::setDarkFrame(nullptr, reinterpret_cast<std::uintptr_t>(window), true));
    DestroyWindow(window);
}
