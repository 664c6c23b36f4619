// The sensing work of one tracking tick: read a sample, step the idle tracker, feed and score the
// pattern detector, count the second into the block, copy the score, and notify an observer.
//
//   bench_tick [office|worst] [ticks]
//
// Prints the wall time per tick. Under callgrind (see bench/README.md) only the tick loop is
// instrumented, so the reported instruction count divided by the ticks is the cost of one tick.
#include "app/sensing/activity.h"
#include "app/sensing/patterns.h"
#include "tests/support/fakes/fake_input_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

using namespace std::chrono;

class Notifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

class Observer : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void onChanged() { ++seen; }

public:
    std::int64_t seen = 0;
};

namespace {

// A small deterministic generator, so that every run replays the same trace.
struct Lcg {
    std::uint64_t s = 0x2545F4914F6CDD1DULL;
    std::uint32_t next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(s >> 33);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// An hour of office work, one sample a second: typing bursts, mouse use, short pauses and a
// couple of away periods longer than the threshold.
std::vector<platform::InputSample> officeTrace() {
    Lcg r;
    std::vector<platform::InputSample> out;
    std::int32_t x = 800, y = 450;
    std::uint32_t idle = 0;
    while (out.size() < 3600) {
        const std::uint32_t mode = r.below(100);
        const std::uint32_t len = 5 + r.below(40);
        for (std::uint32_t i = 0; i < len && out.size() < 3600; ++i) {
            if (mode < 45) { // typing
                idle = r.below(900);
            } else if (mode < 80) { // mouse
                idle = r.below(600);
                x += static_cast<std::int32_t>(r.below(41)) - 20;
                y += static_cast<std::int32_t>(r.below(41)) - 20;
            } else if (mode < 97) { // reading
                idle += 1000;
            } else { // away for a while
                idle += 1000;
                if (i + 1 == len)
                    idle += 300'000 + r.below(600'000); // one long stretch, read at its end
            }
            out.push_back({idle, x, y});
        }
    }
    return out;
}

// The most work the detector can get: a new input event every 1.8 s (the most gaps a window can
// hold) and a cursor that creeps one pixel a second.
std::vector<platform::InputSample> worstTrace() {
    std::vector<platform::InputSample> out;
    for (std::int64_t s = 0; s < 3600; ++s) {
        const std::int64_t nowMs = s * 1000;
        const std::int64_t lastInputMs = nowMs / 1800 * 1800;
        out.push_back({static_cast<std::uint32_t>(nowMs - lastInputMs), static_cast<std::int32_t>(s), 0});
    }
    return out;
}

struct TickBench {
    FakeInputProbe probe;
    IdleTracker idle;
    PatternDetector patterns;
    ActivityAccumulator acc;
    Notifier notifier;
    Instant now{sys_days{2024y / 5 / 6} + 9h};
    std::int64_t blocks = 0;
    std::int64_t awayPeriods = 0;

    explicit TickBench(std::vector<platform::InputSample> trace)
        : probe(std::move(trace), true), idle([this](Instant, Instant) { ++awayPeriods; }),
          acc([this](const Block&) { ++blocks; }) {}

    void tick() {
        now += 1s;
        const platform::InputSample s = *probe.read();
        const ActivityFlags f = idle.step(s, now);
        patterns.feed(now, s, f.active, f.keyboard);
        acc.sample(now, f.active, f.keyboard, f.mouse);
        if (acc.openBlock)
            acc.openBlock->pattern_score = patterns.score();
        Q_EMIT notifier.changed();
    }
};

__attribute__((noinline)) void runTicks(TickBench& b, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i)
        b.tick();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string kind = argc > 1 ? argv[1] : "office";
    const std::int64_t ticks = argc > 2 ? std::stoll(argv[2]) : 36'000;
    if (kind != "office" && kind != "worst") {
        std::fprintf(stderr, "usage: bench_tick [office|worst] [ticks]\n");
        return 2;
    }

    TickBench bench(kind == "office" ? officeTrace() : worstTrace());
    Observer observer;
    QObject::connect(&bench.notifier, &Notifier::changed, &observer, &Observer::onChanged);

    runTicks(bench, 600); // warm-up: caches, first block, first window

    QElapsedTimer timer;
    timer.start();
    CALLGRIND_START_INSTRUMENTATION;
    runTicks(bench, ticks);
    CALLGRIND_STOP_INSTRUMENTATION;
    const std::int64_t ns = timer.nsecsElapsed();

    std::printf("trace %s: %lld ticks, %.1f ns per tick (wall), %lld blocks closed, %lld away periods, "
                "%lld notifications\n",
                kind.c_str(), static_cast<long long>(ticks), double(ns) / double(ticks),
                static_cast<long long>(bench.blocks), static_cast<long long>(bench.awayPeriods),
                static_cast<long long>(observer.seen));
    return 0;
}

#include "bench_tick.moc"
