// The program entry's Windows pieces: argument conversion, the COM apartment and theme-change messages.
#include "platform/host.h"
#include "platform/win/command_line.h"
#include "platform/win/win32.h"

#include <algorithm>
#include <doctest.h>
#include <objbase.h>
#include <string>
#include <vector>

TEST_CASE("command-line arguments after the program name, as UTF-8") {
    struct Case {
        std::string name;
        std::wstring commandLine;
        std::vector<std::string> arguments;
    };
    const std::wstring lone = std::wstring(L"Orvalen.exe a") + wchar_t(0xD800) + L"b --minimized";
    const std::wstring pair = std::wstring(L"Orvalen.exe ") + wchar_t(0xD83D) + wchar_t(0xDE00);
    const std::vector<Case> cases = {
        {"only the program", L"\"C:\\Program Files\\Orvalen\\Orvalen.exe\"", {}},
        {"the start-at-login argument",
         L"\"C:\\Program Files\\Orvalen\\Orvalen.exe\" --minimized",
         {"--minimized"}},
        {"quoted spaces kept together", L"Orvalen.exe \"a b\" c", {"a b", "c"}},
        {"non-ASCII", L"Orvalen.exe Grüße Тест ✓", {"Grüße", "Тест", "✓"}},
        {"a surrogate pair joins", pair, {"\xf0\x9f\x98\x80"}},
        {"an unpaired surrogate empties its argument only", lone, {"", "--minimized"}},
        {"an empty quoted argument keeps its place", L"Orvalen.exe \"\" x", {"", "x"}},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        const auto arguments = platform::win::argumentsOf(c.commandLine.c_str());
        CHECK(arguments.size() == c.arguments.size());
        for (std::size_t i = 0; i < std::min(arguments.size(), c.arguments.size()); ++i)
            CHECK(arguments[i] == c.arguments[i]);
    }
}

TEST_CASE("an argument is read up to the longest command line Windows accepts") {
    const std::wstring longText(40000, L'x');
    const auto converted = platform::win::strictUtf8(longText.c_str());
    REQUIRE(converted.has_value());
    CHECK(converted->size() == 32767);
}

TEST_CASE("the program's own arguments come from its UTF-16 command line") {
    // The test runner starts this program without arguments of its own beyond doctest's.
    const auto arguments = platform::programArguments(0, nullptr);
    const auto expected = platform::win::argumentsOf(GetCommandLineW());
    CHECK(arguments == expected);
}

TEST_CASE("the main thread becomes a single-threaded apartment") {
    REQUIRE(platform::initializeComApartment());
    // A second, different request on the same thread is refused: the apartment is the one we asked for.
    CHECK(CoInitializeEx(nullptr, COINIT_MULTITHREADED) == RPC_E_CHANGED_MODE);
    platform::uninitializeComApartment();
}

TEST_CASE("a colour or theme change is recognised among native events") {
    MSG change{};
    change.message = WM_DWMCOLORIZATIONCOLORCHANGED;
    MSG other{};
    other.message = WM_SETTINGCHANGE;
    CHECK(platform::isThemeChangeMessage("windows_generic_MSG", &change));
    CHECK(platform::isThemeChangeMessage("windows_dispatcher_MSG", &change));
    CHECK_FALSE(platform::isThemeChangeMessage("windows_generic_MSG", &other));
    CHECK_FALSE(platform::isThemeChangeMessage("xcb_generic_event_t", &change));
    CHECK_FALSE(platform::isThemeChangeMessage("windows_generic_MSG", nullptr));
}

TEST_CASE("a running program can be seen by its installer") {
    const wchar_t* name = L"Local\\Orvalen.Running";
    platform::announceRunning();
    HANDLE seen = OpenMutexW(SYNCHRONIZE, FALSE, name);
    REQUIRE(seen != nullptr);
    CloseHandle(seen);
}
