// Idle detection, keyboard/mouse split and the 10-minute activity blocks.
#include "app/sensing/activity.h"

#include <QTest>
#include <array>
#include <vector>

using namespace std::chrono;

// idle, awake, asleep, expected
using SleepReadings = std::vector<std::array<std::int64_t, 4>>;

namespace {

// 6 May 2024, 09:20:00 UTC plus the given offset.
Instant at(microseconds offset = {}) {
    return Instant{sys_days{2024y / 5 / 6} + 9h + 20min} + offset;
}

InputSample sample(std::uint32_t idleMillis, std::int32_t x = 0, std::int32_t y = 0) {
    return {idleMillis, x, y};
}

struct Ended {
    Instant start;
    Instant end;
};

} // namespace

class TestActivity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The X server's idle count stands still while the computer sleeps; the time asleep since the last
    // input is added back until new input comes. Readings: the raw count, the awake clock, the time asleep.
    void idleAcrossSleep_data() {
        QTest::addColumn<std::vector<std::array<std::int64_t, 4>>>(
            "readings"); // idle, awake, asleep, expected
        using R = SleepReadings;
        QTest::newRow("awake: unchanged") << R{{0, 1000, 0, 0}, {1000, 2000, 0, 1000}, {2000, 3000, 0, 2000}};
        QTest::newRow("a night without input since") << R{{5000, 1000, 0, 5000},
                                                          {6000, 2000, 28'800'000, 28'806'000},
                                                          {7000, 3000, 28'800'000, 28'807'000}};
        QTest::newRow("woken by a key: nothing added")
            << R{{5000, 1000, 0, 5000}, {300, 2000, 28'800'000, 300}, {1300, 3000, 28'800'000, 1300}};
        QTest::newRow("input after the wake ends the added time")
            << R{{5000, 1000, 0, 5000}, {6000, 2000, 3'600'000, 3'606'000}, {100, 3000, 3'600'000, 100}};
        QTest::newRow("two sleeps add up")
            << R{{0, 1000, 0, 0}, {1000, 2000, 60'000, 61'000}, {2000, 3000, 180'000, 182'000}};
    }
    void idleAcrossSleep() {
        QFETCH(SleepReadings, readings);
        platform::IdleAcrossSleep rebuilt;
        for (const auto& [idle, awake, asleep, expected] : readings)
            QCOMPARE(std::int64_t(rebuilt.read(std::uint32_t(idle), awake, asleep)), expected);
    }

    // A sleep since the previous step starts an away period at the last input when it (with the pause
    // before it) reaches the threshold; shorter, or already away, it changes nothing.
    void sleptThrough_data() {
        QTest::addColumn<qint64>("pauseBefore");
        QTest::addColumn<qint64>("slept");
        QTest::addColumn<bool>("away");
        QTest::newRow("night") << 10LL << 8 * 3600LL << true;
        QTest::newRow("exactly the threshold") << 60LL << 240LL << true;
        QTest::newRow("one second short") << 59LL << 240LL << false;
    }
    void sleptThrough() {
        QFETCH(qint64, pauseBefore);
        QFETCH(qint64, slept);
        QFETCH(bool, away);
        std::vector<std::pair<Instant, Instant>> ended;
        IdleTracker idle([&](Instant a, Instant b) { ended.emplace_back(a, b); }, 300);
        const Instant t0 = sys_days{year{2024} / 5 / 6} + hours{9};
        idle.step({std::uint32_t(pauseBefore * 1000), 1, 1}, t0);
        const Instant woke = t0 + seconds{slept};
        idle.sleptThrough(woke);
        QCOMPARE(idle.awayStart.has_value(), away);
        idle.step({0, 2, 2}, woke);
        QCOMPARE(ended.size(), std::size_t(away ? 1 : 0));
        if (away)
            QCOMPARE(ended[0].first, t0 - seconds{pauseBefore});
    }

    void activeBelowOneAndAHalfSeconds_data() {
        QTest::addColumn<uint>("idleMillis");
        QTest::addColumn<bool>("active");
        QTest::newRow("1499") << 1499u << true;
        QTest::newRow("1500") << 1500u << false;
        QTest::newRow("call failed (0)") << 0u << true;
        QTest::newRow("counter wrap (max)") << 4294967295u << false;
    }
    void activeBelowOneAndAHalfSeconds() {
        QFETCH(uint, idleMillis);
        QFETCH(bool, active);
        IdleTracker idle;
        const ActivityFlags f = idle.step(sample(idleMillis), at());
        QCOMPARE(f.active, active);
        QCOMPARE(f.keyboard, active); // the first step has no previous position: not moved
        QVERIFY(!f.mouse);
    }

    void keyboardOrMouse() {
        IdleTracker idle;
        QCOMPARE(idle.step(sample(0, 10, 10), at()).keyboard, true);
        const ActivityFlags moved = idle.step(sample(0, 11, 10), at(1s));
        QVERIFY(moved.active && moved.mouse && !moved.keyboard);
        // An idle second still remembers where the cursor was.
        const ActivityFlags idleMove = idle.step(sample(5000, 50, 50), at(2s));
        QVERIFY(!idleMove.active && !idleMove.keyboard && !idleMove.mouse);
        const ActivityFlags still = idle.step(sample(0, 50, 50), at(3s));
        QVERIFY(still.keyboard && !still.mouse);
        QVERIFY(idle.step(sample(0, 50, 49), at(4s)).mouse);
    }

    void awayPeriod_data() {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<uint>("idleMillis");
        QTest::addColumn<bool>("starts");
        QTest::newRow("299.9 s of 300") << 300 << 299'900u << false;
        QTest::newRow("300 s of 300") << 300 << 300'000u << true;
        QTest::newRow("301.2 s of 300") << 300 << 301'200u << true;
        QTest::newRow("1.5 s of 0") << 0 << 1500u << true;
        QTest::newRow("1.499 s of 0 (active)") << 0 << 1499u << false;
    }
    void awayPeriod() {
        QFETCH(int, threshold);
        QFETCH(uint, idleMillis);
        QFETCH(bool, starts);
        std::vector<Ended> ended;
        IdleTracker idle([&](Instant s, Instant e) { ended.push_back({s, e}); }, threshold);
        const Instant now = at(10min);
        idle.step(sample(idleMillis), now);
        QCOMPARE(idle.awayStart.has_value(), starts);
        if (!starts)
            return;
        // It begins at the last input, not when the pause was noticed.
        QCOMPARE(*idle.awayStart, now - milliseconds{idleMillis});
        // Further idle seconds keep the first start.
        idle.step(sample(idleMillis + 1000), now + 1s);
        QCOMPARE(*idle.awayStart, now - milliseconds{idleMillis});
        QVERIFY(ended.empty());
        idle.step(sample(20), now + 5s);
        QVERIFY(!idle.awayStart);
        QCOMPARE(ended.size(), std::size_t{1});
        QCOMPARE(ended[0].start, now - milliseconds{idleMillis});
        QCOMPARE(ended[0].end, now + 5s);
    }

    void clockSetBackDuringPauseReportsNothing() {
        std::vector<Ended> ended;
        IdleTracker idle([&](Instant s, Instant e) { ended.push_back({s, e}); });
        idle.step(sample(400'000), at(1h));
        QVERIFY(idle.awayStart);
        idle.step(sample(0), at()); // an hour back: the end would precede the start
        QVERIFY(!idle.awayStart);
        QVERIFY(ended.empty());
    }

    void blockStartAlignsToUtc_data() {
        QTest::addColumn<qint64>("offsetMicros");
        QTest::addColumn<QString>("start");
        QTest::newRow("on the boundary") << qint64(0) << "2024-05-06T09:20:00.000Z";
        QTest::newRow("09:29:59.999999") << qint64(599'999'999) << "2024-05-06T09:20:00.000Z";
        QTest::newRow("09:30:00") << qint64(600'000'000) << "2024-05-06T09:30:00.000Z";
        QTest::newRow("day before") << qint64(-(9 * 3600 + 20 * 60 + 1) * 1'000'000LL)
                                    << "2024-05-05T23:50:00.000Z";
    }
    void blockStartAlignsToUtc() {
        QFETCH(qint64, offsetMicros);
        QFETCH(QString, start);
        QCOMPARE(QString::fromStdString(timefmt::iso(blockStart(at(microseconds{offsetMicros})))), start);
    }

    void blockCountsAndCloses() {
        std::vector<Block> closed;
        ActivityAccumulator acc([&](const Block& b) { closed.push_back(b); });
        acc.sample(at(9min + 57s), true, true, false);
        acc.sample(at(9min + 58s), true, false, true);
        acc.sample(at(9min + 59s), false, false, false); // 09:29:59 still belongs to 09:20
        QVERIFY(closed.empty());
        acc.sample(at(10min), true, true, false); // 09:30:00 closes 09:20
        QCOMPARE(closed.size(), std::size_t{1});
        const Json j = closed[0].toJson();
        QCOMPARE(json::dump(j), QByteArray(R"({"started_at":"2024-05-06T09:20:00.000Z","active_seconds":2,)"
                                           R"("idle_seconds":1,"keyboard_seconds":1,"mouse_seconds":1,)"
                                           R"("pattern_score":0})"));
        QVERIFY(acc.openBlock);
        QCOMPARE(timefmt::iso(acc.openBlock->started_at), std::string("2024-05-06T09:30:00.000Z"));
        QCOMPARE(acc.openBlock->active_seconds, 1);
    }

    void blockHoldsAtMostSixHundredSeconds() {
        ActivityAccumulator acc;
        // Ticks faster than once a second, all inside one window.
        for (int i = 0; i < 601; ++i)
            acc.sample(at(milliseconds{i * 100}), i % 2 == 0, i % 2 == 0, false);
        const Block& b = *acc.openBlock;
        QCOMPARE(b.counted(), 600);
        QCOMPARE(b.active_seconds, 300);
        QCOMPARE(b.idle_seconds, 300);
        QCOMPARE(b.keyboard_seconds + b.mouse_seconds, b.active_seconds);
    }

    void stopAndRestartWithinWindow() {
        std::vector<Block> closed;
        ActivityAccumulator acc([&](const Block& b) { closed.push_back(b); });
        for (int s = 0; s < 5; ++s)
            acc.sample(at(3min + seconds{s}), true, true, false);
        acc.flush(); // tracking stopped at 09:23
        QVERIFY(!acc.openBlock);
        acc.flush();                               // the next not-tracking tick finds nothing to close
        acc.sample(at(5min), false, false, false); // started again at 09:25
        acc.flush();
        QCOMPARE(closed.size(), std::size_t{2});
        QCOMPARE(closed[0].started_at, closed[1].started_at);
        QCOMPARE(closed[0].active_seconds, 5);
        // The second block of the window replaces the first at the service: it goes on from its counts.
        QCOMPARE(closed[1].active_seconds, 5);
        QCOMPARE(closed[1].idle_seconds, 1);
        // A later window starts from zero.
        acc.sample(at(12min), false, false, false);
        QCOMPARE(acc.openBlock->counted(), 1);
    }

    void emptyBlockIsNotHandedOn() {
        int calls = 0;
        ActivityAccumulator acc([&](const Block&) { ++calls; });
        acc.openBlock = Block{blockStart(at())};
        acc.flush();
        QCOMPARE(calls, 0);
        QVERIFY(!acc.openBlock);
    }

    void clockSetBackOpensBlockOfItsOwnWindow() {
        std::vector<Block> closed;
        ActivityAccumulator acc([&](const Block& b) { closed.push_back(b); });
        acc.sample(at(15min), true, true, false);
        acc.sample(at(2min), true, true, false);
        QCOMPARE(closed.size(), std::size_t{1});
        QCOMPARE(acc.openBlock->started_at, blockStart(at()));
        QCOMPARE(acc.openBlock->counted(), 1);
    }

    void percent_data() {
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("idle");
        QTest::addColumn<int>("percent"); // -1: none
        QTest::newRow("29 counted") << 29 << 0 << -1;
        QTest::newRow("30 counted") << 0 << 30 << 0;
        QTest::newRow("1 of 40 (2.5 rounds up)") << 1 << 39 << 3;
        QTest::newRow("0 active") << 0 << 600 << 0;
        QTest::newRow("all active") << 600 << 0 << 100;
        QTest::newRow("1 of 600 (0.17)") << 1 << 599 << 0;
        QTest::newRow("3 of 600 (0.5)") << 3 << 597 << 1;
        QTest::newRow("2 of 3 of 30s (66.67)") << 20 << 10 << 67;
    }
    void percent() {
        QFETCH(int, active);
        QFETCH(int, idle);
        QFETCH(int, percent);
        Block b;
        b.active_seconds = active;
        b.idle_seconds = idle;
        b.keyboard_seconds = active;
        QCOMPARE(b.percent().value_or(-1), percent);
    }
};

QTEST_GUILESS_MAIN(TestActivity)
#include "test_activity.moc"
