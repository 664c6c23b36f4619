// The active window on KDE Plasma: KWin tells no client which window is in front, but runs scripts. A
// small script of ours, loaded through KWin's scripting service, calls back over the session bus at
// each activation and title change with the window's class, title and process; calls from anyone but
// KWin are refused. The script goes when the probe does.

#include "platform/linux/process_name.h"
#include "platform/linux/session.h"
#include "platform/linux/session_bus.h"
#include "platform/linux/utf16_text.h"

#include <cstdlib>
#include <fstream>
#include <gio/gio.h>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kPath = "/org/orvalen/Foreground";
constexpr const char* kInterface = "org.orvalen.Foreground";
constexpr int kCallTimeoutMs = 2000;

constexpr const char* kIntrospection = "<node><interface name='org.orvalen.Foreground'>"
                                       "<method name='Activated'><arg type='s' direction='in'/>"
                                       "<arg type='s' direction='in'/><arg type='i' direction='in'/></method>"
                                       "</interface></node>";

// What the script last reported; shared with the bus's callbacks.
struct Active {
    std::string kwin; // KWin's unique name: the only caller taken
    bool heard = false;
    std::optional<ForegroundWindow> window;
};

std::string script(const std::string& service) {
    // A stream rather than a chain of + (GCC 12 at -O3 warns wrongly about the chain's copies).
    std::ostringstream js;
    const std::string call =
        "callDBus('" + service + "', '" + kPath + "', '" + kInterface + "', 'Activated', ";
    js << "function report(client) {\n"
       << "    if (!client) { " << call << "'', '', -1); return; }\n"
       << "    " << call << "String(client.resourceClass), String(client.caption), client.pid);\n"
       << "}\n"
       << "workspace.clientActivated.connect(function (client) {\n"
       << "    report(client);\n"
       << "    if (client) client.captionChanged.connect(function () {\n"
       << "        if (workspace.activeClient === client) report(client);\n"
       << "    });\n"
       << "});\n"
       << "report(workspace.activeClient);\n";
    return js.str();
}

void onCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* active = static_cast<Active*>(data);
    if (g_strcmp0(sender, active->kwin.c_str()) != 0 || g_strcmp0(method, "Activated") != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                   "Only KWin reports windows here.");
        return;
    }
    const gchar* resourceClass = nullptr;
    const gchar* caption = nullptr;
    gint32 pid = 0;
    g_variant_get(parameters, "(&s&si)", &resourceClass, &caption, &pid);
    active->heard = true;
    if (pid < 0) {
        active->window.reset(); // the desktop itself has the focus
    } else {
        std::string executable =
            pid > 0 ? executableOfProcess(static_cast<unsigned long>(pid)) : std::string();
        if (executable.empty())
            executable = resourceClass;
        active->window = ForegroundWindow{utf8ToUtf16(executable), utf8ToUtf16(caption)};
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* callKwin(GDBusConnection* bus, const char* path, const char* interface, const char* method,
                   GVariant* args) {
    return g_dbus_connection_call_sync(bus, "org.kde.KWin", path, interface, method, args, nullptr,
                                       G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
}

class KwinForeground final : public ForegroundProbe {
public:
    KwinForeground(GDBusConnection* bus, GMainContext* context, std::unique_ptr<Active> active, guint object,
                   std::string name, std::string file)
        : bus_(bus), context_(context), active_(std::move(active)), object_(object), name_(std::move(name)),
          file_(std::move(file)) {}

    ~KwinForeground() override {
        g_main_context_push_thread_default(context_);
        if (GVariant* reply = callKwin(bus_, "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                                       g_variant_new("(s)", name_.c_str())))
            g_variant_unref(reply);
        g_dbus_connection_unregister_object(bus_, object_);
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
        g_main_context_pop_thread_default(context_);
        _drain();
        g_main_context_unref(context_);
        unlink(file_.c_str());
    }

    std::optional<ForegroundWindow> read() override {
        _drain();
        return active_->window;
    }

    Capability capability() override {
        if (g_dbus_connection_is_closed(bus_))
            return Capability::unavailable("The connection to KDE Plasma was lost.");
        return {};
    }

private:
    void _drain() {
        g_main_context_push_thread_default(context_);
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
    }

    GDBusConnection* bus_;
    GMainContext* context_;
    std::unique_ptr<Active> active_;
    guint object_;
    std::string name_;
    std::string file_;
};

// Loads and starts the script; false when KWin refuses it.
bool runScript(GDBusConnection* bus, const std::string& file, const std::string& name) {
    GVariant* loaded = callKwin(bus, "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                                g_variant_new("(ss)", file.c_str(), name.c_str()));
    if (!loaded)
        return false;
    gint32 id = -1;
    g_variant_get(loaded, "(i)", &id);
    g_variant_unref(loaded);
    if (id < 0)
        return false;
    // KWin 5.27 puts the script at /Scripting/Script<id>; earlier ones at /<id>.
    const std::string number = std::to_string(id);
    for (const char* prefix : {"/Scripting/Script", "/"}) {
        const std::string path = std::string(prefix).append(number);
        if (GVariant* ran = callKwin(bus, path.c_str(), "org.kde.kwin.Script", "run", nullptr)) {
            g_variant_unref(ran);
            return true;
        }
    }
    return false;
}

} // namespace

std::unique_ptr<ForegroundProbe> makeKwinForeground() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return nullptr;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = connectSessionBus();
    auto active = std::make_unique<Active>();
    guint object = 0;
    std::string name = "orvalen-foreground-" + std::to_string(getpid());
    std::string file = std::string(runtime) + "/" + name + ".js";
    bool running = false;
    if (bus) {
        if (GVariant* owner = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                g_variant_new("(s)", "org.kde.KWin"), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                kCallTimeoutMs, nullptr, nullptr)) {
            const gchar* unique = nullptr;
            g_variant_get(owner, "(&s)", &unique);
            active->kwin = unique;
            g_variant_unref(owner);
        }
    }
    if (bus && !active->kwin.empty()) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable{onCall, nullptr, nullptr, {}};
        object = g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, active.get(),
                                                   nullptr, nullptr);
        g_dbus_node_info_unref(node);
        std::ofstream(file) << script(g_dbus_connection_get_unique_name(bus));
        running = object != 0 && runScript(bus, file, name);
    }
    g_main_context_pop_thread_default(context);
    if (!running) {
        if (bus) {
            if (object)
                g_dbus_connection_unregister_object(bus, object);
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_main_context_unref(context);
        unlink(file.c_str());
        return nullptr;
    }
    return std::make_unique<KwinForeground>(bus, context, std::move(active), object, std::move(name),
                                            std::move(file));
}

} // namespace platform
