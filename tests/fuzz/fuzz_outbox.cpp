// The outbox as read back from the state file: whatever is read is written out and read again unchanged.

#include "app/core/json.h"
#include "app/service/outbox.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/wait.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::jsonFlags(argc, argv);
    fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> parsed = json::parse(fuzz::bytes(data, size));
    const auto outbox = Outbox::fromJson(parsed ? &*parsed : nullptr);
    (void)outbox->actions();
    const Json written = outbox->toJson();
    const Json again = Outbox::fromJson(&written)->toJson();
    if (again != written || json::parse(json::dump(written)) != written)
        std::abort(); // an item changed on its way through the file
    return 0;
}
