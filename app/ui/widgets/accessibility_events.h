#pragma once
// What the accessibility events say on their way to the platform's bridge (and on to a screen reader).
//
// Password fields: Qt's own interface for a hidden line edit reads back no characters, but its
// text-change events carry each typed character, and a screen reader speaks them. Here they carry one
// bullet "•" per character instead, as native password fields report them. A field whose password the
// user has chosen to show (the eye button) reports its text as any field does.
//
// Focus: a text field that takes the keyboard tells of its caret before Qt tells that it has the
// keyboard, and a screen reader then names nothing. That caret news now comes after.

namespace accessibility_events {

// Installs, once, the filter that every accessibility event passes before the platform's bridge; every
// text field does, as it is made. An update handler installed earlier (a test's recorder) receives the
// filtered events in its place.
void install();

} // namespace accessibility_events
