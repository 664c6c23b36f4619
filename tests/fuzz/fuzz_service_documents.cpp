// The service's documents as the application applies them. The first byte picks the document: the
// configuration, a heartbeat reply (state, rules, privacy texts, update offer, idle threshold), the rules
// alone or the state alone; the rest is the reply's body as the client decodes it. A document the program
// cannot read is refused with the service-error exception and must leave the application readable.

#include "app/service/api.h"
#include "app/update/updater.h"
#include "tests/fuzz/fuzz_app_state.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/app_state_fixture.h"

#include <QDir>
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

    // A fresh folder each time: nothing one input saves is read by the next.
    static QTemporaryDir dir;
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    AppStateFixture f({.service = QStringLiteral("http://192.0.2.1"), .folder = dir.path()});
    AppState& app = *f.app;
    app.phase = Phase::signedIn;
    try {
        switch (data[0] % 4) {
        case 0:
            f.setConfig(reply);
            break;
        case 1:
            f.applyHeartbeat(reply);
            break;
        case 2:
            f.applyRules(reply);
            break;
        default:
            f.applyState(reply);
            break;
        }
    } catch (const ApiException&) {
        // refused as a bad reply
    }

    fuzz::readEverything(f);
    (void)f.idle().threshold;
    if (app.update) {
        (void)canInstall(*app.update);
        (void)installerFileName(json::find(*app.update, "version") ? *json::find(*app.update, "version")
                                                                   : Json());
    }
    if (app.config)
        (void)json::dump(*app.config);
    return 0;
}
