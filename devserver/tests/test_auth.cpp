// Sign-in, bearer tokens, the service's error form and start-up settings.
#include "test_support.h"

#include <doctest/doctest.h>
#include <fstream>

TEST_CASE("login accepts the demo user's email in any case and gives a bearer token") {
    ServerProcess server;
    Api api(server);
    const Reply r = api.post("/v1/auth/login", {{"email", "  Demo@ACME.test "}, {"password", kDemoPassword}});
    REQUIRE(r.status == 200);
    CHECK(r.body["token_type"] == "bearer");
    const std::string token = r.body["access_token"];
    CHECK(token.size() >= 40);
    CHECK(token != login(server)); // every sign-in gets its own token

    Api signedIn(server, token);
    CHECK(signedIn
              .post("/v1/tracker/register",
                    {{"device_key", "k"}, {"name", "PC"}, {"os", "Windows 11"}, {"version", "1.0.3"}})
              .status == 200);
}

TEST_CASE("login refuses wrong pairs with 401 and malformed bodies with the 422 list form") {
    ServerProcess server;
    Api api(server);
    for (const Json& body : {Json{{"email", kDemoEmail}, {"password", "wrong"}},
                             Json{{"email", "nobody@acme.test"}, {"password", kDemoPassword}},
                             Json{{"email", kDemoEmail}, {"password", ""}}}) {
        CAPTURE(body.dump());
        const Reply r = api.post("/v1/auth/login", body);
        CHECK(r.status == 401);
        CHECK(r.body["detail"] == "Wrong email or password.");
    }
    const std::vector<std::pair<std::string, std::string>> bad = {
        {R"({"password":"x"})", "email"},
        {R"({"email":"demo@acme.test"})", "password"},
        {R"({"email":5,"password":"x"})", "email"},
        {R"({"email":"demo@acme.test","password":null})", "password"},
        {R"(not json)", ""},
        {R"(["demo@acme.test","x"])", ""},
        {R"({"email":"demo@acme.test","password":"x")", ""},
        {"", ""},
    };
    for (const auto& [text, field] : bad) {
        const std::string& body = text; // clang 14 lambdas cannot capture structured bindings
        CAPTURE(body);
        const Reply r = api.postRaw("/v1/auth/login", text);
        REQUIRE(r.status == 422);
        REQUIRE(r.body["detail"].is_array());
        const Json& first = r.body["detail"][0];
        CHECK(first["type"] == "value_error");
        CHECK(first["msg"].get<std::string>().rfind("Value error, ", 0) == 0);
        if (!field.empty())
            CHECK(first["loc"] == Json::array({"body", field}));
    }
}

TEST_CASE("every other request needs a valid bearer token") {
    ServerProcess server;
    const std::vector<std::pair<std::string, std::string>> requests = {
        {"POST", "/v1/tracker/register"},     {"GET", "/v1/tracker/config?device_id=x"},
        {"POST", "/v1/tracker/heartbeat"},    {"POST", "/v1/attendance/clock-in"},
        {"POST", "/v1/attendance/clock-out"}, {"POST", "/v1/time/timer/start"},
        {"POST", "/v1/time/timer/stop"},      {"POST", "/v1/tracker/idle"},
        {"POST", "/v1/tracker/activity"},     {"POST", "/v1/tracker/apps"},
        {"POST", "/v1/tracker/screenshots"},  {"DELETE", "/v1/screenshots/1"},
    };
    for (const std::string token : {"", "not-a-token"}) {
        Api api(server, token);
        for (const auto& [method, path] : requests) {
            const std::string request =
                std::string(method).append(" ").append(path).append(" token=").append(token);
            CAPTURE(request);
            const Reply r = method == "GET"      ? api.get(path)
                            : method == "DELETE" ? api.del(path)
                                                 : api.post(path, Json::object());
            CHECK(r.status == 401);
            CHECK(r.body["detail"].is_string());
        }
    }
}

TEST_CASE("unknown paths, wrong methods and oversized bodies answer in the service's error form") {
    ServerProcess server;
    Api api(server, login(server));
    const Reply unknown = api.get("/v1/nothing-here");
    CHECK(unknown.status == 404);
    CHECK(unknown.body["detail"].is_string());
    CHECK(api.get("/v1/auth/login").status == 404);

    const Reply big = api.postRaw("/v1/tracker/heartbeat", std::string(3 * 1024 * 1024, ' '));
    CHECK(big.status == 413);
    CHECK(big.body["detail"].is_string());
    const Reply huge = api.postRaw("/v1/tracker/heartbeat", std::string(65 * 1024 * 1024, 'x'));
    CHECK((huge.status == 413 || huge.status == 0)); // the service may close the connection after refusing
    CHECK(api.post("/v1/tracker/heartbeat", {{"device_id", nullptr}, {"version", "1.0.3"}, {"state", "idle"}})
              .status == 200);

    // A deeply nested value is refused before it is stored or written out again.
    const std::string deep = R"({"source":"tracker","at":"2026-01-05T08:00:00.000Z","x":)" +
                             std::string(200000, '[') + std::string(200000, ']') + "}";
    CHECK(api.postRaw("/v1/attendance/clock-in", deep).status == 422);
    CHECK(api.post("/v1/tracker/heartbeat", {{"device_id", nullptr}, {"version", "1.0.3"}, {"state", "idle"}})
              .status == 200);
}

TEST_CASE("the demo user follows the demo settings and a missing admin token is made and printed") {
    TempDir dir;
    {
        ServerProcess server({"--demo-email", "dana@example.test", "--demo-password", "first secret"},
                             dir.path);
        CHECK(login(server, "dana@example.test", "first secret").size() > 0);
    }
    ServerProcess server(
        {"--demo-email", "dana@example.test", "--demo-password", "second secret", "--no-admin-token"},
        dir.path);
    Api api(server);
    CHECK(api.post("/v1/auth/login", {{"email", "dana@example.test"}, {"password", "first secret"}}).status ==
          401);
    CHECK(login(server, "dana@example.test", "second secret").size() > 0);
    REQUIRE(server.secondLine.rfind("admin token ", 0) == 0);
    CHECK(server.adminToken.size() >= 32);
    CHECK(admin(server).get("/admin/received").status == 200);
    CHECK(Api(server, "wrong").get("/admin/received").status == 401);
}

TEST_CASE("passwords and tokens are stored only as hashes") {
    std::string token;
    TempDir dir;
    {
        ServerProcess server({}, dir.path);
        token = login(server);
    }
    std::ifstream in(dir.path / "devserver.sqlite3", std::ios::binary);
    std::string db((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ifstream wal(dir.path / "devserver.sqlite3-wal", std::ios::binary);
    db.append((std::istreambuf_iterator<char>(wal)), std::istreambuf_iterator<char>());
    CHECK(db.find(kDemoPassword) == std::string::npos);
    CHECK(db.find(token) == std::string::npos);
    CHECK(db.find("scrypt$") != std::string::npos);
}
