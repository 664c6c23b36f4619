// Idle time from the ext-idle-notify-v1 protocol (KWin 5.27, wlroots 0.16 and later).

#include "platform/linux/idle_events.h"
#include "platform/linux/session.h"
#include "platform/linux/wayland_client.h"

#include <wayland/ext-idle-notify-v1-client.h>

namespace platform {

namespace {

class ExtIdleNotify final : public InputProbe {
public:
    ExtIdleNotify(std::unique_ptr<WaylandClient> client, ext_idle_notifier_v1* notifier, wl_seat* seat)
        : client_(std::move(client)), notifier_(notifier), seat_(seat) {
        static const ext_idle_notification_v1_listener listener{
            [](void* data, ext_idle_notification_v1*) { static_cast<IdleEvents*>(data)->idled(); },
            [](void* data, ext_idle_notification_v1*) { static_cast<IdleEvents*>(data)->resumed(); }};
        notification_ =
            ext_idle_notifier_v1_get_idle_notification(notifier_, IdleEvents::kTimeoutMillis, seat_);
        ext_idle_notification_v1_add_listener(notification_, &listener, &events_);
        events_.start();
        client_->pump();
    }

    ~ExtIdleNotify() override {
        ext_idle_notification_v1_destroy(notification_);
        ext_idle_notifier_v1_destroy(notifier_);
        wl_seat_destroy(seat_);
        client_->pump();
    }

    std::optional<InputSample> read() override {
        if (!client_->pump())
            return std::nullopt;
        return events_.sample();
    }

    Capability capability() override {
        if (client_->broken())
            return Capability::unavailable("The connection to the desktop was lost.");
        return {};
    }

private:
    std::unique_ptr<WaylandClient> client_;
    ext_idle_notifier_v1* notifier_;
    wl_seat* seat_;
    ext_idle_notification_v1* notification_ = nullptr;
    IdleEvents events_;
};

} // namespace

std::unique_ptr<InputProbe> makeExtIdleNotify() {
    auto client = WaylandClient::connect();
    if (!client)
        return nullptr;
    const auto* notifier = client->find(ext_idle_notifier_v1_interface.name);
    const auto* seat = client->find(wl_seat_interface.name);
    if (!notifier || !seat)
        return nullptr;
    auto* boundNotifier =
        static_cast<ext_idle_notifier_v1*>(client->bind(*notifier, &ext_idle_notifier_v1_interface, 1));
    auto* boundSeat = static_cast<wl_seat*>(client->bind(*seat, &wl_seat_interface, 1));
    return std::make_unique<ExtIdleNotify>(std::move(client), boundNotifier, boundSeat);
}

} // namespace platform
