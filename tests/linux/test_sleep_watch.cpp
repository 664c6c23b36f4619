// logind's PrepareForSleep and the delay lock, from a fake logind on a private D-Bus bus (with-dbus.sh) that
// stands in for the system bus.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "platform/platform.h"

#include <chrono>
#include <cstdlib>
#include <doctest/doctest.h>
#include <functional>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* const kManager = R"xml(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="h" direction="out"/>
    </method>
    <signal name="PrepareForSleep"><arg type="b"/></signal>
  </interface>
</node>)xml";

// logind's manager as far as the watch sees it: Inhibit hands out the write end of a pipe, so that the
// test sees the lock released when every copy of it is closed.
class FakeLogind {
public:
    FakeLogind() : context_(g_main_context_new()) {
        g_main_context_push_thread_default(context_);
        bus_ = g_dbus_connection_new_for_address_sync(
            std::getenv("DBUS_SESSION_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        REQUIRE_MESSAGE(bus_, "no bus; run under with-dbus.sh");
        node_ = g_dbus_node_info_new_for_xml(kManager, nullptr);
        static const GDBusInterfaceVTable vtable{&FakeLogind::_call, nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/login1", node_->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
        REQUIRE(object_);
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.login1", 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        REQUIRE(reply);
        g_variant_unref(reply);
        g_main_context_pop_thread_default(context_);
    }
    ~FakeLogind() {
        g_dbus_connection_unregister_object(bus_, object_);
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
        g_dbus_node_info_unref(node_);
        pump();
        g_main_context_unref(context_);
        for (int fd : locks)
            close(fd);
    }

    void prepareForSleep(bool start) {
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "PrepareForSleep",
                                      g_variant_new("(b)", start), nullptr);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }
    void pump() {
        while (g_main_context_iteration(context_, FALSE)) {
        }
    }
    // Whether the lock handed out as number i is still held by someone.
    bool held(std::size_t i) {
        pollfd p{locks.at(i), POLLIN, 0};
        return poll(&p, 1, 0) == 0; // a pipe whose writers are all gone reads as the end of the file
    }

    std::vector<int> locks; // the read ends, one for each Inhibit
    std::vector<std::string> what;

private:
    static void _call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* fake = static_cast<FakeLogind*>(self);
        const gchar *kind = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        g_variant_get(parameters, "(&s&s&s&s)", &kind, &who, &why, &mode);
        fake->what.push_back(std::string(kind) + "|" + who + "|" + why + "|" + mode);
        int ends[2];
        REQUIRE(pipe(ends) == 0);
        fake->locks.push_back(ends[0]);
        GUnixFDList* fds = g_unix_fd_list_new();
        const gint index = g_unix_fd_list_append(fds, ends[1], nullptr);
        close(ends[1]);
        g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", index), fds);
        g_object_unref(fds);
    }

    GMainContext* context_;
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint object_ = 0;
};

// Waits up to five seconds (serving the fake meanwhile) for the condition.
bool eventually(FakeLogind& logind, const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
        logind.pump();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST_CASE("before a suspend the watch says so and holds logind until it is ready; after the wake it "
          "takes a new delay lock") {
    FakeLogind logind;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS"), 1);
    auto watch = platform::makeSleepWatch();
    REQUIRE(watch);
    std::vector<platform::PowerChange> seen;
    const auto collect = [&] {
        for (auto c : watch->changes())
            seen.push_back(c);
    };
    REQUIRE(eventually(logind, [&] {
        collect();
        return logind.locks.size() == 1;
    }));
    CHECK(logind.what.at(0) == "sleep|Orvalen|Saving your tracked time|delay");
    // The reply reaches the watch at its next look.
    REQUIRE(eventually(logind, [&] {
        collect();
        return logind.held(0);
    }));

    logind.prepareForSleep(true);
    REQUIRE(eventually(logind, [&] {
        collect();
        return !seen.empty();
    }));
    CHECK(seen == std::vector{platform::PowerChange::suspending});
    CHECK(logind.held(0)); // the system waits for the program
    watch->ready();
    CHECK(eventually(logind, [&] { return !logind.held(0); }));

    seen.clear();
    logind.prepareForSleep(false);
    REQUIRE(eventually(logind, [&] {
        collect();
        return !seen.empty() && logind.locks.size() == 2;
    }));
    CHECK(seen == std::vector{platform::PowerChange::resumed});
    REQUIRE(eventually(logind, [&] {
        collect();
        return logind.held(1);
    }));

    // Gone: no lock of the program's holds the system up any more.
    watch.reset();
    CHECK(eventually(logind, [&] { return !logind.held(1); }));
}

TEST_CASE("a wake without a ready answer releases the lock left from before the sleep") {
    FakeLogind logind;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS"), 1);
    auto watch = platform::makeSleepWatch();
    REQUIRE(eventually(logind, [&] {
        (void)watch->changes();
        return logind.locks.size() == 1 && logind.held(0);
    }));
    logind.prepareForSleep(true);
    logind.prepareForSleep(false);
    REQUIRE(eventually(logind, [&] {
        (void)watch->changes();
        return logind.locks.size() == 2 && logind.held(1);
    }));
    CHECK(!logind.held(0));
}

TEST_CASE("without logind the watch announces nothing and ready does nothing") {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/orvalen-test", 1);
    auto watch = platform::makeSleepWatch();
    REQUIRE(watch);
    CHECK(watch->changes().empty());
    watch->ready();
    CHECK(watch->changes().empty());
}
