#include "platform/linux/process_name.h"

#include <climits>
#include <fstream>
#include <unistd.h>

namespace platform {

namespace {

std::string fileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string executableOfProcess(unsigned long pid) {
    if (pid == 0 || pid > static_cast<unsigned long>(INT_MAX))
        return {};
    const std::string proc = "/proc/" + std::to_string(pid);
    char buffer[PATH_MAX];
    const ssize_t n = readlink((proc + "/exe").c_str(), buffer, sizeof buffer);
    if (n > 0) {
        std::string path(buffer, static_cast<std::size_t>(n));
        // A program whose file was replaced (an update) still runs under the old name.
        const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() && path.ends_with(deleted))
            path.resize(path.size() - deleted.size());
        if (auto name = fileName(path); !name.empty())
            return name;
    }
    // Another user's process: its exe link is closed to us, but its short name is not.
    std::ifstream comm(proc + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace platform
