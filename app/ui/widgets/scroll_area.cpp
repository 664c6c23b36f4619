#include "app/ui/widgets/scroll_area.h"

ScrollArea::ScrollArea(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Not a stop of its own: it scrolls to whichever control takes the keyboard.
    setFocusPolicy(Qt::NoFocus);
}

FitScrollArea::FitScrollArea(const QString& name, QWidget* parent) : ScrollArea(parent) {
    // A sheet's long text scrolls with the arrow keys once Tab has reached it.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(name);
}

QSize FitScrollArea::sizeHint() const {
    const QWidget* content = widget();
    // Before the first layout the viewport is a default size: measure at the width the sheet's card
    // gives its content (340 less 2 × 22 of margins).
    const int w = viewport()->width() >= 200 ? viewport()->width() : 296;
    return {w, content ? content->heightForWidth(w) : 0};
}

QSize ScrollPage::minimumSizeHint() const {
    // The height comes from heightForWidth at the viewport's width; only the width is a floor.
    return {QWidget::minimumSizeHint().width(), 0};
}
