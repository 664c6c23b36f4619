#pragma once
// System-wide shortcuts: registered through platform/, delivered by the toolkit's native event filter
// (WM_HOTKEY on Windows, X11 key presses on the root window).

#include "platform/shell.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class HotKeyFilter final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    struct Binding {
        platform::PhysicalKey key;
        std::function<void()> action; // runs on key-down, from the event loop
    };

    explicit HotKeyFilter(std::unique_ptr<platform::GlobalHotKeys> hotKeys, QObject* parent = nullptr);
    ~HotKeyFilter() override;

    // Registers Ctrl+Alt+key for each binding in order; the first refusal ends it, leaving the rest
    // unregistered. Returns how many were registered.
    std::size_t add(std::vector<Binding> bindings);
    void removeAll();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool fire(int id);

    std::unique_ptr<platform::GlobalHotKeys> hotKeys_;
    std::map<int, std::function<void()>> actions_;
    int nextId_ = 1;
};

// The toolkit's connection to the display server that platform/ needs (X11: xcb_connection_t*), or
// null where there is none (Windows, Wayland, offscreen).
void* nativeDisplayConnection();
