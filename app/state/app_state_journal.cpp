// The sent journal: what the service accepted, for the "What was sent" view.

#include "app/core/async.h"
#include "app/core/clock.h"
#include "app/service/paths.h"
#include "app/service/sent_journal.h"
#include "app/state/app_state.h"

#include <QDate>

namespace {

int localDay(Instant t) {
    return static_cast<int>(timefmt::localDate(t).toJulianDay());
}

QCoro::Task<> saveJournal(SentJournal& journal) {
    co_await journal.save();
}

} // namespace

void AppState::_journalSent(const QString& path, const Json& body, const std::optional<QString>& token) {
    // A request of a session that has ended (or is ending) must not come back after the journal went, nor
    // land in the journal of the session that followed it.
    if (phase == Phase::signedOut || endingSession || !token || token != api.accessToken)
        return;
    const Instant now = clock.now();
    if (!journal->record(path, body, now))
        return;
    // Written every few minutes (at once when it must be rewritten); shutdown writes the rest. A block or
    // summary goes at once (a line each): a start after a kill resumes its window from what the service
    // holds, and the journal is where that is known.
    const bool windowBase =
        path == QLatin1String(service_paths::activity) || path == QLatin1String(service_paths::apps);
    if (journal->prune(now) || journal->due(now) || windowBase)
        _saveJournal();
}

void AppState::_pruneJournal(Instant now) {
    const int day = localDay(now);
    if (day == journalDay)
        return;
    journalDay = day;
    if (journal->prune(now))
        _saveJournal();
}

void AppState::_saveJournal() {
    // Runs to its end before this returns (the save never waits), on the main thread; a failure is logged
    // and never reaches the sending that caused it.
    startDetached(saveJournal(*journal), "Saving the sent journal");
}
