// The program entry's Windows pieces: argument conversion, the COM apartment, theme-change and
// session-end messages, the single-instance claim and the check of a local peer's user.
#include "platform/host.h"
#include "platform/instance.h"
#include "platform/win/command_line.h"
#include "platform/win/win32.h"
#include "win_test_support.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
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

TEST_CASE("the session's end is recognised among native events") {
    MSG query{};
    query.message = WM_QUERYENDSESSION;
    MSG ending{};
    ending.message = WM_ENDSESSION;
    ending.wParam = TRUE;
    MSG cancelled{};
    cancelled.message = WM_ENDSESSION;
    cancelled.wParam = FALSE;
    using platform::SessionEnd;
    CHECK(platform::sessionEndMessage("windows_generic_MSG", &query) == SessionEnd::query);
    CHECK(platform::sessionEndMessage("windows_dispatcher_MSG", &ending) == SessionEnd::ending);
    CHECK(platform::sessionEndMessage("windows_generic_MSG", &cancelled) == SessionEnd::cancelled);
    CHECK(platform::sessionEndMessage("xcb_generic_event_t", &query) == SessionEnd::none);
    CHECK(platform::sessionEndMessage("windows_generic_MSG", nullptr) == SessionEnd::none);
    CHECK(platform::terminationSignalDescriptor() == -1);

    // The reason shown while saving is set on, and taken off, a real window; where the system lacks the
    // calls (Wine has no ShutdownBlockReasonQuery and may lack the others) nothing breaks.
    HWND window = CreateWindowExW(0, L"STATIC", L"end", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    REQUIRE(window != nullptr);
    platform::blockSessionEnd(reinterpret_cast<std::uintptr_t>(window), "Saving your tracked time");
    using Query = BOOL(WINAPI*)(HWND, LPWSTR, DWORD*);
    if (const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "ShutdownBlockReasonQuery")))) {
        wchar_t reason[64] = {};
        DWORD length = 64;
        if (query(window, reason, &length))
            CHECK(std::wstring(reason) == L"Saving your tracked time");
    }
    platform::unblockSessionEnd(reinterpret_cast<std::uintptr_t>(window));
    platform::blockSessionEnd(0, "no window");
    DestroyWindow(window);
}

TEST_CASE("one instance per key: a named mutex that ends with its holder") {
    auto first = platform::claimInstance("orvalen-test-instance", "");
    REQUIRE(first != nullptr);
    CHECK(platform::claimInstance("orvalen-test-instance", "") == nullptr);
    CHECK(platform::claimInstance("orvalen-other-instance", "") != nullptr);
    first.reset();
    CHECK(platform::claimInstance("orvalen-test-instance", "") != nullptr);
}

TEST_CASE("the data folder's lock holds however the folder is spelled, and ends with its holder") {
    wintest::ScratchFolder scratch, other;
    const std::string folder = scratch.path().string();
    auto first = platform::claimFolder(folder, "tracker.lock");
    REQUIRE(first != nullptr);
    // Windows paths ignore case and take either slash: the lock is on the file, not on its name.
    std::string upper = folder;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::string slashed = folder;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    for (const std::string& spelling : {folder, upper, slashed}) {
        CAPTURE(spelling);
        CHECK(platform::claimFolder(spelling, "tracker.lock") == nullptr);
    }
    // A reader that opens the file for a moment (an indexer, a backup) neither blocks the holder nor
    // takes the lock.
    HANDLE reader = CreateFileW((scratch.path() / L"tracker.lock").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(reader != INVALID_HANDLE_VALUE);
    CHECK(platform::claimFolder(other.path().string(), "tracker.lock") != nullptr);
    first.reset();
    auto next = platform::claimFolder(slashed, "tracker.lock");
    CHECK(next != nullptr);
    CloseHandle(reader);
}

TEST_CASE("both ends of a local pipe see the same user") {
    const wchar_t* name = L"\\\\.\\pipe\\orvalen-test-peer";
    HANDLE server =
        CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 512, 512, 0, nullptr);
    REQUIRE(server != INVALID_HANDLE_VALUE);
    HANDLE client = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    REQUIRE(client != INVALID_HANDLE_VALUE);
    ConnectNamedPipe(server, nullptr); // already connected: ERROR_PIPE_CONNECTED
    CHECK(platform::peerIsSameUser(reinterpret_cast<std::intptr_t>(client), true));
    CHECK(platform::peerIsSameUser(reinterpret_cast<std::intptr_t>(server), false));
    CHECK_FALSE(platform::peerIsSameUser(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE), true));
    CloseHandle(client);
    CloseHandle(server);
}

TEST_CASE("the program asks to be restarted minimised after an installer closes it") {
    REQUIRE(platform::registerRestart("--minimized"));
    // Windows reports what it will run; Wine 8 keeps nothing (its GetApplicationRestartSettings is a
    // stub), so there only the call's success can be checked.
    WCHAR commandLine[RESTART_MAX_CMD_LINE] = {};
    DWORD size = RESTART_MAX_CMD_LINE;
    DWORD flags = 0;
    const HRESULT read = GetApplicationRestartSettings(GetCurrentProcess(), commandLine, &size, &flags);
    if (SUCCEEDED(read)) {
        CHECK(std::wstring(commandLine) == L"--minimized");
        CHECK(flags == RESTART_NO_REBOOT);
    } else {
        char code[16] = {};
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(read));
        MESSAGE("the system does not report restart settings (HRESULT " << code << ")");
    }
    // A command line longer than the system takes is refused, not cut.
    CHECK_FALSE(platform::registerRestart(std::string(RESTART_MAX_CMD_LINE, 'a')));
}
