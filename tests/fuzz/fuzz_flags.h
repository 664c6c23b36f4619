#pragma once
// libFuzzer's default flags for the fuzz targets, and the input as standard types. No Qt here: the
// development service's targets use it too.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace fuzz {

inline std::string text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Adds libFuzzer flags that the command line does not set already (flags are matched up to their "=").
inline void addDefaultFlags(int* argc, char*** argv, std::initializer_list<const char*> flags) {
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    for (const char* flag : flags) {
        const std::size_t nameLength = std::strcspn(flag, "=") + 1;
        bool given = false;
        for (int i = 1; i < *argc; ++i)
            given = given || std::strncmp((*argv)[i], flag, nameLength) == 0;
        if (!given)
            args.push_back(const_cast<char*>(flag));
    }
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
}

// JSON inputs: long enough for deep nesting and large documents, with the dictionary of JSON tokens and
// the service's keys.
inline void jsonFlags(int* argc, char*** argv) {
    addDefaultFlags(argc, argv, {"-max_len=65536", "-dict=" ORVALEN_FUZZ_DIR "/json.dict"});
}

} // namespace fuzz
