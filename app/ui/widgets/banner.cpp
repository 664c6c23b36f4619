#include "app/ui/widgets/banner.h"

#include "app/ui/theme.h"
#include "app/ui/widgets/painting.h"
#include "app/ui/widgets/plain_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTextLayout>

namespace {
const QMargins kPadding(12, 10, 12, 10);

// The role a screen reader announces on its own when the box comes into view: AT-SPI readers (Orca)
// speak a notification as it shows, and say nothing of an alert inside a window.
constexpr QAccessible::Role kAlertRole = QAccessible::Notification;

// Named by its message (the accessible name), whole even where the box cuts it.
QAccessibleInterface* alertFactory(const QString&, QObject* object) {
    if (auto* banner = qobject_cast<Banner*>(object))
        return new QAccessibleWidget(banner, kAlertRole);
    return nullptr;
}

QWidget* withAlertFactory(QWidget* parent) {
    static const bool installed = (QAccessible::installFactory(alertFactory), true);
    Q_UNUSED(installed);
    return parent;
}

void announce(Banner* banner) {
    QAccessibleEvent alert(banner, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

} // namespace

// The factory is in place before the box exists, so no plain label interface is ever made for it.
Banner::Banner(QWidget* parent, qreal fontPx) : QLabel(withAlertFactory(parent)) {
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
        if (isVisible() && !text.isEmpty()) {
            announce(this);
            // Already in view, so Qt sends no "showing" of its own: the one AT-SPI readers speak on.
            QAccessibleEvent shown(this, QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&shown);
        }
    }
    update();
}

void Banner::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    // Qt follows this with the "showing" event itself. A window restored from the taskbar shows it
    // spontaneously: that is no new message.
    if (!event->spontaneous() && !message_.isEmpty())
        announce(this);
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

void Banner::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    fittedWidth_ = -1;
    _fit();
}

void Banner::focusOutEvent(QFocusEvent* event) {
    QLabel::focusOutEvent(event);
    fittedWidth_ = -1;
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
        // With the keyboard on it the box shows the whole message, growing in its page.
        if (cut && !hasFocus()) {
            const QString rest = oneLine(laid.mid(start)).replace(QChar::LineSeparator, QLatin1Char(' '));
            shown = shown.left(start) + fontMetrics().elidedText(rest, Qt::ElideRight, width);
        }
    }
    if (shown != text())
        setText(shown);
    // Only a cut message is a Tab stop: the rest is all on screen already.
    const Qt::FocusPolicy policy = cut ? Qt::StrongFocus : Qt::ClickFocus;
    if (policy != focusPolicy())
        setFocusPolicy(policy);
    if (cut != long_) {
        long_ = cut;
        update();
    }
    const QString tip = cut && !hasFocus() ? plainToolTip(message_) : QString();
    if (tip != toolTip())
        setToolTip(tip);
}

void Banner::paintEvent(QPaintEvent* event) {
    {
        QPainter p(this);
        QColor fill = colour_;
        fill.setAlphaF(0.12);
        painting::box(p, *this, rect(), 10, fill);
        if (long_ && hasFocus())
            painting::focusRing(p, *this, rect(), 10);
    }
    QLabel::paintEvent(event);
}
