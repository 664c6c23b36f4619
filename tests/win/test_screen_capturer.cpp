// A GDI capture of the whole desktop, checked against a window painted in known colours.
#include "platform/platform.h"
#include "platform/win/win32_calls.h"
#include "win_test_support.h"

#include <doctest.h>
#include <optional>

namespace {

constexpr int left = 100, top = 80, width = 64, height = 48;

LRESULT CALLBACK paintQuadrants(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_PAINT)
        return DefWindowProcW(hwnd, msg, wp, lp);
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    const struct {
        RECT rect;
        COLORREF colour;
    } parts[] = {
        {{0, 0, width / 2, height / 2}, RGB(255, 0, 0)},           // top left red
        {{width / 2, 0, width, height / 2}, RGB(0, 0, 255)},       // top right blue
        {{0, height / 2, width / 2, height}, RGB(0, 255, 0)},      // bottom left green
        {{width / 2, height / 2, width, height}, RGB(255, 255, 0)} // bottom right yellow
    };
    for (const auto& part : parts) {
        const HBRUSH brush = CreateSolidBrush(part.colour);
        FillRect(dc, &part.rect, brush);
        DeleteObject(brush);
    }
    EndPaint(hwnd, &ps);
    return 0;
}

struct Bgr {
    int b, g, r;
    bool operator==(const Bgr&) const = default;
};

doctest::String toString(const Bgr& c) {
    return ("bgr(" + std::to_string(c.b) + "," + std::to_string(c.g) + "," + std::to_string(c.r) + ")")
        .c_str();
}

Bgr pixelAt(const platform::Frame& frame, int x, int y) {
    const auto* p = &frame.pixels[(static_cast<std::size_t>(y) * frame.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// The quadrant window, shown on top and painted; destroyed at the end of the scope.
struct PaintedWindow {
    HWND hwnd = nullptr;
    PaintedWindow() {
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = paintQuadrants;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"OrvalenCaptureTest";
            return RegisterClassW(&wc) != 0;
        }();
        REQUIRE(registered);
        hwnd = CreateWindowExW(WS_EX_TOPMOST, L"OrvalenCaptureTest", L"capture", WS_POPUP | WS_VISIBLE, left,
                               top, width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        REQUIRE(hwnd);
        UpdateWindow(hwnd);
        wintest::settle(300);
    }
    ~PaintedWindow() { DestroyWindow(hwnd); }
};

} // namespace

TEST_CASE("the capture holds the painted window at its place, rows top-down") {
    std::optional<platform::Frame> frame;
    {
        PaintedWindow window;
        frame = platform::makeScreenCapturer()->capture();
    }
    REQUIRE(frame.has_value());
    CHECK(frame->width == GetSystemMetrics(SM_CXVIRTUALSCREEN));
    CHECK(frame->height == GetSystemMetrics(SM_CYVIRTUALSCREEN));
    REQUIRE(frame->pixels.size() == static_cast<std::size_t>(frame->width) * frame->height * 4);
    // The virtual desktop of the test display starts at 0, 0, so window and frame coordinates agree.
    REQUIRE(GetSystemMetrics(SM_XVIRTUALSCREEN) == 0);
    REQUIRE(GetSystemMetrics(SM_YVIRTUALSCREEN) == 0);

    const int x1 = left + width / 4, x2 = left + 3 * width / 4;
    const int y1 = top + height / 4, y2 = top + 3 * height / 4;
    CHECK(pixelAt(*frame, x1, y1) == Bgr{0, 0, 255});
    CHECK(pixelAt(*frame, x2, y1) == Bgr{255, 0, 0});
    CHECK(pixelAt(*frame, x1, y2) == Bgr{0, 255, 0});
    CHECK(pixelAt(*frame, x2, y2) == Bgr{0, 255, 255});
    // The window's exact corners, so an off-by-one origin shows.
    CHECK(pixelAt(*frame, left, top) == Bgr{0, 0, 255});
    CHECK(pixelAt(*frame, left + width - 1, top + height - 1) == Bgr{0, 255, 255});
}

// The test display has one monitor at 0, 0 and Wine copies nothing from outside it. So the desktop is moved
// instead: its metrics place the top-left corner at -40, -30 (a monitor left of and above the primary one),
// and the screen copy maps those coordinates back onto the real display.
TEST_CASE("a desktop with a negative origin is captured from its true corner") {
    constexpr int shiftX = 40, shiftY = 30;
    platform::win::Win32Calls moved = platform::win::calls();
    moved.getSystemMetrics = [](int index) {
        const int real = GetSystemMetrics(index);
        if (index == SM_XVIRTUALSCREEN)
            return real - shiftX;
        if (index == SM_YVIRTUALSCREEN)
            return real - shiftY;
        return real;
    };
    moved.bitBlt = [](HDC to, int x, int y, int cx, int cy, HDC from, int fromX, int fromY, DWORD rop) {
        return BitBlt(to, x, y, cx, cy, from, fromX + shiftX, fromY + shiftY, rop);
    };
    std::optional<platform::Frame> frame;
    {
        PaintedWindow window;
        const platform::win::ScopedCalls scope(moved);
        frame = platform::makeScreenCapturer()->capture();
    }
    REQUIRE(frame.has_value());
    CHECK(frame->width == GetSystemMetrics(SM_CXVIRTUALSCREEN));
    CHECK(frame->height == GetSystemMetrics(SM_CYVIRTUALSCREEN));
    // Taken from (0, 0) instead, the window would sit 40 and 30 pixels further up and left.
    CHECK(pixelAt(*frame, left, top) == Bgr{0, 0, 255});
    CHECK(pixelAt(*frame, left + width - 1, top + height - 1) == Bgr{0, 255, 255});
}

TEST_CASE("a failing BitBlt or GetDIBits gives no frame") {
    platform::win::Win32Calls failing = platform::win::calls();
    SUBCASE("BitBlt") {
        failing.bitBlt = [](HDC, int, int, int, int, HDC, int, int, DWORD) -> BOOL { return FALSE; };
    }
    SUBCASE("GetDIBits") {
        failing.getDIBits = [](HDC, HBITMAP, UINT, UINT, LPVOID, LPBITMAPINFO, UINT) { return 0; };
    }
    const platform::win::ScopedCalls scope(failing);
    CHECK_FALSE(platform::makeScreenCapturer()->capture().has_value());
}
