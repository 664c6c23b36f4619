// Device registration, configuration, heartbeat, away-time decisions, activity blocks and application
// summaries.
#include "test_support.h"

#include <doctest/doctest.h>
#include <regex>
#include <set>

namespace {
Json _heartbeat(const std::string& deviceId, const std::string& version = "1.0.3",
                const std::string& state = "idle") {
    return {{"device_id", deviceId}, {"version", version}, {"state", state}, {"channel", "stable"}};
}

Json _block(const std::string& startedAt, int active = 300, int idle = 200, int keyboard = 100,
            int mouse = 200, int pattern = 12) {
    return {{"started_at", startedAt},      {"active_seconds", active}, {"idle_seconds", idle},
            {"keyboard_seconds", keyboard}, {"mouse_seconds", mouse},   {"pattern_score", pattern}};
}
} // namespace

TEST_CASE("registration gives the configuration document and one device per user and device key") {
    ServerProcess server;
    Signed s = signIn(server, "key-A");
    const Json& c = s.config;
    CHECK(std::regex_match(s.deviceId, std::regex("[A-Za-z0-9-]{8,}")));
    CHECK(c["rules"]["screenshots"] ==
          Json({{"mode", "blurred"}, {"interval", 10}, {"min", 5}, {"max", 15}}));
    CHECK(c["rules"]["apps"] == Json({{"enabled", true}, {"titles", false}}));
    CHECK(c["company"] == Json({{"name", "Acme"}, {"idle_minutes", 5}}));
    CHECK(c["user"]["email"] == kDemoEmail);
    CHECK(c["user"]["name"].get<std::string>().size() > 0);
    CHECK(c["schedule"]["start"] == "09:00");
    CHECK(c["privacy"]["recorded"].size() > 0);
    CHECK(c["privacy"]["not_recorded"].size() > 0);
    REQUIRE(c["projects"].size() == 3);
    bool anyMine = false, anyOther = false;
    for (const auto& p : c["projects"]) {
        CHECK(std::regex_match(p["color"].get<std::string>(), std::regex("#[0-9A-Fa-f]{6}")));
        for (const auto& t : p["tasks"]) {
            CHECK(t["id"].is_string());
            CHECK(t["title"].is_string());
            (t["mine"] == true ? anyMine : anyOther) = true;
        }
    }
    CHECK((anyMine && anyOther));
    CHECK(c["state"]["attendance"]["clocked_in"] == false);
    CHECK(c["state"]["timer"]["running"].is_null());

    const Reply again = s.api.post(
        "/v1/tracker/register",
        {{"device_key", "key-A"}, {"name", "PC-renamed"}, {"os", "Windows 10"}, {"version", "1.0.4"}});
    CHECK(again.body["device"]["id"] == s.deviceId);
    const Reply other =
        s.api.post("/v1/tracker/register",
                   {{"device_key", "key-B"}, {"name", "Laptop"}, {"os", "Windows 11"}, {"version", "1.0.3"}});
    CHECK(other.body["device"]["id"] != s.deviceId);
    const Json devices = admin(server).get("/admin/stored").body["devices"];
    REQUIRE(devices.size() == 2);
    CHECK(devices[0]["name"] == "PC-renamed");
    CHECK(devices[0]["version"] == "1.0.4");

    // The same device key of another user is another device.
    admin(server).post("/admin/users",
                       {{"name", "Olli Other"}, {"email", "olli@acme.test"}, {"password", "pw-olli"}});
    Signed olli = signIn(server, "key-A", "olli@acme.test", "pw-olli");
    CHECK(olli.deviceId != s.deviceId);
    CHECK(olli.config["user"]["name"] == "Olli Other");

    for (const Json& body : {Json{{"name", "PC"}, {"os", "W"}, {"version", "1"}},
                             Json{{"device_key", ""}, {"name", "PC"}, {"os", "W"}, {"version", "1"}},
                             Json{{"device_key", 7}, {"name", "PC"}, {"os", "W"}, {"version", "1"}}}) {
        CAPTURE(body.dump());
        CHECK(s.api.post("/v1/tracker/register", body).status == 422);
    }
}

TEST_CASE("configuration is given only for the user's own devices") {
    ServerProcess server;
    Signed s = signIn(server);
    const Reply ok = s.api.get("/v1/tracker/config?device_id=" + s.deviceId);
    REQUIRE(ok.status == 200);
    CHECK(ok.body["state"]["attendance"].is_object());
    CHECK_FALSE(ok.body.contains("device"));
    CHECK(s.api.get("/v1/tracker/config?device_id=unknown-device").status == 404);
    CHECK(s.api.get("/v1/tracker/config").status == 422);

    admin(server).post("/admin/users", {{"name", "Olli"}, {"email", "olli@acme.test"}, {"password", "pw"}});
    Signed olli = signIn(server, "key-1", "olli@acme.test", "pw");
    const Reply foreign = olli.api.get("/v1/tracker/config?device_id=" + s.deviceId);
    CHECK(foreign.status == 404);
    CHECK(foreign.body["detail"].is_string());
}

TEST_CASE("heartbeat records the device's state and offers an announced update to other versions") {
    ServerProcess server;
    Signed s = signIn(server);
    Api adm = admin(server);
    Reply r = s.api.post("/v1/tracker/heartbeat", _heartbeat(s.deviceId, "1.0.3", "clocked_in"));
    REQUIRE(r.status == 200);
    CHECK(r.body["state"]["attendance"].is_object());
    CHECK(r.body["state"]["timer"].is_object());
    CHECK(r.body["rules"]["apps"]["enabled"] == true);
    CHECK(r.body["privacy"]["recorded"].is_array());
    CHECK(r.body["idle_minutes"] == 5);
    CHECK_FALSE(r.body.contains("update"));
    Json device = adm.get("/admin/stored").body["devices"][0];
    CHECK(device["last_state"] == "clocked_in");
    CHECK(device["last_channel"] == "stable");

    const Json offer = {{"available", true},
                        {"version", "1.0.4"},
                        {"mandatory", false},
                        {"notes", "Faster sync"},
                        {"download_url", "https://example.test/Orvalen-1.0.4.exe"},
                        {"sha256", std::string(64, 'a')}};
    REQUIRE(adm.post("/admin/update", offer).status == 200);
    CHECK(s.api.post("/v1/tracker/heartbeat", _heartbeat(s.deviceId)).body["update"] == offer);
    CHECK_FALSE(s.api.post("/v1/tracker/heartbeat", _heartbeat(s.deviceId, "1.0.4")).body.contains("update"));
    adm.post("/admin/update", Json::object());
    CHECK_FALSE(s.api.post("/v1/tracker/heartbeat", _heartbeat(s.deviceId)).body.contains("update"));

    // Going offline carries no channel and is recorded too.
    r = s.api.post("/v1/tracker/heartbeat",
                   {{"device_id", s.deviceId}, {"version", "1.0.3"}, {"state", "offline"}});
    CHECK(r.status == 200);
    device = adm.get("/admin/stored").body["devices"][0];
    CHECK(device["last_state"] == "offline");
    CHECK(device["version"] == "1.0.3");
    const Json received = adm.get("/admin/received").body;
    CHECK(received.back()["kind"] == "heartbeat");
    CHECK(received.back()["body"]["state"] == "offline");
    CHECK(received.back()["device_id"] == s.deviceId);

    CHECK(
        s.api.post("/v1/tracker/heartbeat", {{"device_id", nullptr}, {"version", "1.0.3"}, {"state", "idle"}})
            .status == 200);
    CHECK(s.api.post("/v1/tracker/heartbeat", _heartbeat("no-such-device")).status == 404);
    CHECK(s.api.post("/v1/tracker/heartbeat", _heartbeat(s.deviceId, "1.0.3", "asleep")).status == 422);
    CHECK(s.api.post("/v1/tracker/heartbeat", {{"device_id", s.deviceId}, {"state", "idle"}}).status == 422);
}

TEST_CASE("away-time decisions are validated and stored") {
    ServerProcess server;
    Signed s = signIn(server);
    const Json good = {{"device_id", s.deviceId},
                       {"started_at", "2026-01-05T09:00:00.000Z"},
                       {"ended_at", "2026-01-05T09:47:00.000Z"},
                       {"decision", "removed"},
                       {"reason", nullptr}};
    CHECK(s.api.post("/v1/tracker/idle", good).status == 200);
    Json kept = good;
    kept["decision"] = "kept";
    kept["reason"] = "Meeting";
    kept["device_id"] = nullptr;
    CHECK(s.api.post("/v1/tracker/idle", kept).status == 200);
    const Json stored = admin(server).get("/admin/stored").body["idle"];
    REQUIRE(stored.size() == 2);
    CHECK(stored[0]["decision"] == "removed");
    CHECK(stored[0]["ended_at"] == "2026-01-05T09:47:00.000Z");
    CHECK(stored[1]["reason"] == "Meeting");

    const std::vector<std::pair<const char*, Json>> bad = {{"decision", "maybe"},
                                                           {"decision", nullptr},
                                                           {"started_at", "yesterday"},
                                                           {"ended_at", "2026-01-05T08:00:00.000Z"},
                                                           {"reason", 42},
                                                           {"device_id", 7}};
    for (const auto& [key, value] : bad) {
        Json body = good;
        body[key] = value;
        CAPTURE(body.dump());
        CHECK(s.api.post("/v1/tracker/idle", body).status == 422);
    }
    Json foreign = good;
    foreign["device_id"] = "not-mine";
    CHECK(s.api.post("/v1/tracker/idle", foreign).status == 404);
}

TEST_CASE("activity blocks are validated as a whole batch and upserted by device and start") {
    ServerProcess server;
    Signed s = signIn(server);
    Api adm = admin(server);
    const Json batch = {
        {"device_id", s.deviceId},
        {"blocks",
         {_block("2026-01-05T09:00:00.000Z"), _block("2026-01-05T09:10:00.000Z", 600, 0, 0, 600, 100)}}};
    REQUIRE(s.api.post("/v1/tracker/activity", batch).status == 200);
    // The same block again, grown: replaced, not added.
    const Json grown = {{"device_id", s.deviceId},
                        {"blocks", {_block("2026-01-05T09:00:00.000000Z", 400, 200, 150, 250, 30)}}};
    REQUIRE(s.api.post("/v1/tracker/activity", grown).status == 200);
    Json blocks = adm.get("/admin/stored").body["blocks"];
    REQUIRE(blocks.size() == 2);
    CHECK(blocks[0]["active_seconds"] == 400);
    CHECK(blocks[0]["pattern_score"] == 30);
    CHECK(blocks[1]["mouse_seconds"] == 600);

    const std::vector<Json> invalid = {
        _block("2026-01-05T09:05:00.000Z"),                     // not on a 10-minute boundary
        _block("2026-01-05T09:20:00.001Z"),                     // a millisecond off
        _block("2026-01-05 09:20"),                             // not a time stamp
        _block("2026-01-05T09:20:00.000Z", 400, 201, 200, 200), // more than 600 seconds
        _block("2026-01-05T09:20:00.000Z", 300, 0, 100, 100),   // keyboard + mouse differ from active
        _block("2026-01-05T09:20:00.000Z", -1, 0, 0, -1),
        _block("2026-01-05T09:20:00.000Z", 300, 0, 100, 200, 101),
        Json{{"started_at", "2026-01-05T09:20:00.000Z"},
             {"active_seconds", 1.5},
             {"idle_seconds", 0},
             {"keyboard_seconds", 1},
             {"mouse_seconds", 0},
             {"pattern_score", 0}},
        Json{{"started_at", "2026-01-05T09:20:00.000Z"}},
        Json("block"),
    };
    for (const Json& b : invalid) {
        CAPTURE(b.dump());
        const Json body = {{"device_id", s.deviceId}, {"blocks", {_block("2026-01-05T10:00:00.000Z"), b}}};
        const Reply r = s.api.post("/v1/tracker/activity", body);
        CHECK(r.status == 422);
        CHECK(r.body["detail"][0]["loc"][2] == 1);
    }
    CHECK(adm.get("/admin/stored").body["blocks"].size() == 2); // nothing of a refused batch was kept

    Json many = {{"device_id", s.deviceId}, {"blocks", Json::array()}};
    CHECK(s.api.post("/v1/tracker/activity", many).status == 422);
    for (int i = 0; i < 301; ++i)
        many["blocks"].push_back(_block("2026-01-05T10:00:00.000Z"));
    CHECK(s.api.post("/v1/tracker/activity", many).status == 422);
    many["blocks"].erase(300);
    CHECK(s.api.post("/v1/tracker/activity", many).status == 200);
    // One entry per block, all with the request's arrival time: a repeated batch is one repeated request.
    const Json received = adm.get("/admin/received").body;
    REQUIRE(received.size() >= 300);
    std::set<std::string> arrivals;
    for (auto e = received.end() - 300; e != received.end(); ++e) {
        CHECK((*e)["kind"] == "block");
        arrivals.insert((*e)["at"].get<std::string>());
    }
    CHECK(arrivals.size() == 1);
    CHECK(s.api
              .post("/v1/tracker/activity",
                    {{"device_id", ""}, {"blocks", {_block("2026-01-05T11:00:00.000Z")}}})
              .status == 404);
}

TEST_CASE("application summaries are validated and upserted by device and start") {
    ServerProcess server;
    Signed s = signIn(server);
    Json summary = {
        {"started_at", "2026-01-05T09:00:00.000Z"},
        {"items",
         {{{"app", "Google Chrome"}, {"site", "github.com"}, {"title", nullptr}, {"seconds", 120}},
          {{"app", "Visual Studio Code"}, {"site", nullptr}, {"title", nullptr}, {"seconds", 0}}}},
        {"device_id", s.deviceId}};
    REQUIRE(s.api.post("/v1/tracker/apps", summary).status == 200);
    summary["items"][0]["seconds"] = 300;
    REQUIRE(s.api.post("/v1/tracker/apps", summary).status == 200);
    summary["started_at"] = "2026-01-05T09:10:00.000Z";
    REQUIRE(s.api.post("/v1/tracker/apps", summary).status == 200);
    const Json apps = admin(server).get("/admin/stored").body["apps"];
    REQUIRE(apps.size() == 2);
    CHECK(apps[0]["items"][0]["seconds"] == 300);
    CHECK(apps[0]["items"][1]["app"] == "Visual Studio Code");

    for (const auto& [key, value] : std::vector<std::pair<const char*, Json>>{
             {"items", "none"}, {"started_at", "2026-01-05T09:01:00.000Z"}, {"device_id", nullptr}}) {
        Json body = summary;
        body[key] = value;
        CAPTURE(body.dump());
        CHECK(s.api.post("/v1/tracker/apps", body).status == 422);
    }
    Json badItem = summary;
    badItem["items"][0]["seconds"] = -5;
    CHECK(s.api.post("/v1/tracker/apps", badItem).status == 422);
    badItem = summary;
    badItem["items"][0].erase("app");
    CHECK(s.api.post("/v1/tracker/apps", badItem).status == 422);
}
