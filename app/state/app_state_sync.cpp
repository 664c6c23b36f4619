// Synchronisation passes, the heartbeat and the service's rules.

#include "app/core/clock.h"
#include "app/core/settings.h"
#include "app/core/store.h"
#include "app/service/api.h"
#include "app/service/outbox.h"
#include "app/service/paths.h"
#include "app/state/app_messages.h"
#include "app/state/app_state.h"
#include "app/state/failure_policy.h"

#include <QDebug>
#include <QUrl>
#include <exception>

QCoro::Task<> AppState::_sync(bool force) {
    // Tested and set before the first wait, so passes never overlap.
    if (syncing || phase != Phase::signedIn || endingSession)
        co_return;
    if (!deviceId())
        co_return;
    syncing = true;
    const std::uint64_t mine = session;

    std::exception_ptr failure;
    try {
        _queueOpenBlock();
        _queueOpenApps();
        const bool hadActions = outbox->actions() > 0;
        // A refused item must not keep the heartbeat (and with it the service's view of this device) from
        // going out: the refusal is shown after the rest of the pass. What ends the session, or an
        // unreachable service, ends the pass here.
        std::exception_ptr flushRefusal;
        try {
            co_await _flush();
        } catch (const SessionOver&) {
            throw;
        } catch (...) {
            const auto e = std::current_exception();
            if (failure_policy::outcome(failure_policy::Caller::pass, e) != failure_policy::Outcome::show)
                throw;
            flushRefusal = e;
        }
        // A screenshot that cannot be sent must not keep the heartbeat (state, rules, updates) from going
        // out: its failure is reported after the rest of the pass.
        std::exception_ptr uploadFailure;
        try {
            auto uploading = shotKeeper->upload(api, deviceId().value_or(QString()));
            co_await std::move(uploading);
        } catch (...) {
            uploadFailure = std::current_exception();
        }
        _stillIn(mine);
        if (force || hadActions || !online)
            co_await _heartbeat();
        online = true;
        co_await _persistOrTell();
        if (uploadFailure)
            _reportUploadFailure(uploadFailure);
        if (flushRefusal)
            error = failure_policy::shownText(flushRefusal);
    } catch (const SessionOver&) {
        // Its session ended meanwhile: nothing more to do.
    } catch (...) {
        failure = std::current_exception();
    }

    std::exception_ptr other;
    if (failure && session == mine) {
        try {
            auto handling = _onPassFailure(failure);
            co_await std::move(handling);
        } catch (...) {
            other = std::current_exception();
        }
    }

    syncing = false;
    notify();
    if (other)
        std::rethrow_exception(other);
}

QCoro::Task<> AppState::_onPassFailure(std::exception_ptr failure) {
    switch (*failure_policy::outcome(failure_policy::Caller::pass, failure)) {
    case failure_policy::Outcome::offline:
        online = false;
        // "Offline" alone would send the employee to check a network that works.
        if (const auto reason = failure_policy::offlineReason(failure))
            error = *reason;
        co_await _persistOrTell();
        break;
    case failure_policy::Outcome::endSession:
        co_await _endSessionFor(failure);
        break;
    case failure_policy::Outcome::show:
        error = failure_policy::shownText(failure);
        break;
    default:
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> AppState::refresh() {
    co_await _sync(true);
}

QCoro::Task<> AppState::_flush() {
    const std::uint64_t mine = session;
    auto box = outbox;
    // Each delivery reaches the outbox's log before the next request: a kill repeats at most one request.
    // Written to the system's cache only (a killed process loses none of it); the pass's save at its end
    // flushes them to the disk at once.
    // Also while a session that ended keeps its queue for its next sign-in: what was delivered meanwhile
    // must leave it.
    Outbox::Removed save = [this, box](std::vector<Json>) -> QCoro::Task<> {
        if (box != outbox)
            co_return;
        bool noted = false;
        try {
            box->record(store.outboxLog());
            auto noting = store.outboxLog().commit(false);
            co_await std::move(noting);
            noted = true;
        } catch (const std::exception& e) {
            qWarning().noquote() << "Noting delivered items failed, saving the state file instead:"
                                 << e.what();
        }
        if (!noted && box == outbox)
            co_await _persistOrTell();
    };
    auto flushing = box->flush(api, json::str(deviceId().value_or(QString())), std::move(save), clock.now());
    const FlushResult result = co_await std::move(flushing);
    _stillIn(mine);
    if (result.proxyRefused)
        throw ProxyRefusedException(); // with its own words for the user
    if (result.offline)
        throw OfflineException();
    if (!result.errors.isEmpty())
        error = messages::notApplied() + result.errors.first();
}

QCoro::Task<> AppState::_heartbeat() {
    const std::uint64_t mine = session;
    Json body = Json::object();
    body["device_id"] = _deviceIdOrNull();
    body["version"] = settings::kVersion;
    body["state"] = json::str(_heartbeatState());
    body["channel"] = "stable";
    auto sending = api.post(QString::fromLatin1(service_paths::heartbeat), std::move(body));
    const Json reply = co_await std::move(sending);
    // A reply for an ended session must not set the next one's (or a signed-out) state.
    _stillIn(mine);
    _applyHeartbeat(reply);
}

void AppState::_applyHeartbeat(const Json& reply) {
    // Everything is checked before anything is applied: a reply the program cannot read changes nothing.
    const Json* state = json::find(reply, "state");
    _checkState(state ? *state : Json());

    _applyState(Json(*state));
    const Json* offer = json::object(reply, "update");
    update = offer ? std::optional<Json>(*offer) : std::nullopt;
    const Json* ruleValue = json::find(reply, "rules");
    _applyRules(ruleValue ? *ruleValue : Json());
    if (const Json* texts = json::object(reply, "privacy"); texts && config)
        _setConfigKey("privacy", *texts);
    idleTracker().threshold = rules::idleThresholdSeconds(json::find(reply, "idle_minutes"));
    online = true;
    lastSyncAt = clock.now();
}

QString AppState::_heartbeatState() const {
    if (running())
        return QStringLiteral("tracking");
    if (clockedIn())
        return QStringLiteral("clocked_in");
    return QStringLiteral("idle");
}

void AppState::_applyRules(const Json& value) {
    if (!value.is_object())
        return;
    if (const auto shots = rules::shots(value))
        shotKeeper->configure(shots->mode, shots->minMinutes, shots->maxMinutes);
    if (const auto apps = rules::apps(value))
        _applyAppRules(*apps);
    // What the company now records decides which limits of this desktop matter.
    refreshDesktopLimits();
}

void AppState::_checkState(const Json& state) {
    const Json* att = json::object(state, "attendance");
    const Json* tim = json::object(state, "timer");
    if (!att || !tim)
        throw ApiException(502, messages::badReply());
    // The parts the screens walk through must have their shapes; numbers of another type read as 0.
    const Json* running = json::find(*tim, "running");
    const Json* sessions = json::find(*att, "sessions");
    const Json* summary = json::find(*att, "summary");
    if ((running && !running->is_object()) || (sessions && !sessions->is_array()) ||
        (summary && !summary->is_object()))
        throw ApiException(502, messages::badReply());
}

void AppState::_applyState(const Json& state) {
    _checkState(state);
    attendance = state.at("attendance");
    timer = state.at("timer");
    stateAt = clock.now();
    _setConfigKey("state", state);
    // While actions are still queued the service's documents do not include them yet.
    if (outbox->actions() == 0)
        _clearLocal();
}

void AppState::_setConfig(Json document) {
    const Json* state = json::find(document, "state");
    _checkState(state ? *state : Json());
    const Json stateCopy = *state;

    config = std::move(document);
    ++configGen;
    const Json* ruleValue = json::find(*config, "rules");
    _applyRules(ruleValue ? *ruleValue : Json());
    const Json* companyObject = json::object(*config, "company");
    idleTracker().threshold =
        rules::idleThresholdSeconds(companyObject ? json::find(*companyObject, "idle_minutes") : nullptr);
    _applyState(stateCopy);
}

QCoro::Task<> AppState::_loadConfig() {
    // The id is the service's own text; encoding it keeps a stray "&" or "#" from changing the request.
    const QString id = deviceId().value_or(QString());
    const QString path = QString::fromLatin1(service_paths::config) + QStringLiteral("?device_id=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(id));
    auto loading = api.getDocument(path);
    Json document = co_await std::move(loading);
    _setConfig(std::move(document));
    co_await _persist();
}
