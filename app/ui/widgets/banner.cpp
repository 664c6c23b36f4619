#include "app/ui/widgets/banner.h"

#include "app/ui/theme.h"
#include "app/ui/widgets/painting.h"
#include "app/ui/widgets/plain_text.h"

#include <QPainter>
#include <QTextLayout>

namespace {
const QMargins kPadding(12, 10, 12, 10);
} // namespace

Banner::Banner(QWidget* parent, qreal fontPx) : QLabel(parent) {
    setFont(theme::font(fontPx));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setContentsMargins(kPadding);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Long messages wrap inside the column instead of widening the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
}

void Banner::setMessage(const QString& text, const QColor& colour) {
    if (text == message_ && colour == colour_)
        return;
    colour_ = colour;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    setPalette(pal);
    if (text != message_) {
        message_ = text;
        setAccessibleName(text);
        fittedWidth_ = -1;
        _fit();
    }
    update();
}

bool Banner::event(QEvent* event) {
    const bool handled = QLabel::event(event);
    // The style sheet's polish drops the padding of a box made before its screen was put into the
    // window (the sign-in screen after a session ended): it is set again.
    if ((event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) &&
        contentsMargins() != kPadding)
        setContentsMargins(kPadding);
    return handled;
}

void Banner::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    _fit();
}

void Banner::_fit() {
    const int width = contentsRect().width();
    if (width == fittedWidth_ && !text().isEmpty())
        return;
    fittedWidth_ = width;
    // Words too long for a line break anywhere, so nothing is cut at the box's edge.
    QString shown = breakAnywhere(message_);
    bool cut = false;
    if (width > 0) {
        QString laid = shown;
        laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(laid, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int start = -1;
        for (int n = 0;; ++n) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (n == kMaxLines - 1)
                start = line.textStart();
            if (n == kMaxLines) {
                cut = true;
                break;
            }
        }
        layout.endLayout();
        if (cut) {
            const QString rest = oneLine(laid.mid(start)).replace(QChar::LineSeparator, QLatin1Char(' '));
            shown = shown.left(start) + fontMetrics().elidedText(rest, Qt::ElideRight, width);
        }
    }
    if (shown != text())
        setText(shown);
    const QString tip = cut ? plainToolTip(message_) : QString();
    if (tip != toolTip())
        setToolTip(tip);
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
