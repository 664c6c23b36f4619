// The release text from os-release and the machine key from machine-id.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "platform/linux/device_identity.h"
#include "platform/platform.h"

#include <cstdlib>
#include <doctest/doctest.h>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

TEST_CASE("osNameFromOsRelease follows the os-release quoting rules") {
    struct Row {
        const char* name;
        const char* text;
        const char* expected;
    };
    const Row rows[] = {
        {"double quotes", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"single quotes keep backslashes", "PRETTY_NAME='Arch \\Linux'\n", "Arch \\Linux"},
        {"unquoted", "PRETTY_NAME=Fedora\n", "Fedora"},
        {"escapes in double quotes", "PRETTY_NAME=\"My \\\"Best\\\" \\$HOME \\\\ OS \\n\"\n",
         "My \"Best\" $HOME \\ OS \\n"},
        {"escaped blank in a bare word", "PRETTY_NAME=Two\\ Words\n", "Two Words"},
        {"pieces joined", "PRETTY_NAME=\"Alpine\"' Linux v'3.19\n", "Alpine Linux v3.19"},
        {"comments, blank lines, CRLF and indentation",
         "# PRETTY_NAME=\"Commented\"\n\r\n   PRETTY_NAME=\"Indented\"\r\n", "Indented"},
        {"last assignment wins", "PRETTY_NAME=\"Old\"\nPRETTY_NAME=\"New\"\n", "New"},
        {"no PRETTY_NAME: NAME and VERSION", "NAME=\"Ubuntu\"\nVERSION=\"22.04.4 LTS (Jammy Jellyfish)\"\n",
         "Ubuntu 22.04.4 LTS (Jammy Jellyfish)"},
        {"empty PRETTY_NAME falls back", "PRETTY_NAME=\"\"\nNAME=Gentoo\n", "Gentoo"},
        {"only VERSION", "VERSION=\"7\"\n", "Linux 7"},
        {"nothing usable", "ID=debian\nthis is not an assignment\n=value\n", "Linux"},
        {"empty file", "", "Linux"},
        {"unterminated quote keeps the rest", "PRETTY_NAME=\"Broken OS\n", "Broken OS"},
        {"no newline at the end", "PRETTY_NAME=\"Last line\"", "Last line"},
    };
    for (const auto& row : rows) {
        CAPTURE(row.name);
        CHECK(platform::osNameFromOsRelease(row.text) == row.expected);
    }
}

TEST_CASE("osName is never empty") {
    CHECK_FALSE(platform::osName().empty());
}

TEST_CASE("machineKeyFromFile") {
    const fs::path folder = fs::temp_directory_path() / ("orvalen-machine-id-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto write = [&](const char* name, const std::string& content) {
        std::ofstream(folder / name, std::ios::binary) << content;
        return folder / name;
    };

    CHECK(platform::machineKeyFromFile(write("plain", "0123456789abcdef0123456789abcdef\n")) ==
          "machine-0123456789abcdef0123456789abcdef");
    CHECK(platform::machineKeyFromFile(write("padded", "  \tABCDEF \r\n\n")) == "machine-ABCDEF");
    CHECK_FALSE(platform::machineKeyFromFile(write("blank", " \n\t\n")).has_value());
    CHECK_FALSE(platform::machineKeyFromFile(write("empty", "")).has_value());
    CHECK_FALSE(platform::machineKeyFromFile(write("first boot", "uninitialized\n")).has_value());
    CHECK_FALSE(platform::machineKeyFromFile(folder / "missing").has_value());
    CHECK_FALSE(platform::machineKeyFromFile(folder).has_value()); // a folder, not a file

    fs::remove_all(folder);
}

TEST_CASE("machineKey reads this machine's id") {
    const auto expected = platform::machineKeyFromFile("/etc/machine-id");
    if (expected)
        CHECK(platform::machineKey() == expected);
    else
        CHECK(platform::machineKey() == platform::machineKeyFromFile("/var/lib/dbus/machine-id"));
}
