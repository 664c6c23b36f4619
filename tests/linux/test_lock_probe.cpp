// The screen lock from a fake org.freedesktop.ScreenSaver on a private D-Bus session (with-dbus.sh), and
// the input probe that then reads as a pause even while XTest input arrives (Xvfb, with-xvfb.sh).
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
// clang-format off
// Before Xlib, which defines None as a macro that doctest uses as a name.
#include <doctest/doctest.h>
// clang-format on

#include "platform/platform.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gio/gio.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string saverInterface(const std::string& name) {
    return "<node><interface name=\"" + name + R"(">
  <method name="GetActive"><arg type="b" direction="out"/></method>
  <signal name="ActiveChanged"><arg type="b"/></signal></interface></node>)";
}

// The desktop's screen saver as far as the probe sees it: the name, GetActive and ActiveChanged; the
// freedesktop one unless GNOME's own is named.
class FakeScreenSaver {
public:
    explicit FakeScreenSaver(bool active, std::string name = "org.freedesktop.ScreenSaver",
                             std::string path = "/org/freedesktop/ScreenSaver")
        : active_(active), name_(std::move(name)), path_(std::move(path)), context_(g_main_context_new()) {
        g_main_context_push_thread_default(context_);
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        REQUIRE_MESSAGE(address, "no session bus; run under with-dbus.sh");
        bus_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        REQUIRE(bus_);
        node_ = g_dbus_node_info_new_for_xml(saverInterface(name_).c_str(), nullptr);
        static const GDBusInterfaceVTable vtable{&FakeScreenSaver::_call, nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(bus_, path_.c_str(), node_->interfaces[0], &vtable, this,
                                                    nullptr, nullptr);
        REQUIRE(object_);
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", name_.c_str(), 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000,
            nullptr, nullptr);
        REQUIRE(reply);
        g_variant_unref(reply);
        g_main_context_pop_thread_default(context_);
    }
    ~FakeScreenSaver() {
        g_dbus_connection_unregister_object(bus_, object_);
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
        g_dbus_node_info_unref(node_);
        pump();
        g_main_context_unref(context_);
    }

    void set(bool active) {
        active_ = active;
        g_dbus_connection_emit_signal(bus_, nullptr, path_.c_str(), name_.c_str(), "ActiveChanged",
                                      g_variant_new("(b)", active), nullptr);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }
    void pump() {
        while (g_main_context_iteration(context_, FALSE)) {
        }
    }

private:
    static void _call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
        if (g_strcmp0(method, "GetActive") == 0)
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(b)", static_cast<FakeScreenSaver*>(self)->active_));
    }

    bool active_;
    std::string name_;
    std::string path_;
    GMainContext* context_;
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint object_ = 0;
};

const char* const kLogind = R"xml(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetUser"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.login1.Session"><property name="LockedHint" type="b" access="read"/>
    <signal name="Lock"/><signal name="Unlock"/></interface>
  <interface name="org.freedesktop.login1.User"><property name="Display" type="(so)" access="read"/></interface>
</node>)xml";
const char* const kSessionPath = "/org/freedesktop/login1/session/_31";
const char* const kUserPath = "/org/freedesktop/login1/user/_1000";

// How logind finds the session for the probe: by the process (a program started inside the login
// session's scope), by the session id of XDG_SESSION_ID, or only as the user's display session (GNOME
// starts applications in scopes of their own).
enum class Finds { byPid, byId, byDisplay };

// logind as far as the probe sees it, served on the test's bus in place of the system bus: the caller's
// session, its LockedHint and the PropertiesChanged signal.
class FakeLogind {
public:
    explicit FakeLogind(bool locked, Finds finds = Finds::byPid)
        : locked_(locked), finds_(finds), context_(g_main_context_new()) {
        g_main_context_push_thread_default(context_);
        bus_ = g_dbus_connection_new_for_address_sync(
            std::getenv("DBUS_SESSION_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        REQUIRE(bus_);
        node_ = g_dbus_node_info_new_for_xml(kLogind, nullptr);
        static const GDBusInterfaceVTable manager{&FakeLogind::_call, nullptr, nullptr, {}};
        static const GDBusInterfaceVTable session{nullptr, &FakeLogind::_property, nullptr, {}};
        objects_[0] = g_dbus_connection_register_object(bus_, "/org/freedesktop/login1", node_->interfaces[0],
                                                        &manager, this, nullptr, nullptr);
        objects_[1] = g_dbus_connection_register_object(bus_, kSessionPath, node_->interfaces[1], &session,
                                                        this, nullptr, nullptr);
        objects_[2] = g_dbus_connection_register_object(bus_, kUserPath, node_->interfaces[2], &session, this,
                                                        nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.login1", 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        REQUIRE(reply);
        g_variant_unref(reply);
        g_main_context_pop_thread_default(context_);
    }
    ~FakeLogind() {
        for (guint id : objects_)
            g_dbus_connection_unregister_object(bus_, id);
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
        g_dbus_node_info_unref(node_);
        pump();
        g_main_context_unref(context_);
    }

    void set(bool locked, const char* path = kSessionPath) {
        locked_ = locked;
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&changed, "{sv}", "LockedHint", g_variant_new_boolean(locked));
        g_dbus_connection_emit_signal(
            bus_, nullptr, path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &changed, nullptr), nullptr);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }
    // logind's Lock or Unlock to the session.
    void request(const char* member) {
        g_dbus_connection_emit_signal(bus_, nullptr, kSessionPath, "org.freedesktop.login1.Session", member,
                                      nullptr, nullptr);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }
    void pump() {
        while (g_main_context_iteration(context_, FALSE)) {
        }
    }

private:
    static void _call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        const Finds finds = static_cast<FakeLogind*>(self)->finds_;
        const auto refuse = [invocation] {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.login1.NoSessionForPID",
                                                       "not found");
        };
        if (g_strcmp0(method, "GetSessionByPID") == 0) {
            if (finds != Finds::byPid)
                return refuse();
        } else if (g_strcmp0(method, "GetSession") == 0) {
            const gchar* id = nullptr;
            g_variant_get(parameters, "(&s)", &id);
            if (finds != Finds::byId || g_strcmp0(id, "31") != 0)
                return refuse();
        } else if (g_strcmp0(method, "GetUser") == 0) {
            guint32 uid = 0;
            g_variant_get(parameters, "(u)", &uid);
            if (uid != getuid())
                return refuse();
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kUserPath));
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSessionPath));
    }
    static GVariant* _property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                               GError**, gpointer self) {
        auto* fake = static_cast<FakeLogind*>(self);
        if (g_strcmp0(name, "Display") == 0)
            return g_variant_new("(so)", fake->finds_ == Finds::byDisplay ? "31" : "",
                                 fake->finds_ == Finds::byDisplay ? kSessionPath : "/");
        return g_variant_new_boolean(fake->locked_);
    }

    bool locked_;
    Finds finds_;
    GMainContext* context_;
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint objects_[3] = {};
};

// Waits up to two seconds (serving the fake meanwhile) for the condition.
template <typename Fake> bool eventually(Fake* saver, const std::function<bool()>& condition) {
    for (int i = 0; i < 200; ++i) {
        if (saver)
            saver->pump();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct Server {
    Display* display = XOpenDisplay(nullptr);
    Server() { REQUIRE_MESSAGE(display, "no X display; run under with-xvfb.sh"); }
    ~Server() { XCloseDisplay(display); }
    void move(int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XSync(display, False);
    }
};

struct NoSystemBus {
    // logind is not part of these tests: whatever system bus the machine has stays out.
    NoSystemBus() { setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/orvalen-test", 1); }
} const noSystemBus;

} // namespace

TEST_CASE("without a screen saver service there is no lock signal and input passes unchanged") {
    Server x;
    auto lock = platform::makeLockProbe();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    CHECK(!lock->locked());
    auto input = platform::makeInputProbe();
    x.move(10, 20);
    CHECK(input->read().value().idleMillis < 1000);
}

TEST_CASE("the screen saver's state and its changes") {
    FakeScreenSaver saver(true);
    auto lock = platform::makeLockProbe();
    CHECK(eventually(&saver, [&] { return lock->locked() == std::optional<bool>(true); }));
    saver.set(false);
    CHECK(eventually(&saver, [&] { return lock->locked() == std::optional<bool>(false); }));
    saver.set(true);
    CHECK(eventually(&saver, [&] { return lock->locked() == std::optional<bool>(true); }));
}

TEST_CASE("while locked, input reads as a pause that runs on; unlocked, as before") {
    Server x;
    FakeScreenSaver saver(false);
    auto input = platform::makeInputProbe();
    x.move(100, 100);
    CHECK(eventually(&saver, [&] { return input->read().value().idleMillis < 1000; }));

    saver.set(true);
    std::uint32_t first = 0;
    CHECK(eventually(&saver, [&] { return (first = input->read().value().idleMillis) >= 1500; }));
    // A mouse jiggler keeps moving the pointer: still a pause, and a growing one.
    for (int i = 0; i < 5; ++i) {
        x.move(100 + i % 2, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    const auto sample = input->read();
    REQUIRE(sample.has_value());
    CHECK(sample->idleMillis >= first + 250);
    CHECK(sample->cursorX == 100); // the pointer is still reported where it is

    saver.set(false);
    x.move(200, 200);
    CHECK(eventually(&saver, [&] { return input->read().value().idleMillis < 1000; }));
}

TEST_CASE("logind's LockedHint of this session, and its changes") {
    // The test's bus stands in for the system bus here.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS"), 1);
    {
        FakeLogind logind(true);
        auto lock = platform::makeLockProbe();
        CHECK(eventually(&logind, [&] { return lock->locked() == std::optional<bool>(true); }));
        logind.set(false);
        CHECK(eventually(&logind, [&] { return lock->locked() == std::optional<bool>(false); }));
        // Another session's change is not this one's.
        logind.set(true, "/org/freedesktop/login1/session/_99");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        logind.pump();
        CHECK(lock->locked() == std::optional<bool>(false));
        logind.set(true);
        CHECK(eventually(&logind, [&] { return lock->locked() == std::optional<bool>(true); }));
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/orvalen-test", 1);
}

TEST_CASE("GNOME's own screen saver, and its changes") {
    FakeScreenSaver gnome(true, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver");
    auto lock = platform::makeLockProbe();
    CHECK(eventually(&gnome, [&] { return lock->locked() == std::optional<bool>(true); }));
    gnome.set(false);
    CHECK(eventually(&gnome, [&] { return lock->locked() == std::optional<bool>(false); }));
    gnome.set(true);
    CHECK(eventually(&gnome, [&] { return lock->locked() == std::optional<bool>(true); }));
}

TEST_CASE("the session is found when the process is outside it, and logind's Lock and Unlock count") {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS"), 1);
    for (const Finds finds : {Finds::byId, Finds::byDisplay}) {
        CAPTURE(int(finds));
        if (finds == Finds::byId)
            setenv("XDG_SESSION_ID", "31", 1);
        else
            unsetenv("XDG_SESSION_ID");
        FakeLogind logind(true, finds);
        auto lock = platform::makeLockProbe();
        CHECK(eventually(&logind, [&] { return lock->locked() == std::optional<bool>(true); }));
        logind.set(false);
        CHECK(eventually(&logind, [&] { return lock->locked() == std::optional<bool>(false); }));
        logind.request("Lock");
        CHECK(eventually(&logind, [&] { return lock->locked() == std::optional<bool>(true); }));
        logind.request("Unlock");
        CHECK(eventually(&logind, [&] { return lock->locked() == std::optional<bool>(false); }));
    }
    unsetenv("XDG_SESSION_ID");
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/orvalen-test", 1);
}
