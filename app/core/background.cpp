#include "app/core/background.h"

#include <QThreadPool>

namespace background {

QThreadPool* worker() {
    // Created at the first use, ended (after its last job) when the program exits.
    static QThreadPool* pool = [] {
        static QThreadPool instance;
        keepOneThread(instance);
        return &instance;
    }();
    return pool;
}

void keepOneThread(QThreadPool& pool) {
    pool.setMaxThreadCount(1);
    pool.setExpiryTimeout(-1);
}

} // namespace background
