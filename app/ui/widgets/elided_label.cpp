#include "app/ui/widgets/elided_label.h"

#include "app/ui/widgets/accessible_role.h"
#include "app/ui/widgets/plain_text.h"

#include <QPainter>

ElidedLabel::ElidedLabel(const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent), colour_(colour) {
    accessible_role::set(this, QAccessible::StaticText);
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& given) {
    // One line: a line break or tab in a name would cut it short.
    const QString text = oneLine(given);
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setColour(const QColor& colour) {
    if (colour == colour_)
        return;
    colour_ = colour;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text_, Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    return {fm.horizontalAdvance(text_) + 1, fm.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(colour_);
    p.drawText(contentsRect(), static_cast<int>(alignment_), shownText());
}
