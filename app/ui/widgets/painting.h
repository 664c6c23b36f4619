#pragma once
// Drawing helpers shared by the painted widgets: outlines that land on whole device pixels at any scale
// factor, so thin borders stay sharp at 100 % and 150 %.

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;
class QWidget;

namespace painting {

// A pen width in logical pixels rounded to whole device pixels (never thinner than one).
qreal crispWidth(qreal logical, qreal devicePixelRatio);

// The rounded box that a border of `borderWidth` would outline inside `bounds`; fill it, then stroke it.
QPainterPath roundedBox(const QRectF& bounds, qreal radius, qreal borderWidth);

// Fills a rounded box and strokes its border (no border when `border` is fully transparent).
void box(QPainter& painter, const QWidget& widget, const QRectF& bounds, qreal radius, const QColor& fill,
         const QColor& border = Qt::transparent, qreal borderWidth = 1.0);

// A focus ring drawn just inside `bounds`, for controls reached by the keyboard.
void focusRing(QPainter& painter, const QWidget& widget, const QRectF& bounds, qreal radius);

} // namespace painting
