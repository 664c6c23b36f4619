// Idle time from GNOME's Mutter (org.gnome.Mutter.IdleMonitor on the session bus, open to every client).
// GetIdletime is asked once a read and answered on this probe's own main context, drained without
// waiting: a read takes the newest answer and adds the time since it came.

#include "platform/linux/session.h"
#include "platform/linux/session_bus.h"

#include <chrono>
#include <gio/gio.h>
#include <memory>
#include <string>
#include <thread>

namespace platform {

namespace {

constexpr const char* kService = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr int kCallTimeoutMs = 1000;
// An answer older than this says nothing about now (Mutter is stuck, or gone).
constexpr std::int64_t kStaleMillis = 3000;
constexpr std::int64_t kFreshWaitMillis = 50;

std::int64_t steadyMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Shared with the replies, so that one arriving after the probe is gone finds nothing freed.
struct Answer {
    std::optional<std::uint64_t> idleMillis;
    std::int64_t at = 0; // steady milliseconds when it came
    bool asking = false;
};
using AnswerPtr = std::shared_ptr<Answer>;

void onIdletime(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<AnswerPtr> answer(static_cast<AnswerPtr*>(data));
    (*answer)->asking = false;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (!reply)
        return;
    guint64 idle = 0;
    g_variant_get(reply, "(t)", &idle);
    g_variant_unref(reply);
    (*answer)->idleMillis = idle;
    (*answer)->at = steadyMillis();
}

class MutterIdle final : public InputProbe {
public:
    MutterIdle(GDBusConnection* bus, GMainContext* context, std::uint64_t firstIdle)
        : bus_(bus), context_(context), answer_(std::make_shared<Answer>()) {
        answer_->idleMillis = firstIdle;
        answer_->at = steadyMillis();
    }

    ~MutterIdle() override {
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
        _drain();
        g_main_context_unref(context_);
    }

    std::optional<InputSample> read() override {
        _drain();
        _ask();
        // Mutter answers within a millisecond or two: a fresh answer, rather than the one of the last tick
        // (which would count a second of typing as idle). A Mutter that does not answer costs this once
        // a tick, and its older answer goes stale.
        const std::int64_t asked = steadyMillis();
        while (answer_->asking && steadyMillis() - asked < kFreshWaitMillis) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            _drain();
        }
        const Answer& a = *answer_;
        const std::int64_t now = steadyMillis();
        if (!a.idleMillis || now - a.at > kStaleMillis)
            return std::nullopt;
        InputSample sample;
        sample.cursorKnown = false; // Wayland tells no client where the pointer is
        const std::uint64_t idle = *a.idleMillis + static_cast<std::uint64_t>(now - a.at);
        sample.idleMillis = static_cast<std::uint32_t>(std::min<std::uint64_t>(idle, UINT32_MAX));
        return sample;
    }

    Capability capability() override {
        _drain();
        if (!answer_->idleMillis || steadyMillis() - answer_->at > kStaleMillis + kCallTimeoutMs)
            return Capability::unavailable("GNOME stopped answering how long the computer has been idle.");
        return {};
    }

private:
    void _ask() {
        if (answer_->asking || g_dbus_connection_is_closed(bus_))
            return;
        answer_->asking = true;
        g_main_context_push_thread_default(context_);
        g_dbus_connection_call(bus_, kService, kPath, kService, "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"),
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, onIdletime,
                               new AnswerPtr(answer_));
        g_main_context_pop_thread_default(context_);
    }

    void _drain() {
        g_main_context_push_thread_default(context_);
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
    }

    GDBusConnection* bus_;
    GMainContext* context_;
    AnswerPtr answer_;
};

} // namespace

std::unique_ptr<InputProbe> makeMutterIdle() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = connectSessionBus();
    std::optional<std::uint64_t> first;
    if (bus) {
        // Once, waiting: whether Mutter is there decides the backend.
        GVariant* reply = g_dbus_connection_call_sync(bus, kService, kPath, kService, "GetIdletime", nullptr,
                                                      G_VARIANT_TYPE("(t)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                      kCallTimeoutMs, nullptr, nullptr);
        if (reply) {
            guint64 idle = 0;
            g_variant_get(reply, "(t)", &idle);
            g_variant_unref(reply);
            first = idle;
        }
    }
    g_main_context_pop_thread_default(context);
    if (!first) {
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_main_context_unref(context);
        return nullptr;
    }
    return std::make_unique<MutterIdle>(bus, context, *first);
}

} // namespace platform
