// Timer and attendance: the user's actions, the recent entries and the values the screens derive.

#include "app/core/clock.h"
#include "app/core/durations.h"
#include "app/core/json_text.h"
#include "app/core/store.h"
#include "app/service/api.h"
#include "app/service/outbox.h"
#include "app/service/paths.h"
#include "app/state/app_messages.h"
#include "app/state/app_state.h"
#include "app/state/failure_policy.h"
#include "app/state/timer_entry.h"

#include <algorithm>
#include <exception>

namespace {

constexpr std::size_t kRecentMax = 5;
const char* const kDefaultColor = "#94A3B8";

bool hasOpenSession(const Json& attendance) {
    const Json* sessions = json::find(attendance, "sessions");
    if (!sessions || !sessions->is_array())
        return false;
    return std::any_of(sessions->begin(), sessions->end(),
                       [](const Json& s) { return s.is_object() && !json::find(s, "clock_out"); });
}

// A minute count from the service, bounded far beyond any real one so that adding the minutes since the
// document was made cannot overflow.
std::int64_t serviceMinutes(const Json* object, const char* key) {
    constexpr std::int64_t bound = 1'000'000'000;
    return object ? std::clamp<std::int64_t>(json::integer(*object, key), -bound, bound) : 0;
}

} // namespace

// --- Actions ---

QCoro::Task<> AppState::clockIn() {
    const Instant now = clock.now();
    Json body = Json::object();
    body["source"] = "tracker";
    auto acting = _action(
        QString::fromLatin1(service_paths::clockIn), std::move(body),
        [this, now] {
            localClockedIn = true;
            localClockInAt = now;
        },
        now);
    co_await std::move(acting);
}

QCoro::Task<> AppState::clockOut() {
    auto acting = _action(QString::fromLatin1(service_paths::clockOut), Json::object(), [this] {
        // Clocking out also stops the timer.
        localClockedIn = false;
        localTimer = true;
        localRunning.reset();
    });
    co_await std::move(acting);
}

QCoro::Task<> AppState::stopTimer() {
    auto acting = _action(QString::fromLatin1(service_paths::timerStop), Json::object(), [this] {
        localTimer = true;
        localRunning.reset();
    });
    co_await std::move(acting);
}

QCoro::Task<> AppState::startTimer(std::optional<QString> projectId, std::optional<QString> taskId,
                                   std::optional<QString> note) {
    const Instant now = clock.now();

    std::optional<Json> project;
    // Through the list itself: a company may have 10^5 projects, too many to copy for one lookup.
    if (const Json* list = projectList(); list && projectId) {
        for (const Json& p : *list) {
            if (p.is_object() && json::text(p, "id") == json::str(*projectId)) {
                project = p;
                break;
            }
        }
    }
    std::optional<Json> task;
    if (project && taskId) {
        if (const Json* tasks = json::find(*project, "tasks"); tasks && tasks->is_array()) {
            for (const Json& t : *tasks) {
                if (t.is_object() && json::text(t, "id") == json::str(*taskId)) {
                    task = t;
                    break;
                }
            }
        }
    }

    std::optional<QString> trimmedNote;
    if (note && !note->trimmed().isEmpty())
        trimmedNote = note->trimmed();

    const auto projectName = project ? json::text(*project, "name") : std::nullopt;
    const auto taskTitle = task ? json::text(*task, "title") : std::nullopt;
    QString label =
        projectName && !projectName->empty() ? json::qstr(*projectName) : QStringLiteral("No project");
    if (taskTitle && !taskTitle->empty())
        label += QStringLiteral(" \u00B7 ") + json::qstr(*taskTitle);

    // Remembered before the request, so the entry is offered again even when the request fails.
    _remember(projectId, taskId, trimmedNote, label);

    Json body = Json::object();
    body["project_id"] = json::textOrNull(projectId);
    body["task_id"] = json::textOrNull(taskId);
    body["note"] = json::textOrNull(trimmedNote);
    body["source"] = "tracker";

    Json record = Json::object();
    record["started_at"] = timefmt::iso(now);
    record["project_id"] = json::textOrNull(projectId);
    record["project"] = projectName ? Json(*projectName) : Json(nullptr);
    const auto color = project ? json::text(*project, "color") : std::nullopt;
    record["color"] = color ? *color : std::string(kDefaultColor);
    record["task_id"] = json::textOrNull(taskId);
    record["task"] = taskTitle ? Json(*taskTitle) : Json(nullptr);
    record["note"] = json::textOrNull(note); // as the user typed it

    auto acting = _action(
        QString::fromLatin1(service_paths::timerStart), std::move(body),
        [this, record, now] {
            localTimer = true;
            localRunning = record;
            // A timer started offline also counts as clocked in.
            localClockedIn = true;
            if (!localClockInAt)
                localClockInAt = now;
        },
        now);
    co_await std::move(acting);
}

QCoro::Task<> AppState::switchTo(Json entry) {
    auto starting = startTimer(json::optText(entry, "project_id"), json::optText(entry, "task_id"),
                               json::optText(entry, "note"));
    co_await std::move(starting);
}

QCoro::Task<> AppState::toggleTimer() {
    if (running()) {
        co_await stopTimer();
        co_return;
    }
    const auto entries = recent();
    if (!entries.empty()) {
        auto switching = switchTo(entries.front());
        co_await std::move(switching);
    } else {
        co_await startTimer();
    }
}

QCoro::Task<> AppState::_action(QString path, Json body, std::function<void()> offlineStep,
                                std::optional<Instant> at) {
    body["at"] = timefmt::iso(at.value_or(clock.now()));
    busy = true;
    error.reset();
    notice.reset();
    notify();
    const std::uint64_t mine = session;

    bool sent = false;
    bool behindOlder = false;
    // The service refuses what waits before this action (or asked for a pause): it waits behind, as when
    // offline, rather than be lost behind a server error.
    bool behindRefused = false;
    std::exception_ptr refusal;
    std::exception_ptr failure;
    try {
        // Older queued actions go first; a new action never overtakes them.
        if (outbox->actions() > 0) {
            try {
                co_await _flush();
            } catch (const SessionOver&) {
                throw;
            } catch (...) {
                const auto e = std::current_exception();
                const auto c = failure_policy::classify(e);
                if (c.kind != failure_policy::Failure::Kind::refused ||
                    failure_policy::outcome(failure_policy::Caller::action, c) !=
                        failure_policy::Outcome::show)
                    throw;
                behindRefused = true;
                refusal = e;
            }
        }
        if (outbox->pausedAt(clock.now()) || outbox->actionsRefused())
            behindRefused = true;
        if (outbox->actions() > 0 || behindRefused) {
            behindOlder = true;
        } else {
            auto sending = api.post(path, body);
            co_await std::move(sending);
            _stillIn(mine);
            sent = true;
            co_await _heartbeat();
        }
    } catch (const SessionOver&) {
        // Its session ended meanwhile: nothing more to do.
    } catch (...) {
        failure = std::current_exception();
    }
    const auto outcome = behindOlder ? failure_policy::Outcome::queue
                                     : failure_policy::outcome(failure_policy::Caller::action, failure);
    std::exception_ptr other = outcome == failure_policy::Outcome::passOn ? failure : nullptr;

    try {
        // A session that ended while this action waited takes nothing of it: no state, no queue, no
        // second session end.
        if (session == mine && outcome == failure_policy::Outcome::queue) {
            // The service answered: only an unreachable one makes the program offline.
            if (!behindRefused)
                online = false;
            // When the service has the action and only its state could not be fetched, queuing it again
            // would send it twice.
            if (!sent)
                outbox->addAction(json::str(path), body);
            if (offlineStep)
                offlineStep();
            if (!sent) {
                // Never told as saved when it is not: the lasting save problem says why.
                bool saved = true;
                try {
                    co_await _persist();
                } catch (const std::exception&) {
                    saved = false;
                }
                notice = !saved          ? messages::queuedNotSaved()
                         : behindRefused ? messages::savedBehindRefused()
                                         : messages::offlineSaved();
            }
            if (refusal)
                error = failure_policy::shownText(refusal);
        } else if (session == mine && outcome == failure_policy::Outcome::endSession) {
            auto ending = _endSession(messages::sessionEnded(), true);
            co_await std::move(ending);
        } else if (session == mine && outcome == failure_policy::Outcome::show) {
            error = failure_policy::shownText(failure);
        }
    } catch (...) {
        if (!other)
            other = std::current_exception();
    }

    busy = false;
    notify();
    if (other)
        std::rethrow_exception(other);
}

// --- Recent entries ---

void AppState::_remember(std::optional<QString> projectId, std::optional<QString> taskId,
                         std::optional<QString> note, std::optional<QString> label) {
    const TimerEntry entry{json::textOrNull(projectId), json::textOrNull(taskId), std::move(note),
                           std::move(label)};
    Json list = Json::array();
    list.push_back(entry.toJson());
    for (const Json& e : recent()) {
        if (list.size() >= kRecentMax)
            break;
        if (!TimerEntry::fromJson(e).sameTaskAs(entry))
            list.push_back(e);
    }
    store.data["recent"] = std::move(list);
}

std::vector<Json> AppState::recent() const {
    std::vector<Json> out;
    const Json* stored = json::find(store.data, "recent");
    if (!stored || !stored->is_array())
        return out;
    // Called on every change notification (tray, timer card): the project ids are gathered once per
    // configuration, not compared against the whole list each time.
    const Json* list = projectList();
    const std::size_t size = list ? list->size() : 0;
    if (projectIds.generation != configGen || projectIds.list != list || projectIds.size != size) {
        projectIds.ids.clear();
        if (list)
            for (const Json& p : *list)
                if (const Json* id = p.is_object() ? json::find(p, "id") : nullptr)
                    projectIds.ids.insert(id->dump());
        projectIds.generation = configGen;
        projectIds.list = list;
        projectIds.size = size;
    }
    for (const Json& e : *stored) {
        if (!e.is_object())
            continue;
        const Json pid = TimerEntry::fromJson(e).projectId;
        if (pid.is_null() || projectIds.ids.count(pid.dump()))
            out.push_back(e);
    }
    return out;
}

// --- Derived values ---

const Json* AppState::projectList() const {
    const Json* list = config ? json::find(*config, "projects") : nullptr;
    return list && list->is_array() ? list : nullptr;
}

std::vector<Json> AppState::projects() const {
    std::vector<Json> out;
    if (!config)
        return out;
    const Json* list = json::find(*config, "projects");
    if (!list || !list->is_array())
        return out;
    for (const Json& p : *list)
        if (p.is_object())
            out.push_back(p);
    return out;
}

std::optional<Json> AppState::running() const {
    if (localTimer)
        return localRunning;
    if (!timer)
        return std::nullopt;
    const Json* r = json::object(*timer, "running");
    return r ? std::optional<Json>(*r) : std::nullopt;
}

std::chrono::microseconds AppState::runningFor() const {
    const auto record = running();
    if (!record)
        return {};
    const auto startedAt = json::text(*record, "started_at");
    const auto start = startedAt ? timefmt::parseIso(*startedAt) : std::nullopt;
    // A start the program cannot read counts as just started rather than breaking the screens.
    if (!start)
        return {};
    return clock.now() - *start;
}

std::int64_t AppState::workedMinutesNow() const {
    const Json* summary = attendance ? json::object(*attendance, "summary") : nullptr;
    const std::int64_t base = serviceMinutes(summary, "worked_minutes");
    std::int64_t sum = base;
    if (localClockedIn != false) {
        if (attendance && hasOpenSession(*attendance))
            sum += wholeMinutes(clock.now() - stateAt);
        else if (localClockedIn == true && localClockInAt)
            sum += wholeMinutes(clock.now() - *localClockInAt);
    }
    return std::max<std::int64_t>(sum, 0);
}

std::int64_t AppState::taskMinutesNow() const {
    const std::int64_t base = serviceMinutes(timer ? &*timer : nullptr, "today_minutes");
    std::int64_t sum = base;
    if (localTimer) {
        if (localRunning)
            sum += wholeMinutes(runningFor());
    } else if (timer && json::object(*timer, "running")) {
        sum += wholeMinutes(clock.now() - stateAt);
    }
    // A clock that went back must not show a negative count.
    return std::max<std::int64_t>(sum, 0);
}
