// X11 hot keys against a real X server: grabs for every lock combination, a combination another client
// holds, the key-press rules (modifiers, auto-repeat) and the dark-frame hint.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "platform/shell.h"

#include <cstdlib>
#include <cstring>
#include <doctest/doctest.h>
#include <xcb/xcb.h>

namespace {

constexpr xcb_keycode_t kT = 28;
constexpr xcb_keycode_t kS = 39;
constexpr std::uint16_t kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

struct Connection {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~Connection() { xcb_disconnect(c); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    bool grab(xcb_keycode_t code, std::uint16_t mods) {
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_grab_key_checked(c, 1, root(), mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
};

xcb_key_press_event_t keyEvent(std::uint8_t type, xcb_keycode_t code, std::uint16_t state,
                               xcb_timestamp_t time) {
    xcb_key_press_event_t e;
    std::memset(&e, 0, sizeof e);
    e.response_type = type;
    e.detail = code;
    e.state = state;
    e.time = time;
    return e;
}

std::optional<int> feed(platform::GlobalHotKeys& keys, xcb_key_press_event_t e) {
    return keys.match("xcb_generic_event_t", &e);
}

} // namespace

TEST_CASE("grabs hold every lock combination and are released by removeAll") {
    Connection ours;
    REQUIRE_FALSE(xcb_connection_has_error(ours.c));
    auto keys = platform::makeGlobalHotKeys(ours.c);
    const platform::HotKey both[] = {{1, platform::PhysicalKey::t}, {2, platform::PhysicalKey::s}};
    REQUIRE(platform::addInOrder(*keys, both) == 2);

    Connection other;
    for (int lock :
         {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), int(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)}) {
        CAPTURE(lock);
        CHECK_FALSE(other.grab(kT, std::uint16_t(kCtrlAlt | lock)));
        CHECK_FALSE(other.grab(kS, std::uint16_t(kCtrlAlt | lock)));
    }
    keys->removeAll();
    CHECK(other.grab(kT, kCtrlAlt));
}

TEST_CASE("a combination another program holds fails and leaves the next one free") {
    Connection other;
    REQUIRE(other.grab(kT, kCtrlAlt | XCB_MOD_MASK_2)); // only one of the lock variants is enough

    Connection ours;
    auto keys = platform::makeGlobalHotKeys(ours.c);
    const platform::HotKey both[] = {{1, platform::PhysicalKey::t}, {2, platform::PhysicalKey::s}};
    CHECK(platform::addInOrder(*keys, both) == 0);
    // Nothing of the failed key stays grabbed, and S was never tried.
    CHECK(other.grab(kT, kCtrlAlt));
    CHECK(other.grab(kS, kCtrlAlt));
}

TEST_CASE("key presses: modifiers, locks and auto-repeat") {
    Connection ours;
    auto keys = platform::makeGlobalHotKeys(ours.c);
    REQUIRE(keys->add({5, platform::PhysicalKey::t}));

    CHECK(feed(*keys, keyEvent(XCB_KEY_PRESS, kT, kCtrlAlt, 100)) == 5);
    // Held down: repeated presses without a release (detectable auto-repeat).
    CHECK_FALSE(feed(*keys, keyEvent(XCB_KEY_PRESS, kT, kCtrlAlt, 130)).has_value());
    // Classic auto-repeat: a release and a press with the same time.
    CHECK_FALSE(feed(*keys, keyEvent(XCB_KEY_RELEASE, kT, kCtrlAlt, 160)).has_value());
    CHECK_FALSE(feed(*keys, keyEvent(XCB_KEY_PRESS, kT, kCtrlAlt, 160)).has_value());
    // Let go, then pressed again: counts, also with Caps Lock and Num Lock on.
    feed(*keys, keyEvent(XCB_KEY_RELEASE, kT, kCtrlAlt, 200));
    CHECK(feed(*keys, keyEvent(XCB_KEY_PRESS, kT, kCtrlAlt | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2, 400)) == 5);
    feed(*keys, keyEvent(XCB_KEY_RELEASE, kT, kCtrlAlt, 450));
    // The modifiers let go before the key: the release still counts.
    CHECK(feed(*keys, keyEvent(XCB_KEY_PRESS, kT, kCtrlAlt, 460)) == 5);
    feed(*keys, keyEvent(XCB_KEY_RELEASE, kT, 0, 470));
    // Sent events carry the high bit; still a key press.
    CHECK(feed(*keys, keyEvent(XCB_KEY_PRESS | 0x80, kT, kCtrlAlt, 500)) == 5);
    feed(*keys, keyEvent(XCB_KEY_RELEASE, kT, kCtrlAlt, 550));

    // Not ours: another key, Ctrl alone, or another event type name.
    CHECK_FALSE(feed(*keys, keyEvent(XCB_KEY_PRESS, kS, kCtrlAlt, 600)).has_value());
    CHECK_FALSE(feed(*keys, keyEvent(XCB_KEY_PRESS, kT, XCB_MOD_MASK_CONTROL, 700)).has_value());
    xcb_key_press_event_t e = keyEvent(XCB_KEY_PRESS, kT, kCtrlAlt, 800);
    CHECK_FALSE(keys->match("windows_generic_MSG", &e).has_value());
}

TEST_CASE("no display connection: nothing registers") {
    auto keys = platform::makeGlobalHotKeys(nullptr);
    CHECK_FALSE(keys->add({1, platform::PhysicalKey::t}));
    CHECK_FALSE(platform::setDarkFrame(nullptr, 1, true));
}

TEST_CASE("dark frame: the theme-variant hint on the window") {
    Connection c;
    const xcb_window_t window = xcb_generate_id(c.c);
    xcb_create_window(c.c, XCB_COPY_FROM_PARENT, window, c.root(), 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    REQUIRE(platform::setDarkFrame(c.c, window, true));

    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c.c, xcb_intern_atom(c.c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    auto read = [&] {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c.c, xcb_get_property(c.c, 0, window, atom("_GTK_THEME_VARIANT"), XCB_ATOM_ANY, 0, 64), nullptr);
        std::string value;
        if (r && r->type == atom("UTF8_STRING"))
            value.assign(static_cast<const char*>(xcb_get_property_value(r)),
                         static_cast<std::size_t>(xcb_get_property_value_length(r)));
        std::free(r);
        return value;
    };
    CHECK(read() == "dark");
    REQUIRE(platform::setDarkFrame(c.c, window, false));
    CHECK(read().empty());
    CHECK_FALSE(platform::setDarkFrame(c.c, 0x7fffff, true)); // no such window
}
