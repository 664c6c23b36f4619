// Idle time from KDE's org_kde_kwin_idle protocol: older KWin, and wlroots compositors before 0.16
// (sway 1.7 offers only this one).

#include "platform/linux/idle_events.h"
#include "platform/linux/session.h"
#include "platform/linux/wayland_client.h"

#include <wayland/kde-idle-client.h>

namespace platform {

namespace {

class KdeIdle final : public InputProbe {
public:
    KdeIdle(std::unique_ptr<WaylandClient> client, org_kde_kwin_idle* idle, wl_seat* seat)
        : client_(std::move(client)), idle_(idle), seat_(seat) {
        static const org_kde_kwin_idle_timeout_listener listener{
            [](void* data, org_kde_kwin_idle_timeout*) { static_cast<IdleEvents*>(data)->idled(); },
            [](void* data, org_kde_kwin_idle_timeout*) { static_cast<IdleEvents*>(data)->resumed(); }};
        timeout_ = org_kde_kwin_idle_get_idle_timeout(idle_, seat_, IdleEvents::kTimeoutMillis);
        org_kde_kwin_idle_timeout_add_listener(timeout_, &listener, &events_);
        events_.start();
        client_->pump();
    }

    ~KdeIdle() override {
        org_kde_kwin_idle_timeout_release(timeout_);
        org_kde_kwin_idle_destroy(idle_);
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
    org_kde_kwin_idle* idle_;
    wl_seat* seat_;
    org_kde_kwin_idle_timeout* timeout_ = nullptr;
    IdleEvents events_;
};

} // namespace

std::unique_ptr<InputProbe> makeKdeIdle() {
    auto client = WaylandClient::connect();
    if (!client)
        return nullptr;
    const auto* idle = client->find(org_kde_kwin_idle_interface.name);
    const auto* seat = client->find(wl_seat_interface.name);
    if (!idle || !seat)
        return nullptr;
    auto* boundIdle = static_cast<org_kde_kwin_idle*>(client->bind(*idle, &org_kde_kwin_idle_interface, 1));
    auto* boundSeat = static_cast<wl_seat*>(client->bind(*seat, &wl_seat_interface, 1));
    return std::make_unique<KdeIdle>(std::move(client), boundIdle, boundSeat);
}

} // namespace platform
