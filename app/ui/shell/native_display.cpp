#include "app/ui/shell/hot_key_filter.h"

#include <QGuiApplication>

// A toolkit feature, not an operating system: the X11 native interface exists only in Qt builds with
// the xcb platform plugin.
void* nativeDisplayConnection() {
#if QT_CONFIG(xcb)
    if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return x11->connection();
#endif
    return nullptr;
}
