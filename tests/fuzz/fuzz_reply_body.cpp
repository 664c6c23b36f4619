// An error reply as the client reads it: the first line is the Content-Type header (its character set
// picks the decoder), then the status as three digits, then the body. The message shown must never be
// empty.

#include "app/service/api.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::jsonFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype eol = input.indexOf('\n');
    if (eol < 0 || input.size() < eol + 4)
        return 0;
    const QByteArray contentType = input.left(eol);
    bool ok = false;
    const int status = input.mid(eol + 1, 3).toInt(&ok);
    if (!ok)
        return 0;
    const std::optional<Json> body = Api::decodeJson(input.mid(eol + 4), contentType);
    if (Api::detail(body, status).isEmpty() && !(body && body->is_object() && body->contains("detail")))
        std::abort();
    return 0;
}
