#include "app/ui/shell/tray_service.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

QtTrayService::QtTrayService(QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(this)), menu_(std::make_unique<QMenu>()) {
    // The icon's own context-menu handling pops the menu up on the right button without raising the
    // program's window.
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && onLeftClick)
            onLeftClick();
    });
    connect(menu_.get(), &QMenu::triggered, this, [this](QAction* action) {
        if (onEntry)
            onEntry(action->data().toString());
    });
}

QtTrayService::~QtTrayService() = default;

void QtTrayService::setIcon(const QString& file) {
    icon_->setIcon(QIcon(file));
    icon_->show();
}

void QtTrayService::setToolTip(const QString& text) {
    icon_->setToolTip(text);
}

void QtTrayService::setMenu(const std::vector<TrayEntry>& entries) {
    menu_->clear();
    for (const TrayEntry& entry : entries) {
        if (entry.separator) {
            menu_->addSeparator();
            continue;
        }
        // "&" would become a mnemonic marker; a tab would become Qt's shortcut column.
        QString label = entry.label;
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = menu_->addAction(label);
        action->setData(entry.key);
        action->setEnabled(!entry.disabled);
    }
}

void QtTrayService::remove() {
    icon_->hide();
}

bool QtTrayService::available() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}
