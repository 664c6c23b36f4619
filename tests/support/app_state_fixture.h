#pragma once
// The program's core for tests: a Store and an AppState on a data folder, an in-memory secret store and
// a clock, speaking to a service. By default the folder is temporary, the clock manual, the service a
// scriptable one of the fixture's own, and the screenshot keeper the system's; AppStateOptions changes each.
// The ticker never fires on its own (autoTick off): tests call tick() themselves.
//
//   AppStateFixture f;
//   f.seedSession(configDoc());      // a token, a device id and a cached configuration, saved
//   f.route("GET", f.configPath(), TestReply::json(200, configDoc()));
//   waitTask(f.app->init());
//   f.down = true;                   // every routed request now has its connection dropped (offline)
//
//   AppStateFixture p({.service = devServer.url(), .systemClock = true});   // against a real service

#include "app/core/store.h"
#include "app/core/vault.h"
#include "app/service/api.h"
#include "app/service/outbox.h"
#include "app/service/sent_journal.h"
#include "app/shots/shots.h"
#include "app/state/app_state.h"
#include "tests/support/fakes/fake_screen_capturer.h"
#include "tests/support/fakes/fake_secret_vault.h"
#include "tests/support/fakes/fake_sleep_watch.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_server.h"
#include "tests/support/wait.h"

#include <QDir>
#include <QFile>
#include <QFloat16> // complete, so that QCOMPARE can weigh its overloads against Json
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// Readable Json values in QCOMPARE failures.
NLOHMANN_JSON_NAMESPACE_BEGIN
inline char* toString(const ordered_json& value) {
    return qstrdup(value.dump().c_str());
}
NLOHMANN_JSON_NAMESPACE_END

namespace fixture {

using namespace std::chrono;

inline Instant start() {
    return sys_days{year{2024} / 5 / 6} + hours{9};
}

inline Json state(bool clockedIn = false, Json running = nullptr, int worked = 0, int today = 0) {
    Json sessions = Json::array();
    if (clockedIn)
        sessions.push_back(Json{{"clock_in", "2024-05-06T08:00:00.000Z"}, {"clock_out", nullptr}});
    return Json{{"attendance",
                 {{"clocked_in", clockedIn},
                  {"summary", {{"worked_minutes", worked}, {"late_minutes", 0}}},
                  {"sessions", sessions}}},
                {"timer", {{"running", running}, {"today_minutes", today}}}};
}

inline Json runningRecord(const std::string& startedAt = "2024-05-06T08:30:00.000Z") {
    return Json{{"started_at", startedAt}, {"project_id", "p1"}, {"project", "Website"}, {"color", "#FF0000"},
                {"task_id", "t1"},         {"task", "Design"},   {"note", "layout"}};
}

inline Json config(Json st = state()) {
    return Json{{"user", {{"name", "Ada Lovelace"}, {"email", "ada@example.com"}}},
                {"company", {{"name", "Acme"}, {"idle_minutes", 5}}},
                {"schedule", {{"name", "Office hours"}, {"start", "09:00"}, {"end", "17:00"}}},
                {"privacy", {{"recorded", {"Apps"}}, {"not_recorded", {"Keys"}}}},
                {"rules", {{"screenshots", {{"mode", "off"}}}, {"apps", {{"enabled", false}}}}},
                {"projects",
                 {{{"id", "p1"},
                   {"name", "Website"},
                   {"color", "#FF0000"},
                   {"tasks", {{{"id", "t1"}, {"title", "Design"}, {"mine", true}}}}},
                  {{"id", "p2"}, {"name", "Mobile"}, {"color", "#00FF00"}, {"tasks", Json::array()}}}},
                {"state", st}};
}

inline Json heartbeatReply(Json st = state()) {
    return Json{{"state", st}, {"idle_minutes", 5}};
}

} // namespace fixture

struct AppStateFixture;

// Every field has an initializer, so that a caller names only the ones it changes.
struct AppStateOptions {
    QString service{};        // the service's base URL; empty: the fixture's own scriptable server
    bool systemClock = false; // the system's clock; otherwise the fixture's manual clock, set to `start`
    Instant start = fixture::start();
    // Makes the screenshot keeper's capturer (again at each reopen()); empty: the system's screen.
    std::function<std::unique_ptr<platform::ScreenCapturer>()> capturer{};
    // The data folder: a relative one lies in the fixture's temporary folder (made by the program itself,
    // as on a first start), an absolute one is used as it is; empty: the temporary folder itself.
    QString folder{};
    Store::MachineKey machineKey = [] { return std::optional<std::string>(); };
    // Runs on each new Store before it loads (to set a save hook or keep the token in a file, say).
    std::function<void(AppStateFixture&)> beforeLoad{};
};

struct AppStateFixture {
    std::optional<QTemporaryDir> dir; // none when the data folder is an absolute path of the caller's
    std::optional<TestServer> server; // the scriptable service, when no other is named
    AppStateOptions options;
    Api api;
    ManualClock clock;
    SystemClock systemClock;
    std::shared_ptr<FakeSecrets> secrets = std::make_shared<FakeSecrets>();
    std::unique_ptr<Store> store;
    std::unique_ptr<AppState> app;
    bool down = false; // routed requests drop their connection: the service cannot be reached
    // The computer's sleep as the state sees it: the time asleep since it started (advance it with the
    // clock to make the state sleep through the interval) and the system's announcements.
    std::int64_t asleepMillis = 0;
    bool asleepKnown = true;              // false: the system cannot tell
    FakeSleepWatch* sleepWatch = nullptr; // owned by the state

    explicit AppStateFixture(AppStateOptions o = {})
        : options(std::move(o)), api(_serviceUrl()), clock(options.start) {
        if (!QDir::isAbsolutePath(options.folder))
            dir.emplace();
        reopen();
    }

    QString folder() const {
        if (!dir)
            return options.folder;
        return options.folder.isEmpty() ? dir->path() : dir->filePath(options.folder);
    }
    QString file(const QString& name) const { return QDir(folder()).filePath(name); }
    const Clock& appClock() const {
        return options.systemClock ? static_cast<const Clock&>(systemClock) : clock;
    }

    QString _serviceUrl() {
        if (!options.service.isEmpty())
            return options.service;
        server.emplace();
        return server->url();
    }
    ~AppStateFixture() { settleSaves(); }

    // Saves end on the event loop: the ones still on their way finish before the state they serve goes.
    void settleSaves() {
        while (store && store->_saving())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // A new Store and AppState on the same folder and secrets, as after a restart.
    void reopen() {
        settleSaves();
        app.reset();
        store = std::make_unique<Store>(folder(),
                                        std::make_unique<Vault>(std::make_unique<FakeSecretVault>(secrets)),
                                        options.machineKey);
        if (options.beforeLoad)
            options.beforeLoad(*this);
        waitTask(store->load());
        app = std::make_unique<AppState>(api, *store, appClock());
        app->autoTick = false;
        app->vaultPatience = std::chrono::milliseconds(300);
        auto watch = std::make_unique<FakeSleepWatch>();
        sleepWatch = watch.get();
        app->sleepWatch = std::move(watch);
        app->asleepClock = [this] {
            return asleepKnown ? std::optional<std::int64_t>(asleepMillis) : std::nullopt;
        };
        if (options.capturer)
            useCapturer(options.capturer());
    }

    // The components tests reach into (the fixture is the state's friend). acc, idle and apps are made at
    // their first use, as the state makes them.
    Outbox& outbox() const { return *app->outbox; }
    ShotKeeper& shotKeeper() const { return *app->shotKeeper; }
    SentJournal& journal() const { return *app->journal; }
    Updater& updater() const { return *app->updater; }
    platform::ForegroundProbe& foregroundProbe() const { return *app->foregroundProbe; }
    ActivityAccumulator& acc() const { return app->accumulator(); }
    IdleTracker& idle() const { return app->idleTracker(); }
    AppTracker& apps() const { return app->appTracker(); }
    PatternDetector& patterns() const { return app->patterns; }
    QTimer* ticker() const { return app->ticker.get(); } // none before start-up and after shutdown

    // The state's inner steps, called where the program would call them.
    void tick() const { app->_onTick(); }
    void start() const { app->_start(); }
    QCoro::Task<> sync(bool force) const { return app->_sync(force); }
    QCoro::Task<> persist() const { return app->_persist(); }
    QCoro::Task<> heartbeat() const { return app->_heartbeat(); }
    QCoro::Task<> loadConfig() const { return app->_loadConfig(); }
    // keepWork: as when the service ended it (its work waits for the same account); otherwise as at sign-out.
    QCoro::Task<> endSession(std::optional<QString> message, bool keepWork = false) const {
        return app->_endSession(std::move(message), keepWork);
    }
    QString heartbeatState() const { return app->_heartbeatState(); }
    void setConfig(Json document) const { app->_setConfig(std::move(document)); }
    void applyHeartbeat(const Json& reply) const { app->_applyHeartbeat(reply); }
    void applyRules(const Json& rules) const { app->_applyRules(rules); }
    void applyState(const Json& state) const { app->_applyState(state); }
    void idleEnded(Instant start, Instant end) const { app->_onIdleEnd(start, end); }
    void remember(std::optional<QString> projectId, std::optional<QString> taskId,
                  std::optional<QString> note, std::optional<QString> label) const {
        app->_remember(std::move(projectId), std::move(taskId), std::move(note), std::move(label));
    }

    // The computer sleeps for d: the clock and the time asleep move on together.
    void sleep(std::chrono::microseconds d) {
        clock.advance(d);
        asleepMillis += std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    }

    // A screenshot keeper on this capturer (and encoder), in place of the system's.
    void useCapturer(std::unique_ptr<platform::ScreenCapturer> capturer,
                     ShotKeeper::Encoder encoder = encodeInBackground) {
        app->shotKeeper = std::make_unique<ShotKeeper>(std::move(capturer), *store, std::move(encoder));
    }
    void useInputProbe(std::unique_ptr<platform::InputProbe> probe) { app->inputProbe = std::move(probe); }
    void useForegroundProbe(std::unique_ptr<platform::ForegroundProbe> probe) {
        app->foregroundProbe = std::move(probe);
    }
    void useUpdater(std::unique_ptr<Updater> updater) { app->updater = std::move(updater); }

    // Screenshots still waiting to be sent.
    int pendingShots() const {
        int n = 0;
        for (const Json& s : app->shotKeeper->records())
            n += s.value("status", "") == "pending";
        return n;
    }

    static QByteArray configPath(const QByteArray& id = "dev-1") {
        return "/v1/tracker/config?device_id=" + id;
    }

    // A signed-in computer on disk: token, device id and, when given, a cached configuration.
    void seedSession(std::optional<Json> cached = std::nullopt, const std::string& deviceId = "dev-1") {
        secrets->token = "token-1";
        store->data["device_id"] = deviceId;
        if (cached)
            store->data["config"] = *cached;
        waitTask(store->save());
    }

    void route(const QByteArray& method, const QByteArray& path, TestReply reply) {
        server->on(method, path,
                   [this, reply](const TestRequest&) { return down ? TestReply::drop() : reply; });
    }
    void route(const QByteArray& method, const QByteArray& path, TestServer::Handler handler) {
        server->on(method, path,
                   [this, handler](const TestRequest& r) { return down ? TestReply::drop() : handler(r); });
    }

    // The usual service: configuration, heartbeat, the four actions, blocks and summaries all accepted.
    void standardRoutes(Json st = fixture::state()) {
        route("GET", configPath(), TestReply::json(200, fixture::config(st)));
        route("POST", "/v1/tracker/heartbeat", TestReply::json(200, fixture::heartbeatReply(st)));
        for (const char* p : {"/v1/attendance/clock-in", "/v1/attendance/clock-out", "/v1/time/timer/start",
                              "/v1/time/timer/stop", "/v1/tracker/activity", "/v1/tracker/apps"})
            route("POST", p, TestReply::json(200, Json::object()));
    }

    // Signed in through start-up with the usual service; the first forced pass has finished.
    void signedIn(Json st = fixture::state()) {
        standardRoutes(st);
        seedSession(fixture::config(st));
        waitTask(app->init());
        QTRY_VERIFY_WITH_TIMEOUT(!app->syncing, 5000);
        server->clearRequests();
    }

    // "tracker.json" as it is on disk, with the outbox its log holds on disk as "outbox".
    Json onDisk() const {
        QFile f(store->_file());
        if (!f.open(QIODevice::ReadOnly))
            return Json();
        Json disk = json::parse(f.readAll()).value_or(Json());
        if (disk.is_object())
            disk["outbox"] = outboxOnDisk();
        return disk;
    }
    // The outbox as a start would read it from its log.
    Json outboxOnDisk() const {
        ItemLog log(store->outboxLog().file());
        log.load(false);
        Json list = Json::array();
        for (auto& entry : log.items())
            list.push_back(std::move(entry.second));
        return list;
    }

    QList<TestRequest> requestsTo(const QByteArray& path) const {
        QList<TestRequest> out;
        for (const auto& r : server->requests())
            if (r.path == path)
                out.push_back(r);
        return out;
    }
    QList<QByteArray> paths() const {
        QList<QByteArray> out;
        for (const auto& r : server->requests())
            out.push_back(r.path);
        return out;
    }
};
