// The development service's reading of a JSON request body and the checks its routes make on it: texts,
// whole numbers and UTC time stamps; a time stamp that reads is written back as the same instant.

#include "http_util.h"
#include "tests/fuzz/fuzz_flags.h"
#include "time_util.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::jsonFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    httplib::Request req;
    req.body = fuzz::text(data, size);
    Json body;
    try {
        body = jsonBody(req);
    } catch (const HttpError& e) {
        (void)dumpJson(e.detail);
        return 0;
    }
    Validator v;
    for (const auto& [key, value] : body.items()) {
        (void)v.text(body, key.c_str(), true);
        (void)v.integer(body, key.c_str(), 0, 86400);
        if (const auto t = v.time(body, key.c_str()); t && parseIso(formatIso(*t)) != t)
            std::abort(); // written as another instant
    }
    try {
        v.check();
    } catch (const HttpError& e) {
        (void)dumpJson(e.detail);
    }
    (void)dumpJson(body);
    return 0;
}
