#include "platform/updates.h"

namespace platform {

// The offered installer is a Windows program that replaces this one for the current user.
UpdateInstaller updateInstaller() {
    return UpdateInstaller::program;
}

} // namespace platform
