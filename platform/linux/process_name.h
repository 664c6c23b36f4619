#pragma once
// The program a process runs, for the window probes.

#include <string>

namespace platform {

// The executable's file name ("firefox-esr"), or empty when the process cannot be inspected.
std::string executableOfProcess(unsigned long pid);

} // namespace platform
