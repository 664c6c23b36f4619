#include "app/ui/widgets/painting.h"

#include "app/ui/theme.h"

#include <QPainter>
#include <QWidget>
#include <cmath>

namespace painting {

qreal crispWidth(qreal logical, qreal devicePixelRatio) {
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    return std::max<qreal>(1.0, std::round(logical * dpr)) / dpr;
}

QPainterPath roundedBox(const QRectF& bounds, qreal radius, qreal borderWidth) {
    const qreal half = borderWidth / 2;
    QPainterPath path;
    path.addRoundedRect(bounds.adjusted(half, half, -half, -half), radius - half, radius - half);
    return path;
}

void box(QPainter& painter, const QWidget& widget, const QRectF& bounds, qreal radius, const QColor& fill,
         const QColor& border, qreal borderWidth) {
    const qreal width = crispWidth(borderWidth, widget.devicePixelRatioF());
    const QPainterPath path = roundedBox(bounds, radius, border.alpha() > 0 ? width : 0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(border.alpha() > 0 ? QPen(border, width) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    painter.drawPath(path);
    painter.restore();
}

void focusRing(QPainter& painter, const QWidget& widget, const QRectF& bounds, qreal radius) {
    const qreal width = crispWidth(2.0, widget.devicePixelRatioF());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::tint(theme::ink, 0.85), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedBox(bounds, radius, width));
    painter.restore();
}

} // namespace painting
