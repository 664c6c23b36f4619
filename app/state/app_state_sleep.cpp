// The computer's sleep: what is saved and sent before it, and the away time it makes.

#include "app/core/async.h"
#include "app/service/outbox.h"
#include "app/state/app_state.h"

#include <QDebug>

namespace {

using namespace std::chrono_literals;

// A suspend does not wait long: Windows gives about two seconds after PBT_APMSUSPEND, logind its delay
// limit (5 s unless the system says otherwise).
constexpr std::chrono::milliseconds kSleepFlush = 1500ms;
constexpr std::chrono::milliseconds kSleepHeartbeat = 1s;

// Anything slept through less than this is the two clocks' own jitter.
constexpr std::int64_t kSleptAtLeastMillis = 1000;

} // namespace

void AppState::_watchSleep() {
    if (!sleepWatchMade) {
        sleepWatchMade = true;
        if (!sleepWatch)
            sleepWatch = platform::makeSleepWatch();
    }
    if (!sleepWatch)
        return;
    for (const platform::PowerChange change : sleepWatch->changes())
        if (change == platform::PowerChange::suspending)
            startDetached(_sleepThenReady(), "Saving before the computer sleeps");
}

QCoro::Task<> AppState::_sleepThenReady() {
    try {
        co_await prepareForSleep();
    } catch (...) {
        // Let the system sleep whatever happened; the failure is reported by the caller's helper.
        if (sleepWatch)
            sleepWatch->ready();
        throw;
    }
    if (sleepWatch)
        sleepWatch->ready();
}

QCoro::Task<> AppState::prepareForSleep() {
    if (phase != Phase::signedIn || endingSession)
        co_return;
    const std::uint64_t mine = session;
    _queueOpenBlock();
    _queueOpenApps();
    // Saved before anything waits on the network: the computer may sleep at any moment now, and a battery
    // may run out before it wakes.
    try {
        co_await _persist();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Saving the state file before sleeping failed:" << e.what();
    }
    if (session != mine || phase != Phase::signedIn)
        co_return;
    co_await _sendGoingOffline(kSleepFlush, kSleepHeartbeat);
    if (session != mine)
        co_return;
    _saveJournal();
    try {
        co_await _persist();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Saving the state file before sleeping failed:" << e.what();
    }
}

void AppState::_noteSleep(Instant now) {
    const std::optional<std::int64_t> asleep = asleepClock ? asleepClock() : std::nullopt;
    // Only a sleep between this tick and the one before, both sensing: a sleep while signed out or not
    // tracking is no one's away time.
    if (asleep && lastAsleep && lastAsleep->first == tickCount - 1 &&
        *asleep - lastAsleep->second >= kSleptAtLeastMillis)
        idleTracker().sleptThrough(now);
    if (asleep)
        lastAsleep = std::pair{tickCount, *asleep};
    else
        lastAsleep.reset();
}
