// The active window from wlroots compositors (sway, Hyprland, labwc …) through
// wlr-foreign-toplevel-management: the activated toplevel's app id and title. The app id names the
// desktop entry; its Exec line gives the program's file name, as on X11 the process image does.

#include "platform/linux/session.h"
#include "platform/linux/utf16_text.h"
#include "platform/linux/wayland_client.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <wayland/wlr-foreign-toplevel-management-unstable-v1-client.h>

namespace platform {

namespace {

struct Toplevel {
    std::string title, appId;
    bool activated = false;
    // What arrives before "done" counts only from "done" on.
    std::string pendingTitle, pendingAppId;
    bool pendingActivated = false;
};

std::vector<std::filesystem::path> applicationFolders() {
    std::vector<std::filesystem::path> folders;
    const char* home = std::getenv("HOME");
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        folders.emplace_back(std::filesystem::path(data) / "applications");
    else if (home && *home)
        folders.emplace_back(std::filesystem::path(home) / ".local/share/applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    std::string dir;
    while (std::getline(list, dir, ':'))
        if (!dir.empty())
            folders.emplace_back(std::filesystem::path(dir) / "applications");
    return folders;
}

// The first word of the desktop entry's Exec line, past an "env VAR=value" prefix; its file name.
std::string executableOfEntry(const std::filesystem::path& entry) {
    std::ifstream in(entry);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || !line.starts_with("Exec="))
            continue;
        std::stringstream words(line.substr(5));
        std::string word;
        while (words >> word) {
            if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
                word = word.substr(1, word.size() - 2);
            if (word == "env" || word.find('=') != std::string::npos)
                continue;
            return std::filesystem::path(word).filename().string();
        }
        return {};
    }
    return {};
}

std::string executableOfApp(const std::string& appId) {
    if (appId.empty() || appId.find('/') != std::string::npos)
        return appId;
    std::error_code ec;
    for (const auto& folder : applicationFolders()) {
        const auto entry = folder / (appId + ".desktop");
        if (std::filesystem::is_regular_file(entry, ec))
            if (auto name = executableOfEntry(entry); !name.empty())
                return name;
    }
    // No desktop entry: the app id is still the compositor's own name for the program.
    return appId;
}

class WlrForeground final : public ForegroundProbe {
public:
    WlrForeground(std::unique_ptr<WaylandClient> client, zwlr_foreign_toplevel_manager_v1* manager)
        : client_(std::move(client)), manager_(manager) {
        static const zwlr_foreign_toplevel_manager_v1_listener listener{&WlrForeground::_onToplevel,
                                                                        &WlrForeground::_onFinished};
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &listener, this);
        // The toplevels that are already open arrive now.
        client_->roundtrip();
    }

    ~WlrForeground() override {
        for (auto& [handle, toplevel] : toplevels_)
            zwlr_foreign_toplevel_handle_v1_destroy(handle);
        // "finished" would come only after the connection is gone: the proxy goes now.
        if (manager_) {
            zwlr_foreign_toplevel_manager_v1_stop(manager_);
            zwlr_foreign_toplevel_manager_v1_destroy(manager_);
        }
        client_->pump();
    }

    std::optional<ForegroundWindow> read() override {
        if (!client_->pump() || !manager_)
            return std::nullopt;
        for (const auto& [handle, toplevel] : toplevels_) {
            if (!toplevel.activated)
                continue;
            auto& executable = executables_[toplevel.appId];
            if (executable.empty())
                executable = executableOfApp(toplevel.appId);
            return ForegroundWindow{utf8ToUtf16(executable), utf8ToUtf16(toplevel.title)};
        }
        return std::nullopt; // nothing activated: the desktop itself, or a panel, has the focus
    }

    Capability capability() override {
        if (client_->broken() || !manager_)
            return Capability::unavailable("The connection to the desktop was lost.");
        return {};
    }

private:
    static void _onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                            zwlr_foreign_toplevel_handle_v1* handle) {
        static const zwlr_foreign_toplevel_handle_v1_listener listener{
            &WlrForeground::_onTitle,  &WlrForeground::_onAppId, &WlrForeground::_onOutput,
            &WlrForeground::_onOutput, &WlrForeground::_onState, &WlrForeground::_onDone,
            &WlrForeground::_onClosed, &WlrForeground::_onParent};
        auto* self = static_cast<WlrForeground*>(data);
        self->toplevels_[handle] = Toplevel{};
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, self);
    }

    static void _onFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
        auto* self = static_cast<WlrForeground*>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        self->manager_ = nullptr;
    }

    static Toplevel* _of(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        auto& toplevels = static_cast<WlrForeground*>(data)->toplevels_;
        const auto it = toplevels.find(handle);
        return it == toplevels.end() ? nullptr : &it->second;
    }

    static void _onTitle(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* title) {
        if (Toplevel* t = _of(data, handle))
            t->pendingTitle = title ? title : "";
    }
    static void _onAppId(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId) {
        if (Toplevel* t = _of(data, handle))
            t->pendingAppId = appId ? appId : "";
    }
    static void _onOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void _onState(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
        Toplevel* t = _of(data, handle);
        if (!t)
            return;
        t->pendingActivated = false;
        const auto* state = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
            if (state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
                t->pendingActivated = true;
    }
    static void _onDone(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        if (Toplevel* t = _of(data, handle)) {
            t->title = t->pendingTitle;
            t->appId = t->pendingAppId;
            t->activated = t->pendingActivated;
        }
    }
    static void _onClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        static_cast<WlrForeground*>(data)->toplevels_.erase(handle);
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    }
    static void _onParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    std::unique_ptr<WaylandClient> client_;
    zwlr_foreign_toplevel_manager_v1* manager_;
    std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels_;
    std::map<std::string, std::string> executables_; // app id → program, looked up once
};

} // namespace

std::unique_ptr<ForegroundProbe> makeWlrForeground() {
    auto client = WaylandClient::connect();
    if (!client)
        return nullptr;
    const auto* manager = client->find(zwlr_foreign_toplevel_manager_v1_interface.name);
    if (!manager)
        return nullptr;
    auto* bound = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        client->bind(*manager, &zwlr_foreign_toplevel_manager_v1_interface, 3));
    return std::make_unique<WlrForeground>(std::move(client), bound);
}

} // namespace platform
