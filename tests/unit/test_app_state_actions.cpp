// Timer and attendance actions, recent entries and the live values the screens show.
#include "app/core/durations.h"
#include "app/state/app_messages.h"
#include "tests/support/app_state_fixture.h"

#include <limits>

using fixture::config;
using fixture::state;
using namespace std::chrono;

namespace {

std::optional<QString> opt(const char* s) {
    return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt;
}

} // namespace

class TestAppStateActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startBodyKeepsKeyOrderAndNulls() {
        AppStateFixture f;
        f.signedIn();
        waitTask(f.app->startTimer());
        const auto sent = f.requestsTo("/v1/time/timer/start");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(
            json::dump(sent[0].json()),
            QByteArray(
                R"({"project_id":null,"task_id":null,"note":null,"source":"tracker","at":"2024-05-06T09:00:00.000Z"})"));
        QCOMPARE(f.paths().last(), QByteArray("/v1/tracker/heartbeat"));
        QVERIFY(!f.app->busy);
        QVERIFY(!f.app->notice);
    }

    void labelsAndNotes_data() {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("sentNote"); // "null" for null
        QTest::newRow("project and task") << "p1"
                                          << "t1"
                                          << "layout"
                                          << "Website \u00B7 Design"
                                          << "layout";
        QTest::newRow("task of another project") << "p2"
                                                 << "t1"
                                                 << ""
                                                 << "Mobile"
                                                 << "null";
        QTest::newRow("no project") << ""
                                    << ""
                                    << ""
                                    << "No project"
                                    << "null";
        QTest::newRow("removed project") << "gone"
                                         << "t1"
                                         << "x"
                                         << "No project"
                                         << "x";
        QTest::newRow("blank note") << "p1"
                                    << ""
                                    << "   "
                                    << "Website"
                                    << "null";
        QTest::newRow("note trimmed") << "p1"
                                      << ""
                                      << "  fix bug \n"
                                      << "Website"
                                      << "fix bug";
    }
    void labelsAndNotes() {
        QFETCH(QString, project);
        QFETCH(QString, task);
        QFETCH(QString, note);
        QFETCH(QString, label);
        QFETCH(QString, sentNote);
        AppStateFixture f;
        f.signedIn();
        auto orNone = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
        waitTask(f.app->startTimer(orNone(project), orNone(task),
                                   note.isEmpty() ? std::nullopt : std::optional<QString>(note)));
        const Json body = f.requestsTo("/v1/time/timer/start").first().json();
        QCOMPARE(body["note"], sentNote == "null" ? Json(nullptr) : Json(sentNote.toStdString()));
        // The request carries the given ids even when they are not offered.
        QCOMPARE(body["task_id"], task.isEmpty() ? Json(nullptr) : Json(task.toStdString()));
        const Json stored = f.store->data["recent"][0];
        QCOMPARE(stored["label"], Json(label.toStdString()));
        QCOMPARE(stored["note"], body["note"]);
    }

    void offlineStartShowsLocalTimer() {
        AppStateFixture f;
        f.signedIn();
        f.down = true;
        waitTask(f.app->startTimer(std::nullopt, std::nullopt, QString("  ")));
        QVERIFY(!f.app->online);
        QVERIFY(!f.app->busy);
        QCOMPARE(f.app->notice, std::optional<QString>(messages::offlineSaved()));
        const Json r = f.app->running().value();
        QCOMPARE(r["project_id"], Json(nullptr));
        QCOMPARE(r["task"], Json(nullptr));
        QCOMPARE(r["color"], Json("#94A3B8"));
        QCOMPARE(r["note"], Json("  ")); // as typed
        QCOMPARE(r["started_at"], Json("2024-05-06T09:00:00.000Z"));
        QVERIFY(f.app->clockedIn());
        QCOMPARE(f.heartbeatState(), QString("tracking"));

        // Queued with the time of the action, and saved.
        f.clock.advance(minutes(5));
        const Json disk = f.onDisk();
        QCOMPARE(disk["outbox"].size(), 1u);
        QCOMPARE(disk["outbox"][0]["path"], Json("/v1/time/timer/start"));
        QCOMPARE(disk["outbox"][0]["body"]["at"], Json("2024-05-06T09:00:00.000Z"));
        QCOMPARE(disk["outbox"][0]["body"]["note"], Json(nullptr));
        QCOMPARE(f.app->runningFor(), microseconds(minutes(5)));
        QCOMPARE(fmtElapsedOf(f), QString("0:05:00"));
    }

    void offlineClockOutStopsTimer() {
        AppStateFixture f;
        f.signedIn(state(true, fixture::runningRecord()));
        QVERIFY(f.app->running());
        f.down = true;
        waitTask(f.app->clockOut());
        QVERIFY(!f.app->running());
        QVERIFY(!f.app->clockedIn());
        QVERIFY(!f.app->tracking());
        QCOMPARE(f.app->pendingActions(), 1);
    }

    void recentList() {
        AppStateFixture f;
        f.signedIn();
        f.remember(opt("p1"), opt("t1"), opt("old"), opt("Website · Design"));
        f.remember(opt("p2"), std::nullopt, std::nullopt, opt("Mobile"));
        f.remember(opt("p1"), opt("t1"), opt("new"), opt("Website · Design"));
        auto list = f.app->recent();
        QCOMPARE(list.size(), 2u);
        QCOMPARE(list[0]["note"], Json("new"));
        QCOMPARE(list[1]["project_id"], Json("p2"));

        // A sixth distinct entry pushes the oldest out.
        f.remember(std::nullopt, std::nullopt, opt("a"), opt("No project"));
        f.remember(opt("p2"), opt("x1"), std::nullopt, opt("Mobile"));
        f.remember(opt("p2"), opt("x2"), std::nullopt, opt("Mobile"));
        f.remember(opt("p2"), opt("x3"), std::nullopt, opt("Mobile"));
        list = f.app->recent();
        QCOMPARE(list.size(), 5u);
        QCOMPARE(list[0]["task_id"], Json("x3"));
        QCOMPARE(list[3]["project_id"], Json(nullptr));
        QCOMPARE(list[4]["task_id"], Json("t1")); // the oldest, p2 without task, is gone

        // Entries of a project that is no longer offered are hidden; entries without project stay.
        (*f.app->config)["projects"].erase(1);
        list = f.app->recent();
        QCOMPARE(list.size(), 2u);
        QCOMPARE(list[0]["project_id"], Json(nullptr));
        QCOMPARE(list[1]["project_id"], Json("p1"));
    }

    void toggleFallbacks() {
        AppStateFixture f;
        f.signedIn();
        // Nothing running, no recent entry: a timer without project.
        waitTask(f.app->toggleTimer());
        QCOMPARE(f.requestsTo("/v1/time/timer/start").last().json()["project_id"], Json(nullptr));

        // The newest offered entry is used; one of a removed project is skipped.
        f.store->data["recent"] =
            Json::array({{{"project_id", "gone"}, {"task_id", nullptr}, {"note", nullptr}, {"label", "Old"}},
                         {{"project_id", "p1"}, {"task_id", "t1"}, {"note", "n"}, {"label", "W"}}});
        waitTask(f.app->toggleTimer());
        const Json body = f.requestsTo("/v1/time/timer/start").last().json();
        QCOMPARE(body["project_id"], Json("p1"));
        QCOMPARE(body["note"], Json("n"));

        // While a timer runs, toggling stops it.
        f.route("POST", "/v1/tracker/heartbeat",
                TestReply::json(200, fixture::heartbeatReply(state(true, fixture::runningRecord()))));
        waitTask(f.app->refresh());
        f.server->clearRequests();
        waitTask(f.app->toggleTimer());
        QCOMPARE(f.paths().first(), QByteArray("/v1/time/timer/stop"));
    }

    void actionBehindQueuedActions() {
        AppStateFixture f;
        f.signedIn();
        f.outbox().addAction("/v1/attendance/clock-in",
                             Json{{"source", "tracker"}, {"at", "2024-05-06T08:00:00.000Z"}});
        f.outbox().addAction("/v1/time/timer/stop", Json{{"at", "2024-05-06T08:30:00.000Z"}});
        waitTask(f.app->clockOut());
        QCOMPARE(f.paths(), (QList<QByteArray>{"/v1/attendance/clock-in", "/v1/time/timer/stop",
                                               "/v1/attendance/clock-out", "/v1/tracker/heartbeat"}));
        QCOMPARE(f.app->pending(), 0);

        // When the flush stops early the new action waits behind the older ones.
        f.server->clearRequests();
        f.outbox().addAction("/v1/attendance/clock-in",
                             Json{{"source", "tracker"}, {"at", "2024-05-06T10:00:00.000Z"}});
        f.outbox().addAction("/v1/time/timer/stop", Json{{"at", "2024-05-06T10:30:00.000Z"}});
        f.route("POST", "/v1/time/timer/stop", TestReply::drop());
        waitTask(f.app->clockOut());
        // (Qt may try the dropped request a second time on a fresh connection.)
        QCOMPARE(f.paths().first(), QByteArray("/v1/attendance/clock-in"));
        QCOMPARE(f.paths().at(1), QByteArray("/v1/time/timer/stop"));
        QVERIFY(!f.paths().contains("/v1/attendance/clock-out"));
        QCOMPARE(f.app->pendingActions(), 2);
        QCOMPARE(f.outbox().items.back()->path, std::string("/v1/attendance/clock-out"));
        QCOMPARE(f.app->notice, std::optional<QString>(messages::offlineSaved()));
    }

    // An older queued action the service rejects for good is reported, and the new action still goes.
    void rejectedQueuedActionDoesNotStopTheNewOne() {
        AppStateFixture f;
        f.signedIn(state(false));
        f.outbox().addAction("/v1/time/timer/stop", Json{{"at", "2024-05-06T08:30:00.000Z"}});
        f.route("POST", "/v1/time/timer/stop", TestReply::json(422, Json{{"detail", "No timer runs."}}));
        waitTask(f.app->clockIn());
        QCOMPARE(f.paths(), (QList<QByteArray>{"/v1/time/timer/stop", "/v1/attendance/clock-in",
                                               "/v1/tracker/heartbeat"}));
        QCOMPARE(f.app->error, std::optional<QString>(messages::notApplied() + "No timer runs."));
        QCOMPARE(f.app->pending(), 0);
        QVERIFY(!f.app->notice);
    }

    // The service took the action but its heartbeat could not reach it: the effect shows at once and
    // nothing is queued, so the action is not sent a second time.
    void actionSentButHeartbeatOffline() {
        AppStateFixture f;
        f.signedIn(state(false));
        f.route("POST", "/v1/tracker/heartbeat", TestReply::drop());
        waitTask(f.app->clockIn());
        QCOMPARE(f.requestsTo("/v1/attendance/clock-in").size(), 1);
        QCOMPARE(f.app->pending(), 0);
        QVERIFY(f.app->clockedIn());
        QVERIFY(!f.app->online);
        QVERIFY(!f.app->notice);
        QVERIFY(!f.app->busy);

        f.route("POST", "/v1/tracker/heartbeat", TestReply::json(200, fixture::heartbeatReply(state(true))));
        waitTask(f.app->refresh());
        QCOMPARE(f.requestsTo("/v1/attendance/clock-in").size(), 1);
        QVERIFY(!f.app->error);
        QVERIFY(!f.app->localClockedIn);
        QVERIFY(f.app->clockedIn());
    }

    void refusedActions_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("ends");
        QTest::newRow("401 ends the session") << 401 << messages::sessionEnded() << true;
        QTest::newRow("409 is shown") << 409 << "Already clocked in" << false;
    }
    void refusedActions() {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(bool, ends);
        AppStateFixture f;
        f.signedIn();
        f.route("POST", "/v1/attendance/clock-in",
                TestReply::json(status, Json{{"detail", "Already clocked in"}}));
        waitTask(f.app->clockIn());
        QCOMPARE(f.app->error, std::optional<QString>(error));
        QCOMPARE(f.app->phase, ends ? Phase::signedOut : Phase::signedIn);
        QVERIFY(!f.app->busy);
        QVERIFY(!f.app->localClockedIn);
        QCOMPARE(f.app->pending(), 0);
    }

    void liveMinutes() {
        AppStateFixture f;
        f.signedIn(state(true, fixture::runningRecord("2024-05-06T08:30:00.000Z"), 100, 40));
        f.clock.advance(seconds(150));
        QCOMPARE(f.app->workedMinutesNow(), 102);
        QCOMPARE(f.app->taskMinutesNow(), 42);
        QCOMPARE(f.app->runningFor(), microseconds(minutes(32) + seconds(30)));

        // A clock that went back: nothing negative reaches the screens.
        f.clock.set(fixture::start() - hours(3));
        f.app->attendance = state(true, nullptr, 10)["attendance"];
        f.app->timer = state(false, fixture::runningRecord(), 0, 5)["timer"];
        QCOMPARE(f.app->workedMinutesNow(), 0);
        QCOMPARE(f.app->taskMinutesNow(), 0);
        QVERIFY(f.app->runningFor() < microseconds(0)); // a start ahead of the clock
        QCOMPARE(fmtElapsedOf(f), QString("0:00:00"));
    }

    void localClockInCounts() {
        AppStateFixture f;
        f.signedIn(state(false, nullptr, 20));
        f.down = true;
        waitTask(f.app->clockIn());
        f.clock.advance(minutes(7));
        QCOMPARE(f.app->workedMinutesNow(), 27);
        // Offline clock-out: only the service's count.
        waitTask(f.app->clockOut());
        QCOMPARE(f.app->workedMinutesNow(), 20);
    }

    void oddServiceValuesDoNotBreakTheScreens() {
        AppStateFixture f;
        Json st = state(true, fixture::runningRecord("not a time"));
        st["attendance"]["summary"]["worked_minutes"] = "12";
        st["timer"]["today_minutes"] = 2.9;
        f.signedIn(st);
        QCOMPARE(f.app->runningFor(), microseconds(0));
        QCOMPARE(fmtElapsedOf(f), QString("0:00:00"));
        QCOMPARE(f.app->workedMinutesNow(), 0);
        QCOMPARE(f.app->taskMinutesNow(), 2);
    }

    // Counts at the ends of the 64-bit range: the minutes since are added without wrapping around.
    void absurdMinuteCounts() {
        AppStateFixture f;
        Json st = state(true, fixture::runningRecord("2024-05-06T08:30:00.000Z"));
        st["attendance"]["summary"]["worked_minutes"] = std::numeric_limits<std::int64_t>::max();
        st["timer"]["today_minutes"] = std::numeric_limits<std::int64_t>::min();
        f.signedIn(st);
        f.clock.advance(minutes(5));
        QVERIFY(f.app->workedMinutesNow() > 1'000'000);
        QCOMPARE(f.app->taskMinutesNow(), 0);
        f.clock.set(fixture::start() - hours(3));
        QVERIFY(f.app->workedMinutesNow() > 1'000'000);
        QCOMPARE(f.app->taskMinutesNow(), 0);
    }

private:
    static QString fmtElapsedOf(AppStateFixture& f) { return fmtElapsed(f.app->runningFor()); }
};

QTEST_GUILESS_MAIN(TestAppStateActions)
#include "test_app_state_actions.moc"
