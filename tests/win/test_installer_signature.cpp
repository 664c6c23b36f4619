// The Authenticode check on copies of a program signed by signature-fixtures.sh. Wine's root store follows
// the host's certificates (it drops any root added to the prefix when a process starts), so no test root can
// be trusted here and no signature can pass; what is shown is that everything short of a trusted signature
// by the publisher is refused, including a sound signature whose chain ends at an unknown root, which Wine's
// own WinVerifyTrust accepts.
#include "platform/platform.h"

#include <doctest.h>

using platform::SignatureStatus;

namespace {

const std::string kPublisher = "Orvalen Test Publisher";

SignatureStatus check(const char* name, const std::string& publisher = kPublisher) {
    const char* dir = std::getenv("ORVALEN_SIGNED_DIR");
    REQUIRE_MESSAGE(dir, "run through signature-fixtures.sh");
    return platform::checkInstallerSignature(std::filesystem::path(dir) / name, publisher);
}

} // namespace

TEST_CASE("installers without a trusted signature by the publisher are refused") {
    CHECK(check("unsigned.exe") == SignatureStatus::Unsigned);
    // Signed by the publisher's name, under a root this system does not trust.
    CHECK(check("signed.exe") == SignatureStatus::Untrusted);
    CHECK(check("impostor.exe") == SignatureStatus::Untrusted);
    CHECK(check("other.exe") == SignatureStatus::Untrusted);
    // Changed after signing.
    CHECK(check("altered.exe") == SignatureStatus::Untrusted);
    CHECK(check("missing.exe") != SignatureStatus::Trusted);
    CHECK(check("signed.exe", "") != SignatureStatus::Trusted);
}
