// Screenshots as the application state drives them: taking one when due, announcing and sending it, and
// the user's deletion with its messages.

#include "app/core/async.h"
#include "app/service/api.h"
#include "app/shots/shots.h"
#include "app/state/app_messages.h"
#include "app/state/app_state.h"
#include "app/state/failure_policy.h"

#include <exception>

namespace {

// A local failure's reason as a short sentence.
QString reason(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return messages::sentence(QString::fromUtf8(e.what()));
    } catch (...) {
        return messages::sentence(QString());
    }
}

// Why a screenshot failed, as the notice shows it: the service's text as it is, a local reason as a sentence.
QString shotFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return messages::shotFailed(e.message);
    } catch (const std::bad_alloc&) {
        return messages::shotFailed(messages::sentence(QStringLiteral("there was not enough memory")));
    } catch (...) {
        return messages::shotFailed(reason(failure));
    }
}

} // namespace

void AppState::_shootIfDue(Instant now) {
    if (shotKeeper->due(now))
        startDetached(_shoot(now), "Screenshot");
}

QCoro::Task<> AppState::_shoot(Instant now) {
    const std::uint64_t mine = session;
    std::exception_ptr failure;
    try {
        const std::optional<Json> record = co_await shotKeeper->take(now);
        Q_EMIT shotDone();
        _stillIn(mine);
        if (!record)
            co_return;
        notice = messages::shotTaken(timefmt::localHm(json::qtext(*record, "taken_at")),
                                     timefmt::localHm(json::qtext(*record, "delete_until")));
        notify();
        co_await shotKeeper->upload(api, deviceId().value_or(QString()));
        _stillIn(mine);
    } catch (const SessionOver&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    Q_EMIT shotDone();
    const auto outcome = failure_policy::outcome(failure_policy::Caller::screenshot, failure);
    const bool ended = session != mine;
    // The service's answer to a session that ended meanwhile is not this one's; a local failure is told.
    if (ended && failure && failure_policy::classify(failure).kind == failure_policy::Failure::Kind::refused)
        co_return;
    if (outcome == failure_policy::Outcome::offline) {
        if (!ended)
            online = false;
    } else if (outcome == failure_policy::Outcome::endSession) {
        // The sign-in is no longer valid: the upload ends the session like any request of a pass.
        co_await _endSessionFor(failure);
    } else if (outcome == failure_policy::Outcome::show) {
        error = shotFailure(failure);
    }
    notify();
}

QCoro::Task<> AppState::deleteShot(QString key) {
    error.reset();
    notice.reset();
    const std::uint64_t mine = session;
    std::exception_ptr failure;
    try {
        co_await shotKeeper->remove(api, key);
        _stillIn(mine);
        notice = messages::shotDeleted();
    } catch (const SessionOver&) {
    } catch (const UnknownShot&) {
        // Nothing to delete (already gone from the list): no message.
    } catch (...) {
        failure = std::current_exception();
    }
    const auto outcome = failure_policy::outcome(failure_policy::Caller::shotDeletion, failure);
    if (outcome == failure_policy::Outcome::endSession) {
        if (session == mine)
            co_await _endSessionFor(failure);
    } else if (outcome == failure_policy::Outcome::show) {
        switch (failure_policy::classify(failure).kind) {
        case failure_policy::Failure::Kind::offline:
            error = messages::shotDeletionOffline();
            break;
        case failure_policy::Failure::Kind::refused:
            error = failure_policy::shownText(failure);
            break;
        case failure_policy::Failure::Kind::local:
            error = messages::shotNotDeleted(reason(failure));
            break;
        }
    }
    notify();
}

void AppState::_reportUploadFailure(std::exception_ptr failure) {
    // Service errors and an unreachable service are the pass's to handle.
    if (failure_policy::classify(failure).kind != failure_policy::Failure::Kind::local)
        std::rethrow_exception(failure);
    error = shotFailure(failure);
}
