#include "platform/win/device_identity.h"

#include "platform/platform.h"
#include "platform/win/registry_text.h"
#include "platform/win/win32.h"

#include <string>

namespace platform::win {

std::optional<std::string> readMachineKey(HKEY root, const wchar_t* subkey, const wchar_t* valueName) {
    // 256 UTF-16 units with the terminator: a GUID needs 36.
    const auto text = readRegistryText(root, subkey, valueName, 256);
    if (!text)
        return std::nullopt;
    return "machine-" + *text;
}

} // namespace platform::win

namespace platform {

namespace {

// RtlGetVersion reports the real release; GetVersionEx lies to programs without a compatibility manifest.
std::string versionDescription() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return {};
    const auto rtlGetVersion =
        reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!rtlGetVersion)
        return {};
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (rtlGetVersion(&info) != 0)
        return {};
    return "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) +
           " Build " + std::to_string(info.dwBuildNumber);
}

} // namespace

std::string osName() {
    return windowsName(versionDescription());
}

std::optional<std::string> machineKey() {
    return win::readMachineKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid");
}

} // namespace platform
