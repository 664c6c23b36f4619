#pragma once
// A screen follows the state only while it can be seen: a window hidden in the tray does no screen work
// at each tick, and a screen that missed changes catches up once, when it is shown again.

#include <functional>

class AppState;
class QWidget;

struct FollowOptions {
    // Whose visibility counts: the screen's own, or its window's, for a part whose sync shows and hides
    // it (a banner hidden by its own sync must still see the change that shows it).
    bool byWindow = false;
    // The screen synced when it was made; otherwise it catches up when it is first shown.
    bool synced = false;
};

// Calls sync at every change of the state while the screen (or its window) is visible, and once when the
// screen is shown after changes it missed.
void followState(QWidget* screen, AppState& app, std::function<void()> sync, FollowOptions options = {});
