#include "app/ui/widgets/focus_order.h"

#include <QLayout>
#include <QWidget>

namespace focus_order {

namespace {

constexpr const char* kRoot = "orvalenFocusRoot";

void _collect(QWidget* widget, QList<QWidget*>& out);

void _collectLayout(QLayout* layout, QList<QWidget*>& out, QList<QWidget*>& seen) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) {
            seen.append(w);
            _collect(w, out);
        } else if (QLayout* inner = item->layout()) {
            _collectLayout(inner, out, seen);
        }
    }
}

void _collect(QWidget* widget, QList<QWidget*>& out) {
    QWidget* proxy = widget->focusProxy();
    if (proxy && widget->isAncestorOf(proxy)) {
        // A compound (a field and its line edit): the toolkit moves it and its inner controls as one, and
        // counts it as a stop where it stands in the chain, so its inner controls are never taken out of it.
        if (widget->focusPolicy() & Qt::TabFocus)
            out.append(widget);
        return;
    }
    if ((widget->focusPolicy() & Qt::TabFocus) && !proxy)
        out.append(widget);
    // The children in their layout's order first, then any the layout does not hold (a scroll area's
    // page, a layer over the screen) in the order they were made.
    QList<QWidget*> seen;
    if (QLayout* layout = widget->layout())
        _collectLayout(layout, out, seen);
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && !seen.contains(w))
            _collect(w, out);
    }
}

} // namespace

void markRoot(QWidget* root) {
    root->setProperty(kRoot, true);
    follow(root);
}

QList<QWidget*> controls(QWidget* root) {
    QList<QWidget*> out;
    QList<QWidget*> seen;
    if (QLayout* layout = root->layout())
        _collectLayout(layout, out, seen);
    for (QObject* child : root->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && !seen.contains(w))
            _collect(w, out);
    }
    return out;
}

void follow(QWidget* inside) {
    QWidget* root = inside;
    while (root && !root->property(kRoot).toBool())
        root = root->isWindow() ? nullptr : root->parentWidget();
    if (!root)
        return;
    const QList<QWidget*> chain = controls(root);
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

QWidget* first(QWidget* root) {
    for (QWidget* w : controls(root))
        if (w->isVisibleTo(root) && w->isEnabled())
            return w;
    return nullptr;
}

} // namespace focus_order
