#pragma once
// A screen follows the state only while it can be seen: a window hidden in the tray does no screen work
// at each tick, and a screen that missed changes catches up once, when it is shown again.

#include <functional>

class AppState;
class QWidget;

// Calls sync at every change of the state while the screen is visible. Only for a screen whose
// visibility its own sync does not set (a banner that shows itself must follow the state always).
void followState(QWidget* screen, AppState& app, std::function<void()> sync);
