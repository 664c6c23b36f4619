// The foreground window's title and program, read from a window this test shows.
#include "platform/platform.h"
#include "platform/win/utf16_text.h"
#include "platform/win/win32_calls.h"
#include "win_test_support.h"

#include <doctest.h>
#include <string>

namespace {

const wchar_t* const windowClass = L"OrvalenForegroundTest";

void registerClass() {
    static bool done = false;
    if (done)
        return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = windowClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    REQUIRE(RegisterClassW(&wc));
    done = true;
}

// A visible top-level window made the foreground window; destroyed at the end of the scope.
struct ForegroundWindow {
    HWND hwnd = nullptr;
    explicit ForegroundWindow(const std::wstring& title) {
        registerClass();
        hwnd = CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300,
                               200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        REQUIRE(hwnd);
        ShowWindow(hwnd, SW_SHOW);
        SetForegroundWindow(hwnd);
        wintest::settle(200);
        REQUIRE(GetForegroundWindow() == hwnd);
    }
    ~ForegroundWindow() {
        DestroyWindow(hwnd);
        wintest::pumpMessages();
    }
};

} // namespace

TEST_CASE("title and executable of the foreground window") {
    const auto exe = platform::win::toU16(wintest::ownExeName());
    struct Case {
        const char* name;
        std::wstring title;
    };
    const Case cases[] = {
        {"non-ASCII title", L"Grüße — Тест ✓"},
        {"characters outside the basic plane", L"Notes \U0001F600 \U0001D11E"},
        {"empty title", L""},
        {"long title", std::wstring(3000, L'w') + L"|end"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        ForegroundWindow window(c.title);
        const auto reading = platform::makeForegroundProbe()->read();
        REQUIRE(reading.has_value());
        CHECK(reading->title == platform::win::toU16(c.title));
        CHECK(reading->executable == exe);
    }
}

TEST_CASE("no foreground window gives nothing") {
    { ForegroundWindow window(L"about to close"); }
    wintest::settle(200);
    // Once the only window of the session is gone, nothing is in the foreground.
    REQUIRE(GetForegroundWindow() == nullptr);
    CHECK_FALSE(platform::makeForegroundProbe()->read().has_value());
}

TEST_CASE("the foreground window of another program") {
    // Wine's own notepad.exe: a separate process, opened with PROCESS_QUERY_LIMITED_INFORMATION.
    wchar_t commandLine[] = L"notepad.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    REQUIRE(CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process));
    WaitForInputIdle(process.hProcess, 10000);

    HWND notepad = nullptr;
    std::optional<platform::ForegroundWindow> reading;
    for (int i = 0; i < 100 && !(reading && reading->executable == u"notepad.exe"); ++i) {
        if (!notepad)
            notepad = FindWindowW(L"Notepad", nullptr);
        if (notepad)
            SetForegroundWindow(notepad);
        wintest::settle(50);
        reading = platform::makeForegroundProbe()->read();
    }
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    REQUIRE(notepad != nullptr);
    REQUIRE(reading.has_value());
    CHECK(reading->executable == u"notepad.exe");
    CHECK(platform::win::toUtf8(reading->title).find("Notepad") != std::string::npos);
}

TEST_CASE("a process that cannot be opened gives the title without a program") {
    ForegroundWindow window(L"closed process");
    platform::win::Win32Calls failing = platform::win::calls();
    failing.openProcess = [](DWORD, BOOL, DWORD) -> HANDLE {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    };
    const platform::win::ScopedCalls scope(failing);
    const auto reading = platform::makeForegroundProbe()->read();
    REQUIRE(reading.has_value());
    CHECK(reading->title == platform::win::toU16(L"closed process"));
    CHECK(reading->executable.empty());
}
