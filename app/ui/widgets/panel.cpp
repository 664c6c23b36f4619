#include "app/ui/widgets/panel.h"

#include "app/ui/theme.h"
#include "app/ui/widgets/painting.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr qreal kRadius = 14;
constexpr qreal kStripe = 3;
} // namespace

Panel::Panel(QWidget* parent) : QWidget(parent), body_(new QVBoxLayout(this)) {
    // The same padding with or without a stripe, so the content never moves when the stripe comes or goes.
    body_->setContentsMargins(16, 16, 16, 16);
    body_->setSpacing(10);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void Panel::setStripe(std::optional<QColor> colour) {
    if (colour == stripe_)
        return;
    stripe_ = colour;
    update();
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF bounds = rect();
    const qreal border = painting::crispWidth(1.0, devicePixelRatioF());
    painting::box(p, *this, bounds, kRadius, QColor(theme::surface));
    if (stripe_) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // Clipped by the inside of the outline, so the stripe follows the rounded corners.
        p.setClipPath(
            painting::roundedBox(bounds.adjusted(border, border, -border, -border), kRadius - border, 0));
        p.fillRect(QRectF(0, 0, width(), border + kStripe), *stripe_);
        p.restore();
    }
    painting::box(p, *this, bounds, kRadius, Qt::transparent, QColor(theme::line), 1.0);
}
