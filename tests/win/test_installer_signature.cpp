// The Authenticode check on copies of a program signed by signature-fixtures.sh: with the test root unknown,
// everything is refused, including a sound signature whose chain ends at an unknown root (which Wine's own
// WinVerifyTrust accepts); with it trusted (a private mount namespace, see the script), the publisher's
// signature passes by its name, its whole subject or its thumbprint, and nothing else does.
#include "platform/platform.h"

#include <doctest.h>
#include <vector>

using platform::SignatureStatus;

namespace {

const std::string kPublisher = "Orvalen Test Publisher";

SignatureStatus check(const char* name, const std::string& publisher = kPublisher,
                      const std::vector<std::string>& thumbprints = {}) {
    const char* dir = std::getenv("ORVALEN_SIGNED_DIR");
    REQUIRE_MESSAGE(dir, "run through signature-fixtures.sh");
    return platform::checkInstallerSignature(std::filesystem::path(dir) / name, publisher, thumbprints);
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

TEST_CASE("under a trusted root: the publisher by name, whole subject or thumbprint") {
    REQUIRE_MESSAGE(std::getenv("ORVALEN_TEST_ROOT_TRUSTED"), "run through signature-fixtures.sh as root");
    const char* sha256 = std::getenv("ORVALEN_PUBLISHER_SHA256");
    REQUIRE(sha256);
    CHECK(check("signed.exe") == SignatureStatus::Trusted);
    CHECK(check("other.exe") == SignatureStatus::OtherPublisher);
    // A certificate of the same name under a root nobody trusts is still refused.
    CHECK(check("impostor.exe") == SignatureStatus::Untrusted);
    CHECK(check("altered.exe") == SignatureStatus::Untrusted);
    // The whole subject, as Windows shows it: exact, not a prefix or a common name alone.
    CHECK(check("signed.exe", "CN=Orvalen Test Publisher, O=Orvalen Test Publisher, C=GB") ==
          SignatureStatus::Trusted);
    CHECK(check("signed.exe", "CN=Orvalen Test Publisher, O=Someone Else, C=GB") ==
          SignatureStatus::OtherPublisher);
    CHECK(check("signed.exe", "CN=Orvalen Test Publisher") == SignatureStatus::OtherPublisher);
    // A configured thumbprint list: the signer must be one of them.
    CHECK(check("signed.exe", kPublisher, {sha256}) == SignatureStatus::Trusted);
    CHECK(check("signed.exe", kPublisher, {std::string(64, '0')}) == SignatureStatus::OtherPublisher);
    CHECK(check("other.exe", "Someone Else", {sha256}) == SignatureStatus::OtherPublisher);
}
