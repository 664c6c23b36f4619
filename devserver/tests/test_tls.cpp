// The service over TLS with a certificate made for the test; the client trusts only that certificate.
#include "test_support.h"

#include <cstdlib>
#include <doctest/doctest.h>

namespace {
void _makeCertificate(const std::filesystem::path& dir, const std::string& name) {
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        (dir / (name + ".key")).string() + "' -out '" + (dir / (name + ".crt")).string() +
        "' >/dev/null 2>&1";
    REQUIRE(std::system(cmd.c_str()) == 0);
}
} // namespace

TEST_CASE("https: sign-in and registration over TLS; an untrusted certificate is refused by the client") {
    TempDir certs;
    _makeCertificate(certs.path, "server");
    _makeCertificate(certs.path, "other");
    ServerProcess server({"--tls-cert", (certs.path / "server.crt").string(), "--tls-key",
                          (certs.path / "server.key").string()});
    CHECK(server.url.rfind("https://127.0.0.1:", 0) == 0);

    httplib::SSLClient client("127.0.0.1", server.port);
    client.set_ca_cert_path((certs.path / "server.crt").string().c_str());
    client.enable_server_certificate_verification(true);
    auto r = client.Post("/v1/auth/login", Json({{"email", kDemoEmail}, {"password", kDemoPassword}}).dump(),
                         "application/json");
    REQUIRE(r);
    CHECK(r->status == 200);
    const std::string token = Json::parse(r->body)["access_token"];
    auto reg = client.Post(
        "/v1/tracker/register", {{"Authorization", "Bearer " + token}},
        Json({{"device_key", "k"}, {"name", "PC"}, {"os", "Windows 11"}, {"version", "1.0.3"}}).dump(),
        "application/json");
    REQUIRE(reg);
    CHECK(reg->status == 200);

    // A dropped connection over TLS also ends without any reply.
    auto fault = client.Post("/admin/faults", {{"Authorization", "Bearer " + server.adminToken}},
                             Json({{"path", "/forgot"}, {"drop", true}}).dump(), "application/json");
    REQUIRE(fault);
    REQUIRE(fault->status == 200);
    CHECK_FALSE(client.Get("/forgot"));
    auto after = client.Get("/forgot");
    REQUIRE(after);
    CHECK(after->status == 200);

    httplib::SSLClient stranger("127.0.0.1", server.port);
    stranger.set_ca_cert_path((certs.path / "other.crt").string().c_str());
    stranger.enable_server_certificate_verification(true);
    auto refused = stranger.Get("/forgot");
    CHECK_FALSE(refused);
    CHECK(refused.error() == httplib::Error::SSLServerVerification);

    httplib::Client plain("127.0.0.1", server.port);
    plain.set_read_timeout(5, 0);
    CHECK_FALSE(plain.Get("/forgot")); // plain http to the https port gets no reply
}
