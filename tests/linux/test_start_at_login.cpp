// Start at login through an XDG autostart entry, in a private configuration folder.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "platform/shell.h"

#include <cstdlib>
#include <doctest/doctest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct ConfigHome {
    fs::path dir;
    ConfigHome() {
        dir = fs::temp_directory_path() / ("orvalen-autostart-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    ~ConfigHome() { fs::remove_all(dir); }
    fs::path entry() const { return dir / "autostart" / "orvalen.desktop"; }
    std::string read() const {
        std::ifstream in(entry());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write(const std::string& text) const {
        fs::create_directories(entry().parent_path());
        std::ofstream(entry()) << text;
    }
};

std::unique_ptr<platform::StartAtLogin> configured(const std::string& program) {
    auto service = platform::makeStartAtLogin();
    service->configure({"Orvalen", program, {"--minimized"}});
    return service;
}

} // namespace

TEST_CASE("enable writes the entry, disable removes it") {
    ConfigHome home; // the autostart folder does not exist yet
    auto service = configured("/opt/Orvalen/bin/Orvalen");
    CHECK_FALSE(service->isEnabled());
    service->disable(); // nothing to remove: fine

    service->enable();
    const std::string text = home.read();
    CHECK(text.find("[Desktop Entry]\n") == 0);
    CHECK(text.find("\nType=Application\n") != std::string::npos);
    CHECK(text.find("\nExec=\"/opt/Orvalen/bin/Orvalen\" --minimized\n") != std::string::npos);
    CHECK(service->isEnabled());

    service->disable();
    CHECK_FALSE(fs::exists(home.entry()));
    CHECK_FALSE(service->isEnabled());
}

TEST_CASE("a path with spaces and special characters survives the Exec quoting") {
    ConfigHome home;
    auto service = configured("/home/a b/100%/\"x\"$/Orvalen");
    service->enable();
    CHECK(home.read().find("\nExec=\"/home/a b/100%%/\\\\\"x\\\\\"\\\\$/Orvalen\" --minimized\n") !=
          std::string::npos);
    CHECK(service->isEnabled());
}

TEST_CASE("enabled only for our command, and not when switched off") {
    ConfigHome home;
    auto service = configured("/opt/Orvalen/bin/Orvalen");
    struct Case {
        const char* name;
        std::string text;
        bool enabled;
    };
    const Case cases[] = {
        {"ours", "[Desktop Entry]\nType=Application\nExec=\"/opt/Orvalen/bin/Orvalen\" --minimized\n", true},
        {"program moved", "[Desktop Entry]\nExec=\"/usr/local/Orvalen\" --minimized\n", false},
        {"without the argument", "[Desktop Entry]\nExec=\"/opt/Orvalen/bin/Orvalen\"\n", false},
        {"hidden", "[Desktop Entry]\nExec=\"/opt/Orvalen/bin/Orvalen\" --minimized\nHidden=true\n", false},
        {"switched off in the desktop's settings",
         "[Desktop Entry]\nExec=\"/opt/Orvalen/bin/Orvalen\" --minimized\nX-GNOME-Autostart-enabled=false\n",
         false},
        {"Exec of another group", "[Desktop Action x]\nExec=\"/opt/Orvalen/bin/Orvalen\" --minimized\n",
         false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        home.write(c.text);
        CHECK(service->isEnabled() == c.enabled);
    }
}
