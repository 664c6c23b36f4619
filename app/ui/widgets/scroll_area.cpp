#include "app/ui/widgets/scroll_area.h"

#include "app/ui/widgets/focus_ring.h"
#include "app/ui/widgets/painting.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>

namespace {
constexpr int kRingRoom = 3;
} // namespace

ScrollArea::ScrollArea(QWidget* parent) : QScrollArea(parent) {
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
