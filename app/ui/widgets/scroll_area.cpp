#include "app/ui/widgets/scroll_area.h"

#include "app/ui/widgets/focus_ring.h"
#include "app/ui/widgets/painting.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

constexpr int kRingRoom = 3;

// Qt's own interface for a scroll area hands out its children by index without checking the index: its
// children are the viewport and whichever scroll bars are visible, so the count shrinks the moment the
// area is hidden (a page swapped out) while an assistive tool that read the count a moment earlier asks
// for the last child — and Qt then reads past its list and takes what it finds there for an object. This
// one exposes the same children, and answers an index that has gone with nothing.
class ScrollAreaAccessible : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    bool isValid() const override { return QAccessibleWidget::isValid() && area()->viewport(); }
    int childCount() const override { return static_cast<int>(parts().size()); }
    QAccessibleInterface* child(int index) const override {
        const QWidgetList all = parts();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all.at(index))
                                                : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return static_cast<int>(parts().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    QAbstractScrollArea* area() const { return static_cast<QAbstractScrollArea*>(widget()); }
    QWidgetList parts() const {
        QWidgetList all;
        if (QWidget* viewport = area()->viewport())
            all.append(viewport);
        // A scroll bar sits in a container of its own, which is the child.
        for (const QScrollBar* bar : {area()->horizontalScrollBar(), area()->verticalScrollBar()})
            if (bar && bar->isVisible() && bar->parentWidget())
                all.append(bar->parentWidget());
        if (QWidget* corner = area()->cornerWidget(); corner && corner->isVisible())
            all.append(corner);
        return all;
    }
};

// Asked for every class of a widget from the most derived up, before Qt's own factory: views and text
// editors have met their own interfaces before the walk reaches the scroll area they are built on.
QAccessibleInterface* scrollAreaFactory(const QString& className, QObject* object) {
    if ((className == QLatin1String("QScrollArea") || className == QLatin1String("QAbstractScrollArea")) &&
        object->isWidgetType())
        return new ScrollAreaAccessible(static_cast<QAbstractScrollArea*>(object));
    return nullptr;
}

QWidget* withScrollAreaFactory(QWidget* parent) {
    static const bool installed = (QAccessible::installFactory(scrollAreaFactory), true);
    Q_UNUSED(installed);
    return parent;
}

} // namespace

// The factory is in place before the area exists, so Qt's interface is never made for it.
ScrollArea::ScrollArea(QWidget* parent) : QScrollArea(withScrollAreaFactory(parent)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Not a stop of its own: it scrolls to whichever control takes the keyboard.
    setFocusPolicy(Qt::NoFocus);
}

FitScrollArea::FitScrollArea(const QString& name, QWidget* parent) : ScrollArea(parent) {
    focus_ring::watchInput();
    // A sheet's long text scrolls with the arrow keys once Tab has reached it.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(name);
    // Room around the list for the ring.
    setViewportMargins(kRingRoom, kRingRoom, kRingRoom, kRingRoom);
}

bool FitScrollArea::event(QEvent* event) {
    const bool handled = ScrollArea::event(event);
    // The scroll area's own paint (the viewport paints its part itself): the ring in the margin.
    if (event->type() == QEvent::Paint && ring_ && hasFocus()) {
        QPainter p(this);
        painting::focusRing(p, *this, rect(), 8);
    }
    return handled;
}

void FitScrollArea::focusInEvent(QFocusEvent* event) {
    ring_ = focus_ring::wanted(event);
    ScrollArea::focusInEvent(event);
    update();
}

void FitScrollArea::focusOutEvent(QFocusEvent* event) {
    ring_ = false;
    ScrollArea::focusOutEvent(event);
    update();
}

QSize FitScrollArea::sizeHint() const {
    const QWidget* content = widget();
    // Before the first layout the viewport is a default size: measure at the width the sheet's card
    // gives its content (340 less 2 × 22 of margins).
    const int w = viewport()->width() >= 200 ? viewport()->width() : 296 - 2 * kRingRoom;
    return {w + 2 * kRingRoom, (content ? content->heightForWidth(w) : 0) + 2 * kRingRoom};
}

QSize ScrollPage::minimumSizeHint() const {
    // The height comes from heightForWidth at the viewport's width; only the width is a floor.
    return {QWidget::minimumSizeHint().width(), 0};
}
