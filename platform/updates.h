#pragma once
// Who installs a new version of the program on this computer: the program itself, by running the
// installer the service offers, or someone else, in which case the program can only tell of the offer.
// Plain C++20, no Qt.

namespace platform {

enum class UpdateInstaller {
    program,        // this build runs the offered installer (Windows)
    packageManager, // the system's package manager installs new versions; the offered installer is not for
                    // this system (Linux)
};

UpdateInstaller updateInstaller();

} // namespace platform
