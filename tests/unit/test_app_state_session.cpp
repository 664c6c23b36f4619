// Sign-in, device registration, sign-out and the end of a session.
#include "app/service/sent_journal.h"
#include "app/state/app_messages.h"
#include "platform/platform.h"
#include "tests/support/app_state_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSysInfo>

using fixture::config;
using fixture::state;

namespace {

Json registration(const std::string& deviceId = "dev-1") {
    Json doc = config(state());
    doc["device"] = {{"id", deviceId}};
    return doc;
}

void loginRoutes(AppStateFixture& f, Json reg = registration()) {
    f.route("POST", "/v1/auth/login", TestReply::json(200, Json{{"access_token", "token-new"}}));
    f.route("POST", "/v1/tracker/register", TestReply::json(200, reg));
}

} // namespace

class TestAppStateSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The registration's reply is the configuration document: a company the configuration's route serves
    // (up to eight times the limit of other replies) signs in as well.
    void largeCompanySignsIn() {
        AppStateFixture f;
        const Json reg = registration();
        f.api.setBodyLimit(qint64(json::dump(reg).size()) / 2);
        f.route("GET", AppStateFixture::configPath(), TestReply::json(200, reg));
        loginRoutes(f, reg);
        waitTask(f.app->init());
        QVERIFY(waitTask(f.app->login("ada@example.com", "pw")));
        QCOMPARE(f.app->phase, Phase::signedIn);
    }

    void signInTrimsEmailKeepsPasswordAndRegisters() {
        AppStateFixture f;
        f.store->data["device_key"] = "machine-known"; // signed in on this computer before
        loginRoutes(f);
        waitTask(f.app->init());
        const bool ok = waitTask(f.app->login("  ada@example.com \t", "  pass word "));
        QVERIFY(ok);
        QCOMPARE(f.app->phase, Phase::signedIn);
        QVERIFY(!f.app->busy);
        QVERIFY(!f.app->error);
        QVERIFY(!f.app->notice);
        QVERIFY(f.app->online);
        QVERIFY(f.ticker());

        const auto login = f.requestsTo("/v1/auth/login");
        QCOMPARE(login.size(), 1);
        QVERIFY(!login[0].hasHeader("Authorization"));
        QCOMPARE(login[0].json(), (Json{{"email", "ada@example.com"}, {"password", "  pass word "}}));
        const auto reg = f.requestsTo("/v1/tracker/register");
        QCOMPARE(reg.size(), 1);
        QCOMPARE(reg[0].header("Authorization"), QByteArray("Bearer token-new"));
        QCOMPARE(reg[0].json(), (Json{{"device_key", "machine-known"},
                                      {"name", QSysInfo::machineHostName().toStdString()},
                                      {"os", platform::osName()},
                                      {"version", "1.0.3"}}));
        // No pass is started by signing in.
        QVERIFY(f.requestsTo("/v1/tracker/heartbeat").isEmpty());

        QCOMPARE(f.secrets->token, std::optional<std::string>("token-new"));
        const Json disk = f.onDisk();
        QCOMPARE(disk["device_id"], Json("dev-1"));
        QCOMPARE(disk["email"], Json("ada@example.com"));
        QCOMPARE(disk["device_key"], Json("machine-known"));
        QCOMPARE(disk["config"]["company"]["name"], Json("Acme"));
    }

    void signInFailures_data() {
        QTest::addColumn<int>(
            "mode"); // 0 offline, 1 refused, 2 no token in reply, 3 registration without state
        QTest::addColumn<QString>("message");
        QTest::newRow("offline") << 0 << messages::cannotReach();
        QTest::newRow("wrong password") << 1 << "Incorrect email or password.";
        QTest::newRow("no access_token") << 2 << messages::badReply();
        QTest::newRow("registration without state") << 3 << messages::badReply();
    }
    void signInFailures() {
        QFETCH(int, mode);
        QFETCH(QString, message);
        AppStateFixture f;
        Json reg = registration();
        if (mode == 3)
            reg.erase("state");
        loginRoutes(f, reg);
        if (mode == 1)
            f.route("POST", "/v1/auth/login",
                    TestReply::json(401, Json{{"detail", "Incorrect email or password."}}));
        if (mode == 2)
            f.route("POST", "/v1/auth/login", TestReply::json(200, Json{{"token", "x"}}));
        f.down = mode == 0;
        waitTask(f.app->init());
        QSignalSpy spy(f.app.get(), &AppState::changed);
        QVERIFY(!waitTask(f.app->login("ada@example.com", "pw")));
        QCOMPARE(f.app->error, std::optional<QString>(message));
        QVERIFY(!f.app->busy);
        QCOMPARE(f.app->phase, Phase::signedOut);
        QVERIFY(!f.store->data.contains("device_id"));
        QVERIFY(!f.secrets->token);
        QVERIFY(spy.count() >= 2);
    }

    // A vault that refuses the token is neither offline nor a service error: the user still sees why.
    void signInWithVaultFailureShowsReason() {
        AppStateFixture f;
        loginRoutes(f);
        f.secrets->failWrites = true;
        waitTask(f.app->init());
        QVERIFY(!waitTask(f.app->login("ada@example.com", "pw")));
        QCOMPARE(f.app->error, std::optional<QString>("The secret store refused the sign-in"));
        QCOMPARE(f.app->phase, Phase::signedOut);
        QVERIFY(!f.app->busy);
    }

    void signInWithoutSecretStoreWarnsOnce() {
        AppStateFixture f;
        loginRoutes(f);
        f.secrets->unavailable = true;
        waitTask(f.app->init());
        QVERIFY(waitTask(f.app->login("ada@example.com", "pw")));
        QCOMPARE(f.app->phase, Phase::signedIn);
        QCOMPARE(f.app->notice, std::optional<QString>(messages::signInNotKept()));
        QVERIFY(!f.app->error);
    }

    // A start without a usable token (no secret store, a keyring that stays locked) leaves the last session's
    // work on disk: only its own account takes it over at sign-in; another one does not send or see it.
    void leftWorkAtSignIn_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("recentKept");
        QTest::newRow("same account") << "ADA@example.com"
                                      << "dev-1" << true << true;
        QTest::newRow("another account") << "bob@example.com"
                                         << "dev-2" << false << false;
        QTest::newRow("same email, another device") << "ada@example.com"
                                                    << "dev-9" << false << true;
    }
    void leftWorkAtSignIn() {
        QFETCH(QString, email);
        QFETCH(QString, device);
        QFETCH(bool, kept);
        QFETCH(bool, recentKept);
        AppStateFixture f;
        f.store->data["device_id"] = "dev-1";
        f.store->data["email"] = "ada@example.com";
        f.store->data["recent"] = Json::array(
            {{{"project_id", "p1"}, {"task_id", nullptr}, {"note", "salary review"}, {"label", "Website"}}});
        f.store->data["outbox"] = Json::array({{{"kind", "action"},
                                                {"path", "/v1/time/timer/stop"},
                                                {"body", {{"at", "2024-05-06T08:59:00.000Z"}}}}});
        QDir().mkpath(f.file("shots"));
        QFile image(f.file("shots/1714986000000.jpg"));
        QVERIFY(image.open(QIODevice::WriteOnly) && image.write("jpeg") == 4);
        image.close();
        f.store->data["shots"] = Json::array({{{"key", "1714986000000"},
                                               {"taken_at", "2024-05-06T09:00:00.000Z"},
                                               {"status", "pending"},
                                               {"blurred", false}}});
        waitTask(f.store->save());
        f.secrets->lookupErrors = 1000; // the keyring stays locked through the start
        f.reopen();
        loginRoutes(f, registration(device.toStdString()));
        waitTask(f.app->init());
        QCOMPARE(f.app->phase, Phase::signedOut);
        QCOMPARE(f.app->pending(), 1); // still on disk, owner undecided
        f.secrets->lookupErrors = 0;

        QVERIFY(waitTask(f.app->login(email, "pw")));
        QCOMPARE(f.app->pending(), kept ? 1 : 0);
        QCOMPARE(f.shotKeeper().records().size(), kept ? size_t(1) : size_t(0));
        QCOMPARE(QFile::exists(image.fileName()), kept);
        QCOMPARE(f.app->recent().size(), recentKept ? size_t(1) : size_t(0));
        QCOMPARE(f.app->notice, kept ? std::optional<QString>() : messages::leftWorkDiscarded(2));
        const Json disk = f.onDisk();
        QCOMPARE(disk["outbox"].size(), kept ? size_t(1) : size_t(0));
        QCOMPARE(disk["device_id"], Json(device.toStdString()));
    }

    // A sign-in the service stops taking mid-flush (expired, revoked) ends the session but keeps the work
    // still waiting, owned by its account, across a restart: the same account's next sign-in sends it once,
    // in order; another account's finds it discarded, with the count.
    void expiredSignInKeepsTheQueue_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same account") << "ada@example.com" << true;
        QTest::newRow("another account") << "bob@example.com" << false;
    }
    void expiredSignInKeepsTheQueue() {
        QFETCH(QString, email);
        QFETCH(bool, kept);
        AppStateFixture f;
        f.signedIn(state(true));
        f.store->data["email"] = "ada@example.com";
        f.outbox().addAction("/v1/time/timer/stop", Json{{"at", "2024-05-06T09:00:00.000Z"}});
        f.outbox().addAction("/v1/time/timer/start", Json{{"project_id", nullptr},
                                                          {"task_id", nullptr},
                                                          {"note", nullptr},
                                                          {"source", "tracker"},
                                                          {"at", "2024-05-06T09:01:00.000Z"}});
        f.outbox().addAction("/v1/attendance/clock-out", Json{{"at", "2024-05-06T09:02:00.000Z"}});
        for (const char* at : {"2024-05-06T08:40:00.000Z", "2024-05-06T08:50:00.000Z"})
            f.outbox().putBlock(Json{{"started_at", at}, {"active_seconds", 5}});
        waitTask(f.persist());
        f.route("POST", "/v1/time/timer/start", TestReply::json(401, Json{{"detail", "expired"}}));
        waitTask(f.app->refresh());
        QCOMPARE(f.app->phase, Phase::signedOut);
        QCOMPARE(f.app->error,
                 std::optional<QString>(messages::sessionEndedWorkKept(messages::sessionEnded(), 4)));
        QCOMPARE(f.requestsTo("/v1/time/timer/stop").size(), 1);

        f.reopen();
        waitTask(f.app->init());
        QCOMPARE(f.app->phase, Phase::signedOut);
        QCOMPARE(f.app->pending(), 4);
        f.standardRoutes();
        loginRoutes(f);
        f.server->clearRequests();
        QVERIFY(waitTask(f.app->login(email, "pw")));
        QCOMPARE(f.app->notice, kept ? std::optional<QString>() : messages::leftWorkDiscarded(4));
        waitTask(f.app->refresh());
        QCOMPARE(f.app->pending(), 0);
        QList<QByteArray> sent;
        for (const QByteArray& path : f.paths())
            if (path != "/v1/auth/login" && path != "/v1/tracker/register" && path != "/v1/tracker/heartbeat")
                sent.push_back(path);
        QCOMPARE(sent, kept ? (QList<QByteArray>{"/v1/time/timer/start", "/v1/attendance/clock-out",
                                                 "/v1/tracker/activity"})
                            : QList<QByteArray>{});
        if (kept) {
            QCOMPARE(f.requestsTo("/v1/tracker/activity")[0].json()["blocks"].size(), 2u);
            QCOMPARE(f.requestsTo("/v1/time/timer/start")[0].header("Authorization"),
                     QByteArray("Bearer token-new"));
        }
        QCOMPARE(f.onDisk()["outbox"], Json::array());
    }

    // A keyring that cannot be asked at once (locked, still starting at autostart) is asked again: the
    // session goes on instead of being treated as signed out.
    void startWaitsForAKeyringThatIsNotReady() {
        AppStateFixture f;
        f.standardRoutes();
        f.seedSession(config(state()));
        f.secrets->lookupErrors = 2;
        f.app->vaultPatience = std::chrono::milliseconds(3000);
        waitTask(f.app->init());
        QCOMPARE(f.app->phase, Phase::signedIn);
        QCOMPARE(f.api.accessToken, std::optional<QString>("token-1"));
        // The first pass, started without waiting, ends before the state it serves goes.
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->syncing, 5000);
    }

    // With no keyring running or on its way, start-up does not wait for one: the sign-in screen comes at
    // once, and the session's token is not taken from anywhere else.
    void startDoesNotWaitForAKeyringThatCannotCome() {
        AppStateFixture f;
        f.standardRoutes();
        f.seedSession(config(state()));
        f.secrets->absent = true;
        f.app->vaultPatience = std::chrono::milliseconds(3000);
        QElapsedTimer took;
        took.start();
        waitTask(f.app->init());
        QVERIFY2(took.elapsed() < 1500, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(f.app->phase, Phase::signedOut);
        QVERIFY(!f.api.accessToken);
    }

    // What the service accepts of an ended session after its end is not the next session's: it neither
    // enters the journal nor keeps the rules or update offer of the session before.
    void nothingOfAnEndedSessionReachesTheNext() {
        AppStateFixture f;
        f.signedIn();
        f.applyRules(Json{{"screenshots", {{"mode", "on"}, {"min", 5}, {"max", 5}}},
                          {"apps", {{"enabled", true}, {"titles", true}}}});
        f.app->update = Json{{"available", true}, {"version", "9.9.9"}};
        f.idle().threshold = 60;
        waitTask(f.app->logout());
        QVERIFY(!f.app->update);
        QCOMPARE(f.shotKeeper().mode, QString("off"));
        QVERIFY(!f.apps().enabled);
        QVERIFY(!f.apps().titles());
        QCOMPARE(f.idle().threshold, std::int64_t(300));

        loginRoutes(f);
        QVERIFY(waitTask(f.app->login("bob@example.com", "pw")));
        f.api.onAccepted("/v1/tracker/idle",
                         Json{{"started_at", "2024-05-06T08:00:00.000Z"},
                              {"ended_at", "2024-05-06T08:10:00.000Z"},
                              {"reason", "salary review"}},
                         QString("token-1"));
        QVERIFY(!json::dump(f.journal().entries).contains("salary review"));
    }

    void signOutKeepsEmailKeyAndRecent() {
        AppStateFixture f;
        f.signedIn(state(true));
        f.store->data["email"] = "ada@example.com";
        f.store->data["device_key"] = "machine-known";
        f.remember(QString("p1"), std::nullopt, std::nullopt, QString("Website"));
        f.outbox().addAction("/v1/attendance/clock-out", Json{{"at", "2024-05-06T09:00:00.000Z"}});
        waitTask(f.app->logout());

        QCOMPARE(f.paths(), (QList<QByteArray>{"/v1/attendance/clock-out", "/v1/tracker/heartbeat"}));
        QCOMPARE(f.server->requests().last().json()["state"], Json("offline"));
        QCOMPARE(f.app->phase, Phase::signedOut);
        QVERIFY(!f.app->error);
        QVERIFY(!f.app->config);
        QVERIFY(!f.app->attendance);
        QVERIFY(!f.api.accessToken);
        QVERIFY(!f.secrets->token);
        QVERIFY(f.ticker()); // keeps ticking, doing nothing

        const Json disk = f.onDisk();
        QCOMPARE(disk["email"], Json("ada@example.com"));
        QCOMPARE(disk["device_key"], Json("machine-known"));
        QCOMPARE(disk["recent"].size(), 1u);
        QVERIFY(!disk.contains("device_id"));
        QVERIFY(!disk.contains("config"));
        QVERIFY(!QFile::exists(f.file("projects.json"))); // the company's project list goes with it
        QCOMPARE(disk["outbox"], Json::array());
    }

    void signOutOfflineDiscardsQueue() {
        AppStateFixture f;
        f.signedIn();
        f.down = true;
        waitTask(f.app->clockIn()); // queued offline
        QCOMPARE(f.app->pending(), 1);
        f.server->clearRequests();
        waitTask(f.app->logout());
        // The offline flush still lets the going-offline heartbeat be tried.
        QCOMPARE(f.paths().first(), QByteArray("/v1/attendance/clock-in"));
        QCOMPARE(f.requestsTo("/v1/tracker/heartbeat").first().json()["state"], Json("offline"));
        QCOMPARE(f.app->phase, Phase::signedOut);
        QCOMPARE(f.app->pending(), 0);
        QVERIFY(!f.app->localClockedIn);
        QCOMPARE(f.onDisk()["outbox"], Json::array());
        QVERIFY(!f.app->error);
    }

    // Work of a session that is still waiting when the session ends stops there: nothing of it is sent
    // afterwards (least of all with the next account's token), applied or queued.
    void workStopsWhenItsSessionEnds_data() {
        QTest::addColumn<QString>("work");
        QTest::newRow("pass waiting for its heartbeat") << "pass";
        QTest::newRow("flush between two queued actions") << "flush";
        QTest::newRow("action that then times out") << "action";
        QTest::newRow("away record that then times out") << "record";
    }
    void workStopsWhenItsSessionEnds() {
        QFETCH(QString, work);
        using namespace std::chrono_literals;
        AppStateFixture f;
        f.signedIn(state());
        const Json busyState = state(true, fixture::runningRecord());
        Json reply = fixture::heartbeatReply(busyState);
        reply["update"] = {{"available", true}, {"version", "9.9.9"}};
        f.route("POST", "/v1/tracker/heartbeat", TestReply::json(200, reply).after(300ms));
        f.route("POST", "/v1/attendance/clock-in", TestReply::json(200, Json::object()).after(300ms));
        f.route("POST", "/v1/time/timer/stop", TestReply::json(200, Json::object()));

        QCoro::Task<> running;
        QByteArray waitingOn;
        if (work == "pass") {
            running = f.app->refresh();
            waitingOn = "/v1/tracker/heartbeat";
        } else if (work == "flush") {
            f.outbox().addAction("/v1/attendance/clock-in", Json{{"at", "2024-05-06T09:00:00.000Z"}});
            f.outbox().addAction("/v1/time/timer/stop", Json{{"at", "2024-05-06T09:01:00.000Z"}});
            running = f.app->refresh();
            waitingOn = "/v1/attendance/clock-in";
        } else if (work == "action") {
            f.route("POST", "/v1/attendance/clock-in", TestReply::drop().after(300ms));
            running = f.app->clockIn();
            waitingOn = "/v1/attendance/clock-in";
        } else {
            f.route("POST", "/v1/tracker/idle", TestReply::drop().after(300ms));
            f.app->idlePrompt = IdlePrompt{f.clock.now() - 10min, f.clock.now()};
            running = f.app->resolveIdle(false);
            waitingOn = "/v1/tracker/idle";
        }
        QTRY_COMPARE(f.requestsTo(waitingOn).size(), 1);

        // A 401 elsewhere ends the session, and another account signs in at once.
        waitTask(f.endSession(messages::sessionEnded()));
        loginRoutes(f, registration("dev-2"));
        QVERIFY(waitTask(f.app->login("grace@example.com", "pw")));
        const auto sessionTwo = f.server->requests().size();
        waitTask(std::move(running));
        QTest::qWait(50);

        // (Qt may try a dropped request once more on a fresh connection; that is the same request.)
        for (auto i = sessionTwo; i < f.server->requests().size(); ++i)
            QCOMPARE(f.server->requests()[i].path, waitingOn);
        QCOMPARE(f.app->phase, Phase::signedIn);
        QVERIFY(!f.app->error);
        QVERIFY(!f.app->notice);
        QVERIFY(!f.app->clockedIn());
        QVERIFY(!f.app->running());
        QVERIFY(!f.app->update);
        QVERIFY(f.app->online);
        QCOMPARE(f.app->pending(), 0);
        QCOMPARE(f.app->deviceId(), std::optional<QString>("dev-2"));
    }

    // Signing out while a pass waits for its heartbeat: the late reply sets nothing while signed out, and
    // the pass ends nothing a second time (no "session ended" message after a voluntary sign-out).
    void signOutDuringPassEndsQuietly() {
        using namespace std::chrono_literals;
        AppStateFixture f;
        f.signedIn(state());
        f.route("POST", "/v1/tracker/heartbeat", [](const TestRequest& r) {
            if (!r.hasHeader("Authorization"))
                return TestReply::json(401, Json{{"detail", "Not signed in."}});
            if (r.json()["state"] == "offline")
                return TestReply::json(200, Json::object());
            Json reply = fixture::heartbeatReply(state(true));
            reply["update"] = {{"available", true}, {"version", "9.9.9"}};
            return TestReply::json(200, reply).after(300ms);
        });
        auto pass = f.app->refresh();
        QTRY_COMPARE(f.requestsTo("/v1/tracker/heartbeat").size(), 1);
        waitTask(f.app->logout());
        waitTask(std::move(pass));

        QCOMPARE(f.app->phase, Phase::signedOut);
        QVERIFY(!f.app->error);
        QVERIFY(!f.app->attendance);
        QVERIFY(!f.app->timer);
        QVERIFY(!f.app->update);
        QVERIFY(!f.app->syncing);
    }

    // A later sign-in after an ended session starts from a clean state.
    void signInAgainAfterSessionEnd() {
        AppStateFixture f;
        f.signedIn();
        f.route("POST", "/v1/tracker/heartbeat", TestReply::json(401, Json{{"detail", "expired"}}));
        waitTask(f.app->refresh());
        QCOMPARE(f.app->phase, Phase::signedOut);
        QCOMPARE(f.app->error, std::optional<QString>(messages::sessionEnded()));
        loginRoutes(f, registration("dev-2"));
        QVERIFY(waitTask(f.app->login("ada@example.com", "pw")));
        QVERIFY(!f.app->error);
        QCOMPARE(f.app->deviceId(), std::optional<QString>("dev-2"));
    }
};

QTEST_GUILESS_MAIN(TestAppStateSession)
#include "test_app_state_session.moc"
