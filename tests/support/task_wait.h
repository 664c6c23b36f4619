#pragma once
// Drives a task to its end on this thread's event loop. Unlike QCoro::waitFor it also returns when the
// task finishes before the loop would start (QCoro 0.8 then quits a loop that never ran and hangs).

#include <QCoreApplication>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

namespace testing_detail {

template<typename T>
struct TaskEnd {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, TaskEnd<T>* end) {
    try {
        end->value.emplace(co_await std::move(task));
    } catch (...) {
        end->error = std::current_exception();
    }
    end->done = true;
}

inline QCoro::Task<> runVoidInto(QCoro::Task<> task, TaskEnd<bool>* end) {
    try {
        co_await std::move(task);
        end->value = true;
    } catch (...) {
        end->error = std::current_exception();
    }
    end->done = true;
}

} // namespace testing_detail

template<typename T>
T runToEnd(QCoro::Task<T> task) {
    testing_detail::TaskEnd<T> end;
    auto guard = testing_detail::runInto(std::move(task), &end);
    while (!end.done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (end.error)
        std::rethrow_exception(end.error);
    return std::move(*end.value);
}

inline void runToEnd(QCoro::Task<> task) {
    testing_detail::TaskEnd<bool> end;
    auto guard = testing_detail::runVoidInto(std::move(task), &end);
    while (!end.done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (end.error)
        std::rethrow_exception(end.error);
}
