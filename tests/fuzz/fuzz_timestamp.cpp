// Time stamps from the service and the state file: whatever parses is written back and reads as the same
// instant.

#include "app/core/timefmt.h"
#include "tests/fuzz/fuzz_flags.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Instant> t = timefmt::parseIso(fuzz::text(data, size));
    if (!t)
        return 0;
    const std::string written = timefmt::iso(*t);
    if (timefmt::parseIso(written) != t)
        std::abort(); // written as another instant, or not readable again
    (void)timefmt::floorSeconds(*t);
    return 0;
}
