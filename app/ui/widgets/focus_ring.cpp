#include "app/ui/widgets/focus_ring.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>

namespace focus_ring {

namespace {

bool keyboard = true;

class InputWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            // A modifier alone (the Alt of Alt+Tab, a Ctrl held for a click) says nothing.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
                keyboard = true;
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            keyboard = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void watchInput() {
    static InputWatch* watch = [] {
        auto* w = new InputWatch(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(w);
        return w;
    }();
    Q_UNUSED(watch);
}

bool wanted(const QFocusEvent* event) {
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    case Qt::MouseFocusReason:
        return false;
    default:
        return keyboard;
    }
}

bool keyboardLast() {
    return keyboard;
}

void setKeyboardLast(bool on) {
    keyboard = on;
}

} // namespace focus_ring
