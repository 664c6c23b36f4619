#include "app/ui/widgets/cover.h"

#include <QEvent>
#include <QPainter>

Cover::Cover(QWidget* host, const QColor& dim) : QWidget(host), dim_(dim) {
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(host->rect());
    host->installEventFilter(this);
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
