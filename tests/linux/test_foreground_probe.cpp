// The active window's title and program from a real X server (Xvfb, see with-xvfb.sh). There is no
// window manager there, so the test sets _NET_ACTIVE_WINDOW on the root itself.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
// clang-format off
// Before Xlib, which defines None as a macro that doctest uses as a name.
#include <doctest/doctest.h>
// clang-format on

#include "platform/platform.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <filesystem>
#include <limits.h>
#include <string>
#include <unistd.h>

namespace {

class Server {
public:
    Display* display = XOpenDisplay(nullptr);

    Server() { REQUIRE_MESSAGE(display, "no X display; run under with-xvfb.sh"); }
    ~Server() {
        if (display)
            XCloseDisplay(display);
    }

    Window root() const { return DefaultRootWindow(display); }
    Atom atom(const char* name) const { return XInternAtom(display, name, False); }

    Window makeWindow() {
        const Window w = XCreateSimpleWindow(display, root(), 10, 10, 200, 100, 0, 0, 0);
        XMapWindow(display, w);
        return w;
    }
    void setActive(Window w) {
        const unsigned long value = w;
        XChangeProperty(display, root(), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(display, False);
    }
    void setText(Window w, const char* property, const char* type, const std::string& bytes) {
        XChangeProperty(display, w, atom(property), atom(type), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    void setClientMachine(Window w, std::string host) {
        XTextProperty machine{};
        char* list[] = {host.data()};
        REQUIRE(XStringListToTextProperty(list, 1, &machine));
        XSetWMClientMachine(display, w, &machine);
        XFree(machine.value);
    }
    void setPid(Window w, unsigned long pid) {
        XChangeProperty(display, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    }
};

std::u16string ownExecutable() {
    const std::string name = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    return std::u16string(name.begin(), name.end()); // the test binary's name is ASCII
}

} // namespace

TEST_CASE("no active window gives nothing") {
    Server x;
    auto probe = platform::makeForegroundProbe();
    XDeleteProperty(x.display, x.root(), x.atom("_NET_ACTIVE_WINDOW"));
    XSync(x.display, False);
    CHECK_FALSE(probe->read().has_value());
    x.setActive(None);
    CHECK_FALSE(probe->read().has_value());
}

TEST_CASE("title and program of the active window") {
    struct Row {
        const char* name;
        const char* netName;    // _NET_WM_NAME as UTF8_STRING, or null
        const char* legacyType; // type of WM_NAME, or null
        std::string legacyName; // WM_NAME bytes
        std::u16string expected;
    };
    const Row rows[] = {
        {"UTF-8 title", "Résumé — 東京 🙂", nullptr, "", u"Résumé — 東京 🙂"},
        {"_NET_WM_NAME wins over WM_NAME", "Neu", "STRING", "old", u"Neu"},
        {"Latin-1 WM_NAME only", nullptr, "STRING", "Caf\xe9 menu", u"Café menu"},
        {"UTF8_STRING WM_NAME only", nullptr, "UTF8_STRING", "Straße", u"Straße"},
        {"damaged UTF-8 does not break the reading", "ok \xff\xfe end", nullptr, "", u"ok \uFFFD\uFFFD end"},
        {"no title at all", nullptr, nullptr, "", u""},
    };
    Server x;
    auto probe = platform::makeForegroundProbe();
    for (const auto& row : rows) {
        CAPTURE(row.name);
        const Window w = x.makeWindow();
        if (row.netName)
            x.setText(w, "_NET_WM_NAME", "UTF8_STRING", row.netName);
        if (row.legacyType)
            x.setText(w, "WM_NAME", row.legacyType, row.legacyName);
        x.setPid(w, static_cast<unsigned long>(::getpid()));
        x.setActive(w);
        const auto reading = probe->read();
        REQUIRE(reading.has_value());
        CHECK(reading->title == row.expected);
        CHECK(reading->executable == ownExecutable());
        XDestroyWindow(x.display, w);
    }
}

TEST_CASE("the program is empty when it cannot be known") {
    Server x;
    auto probe = platform::makeForegroundProbe();
    const Window w = x.makeWindow();
    x.setText(w, "_NET_WM_NAME", "UTF8_STRING", "Some window");
    x.setActive(w);

    SUBCASE("no _NET_WM_PID") {}
    SUBCASE("a process id that does not exist") {
        x.setPid(w, static_cast<unsigned long>(INT_MAX));
    }
    SUBCASE("a client on another machine") {
        x.setPid(w, static_cast<unsigned long>(::getpid()));
        x.setClientMachine(w, "some-other-host.example");
    }
    XSync(x.display, False);
    const auto reading = probe->read();
    REQUIRE(reading.has_value());
    CHECK(reading->title == u"Some window");
    CHECK(reading->executable.empty());
    XDestroyWindow(x.display, w);
    XSync(x.display, False);
}

TEST_CASE("a client of this machine is recognised with or without its domain") {
    char buffer[256] = {};
    REQUIRE(gethostname(buffer, sizeof buffer - 1) == 0);
    const std::string host = buffer;
    Server x;
    auto probe = platform::makeForegroundProbe();
    for (const std::string& machine : {host, host + ".example.org"}) {
        CAPTURE(machine);
        const Window w = x.makeWindow();
        x.setPid(w, static_cast<unsigned long>(::getpid()));
        x.setClientMachine(w, machine);
        x.setActive(w);
        const auto reading = probe->read();
        REQUIRE(reading.has_value());
        CHECK(reading->executable == ownExecutable());
        XDestroyWindow(x.display, w);
    }
}

TEST_CASE("a window that no longer exists gives nothing and the process lives on") {
    Server x;
    auto probe = platform::makeForegroundProbe();
    const Window w = x.makeWindow();
    x.setText(w, "_NET_WM_NAME", "UTF8_STRING", "Closing");
    x.setActive(w);
    REQUIRE(probe->read().has_value());

    XDestroyWindow(x.display, w);
    XSync(x.display, False);
    // _NET_ACTIVE_WINDOW still names it, as it would for a moment under a window manager.
    CHECK_FALSE(probe->read().has_value());
    CHECK_FALSE(probe->read().has_value());

    // The probe's connection is still good afterwards.
    const Window next = x.makeWindow();
    x.setText(next, "_NET_WM_NAME", "UTF8_STRING", "Next");
    x.setActive(next);
    const auto reading = probe->read();
    REQUIRE(reading.has_value());
    CHECK(reading->title == u"Next");
    XDestroyWindow(x.display, next);
    XSync(x.display, False);
}

// The probe reads the window again only after the X server tells of a change; every change that alters
// the reading must reach it.
TEST_CASE("every change of the active window reaches the next reading") {
    Server x;
    auto probe = platform::makeForegroundProbe();
    const Window a = x.makeWindow();
    const Window b = x.makeWindow();
    x.setText(a, "_NET_WM_NAME", "UTF8_STRING", "A 00:01");
    x.setText(b, "_NET_WM_NAME", "UTF8_STRING", "B");
    x.setActive(a);
    REQUIRE(probe->read().has_value());
    CHECK(probe->read()->title == u"A 00:01");

    x.setText(a, "_NET_WM_NAME", "UTF8_STRING", "A 00:02"); // a call timer's title
    XSync(x.display, False);
    CHECK(probe->read()->title == u"A 00:02");

    x.setPid(a, static_cast<unsigned long>(::getpid()));
    XSync(x.display, False);
    CHECK(probe->read()->executable == ownExecutable());

    // A change while another window is in front is seen when the first comes back.
    x.setActive(b);
    CHECK(probe->read()->title == u"B");
    x.setText(a, "_NET_WM_NAME", "UTF8_STRING", "A 00:09");
    x.setText(b, "_NET_WM_NAME", "UTF8_STRING", "B renamed");
    XSync(x.display, False);
    CHECK(probe->read()->title == u"B renamed");
    x.setActive(a);
    CHECK(probe->read()->title == u"A 00:09");

    // A title with no _NET_WM_NAME, changed through WM_NAME only.
    XDeleteProperty(x.display, a, x.atom("_NET_WM_NAME"));
    x.setText(a, "WM_NAME", "STRING", "legacy");
    XSync(x.display, False);
    CHECK(probe->read()->title == u"legacy");

    // While paused nothing is listened to; the next reading is a fresh one.
    probe->pause();
    probe->pause();
    x.setText(a, "WM_NAME", "STRING", "changed while paused");
    XSync(x.display, False);
    CHECK(probe->read()->title == u"changed while paused");
    x.setText(a, "WM_NAME", "STRING", "and after");
    XSync(x.display, False);
    CHECK(probe->read()->title == u"and after");

    XDestroyWindow(x.display, a);
    XDestroyWindow(x.display, b);
    XSync(x.display, False);
}
