// Attendance and timer actions, back-dated times, and the state document's arithmetic for "today".
#include "test_support.h"

#include <doctest/doctest.h>

namespace {

struct Day {
    ServerProcess server{{"--timezone", "Europe/Berlin"}};
    Signed s = signIn(server);

    explicit Day(const std::string& now) {
        REQUIRE(admin(server).post("/admin/clock", {{"now", now}}).status == 200);
    }
    Reply act(const std::string& path, Json body) { return s.api.post(path, body); }
    Reply clockIn(const std::string& at) {
        return act("/v1/attendance/clock-in", {{"source", "tracker"}, {"at", at}});
    }
    Reply clockOut(const std::string& at) { return act("/v1/attendance/clock-out", {{"at", at}}); }
    Reply start(const Json& project, const Json& task, const Json& note, const std::string& at) {
        return act(
            "/v1/time/timer/start",
            {{"project_id", project}, {"task_id", task}, {"note", note}, {"source", "tracker"}, {"at", at}});
    }
    Reply stop(const std::string& at) { return act("/v1/time/timer/stop", {{"at", at}}); }
    Json state() {
        const Reply r = s.api.post(
            "/v1/tracker/heartbeat",
            {{"device_id", s.deviceId}, {"version", "1.0.3"}, {"state", "idle"}, {"channel", "stable"}});
        REQUIRE(r.status == 200);
        return r.body["state"];
    }
};

} // namespace

TEST_CASE("a working day: lateness, sessions, timer switches and back-dated actions") {
    Day d("2026-03-10T14:00:00.000Z");                            // 15:00 in Berlin (UTC+1)
    REQUIRE(d.clockIn("2026-03-10T08:12:00.000Z").status == 200); // 09:12 local: 12 minutes late
    Json st = d.state();
    CHECK(st["attendance"]["clocked_in"] == true);
    CHECK(st["attendance"]["summary"]["late_minutes"] == 12);
    CHECK(st["attendance"]["summary"]["worked_minutes"] == 348);
    CHECK(st["attendance"]["sessions"] ==
          Json::array({{{"clock_in", "2026-03-10T08:12:00.000Z"}, {"clock_out", nullptr}}}));

    const Reply twice = d.clockIn("2026-03-10T09:00:00.000Z");
    CHECK(twice.status == 409);
    CHECK(twice.body["detail"] == "You are already clocked in.");

    REQUIRE(d.start("prj-website", "tsk-website-design", "Review", "2026-03-10T09:00:00.000Z").status == 200);
    st = d.state();
    const Json running = st["timer"]["running"];
    CHECK(running["started_at"] == "2026-03-10T09:00:00.000Z");
    CHECK(running["project_id"] == "prj-website");
    CHECK(running["project"] == "Website relaunch");
    CHECK(running["color"] == "#6366F1");
    CHECK(running["task_id"] == "tsk-website-design");
    CHECK(running["task"] == "Design review");
    CHECK(running["note"] == "Review");
    CHECK(running["id"].is_string());
    CHECK(st["timer"]["today_minutes"] == 300);

    // Starting while a timer runs switches: the old one stops at the new one's start.
    REQUIRE(d.start("prj-mobile", nullptr, "  ", "2026-03-10T10:00:00.000Z").status == 200);
    st = d.state();
    CHECK(st["timer"]["running"]["project"] == "Mobile app");
    CHECK(st["timer"]["running"]["task"].is_null());
    CHECK(st["timer"]["running"]["note"].is_null());
    CHECK(st["timer"]["today_minutes"] == 300);
    REQUIRE(d.stop("2026-03-10T11:00:00.000Z").status == 200);
    CHECK(d.state()["timer"]["today_minutes"] == 120);
    CHECK(d.stop("2026-03-10T11:30:00.000Z").status == 409);

    // Clocking out also stops a running timer, at the same moment.
    REQUIRE(d.start(nullptr, nullptr, nullptr, "2026-03-10T11:30:00.000Z").status == 200);
    CHECK(d.state()["timer"]["running"]["color"] == "#94A3B8");
    REQUIRE(d.clockOut("2026-03-10T12:00:00.000Z").status == 200);
    st = d.state();
    CHECK(st["attendance"]["clocked_in"] == false);
    CHECK(st["attendance"]["summary"]["worked_minutes"] == 228);
    CHECK(st["timer"]["running"].is_null());
    CHECK(st["timer"]["today_minutes"] == 150);
    CHECK(d.clockOut("2026-03-10T12:10:00.000Z").status == 409);

    // A timer start while clocked out clocks in at the same moment.
    REQUIRE(d.start("prj-internal", "tsk-internal-support", nullptr, "2026-03-10T12:30:00.000Z").status ==
            200);
    st = d.state();
    CHECK(st["attendance"]["clocked_in"] == true);
    CHECK(st["attendance"]["sessions"].size() == 2);
    CHECK(st["attendance"]["sessions"][1]["clock_in"] == "2026-03-10T12:30:00.000Z");
    CHECK(st["attendance"]["summary"]["worked_minutes"] == 228 + 90);
    CHECK(st["attendance"]["summary"]["late_minutes"] == 12);

    // Away time removed: a stop back-dated to the away start, then a new start now.
    REQUIRE(d.stop("2026-03-10T13:15:00.000Z").status == 200);
    REQUIRE(d.start("prj-internal", "tsk-internal-support", nullptr, "2026-03-10T14:00:00.000Z").status ==
            200);
    CHECK(d.state()["timer"]["today_minutes"] == 150 + 45);

    // Back-dated times that contradict what is stored are refused.
    CHECK(d.clockOut("2026-03-10T12:00:00.000Z").status == 422); // before the clock-in
    CHECK(d.stop("2026-03-10T13:59:00.000Z").status == 422);     // before the timer's start
    const Reply early = d.start(nullptr, nullptr, nullptr, "2026-03-10T13:00:00.000Z");
    CHECK(early.status == 422);
    CHECK(firstMsg(early).find("Value error, ") == 0);
}

TEST_CASE("actions refuse missing, garbled and future times and unknown projects and tasks") {
    Day d("2026-03-10T14:00:00.000Z");
    const std::vector<Json> badTimes = {nullptr,
                                        "soon",
                                        "2026-03-10T14:00:00",
                                        "2026-03-10T25:00:00.000Z",
                                        "2026-02-30T10:00:00.000Z",
                                        1773151200,
                                        "2026-03-10T14:06:00.000Z"};
    for (const Json& at : badTimes) {
        CAPTURE(at.dump());
        const Reply r = d.act("/v1/attendance/clock-in", {{"source", "tracker"}, {"at", at}});
        CHECK(r.status == 422);
        CHECK(r.body["detail"][0]["loc"] == Json::array({"body", "at"}));
    }
    CHECK(d.clockIn("2026-03-10T14:04:00.000Z").status == 200); // a few minutes of clock skew are fine
    CHECK(d.clockOut("2026-03-10T15:04:00+01:00").status == 200);

    const std::vector<std::tuple<Json, Json, std::string>> bad = {
        {"prj-nothing", nullptr, "project_id"},
        {"prj-website", "tsk-mobile-login", "task_id"},
        {nullptr, "tsk-website-design", "task_id"},
        {"prj-website", "tsk-nothing", "task_id"},
        {5, nullptr, "project_id"},
    };
    for (const auto& [project, task, field] : bad) {
        const std::string ids = project.dump() + " " + task.dump();
        CAPTURE(ids);
        const Reply r = d.start(project, task, nullptr, "2026-03-10T14:05:00.000Z");
        CHECK(r.status == 422);
        CHECK(r.body["detail"][0]["loc"] == Json::array({"body", field}));
    }
    CHECK(d.state()["timer"]["running"].is_null());
    CHECK(d.act("/v1/attendance/clock-in", Json::array()).status == 422);
}

TEST_CASE("today is the local day: time before midnight and the lost hour of a DST change do not count") {
    // 29 March 2026 in Berlin has 23 hours; local midnight is 23:00 UTC of the day before.
    Day d("2026-03-29T10:00:00.000Z");                             // 12:00 local (UTC+2 since 01:00 UTC)
    REQUIRE(d.clockIn("2026-03-28T21:00:00.000Z").status == 200);  // 22:00 local, the day before
    REQUIRE(d.clockOut("2026-03-29T01:30:00.000Z").status == 200); // 03:30 local summer time
    Json st = d.state();
    CHECK(st["attendance"]["summary"]["worked_minutes"] == 150);
    CHECK(st["attendance"]["summary"]["late_minutes"] == 0); // no clock-in today
    CHECK(st["attendance"]["sessions"].size() == 1);

    REQUIRE(d.clockIn("2026-03-29T07:30:00.000Z").status == 200); // 09:30 local summer time
    st = d.state();
    CHECK(st["attendance"]["summary"]["late_minutes"] == 30);
    CHECK(st["attendance"]["summary"]["worked_minutes"] == 150 + 150);

    // A day later the old sessions are gone from "today" and the open session counts from midnight.
    REQUIRE(admin(d.server).post("/admin/clock", {{"now", "2026-03-30T00:00:00.000Z"}}).status ==
            200); // 02:00 local
    st = d.state();
    CHECK(st["attendance"]["clocked_in"] == true);
    CHECK(st["attendance"]["sessions"].size() == 1);
    CHECK(st["attendance"]["summary"]["worked_minutes"] == 120);
    CHECK(st["attendance"]["summary"]["late_minutes"] == 0);
}
