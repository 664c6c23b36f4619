#pragma once
// The one observable application state: owns the components, runs the one-second tick, signs in and out,
// keeps in step with the service and carries out the user's timer and attendance actions. Observers connect
// to changed() and rebuild from the fields and getters.
//
// Definitions are split by concern, and the header's sections follow the files: app_state.cpp (getters,
// views, start-up, tick, shutdown), app_state_session.cpp (sign-in and sign-out), app_state_sync.cpp
// (synchronisation and server rules), app_state_journal.cpp (the sent journal), app_state_actions.cpp (timer
// and attendance), app_state_sensing.cpp (input, idle tracker, activity blocks), app_state_away.cpp
// (away-time prompt and answer), app_state_apps.cpp (application tracking), app_state_shots.cpp
// (screenshots), app_state_update.cpp (update installation). What a failure leads to: failure_policy.h.
//
// In these coroutines a call is first stored in a local task and then awaited
// (`auto t = f(x()); co_await std::move(t);`) when its argument list builds a capturing lambda or an
// optional<QString> temporary: with GCC 12 such a temporary inside the awaited expression corrupted the
// heap.

#include "app/core/json.h"
#include "app/core/server_rules.h"
#include "app/core/timefmt.h"
#include "app/sensing/activity.h"
#include "app/sensing/foreground.h"
#include "app/sensing/idle_prompt.h"
#include "app/sensing/patterns.h"
#include "app/service/api.h"
#include "app/shots/shots.h"
#include "app/update/updater.h"
#include "platform/platform.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Clock;
class Outbox;
struct OutboxItem;
class SentJournal;
class QTimer;
class Store;

enum class Phase { loading, signedOut, signedIn };

class AppState : public QObject {
    Q_OBJECT
public:
    AppState(Api& api, Store& store, const Clock& clock, QObject* parent = nullptr);
    ~AppState() override;

    // --- Shell and update ---
    std::optional<double> downloadProgress; // progress of a running update download, 0 to 1
    // Whether the window is open; the shell sets it. An update's installer starts the new version the same.
    std::function<bool()> windowShown;

    // --- Session and messages ---
    Phase phase = Phase::loading;
    // Counts sign-ins and session ends. Work takes the number at its start and, after each wait, stops when
    // it changed: nothing of an ended session is sent, applied or queued afterwards.
    std::uint64_t session = 0;
    // Thrown when work finds its session ended; the work that took the number catches it and ends quietly.
    struct SessionOver {};
    std::optional<QString> error;
    std::optional<QString> notice;
    // Set while the state cannot be saved (a full or read-only disk), until a save succeeds again; shown
    // where there is no other error.
    std::optional<QString> saveProblem;
    bool busy = false;
    bool online = true;

    // --- Service documents ---
    std::optional<Json> config;     // configuration document
    std::optional<Json> attendance; // attendance document
    std::optional<Json> timer;      // timer document
    std::optional<Json> update;     // announced update
    std::optional<Instant> lastSyncAt;
    std::optional<IdlePrompt> idlePrompt; // pending away-time question
    Instant stateAt;                      // when attendance and timer were last received

    // --- Optimistic local state (while actions wait in the outbox) ---
    std::optional<bool> localClockedIn;
    std::optional<Instant> localClockInAt;
    bool localTimer = false;
    std::optional<Json> localRunning;

    // --- Tick loop ---
    std::int64_t tickCount = 0;
    bool syncing = false;
    // Tests turn this off before init or login: the ticker is then created but never fires, and they call
    // the tick themselves.
    bool autoTick = true;
    // How long start-up keeps asking a secret store that cannot be asked yet (locked, not started) before
    // it goes on signed out; tests shorten it.
    std::chrono::milliseconds vaultPatience{5000};

    // --- Getters (app_state.cpp) ---
    bool tracking() const;
    bool clockedIn() const;
    std::optional<QString> deviceId() const;
    Json schedule() const;
    Json company() const;
    Json user() const;
    Json privacy() const;
    int pending() const;
    int pendingActions() const;

    // --- Views for the screens, read-only (app_state.cpp) ---
    QString savedEmail() const; // the email of the last sign-in on this computer, empty when none
    Instant now() const;        // the clock's time
    // The work waiting to be sent, oldest first; valid until the queue changes.
    const std::vector<std::shared_ptr<OutboxItem>>& waitingItems() const;
    // What the service accepted today and yesterday (an array of journal entries).
    const Json& sentEntries() const;
    Json shotRecords() const;  // the screenshot records (copies)
    Json visibleShots() const; // the records not deleted, in list order
    QString shotMode() const;  // "off", "blurred", or another text for unblurred screenshots
    QString shotTiming() const;
    bool appTitlesKept() const; // window titles are counted with the applications

    // --- Start-up, tick, shutdown (app_state.cpp) ---
    QCoro::Task<> init();
    // Saves first, then sends what waits within flushLimit and the going-offline heartbeat within
    // heartbeatLimit, then saves again. The end of a Windows session leaves a few seconds: shorter limits.
    QCoro::Task<> shutdown(std::chrono::milliseconds flushLimit = std::chrono::seconds(3),
                           std::chrono::milliseconds heartbeatLimit = std::chrono::seconds(2));
    void notify() { Q_EMIT changed(); }

    // --- Sign-in and sign-out (app_state_session.cpp) ---
    QCoro::Task<bool> login(QString email, QString password);
    QCoro::Task<> logout();

    // --- Synchronisation (app_state_sync.cpp) ---
    QCoro::Task<> refresh();

    // --- Timer and attendance (app_state_actions.cpp) ---
    QCoro::Task<> clockIn();
    QCoro::Task<> clockOut();
    QCoro::Task<> startTimer(std::optional<QString> projectId = std::nullopt,
                             std::optional<QString> taskId = std::nullopt,
                             std::optional<QString> note = std::nullopt);
    QCoro::Task<> stopTimer();
    QCoro::Task<> switchTo(Json entry);
    QCoro::Task<> toggleTimer();
    std::vector<Json> recent() const;
    std::vector<Json> projects() const;
    // Changes whenever the configuration (and so its project list) is replaced: screens copy the projects
    // only when it moved, not on every change notification.
    std::uint64_t configGeneration() const { return configGen; }
    // The configuration's project list itself (an array), or none; valid until the configuration changes.
    const Json* projectList() const;
    std::optional<Json> running() const;
    std::chrono::microseconds runningFor() const;
    std::int64_t workedMinutesNow() const;
    std::int64_t taskMinutesNow() const;

    // --- Activity (app_state_sensing.cpp) ---
    std::optional<Block> liveBlock() const;

    // --- What this desktop lets the program record (app_state_sensing.cpp) ---
    // One measure that is not fully available here: its name ("Activity") and what the platform said.
    struct DesktopLimit {
        QString measure;
        platform::Capability capability;
        bool operator==(const DesktopLimit&) const = default;
    };
    // In the order working time, activity, applications and titles, screenshots, shortcuts, tray; asked of
    // the probes at sign-in, when the rules change and once a minute (desktops come and go, a permission may
    // be granted). Applications and screenshots count only while the company records them.
    std::vector<DesktopLimit> desktopLimits;
    // The shell's part: whether its shortcuts were registered and a tray shows the icon.
    platform::Capability shortcuts;
    platform::Capability tray;
    // Asks the probes again; true when anything changed.
    bool refreshDesktopLimits();

    // --- Sleep (app_state_sleep.cpp) ---
    // The computer is about to sleep (suspend, hibernation): the open block and summary are queued and
    // saved, then what waits is sent and the going-offline heartbeat tried within the seconds a suspend
    // leaves. The open block stays open.
    QCoro::Task<> prepareForSleep();

    // --- Away time (app_state_away.cpp) ---
    QCoro::Task<> resolveIdle(bool keep, std::optional<QString> reason = std::nullopt);

    // --- Screenshots (app_state_shots.cpp) ---
    // The user's deletion of one screenshot, with its notice or error.
    QCoro::Task<> deleteShot(QString key);

    // --- Update (app_state_update.cpp) ---
    // Download, shut down, start the installer, quit; one at a time. Nothing where the program does not
    // install updates itself (updateInstaller()).
    QCoro::Task<> installUpdate();
    // What the installer of an update this program ended for left in the data folder ("update-result.json"):
    // shown once, as a notice when the update is in place, as an error when it is not; the file is removed.
    void _takeUpdateResult();
    // Who installs new versions on this computer; the update banner shows the offer by it.
    platform::UpdateInstaller updateInstaller() const { return updater->installer; }
    // Where the program would install them itself, the administrator may keep that to themselves.
    void setUpdateInstaller(platform::UpdateInstaller installer) { updater->installer = installer; }

Q_SIGNALS:
    void changed();
    // The program should end (the update's installer runs); the shell quits.
    void quitRequested();
    // The user should see the window (the away-time question); the shell brings it forward.
    void windowRequested();
    // A screenshot was taken (and sent, or not): its frame and encoding buffers are free again, and the
    // shell may give their memory back while the window is hidden.
    void shotDone();

private:
    // The components and inner steps below are reached from outside only by the test fixture and by the
    // benchmarks that run the state without it.
    friend struct AppStateFixture;
    friend struct AppStateBench;

    // --- Components ---
    Api& api;
    Store& store;
    const Clock& clock;
    // Screenshot schedule, records and files; shares the store. Tests put in one with a fake capturer.
    std::unique_ptr<ShotKeeper> shotKeeper =
        std::make_unique<ShotKeeper>(platform::makeScreenCapturer(), store);
    // Activity sensing (app_state_sensing.cpp). The probe is the operating system's, made at the first read
    // unless a test put a fake here; acc and idle are made at their first use (accumulator(), idleTracker()).
    std::unique_ptr<platform::InputProbe> inputProbe;
    std::unique_ptr<ActivityAccumulator> acc;
    std::unique_ptr<IdleTracker> idle;
    PatternDetector patterns;

    // Reads the foreground window; tests put a fake in its place.
    std::unique_ptr<platform::ForegroundProbe> foregroundProbe = platform::makeForegroundProbe();
    // Seconds per application and site; made at its first use (appTracker()).
    std::unique_ptr<AppTracker> apps;
    // Update download and installer launch.
    std::unique_ptr<Updater> updater = std::make_unique<Updater>();

    // Work waiting to be sent. Replaced when a session ends: keep a local copy across every co_await.
    std::shared_ptr<Outbox> outbox;
    // What the service accepted today and yesterday ("sent.json"), for the "What was sent" view.
    std::unique_ptr<SentJournal> journal;

    // The one-second tick: made at start-up or sign-in, kept across sessions, gone at shutdown.
    std::unique_ptr<QTimer> ticker;
    // Set while _endSession waits, so that ticks neither count nor queue into the session that is ending.
    bool endingSession = false;
    // Changes when the configuration is replaced or gains a key: an insertion into the document may move
    // every value in it, the project list included, so pointers into it are good only for one generation.
    std::uint64_t configGen = 0;
    // Sets a key of the configuration, with a new generation when the key is new.
    void _setConfigKey(const char* key, Json value);

    // The project list kept apart: "projects.json" holds {"tag", "projects"}, and the state file's
    // configuration names the tag it goes with ("projects_tag"), so that a start never takes a list of
    // another configuration. projectsApartGen: the configuration whose list the file holds (none: the
    // state file holds it); projectsTriedGen: the one last written, so a failed write is not repeated at
    // every save; shuttingDown: the last save keeps the list inline rather than wait for a second file.
    std::uint64_t projectsApartGen = ~std::uint64_t(0);
    std::uint64_t projectsTriedGen = ~std::uint64_t(0);
    std::string projectsTag;
    bool shuttingDown = false;
    static constexpr QLatin1String kProjectsFile{"projects.json"};
    // Saves the configuration into the state file's data, its project list apart (AppState::_persist).
    QCoro::Task<> _persistConfig();
    // At start-up: the project list of the cached configuration, from its file when it is kept apart.
    void _loadProjectsApart();
    // The ids of the configuration's projects for configGen, made when recent() first needs them.
    struct ProjectIds {
        std::uint64_t generation = ~std::uint64_t(0);
        const Json* list = nullptr;
        std::size_t size = 0;
        std::set<std::string> ids;
    };
    mutable ProjectIds projectIds;
    int journalDay = 0; // the local day (Julian day number) of the last prune

    // --- Start-up, tick, shutdown (app_state.cpp) ---
    // The saved token, asked again for a while when the store cannot be asked yet; none when it stays so.
    QCoro::Task<std::optional<std::string>> _readToken();
    void _start();
    void _onTick();
    QCoro::Task<> _persist();
    // The same where a failed save must not end the work that asked for it: false when it failed, which
    // saveProblem then shows.
    QCoro::Task<bool> _persistOrTell();
    // The state file's device id as a JSON text, or null.
    Json _deviceIdOrNull() const;
    // Body of the "going offline" heartbeat (sign-out and shutdown).
    Json _offlineHeartbeat() const;
    // Sends what waits within flushLimit, then the going-offline heartbeat within heartbeatLimit; a failure
    // or time-out ends it quietly (what was not sent stays queued).
    QCoro::Task<> _sendGoingOffline(std::chrono::milliseconds flushLimit,
                                    std::chrono::milliseconds heartbeatLimit);
    void _stillIn(std::uint64_t taken) const {
        if (taken != session)
            throw SessionOver{};
    }

    // --- Sign-in and sign-out (app_state_session.cpp) ---
    // At sign-in: work that an earlier account left on this computer (a start without its token) is not
    // sent under this one. The same account keeps all of it; another one finds it discarded, with a notice.
    QCoro::Task<> _adoptLeftWork(const QString& email, const std::string& deviceId);
    // Screenshots taken and not yet sent.
    int _pendingShots() const;
    // keepWork: the service ended the session; its queue, screenshots and device id wait on this computer
    // for the same account's next sign-in. Otherwise (the user's sign-out) they go with it.
    QCoro::Task<> _endSession(std::optional<QString> message, bool keepWork);
    void _clearLocal();
    // Ends the session for a failure whose outcome says so, with the service's reason (none for 401).
    QCoro::Task<> _endSessionFor(std::exception_ptr failure);

    // --- Synchronisation (app_state_sync.cpp) ---
    QCoro::Task<> _sync(bool force);
    QCoro::Task<> _flush();
    QCoro::Task<> _heartbeat();
    QString _heartbeatState() const;
    // The heartbeat's reply: state, update offer, rules, privacy texts and the idle threshold.
    void _applyHeartbeat(const Json& reply);
    void _applyRules(const Json& rules);
    void _applyState(const Json& state);
    void _setConfig(Json document);
    QCoro::Task<> _loadConfig();
    // Throws when a state document lacks its objects; checked before anything is applied.
    static void _checkState(const Json& state);
    // A failed pass: offline, session-ending statuses, other service errors; anything else is rethrown.
    QCoro::Task<> _onPassFailure(std::exception_ptr failure);

    // --- Sent journal (app_state_journal.cpp) ---
    // An accepted request goes into the journal, which is saved without waiting; its failure is only logged.
    // token: the one the request was sent with; a request of another session than the current one is not
    // recorded.
    void _journalSent(const QString& path, const Json& body, const std::optional<QString>& token);
    // At start and on the first tick of each local day: what is older than yesterday goes.
    void _pruneJournal(Instant now);
    void _saveJournal();

    // --- Timer and attendance (app_state_actions.cpp) ---
    QCoro::Task<> _action(QString path, Json body, std::function<void()> offlineStep,
                          std::optional<Instant> at = std::nullopt);
    void _remember(std::optional<QString> projectId, std::optional<QString> taskId,
                   std::optional<QString> note, std::optional<QString> label);

    // --- Activity (app_state_sensing.cpp) ---
    ActivityAccumulator& accumulator();
    IdleTracker& idleTracker();
    void _onBlock(const Block& block);
    // Tick while tracking: input sample, idle step, patterns, activity second and its pattern score.
    void _senseInput(Instant now);
    // Tick while not tracking: forget the away start without a prompt, close the open block.
    void _senseInputStopped();
    // Queue the open block when it counted anything; it stays open.
    void _queueOpenBlock();
    // Session end: forget the open block, window, away start, pattern window and prompt unsent.
    void _dropSessionWork();
    // After a restart, the newest queued block and summary are the base of their windows, so a window
    // the program counts again goes on from them instead of replacing them with fewer seconds.
    void _resumeQueuedWindows();
    // The block of this window that is queued or was sent (today's sent journal), the one with more
    // seconds; none when neither holds one. A block opened for the window goes on from it.
    std::optional<Block> _heldBlock(Instant window) const;

    // --- Sleep (app_state_sleep.cpp) ---
    // The system's announcements before a sleep and after it (none where it makes none to a listener: the
    // shell passes Windows' on); made at the first tick unless a test put one here.
    std::unique_ptr<platform::SleepWatch> sleepWatch;
    bool sleepWatchMade = false;
    // The time the computer spent asleep since it started (platform::asleepMillis); tests put a clock of
    // their own here. lastAsleep: the last tick that sensed input, and the reading then.
    std::function<std::optional<std::int64_t>()> asleepClock = platform::asleepMillis;
    std::optional<std::pair<std::int64_t, std::int64_t>> lastAsleep;
    // Every tick: the watch's announcements.
    void _watchSleep();
    QCoro::Task<> _sleepThenReady();
    // Tick while tracking, before the idle step: a sleep since the previous tick is told to the idle tracker.
    void _noteSleep(Instant now);

    // --- Away time (app_state_away.cpp) ---
    void _onIdleEnd(Instant start, Instant end);
    QCoro::Task<> _record(Json body);

    // --- Application tracking (app_state_apps.cpp) ---
    AppTracker& appTracker();
    // Tick while tracking: the foreground reading (none during an away period) counted into apps.
    void _senseForeground(Instant now);
    // Not reading the window this tick: the probe stops listening for its changes.
    void _pauseForeground();
    // Whether an away period is in progress (the idle tracker's awayStart).
    bool _awayInProgress() const;
    void _queueOpenApps();
    // The summary of this window that is queued or was sent, as _heldBlock for blocks.
    std::optional<Json> _heldApps(Instant window) const;
    void _applyAppRules(const AppTrackingRules& rules);

    // --- Screenshots (app_state_shots.cpp) ---
    // Takes, announces and sends one screenshot; started by the tick without waiting.
    QCoro::Task<> _shoot(Instant now);
    // Tick while tracking: when the keeper says a screenshot is due, start _shoot without waiting.
    void _shootIfDue(Instant now);
    // A pass's screenshot upload failed: service errors and an unreachable service are rethrown for the
    // pass to handle; a local failure is shown.
    void _reportUploadFailure(std::exception_ptr failure);

    // --- Update (app_state_update.cpp) ---
    // Update sequence end: progress back to none; after a shutdown whose installer did not start, the
    // ticker again.
    void _endInstall(bool restartTicker);
};
