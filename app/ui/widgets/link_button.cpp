#include "app/ui/widgets/link_button.h"

#include "app/ui/theme.h"
#include "app/ui/widgets/buttons.h"
#include "app/ui/widgets/focus_ring.h"
#include "app/ui/widgets/painting.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

LinkButton::LinkButton(const QColor& colour, qreal px, QWidget* parent)
    : QAbstractButton(parent), colour_(colour) {
    focus_ring::watchInput();
    setFont(theme::font(px, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LinkButton::setLabel(const QString& text) {
    if (text == this->text())
        return;
    setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize LinkButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 16, std::max(fontMetrics().height() + 10, 28)};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (isDown() || underMouse())
        painting::box(p, *this, rect(), 8, theme::tint(colour_.rgb(), isDown() ? 0.2 : 0.1));
    if (keyboardFocus_ && hasFocus())
        painting::focusRing(p, *this, rect(), 8);
    p.setPen(colour_);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

void LinkButton::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ = focus_ring::wanted(event);
    update();
    QAbstractButton::focusInEvent(event);
}

void LinkButton::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

void LinkButton::keyPressEvent(QKeyEvent* event) {
    if (!clickOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}
