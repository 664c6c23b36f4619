#pragma once
// The registry read behind platform::machineKey(), open to tests on a key of their own.

#include "platform/win/win32.h"

#include <optional>
#include <string>

namespace platform::win {

// "machine-" + the trimmed REG_SZ value (at most 255 UTF-16 units), or nothing on any failure.
std::optional<std::string> readMachineKey(HKEY root, const wchar_t* subkey, const wchar_t* valueName);

} // namespace platform::win
