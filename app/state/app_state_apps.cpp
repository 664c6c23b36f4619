// Application tracking inside the application state: the tracker made at its first use, the foreground
// reading of the tick, the open summary of a synchronisation pass, and the rules that switch tracking and
// window titles.

#include "app/core/async.h"
#include "app/core/sent_journal.h"
#include "app/service/outbox.h"
#include "app/state/app_messages.h"
#include "app/state/app_state.h"

#include <algorithm>

namespace {

// Titles left out of a window, or summaries folded in the outbox: the user is told once each time.
void noteFolding(AppState& app, AppTracker& tracker, Outbox& box) {
    const bool dropped = tracker.takeTitlesDropped();
    if (box.takeFolded() || dropped)
        app.notice = messages::summariesFolded();
}

} // namespace

AppTracker& AppState::appTracker() {
    if (!apps) {
        apps = std::make_unique<AppTracker>([this](Json summary) {
            const auto box = outbox;
            box->putApps(std::move(summary));
            noteFolding(*this, *apps, *box);
            startDetached(_persist(), "Saving the state file after an application summary");
        });
    }
    return *apps;
}

bool AppState::_awayInProgress() const {
    return idle && idle->awayStart.has_value();
}

void AppState::_senseForeground(Instant now) {
    AppTracker& tracker = appTracker();
    if (!tracker.enabled)
        return;
    // During an away period the window is not read and the second counts for no application.
    std::optional<ForegroundInfo> info;
    if (!_awayInProgress() && foregroundProbe)
        info = foregroundInfo(foregroundProbe->read());
    // A title is kept by the tracker only while titles are allowed; this reading ends with the tick.
    tracker.sample(now, info);
}

void AppState::_queueOpenApps() {
    if (!apps)
        return;
    if (auto summary = apps->snapshot()) {
        const auto box = outbox;
        box->putApps(std::move(*summary));
        noteFolding(*this, *apps, *box);
    }
}

void AppState::_applyAppRules(const AppTrackingRules& rules) {
    AppTracker& tracker = appTracker();
    const bool forgetTitles = tracker.titles() && !rules.titles;
    tracker.enabled = rules.enabled;
    tracker.setTitles(rules.titles);
    if (journal->setTitles(rules.titles))
        _saveJournal();
    if (!forgetTitles)
        return;
    // The open window may already wait in the outbox (and so in the state file) with its titles: replace
    // it there with the same window without them.
    const auto summary = tracker.snapshot();
    if (!summary)
        return;
    const auto box = outbox;
    const Json& started = (*summary)["started_at"];
    const bool queued = std::any_of(box->items.begin(), box->items.end(), [&](const auto& item) {
        return item->kind == "apps" && item->body.is_object() &&
               item->body.value("started_at", Json()) == started;
    });
    if (!queued)
        return;
    box->putApps(*summary);
    startDetached(_persist(), "Saving the state file without window titles");
}
