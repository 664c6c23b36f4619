#include "app/ui/widgets/accessible_role.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace accessible_role {

namespace {

constexpr const char* kRole = "orvalenAccessibleRole";
constexpr const char* kModal = "orvalenAccessibleModal";

class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (widget()->property(kModal).toBool())
            s.modal = true;
        return s;
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRole);
    if (!role.isValid())
        return nullptr;
    return new RoleAccessible(static_cast<QWidget*>(object), static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void set(QWidget* widget, QAccessible::Role role, bool modal) {
    static const bool installed = (QAccessible::installFactory(factory), true);
    Q_UNUSED(installed);
    widget->setProperty(kModal, modal);
    widget->setProperty(kRole, static_cast<int>(role));
}

} // namespace accessible_role
