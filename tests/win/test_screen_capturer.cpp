// A GDI capture of the whole desktop, checked against a window painted in known colours.
#include "platform/platform.h"
#include "win_test_support.h"

#include <doctest.h>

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

} // namespace

TEST_CASE("the capture holds the painted window at its place, rows top-down") {
    WNDCLASSW wc{};
    wc.lpfnWndProc = paintQuadrants;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OrvalenCaptureTest";
    REQUIRE(RegisterClassW(&wc));
    const HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"capture", WS_POPUP | WS_VISIBLE,
                                      left, top, width, height, nullptr, nullptr, wc.hInstance, nullptr);
    REQUIRE(hwnd);
    UpdateWindow(hwnd);
    wintest::settle(300);

    const auto frame = platform::makeScreenCapturer()->capture();
    DestroyWindow(hwnd);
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
