// The admin interface: rules, update files, faults, the list of arrivals, revoking and disabling.
#include "test_support.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <doctest/doctest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
// A connection of its own to the service, kept open across requests, spoken to byte for byte.
class RawConnection {
public:
    explicit RawConnection(const ServerProcess& server) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        REQUIRE(fd_ >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(server.port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        REQUIRE(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        timeval limit{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~RawConnection() { ::close(fd_); }

    // Sends a request and reads one whole reply; its status, or 0 when none came.
    int exchange(const std::string& request) {
        REQUIRE(::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size()));
        std::string reply;
        char buffer[4096];
        for (;;) {
            const size_t end = reply.find("\r\n\r\n");
            if (end != std::string::npos) {
                const size_t length = reply.find("Content-Length: ");
                const size_t body = length == std::string::npos ? 0 : std::atoi(reply.c_str() + length + 16);
                if (reply.size() >= end + 4 + body)
                    return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : -1;
            }
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                return 0;
            reply.append(buffer, size_t(n));
        }
    }

private:
    int fd_;
};

Json _beat(const std::string& deviceId) {
    return {{"device_id", deviceId}, {"version", "1.0.3"}, {"state", "idle"}, {"channel", "stable"}};
}
} // namespace

TEST_CASE("rules are merged, the idle threshold set, and both reach the next heartbeat") {
    ServerProcess server;
    Signed s = signIn(server);
    Api adm = admin(server);
    REQUIRE(adm.post("/admin/rules", {{"screenshots", {{"mode", "off"}}}, {"idle_minutes", 2}}).status ==
            200);
    const Json reply = s.api.post("/v1/tracker/heartbeat", _beat(s.deviceId)).body;
    CHECK(reply["rules"]["screenshots"] ==
          Json({{"mode", "off"}, {"interval", 10}, {"min", 5}, {"max", 15}}));
    CHECK(reply["rules"]["apps"]["enabled"] == true);
    CHECK(reply["idle_minutes"] == 2);
    CHECK(s.api.get("/v1/tracker/config?device_id=" + s.deviceId).body["company"]["idle_minutes"] == 2);
    CHECK(adm.post("/admin/rules", {{"idle_minutes", "two"}}).status == 422);
    CHECK(adm.postRaw("/admin/rules", "[1]").status == 422);
}

TEST_CASE("the admin interface needs its token") {
    ServerProcess server;
    for (const std::string& token : std::vector<std::string>{"", "wrong-token", login(server)}) {
        Api api(server, token);
        CAPTURE(token);
        CHECK(api.get("/admin/received").status == 401);
        CHECK(api.post("/admin/rules", {{"idle_minutes", 1}}).status == 401);
        CHECK(api.post("/admin/faults", {{"path", "/v1"}, {"status", 500}}).status == 401);
    }
}

TEST_CASE("update files are stored under safe names and served back") {
    ServerProcess server;
    Api adm = admin(server);
    const std::string bytes = std::string("MZ\x90\0\x03", 5) + "installer";
    auto put = adm.http().Put("/admin/files/Orvalen-Setup-1.0.4.exe",
                              {{"Authorization", "Bearer " + adm.token}}, bytes, "application/octet-stream");
    REQUIRE(put);
    CHECK(put->status == 200);
    auto got = Api(server).http().Get("/files/Orvalen-Setup-1.0.4.exe");
    REQUIRE(got);
    CHECK(got->status == 200);
    CHECK(got->body == bytes);
    for (const std::string name : {"..", ".hidden", "a%2F..%2Fb", "a$b"}) {
        CAPTURE(name);
        auto bad =
            adm.http().Put(("/admin/files/" + name).c_str(), {{"Authorization", "Bearer " + adm.token}},
                           bytes, "application/octet-stream");
        REQUIRE(bad);
        CHECK(bad->status >= 400);
        CHECK(bad->status < 500);
    }
    CHECK(Api(server).get("/files/missing.exe").status == 404);
    CHECK(Api(server).get("/files/..%2Fdevserver.sqlite3").status == 404);
}

TEST_CASE("faults answer with a status, hold replies back or drop the connection, then wear off") {
    ServerProcess server;
    Signed s = signIn(server);
    Api adm = admin(server);

    REQUIRE(adm.post("/admin/faults", {{"path", "/v1/tracker/heartbeat"},
                                       {"status", 503},
                                       {"detail", "Down for a bit"},
                                       {"times", 2}})
                .status == 200);
    CHECK(s.api.get("/v1/tracker/config?device_id=" + s.deviceId).status == 200); // other paths are untouched
    for (int i = 0; i < 2; ++i) {
        const Reply r = s.api.post("/v1/tracker/heartbeat", _beat(s.deviceId));
        CHECK(r.status == 503);
        CHECK(r.body["detail"] == "Down for a bit");
    }
    CHECK(s.api.post("/v1/tracker/heartbeat", _beat(s.deviceId)).status == 200);

    // The body of a faulted request is read all the same: the next request on the kept-alive connection is
    // read as itself, not from the rest of that body (a large one, as a screenshot's, outgrows what the
    // service reads ahead with the headers).
    adm.post("/admin/faults", {{"path", "/v1/tracker/heartbeat"}, {"status", 500}});
    const auto request = [&](const std::string& body) {
        return "POST /v1/tracker/heartbeat HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
               s.api.token +
               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    };
    Json large = _beat(s.deviceId);
    large["padding"] = std::string(200000, 'x');
    RawConnection connection(server);
    CHECK(connection.exchange(request(large.dump())) == 500);
    CHECK(connection.exchange(request(_beat(s.deviceId).dump())) == 200);

    // A prefix matches every path under it.
    adm.post("/admin/faults", {{"path", "/v1/"}, {"status", 500}});
    CHECK(s.api.post("/v1/tracker/activity", Json::object()).status == 500);

    adm.post("/admin/faults", {{"path", "/v1/tracker/heartbeat"}, {"delay_ms", 400}});
    const auto before = std::chrono::steady_clock::now();
    CHECK(s.api.post("/v1/tracker/heartbeat", _beat(s.deviceId)).status == 200);
    CHECK(std::chrono::steady_clock::now() - before >= std::chrono::milliseconds(400));

    adm.post("/admin/faults", {{"path", "/v1/tracker/heartbeat"}, {"drop", true}});
    const Reply dropped = s.api.post("/v1/tracker/heartbeat", _beat(s.deviceId));
    CHECK(dropped.status == 0); // no reply at all, not even a status line
    CHECK(dropped.error != httplib::Error::Success);
    CHECK(s.api.post("/v1/tracker/heartbeat", _beat(s.deviceId)).status == 200);

    adm.post("/admin/faults", {{"path", "/v1/tracker/heartbeat"}, {"status", 503}, {"times", 100}});
    REQUIRE(adm.del("/admin/faults").status == 200);
    CHECK(s.api.post("/v1/tracker/heartbeat", _beat(s.deviceId)).status == 200);

    CHECK(adm.post("/admin/faults", {{"path", "v1"}, {"status", 500}}).status == 422);
    CHECK(adm.post("/admin/faults", {{"path", "/v1"}, {"status", 1000}}).status == 422);
    CHECK(adm.post("/admin/faults", {{"path", "/v1"}, {"times", 0}}).status == 422);
}

TEST_CASE("the arrivals list keeps order, kinds and device ids, and can be reset") {
    ServerProcess server;
    Signed s = signIn(server);
    Api adm = admin(server);
    REQUIRE(adm.post("/admin/reset-received", Json::object()).status == 200);
    s.api.post("/v1/attendance/clock-in", {{"source", "tracker"}, {"at", "2026-01-05T08:00:00.000Z"}});
    s.api.post("/v1/tracker/idle", {{"device_id", s.deviceId},
                                    {"started_at", "2026-01-05T08:10:00.000Z"},
                                    {"ended_at", "2026-01-05T08:20:00.000Z"},
                                    {"decision", "kept"},
                                    {"reason", nullptr}});
    s.api.post("/v1/tracker/activity", {{"device_id", s.deviceId},
                                        {"blocks",
                                         {{{"started_at", "2026-01-05T08:00:00.000Z"},
                                           {"active_seconds", 1},
                                           {"idle_seconds", 0},
                                           {"keyboard_seconds", 1},
                                           {"mouse_seconds", 0},
                                           {"pattern_score", 0}}}}});
    s.api.post(
        "/v1/tracker/apps",
        {{"started_at", "2026-01-05T08:00:00.000Z"}, {"items", Json::array()}, {"device_id", s.deviceId}});
    s.api.post("/v1/tracker/heartbeat", _beat(s.deviceId));
    s.api.post("/v1/attendance/clock-in",
               {{"source", "tracker"}, {"at", "2026-01-05T08:30:00.000Z"}}); // refused: not listed

    const Json list = adm.get("/admin/received").body;
    REQUIRE(list.size() == 5);
    const std::vector<std::string> kinds = {"action", "idle", "block", "apps", "heartbeat"};
    for (size_t i = 0; i < kinds.size(); ++i) {
        CAPTURE(i);
        CHECK(list[i]["kind"] == kinds[i]);
        CHECK(list[i]["at"].is_string());
    }
    CHECK(list[0]["path"] == "/v1/attendance/clock-in");
    CHECK(list[0]["body"]["at"] == "2026-01-05T08:00:00.000Z");
    CHECK(list[0]["device_id"].is_null());
    CHECK(list[2]["body"]["started_at"] == "2026-01-05T08:00:00.000Z");
    CHECK(list[3]["device_id"] == s.deviceId);

    // A cursor: only what arrived after the given entry, each once.
    const std::int64_t third = list[2]["seq"].get<std::int64_t>();
    CHECK(list[3]["seq"].get<std::int64_t>() > third);
    const Json rest = adm.get("/admin/received?after=" + std::to_string(third)).body;
    REQUIRE(rest.size() == 2);
    CHECK(rest[0] == list[3]);
    CHECK(rest[1] == list[4]);
    CHECK(
        adm.get("/admin/received?after=" + std::to_string(list[4]["seq"].get<std::int64_t>())).body.empty());
    for (const char* bad : {"-1", "x", "", "1x", "99999999999999999999"})
        CHECK(adm.get(std::string("/admin/received?after=") + bad).status == 400);

    adm.post("/admin/reset-received", Json::object());
    CHECK(adm.get("/admin/received").body.empty());
}

TEST_CASE("a user's state document, found by email in any case; an unknown email is 404") {
    ServerProcess server;
    Signed s = signIn(server);
    Api adm = admin(server);
    REQUIRE(adm.post("/admin/clock", {{"now", "2026-01-05T10:00:00.000Z"}}).status == 200);
    REQUIRE(s.api
                .post("/v1/time/timer/start", {{"project_id", "prj-website"},
                                               {"task_id", nullptr},
                                               {"note", "Review"},
                                               {"at", "2026-01-05T09:00:00.000Z"}})
                .status == 200);
    const Reply state = adm.get("/admin/state?email=Demo%40Acme.test");
    REQUIRE(state.status == 200);
    CHECK(state.body["attendance"]["clocked_in"] == true);
    CHECK(state.body["timer"]["running"]["project_id"] == "prj-website");
    CHECK(state.body["timer"]["running"]["note"] == "Review");
    CHECK(state.body["timer"]["running"]["started_at"] == "2026-01-05T09:00:00.000Z");
    CHECK(adm.get("/admin/state?email=nobody%40acme.test").status == 404);
    CHECK(Api(server, login(server)).get("/admin/state?email=demo%40acme.test").status == 401);
}

TEST_CASE("revoking ends every token of a user; a disabled device is refused with 403") {
    ServerProcess server;
    Signed s = signIn(server);
    const std::string second = login(server);
    Api adm = admin(server);

    REQUIRE(adm.post("/admin/devices/" + s.deviceId + "/disable", Json::object()).status == 200);
    for (const Reply& r :
         {s.api.get("/v1/tracker/config?device_id=" + s.deviceId),
          s.api.post("/v1/tracker/heartbeat", _beat(s.deviceId)),
          s.api.post("/v1/tracker/register",
                     {{"device_key", "key-1"}, {"name", "PC"}, {"os", "W"}, {"version", "1.0.3"}})}) {
        CHECK(r.status == 403);
        CHECK(r.body["detail"].is_string());
    }
    CHECK(adm.post("/admin/devices/no-such-device/disable", Json::object()).status == 404);
    REQUIRE(adm.post("/admin/devices/" + s.deviceId + "/enable", Json::object()).status == 200);
    CHECK(s.api.post("/v1/tracker/heartbeat", _beat(s.deviceId)).status == 200);

    REQUIRE(adm.post("/admin/revoke", {{"email", "DEMO@acme.test"}}).status == 200);
    CHECK(s.api.post("/v1/tracker/heartbeat", _beat(s.deviceId)).status == 401);
    CHECK(Api(server, second).get("/v1/tracker/config?device_id=" + s.deviceId).status == 401);
    CHECK(adm.post("/admin/revoke", {{"email", "nobody@acme.test"}}).status == 404);
    CHECK(login(server).size() > 0); // signing in again works
}
