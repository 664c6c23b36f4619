// The service's documents as the application applies them. The first byte picks the document: the
// configuration, a heartbeat reply (state, rules, privacy texts, update offer, idle threshold), the rules
// alone or the state alone; the rest is the reply's body as the client decodes it. A document the program
// cannot read is refused with the service-error exception and must leave the application readable.

#include "app/core/store.h"
#include "app/core/vault.h"
#include "app/service/api.h"
#include "app/state/app_state.h"
#include "app/update/updater.h"
#include "tests/fuzz/fuzz_app_state.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fake_secret_vault.h"
#include "tests/support/manual_clock.h"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::jsonFlags(argc, argv);
    fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::optional<Json> body = Api::decodeJson(fuzz::bytes(data + 1, size - 1), "application/json");
    // What the client hands on for a successful reply.
    const Json reply = body && body->is_object() ? *body : Json::object();

    static QTemporaryDir dir;
    Api api(QStringLiteral("http://192.0.2.1"));
    ManualClock clock(std::chrono::sys_days{std::chrono::year{2024} / 5 / 6} + std::chrono::hours{9});
    Store store(dir.path(),
                std::make_unique<Vault>(std::make_unique<FakeSecretVault>(std::make_shared<FakeSecrets>())),
                [] { return std::optional<std::string>(); });
    AppState app(api, store, clock);
    app.autoTick = false;
    app.phase = Phase::signedIn;
    try {
        switch (data[0] % 4) {
        case 0:
            app._setConfig(reply);
            break;
        case 1:
            app._applyHeartbeat(reply);
            break;
        case 2:
            app._applyRules(reply);
            break;
        default:
            app._applyState(reply);
            break;
        }
    } catch (const ApiException&) {
        // refused as a bad reply
    }

    fuzz::readEverything(app);
    (void)app.idleTracker().threshold;
    if (app.update) {
        (void)canInstall(*app.update);
        (void)installerFileName(json::find(*app.update, "version") ? *json::find(*app.update, "version")
                                                                   : Json());
    }
    if (app.config)
        (void)json::dump(*app.config);
    return 0;
}
