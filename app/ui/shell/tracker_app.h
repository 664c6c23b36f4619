#pragma once
// The application shell: which screen fills the window, the tray icon and its menu, the two global
// shortcuts, the start-at-login flag, and the orderly end of the process. It never changes tracking
// data itself: every entry and shortcut calls an operation of AppState.

#include "app/ui/shell/hot_key_filter.h"
#include "app/ui/shell/tray_service.h"
#include "platform/host.h"
#include "platform/shell.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class ShellWindow;
enum class Phase;

// The platform services the shell drives; tests put in recording ones.
struct ShellServices {
    std::unique_ptr<TrayService> tray;
    std::unique_ptr<HotKeyFilter> hotKeys;
    std::unique_ptr<platform::StartAtLogin> startAtLogin;
    QString trayIconFile;
    // The administrator's start at login (policy "StartAtLogin"): set, the user's entry is made to match
    // at every start and the menu cannot switch it.
    std::optional<bool> startAtLoginPolicy;
    // Ends the process at once (the quit watchdog); tests replace it.
    std::function<void(int code)> exitProcess;
};

class TrackerApp final : public QObject {
    Q_OBJECT
public:
    TrackerApp(AppState& app, ShellWindow& window, ShellServices services, QObject* parent = nullptr);
    ~TrackerApp() override;

    // --- The shell's operations ---
    void _showWindow();
    void _quit();
    void _setStartAtLogin(bool on);
    // The tray's quit, and a request from outside to close: the orderly shutdown, then quit; once.
    void _quitInOrder(const char* why);
    std::uintptr_t _mainWindowId() const;
    void _initTray();
    void _updateTray();
    void _initHotkeys();
    // The shortcut's work, also asked for by a later start with "--toggle-timer".
    void _toggleTimer();
    // A later start's request over the single-instance channel: "show" or "toggle-timer".
    void _onInstanceMessage(const QByteArray& message);
    void _onState();

    // The session ends (sign-out, shut-down, restart, or a termination signal): save, send what waits
    // and the going-offline heartbeat within the few seconds the system allows, then quit.
    void _endSession();
    // The computer is about to sleep (Windows' WM_POWERBROADCAST; logind's word reaches AppState itself).
    void _onSuspend();
    // A native session-end message; returns whether it was answered (result set).
    bool _onSessionEnd(platform::SessionEnd what, qintptr* result);

    bool startAtLogin() const { return startAtLogin_; }
    const QString& traySignature() const { return lastTraySignature_; }
    TrayService& tray() { return *services_.tray; }

Q_SIGNALS:
    void startAtLoginChanged(bool enabled);

private:
    void _onCloseRequest();
    void _onTrayEntry(const QString& key);
    void _chooseScreen();
    QCoro::Task<> _shutdownAndQuit(std::chrono::milliseconds flushLimit = std::chrono::seconds(3),
                                   std::chrono::milliseconds heartbeatLimit = std::chrono::seconds(2));

    AppState& app_;
    QPointer<ShellWindow> window_;
    ShellServices services_;
    bool startAtLogin_ = false;
    QString lastTraySignature_;
    std::optional<Phase> shownPhase_;
    bool quitting_ = false;
    // Closed without a tray while start-up still reads the saved sign-in: whether closing ends the program
    // is decided once it is known whether anything is tracked.
    bool closeWhenLoaded_ = false;
    bool sessionEnding_ = false;
    bool shuttingDown_ = false; // the orderly quit has begun
    std::unique_ptr<QAbstractNativeEventFilter> sessionEndFilter_;
};
