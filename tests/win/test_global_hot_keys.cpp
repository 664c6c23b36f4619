// Hot keys registered with the system, pressed with injected keys, reported by the hot-key object's own
// window from any message loop (a modal one that knows nothing of the toolkit too).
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

// Every id the hot-key object reports within the given time while a plain message loop runs: the loop
// of a modal move or size, which offers nothing to the toolkit's native event filters.
std::vector<int> collect(platform::GlobalHotKeys& hotKeys, DWORD millis) {
    std::vector<int> ids;
    hotKeys.setOnPressed([&ids](int id) { ids.push_back(id); });
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    } while (GetTickCount() - start < millis);
    hotKeys.setOnPressed(nullptr);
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

    // A thread message that looks like a hot key is not one of ours: the window's are.
    MSG other = {};
    other.message = WM_HOTKEY;
    other.wParam = 7;
    CHECK_FALSE(hotKeys->match("windows_dispatcher_MSG", &other).has_value());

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
