// The foreground window's title and program, read from a window this test shows.
#include "platform/platform.h"
#include "platform/win/wide_text.h"
#include "win_test_support.h"

#include <doctest.h>

#include <string>

namespace {

const wchar_t* const windowClass = L"OrvalenForegroundTest";

void registerClass() {
    static bool done = false;
    if (done)
        return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = windowClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    REQUIRE(RegisterClassW(&wc));
    done = true;
}

// A visible top-level window made the foreground window; destroyed at the end of the scope.
struct ForegroundWindow {
    HWND hwnd = nullptr;
    explicit ForegroundWindow(const std::wstring& title) {
        registerClass();
        hwnd = CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        REQUIRE(hwnd);
        ShowWindow(hwnd, SW_SHOW);
        SetForegroundWindow(hwnd);
        wintest::settle(200);
        REQUIRE(GetForegroundWindow() == hwnd);
    }
    ~ForegroundWindow() {
        DestroyWindow(hwnd);
        wintest::pumpMessages();
    }
};

} // namespace

TEST_CASE("title and executable of the foreground window") {
    const auto exe = platform::win::toU16(wintest::ownExeName());
    struct Case {
        const char* name;
        std::wstring title;
    };
    const Case cases[] = {
        {"non-ASCII title", L"Grüße — Тест ✓"},
        {"characters outside the basic plane", L"Notes \U0001F600 \U0001D11E"},
        {"empty title", L""},
        {"long title", std::wstring(3000, L'w') + L"|end"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        ForegroundWindow window(c.title);
        const auto reading = platform::makeForegroundProbe()->read();
        REQUIRE(reading.has_value());
        CHECK(reading->title == platform::win::toU16(c.title));
        CHECK(reading->executable == exe);
    }
}
