// Whether start-up should wait for a keyring: a bus with no Secret Service to run or start says so at
// once; a bus that would start one (here one that never answers) leaves the wait to the caller
// (with-secrets-bus.sh none|activatable).
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "platform/platform.h"

#include <cstdlib>
#include <doctest/doctest.h>
#include <string>

TEST_CASE("a keyring that can come is waited for, one that cannot is not") {
    const char* mode = std::getenv("ORVALEN_TEST_SECRETS");
    REQUIRE(mode != nullptr);
    auto vault = platform::makeSecretVault("/tmp/orvalen-expected-keyring");
    const bool expected = std::string(mode) == "activatable";
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            (void)vault->read();
            FAIL("read succeeded without a secret store");
        } catch (const platform::VaultAbsent& e) {
            CHECK_FALSE(expected);
            CHECK(std::string(e.what()).find("keyring") != std::string::npos);
        } catch (const platform::VaultUnavailable&) {
            CHECK(expected);
        }
    }
}
