// The pattern detector: gaps between input events, tiny cursor moves, and the score.
#include "app/sensing/patterns.h"

#include <QTest>
#include <algorithm>
#include <vector>

using namespace std::chrono;

namespace {

// One second into the 09:20 UTC block of 6 May 2024.
const Instant kBase = Instant{sys_days{2024y / 5 / 6} + 9h + 20min + 1s};

// Feeds one sample a second, as the tick does, while input happens at the given moments
// (milliseconds after kBase, ascending). Later sightings of the same input carry a little jitter.
void feedEvents(PatternDetector& d, const std::vector<std::int64_t>& eventsMs) {
    const std::int64_t endMs = eventsMs.back() + 1000;
    std::int64_t seen = -1;
    for (std::int64_t s = 0; s * 1000 <= endMs; ++s) {
        const std::int64_t nowMs = s * 1000;
        auto it = std::upper_bound(eventsMs.begin(), eventsMs.end(), nowMs);
        std::int64_t idle = it == eventsMs.begin() ? 600'000 : nowMs - *std::prev(it);
        const std::int64_t event = nowMs - idle;
        if (event == seen)
            idle += (s % 5) * 40; // up to 160 ms
        seen = event;
        const bool active = idle < 1500;
        d.feed(kBase + milliseconds{nowMs}, {static_cast<std::uint32_t>(idle), 0, 0}, active, active);
    }
}

std::vector<std::int64_t> eventsWithGaps(const std::vector<std::int64_t>& gapsMs) {
    std::vector<std::int64_t> events{0};
    for (const std::int64_t g : gapsMs)
        events.push_back(events.back() + g);
    return events;
}

} // namespace

class TestPatterns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void regularGaps_data() {
        QTest::addColumn<std::vector<std::int64_t>>("gaps");
        QTest::addColumn<int>("score");
        QTest::newRow("7 identical gaps") << std::vector<std::int64_t>(7, 20'000) << 0;
        QTest::newRow("8 identical gaps") << std::vector<std::int64_t>(8, 20'000) << 60;
        std::vector<std::int64_t> thirty(9, 30'000);
        thirty.push_back(31'000);
        QTest::newRow("9 of 30 s, one of 31 s") << thirty << 60;
        std::vector<std::int64_t> ten, sixteen;
        for (int i = 0; i < 16; ++i)
            (i < 10 ? ten : sixteen).push_back(i % 2 == 0 ? 10'000 : 12'000);
        sixteen.insert(sixteen.begin(), ten.begin(), ten.end());
        QTest::newRow("10 alternating 10/12 s") << ten << 0;
        QTest::newRow("16 alternating 10/12 s") << sixteen << 40;
        QTest::newRow("irregular") << std::vector<std::int64_t>{2'000,  9'000, 4'000, 30'000, 2'500,
                                                                12'000, 3'000, 7'000, 45'000, 5'000}
                                   << 0;
    }
    void regularGaps() {
        QFETCH(std::vector<std::int64_t>, gaps);
        QFETCH(int, score);
        PatternDetector d;
        feedEvents(d, eventsWithGaps(gaps));
        QCOMPARE(d.gaps, gaps); // jitter of the same input adds nothing
        QCOMPARE(d.score(), score);
    }

    void continuousTypingRecordsNoGaps() {
        PatternDetector d;
        for (int s = 0; s < 300; ++s)
            d.feed(kBase + seconds{s}, {static_cast<std::uint32_t>(s % 7) * 100, 0, 0}, true, true);
        QVERIFY(d.gaps.empty());
        QCOMPARE(d.activeTicks, 300);
        QCOMPARE(d.keyboardTicks, 300);
    }

    void clockSetBackRecordsNoNegativeGap() {
        PatternDetector d;
        d.feed(kBase + 30s, {0, 0, 0}, true, true);
        d.feed(kBase + 10s, {0, 0, 0}, true, true); // 20 s back
        QVERIFY(d.gaps.empty());
        d.feed(kBase + 15s, {0, 0, 0}, true, true);
        QCOMPARE(d.gaps, std::vector<std::int64_t>{5'000});
    }

    void tinyMoves_data() {
        QTest::addColumn<int>("keyboardAt"); // -1: never
        QTest::addColumn<int>("step");       // pixels a second
        QTest::addColumn<int>("score");
        QTest::newRow("1 px for a whole block") << -1 << 1 << 60;
        QTest::newRow("one keyboard feed") << 377 << 1 << 0;
        QTest::newRow("4 px moves") << -1 << 4 << 0;
    }
    void tinyMoves() {
        QFETCH(int, keyboardAt);
        QFETCH(int, step);
        QFETCH(int, score);
        PatternDetector d;
        // The last position of the window before counts for the first move of this one.
        d.feed(kBase - 2s, {0, 0, 0}, true, false);
        const Instant start = blockStart(kBase);
        for (int s = 0; s < 600; ++s) {
            const bool key = s == keyboardAt;
            d.feed(start + seconds{s}, {0, (s + 1) * step, 0}, true, key);
        }
        QCOMPARE(d.activeTicks, 600);
        QCOMPARE(d.moveTicks, 600);
        QCOMPARE(d.score(), score);
    }

    void newWindowKeepsLastInputAndPosition() {
        PatternDetector d;
        d.feed(kBase + 9min + 50s, {0, 5, 5}, true, true);
        d.feed(kBase + 9min + 59s, {9'000, 5, 5}, false, false); // 09:30:00, same input: a new window
        QVERIFY(d.gaps.empty());
        QCOMPARE(d.windowStart, blockStart(kBase + 10min));
        QCOMPARE(d.activeTicks, 0);
        // The first gap and move of the window are measured from the window before.
        d.feed(kBase + 10min + 5s, {0, 6, 5}, true, false);
        QCOMPARE(d.gaps, std::vector<std::int64_t>{15'000});
        QCOMPARE(d.moveTicks, 1);
        QCOMPARE(d.smallMoveTicks, 1);
        QCOMPARE(d.activeTicks, 1);
    }

    void scoreThresholds_data() {
        QTest::addColumn<qint64>("active");
        QTest::addColumn<qint64>("keyboard");
        QTest::addColumn<qint64>("moves");
        QTest::addColumn<qint64>("small");
        QTest::addColumn<int>("regularGaps"); // number of identical gaps
        QTest::addColumn<int>("score");
        QTest::newRow("480 active, 200 moves, 90 %") << 480LL << 0LL << 200LL << 180LL << 0 << 60;
        QTest::newRow("479 active") << 479LL << 0LL << 200LL << 180LL << 0 << 20;
        QTest::newRow("199 moves") << 480LL << 0LL << 199LL << 199LL << 0 << 20;
        QTest::newRow("89.5 %") << 480LL << 0LL << 200LL << 179LL << 0 << 0;
        QTest::newRow("300 active, 60 moves, 90 %") << 300LL << 0LL << 60LL << 54LL << 0 << 20;
        QTest::newRow("299 active") << 299LL << 0LL << 60LL << 60LL << 0 << 0;
        QTest::newRow("59 moves") << 300LL << 0LL << 59LL << 59LL << 0 << 0;
        QTest::newRow("no moves") << 600LL << 0LL << 0LL << 0LL << 0 << 0;
        QTest::newRow("both signs capped") << 600LL << 0LL << 600LL << 600LL << 8 << 100;
        QTest::newRow("regular and small sign") << 300LL << 0LL << 60LL << 60LL << 8 << 80;
    }
    void scoreThresholds() {
        QFETCH(qint64, active);
        QFETCH(qint64, keyboard);
        QFETCH(qint64, moves);
        QFETCH(qint64, small);
        QFETCH(int, regularGaps);
        QFETCH(int, score);
        PatternDetector d;
        d.activeTicks = active;
        d.keyboardTicks = keyboard;
        d.moveTicks = moves;
        d.smallMoveTicks = small;
        d.gaps.assign(regularGaps, 4'000);
        QCOMPARE(d.score(), score);
    }

    void variationBoundaries_data() {
        QTest::addColumn<std::vector<std::int64_t>>("gaps");
        QTest::addColumn<int>("score");
        // Half at m - k, half at m + k: the variation is exactly k / m.
        auto spread = [](int n, std::int64_t m, std::int64_t k) {
            std::vector<std::int64_t> g;
            g.reserve(std::size_t(n));
            for (int i = 0; i < n; ++i)
                g.push_back(i % 2 == 0 ? m - k : m + k);
            return g;
        };
        QTest::newRow("0.079, 8 gaps") << spread(8, 10'000, 790) << 60;
        QTest::newRow("0.08, 16 gaps") << spread(16, 10'000, 800) << 40;
        QTest::newRow("0.08, 14 gaps") << spread(14, 10'000, 800) << 0;
        QTest::newRow("0.149, 16 gaps") << spread(16, 10'000, 1'490) << 40;
        QTest::newRow("0.15, 16 gaps") << spread(16, 10'000, 1'500) << 0;
    }
    void variationBoundaries() {
        QFETCH(std::vector<std::int64_t>, gaps);
        QFETCH(int, score);
        PatternDetector d;
        d.gaps = gaps;
        QCOMPARE(d.score(), score);
    }
};

QTEST_GUILESS_MAIN(TestPatterns)
#include "test_patterns.moc"
