// The application core against the development service over real HTTP: sign-in, actions, a sync pass,
// work queued while the service cannot be reached and sent in order afterwards, a revoked session, work
// left by a start without a usable sign-in, and the data folder's permissions after a session.
#include "app/core/timefmt.h"
#include "app/service/outbox.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/dev_server.h"
#include "tests/support/fakes/fake_input_probe.h"
#include "tests/support/wait.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The program against the development service: the system's clock, and a data folder that the program
// makes itself, as the real one on a first start.
AppStateOptions program(const QString& url) {
    return {.service = url, .systemClock = true, .folder = QStringLiteral("Orvalen"), .machineKey = [] {
                return std::optional<std::string>("machine-e2e-guid");
            }};
}

std::string firstProjectWithTask(const AppState& app, std::string* taskId) {
    for (const Json& p : app.projects()) {
        const Json* tasks = json::find(p, "tasks");
        if (tasks && tasks->is_array() && !tasks->empty()) {
            *taskId = tasks->front().value("id", "");
            return p.value("id", "");
        }
    }
    return {};
}

} // namespace

class TestCoreAgainstService : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServer> service;

private Q_SLOTS:
    void init() {
        service = std::make_unique<DevServer>();
        if (!service->start())
            QFAIL(qPrintable(service->error()));
    }
    void cleanup() { service.reset(); }

    void signInWorkAndSignOut() {
        AppStateFixture p(program(service->url()));
        QVERIFY(waitTask(p.app->login(QStringLiteral("  dana@acme.test "), DevServer::kPassword)));
        QCOMPARE(p.app->phase, Phase::signedIn);
        QVERIFY(p.app->deviceId().has_value());
        QVERIFY(p.app->config.has_value());
        QVERIFY(!p.app->clockedIn());
        QVERIFY(p.store->data.value("email", "") == "dana@acme.test");

        waitTask(p.app->clockIn());
        QVERIFY2(!p.app->error, qPrintable(p.app->error.value_or(QString())));
        QVERIFY(p.app->clockedIn());

        std::string taskId;
        const std::string projectId = firstProjectWithTask(*p.app, &taskId);
        QVERIFY(!projectId.empty());
        waitTask(p.app->startTimer(QString::fromStdString(projectId), QString::fromStdString(taskId),
                                   QStringLiteral("  e2e run ")));
        QVERIFY2(!p.app->error, qPrintable(p.app->error.value_or(QString())));
        const auto running = p.app->running();
        QVERIFY(running.has_value());
        QVERIFY(running->value("project_id", "") == projectId);
        QVERIFY(running->value("note", "") == "e2e run");

        waitTask(p.app->refresh());
        QVERIFY(p.app->lastSyncAt.has_value());
        QVERIFY(p.app->online);

        waitTask(p.app->stopTimer());
        waitTask(p.app->clockOut());
        QVERIFY(!p.app->running());
        QVERIFY(!p.app->clockedIn());

        const Json actions = service->received("action");
        QCOMPARE(actions.size(), size_t(4));
        QCOMPARE(QString::fromStdString(actions[0].value("path", "")),
                 QStringLiteral("/v1/attendance/clock-in"));
        QCOMPARE(QString::fromStdString(actions[1].value("path", "")),
                 QStringLiteral("/v1/time/timer/start"));
        QCOMPARE(QString::fromStdString(actions[2].value("path", "")), QStringLiteral("/v1/time/timer/stop"));
        QCOMPARE(QString::fromStdString(actions[3].value("path", "")),
                 QStringLiteral("/v1/attendance/clock-out"));

        waitTask(p.app->logout());
        QCOMPARE(p.app->phase, Phase::signedOut);
        QVERIFY(!p.secrets->token);
        QVERIFY(p.store->data.value("device_key", "") == "machine-e2e-guid");
        QVERIFY(!p.store->data.contains("device_id"));
        QVERIFY(!service->received("heartbeat").empty());
    }

    void offlineActionIsQueuedAndSentWithItsOwnTime() {
        AppStateFixture p(program(service->url()));
        QVERIFY(waitTask(p.app->login(DevServer::kEmail, DevServer::kPassword)));

        // Qt sends a request once more when a kept-alive connection closes under it: drop both tries.
        service->admin("POST", "/admin/faults",
                       Json{{"path", "/v1/attendance/clock-in"}, {"drop", true}, {"times", 2}});
        waitTask(p.app->clockIn());
        QCOMPARE(p.app->pendingActions(), 1);
        QVERIFY(!p.app->online);
        QCOMPARE(p.app->notice.value_or(QString()),
                 QStringLiteral("You're offline. This is saved and will be sent when you're back online."));
        QVERIFY(p.app->clockedIn()); // shown at once
        const std::string queuedAt = p.outbox().items.front()->body.value("at", "");
        QVERIFY(service->received("action").empty());

        // The queued work survives a restart of the program; the start-up pass sends it.
        p.reopen();
        waitTask(p.app->init());
        QCOMPARE(p.app->phase, Phase::signedIn);
        QTRY_VERIFY_WITH_TIMEOUT(!p.app->syncing, 10000);
        QCOMPARE(p.app->pendingActions(), 0);
        QVERIFY(p.app->online);
        QVERIFY(p.app->clockedIn());
        const Json actions = service->received("action");
        QCOMPARE(actions.size(), size_t(1));
        QVERIFY(actions[0]["body"].value("at", "") == queuedAt);
        QVERIFY(p.app->attendance && json::isTrue(*p.app->attendance, "clocked_in"));
    }

    void revokedSessionEndsAtTheNextPass() {
        AppStateFixture p(program(service->url()));
        QVERIFY(waitTask(p.app->login(DevServer::kEmail, DevServer::kPassword)));
        service->admin("POST", "/admin/revoke", Json{{"email", DevServer::kEmail}});
        waitTask(p.app->refresh());
        QCOMPARE(p.app->phase, Phase::signedOut);
        QCOMPARE(p.app->error.value_or(QString()),
                 QStringLiteral("Your session ended. Please sign in again."));
        QVERIFY(!p.secrets->token);
        QVERIFY(!p.store->data.contains("config"));
    }

    // Work queued by one account and left by a start without a usable sign-in (a keyring that stays locked,
    // no secret store at all): another account that signs in next sends nothing of it; the same account
    // sends all of it, once.
    void leftWorkAfterAStartWithoutSignIn_data() {
        QTest::addColumn<bool>("noSecretStore");
        QTest::addColumn<bool>("sameAccount");
        QTest::newRow("keyring locked, another account") << false << false;
        QTest::newRow("no secret store, another account") << true << false;
        QTest::newRow("keyring locked, same account") << false << true;
        QTest::newRow("no secret store, same account") << true << true;
    }
    void leftWorkAfterAStartWithoutSignIn() {
        QFETCH(bool, noSecretStore);
        QFETCH(bool, sameAccount);
        service->admin("POST", "/admin/users",
                       Json{{"name", "Bo"}, {"email", "bo@acme.test"}, {"password", "bo-password"}});
        AppStateFixture p(program(service->url()));
        p.secrets->unavailable = noSecretStore;
        QVERIFY(waitTask(p.app->login(DevServer::kEmail, DevServer::kPassword)));
        const QString deviceA = p.app->deviceId().value_or(QString());

        // A's clock-in and an application summary wait for the service; the program then ends abruptly.
        service->admin("POST", "/admin/faults",
                       Json{{"path", "/v1/attendance/clock-in"}, {"drop", true}, {"times", 2}});
        waitTask(p.app->clockIn());
        QCOMPARE(p.app->pendingActions(), 1);
        // A window on a 10-minute boundary, as the service requires.
        const auto now =
            std::chrono::duration_cast<std::chrono::seconds>(p.appClock().now().time_since_epoch()).count();
        const std::string started = timefmt::iso(Instant(std::chrono::seconds(now - now % 600 - 1200)));
        p.outbox().putApps(Json{
            {"started_at", started},
            {"items",
             Json::array({Json{
                 {"app", "Editor"}, {"site", nullptr}, {"title", "salary review.txt"}, {"seconds", 60}}})}});
        waitTask(p.persist());
        service->admin("POST", "/admin/reset-received");

        p.reopen();
        if (!noSecretStore)
            p.secrets->lookupErrors = 1000; // locked through the whole start
        waitTask(p.app->init());
        QCOMPARE(p.app->phase, Phase::signedOut);
        p.secrets->lookupErrors = 0;

        if (sameAccount)
            QVERIFY(waitTask(p.app->login(DevServer::kEmail, DevServer::kPassword)));
        else
            QVERIFY(waitTask(p.app->login(QStringLiteral("bo@acme.test"), QStringLiteral("bo-password"))));
        waitTask(p.app->refresh());
        waitTask(p.app->refresh());
        QCOMPARE(p.app->pending(), 0);
        QVERIFY(p.app->online);

        const Json actions = service->received("action");
        const Json stored = service->admin("GET", "/admin/stored");
        // Only A ever counted applications here.
        const int summaries = int(stored["apps"].size());
        if (sameAccount) {
            QCOMPARE(p.app->deviceId().value_or(QString()), deviceA);
            QCOMPARE(actions.size(), size_t(1));
            QCOMPARE(summaries, 1);
            QVERIFY(!p.app->notice.value_or(QString()).contains(QStringLiteral("unsent")));
        } else {
            QVERIFY(p.app->deviceId().value_or(QString()) != deviceA);
            QCOMPARE(actions.size(), size_t(0));
            QCOMPARE(summaries, 0);
            QVERIFY(p.app->notice.value_or(QString()).contains(QStringLiteral("2 unsent items")));
        }
    }

    // Other local users read nothing of a session: the folder the program made is its user's alone, and
    // every file in it, whatever the process's umask.
    // Killed inside a 10-minute window and started again: what the service holds for the window at the end
    // carries the seconds it had before the kill and those counted after the start, and never went back.
    void restartInsideAWindowKeepsItsSeconds() {
        AppStateOptions options = program(service->url());
        options.systemClock = false; // ticks step through the window without waiting for it
        AppStateFixture p(options);
        QVERIFY(waitTask(p.app->login(DevServer::kEmail, DevServer::kPassword)));
        waitTask(p.app->clockIn());
        QVERIFY(p.app->clockedIn());
        const auto ticks = [&p](int seconds) {
            auto input = std::make_unique<FakeInputProbe>();
            input->set({0, 5, 5});
            p.useInputProbe(std::move(input));
            for (int i = 0; i < seconds; ++i) {
                p.clock.advance(std::chrono::seconds(1));
                p.tick();
                QTRY_VERIFY_WITH_TIMEOUT(!p.app->syncing, 10000);
            }
        };
        ticks(200); // the last pass at 180 s
        p.reopen();
        waitTask(p.app->init());
        QTRY_VERIFY_WITH_TIMEOUT(!p.app->syncing, 10000);
        ticks(100);
        waitTask(p.sync(false));

        std::vector<std::int64_t> counts;
        for (const Json& r : service->received("block"))
            if (r["body"].value("started_at", "") == "2024-05-06T09:00:00.000Z")
                counts.push_back(r["body"].value("active_seconds", std::int64_t(0)) +
                                 r["body"].value("idle_seconds", std::int64_t(0)));
        QVERIFY(!counts.empty());
        QVERIFY(std::is_sorted(counts.begin(), counts.end()));
        QCOMPARE(counts.back(), std::int64_t(280));
    }

    void dataFolderIsPrivateAfterASession() {
        AppStateFixture p(program(service->url()));
        QVERIFY(waitTask(p.app->login(DevServer::kEmail, DevServer::kPassword)));
        waitTask(p.app->clockIn());
        waitTask(p.app->refresh());
        waitTask(p.app->shutdown());
        QStringList seen;
        QDirIterator it(p.folder(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        const QFileInfo top(p.folder());
        QVERIFY2(!(top.permissions() & others), qPrintable(QString::number(int(top.permissions()), 8)));
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            seen << entry.fileName();
            QVERIFY2(!(entry.permissions() & others), qPrintable(entry.filePath()));
        }
        QVERIFY2(seen.contains(QStringLiteral("tracker.json")), qPrintable(seen.join(' ')));
        QVERIFY2(seen.contains(QStringLiteral("sent.json")), qPrintable(seen.join(' ')));
    }

    void wrongPasswordShowsTheServiceMessage() {
        AppStateFixture p(program(service->url()));
        QVERIFY(!waitTask(p.app->login(DevServer::kEmail, QStringLiteral("nope"))));
        QVERIFY(p.app->phase != Phase::signedIn);
        QCOMPARE(p.app->error.value_or(QString()), QStringLiteral("Wrong email or password."));
        QVERIFY(!p.app->busy);
    }
};

QTEST_GUILESS_MAIN(TestCoreAgainstService)
#include "test_core_against_service.moc"
