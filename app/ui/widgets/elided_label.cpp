#include "app/ui/widgets/elided_label.h"

#include "app/ui/widgets/accessible_role.h"
#include "app/ui/widgets/plain_text.h"

#include <QPainter>
#include <QTextOption>
#include <algorithm>

ElidedLabel::ElidedLabel(const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent), colour_(colour) {
    accessible_role::set(this, QAccessible::StaticText);
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& given, qsizetype keep) {
    // One line: a line break or tab in a name would cut it short.
    const QString text = oneLine(given);
    keep = std::clamp<qsizetype>(keep, 0, text.size());
    if (text == text_ && keep == keep_)
        return;
    text_ = text;
    keep_ = keep;
    setAccessibleName(text);
    _syncToolTip();
    updateGeometry();
    update();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _syncToolTip();
}

void ElidedLabel::_syncToolTip() {
    const QString tip = shownText() == text_ ? QString() : text_;
    if (tip != toolTip())
        setToolTip(tip);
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
    const QFontMetrics fm = fontMetrics();
    const int room = contentsRect().width();
    if (keep_ > 0 && fm.horizontalAdvance(text_) > room) {
        const QString tail = text_.right(keep_);
        const int headRoom = room - fm.horizontalAdvance(tail);
        const QString head = fm.elidedText(text_.left(text_.size() - keep_), Qt::ElideRight, headRoom);
        // Only when the head has room for at least its first letter and the "…".
        if (head.size() >= 2)
            return head + tail;
    }
    return fm.elidedText(text_, Qt::ElideRight, room);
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
    // A right-to-left name (Hebrew, Arabic) is laid out right to left, so the "…" that replaces its cut end
    // shows at that end, on its left, instead of after it on the right.
    QTextOption option(alignment_);
    option.setTextDirection(text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(contentsRect()), shownText(), option);
}
