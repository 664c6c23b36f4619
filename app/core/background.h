#pragma once
// The program's one background thread: screenshot encoding and the state file's writes run there in
// turn, off the main thread. One thread that lives as long as the program keeps the number of threads,
// their stacks and their wake-up descriptors the same all day, however the work comes and goes.

#include <QFuture>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <utility>

class QThreadPool;

namespace background {

// The pool of that one thread, for QtConcurrent::run.
QThreadPool* worker();

// Makes a pool of one thread that lives as long as the pool: a writer whose jobs reach their file in the
// order they came, with no threads started and ended as the work comes and goes.
void keepOneThread(QThreadPool& pool);

// The state file's writes go before screenshots still waiting to be encoded: at the end of a session the
// system allows a few seconds, and the saved work matters more than a picture. The writes keep Qt's
// default priority: Qt 6.4 queues a job handed to an idle thread at priority 0 whatever it was given, so
// any other priority for them would let a later write overtake an earlier one.
inline constexpr int kDiskPriority = 0;
inline constexpr int kEncodePriority = -1;

// The jobs an owner has on a background thread, awaited so that a job ending after its owner is gone
// touches nothing of it (tests end stores and journals while their writes are on their way).
class Jobs {
public:
    Jobs() = default;
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;
    ~Jobs() { *alive = false; }

    bool busy() const { return count > 0; }

    // The job's result; none when the owner is gone.
    template <typename T> QCoro::Task<std::optional<T>> await(QFuture<T> job) {
        const std::shared_ptr<bool> living = alive;
        ++count;
        T result = co_await job;
        if (!*living)
            co_return std::nullopt;
        --count;
        co_return std::move(result);
    }

private:
    int count = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace background
