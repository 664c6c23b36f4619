#pragma once
// Whether a control that just took the keyboard shows the focus ring. Tab, Shift+Tab and shortcuts always
// show it and a click never does; when the program moves the keyboard itself ("Clock in" turning into
// "Clock out", a dialog closing) the ring shows if the user was last using the keyboard, so a keyboard
// user always sees where they are and a mouse user is not shown rings they did not ask for.

class QFocusEvent;

namespace focus_ring {

// Starts following which kind of input came last (once per program; later calls do nothing).
void watchInput();
// Whether the control that receives this focus event draws its ring.
bool wanted(const QFocusEvent* event);
// The last input was the keyboard (true before any input: the program starts without a pointer press).
bool keyboardLast();
// For tests: as if the last input had been the keyboard (true) or the pointer (false).
void setKeyboardLast(bool keyboard);

} // namespace focus_ring
