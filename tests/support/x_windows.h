#pragma once
// Windows of the X display as another client sees them: found by name, mapped or not, asked to close the
// way a window manager asks, and the tray host's embedded icon. Header-only: only the programs that
// include it link Xlib.

#include <QColor>
#include <QPoint>
#include <QString>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <functional>
#include <optional>

// The X server as another client sees it.
class XWindows {
public:
    XWindows() : d(XOpenDisplay(nullptr)) {}
    ~XWindows() {
        if (d)
            XCloseDisplay(d);
    }
    Display* d;

    // The first window, depth first from the root, that satisfies the test.
    Window find(const std::function<bool(Window)>& test, Window from = 0) {
        if (!from)
            from = DefaultRootWindow(d);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, from, &root, &parent, &children, &count))
            return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i)
            found = test(children[i]) ? children[i] : find(test, children[i]);
        if (children)
            XFree(children);
        return found;
    }

    QString name(Window w) {
        char* raw = nullptr;
        QString out;
        if (XFetchName(d, w, &raw) && raw) {
            out = QString::fromUtf8(raw);
            XFree(raw);
        }
        return out;
    }

    // The program's window: named "Orvalen" and of a window's size (Qt's helper windows are named after
    // the application too, but are tiny).
    Window orvalen() {
        return find([this](Window w) {
            XWindowAttributes a;
            return name(w) == QLatin1String("Orvalen") && XGetWindowAttributes(d, w, &a) && a.width >= 300;
        });
    }

    bool viewable(Window w) {
        XWindowAttributes a;
        return w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    }

    // What a window manager sends when the user presses the close button.
    void askToClose(Window w) {
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        XFlush(d);
    }

    // The colour of one pixel of a window, or nothing when it cannot be read.
    std::optional<QRgb> pixel(Window w, int x, int y) {
        XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return std::nullopt;
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return qRgb(int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff));
    }

    // The centre, in screen coordinates, of the icon embedded in the tray host's panel.
    std::optional<QPoint> trayIcon() {
        const Window panel = find([this](Window w) { return name(w) == QLatin1String("panel"); });
        if (!panel)
            return std::nullopt;
        const Window icon = find(
            [this](Window w) {
                XWindowAttributes a;
                return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.width > 4 &&
                       a.height > 4;
            },
            panel);
        if (!icon)
            return std::nullopt;
        XWindowAttributes a;
        XGetWindowAttributes(d, icon, &a);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(d, icon, DefaultRootWindow(d), a.width / 2, a.height / 2, &x, &y, &child);
        return QPoint(x, y);
    }
};
