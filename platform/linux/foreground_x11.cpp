#include "platform/linux/process_name.h"
#include "platform/linux/session.h"
#include "platform/linux/utf16_text.h"
#include "platform/linux/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fstream>
#include <limits.h>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

// Titles are read up to 256 KiB (the length is counted in 32-bit units); nobody reads more.
constexpr long maxTitleLongs = 64 * 1024;

// One property read with XGetWindowProperty; the data belongs to Xlib until the holder is gone.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;

    Property() = default;
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;
    ~Property() {
        if (data)
            XFree(data);
    }
};

bool _readProperty(Display* display, Window window, Atom name, Atom type, long maxLongs, Property& out) {
    unsigned long after = 0;
    const int status = XGetWindowProperty(display, window, name, 0, maxLongs, False, type, &out.type,
                                          &out.format, &out.count, &after, &out.data);
    return status == Success && out.data && out.type != None;
}

// The active window is watched, not polled: the probe listens for changes of the root's
// _NET_ACTIVE_WINDOW and of the active window's name, process and machine, and reads the window again
// only after one. A tick with nothing changed costs no round trip to the X server, and the reading stays
// what a fresh read would give.
class X11ForegroundProbe final : public ForegroundProbe {
public:
    Capability capability() override {
        return _display.get() ? Capability{} : Capability::unavailable("The X server cannot be reached.");
    }

    std::optional<ForegroundWindow> read() override {
        Display* display = _display.get();
        if (!display)
            return std::nullopt;
        _internAtoms(display);
        if (!_watching)
            _startWatching(display);
        _takeEvents(display);
        if (_stale) {
            _reading = _readActive(display);
            _stale = false;
        }
        return _reading;
    }

    // While nobody reads, changes would pile up on the connection: stop listening until the next read.
    void pause() override {
        Display* display = _display.get();
        if (!display || !_watching)
            return;
        {
            XErrorTrap trap(display);
            XSelectInput(display, DefaultRootWindow(display), NoEventMask);
            _unwatch(display);
        }
        _watching = false;
        _takeEvents(display);
    }

private:
    void _startWatching(Display* display) {
        XErrorTrap trap(display);
        XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
        _watching = true;
        _stale = true;
    }

    // Drains what arrived since the last reading without waiting for the server.
    void _takeEvents(Display* display) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify) {
                const XPropertyEvent& change = event.xproperty;
                if (change.window == DefaultRootWindow(display))
                    _stale = _stale || change.atom == _activeAtom;
                else if (change.window == _watched)
                    _stale = _stale || change.atom == _nameAtom || change.atom == XA_WM_NAME ||
                             change.atom == _pidAtom || change.atom == XA_WM_CLIENT_MACHINE;
            } else if (event.type == DestroyNotify && event.xdestroywindow.window == _watched) {
                _stale = true;
            }
        }
    }

    // The window may be gone already; that is no failure of the next reading.
    void _unwatch(Display* display) {
        if (_watched == None)
            return;
        XErrorTrap trap(display);
        XSelectInput(display, _watched, NoEventMask);
        _watched = None;
    }

    std::optional<ForegroundWindow> _readActive(Display* display) {
        const Window window = [&] {
            XErrorTrap trap(display);
            return _activeWindow(display);
        }();
        if (window != _watched) {
            _unwatch(display);
            _watched = window;
        }
        if (window == None)
            return std::nullopt;
        XErrorTrap trap(display);
        // Listening before reading: a change made meanwhile still marks the reading stale.
        XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
        ForegroundWindow result;
        std::string title = _title(display, window);
        const unsigned long pid = _processId(display, window);
        // Any BadWindow above means the window went away while we looked at it.
        if (trap.failed())
            return std::nullopt;
        result.title = utf8ToUtf16(title);
        result.executable = utf8ToUtf16(executableOfProcess(pid));
        return result;
    }

    void _internAtoms(Display* display) {
        if (_activeAtom != None)
            return;
        _activeAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        _nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
        _utf8Atom = XInternAtom(display, "UTF8_STRING", False);
        _pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    }

    Window _activeWindow(Display* display) {
        Property p;
        if (!_readProperty(display, DefaultRootWindow(display), _activeAtom, XA_WINDOW, 1, p))
            return None;
        if (p.format != 32 || p.count < 1)
            return None;
        // Format-32 data comes as longs whatever the width of long.
        return static_cast<Window>(reinterpret_cast<unsigned long*>(p.data)[0]);
    }

    std::string _title(Display* display, Window window) {
        {
            Property p;
            if (_readProperty(display, window, _nameAtom, _utf8Atom, maxTitleLongs, p) && p.format == 8 &&
                p.type == _utf8Atom)
                return std::string(reinterpret_cast<char*>(p.data), p.count);
        }
        XTextProperty text{};
        if (!XGetTextProperty(display, window, &text, XA_WM_NAME) || !text.value)
            return {};
        std::string title;
        char** list = nullptr;
        int count = 0;
        const int status = Xutf8TextPropertyToTextList(display, &text, &list, &count);
        if (status >= Success && list) {
            for (int i = 0; i < count; ++i)
                title += list[i];
        } else if (text.format == 8 && (text.encoding == XA_STRING || text.encoding == _utf8Atom)) {
            // No converter for the locale: STRING is Latin-1, which maps to code points one to one.
            for (unsigned long i = 0; i < text.nitems; ++i) {
                const unsigned char c = text.value[i];
                if (c < 0x80 || text.encoding == _utf8Atom) {
                    title += static_cast<char>(c);
                } else {
                    title += static_cast<char>(0xC0 | (c >> 6));
                    title += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
        }
        if (list)
            XFreeStringList(list);
        XFree(text.value);
        return title;
    }

    unsigned long _processId(Display* display, Window window) {
        // A window of a client on another machine carries that machine's process id.
        if (!_isLocal(display, window))
            return 0;
        Property p;
        if (!_readProperty(display, window, _pidAtom, XA_CARDINAL, 1, p) || p.format != 32 || p.count < 1)
            return 0;
        return reinterpret_cast<unsigned long*>(p.data)[0];
    }

    bool _isLocal(Display* display, Window window) {
        XTextProperty machine{};
        if (!XGetWMClientMachine(display, window, &machine) || !machine.value)
            return true; // not stated: assume this machine, as window managers do
        const std::string client(reinterpret_cast<char*>(machine.value), machine.nitems);
        XFree(machine.value);
        char buffer[256] = {};
        if (gethostname(buffer, sizeof buffer - 1) != 0)
            return true;
        const std::string host = buffer;
        // One side may carry the domain and the other not ("pc" and "pc.example.org").
        const auto sameHost = [](const std::string& longer, const std::string& shorter) {
            return longer.size() > shorter.size() && longer.starts_with(shorter) &&
                   longer[shorter.size()] == '.';
        };
        return client == host || sameHost(client, host) || sameHost(host, client);
    }

    XDisplay _display;
    bool _watching = false;
    bool _stale = true;
    Window _watched = None;
    std::optional<ForegroundWindow> _reading;
    Atom _activeAtom = None;
    Atom _nameAtom = None;
    Atom _utf8Atom = None;
    Atom _pidAtom = None;
};

} // namespace

std::unique_ptr<ForegroundProbe> makeX11Foreground() {
    return std::make_unique<X11ForegroundProbe>();
}

} // namespace platform
