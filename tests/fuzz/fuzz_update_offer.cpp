// An update offer: whether it can be installed, and the installer's file name from its version, which must
// stay a plain file name inside the download folder.

#include "app/core/json.h"
#include "app/update/updater.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::jsonFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> offer = json::parse(fuzz::bytes(data, size));
    if (!offer)
        return 0;
    (void)canInstall(*offer);
    const Json* version = offer->is_object() ? json::find(*offer, "version") : nullptr;
    const QString name = installerFileName(version ? *version : *offer);
    if (!name.startsWith(QLatin1String("Orvalen-Setup")) || !name.endsWith(QLatin1String(".exe")) ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.size() > 255)
        std::abort();
    return 0;
}
