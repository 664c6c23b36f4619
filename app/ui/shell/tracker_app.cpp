#include "app/ui/shell/tracker_app.h"

#include "app/core/async.h"
#include "app/state/app_state.h"
#include "app/ui/screens/home_screen.h"
#include "app/ui/screens/login_screen.h"
#include "app/ui/screens/top_bar.h"
#include "app/ui/shell/shell_window.h"
#include "app/ui/widgets/sheet.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Windows ends a process a few seconds after it answered WM_ENDSESSION (or shows "this app is
// preventing shut-down" while it has not): the whole end fits in this.
constexpr std::chrono::milliseconds kSessionEndFlush = 2s;
constexpr std::chrono::milliseconds kSessionEndHeartbeat = 1s;
constexpr int kSessionEndWaitMs = 4500;

class SessionEndFilter final : public QAbstractNativeEventFilter {
public:
    explicit SessionEndFilter(TrackerApp& shell) : shell_(shell) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override {
        // Asked from outside to close (taskkill, a deployment tool): the program ends, in order. The
        // message goes no further, so that no window of ours is destroyed under the shutdown.
        if (platform::isCloseRequestFromOutside(eventType.constData(), message, shell_._mainWindowId())) {
            shell_._quitInOrder("asked to close");
            return true;
        }
        // Left to the toolkit as well: it answers the message.
        if (platform::powerMessage(eventType.constData(), message) == platform::PowerMessage::suspending)
            shell_._onSuspend();
        const platform::SessionEnd what = platform::sessionEndMessage(eventType.constData(), message);
        return what != platform::SessionEnd::none && shell_._onSessionEnd(what, result);
    }

private:
    TrackerApp& shell_;
};

} // namespace

TrackerApp::TrackerApp(AppState& app, ShellWindow& window, ShellServices services, QObject* parent)
    : QObject(parent), app_(app), window_(&window), services_(std::move(services)) {
    if (!services_.exitProcess)
        services_.exitProcess = [](int code) { std::_Exit(code); };

    connect(&app_, &AppState::changed, this, &TrackerApp::_onState);
    connect(&app_, &AppState::windowRequested, this, &TrackerApp::_showWindow);
    app_.windowShown = [this] { return window_ && window_->isVisible() && !window_->isMinimized(); };
    connect(&app_, &AppState::quitRequested, this, &TrackerApp::_quit);
    connect(&app_, &AppState::shotDone, window_, &ShellWindow::trimLater);
    connect(window_, &ShellWindow::closeRequested, this, &TrackerApp::_onCloseRequest);
    services_.tray->onLeftClick = [this] { _showWindow(); };
    services_.tray->onEntry = [this](const QString& key) { _onTrayEntry(key); };
    _initTray();
    _initHotkeys();
    try {
        if (services_.startAtLoginPolicy &&
            *services_.startAtLoginPolicy != services_.startAtLogin->isEnabled()) {
            if (*services_.startAtLoginPolicy)
                services_.startAtLogin->enable();
            else
                services_.startAtLogin->disable();
        }
        startAtLogin_ = services_.startAtLogin->isEnabled();
    } catch (const std::exception&) {
        startAtLogin_ = false;
    }
    _chooseScreen();
    sessionEndFilter_ = std::make_unique<SessionEndFilter>(*this);
    QCoreApplication::instance()->installNativeEventFilter(sessionEndFilter_.get());
}

TrackerApp::~TrackerApp() {
    // Torn down: stop observing. The shortcuts and the tray icon stay; only _quit removes them.
    disconnect(&app_, nullptr, this, nullptr);
    app_.windowShown = nullptr;
    services_.tray->onLeftClick = nullptr;
    services_.tray->onEntry = nullptr;
}

void TrackerApp::_onState() {
    _updateTray();
    _chooseScreen();
    if (closeWhenLoaded_ && app_.phase != Phase::loading) {
        closeWhenLoaded_ = false;
        _onCloseRequest();
    }
}

void TrackerApp::_chooseScreen() {
    if (!window_ || (shownPhase_ && *shownPhase_ == app_.phase))
        return;
    shownPhase_ = app_.phase;
    // A new screen at each change of phase, so its unfinished input starts fresh; the screens then
    // follow AppState::changed themselves.
    switch (app_.phase) {
    case Phase::loading:
        window_->setContent(nullptr);
        break;
    case Phase::signedOut:
        window_->setContent(new LoginScreen(app_));
        break;
    case Phase::signedIn: {
        auto* home = new HomeScreen(app_, StartAtLoginLink{[this] { return startAtLogin_; },
                                                           [this](bool on) { _setStartAtLogin(on); },
                                                           services_.startAtLoginPolicy.has_value()});
        // Without a tray icon its menu's quit entry is out of reach: the window's menu offers it.
        home->topBar()->offerQuit([this] { return !services_.tray->available(); },
                                  [this] { _quitInOrder("menu: quit"); });
        window_->setContent(home);
        break;
    }
    }
}

void TrackerApp::_showWindow() {
    if (!window_)
        return;
    if (window_->isMinimized())
        window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void TrackerApp::_onCloseRequest() {
    if (!window_ || quitting_)
        return;
    if (services_.tray->available()) {
        window_->hide();
        return;
    }
    // Without a tray icon a hidden window could only come back by the shortcut, and the program could
    // not be quit at all. Signed out nothing is tracked, so closing ends it; signed in the window is
    // minimised and says why the program goes on, and where to quit it.
    if (app_.phase == Phase::signedOut) {
        startDetached(_shutdownAndQuit(), "close: quit");
        return;
    }
    if (app_.phase == Phase::loading) {
        closeWhenLoaded_ = true;
        return;
    }
    window_->showMinimized();
    if (app_.phase == Phase::signedIn) {
        app_.notice = app_.tracking()
                          ? QStringLiteral("Orvalen goes on tracking while its window is minimised. "
                                           "To end it, choose Quit Orvalen in the menu.")
                          : QStringLiteral("Orvalen goes on running while its window is minimised. "
                                           "To end it, choose Quit Orvalen in the menu.");
        app_.notify();
    }
}

void TrackerApp::_initTray() {
    services_.tray->setIcon(services_.trayIconFile);
    if (!services_.tray->available())
        app_.tray = platform::Capability::unavailable(
            "This desktop shows no tray icons: closing the window minimises it, and Orvalen keeps tracking.");
    _updateTray();
}

void TrackerApp::_updateTray() {
    const TrayInput in = TrayInput::of(app_);
    const QString signature = ::traySignature(in);
    if (signature == lastTraySignature_)
        return;
    // Stored before the tray is told anything: a failing tray is not asked again for the same state.
    lastTraySignature_ = signature;
    services_.tray->setToolTip(trayTooltip(in));
    services_.tray->setMenu(trayEntries(in));
}

void TrackerApp::_onTrayEntry(const QString& key) {
    TrayActions actions;
    actions.show = [this] { _showWindow(); };
    actions.toggleTimer = [this] { startDetached(app_.toggleTimer(), "tray: toggle timer"); };
    actions.stopTimer = [this] { startDetached(app_.stopTimer(), "tray: stop timer"); };
    actions.clockIn = [this] { startDetached(app_.clockIn(), "tray: clock in"); };
    actions.clockOut = [this] { startDetached(app_.clockOut(), "tray: clock out"); };
    actions.switchTo = [this](Json entry) { startDetached(app_.switchTo(std::move(entry)), "tray: switch"); };
    actions.quit = [this] { _quitInOrder("tray: quit"); };
    actions.recent = [this] { return app_.recent(); };
    trayClick(key, actions);
}

QCoro::Task<> TrackerApp::_shutdownAndQuit(std::chrono::milliseconds flushLimit,
                                           std::chrono::milliseconds heartbeatLimit) {
    QPointer<TrackerApp> self(this);
    co_await app_.shutdown(flushLimit, heartbeatLimit);
    if (self)
        self->_quit();
}

std::uintptr_t TrackerApp::_mainWindowId() const {
    return window_ ? static_cast<std::uintptr_t>(window_->winId()) : std::uintptr_t(0);
}

void TrackerApp::_quitInOrder(const char* why) {
    if (quitting_ || sessionEnding_ || shuttingDown_)
        return;
    shuttingDown_ = true;
    startDetached(_shutdownAndQuit(), why);
}

void TrackerApp::_endSession() {
    if (quitting_ || sessionEnding_)
        return;
    sessionEnding_ = true;
    startDetached(_shutdownAndQuit(kSessionEndFlush, kSessionEndHeartbeat), "session end");
}

void TrackerApp::_onSuspend() {
    // Started here, not later from the event loop: the computer may sleep soon after this message is
    // answered, and the start saves before its first wait on the network.
    if (!quitting_ && !sessionEnding_)
        startDetached(app_.prepareForSleep(), "Saving before the computer sleeps");
}

bool TrackerApp::_onSessionEnd(platform::SessionEnd what, qintptr* result) {
    const auto window = window_ ? static_cast<std::uintptr_t>(window_->winId()) : std::uintptr_t(0);
    switch (what) {
    case platform::SessionEnd::query:
        // Ending is fine; say why it takes a moment once it happens.
        if (!quitting_)
            platform::blockSessionEnd(window, "Saving your tracked time");
        *result = 1;
        return true;
    case platform::SessionEnd::cancelled:
        platform::unblockSessionEnd(window);
        *result = 0;
        return true;
    case platform::SessionEnd::ending:
        // The process may be ended as soon as this message is answered: the end runs here, in a
        // nested loop, within the time the system allows.
        if (!quitting_ && !sessionEnding_) {
            _endSession();
            if (!quitting_) {
                QEventLoop wait;
                QTimer::singleShot(kSessionEndWaitMs, &wait, &QEventLoop::quit);
                wait.exec();
            }
            platform::unblockSessionEnd(window);
            _quit();
        }
        *result = 0;
        return true;
    case platform::SessionEnd::none:
        break;
    }
    return false;
}

void TrackerApp::_initHotkeys() {
    std::vector<HotKeyFilter::Binding> bindings;
    bindings.push_back({platform::PhysicalKey::t, [this] { _showWindow(); }});
    bindings.push_back({platform::PhysicalKey::s, [this] { _toggleTimer(); }});
    const std::size_t wanted = bindings.size();
    // A refusal is said on the home screen, with the way round it: the program's own arguments, bound to
    // keys in the desktop's keyboard settings.
    if (services_.hotKeys->add(std::move(bindings)) < wanted)
        app_.shortcuts =
            platform::Capability::needsSetup("Ctrl+Alt+T and Ctrl+Alt+S are not available on this desktop.",
                                             "Bind \"orvalen --show\" and \"orvalen --toggle-timer\" to keys "
                                             "in the desktop's keyboard settings.");
}

void TrackerApp::_toggleTimer() {
    if (app_.phase == Phase::signedIn && !app_.busy)
        startDetached(app_.toggleTimer(), "shortcut: toggle timer");
}

void TrackerApp::_onInstanceMessage(const QByteArray& message) {
    if (message == "show")
        _showWindow();
    else if (message == "toggle-timer")
        _toggleTimer();
}

void TrackerApp::_setStartAtLogin(bool on) {
    if (services_.startAtLoginPolicy)
        on = *services_.startAtLoginPolicy;
    try {
        if (on)
            services_.startAtLogin->enable();
        else
            services_.startAtLogin->disable();
        startAtLogin_ = services_.startAtLogin->isEnabled();
    } catch (const std::exception&) {
        // The flag keeps the last answer of the system.
    }
    Q_EMIT startAtLoginChanged(startAtLogin_);
    app_.notify();
}

void TrackerApp::_quit() {
    if (quitting_)
        return;
    quitting_ = true;
    // Quitting is certain even if a step below hangs.
    std::thread([exit = services_.exitProcess] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        exit(0);
    }).detach();
    services_.hotKeys->removeAll();
    services_.tray->remove();
    if (window_) {
        window_->setPreventClose(false);
        window_->close();
        window_->deleteLater();
    }
    QCoreApplication::exit(0);
}
