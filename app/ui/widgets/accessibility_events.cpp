#include "app/ui/widgets/accessibility_events.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <utility>
#include <vector>

namespace {

QAccessible::UpdateHandler previous = nullptr;

// A caret or selection change held back until the news that its field has the keyboard has gone out.
struct Held {
    QPointer<QObject> object;
    QAccessible::Event type;
    int first;  // the caret's position, or the selection's start
    int second; // the selection's end
};
std::vector<Held> held;
QPointer<QObject> focusTold; // the object whose keyboard news went out last
bool flushQueued = false;

bool hidesText(QObject* object) {
    const auto* edit = qobject_cast<QLineEdit*>(object);
    return edit && edit->echoMode() != QLineEdit::Normal;
}

QString bullets(const QString& text) {
    return {text.size(), QChar(0x2022)};
}

void filter(QAccessibleEvent* event);

void deliver(QAccessibleEvent* event) {
    if (previous) {
        previous(event);
        return;
    }
    // With no handler of its own Qt hands the event to the platform's bridge; that is the only way to it.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(filter);
}

void flush() {
    flushQueued = false;
    for (const Held& h : std::exchange(held, {})) {
        if (!h.object)
            continue;
        if (h.type == QAccessible::TextCaretMoved) {
            QAccessibleTextCursorEvent moved(h.object, h.first);
            deliver(&moved);
        } else {
            QAccessibleTextSelectionEvent selected(h.object, h.first, h.second);
            deliver(&selected);
        }
    }
}

// A field that takes the keyboard reports its caret (and, reached by Tab, its selection) from its focus-in,
// before Qt reports that it has the keyboard. Orca takes that caret news as the focus change and then names
// nothing: the field's name and role are never spoken. Such news waits for the keyboard news, or, should
// none come, for the next turn of the event loop.
bool holdUntilFocusTold(QAccessibleEvent* event) {
    QObject* object = event->object();
    if (!object || object != QApplication::focusWidget() || object == focusTold)
        return false;
    if (event->type() == QAccessible::TextCaretMoved) {
        held.push_back(
            {object, event->type(), static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(), 0});
    } else {
        const auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
        held.push_back({object, event->type(), selection->selectionStart(), selection->selectionEnd()});
    }
    if (!flushQueued) {
        flushQueued = true;
        QTimer::singleShot(0, qApp, flush);
    }
    return true;
}

void filter(QAccessibleEvent* event) {
    QObject* object = event->object();
    switch (event->type()) {
    case QAccessible::Focus:
        focusTold = object;
        deliver(event);
        flush();
        return;
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
        if (holdUntilFocusTold(event))
            return;
        break;
    case QAccessible::TextInserted:
        if (hidesText(object)) {
            const auto* typed = static_cast<QAccessibleTextInsertEvent*>(event);
            QAccessibleTextInsertEvent masked(object, typed->changePosition(),
                                              bullets(typed->textInserted()));
            masked.setCursorPosition(typed->cursorPosition());
            deliver(&masked);
            return;
        }
        break;
    case QAccessible::TextRemoved:
        if (hidesText(object)) {
            const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
            QAccessibleTextRemoveEvent masked(object, removed->changePosition(),
                                              bullets(removed->textRemoved()));
            masked.setCursorPosition(removed->cursorPosition());
            deliver(&masked);
            return;
        }
        break;
    case QAccessible::TextUpdated:
        if (hidesText(object)) {
            const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
            QAccessibleTextUpdateEvent masked(object, updated->changePosition(),
                                              bullets(updated->textRemoved()),
                                              bullets(updated->textInserted()));
            masked.setCursorPosition(updated->cursorPosition());
            deliver(&masked);
            return;
        }
        break;
    case QAccessible::TableModelChanged:
        // Qt has already applied it to the view's interface before any handler runs, and applying it twice
        // would shift the cached rows twice; the bridges (AT-SPI, UI Automation) do nothing with it.
        if (!previous)
            return;
        break;
    default:
        break;
    }
    deliver(event);
}

} // namespace

namespace accessibility_events {

void install() {
    static const bool installed = [] {
        previous = QAccessible::installUpdateHandler(filter);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace accessibility_events
