// Away time: the question after a long pause, and carrying out the answer.

#include "app/core/clock.h"
#include "app/core/durations.h"
#include "app/core/json_text.h"
#include "app/service/api.h"
#include "app/service/outbox.h"
#include "app/service/paths.h"
#include "app/state/app_messages.h"
#include "app/state/app_state.h"
#include "app/state/failure_policy.h"

#include <functional>
#include <utility>

using namespace std::chrono;

namespace {

const QString kIdlePath = QString::fromLatin1(service_paths::idle);

} // namespace

void AppState::_onIdleEnd(Instant start, Instant end) {
    if (!clockedIn() && !running())
        return;
    if (duration_cast<seconds>(end - start).count() < idleTracker().threshold)
        return;
    idlePrompt = IdlePrompt{start, end};
    Q_EMIT windowRequested();
    notify();
}

QCoro::Task<> AppState::resolveIdle(bool keep, std::optional<QString> reason) {
    // Taken before the first wait: a second answer meanwhile finds nothing to do.
    const std::optional<IdlePrompt> prompt = std::exchange(idlePrompt, std::nullopt);
    if (!prompt) {
        notify();
        co_return;
    }
    const std::uint64_t mine = session;
    const QString trimmed = reason.value_or(QString()).trimmed();
    Json record = idleRecord(_deviceIdOrNull(), *prompt, keep, trimmed);
    co_await _record(std::move(record));
    // A session that ended meanwhile (this record's 401 or anything else) leaves nothing to carry out.
    if (session != mine) {
        notify();
        co_return;
    }

    if (keep) {
        notice = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(messages::awayKept(trimmed));
        notify();
        co_return;
    }

    // Cut the away time out by a back-dated stop (or clock-out) and a fresh start now. When the
    // back-dated step is refused (the timer still runs, or still clocked in), nothing was cut: keep its
    // error and neither restart nor claim success.
    const std::optional<Json> r = running();
    if (r) {
        std::function<void()> stopped = [this] {
            localTimer = true;
            localRunning.reset();
        };
        co_await _action(QString::fromLatin1(service_paths::timerStop), Json::object(), std::move(stopped),
                         prompt->start);
        if (session != mine || running()) {
            notify();
            co_return;
        }
        std::optional<QString> projectId = json::optText(*r, "project_id");
        std::optional<QString> taskId = json::optText(*r, "task_id");
        std::optional<QString> note = json::optText(*r, "note");
        co_await startTimer(std::move(projectId), std::move(taskId), std::move(note));
    } else if (clockedIn()) {
        std::function<void()> clockedOut = [this] { localClockedIn = false; };
        co_await _action(QString::fromLatin1(service_paths::clockOut), Json::object(), std::move(clockedOut),
                         prompt->start);
        if (session != mine || clockedIn()) {
            notify();
            co_return;
        }
        co_await clockIn();
    }
    if (session == mine)
        notice = messages::awayRemoved(fmtMinutes(wholeMinutes(prompt->length())));
    notify();
}

QCoro::Task<> AppState::_record(Json body) {
    const std::uint64_t mine = session;
    const std::shared_ptr<Outbox> box = outbox;
    // Behind queued actions the record waits its turn, so it never overtakes them.
    // Also while the service asked for a pause (Retry-After): the record waits with the rest.
    const bool paused = box->pausedAt(clock.now());
    const bool behindOlder = box->actions() > 0 || paused;
    std::exception_ptr failure;
    if (!behindOlder) {
        try {
            co_await api.post(kIdlePath, body);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    const auto outcome = behindOlder ? failure_policy::Outcome::queue
                                     : failure_policy::outcome(failure_policy::Caller::awayRecord, failure);
    if (outcome == failure_policy::Outcome::passOn)
        std::rethrow_exception(failure);
    // A session that ended while the record waited takes nothing of it into the next one.
    if (session != mine)
        co_return;
    if (outcome == failure_policy::Outcome::queue) {
        // Waiting in the outbox, the answer is kept until it is taken.
        if ((behindOlder && !paused) ||
            failure_policy::classify(failure).kind == failure_policy::Failure::Kind::offline)
            online = false;
        box->addAction(json::str(kIdlePath), std::move(body));
        // A disk that cannot take it keeps it in memory, and saveProblem says so; the answer goes on.
        co_await _persistOrTell();
    } else if (outcome == failure_policy::Outcome::endSession) {
        co_await _endSession(messages::sessionEnded(), true);
    }
    // A refusal for good is dropped: the answer itself still counts locally.
}
