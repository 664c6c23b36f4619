// The vault when the Secret Service runs but has no keyring it may open (with-keyring.sh, locked).
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "platform/platform.h"

#include <doctest/doctest.h>

TEST_CASE("a keyring that cannot be opened makes the vault unavailable, not broken") {
    auto vault = platform::makeSecretVault("/tmp/orvalen-locked-keyring");
    CHECK_THROWS_AS(vault->write("token"), platform::VaultUnavailable);
    CHECK_FALSE(vault->read().has_value());
    CHECK_NOTHROW(vault->clear());
}
