#pragma once
// Small helpers shared by the Windows test programs: a scratch folder and a window the test owns.

#include "platform/win/win32.h"

#include <filesystem>
#include <string>

namespace wintest {

// A fresh folder under the temporary folder, removed with everything in it at the end of the scope.
class ScratchFolder {
public:
    ScratchFolder() {
        wchar_t base[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, base);
        path_ = std::filesystem::path(base) / (L"orvalen-test-" + std::to_wstring(GetCurrentProcessId()) +
                                               L"-" + std::to_wstring(counter()++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path path_;
};

// Handles every message waiting for this thread's windows.
inline void pumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Injects a press and release of Shift, as a keyboard would send it; false when the system refused it.
inline bool pressShift() {
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = VK_SHIFT;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

// Pumps messages for about the given time, so that the window system settles.
inline void settle(DWORD millis) {
    const DWORD start = GetTickCount();
    do {
        pumpMessages();
        Sleep(10);
    } while (GetTickCount() - start < millis);
}

// The file name of this test program ("test_x.exe").
inline std::wstring ownExeName() {
    wchar_t path[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    const std::wstring full(path);
    return full.substr(full.find_last_of(L'\\') + 1);
}

} // namespace wintest
