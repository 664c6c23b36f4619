// A capture of the whole root window of a real X server (Xvfb, see with-xvfb.sh). The tests.cmake runs
// it at depth 24 with and without MIT-SHM, and at depth 16.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
// clang-format off
// Before Xlib, which defines None as a macro that doctest uses as a name.
#include <doctest/doctest.h>
// clang-format on

#include "platform/platform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <bit>
#include <cstdlib>

namespace {

struct Rgb {
    int r, g, b;
};

class Server {
public:
    Display* display = XOpenDisplay(nullptr);
    Server() { REQUIRE_MESSAGE(display, "no X display; run under with-xvfb.sh"); }
    ~Server() {
        if (display)
            XCloseDisplay(display);
    }

    // The pixel value of a colour on a TrueColor visual.
    unsigned long pixel(Rgb c) const {
        const Visual* v = DefaultVisual(display, DefaultScreen(display));
        const auto scale = [](int value, unsigned long mask) {
            const int bits = std::popcount(mask);
            const unsigned long max = (1UL << bits) - 1;
            return ((static_cast<unsigned long>(value) * max + 127) / 255) << std::countr_zero(mask);
        };
        return scale(c.r, v->red_mask) | scale(c.g, v->green_mask) | scale(c.b, v->blue_mask);
    }
};

} // namespace

TEST_CASE("the capture holds the screen's pixels in blue, green, red, alpha order") {
    Server x;
    const int screen = DefaultScreen(x.display);
    REQUIRE(DefaultVisual(x.display, screen)->c_class == TrueColor);
    const int depth = DefaultDepth(x.display, screen);
    // A 16-bit screen keeps 5 or 6 bits a channel.
    const int tolerance = depth >= 24 ? 0 : 8;

    // Four coloured quarters in a window placed exactly (override-redirect: no one moves it).
    const int left = 100, top = 50, w = 64, h = 32;
    const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0x80, 0x40, 0x20}};
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window root = DefaultRootWindow(x.display);
    const Window window = XCreateWindow(x.display, root, left, top, w, h, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWOverrideRedirect, &attributes);
    // As background pixmap the server paints it on mapping; nothing has to wait for Expose.
    const Pixmap pattern = XCreatePixmap(x.display, window, w, h, static_cast<unsigned>(depth));
    const GC gc = XCreateGC(x.display, pattern, 0, nullptr);
    for (int q = 0; q < 4; ++q) {
        XSetForeground(x.display, gc, x.pixel(colours[q]));
        XFillRectangle(x.display, pattern, gc, (q % 2) * w / 2, (q / 2) * h / 2, w / 2, h / 2);
    }
    XSetWindowBackgroundPixmap(x.display, window, pattern);
    XMapRaised(x.display, window);
    XSync(x.display, False);

    auto capturer = platform::makeScreenCapturer();
    for (int round = 0; round < 2; ++round) { // a second capture reuses the connection
        CAPTURE(round);
        const auto frame = capturer->capture();
        REQUIRE(frame.has_value());
        CHECK(frame->width == DisplayWidth(x.display, screen));
        CHECK(frame->height == DisplayHeight(x.display, screen));
        REQUIRE(frame->pixels.size() == static_cast<std::size_t>(frame->width) * frame->height * 4);

        const auto at = [&](int px, int py) {
            return &frame->pixels[(static_cast<std::size_t>(py) * frame->width + px) * 4];
        };
        for (int q = 0; q < 4; ++q) {
            CAPTURE(q);
            // A point well inside each quarter, and its corners.
            const int qx = left + (q % 2) * w / 2, qy = top + (q / 2) * h / 2;
            for (const auto& point :
                 {std::pair{qx + 5, qy + 5}, std::pair{qx, qy}, std::pair{qx + w / 2 - 1, qy + h / 2 - 1}}) {
                const int px = point.first, py = point.second; // named: CAPTURE takes them into a lambda
                CAPTURE(px);
                CAPTURE(py);
                const std::uint8_t* p = at(px, py);
                CHECK(std::abs(p[0] - colours[q].b) <= tolerance);
                CHECK(std::abs(p[1] - colours[q].g) <= tolerance);
                CHECK(std::abs(p[2] - colours[q].r) <= tolerance);
                CHECK(p[3] == 255);
            }
        }
    }

    XFreeGC(x.display, gc);
    XFreePixmap(x.display, pattern);
    XDestroyWindow(x.display, window);
    XSync(x.display, False);
}
