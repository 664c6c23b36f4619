#pragma once
// What an assistive tool is told a painted widget is, where a plain QWidget would be a nameless "filler":
// a line of text, a picture, a dialog layer. Set it when the widget is made, before any tool asks.

#include <QAccessible>

class QWidget;

namespace accessible_role {

void set(QWidget* widget, QAccessible::Role role, bool modal = false);

} // namespace accessible_role
