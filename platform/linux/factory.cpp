// The one place that picks a Linux backend per need, from the session found at start and what its
// desktop answers. On Wayland no X11 backend is used for a reading: Xwayland sees only X11 clients, so
// its idle time, active window and screen would be made up for everything else.

#include "platform/linux/session.h"

namespace platform {

namespace {

constexpr const char* kNoSession =
    "No desktop session was found (neither WAYLAND_DISPLAY nor DISPLAY is set).";

} // namespace

std::unique_ptr<InputProbe> makeInputProbe() {
    const Session session = currentSession();
    std::unique_ptr<InputProbe> idle;
    if (session.wayland) {
        // GNOME first asks Mutter; elsewhere the protocols come first and Mutter is the last try.
        const bool gnome = session.desktop == Session::Desktop::gnome;
        if (gnome)
            idle = makeMutterIdle();
        if (!idle)
            idle = makeExtIdleNotify();
        if (!idle)
            idle = makeKdeIdle();
        if (!idle && !gnome)
            idle = makeMutterIdle();
        if (!idle)
            idle = unavailableInput("This desktop tells programs nothing about keyboard and mouse use.");
    } else if (session.x11) {
        idle = makeX11Idle();
    } else {
        idle = unavailableInput(kNoSession);
    }
    return lockAwareInput(std::move(idle), makeLockProbe());
}

std::unique_ptr<ForegroundProbe> makeForegroundProbe() {
    const Session session = currentSession();
    if (session.wayland) {
        if (auto wlr = makeWlrForeground())
            return wlr;
        if (session.desktop == Session::Desktop::kde)
            if (auto kwin = makeKwinForeground())
                return kwin;
        switch (session.desktop) {
        case Session::Desktop::gnome:
            return unavailableForeground("GNOME does not tell programs which window is in front.");
        case Session::Desktop::kde:
            return unavailableForeground("KDE Plasma does not tell programs which window is in front.");
        default:
            return unavailableForeground("This desktop does not tell programs which window is in front.");
        }
    }
    if (session.x11)
        return makeX11Foreground();
    return unavailableForeground(kNoSession);
}

std::unique_ptr<ScreenCapturer> makeScreenCapturer() {
    const Session session = currentSession();
    std::unique_ptr<ScreenCapturer> capturer;
    if (session.wayland) {
        capturer = makeWlrScreen();
        if (!capturer)
            capturer = unavailableScreen("This desktop lets no program take screenshots by itself.");
    } else if (session.x11) {
        capturer = makeX11Screen();
    } else {
        capturer = unavailableScreen(kNoSession);
    }
    return rejectUniformFrames(std::move(capturer));
}

} // namespace platform
