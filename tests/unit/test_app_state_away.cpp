// Away-time prompts and answers, and the activity side of the tick.
#include "app/state/app_messages.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/fakes/fake_input_probe.h"
#include "tests/support/fakes/fake_lock_probe.h"

using fixture::runningRecord;
using fixture::state;
using namespace std::chrono;

namespace {

// A service whose heartbeat reflects the actions it received, as the real one does.
struct Service {
    Json st;
    int idleStatus = 200;
    int stopStatus = 200;

    void install(AppStateFixture& f) {
        const auto ok = TestReply::json(200, Json::object());
        f.route("POST", "/v1/tracker/heartbeat",
                [this](const TestRequest&) { return TestReply::json(200, fixture::heartbeatReply(st)); });
        f.route("POST", "/v1/tracker/idle", [this](const TestRequest&) {
            return idleStatus == 200 ? TestReply::json(200, Json::object())
                                     : TestReply::json(idleStatus, Json{{"detail", "No."}});
        });
        f.route("POST", "/v1/time/timer/stop", [this, ok](const TestRequest&) {
            if (stopStatus != 200)
                return TestReply::json(stopStatus, Json{{"detail", "The timer can't be stopped then."}});
            st["timer"]["running"] = nullptr;
            return ok;
        });
        f.route("POST", "/v1/time/timer/start", [this, ok](const TestRequest& r) {
            Json rec = runningRecord(r.json()["at"].get<std::string>());
            rec["note"] = r.json()["note"];
            st["timer"]["running"] = rec;
            st["attendance"]["clocked_in"] = true;
            return ok;
        });
        f.route("POST", "/v1/attendance/clock-out", [this, ok](const TestRequest&) {
            st["attendance"]["clocked_in"] = false;
            st["timer"]["running"] = nullptr;
            return ok;
        });
        f.route("POST", "/v1/attendance/clock-in", [this, ok](const TestRequest&) {
            st["attendance"]["clocked_in"] = true;
            return ok;
        });
    }
};

FakeInputProbe& probe(AppStateFixture& f) {
    auto owned = std::make_unique<FakeInputProbe>();
    FakeInputProbe& p = *owned;
    f.useInputProbe(std::move(owned));
    return p;
}

std::string iso(Instant t) {
    return timefmt::iso(t);
}

} // namespace

class TestAppStateAway : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void promptAfterAwayPeriod_data() {
        QTest::addColumn<uint>("idleMillis");
        QTest::addColumn<bool>("clockedIn");
        QTest::addColumn<bool>("prompted");
        QTest::newRow("300 s") << 300'000u << true << true;
        QTest::newRow("299.9 s") << 299'900u << true << false;
        QTest::newRow("tracking stopped while away") << 300'000u << false << false;
    }
    void promptAfterAwayPeriod() {
        QFETCH(uint, idleMillis);
        QFETCH(bool, clockedIn);
        QFETCH(bool, prompted);
        AppStateFixture f;
        f.signedIn(state(true));
        FakeInputProbe& input = probe(f);
        int shown = 0;
        QObject::connect(f.app.get(), &AppState::windowRequested, [&] { ++shown; });
        const Instant t = f.clock.now();
        input.set({idleMillis, 5, 5});
        f.tick();
        // Tracking may stop while away: the period is then dropped, not reported later.
        f.app->localClockedIn = clockedIn;
        input.set({0, 5, 5});
        f.tick(); // the same instant: exactly the measured pause
        f.app->localClockedIn = true;
        f.tick();
        QCOMPARE(f.app->idlePrompt.has_value(), prompted);
        QCOMPARE(shown, prompted ? 1 : 0);
        if (prompted) {
            QCOMPARE(f.app->idlePrompt->start, t - milliseconds{idleMillis});
            QCOMPARE(f.app->idlePrompt->end, t);
        }
    }

    void lockedSessionIsAPauseWhateverInputArrives() {
        AppStateFixture f;
        f.signedIn(state(true));
        auto ownedLock = std::make_unique<FakeLockProbe>();
        FakeLockProbe& lock = *ownedLock;
        auto ownedInput = std::make_unique<FakeInputProbe>();
        FakeInputProbe& input = *ownedInput;
        f.useInputProbe(platform::lockAwareInput(std::move(ownedInput), std::move(ownedLock), [&f] {
            return duration_cast<milliseconds>(f.clock.now().time_since_epoch()).count();
        }));
        // A mouse jiggler: fresh input and a moving pointer every second, locked or not.
        const auto tick = [&](int i) {
            f.clock.advance(1s);
            input.set({0, 5 + i % 2, 5});
            f.tick();
        };
        tick(0);
        lock.state = true;
        const Instant firstLocked = f.clock.now() + 1s;
        for (int i = 1; i <= 400; ++i)
            tick(i);
        QVERIFY(!f.app->idlePrompt);
        QCOMPARE(f.app->liveBlock()->active_seconds, 1);
        QCOMPARE(f.app->liveBlock()->idle_seconds, 400);

        // Unlocked, input counts again and the locked time is asked about like any pause.
        lock.state = false;
        tick(401);
        QVERIFY(f.app->idlePrompt);
        QCOMPARE(f.app->idlePrompt->start, firstLocked - 1500ms);
        QCOMPARE(f.app->idlePrompt->end, f.clock.now());
        QCOMPARE(f.app->liveBlock()->active_seconds, 2);
    }

    void wholeSecondsAgainstThreshold_data() {
        QTest::addColumn<qint64>("millis");
        QTest::addColumn<bool>("tracking");
        QTest::addColumn<bool>("prompted");
        QTest::newRow("299.999 s") << 299'999LL << true << false;
        QTest::newRow("300 s") << 300'000LL << true << true;
        QTest::newRow("not tracking") << 900'000LL << false << false;
    }
    void wholeSecondsAgainstThreshold() {
        QFETCH(qint64, millis);
        QFETCH(bool, tracking);
        QFETCH(bool, prompted);
        AppStateFixture f;
        f.signedIn(state(tracking));
        QSignalSpy changed(f.app.get(), &AppState::changed);
        const Instant t = f.clock.now();
        f.idleEnded(t - milliseconds{millis}, t);
        QCOMPARE(f.app->idlePrompt.has_value(), prompted);
        QCOMPARE(changed.size(), prompted ? 1 : 0);
    }

    void secondPromptReplacesFirst() {
        Service svc{state(true)};
        AppStateFixture f;
        f.signedIn(svc.st);
        svc.install(f);
        const Instant t = f.clock.now();
        f.idleEnded(t - 20min, t - 10min);
        f.idleEnded(t - 8min, t);
        // A second answer that arrives while the first still waits for the service finds no prompt and
        // does nothing: no second record, no removal.
        f.route("POST", "/v1/tracker/idle", TestReply::json(200, Json::object()).after(200ms));
        auto first = f.app->resolveIdle(true);
        waitTask(f.app->resolveIdle(false));
        waitTask(std::move(first));
        QCOMPARE(f.paths(), QList<QByteArray>{"/v1/tracker/idle"});
        const auto sent = f.requestsTo("/v1/tracker/idle");
        QCOMPARE(sent[0].json()["started_at"], Json(iso(t - 8min)));
    }

    void keep_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("recorded"); // "null" for null
        QTest::addColumn<QString>("notice");   // empty: none
        QTest::newRow("trimmed") << " Meeting "
                                 << "\"Meeting\""
                                 << "Away time kept as work: Meeting.";
        QTest::newRow("blank") << "   "
                               << "null"
                               << "";
        QTest::newRow("none") << QString() << "null"
                              << "";
    }
    void keep() {
        QFETCH(QString, reason);
        QFETCH(QString, recorded);
        QFETCH(QString, notice);
        Service svc{state(true, runningRecord())};
        AppStateFixture f;
        f.signedIn(svc.st);
        svc.install(f);
        f.app->notice = QStringLiteral("older");
        const Instant t = f.clock.now();
        f.idleEnded(t - 30min, t);
        QCoro::waitFor(
            f.app->resolveIdle(true, reason.isNull() ? std::nullopt : std::optional<QString>(reason)));
        QCOMPARE(f.paths(), QList<QByteArray>{"/v1/tracker/idle"});
        QCOMPARE(json::dump(f.server->requests()[0].json()),
                 QByteArray(R"({"device_id":"dev-1","started_at":"2024-05-06T08:30:00.000Z",)"
                            R"("ended_at":"2024-05-06T09:00:00.000Z","decision":"kept","reason":)") +
                     recorded.toUtf8() + "}");
        QCOMPARE(f.app->notice, notice.isEmpty() ? std::nullopt : std::optional<QString>(notice));
        QVERIFY(!f.app->idlePrompt);
        QVERIFY(f.app->running()); // nothing else changes
    }

    void removeCutsAwayTime_data() {
        QTest::addColumn<bool>("timer");
        QTest::addColumn<bool>("clockedIn");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QList<QByteArray>>("paths");
        QTest::addColumn<QString>("notice");
        const QByteArray hb = "/v1/tracker/heartbeat";
        QTest::newRow("timer, 47 min")
            << true << true << 47
            << QList<QByteArray>{"/v1/tracker/idle", "/v1/time/timer/stop", hb, "/v1/time/timer/start", hb}
            << "Removed 47m of away time from your timer.";
        QTest::newRow("clocked in, 95 min")
            << false << true << 95
            << QList<QByteArray>{"/v1/tracker/idle", "/v1/attendance/clock-out", hb,
                                 "/v1/attendance/clock-in", hb}
            << "Removed 1h 35m of away time from your timer.";
        QTest::newRow("neither, 60 min") << false << false << 60 << QList<QByteArray>{"/v1/tracker/idle"}
                                         << "Removed 1h of away time from your timer.";
    }
    void removeCutsAwayTime() {
        QFETCH(bool, timer);
        QFETCH(bool, clockedIn);
        QFETCH(int, minutes);
        QFETCH(QList<QByteArray>, paths);
        QFETCH(QString, notice);
        Service svc{state(clockedIn, timer ? runningRecord() : Json(nullptr))};
        AppStateFixture f;
        f.signedIn(svc.st);
        svc.install(f);
        const Instant now = f.clock.now();
        const Instant away = now - std::chrono::minutes{minutes} - 40s;
        // The user may have stopped tracking since: the prompt survives it.
        f.app->idlePrompt = IdlePrompt{away, now - 40s};
        QCoro::waitFor(f.app->resolveIdle(false));
        QCOMPARE(f.paths(), paths);
        QCOMPARE(f.requestsTo("/v1/tracker/idle")[0].json()["decision"], Json("removed"));
        QCOMPARE(f.app->notice, std::optional<QString>(notice));
        QVERIFY(!f.app->error);
        if (paths.size() > 1) {
            QCOMPARE(f.server->requests()[1].json()["at"], Json(iso(away)));
            QCOMPARE(f.server->requests()[3].json()["at"], Json(iso(now)));
        }
        if (timer) {
            const Json start = f.requestsTo("/v1/time/timer/start")[0].json();
            QCOMPARE(start["project_id"], Json("p1"));
            QCOMPARE(start["task_id"], Json("t1"));
            QCOMPARE(start["note"], Json("layout"));
            QCOMPARE(f.store->data["recent"][0]["project_id"], Json("p1"));
        }
    }

    void refusedStopRestartsNothing() {
        Service svc{state(true, runningRecord())};
        svc.stopStatus = 409;
        AppStateFixture f;
        f.signedIn(svc.st);
        svc.install(f);
        const Instant now = f.clock.now();
        f.app->idlePrompt = IdlePrompt{now - 47min, now};
        QCoro::waitFor(f.app->resolveIdle(false));
        QCOMPARE(f.paths(), (QList<QByteArray>{"/v1/tracker/idle", "/v1/time/timer/stop"}));
        QCOMPARE(f.app->error, std::optional<QString>("The timer can't be stopped then."));
        QVERIFY(!f.app->notice); // nothing was removed: no claim that it was
    }

    void recordOutcomes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("queued");
        QTest::newRow("refused for good: dropped, removal goes on") << 422 << true << 0;
        // The removal's stop and start wait behind the refused record, in order.
        QTest::newRow("500: waits in the outbox, removal queued behind it") << 500 << true << 3;
        QTest::newRow("429: waits in the outbox, removal queued behind it") << 429 << true << 3;
        QTest::newRow("401 ends the session") << 401 << false << 0;
    }
    void recordOutcomes() {
        QFETCH(int, status);
        QFETCH(bool, signedIn);
        QFETCH(int, queued);
        Service svc{state(true, runningRecord())};
        svc.idleStatus = status;
        AppStateFixture f;
        f.signedIn(svc.st);
        svc.install(f);
        const Instant now = f.clock.now();
        f.app->idlePrompt = IdlePrompt{now - 47min, now};
        QCoro::waitFor(f.app->resolveIdle(false));
        QCOMPARE(f.app->phase == Phase::signedIn, signedIn);
        QCOMPARE(f.app->pending(), queued);
        if (queued) {
            QStringList paths;
            for (const auto& item : f.outbox().items)
                paths << QString::fromStdString(item->path);
            QCOMPARE(paths, (QStringList{"/v1/tracker/idle", "/v1/time/timer/stop", "/v1/time/timer/start"}));
            QCOMPARE(f.onDisk()["outbox"].size(), std::size_t(3));
            QVERIFY(f.app->online); // the service answered
        }
        // The removal sends the queued record first; while the service still refuses it, the removal waits
        // behind it, with the service's message, instead of overtaking it.
        QCOMPARE(f.requestsTo("/v1/time/timer/start").size(), signedIn && !queued ? 1 : 0);
        if (queued)
            QCOMPARE(f.app->error, std::optional<QString>("No."));
        if (!signedIn)
            QCOMPARE(f.app->error, std::optional<QString>(messages::sessionEnded()));
    }

    void offlineAnswerQueuesBehindOlderActions() {
        Service svc{state(true, runningRecord())};
        AppStateFixture f;
        f.signedIn(svc.st);
        svc.install(f);
        f.outbox().addAction("/v1/attendance/clock-in",
                             Json{{"source", "tracker"}, {"at", "2024-05-06T08:00:00.000Z"}});
        f.down = true;
        const Instant now = f.clock.now();
        f.app->idlePrompt = IdlePrompt{now - 47min, now};
        QCoro::waitFor(f.app->resolveIdle(false));
        QStringList queued;
        for (const auto& item : f.outbox().items)
            queued << QString::fromStdString(item->path + " " + json::text(item->body, "at").value_or("-"));
        QCOMPARE(queued, (QStringList{"/v1/attendance/clock-in 2024-05-06T08:00:00.000Z",
                                      "/v1/tracker/idle -", "/v1/time/timer/stop 2024-05-06T08:13:00.000Z",
                                      "/v1/time/timer/start 2024-05-06T09:00:00.000Z"}));
        QCOMPARE(f.outbox().items[1]->body["decision"], Json("removed"));
        QCOMPARE(f.app->notice, std::optional<QString>("Removed 47m of away time from your timer."));
        QVERIFY(!f.app->online);
        QCOMPARE(f.app->running().value()["project_id"], Json("p1"));
        QCOMPARE(f.onDisk()["outbox"].size(), std::size_t{4});
    }

    void recordWaitsForOlderActionsOnline() {
        Service svc{state(true)};
        AppStateFixture f;
        f.signedIn(svc.st);
        svc.install(f);
        f.outbox().addAction("/v1/attendance/clock-in",
                             Json{{"source", "tracker"}, {"at", "2024-05-06T08:00:00.000Z"}});
        const Instant now = f.clock.now();
        f.app->idlePrompt = IdlePrompt{now - 30min, now};
        QCoro::waitFor(f.app->resolveIdle(false));
        QCOMPARE(f.paths(), (QList<QByteArray>{"/v1/attendance/clock-in", "/v1/tracker/idle",
                                               "/v1/attendance/clock-out", "/v1/tracker/heartbeat",
                                               "/v1/attendance/clock-in", "/v1/tracker/heartbeat"}));
        QCOMPARE(f.app->pending(), 0);
    }

    // --- The tick ---

    void trackingTickCountsIntoBlock() {
        AppStateFixture f;
        f.signedIn(state(true));
        FakeInputProbe& input = probe(f);
        input.push({0, 10, 10});
        input.push({0, 10, 10});
        input.push({0, 14, 10});
        input.push({9'000, 14, 10});
        for (int i = 0; i < 4; ++i) {
            f.clock.advance(1s);
            f.tick();
        }
        Block live = f.app->liveBlock().value();
        QCOMPARE(live.started_at, blockStart(f.clock.now()));
        QCOMPARE(live.active_seconds, 3);
        QCOMPARE(live.keyboard_seconds, 2);
        QCOMPARE(live.mouse_seconds, 1);
        QCOMPARE(live.idle_seconds, 1);
        // The detector's score is copied into the open block every second.
        f.patterns().gaps.assign(8, 5'000);
        f.clock.advance(1s);
        f.tick();
        QCOMPARE(f.app->liveBlock()->pattern_score, 60);
        QCOMPARE(f.app->pending(), 0);

        // Tracking stops: the block goes to the outbox and the state file, once.
        f.app->localClockedIn = false;
        f.tick();
        f.tick();
        QVERIFY(!f.app->liveBlock());
        QCOMPARE(input.reads, std::size_t{5});
        QCOMPARE(f.outbox().items.size(), std::size_t{1});
        const Json block = f.outbox().items[0]->body;
        QCOMPARE(block["active_seconds"], Json(3));
        QCOMPARE(block["idle_seconds"], Json(2));
        QCOMPARE(block["pattern_score"], Json(60));
        QTRY_COMPARE_WITH_TIMEOUT(f.onDisk()["outbox"].size(), std::size_t{1}, 5000);

        // Tracking again within the same window goes on from the queued block: the block that replaces it
        // carries every second of the window.
        f.app->localClockedIn = true;
        input.set({0, 14, 10});
        f.clock.advance(1s);
        f.tick();
        f.app->localClockedIn = false;
        f.tick();
        QCOMPARE(f.outbox().items.size(), std::size_t{1});
        QCOMPARE(f.outbox().items[0]->body["active_seconds"], Json(4));
        QCOMPARE(f.outbox().items[0]->body["idle_seconds"], Json(2));
    }

    void awayDroppedWhenTrackingStops() {
        AppStateFixture f;
        f.signedIn(state(true));
        FakeInputProbe& input = probe(f);
        input.set({400'000, 0, 0});
        f.tick();
        QVERIFY(f.idle().awayStart);
        f.app->localClockedIn = false;
        f.tick();
        QVERIFY(!f.idle().awayStart);
        f.app->localClockedIn = true;
        input.set({0, 0, 0});
        f.tick();
        QVERIFY(!f.app->idlePrompt);
    }

    void syncQueuesOpenBlock() {
        AppStateFixture f;
        f.signedIn(state(true));
        probe(f).set({0, 0, 0});
        while (f.app->tickCount < 30) {
            f.clock.advance(1s);
            f.tick();
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("/v1/tracker/activity").size(), 1, 5000);
        const Json sent = f.requestsTo("/v1/tracker/activity")[0].json();
        QCOMPARE(sent["blocks"][0]["active_seconds"], Json(30));
        QCOMPARE(f.app->liveBlock()->active_seconds, 30); // it stays open
    }

    void thresholdFromService() {
        AppStateFixture f;
        f.standardRoutes(state(true));
        f.route("POST", "/v1/tracker/heartbeat",
                TestReply::json(200, Json{{"state", state(true)}, {"idle_minutes", 1.9}}));
        Json cfg = fixture::config(state(true));
        cfg["company"]["idle_minutes"] = 2;
        f.seedSession(cfg);
        f.route("GET", f.configPath(), TestReply::json(200, cfg));
        QCoro::waitFor(f.loadConfig());
        QCOMPARE(f.idle().threshold, 120);
        QCoro::waitFor(f.heartbeat());
        QCOMPARE(f.idle().threshold, 60);
    }

    // Nothing measured in one session reaches the next: not the open block or the window it resumes, not
    // the open application window (titles included), not an away period in progress (it would span the
    // signed-out time), not the pattern detector's window, not the prompt.
    void sessionEndForgetsWhatWasMeasured() {
        AppStateFixture f;
        f.signedIn(state(true));
        FakeInputProbe& input = probe(f);
        input.set({0, 0, 0});
        f.tick();
        f.acc().flush();
        f.tick();
        f.apps().enabled = true;
        f.apps().setTitles(true);
        f.apps().sample(f.clock.now(), ForegroundInfo{"Mail", std::nullopt, QString("Pay review")});
        input.set({400'000, 0, 0});
        f.tick();
        QVERIFY(f.idle().awayStart);
        f.app->idlePrompt = IdlePrompt{f.clock.now() - 10min, f.clock.now()};

        QCoro::waitFor(f.endSession(messages::sessionEnded()));
        QVERIFY(!f.app->liveBlock());
        QVERIFY(!f.acc().lastClosed);
        QVERIFY(!f.apps().snapshot());
        QVERIFY(!f.idle().awayStart);
        QVERIFY(!f.patterns().windowStart);
        QVERIFY(!f.app->idlePrompt);
        QCOMPARE(f.app->pending(), 0);
    }

    void signOutAndShutdownSendOpenBlock() {
        for (const bool viaLogout : {true, false}) {
            AppStateFixture f;
            f.signedIn(state(true));
            probe(f).set({0, 0, 0});
            f.tick();
            if (viaLogout)
                QCoro::waitFor(f.app->logout());
            else
                QCoro::waitFor(f.app->shutdown());
            const auto sent = f.requestsTo("/v1/tracker/activity");
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent[0].json()["blocks"][0]["active_seconds"], Json(1));
            // Shutdown leaves the block open; sign-out closed it.
            QCOMPARE(f.app->liveBlock().has_value(), !viaLogout);
        }
    }
};

QTEST_GUILESS_MAIN(TestAppStateAway)
#include "test_app_state_away.moc"
