#include "app/ui/widgets/cover.h"

#include <QEvent>
#include <QPainter>

Cover::Cover(QWidget* host, const QColor& dim) : QWidget(host), dim_(dim) {
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(host->rect());
    host->installEventFilter(this);
}

Cover::~Cover() {
    _cover(false);
}

void Cover::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _cover(true);
}

void Cover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only this layer's own hiding uncovers; a hidden window keeps what was covered covered.
    if (isHidden())
        _cover(false);
}

namespace {
// How many covers hold a widget, and whether a cover (not the program) disabled it.
constexpr const char* kCovers = "orvalenCovers";
constexpr const char* kDisabledByCover = "orvalenDisabledByCover";
} // namespace

void Cover::_cover(bool on) {
    if (on == covering_)
        return;
    covering_ = on;
    if (on) {
        QWidget* host = parentWidget();
        if (!host)
            return;
        // Disabled, what lies below takes no key, click or shortcut, and assistive tools see it as
        // unavailable. Covers stack: the newest disables the older ones too.
        for (QObject* child : host->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w == this || w->isWindow())
                continue;
            const int held = w->property(kCovers).toInt();
            if (held == 0) {
                if (!w->isEnabledTo(host))
                    continue; // disabled by the program: left as it is
                w->setProperty(kDisabledByCover, true);
                w->setEnabled(false);
            }
            w->setProperty(kCovers, held + 1);
            covered_.append(w);
        }
        return;
    }
    for (const QPointer<QWidget>& w : std::as_const(covered_)) {
        if (!w)
            continue;
        const int held = w->property(kCovers).toInt() - 1;
        w->setProperty(kCovers, held > 0 ? QVariant(held) : QVariant());
        if (held <= 0 && w->property(kDisabledByCover).toBool()) {
            w->setProperty(kDisabledByCover, QVariant());
            w->setEnabled(true);
        }
    }
    covered_.clear();
}

bool Cover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void Cover::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), dim_);
}

bool Cover::focusNextPrevChild(bool next) {
    QList<QWidget*> chain;
    for (QWidget* w : findChildren<QWidget*>())
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            chain.append(w);
    if (chain.isEmpty())
        return true;
    // Follow the window's own tab order, restricted to this layer.
    QList<QWidget*> ordered;
    QWidget* start = chain.first();
    QWidget* w = start;
    do {
        if (chain.contains(w) && !ordered.contains(w))
            ordered.append(w);
        w = w->nextInFocusChain();
    } while (w && w != start && ordered.size() < chain.size());
    const qsizetype at = ordered.indexOf(focusWidget());
    const qsizetype count = ordered.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    ordered.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
