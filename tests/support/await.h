#pragma once
// Drives a task to completion in a test and rethrows what it threw.
// QCoro::waitFor (0.8) never returns when the awaited task throws: its nested event loop is never quit.

#include <QEventLoop>

#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace testing_detail {

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, QEventLoop* loop, bool* done, std::exception_ptr* error,
                    std::optional<T>* out) {
    try {
        out->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline QCoro::Task<> driveVoid(QCoro::Task<> task, QEventLoop* loop, bool* done, std::exception_ptr* error) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

} // namespace testing_detail

template <typename T>
T waitTask(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto driver = testing_detail::driveVoid(std::move(task), &loop, &done, &error);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> out;
        auto driver = testing_detail::drive(std::move(task), &loop, &done, &error, &out);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
        return std::move(*out);
    }
}
