#include "app/state/app_state.h"

#include "app/core/async.h"
#include "app/core/clock.h"
#include "app/core/deadline.h"
#include "app/core/settings.h"
#include "app/core/store.h"
#include "app/service/api.h"
#include "app/service/outbox.h"
#include "app/service/paths.h"
#include "app/service/sent_journal.h"
#include "app/state/app_messages.h"
#include "app/state/failure_policy.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <qcoro/qcorosignal.h>

using namespace std::chrono_literals;

AppState::AppState(Api& api, Store& store, const Clock& clock, QObject* parent)
    : QObject(parent), stateAt(clock.now()), api(api), store(store), clock(clock),
      outbox(std::make_shared<Outbox>()), journal(std::make_unique<SentJournal>(store.folder())) {
    this->api.onAccepted = [this](const QString& path, const Json& body,
                                  const std::optional<QString>& token) { _journalSent(path, body, token); };
}

AppState::~AppState() {
    api.onAccepted = nullptr;
}

// --- Getters ---

bool AppState::clockedIn() const {
    if (localClockedIn)
        return *localClockedIn;
    return attendance && json::isTrue(*attendance, "clocked_in");
}

bool AppState::tracking() const {
    return clockedIn() || running().has_value();
}

std::optional<QString> AppState::deviceId() const {
    const auto id = json::text(store.data, "device_id");
    if (!id)
        return std::nullopt;
    return json::qstr(*id);
}

namespace {

Json configObject(const std::optional<Json>& config, const char* key) {
    if (!config)
        return Json::object();
    const Json* v = json::object(*config, key);
    return v ? *v : Json::object();
}

} // namespace

Json AppState::schedule() const {
    return configObject(config, "schedule");
}
Json AppState::company() const {
    return configObject(config, "company");
}
Json AppState::user() const {
    return configObject(config, "user");
}
Json AppState::privacy() const {
    return configObject(config, "privacy");
}

int AppState::pending() const {
    return static_cast<int>(outbox->items.size());
}
int AppState::pendingActions() const {
    return outbox->actions();
}

QString AppState::savedEmail() const {
    return json::qtext(store.data, "email");
}
Instant AppState::now() const {
    return clock.now();
}
const std::vector<std::shared_ptr<OutboxItem>>& AppState::waitingItems() const {
    return outbox->items;
}
const Json& AppState::sentEntries() const {
    return journal->entries;
}
Json AppState::shotRecords() const {
    return shotKeeper->records();
}
Json AppState::visibleShots() const {
    return shotKeeper->visible();
}
QString AppState::shotMode() const {
    return shotKeeper->mode;
}
QString AppState::shotTiming() const {
    return shotKeeper->timing();
}
bool AppState::appTitlesKept() const {
    return apps && apps->titles();
}

// --- Start-up ---

QCoro::Task<> AppState::init() {
    // The store loads the outbox from its log. A list put into the data by hand (not through the store's
    // load) is taken as it is and reaches the log with the next save.
    // A list the store could not move into the log (a full or read-only folder) stays in the state file
    // until a write of the log succeeds (_persist).
    const Json* stored = json::find(store.data, "outbox");
    const bool listed = stored && stored->is_array() && !stored->empty();
    outbox = listed ? Outbox::fromJson(stored) : Outbox::fromLog(store.outboxLog());
    if (!listed || store.outboxLog().size() > 0)
        store.data.erase("outbox");
    _resumeQueuedWindows();
    if (const Json* cached = json::object(store.data, "config"))
        config = *cached;
    else
        config.reset();
    ++configGen;
    _loadProjectsApart();
    if (journal->load(clock.now()))
        _saveJournal();
    _pruneJournal(clock.now());

    auto reading = _readToken();
    const auto token = co_await std::move(reading);
    if (!token || !deviceId()) {
        // The queue, screenshots and device id stay: they may belong to whoever signs in next, which login
        // decides. A journal left by a session that did not end cleanly belongs to no one now.
        journal->remove();
        phase = Phase::signedOut;
        notify();
        co_return;
    }
    api.accessToken = json::qstr(*token);

    std::exception_ptr failure;
    try {
        co_await _loadConfig();
    } catch (...) {
        failure = std::current_exception();
    }

    const auto outcome = failure_policy::outcome(failure_policy::Caller::startUp, failure);
    if (!outcome) {
        phase = Phase::signedIn;
        startDetached(_sync(true), "Synchronisation");
    } else if (*outcome == failure_policy::Outcome::endSession) {
        co_await _endSessionFor(failure);
    } else {
        // Work from the cached configuration; a TLS failure or a failed save recovers the same way as an
        // unreachable service, with the reason shown. A refusal keeps the empty documents.
        if (*outcome == failure_policy::Outcome::offline) {
            online = false;
            if (const auto reason = failure_policy::offlineReason(failure))
                error = *reason;
        } else
            error = failure_policy::shownText(failure);
        phase = config ? Phase::signedIn : Phase::signedOut;
        const Json* cachedState = config ? json::find(*config, "state") : nullptr;
        if (cachedState && failure_policy::classify(failure).kind != failure_policy::Failure::Kind::refused) {
            try {
                _applyState(Json(*cachedState));
            } catch (const ApiException&) {
                // A cached state of the wrong shape: keep the empty documents.
            }
        }
    }

    _start();
    notify();
}

QCoro::Task<std::optional<std::string>> AppState::_readToken() {
    const auto until = std::chrono::steady_clock::now() + vaultPatience;
    for (;;) {
        std::string failure;
        try {
            auto reading = store.readToken();
            co_return co_await std::move(reading);
        } catch (const platform::VaultAbsent& e) {
            // Nothing that could answer is running or starting: waiting would only hold the window.
            qWarning().noquote() << "The saved sign-in could not be read:"
                                 << QString::fromStdString(e.what());
            co_return std::nullopt;
        } catch (const platform::VaultUnavailable& e) {
            failure = e.what();
        }
        // At autostart the keyring may still be starting or waiting to be unlocked.
        if (std::chrono::steady_clock::now() >= until) {
            qWarning().noquote() << "The saved sign-in could not be read:" << QString::fromStdString(failure);
            co_return std::nullopt;
        }
        // A public signal to await: awaiting QTimer::timeout binds its private tag from a null pointer.
        deadline_detail::Finish pause;
        QTimer::singleShot(std::min<std::chrono::milliseconds>(500ms, vaultPatience), &pause,
                           [&pause] { Q_EMIT pause.done(); });
        co_await qCoro(&pause, &deadline_detail::Finish::done);
    }
}

void AppState::_start() {
    refreshDesktopLimits();
    if (ticker)
        return;
    ticker = std::make_unique<QTimer>();
    ticker->setInterval(1s);
    connect(ticker.get(), &QTimer::timeout, this, &AppState::_onTick);
    if (autoTick)
        ticker->start();
}

// --- The tick ---

void AppState::_onTick() {
    ++tickCount;
    _watchSleep();
    if (phase != Phase::signedIn || endingSession)
        return;
    const Instant now = clock.now();
    _pruneJournal(now);
    if (tracking()) {
        _senseInput(now);
        _shootIfDue(now);
        _senseForeground(now);
    } else {
        _senseInputStopped();
        _pauseForeground();
        appTracker().flush();
    }
    if (tickCount % 30 == 0)
        startDetached(_sync(tickCount % 60 == 0), "Synchronisation");
    if (tickCount % 60 == 0)
        refreshDesktopLimits();
    notify();
}

// --- Shutdown ---

namespace {

QCoro::Task<> flushOnly(std::shared_ptr<Outbox> box, Api& api, std::string deviceId) {
    co_await box->flush(api, std::move(deviceId));
}

QCoro::Task<> postOnly(Api& api, QString path, Json body) {
    co_await api.post(std::move(path), std::move(body));
}

} // namespace

Json AppState::_deviceIdOrNull() const {
    const auto id = deviceId();
    return id ? Json(json::str(*id)) : Json(nullptr);
}

Json AppState::_offlineHeartbeat() const {
    Json body = Json::object();
    body["device_id"] = _deviceIdOrNull();
    body["version"] = settings::kVersion;
    body["state"] = "offline";
    return body;
}

QCoro::Task<> AppState::_sendGoingOffline(std::chrono::milliseconds flushLimit,
                                          std::chrono::milliseconds heartbeatLimit) {
    try {
        auto flushing = flushOnly(outbox, api, json::str(deviceId().value_or(QString())));
        co_await withinLimit(std::move(flushing), flushLimit);
        auto goingOffline = postOnly(api, QString::fromLatin1(service_paths::heartbeat), _offlineHeartbeat());
        co_await withinLimit(std::move(goingOffline), heartbeatLimit);
    } catch (...) {
        // The service is best effort here; what was not sent stays in the outbox, saved by the caller.
    }
}

QCoro::Task<> AppState::shutdown(std::chrono::milliseconds flushLimit,
                                 std::chrono::milliseconds heartbeatLimit) {
    shuttingDown = true;
    if (ticker) {
        ticker->stop();
        ticker.reset();
    }
    if (phase != Phase::signedIn)
        co_return;

    // The open application summary is not queued here; the block stays open.
    _queueOpenBlock();
    // Saved before anything waits on the network: the system may end the process at any moment now.
    try {
        co_await _persist();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Saving the state file at shutdown failed:" << e.what();
    }
    co_await _sendGoingOffline(flushLimit, heartbeatLimit);
    _saveJournal();
    try {
        co_await _persist();
    } catch (const std::exception& e) {
        // The process is ending: nothing left to show the failure to.
        qWarning().noquote() << "Saving the state file at shutdown failed:" << e.what();
    }
}

void AppState::_loadProjectsApart() {
    std::string tag;
    if (config) {
        if (const auto named = json::text(*config, "projects_tag"))
            tag = *named;
        config->erase("projects_tag");
    }
    if (config && !tag.empty() && !config->contains("projects")) {
        if (const std::optional<QByteArray> text = store.readApart(kProjectsFile)) {
            std::optional<Json> file = json::parse(*text);
            Json* list =
                file && file->is_object() && json::text(*file, "tag") == tag ? &(*file)["projects"] : nullptr;
            if (list && list->is_array()) {
                (*config)["projects"] = std::move(*list);
                projectsApartGen = projectsTriedGen = configGen;
                projectsTag = tag;
                return;
            }
        }
    }
    // A file no configuration names (a crash during a replacement, an earlier version's sign-out) is of
    // no use and may be another session's: it goes (nothing to do when there is none).
    startDetached(store.removeApart(kProjectsFile), "Removing a project list no configuration names");
}

void AppState::_setConfigKey(const char* key, Json value) {
    if (!config)
        return;
    if (!config->contains(key))
        ++configGen;
    (*config)[key] = std::move(value);
}

QCoro::Task<> AppState::_persistConfig() {
    // The project list is most of a large company's configuration (10^5 projects: 17 MB of JSON, some
    // 100 ms to encode) and changes only with a new document, while the rest (the service's state) changes
    // at every pass: the list is written to a file of its own once per document, and the state file holds
    // the rest and the tag of that file.
    const std::uint64_t generation = configGen;
    const std::uint64_t mine = session;
    const Json* list = json::find(*config, "projects");
    if (list && projectsApartGen != generation && projectsTriedGen != generation && !shuttingDown) {
        projectsTriedGen = generation;
        const std::string tag =
            QByteArray::number(QRandomGenerator::system()->generate64(), 16).toStdString();
        // Put together by hand: a copy of the list in a JSON object would cost as much as encoding it.
        QByteArray text = "{\"tag\":" + json::dump(Json(tag)) + ",\"projects\":" + json::dump(*list) + '}';
        auto writing = store.writeApart(kProjectsFile, std::move(text));
        try {
            co_await std::move(writing);
            if (configGen == generation) {
                projectsApartGen = generation;
                projectsTag = tag;
            }
        } catch (const std::exception& e) {
            // The state file keeps the list itself, as it did before the list was kept apart.
            qWarning().noquote() << "Saving the project list failed:" << e.what();
        }
        // The session ended while the list was written: its end removes the file after this write, and
        // nothing of it goes back into the state file.
        if (session != mine || endingSession || !config)
            co_return;
    }
    const bool apart = projectsApartGen == configGen && config->contains("projects");
    Json stored = Json::object();
    for (const auto& [key, value] : config->items())
        if (!apart || key != "projects")
            stored[key] = value;
    if (apart)
        stored["projects_tag"] = projectsTag;
    store.data["config"] = std::move(stored);
}

QCoro::Task<bool> AppState::_persistOrTell() {
    try {
        co_await _persist();
    } catch (const std::exception&) {
        co_return false; // saveProblem tells the user; the next save tries again
    }
    co_return true;
}

QCoro::Task<> AppState::_persist() {
    try {
        // The outbox's changes go to its log, a few lines each; the state file no longer carries it.
        outbox->record(store.outboxLog());
        if (config)
            co_await _persistConfig();
        auto logging = store.outboxLog().commit();
        co_await std::move(logging);
        // The log now holds the queue an earlier version's state file carried.
        store.data.erase("outbox");
        co_await store.save();
    } catch (const std::exception& e) {
        // A full or read-only disk: the user must know that what is kept now lives only in memory. Every
        // later save tries again.
        if (!saveProblem) {
            qWarning().noquote() << "Saving failed:" << e.what();
            saveProblem = messages::cannotSave();
            notify();
        }
        throw;
    }
    if (saveProblem) {
        saveProblem.reset();
        notify();
    }
}
