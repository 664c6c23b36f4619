#include "app/ui/widgets/status_pill.h"

#include "app/ui/theme.h"
#include "app/ui/widgets/accessible_role.h"
#include "app/ui/widgets/painting.h"

#include <QPainter>

namespace {
constexpr int kPadX = 10;
constexpr qreal kDot = 7;
constexpr int kGap = 6;
constexpr int kHeight = 24;
} // namespace

StatusPill::StatusPill(QWidget* parent) : QWidget(parent) {
    accessible_role::set(this, QAccessible::StaticText);
    setFont(theme::font(11.5, QFont::Bold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusPill::setState(const QString& text, const QColor& colour, const QString& tooltip) {
    if (tooltip != toolTip()) {
        setToolTip(tooltip);
        setAccessibleDescription(tooltip);
    }
    if (text == text_ && colour == colour_)
        return;
    const bool resize = text != text_;
    text_ = text;
    colour_ = colour;
    setAccessibleName(text);
    if (resize)
        updateGeometry();
    update();
}

QSize StatusPill::sizeHint() const {
    return {kPadX + static_cast<int>(kDot) + kGap + fontMetrics().horizontalAdvance(text_) + kPadX + 2,
            kHeight};
}

void StatusPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor fill = colour_;
    fill.setAlphaF(0.14);
    const QRectF bounds = rect();
    painting::box(p, *this, bounds, bounds.height() / 2, fill);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour_);
    p.drawEllipse(QRectF(kPadX, (bounds.height() - kDot) / 2, kDot, kDot));
    p.setPen(colour_);
    p.drawText(QRectF(kPadX + kDot + kGap, 0, bounds.width() - kPadX - kDot - kGap, bounds.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text_);
}
