// Application tracking inside the application state: the tracker made at its first use, the foreground
// reading of the tick, the open summary of a synchronisation pass, and the rules that switch tracking and
// window titles.

#include "app/core/async.h"
#include "app/service/outbox.h"
#include "app/service/sent_journal.h"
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
        apps->baseOf = [this](Instant window) { return _heldApps(window); };
    }
    return *apps;
}

std::optional<Json> AppState::_heldApps(Instant window) const {
    const std::string key = timefmt::iso(window);
    std::optional<Json> held;
    std::int64_t heldSeconds = -1;
    const auto consider = [&](const Json& summary) {
        std::int64_t seconds = 0;
        if (const Json* list = json::find(summary, "items"); list && list->is_array())
            for (const Json& item : *list)
                seconds += std::max<std::int64_t>(json::integer(item, "seconds"), 0);
        if (seconds > heldSeconds) {
            held = summary;
            heldSeconds = seconds;
        }
    };
    for (const auto& item : outbox->items)
        if (item->kind == "apps" && json::text(item->body, "started_at") == key)
            consider(item->body);
    if (const Json* sent = journal->sentWindow("apps", key))
        consider(*sent);
    return held;
}

bool AppState::_awayInProgress() const {
    return idle && idle->awayStart.has_value();
}

void AppState::_pauseForeground() {
    if (foregroundProbe)
        foregroundProbe->pause();
}

void AppState::_senseForeground(Instant now) {
    AppTracker& tracker = appTracker();
    if (!tracker.enabled) {
        _pauseForeground();
        return;
    }
    // During an away period the window is not read and the second counts for no application.
    std::optional<ForegroundInfo> info;
    if (_awayInProgress())
        _pauseForeground();
    else if (foregroundProbe)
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
