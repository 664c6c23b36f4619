#include "app/ui/widgets/progress_line.h"

#include "app/ui/theme.h"
#include "app/ui/widgets/painting.h"

#include <QPainter>
#include <QPainterPath>

ProgressLine::ProgressLine(int height, qreal radius, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(theme::accent) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("0%"));
}

void ProgressLine::setValue(qreal share, const QColor& fill) {
    const qreal clamped = std::clamp(share, 0.0, 1.0);
    if (qFuzzyCompare(1.0 + clamped, 1.0 + value_) && fill == fill_)
        return;
    value_ = clamped;
    fill_ = fill;
    setAccessibleName(QStringLiteral("%1%").arg(qRound(clamped * 100)));
    update();
}

void ProgressLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF bounds = rect();
    const qreal radius = std::min(radius_, bounds.height() / 2);
    painting::box(p, *this, bounds, radius, QColor(theme::inset));
    if (value_ <= 0)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(bounds, radius, radius);
    p.setClipPath(track);
    QPainterPath filled;
    filled.addRoundedRect(QRectF(0, 0, bounds.width() * value_, bounds.height()), radius, radius);
    p.fillPath(filled, fill_);
}
