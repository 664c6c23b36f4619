// "tracker.json" as start-up reads it: the store loads the file, then the application takes its outbox,
// cached configuration and device id, applies the cached state (the service refuses the request for a
// fresh one), answers its getters and saves everything again at shutdown.

#include "app/core/store.h"
#include "app/core/vault.h"
#include "app/service/api.h"
#include "app/state/app_state.h"
#include "tests/fuzz/fuzz_app_state.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fake_secret_vault.h"
#include "tests/support/manual_clock.h"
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
    auto secrets = std::make_shared<FakeSecrets>();
    secrets->token = "token-1";
    Api api(QStringLiteral("http://192.0.2.1"));
    ManualClock clock(std::chrono::sys_days{std::chrono::year{2024} / 5 / 6} + std::chrono::hours{9});
    Store store(dir.path(), std::make_unique<Vault>(std::make_unique<FakeSecretVault>(secrets)),
                [] { return std::optional<std::string>(); });
    waitTask(store.load());
    AppState app(api, store, clock);
    app.autoTick = false;
    waitTask(app.init());

    fuzz::readEverything(app);
    waitTask(app.shutdown());
    return 0;
}
