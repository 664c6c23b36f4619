#pragma once
// Drives a task to its end in a test and hands back its value or rethrows its exception.
// QCoro::waitFor cannot be used for tasks that may throw: its event loop never ends when they do.
//
//   const Json reply = waitTask(api.get("/v1/x"));          // throws OfflineException etc.
//   waitTask(outbox->flush(api, "d-1"));
//
// A task still unfinished after the limit aborts the test binary rather than hanging it.

#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>
#include <chrono>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace testwait {

template <typename T> struct Slot { std::optional<T> value; };
template <> struct Slot<void> {};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, Slot<T>& slot, std::exception_ptr& error, bool& done,
                    QEventLoop& loop) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            slot.value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace testwait

template <typename T>
T waitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    QEventLoop loop;
    testwait::Slot<T> slot;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<> driver = testwait::drive(std::move(task), slot, error, done, loop);
    if (!done) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(limit);
        loop.exec();
        if (!done)
            qFatal("waitTask: the task did not finish within %lld ms", static_cast<long long>(limit.count()));
    }
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*slot.value);
}
