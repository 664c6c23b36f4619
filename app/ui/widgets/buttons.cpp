#include "app/ui/widgets/buttons.h"

#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/focus_ring.h"
#include "app/ui/widgets/painting.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr qreal kRadius = 10;
constexpr int kSymbolGap = 8;

} // namespace

bool clickOnReturn(QAbstractButton* button, QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || mods != Qt::NoModifier)
        return false;
    event->accept();
    // A held key presses once.
    if (!event->isAutoRepeat() && button->isEnabled())
        button->click();
    return true;
}

ThemeButton::ThemeButton(Kind kind, const QString& text, QWidget* parent)
    : QPushButton(text, parent), kind_(kind), fill_(theme::accent) {
    focus_ring::watchInput();
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    switch (kind_) {
    case Kind::filled:
        setFont(theme::font(14, QFont::Bold));
        break;
    case Kind::outlined:
        setFont(theme::font(14, QFont::DemiBold));
        break;
    case Kind::text:
        setFont(theme::font(13, QFont::DemiBold));
        break;
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ThemeButton::setSymbol(const QString& name) {
    if (name == symbol_)
        return;
    symbol_ = name;
    updateGeometry();
    update();
}

void ThemeButton::setFill(const QColor& colour) {
    if (colour == fill_)
        return;
    fill_ = colour;
    update();
}

void ThemeButton::setTextPx(qreal px) {
    QFont f = font();
    const QFont sized = theme::font(px, f.weight());
    if (sized == f)
        return;
    setFont(sized);
    updateGeometry();
}

QSize ThemeButton::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    const int symbol = symbol_.isEmpty() ? 0 : fm.height() + kSymbolGap;
    const int padX = kind_ == Kind::text ? 8 : 20;
    const int height = kind_ == Kind::text ? std::max(32, fm.height() + 12) : 44;
    return {padX + symbol + fm.horizontalAdvance(text()) + padX, height};
}

QSize ThemeButton::minimumSizeHint() const {
    return sizeHint();
}

QColor ThemeButton::_textColour() const {
    QColor c;
    switch (kind_) {
    case Kind::filled:
        c = QColor(theme::background);
        break;
    case Kind::outlined:
        c = QColor(theme::ink);
        break;
    case Kind::text:
        c = QColor(theme::accent);
        break;
    }
    if (!isEnabled())
        // Light text on the dimmed fill: "Signing in…" must stay readable while it waits.
        c = kind_ == Kind::filled ? theme::tint(theme::ink, 0.78) : theme::tint(theme::inkFaint, 0.8);
    return c;
}

void ThemeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF bounds = rect();
    const bool hover = isEnabled() && underMouse();
    const bool down = isDown();
    switch (kind_) {
    case Kind::filled: {
        QColor bg = fill_;
        if (!isEnabled())
            bg.setAlphaF(0.32);
        else if (down)
            bg = bg.darker(112);
        else if (hover)
            bg = bg.lighter(108);
        painting::box(p, *this, bounds, kRadius, bg);
        break;
    }
    case Kind::outlined: {
        const QColor bg = down    ? theme::tint(theme::ink, 0.10)
                          : hover ? theme::tint(theme::ink, 0.05)
                                  : Qt::transparent;
        painting::box(p, *this, bounds, kRadius, bg, QColor(theme::line), 1.0);
        break;
    }
    case Kind::text:
        if (hover || down)
            painting::box(p, *this, bounds, 8, theme::tint(theme::accent, down ? 0.16 : 0.08));
        break;
    }
    if (keyboardFocus_ && hasFocus())
        painting::focusRing(p, *this, bounds, kind_ == Kind::text ? 8 : kRadius);

    const QFontMetrics fm = fontMetrics();
    const QColor colour = _textColour();
    const int symbol = symbol_.isEmpty() ? 0 : fm.height() + kSymbolGap;
    const int textWidth = std::min(fm.horizontalAdvance(text()), width() - 16 - symbol);
    const qreal left = (bounds.width() - symbol - textWidth) / 2;
    if (!symbol_.isEmpty()) {
        const qreal side = fm.height() * 0.85;
        symbols::paint(p, QRectF(left, (bounds.height() - side) / 2, side, side), symbol_, colour);
    }
    p.setPen(colour);
    p.drawText(QRectF(left + symbol, 0, textWidth + 1, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(text(), Qt::ElideRight, textWidth + 1));
}

void ThemeButton::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ = focus_ring::wanted(event);
    QPushButton::focusInEvent(event);
}

void ThemeButton::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QPushButton::focusOutEvent(event);
}

void ThemeButton::keyPressEvent(QKeyEvent* event) {
    if (!clickOnReturn(this, event))
        QPushButton::keyPressEvent(event);
}

void IconButton::keyPressEvent(QKeyEvent* event) {
    if (!clickOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}

IconButton::IconButton(const QString& symbol, const QColor& colour, const QString& tooltip, QWidget* parent,
                       int side)
    : QAbstractButton(parent), colour_(colour), side_(side) {
    focus_ring::watchInput();
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSymbol(symbol, tooltip);
}

void IconButton::setSymbol(const QString& symbol, const QString& tooltip) {
    if (tooltip != toolTip()) {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
    }
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    update();
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF bounds = rect();
    if (isEnabled() && (underMouse() || isDown()))
        painting::box(p, *this, bounds, bounds.height() / 2, theme::tint(theme::ink, isDown() ? 0.14 : 0.08));
    if (keyboardFocus_ && hasFocus())
        painting::focusRing(p, *this, bounds, bounds.height() / 2);
    const qreal side = std::round(bounds.height() * 0.6);
    symbols::paint(p, QRectF((bounds.width() - side) / 2, (bounds.height() - side) / 2, side, side), symbol_,
                   colour_);
}

void IconButton::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ = focus_ring::wanted(event);
    QAbstractButton::focusInEvent(event);
}

void IconButton::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}
