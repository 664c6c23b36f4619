// Installing an announced update: download and check, shut the work down, start the installer, quit.

#include "app/state/app_state.h"

#include <QDebug>

QCoro::Task<> AppState::installUpdate() {
    if (!update || downloadProgress)
        co_return;
    // The offered installer is not for this system (its package manager installs new versions): the banner
    // only tells of the offer, and nothing is downloaded or stopped.
    if (updater->installer != platform::UpdateInstaller::program)
        co_return;
    downloadProgress = 0.0;
    error.reset();
    notify();

    const Json offer = *update;
    bool stopped = false;
    try {
        // A statement of its own: a capturing lambda built inside the awaited call's arguments (see
        // app_state.h).
        auto downloading = updater->download(offer, [this](double fraction) {
            downloadProgress = fraction;
            notify();
        });
        const QString path = co_await std::move(downloading);
        stopped = true;
        co_await shutdown();
        co_await updater->install(path);
        stopped = false;
        Q_EMIT quitRequested();
    } catch (const UpdateError& e) {
        error = e.message();
        // Also for whoever looks after the computer: a refused update is otherwise only seen in the window.
        qWarning().noquote() << "The update was not installed:" << e.message();
    } catch (...) {
        // A download that broke off is passed on as it is and shows nothing.
        _endInstall(stopped);
        throw;
    }
    _endInstall(stopped);
}

void AppState::_endInstall(bool restartTicker) {
    // The installer did not start after the work had been shut down: take up the tick (and with it the
    // synchronisation) again rather than leave a program that looks alive but no longer tracks.
    if (restartTicker)
        _start();
    downloadProgress.reset();
    notify();
}
