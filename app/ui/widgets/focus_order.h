#pragma once
// Tab order as the eye reads a screen: the order of the layouts, top to bottom and left to right, whatever
// order the widgets were made in. A screen marks its root once; whatever adds, removes or reorders
// controls under it (chips, rows, a chooser made afresh) asks for the order again.

#include <QList>

class QWidget;

namespace focus_order {

// The widget whose controls are kept in layout order (a whole screen).
void markRoot(QWidget* root);
// Puts the controls of the marked root above `inside` (or of `inside` itself when it is one) in layout
// order; nothing when there is none.
void follow(QWidget* inside);
// The controls under root that Tab can reach, in layout order (hidden ones included).
QList<QWidget*> controls(QWidget* root);
// The first of them that shows with root and is enabled, or null.
QWidget* first(QWidget* root);

} // namespace focus_order
