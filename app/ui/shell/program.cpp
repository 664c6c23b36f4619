#include "app/ui/shell/program.h"

#include "app/core/async.h"
#include "app/core/clock.h"
#include "app/core/settings.h"
#include "app/core/store.h"
#include "app/service/api.h"
#include "app/state/app_state.h"
#include "app/ui/screens/home_model.h"
#include "app/ui/shell/hot_key_filter.h"
#include "app/ui/shell/shell_window.h"
#include "app/ui/shell/single_instance.h"
#include "app/ui/shell/tracker_app.h"
#include "app/ui/shell/tray_service.h"
#include "app/ui/theme.h"
#include "platform/host.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVALEN_LEAK_CHECKER
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define ORVALEN_LEAK_CHECKER
#endif
#ifdef ORVALEN_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const QByteArray kShowMessage = "show";

// The installed layout keeps the assets beside the program in data/assets; a build from source uses
// the copies compiled into the program.
QString assetPath(const QString& name) {
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/") + name;
    return QFileInfo::exists(installed) ? installed : QStringLiteral(":/assets/") + name;
}

struct Program {
    SystemClock clock;
    QPointer<ShellWindow> window;
    std::unique_ptr<HotKeyFilter> hotKeys;
    std::unique_ptr<platform::StartAtLogin> startAtLogin;
    std::unique_ptr<Store> store;
    std::unique_ptr<Api> api;
    std::unique_ptr<AppState> app;
    std::unique_ptr<TrackerApp> shell;
    SingleInstance* instance = nullptr;
};

// Gives up ownership of an object that must live until the process ends; under AddressSanitizer its leak
// checker is told that this is on purpose.
template <typename T> void keepToTheEnd(std::unique_ptr<T>& owner) {
    T* const kept = owner.release();
#ifdef ORVALEN_LEAK_CHECKER
    if (kept)
        __lsan_ignore_object(kept);
#else
    (void)kept;
#endif
}

// The program cannot go on: it says why on standard error and on screen, and ends with exit code 1 once
// the user closed the message. Run from the event loop: an exit asked for before the loop runs is lost.
void endAtStart(Program& p, const QString& why) {
    std::fprintf(stderr, "%s\n", qPrintable(why));
    QTimer::singleShot(0, qApp, [window = p.window, why] {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Orvalen"), why, QMessageBox::Close, window);
        box.exec();
        QCoreApplication::exit(1);
    });
}

// Steps 8 to 12 of the entry: the ones that wait.
QCoro::Task<> enter(Program& p) {
    try {
        p.store = co_await Store::open();
    } catch (const std::exception& e) {
        endAtStart(p,
                   QStringLiteral("Orvalen can't start: its data on this computer could not be opened (%1).")
                       .arg(QString::fromUtf8(e.what())));
        co_return;
    }
    // A policy that names an unusable address is reported, never silently used.
    const QStringList problems = settings::problems();
    for (const QString& problem : problems)
        std::fprintf(stderr, "%s\n", qPrintable(problem));
    p.api = std::make_unique<Api>(settings::serviceUrl());
    p.app = std::make_unique<AppState>(*p.api, *p.store, p.clock);
    // The per-user installer steps aside for the machine's installation, so an offer there could only end
    // the program for nothing, again and again.
    if (p.app->updateInstaller() == platform::UpdateInstaller::program &&
        settings::administratorInstallsUpdates())
        p.app->setUpdateInstaller(platform::UpdateInstaller::administrator);

    ShellServices services;
    services.tray = std::make_unique<QtTrayService>();
    services.hotKeys = std::move(p.hotKeys);
    services.startAtLogin = std::move(p.startAtLogin);
    services.startAtLoginPolicy = settings::startAtLoginPolicy();
    services.trayIconFile = assetPath(QStringLiteral("tray.ico"));
    p.shell = std::make_unique<TrackerApp>(*p.app, *p.window, std::move(services));
    QObject::connect(p.instance, &SingleInstance::messageReceived, p.shell.get(),
                     [&p](const QByteArray& message) {
                         if (p.shell)
                             p.shell->_onInstanceMessage(message);
                     });
    try {
        co_await p.app->init();
    } catch (const std::exception& e) {
        // Start-up would stay on its loading page for good.
        endAtStart(p, QStringLiteral("Orvalen can't start: %1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    p.app->_takeUpdateResult();
    if (!problems.isEmpty() && !p.app->error) {
        p.app->error = problems.join(QLatin1Char('\n'));
        p.app->notify();
    }
}

} // namespace

int runProgram(QApplication& qtApp, const QStringList& arguments) {
    QCoreApplication::setOrganizationName(QStringLiteral("Orvalen"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvalen"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(settings::kVersion));
    // The installed menu entry's name: Wayland shells match the window to its entry (icon, name) by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.orvalen.Orvalen"));
    QApplication::setWindowIcon(QIcon(assetPath(QStringLiteral("tray.ico"))));
    buildTheme(qtApp);
    // The window is hidden, not closed, and the tray keeps the program alive.
    QApplication::setQuitOnLastWindowClosed(false);

    const bool minimized = arguments.contains(QStringLiteral("--minimized"));

    // "--toggle-timer" and "--show" are for desktops that let no program register shortcuts: bound to
    // keys in the desktop's own settings, they reach the running program. A first start just starts.
    const bool toggle = arguments.contains(QStringLiteral("--toggle-timer"));

    // Beside the machine's installation a per-user copy steps aside, whichever of them was started (at
    // login both Run entries start): one program for the computer, the one its administrator keeps up
    // to date.
    if (const auto machine = settings::machineProgramBeside(QCoreApplication::applicationDirPath())) {
        QStringList handed;
        for (const QString& argument : arguments)
            if (argument == QLatin1String("--minimized") || argument == QLatin1String("--toggle-timer") ||
                argument == QLatin1String("--show"))
                handed << argument;
        if (QProcess::startDetached(*machine, handed))
            return 0;
    }

    SingleInstance instance(Store::defaultFolder());
    if (!instance.claim()) {
        if (!instance.folderInUse()) {
            instance.tell(toggle      ? QByteArray("toggle-timer")
                          : minimized ? QByteArray("minimized")
                                      : kShowMessage);
            return 0;
        }
        // Two programs on one folder would each rewrite what the other queued. The one running cannot be
        // reached from here (another runtime folder, or another computer), so this start says so and ends.
        const QString why =
            QStringLiteral("Another Orvalen is already running with this data folder (%1), on this computer "
                           "or on another one sharing it. Quit it there to track time here.")
                .arg(QDir::toNativeSeparators(Store::defaultFolder()));
        std::fprintf(stderr, "%s\n", qPrintable(why));
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Orvalen"), why, QMessageBox::Close);
        box.exec();
        return 1;
    }

    // Closed by an installer or the Restart Manager, the program comes back to the tray and tracks on.
    platform::registerRestart("--minimized");

    Program p;
    p.instance = &instance;
    p.window = new ShellWindow();
    p.hotKeys = std::make_unique<HotKeyFilter>(platform::makeGlobalHotKeys(nativeDisplayConnection()));
    p.hotKeys->removeAll();

    // The ready action: options, dark frame, and shown and focused unless started minimised.
    p.window->applyReadyOptions();
    if (!p.window->winId()) {
        std::fputs("Failed to create view controller.\n", stderr);
        return 1;
    }
    p.window->setDarkFrame();
    if (!minimized) {
        p.window->showWhenDrawn();
        p.window->raise();
        p.window->activateWindow();
    } else if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // No tray to come back from: stay reachable on the taskbar.
        p.window->showMinimized();
    }
    p.window->setPreventClose(true);

    p.startAtLogin = platform::makeStartAtLogin();
    p.startAtLogin->configure(
        {"Orvalen",
         QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdString(),
         {"--minimized"}});

    // Ended by a signal (the session manager's SIGTERM at log-out): the same orderly end as at the end
    // of a Windows session.
    const int termination = platform::terminationSignalDescriptor();
    if (termination >= 0) {
        auto* notifier = new QSocketNotifier(termination, QSocketNotifier::Read, &qtApp);
        QObject::connect(notifier, &QSocketNotifier::activated, &qtApp, [notifier, &p] {
            notifier->setEnabled(false);
            if (p.shell)
                p.shell->_endSession();
            else
                QCoreApplication::exit(0); // nothing loaded yet, nothing to save
        });
    }

    startDetached(enter(p), "start-up");
    const int code = qtApp.exec();

    p.shell.reset();
    delete p.window.data();
    // The process ends here. A request still on its way must not resume a task inside a freed AppState
    // when the client's replies are aborted, so the state, the client and the store are left to the end
    // of the process (the shutdown before quitting has already saved what counts).
    keepToTheEnd(p.app);
    keepToTheEnd(p.api);
    keepToTheEnd(p.store);
    return code;
}
