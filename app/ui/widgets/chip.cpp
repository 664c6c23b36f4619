#include "app/ui/widgets/chip.h"

#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/buttons.h"
#include "app/ui/widgets/focus_ring.h"
#include "app/ui/widgets/painting.h"
#include "app/ui/widgets/plain_text.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

namespace {
constexpr int kPadX = 12;
constexpr int kSymbol = 12;
constexpr int kGap = 6;
constexpr int kHeight = 30;
} // namespace

Chip::Chip(const QString& text, QWidget* parent) : QAbstractButton(parent), fill_(theme::inset) {
    focus_ring::watchInput();
    setText(oneLine(text));
    setAccessibleName(this->text());
    setFont(theme::font(12));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Chip::setSymbol(const QString& name, const QColor& colour) {
    if (name == symbol_ && colour == symbolColour_)
        return;
    symbol_ = name;
    symbolColour_ = colour;
    updateGeometry();
    update();
}

void Chip::setFill(const QColor& colour) {
    if (colour == fill_)
        return;
    fill_ = colour;
    update();
}

QSize Chip::sizeHint() const {
    const int symbol = symbol_.isEmpty() ? 0 : kSymbol + kGap;
    return {kPadX + symbol + fontMetrics().horizontalAdvance(text()) + kPadX + 1, kHeight};
}

QSize Chip::minimumSizeHint() const {
    const int symbol = symbol_.isEmpty() ? 0 : kSymbol + kGap;
    return {kPadX + symbol + fontMetrics().horizontalAdvance(QStringLiteral("W…")) + kPadX, kHeight};
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF bounds = rect();
    painting::box(p, *this, bounds, bounds.height() / 2, fill_);
    const QColor bg = isEnabled() && (underMouse() || isDown())
                          ? theme::tint(theme::ink, isDown() ? 0.12 : 0.06)
                          : QColor(Qt::transparent);
    painting::box(p, *this, bounds, bounds.height() / 2, bg, QColor(theme::line), 1.0);
    if (keyboardFocus_ && hasFocus())
        painting::focusRing(p, *this, bounds, bounds.height() / 2);
    if (!isEnabled())
        p.setOpacity(0.45);
    qreal x = kPadX;
    if (!symbol_.isEmpty()) {
        symbols::paint(p, QRectF(x, (bounds.height() - kSymbol) / 2, kSymbol, kSymbol), symbol_,
                       symbolColour_);
        x += kSymbol + kGap;
    }
    p.setPen(QColor(theme::ink));
    const int room = static_cast<int>(bounds.width() - x - kPadX);
    p.drawText(QRectF(x, 0, room + 1, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(text(), Qt::ElideRight, room + 1));
}

void Chip::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ = focus_ring::wanted(event);
    QAbstractButton::focusInEvent(event);
}

void Chip::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}

void Chip::keyPressEvent(QKeyEvent* event) {
    if (!clickOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}
