#include "app/ui/widgets/accessibility_events.h"

#include <QAccessible>
#include <QLineEdit>

namespace {

QAccessible::UpdateHandler previous = nullptr;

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

void filter(QAccessibleEvent* event) {
    QObject* object = event->object();
    switch (event->type()) {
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
