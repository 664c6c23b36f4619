#pragma once
// Finds controls as a screen reader would: by the accessible name their interface reports (a button's
// text, a field's label, a symbol button's tooltip).
//
//   auto* signIn = ui::find<QPushButton>(&screen, "Sign in");
//   QCOMPARE(ui::names(&screen).count("Sign in"), 1);

#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>
#include <QWidget>

namespace ui {

inline QString accessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// The first visible widget of that type under root whose accessible name is `name`, else nullptr.
template <typename T = QWidget> T* find(QWidget* root, const QString& name, bool visibleOnly = true) {
    for (T* w : root->findChildren<T*>())
        if ((!visibleOnly || w->isVisibleTo(root)) && accessibleName(w) == name)
            return w;
    return nullptr;
}

// Accessible names of every visible widget under root, in tree order.
inline QStringList names(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->isVisibleTo(root))
            out << accessibleName(w);
    return out;
}

} // namespace ui
