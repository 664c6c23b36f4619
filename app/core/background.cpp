#include "app/core/background.h"

#include <QThreadPool>

namespace background {

QThreadPool* worker() {
    // Created at the first use, ended (after its last job) when the program exits.
    static QThreadPool* pool = [] {
        static QThreadPool instance;
        instance.setMaxThreadCount(1);
        instance.setExpiryTimeout(-1);
        return &instance;
    }();
    return pool;
}

} // namespace background
