#pragma once
// Plain-text labels in the theme's font and one palette colour, and their change-only update.

#include <QColor>
#include <QLabel>

// A plain-text label in the theme's font at px logical pixels, in one palette colour.
QLabel* themedLabel(qreal px, int weight, QRgb colour, QWidget* parent, bool wrap = false);

// Sets the label's text and visibility only when they change, so an unchanged tick repaints nothing.
void showText(QLabel* label, const QString& text, bool visible = true);
