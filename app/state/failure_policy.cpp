#include "app/state/failure_policy.h"

#include "app/service/api.h"
#include "app/state/app_messages.h"

namespace failure_policy {

Failure classify(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const OfflineException&) {
        return {Failure::Kind::offline};
    } catch (const ApiException& e) {
        return {Failure::Kind::refused, e.statusCode};
    } catch (...) {
        return {Failure::Kind::local};
    }
}

namespace {

// The statuses that say the sign-in is no longer good for this caller's work. At start a removed device
// (404) or user (403) ends it too; a pass also ends it on 403; single requests only on 401, their other
// refusals being about the request itself.
bool endsSession(Caller caller, int status) {
    switch (caller) {
    case Caller::startUp:
        return status == 401 || status == 403 || status == 404;
    case Caller::pass:
        return status == 401 || status == 403;
    case Caller::action:
    case Caller::awayRecord:
    case Caller::screenshot:
    case Caller::shotDeletion:
        return status == 401;
    case Caller::signIn:
        return false; // there is no session yet
    }
    return false;
}

// A refusal that may pass: the request may succeed later.
bool passing(int status) {
    return status == 408 || status == 429 || status >= 500;
}

} // namespace

Outcome outcome(Caller caller, const Failure& failure) {
    if (failure.kind == Failure::Kind::refused && endsSession(caller, failure.status))
        return Outcome::endSession;
    switch (caller) {
    case Caller::startUp:
        // Start-up works from the cached configuration, with the reason shown when it is not the network.
        return failure.kind == Failure::Kind::offline ? Outcome::offline : Outcome::show;
    case Caller::signIn:
    case Caller::shotDeletion:
        // The user waits for the answer: every failure is told.
        return Outcome::show;
    case Caller::pass:
        if (failure.kind == Failure::Kind::offline)
            return Outcome::offline;
        return failure.kind == Failure::Kind::refused ? Outcome::show : Outcome::passOn;
    case Caller::action:
        if (failure.kind == Failure::Kind::offline)
            return Outcome::queue;
        return failure.kind == Failure::Kind::refused ? Outcome::show : Outcome::passOn;
    case Caller::awayRecord:
        // A passing refusal would lose the user's answer without a word if it were dropped: it waits like
        // an unreachable service's. A refusal for good is dropped; the answer still counts here.
        if (failure.kind == Failure::Kind::offline)
            return Outcome::queue;
        if (failure.kind == Failure::Kind::refused)
            return passing(failure.status) ? Outcome::queue : Outcome::drop;
        return Outcome::passOn;
    case Caller::screenshot:
        return failure.kind == Failure::Kind::offline ? Outcome::offline : Outcome::show;
    }
    return Outcome::passOn;
}

std::optional<Outcome> outcome(Caller caller, const std::exception_ptr& failure) {
    if (!failure)
        return std::nullopt;
    return outcome(caller, classify(failure));
}

std::optional<QString> offlineReason(const std::exception_ptr& failure) {
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const ProxyRefusedException&) {
        return ProxyRefusedException::text();
    } catch (...) {
        return std::nullopt;
    }
}

QString shownText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ProxyRefusedException&) {
        return ProxyRefusedException::text();
    } catch (const OfflineException&) {
        return messages::cannotReach();
    } catch (const ApiException& e) {
        return e.message;
    } catch (const std::exception& e) {
        return messages::failure(e);
    } catch (...) {
        return messages::unexpected();
    }
}

} // namespace failure_policy
