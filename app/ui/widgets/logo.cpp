#include "app/ui/widgets/logo.h"

#include "app/ui/widgets/accessible_role.h"

#include <QPainter>
#include <cmath>

Logo::Logo(int height, QWidget* parent)
    : QWidget(parent), image_(QStringLiteral(":/assets/logo-white.png")), height_(height) {
    accessible_role::set(this, QAccessible::Graphic);
    setAccessibleName(QStringLiteral("Orvalen"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Logo::sizeHint() const {
    if (image_.isNull())
        return {height_, height_};
    return {static_cast<int>(std::ceil(image_.width() * qreal(height_) / image_.height())), height_};
}

void Logo::paintEvent(QPaintEvent*) {
    if (image_.isNull())
        return;
    const qreal dpr = devicePixelRatioF();
    const QSize device(static_cast<int>(std::round(sizeHint().width() * dpr)),
                       static_cast<int>(std::round(height_ * dpr)));
    // Scaled once per pixel ratio, in device pixels, rather than stretched by the painter.
    if (scaled_.isNull() || scaled_.size() != device) {
        scaled_ = QPixmap::fromImage(image_.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        scaled_.setDevicePixelRatio(dpr);
    }
    QPainter p(this);
    const QSizeF logical = scaled_.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), scaled_);
}
