// "tracker.json" as start-up reads it: the store loads the file, then the application takes its outbox,
// cached configuration and device id, applies the cached state (the service refuses the request for a
// fresh one), answers its getters and saves everything again at shutdown.

#include "tests/fuzz/fuzz_app_state.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/app_state_fixture.h"
#include "tests/support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::jsonFlags(argc, argv);
    fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    {
        QFile file(dir.path() + QStringLiteral("/tracker.json"));
        if (!file.open(QIODevice::WriteOnly) || file.write(fuzz::bytes(data, size)) != qint64(size))
            qFatal("cannot write the state file");
    }

    // A token in the secret store, and a service address the client refuses to send it to: the request for
    // the configuration fails at once, before any network, and start-up goes on from the file.
    AppStateFixture f({.service = QStringLiteral("http://192.0.2.1"),
                       .folder = dir.path(),
                       .beforeLoad = [](AppStateFixture& f) { f.secrets->token = "token-1"; }});
    waitTask(f.app->init());

    fuzz::readEverything(f);
    waitTask(f.app->shutdown());
    return 0;
}
