#include "platform/linux/session.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

// Idle time and pointer position in one round trip to the X server: both requests go out together and
// their replies come back together (a tick asks every second, so round trips are most of its cost).
class X11InputProbe final : public InputProbe {
public:
    ~X11InputProbe() override { _disconnect(); }

    // Without the screen-saver extension the X server keeps no idle time: no reading at all, rather than
    // an idle time of 0 that would make every second active.
    std::optional<InputSample> read() override {
        InputSample sample;
        if (!_connect() || !_hasScreenSaver)
            return std::nullopt;
        const xcb_screensaver_query_info_cookie_t idleCookie = xcb_screensaver_query_info(_connection, _root);
        const xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(_connection, _root);

        // A failed request answers with an error instead of a reply; it ends nothing.
        xcb_generic_error_t* error = nullptr;
        bool idleRead = false;
        if (auto* info = xcb_screensaver_query_info_reply(_connection, idleCookie, &error)) {
            sample.idleMillis = _withSleep(info->ms_since_user_input);
            idleRead = true;
            std::free(info);
        }
        std::free(error);
        error = nullptr;
        sample.cursorKnown = false;
        if (auto* pointer = xcb_query_pointer_reply(_connection, pointerCookie, &error)) {
            // Not on this screen: its position here is meaningless.
            if (pointer->same_screen) {
                sample.cursorX = pointer->root_x;
                sample.cursorY = pointer->root_y;
                sample.cursorKnown = true;
            }
            std::free(pointer);
        }
        std::free(error);
        // A broken connection (the X server went away) is opened again at the next reading.
        if (xcb_connection_has_error(_connection))
            _disconnect();
        if (!idleRead)
            return std::nullopt;
        return sample;
    }

    Capability capability() override {
        if (!_connect())
            return Capability::unavailable("The X server cannot be reached.");
        if (!_hasScreenSaver)
            return Capability::unavailable("The X server does not count keyboard and mouse use (no "
                                           "MIT-SCREEN-SAVER extension).");
        return {};
    }

private:
    // The X server counts idle time on CLOCK_MONOTONIC, which stops while the computer sleeps: after a night
    // asleep it reads the few seconds awake around it.
    std::uint32_t _withSleep(std::uint32_t idle) {
        timespec t{};
        const std::optional<std::int64_t> asleep = asleepMillis();
        if (!asleep || clock_gettime(CLOCK_MONOTONIC, &t) != 0)
            return idle;
        return _acrossSleep.read(idle, std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000, *asleep);
    }

    bool _connect() {
        if (_connection)
            return true;
        int screenNumber = 0;
        xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return false;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem) {
            xcb_disconnect(connection);
            return false;
        }
        _connection = connection;
        _root = screens.data->root;
        const xcb_query_extension_reply_t* extension =
            xcb_get_extension_data(_connection, &xcb_screensaver_id);
        _hasScreenSaver = extension && extension->present;
        return true;
    }

    void _disconnect() {
        if (_connection)
            xcb_disconnect(_connection);
        _connection = nullptr;
    }

    xcb_connection_t* _connection = nullptr;
    xcb_window_t _root = 0;
    bool _hasScreenSaver = false;
    IdleAcrossSleep _acrossSleep;
};

} // namespace

std::unique_ptr<InputProbe> makeX11Idle() {
    return std::make_unique<X11InputProbe>();
}

} // namespace platform
