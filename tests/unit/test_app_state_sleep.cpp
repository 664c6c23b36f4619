// The computer's sleep: the away time it makes (whether or not the input counter ran through it) and what
// is saved and sent before it.
#include "tests/support/app_state_fixture.h"
#include "tests/support/fakes/fake_foreground_probe.h"
#include "tests/support/fakes/fake_input_probe.h"
#include "tests/support/fakes/fake_lock_probe.h"

using fixture::runningRecord;
using fixture::state;
using namespace std::chrono;

namespace {

FakeInputProbe& probe(AppStateFixture& f) {
    auto owned = std::make_unique<FakeInputProbe>();
    FakeInputProbe& p = *owned;
    f.useInputProbe(std::move(owned));
    return p;
}

} // namespace

class TestAppStateSleep : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Typing until a moment before the lid closes, asleep for a while, and a key pressed to wake it. On
    // Linux the X server's idle count stood still through the sleep; on Windows it counted the sleep. The
    // input that wakes the computer reads as fresh in both.
    void sleepIsAwayTime_data() {
        QTest::addColumn<qint64>("sleepSeconds");
        QTest::addColumn<bool>("countedThroughSleep"); // Windows' GetLastInputInfo
        QTest::addColumn<bool>("wokenByInput");        // the first tick after the wake already sees input
        QTest::addColumn<bool>("prompted");
        QTest::newRow("night, woken by a key") << 8 * 3600LL << false << true << true;
        QTest::newRow("night, lid opened, input later") << 8 * 3600LL << false << false << true;
        QTest::newRow("night, Windows' count") << 8 * 3600LL << true << true << true;
        QTest::newRow("lunch hour") << 3600LL << false << true << true;
        QTest::newRow("lunch hour, Windows' count") << 3600LL << true << false << true;
        QTest::newRow("short sleep under the threshold") << 120LL << false << true << false;
        QTest::newRow("short sleep, Windows' count") << 120LL << true << false << false;
    }
    void sleepIsAwayTime() {
        QFETCH(qint64, sleepSeconds);
        QFETCH(bool, countedThroughSleep);
        QFETCH(bool, wokenByInput);
        QFETCH(bool, prompted);
        AppStateFixture f;
        f.signedIn(state(true, runningRecord()));
        FakeInputProbe& input = probe(f);
        input.set({0, 5, 5});
        f.clock.advance(1s);
        f.tick();
        const Instant lastInput = f.clock.now();
        // Ten seconds without input, then the lid closes.
        for (int i = 1; i <= 10; ++i) {
            f.clock.advance(1s);
            input.set({std::uint32_t(i * 1000), 5, 5});
            f.tick();
        }
        f.sleep(seconds{sleepSeconds});
        f.clock.advance(1s);
        const std::uint32_t idleAfter =
            countedThroughSleep ? std::uint32_t((11 + sleepSeconds) * 1000) : 11'000;
        input.set({wokenByInput ? 0u : idleAfter, 5, 5});
        f.tick();
        if (!wokenByInput) {
            f.clock.advance(1s);
            input.set({0, 6, 5});
            f.tick();
        }
        QCOMPARE(f.app->idlePrompt.has_value(), prompted);
        if (prompted) {
            QCOMPARE(f.app->idlePrompt->start, lastInput);
            QCOMPARE(f.app->idlePrompt->end, f.clock.now());
        }
    }

    // A night asleep after tracking stopped is nobody's away time when tracking starts again in the
    // morning.
    void sleepWhileNotTracking() {
        AppStateFixture f;
        f.signedIn(state(true));
        FakeInputProbe& input = probe(f);
        input.set({0, 5, 5});
        f.clock.advance(1s);
        f.tick();
        f.app->localClockedIn = false;
        f.clock.advance(1s);
        f.tick();
        f.sleep(8h);
        f.app->localClockedIn = true;
        f.clock.advance(1s);
        f.tick();
        QVERIFY(!f.idle().awayStart);
        QVERIFY(!f.app->idlePrompt);
    }

    // Locked and asleep all night: the lock's clock stood still through the sleep here, while the input's
    // own count (rebuilt across the sleep on Linux, Windows' own) says the night; the larger one counts,
    // whether or not the sleep itself was seen.
    void lockedThroughTheNight_data() {
        QTest::addColumn<bool>("sleepSeen");
        QTest::newRow("sleep seen") << true;
        QTest::newRow("sleep not seen") << false;
    }
    void lockedThroughTheNight() {
        QFETCH(bool, sleepSeen);
        AppStateFixture f;
        f.signedIn(state(true));
        f.asleepKnown = sleepSeen;
        auto ownedLock = std::make_unique<FakeLockProbe>();
        FakeLockProbe& lock = *ownedLock;
        auto ownedInput = std::make_unique<FakeInputProbe>();
        FakeInputProbe& input = *ownedInput;
        std::int64_t awake = 0;
        f.useInputProbe(platform::lockAwareInput(std::move(ownedInput), std::move(ownedLock),
                                                 [&awake] { return awake; }));
        input.set({0, 5, 5});
        f.clock.advance(1s);
        f.tick();
        const Instant lastInput = f.clock.now();
        lock.state = true;
        f.clock.advance(5s);
        awake += 5000;
        input.set({5000, 5, 5});
        f.tick();
        f.sleep(8h);
        f.clock.advance(1s);
        awake += 1000;
        input.set({std::uint32_t(duration_cast<milliseconds>(8h).count() + 6000), 5, 5});
        f.tick();
        QVERIFY(f.idle().awayStart);
        QCOMPARE(*f.idle().awayStart, lastInput);
        lock.state = false;
        f.clock.advance(1s);
        input.set({0, 6, 5});
        f.tick();
        QVERIFY(f.app->idlePrompt);
        QCOMPARE(f.app->idlePrompt->start, lastInput);
    }

    // Before the sleep: the open block and summary are queued and on disk, what waits is sent, and the
    // service hears that the device goes offline; then the system may sleep.
    void savedAndSentBeforeSleep() {
        AppStateFixture f;
        f.signedIn(state(true));
        f.applyRules(
            Json{{"screenshots", {{"mode", "off"}}}, {"apps", {{"enabled", true}, {"titles", false}}}});
        auto window = std::make_unique<FakeForegroundProbe>();
        window->window = platform::ForegroundWindow{u"code.exe", u"main.cpp"};
        f.useForegroundProbe(std::move(window));
        FakeInputProbe& input = probe(f);
        input.set({0, 5, 5});
        for (int i = 0; i < 20; ++i) {
            f.clock.advance(1s);
            f.tick();
        }
        f.down = true;
        f.sleepWatch->announce(platform::PowerChange::suspending);
        f.tick();
        QTRY_COMPARE_WITH_TIMEOUT(f.sleepWatch->ready_, 1, 10000);
        const Json disk = f.outboxOnDisk();
        QStringList kinds;
        for (const Json& item : disk)
            kinds << QString::fromStdString(item.value("kind", ""));
        QVERIFY2(kinds.contains(QStringLiteral("block")), qPrintable(kinds.join(',')));
        QVERIFY2(kinds.contains(QStringLiteral("apps")), qPrintable(kinds.join(',')));
        QVERIFY(f.app->liveBlock()); // still open, counting on after the wake

        // Reachable: the queue goes out, then the going-offline heartbeat.
        f.down = false;
        f.server->clearRequests();
        f.sleepWatch->announce(platform::PowerChange::suspending);
        f.tick();
        QTRY_COMPARE_WITH_TIMEOUT(f.sleepWatch->ready_, 2, 10000);
        QCOMPARE(f.outbox().items.size(), std::size_t(0));
        const auto beats = f.requestsTo("/v1/tracker/heartbeat");
        QVERIFY(!beats.isEmpty());
        QCOMPARE(beats.back().json()["state"], Json("offline"));
        QVERIFY(!f.requestsTo("/v1/tracker/activity").isEmpty());
    }

    // Signed out there is nothing to save: the system need not wait.
    void signedOutSleepsAtOnce() {
        AppStateFixture f;
        waitTask(f.app->init());
        f.sleepWatch->announce(platform::PowerChange::suspending);
        f.tick();
        QTRY_COMPARE_WITH_TIMEOUT(f.sleepWatch->ready_, 1, 5000);
    }
};

QTEST_GUILESS_MAIN(TestAppStateSleep)
#include "test_app_state_sleep.moc"
