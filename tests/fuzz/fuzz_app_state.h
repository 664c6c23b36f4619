#pragma once
// What the window asks of the application state: every reader a screen calls after the state took in
// outside data, so that a value it cannot handle is found here rather than on screen.

#include "tests/support/app_state_fixture.h"

namespace fuzz {

inline void readEverything(AppStateFixture& f) {
    AppState& app = *f.app;
    (void)app.tracking();
    (void)app.running();
    (void)app.runningFor();
    (void)app.workedMinutesNow();
    (void)app.taskMinutesNow();
    (void)app.recent();
    (void)app.projects();
    (void)app.schedule();
    (void)app.company();
    (void)app.user();
    (void)app.privacy();
    (void)app.pending();
    (void)app.liveBlock();
    (void)f.heartbeatState();
    (void)f.apps().titles();
    (void)f.shotKeeper().visible();
}

} // namespace fuzz
