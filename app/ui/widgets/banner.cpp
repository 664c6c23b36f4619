#include "app/ui/widgets/banner.h"

#include "app/ui/theme.h"
#include "app/ui/widgets/painting.h"

#include <QPainter>

Banner::Banner(QWidget* parent, qreal fontPx) : QLabel(parent) {
    setFont(theme::font(fontPx));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setContentsMargins(12, 10, 12, 10);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Long messages wrap inside the column instead of widening the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
}

void Banner::setMessage(const QString& text, const QColor& colour) {
    if (text == this->text() && colour == colour_)
        return;
    colour_ = colour;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    setPalette(pal);
    setText(text);
    setAccessibleName(text);
    update();
}

void Banner::paintEvent(QPaintEvent* event) {
    {
        QPainter p(this);
        QColor fill = colour_;
        fill.setAlphaF(0.12);
        painting::box(p, *this, rect(), 10, fill);
    }
    QLabel::paintEvent(event);
}
