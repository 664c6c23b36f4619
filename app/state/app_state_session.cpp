// Sign-in, device registration and sign-out.

#include "app/core/server_rules.h"
#include "app/core/settings.h"
#include "app/core/store.h"
#include "app/service/api.h"
#include "app/service/outbox.h"
#include "app/service/paths.h"
#include "app/service/sent_journal.h"
#include "app/state/app_messages.h"
#include "app/state/app_state.h"
#include "app/state/failure_policy.h"
#include "platform/platform.h"

#include <QDebug>
#include <QSysInfo>

QCoro::Task<bool> AppState::login(QString email, QString password) {
    busy = true;
    error.reset();
    notice.reset();
    notify();
    // Whatever an earlier session left waiting must not carry on into this one.
    ++session;
    // The login request must not carry an earlier session's token.
    api.accessToken.reset();

    const QString trimmed = email.trimmed();
    std::optional<QString> failure;
    try {
        Json credentials = Json::object();
        credentials["email"] = json::str(trimmed);
        credentials["password"] = json::str(password);
        auto signingIn = api.post(QString::fromLatin1(service_paths::login), std::move(credentials));
        const Json reply = co_await std::move(signingIn);
        const auto token = json::text(reply, "access_token");
        if (!token)
            throw ApiException(502, messages::badReply());
        api.accessToken = json::qstr(*token);

        Json device = Json::object();
        device["device_key"] = store.deviceKey();
        device["name"] = json::str(QSysInfo::machineHostName());
        device["os"] = platform::osName();
        device["version"] = settings::kVersion;
        // The reply is the configuration document.
        auto registering =
            api.postDocument(QString::fromLatin1(service_paths::registerDevice), std::move(device));
        Json document = co_await std::move(registering);
        const Json* registered = json::object(document, "device");
        const auto deviceId = registered ? json::text(*registered, "id") : std::nullopt;
        if (!deviceId)
            throw ApiException(502, messages::badReply());
        // Checked before anything is stored, so a reply the program cannot use leaves no half session.
        const Json* state = json::find(document, "state");
        _checkState(state ? *state : Json());

        auto adopting = _adoptLeftWork(trimmed, *deviceId);
        co_await std::move(adopting);
        store.data["device_id"] = *deviceId;
        store.data["email"] = json::str(trimmed);
        auto keeping = store.writeToken(*token);
        co_await std::move(keeping);
        _setConfig(std::move(document));
        co_await _persist();

        phase = Phase::signedIn;
        online = true;
        _start();
        if (store.vault().memoryOnly())
            notice =
                notice ? *notice + QLatin1Char(' ') + messages::signInNotKept() : messages::signInNotKept();
    } catch (...) {
        // TLS failures, a refused plain-http request, a vault or disk that cannot be written: the user
        // still needs to see why the sign-in did not happen, as for the service's refusal: before a session
        // there is none to end, and every failure of a sign-in is shown.
        failure = failure_policy::shownText(std::current_exception());
    }

    busy = false;
    if (failure)
        error = failure;
    notify();
    co_return !failure.has_value();
}

QCoro::Task<> AppState::_adoptLeftWork(const QString& email, const std::string& deviceId) {
    const auto previousEmail = json::text(store.data, "email");
    const auto previousDevice = json::text(store.data, "device_id");
    const bool sameEmail =
        previousEmail && json::qstr(*previousEmail).compare(email, Qt::CaseInsensitive) == 0;
    // No device recorded: the last session ended cleanly, and nothing of it is left but the recent entries.
    // The same account on the same device takes over what its last session left, and sends it.
    if (sameEmail && (!previousDevice || *previousDevice == deviceId)) {
        outbox->release();
        co_return;
    }
    // The recent entries name the other account's projects, tasks and notes.
    if (!sameEmail)
        store.data.erase("recent");
    const int left = pending() + _pendingShots();
    outbox->discard();
    outbox = std::make_shared<Outbox>();
    store.outboxLog().clear();
    _dropSessionWork();
    try {
        co_await shotKeeper->clear();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Clearing the screenshots failed:" << e.what();
    }
    if (left > 0) {
        qInfo().noquote() << "Discarded" << left << "unsent items of the previous account";
        notice = messages::leftWorkDiscarded(left);
    }
}

int AppState::_pendingShots() const {
    int n = 0;
    for (const Json& record : shotKeeper->records())
        if (json::text(record, "status") == std::optional<std::string>("pending"))
            ++n;
    return n;
}

QCoro::Task<> AppState::logout() {
    const std::uint64_t mine = session;
    // The closed block reaches the outbox through _onBlock; the open application summary is left alone.
    if (tracking() && acc)
        acc->flush();
    try {
        auto box = outbox;
        // An offline stop of the flush still lets the heartbeat be tried; a service error skips it.
        auto flushing = box->flush(api, json::str(deviceId().value_or(QString())));
        co_await std::move(flushing);
        _stillIn(mine);
        auto goingOffline = api.post(QString::fromLatin1(service_paths::heartbeat), _offlineHeartbeat());
        co_await std::move(goingOffline);
    } catch (...) {
        // Best effort: the session data is cleared below in every case.
    }
    // A 401 elsewhere may have ended the session meanwhile; it is not ended twice.
    if (session == mine)
        co_await _endSession(std::nullopt, false);
}

QCoro::Task<> AppState::_endSession(std::optional<QString> message, bool keepWork) {
    // Work of this session that is still waiting stops at its next step; what was queued is discarded
    // before any wait, so that no flush under way sends another item. When the service ended the session
    // (an expired or revoked sign-in), the queue, the screenshots and the device id stay instead, for the
    // same account's next sign-in (_adoptLeftWork): they hold paid time the service has not seen.
    ++session;
    endingSession = true;
    int kept = 0;
    if (keepWork) {
        // The window counted so far waits with the rest rather than be dropped.
        _queueOpenBlock();
        _queueOpenApps();
        outbox->hold();
        kept = pending() + _pendingShots();
    } else {
        outbox->discard();
        outbox = std::make_shared<Outbox>();
    }
    _dropSessionWork();
    // The session ends in memory even when the vault or the disk fails, so that a rejected token is
    // never used again by this run.
    try {
        co_await store.writeToken(std::nullopt);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Removing the saved sign-in failed:" << e.what();
    }
    // What was sent belongs to this session only.
    journal->remove();
    store.data.erase("config");
    if (keepWork) {
        outbox->record(store.outboxLog());
    } else {
        store.data.erase("device_id");
        store.outboxLog().clear();
        try {
            co_await shotKeeper->clear();
        } catch (const std::exception& e) {
            qWarning().noquote() << "Clearing the screenshots failed:" << e.what();
        }
    }
    try {
        auto emptying = store.outboxLog().commit();
        co_await std::move(emptying);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Writing the outbox's log failed:" << e.what();
    }
    try {
        co_await store.save();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Saving the state file failed:" << e.what();
    }
    if (message && kept > 0)
        message = messages::sessionEndedWorkKept(*message, kept);
    // The company's project list goes with the session, after any write of it still on its way.
    co_await store.removeApart(kProjectsFile);
    projectsApartGen = projectsTriedGen = ~std::uint64_t(0);
    projectsTag.clear();

    api.accessToken.reset();
    config.reset();
    ++configGen;
    attendance.reset();
    timer.reset();
    // The ended session's rules and offer are not the next one's: until its own arrive, the defaults hold.
    update.reset();
    shotKeeper->configure(QStringLiteral("off"), 5, 15);
    _applyAppRules(AppTrackingRules{});
    idleTracker().threshold = rules::idleThresholdSeconds(nullptr);
    _clearLocal();
    error = message;
    phase = Phase::signedOut;
    endingSession = false;
    notify();
}

QCoro::Task<> AppState::_endSessionFor(std::exception_ptr failure) {
    const bool expired = failure_policy::classify(failure).status == 401;
    auto ending = _endSession(expired ? messages::sessionEnded() : failure_policy::shownText(failure), true);
    co_await std::move(ending);
}

void AppState::_clearLocal() {
    localClockedIn.reset();
    localClockInAt.reset();
    localTimer = false;
    localRunning.reset();
}
