#include "app/ui/shell/tray_service.h"

#include "app/ui/widgets/plain_text.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

QString trayToolTipText(const QString& text) {
#ifdef Q_OS_WIN
    // The Windows notification area shows a tooltip as plain text.
    return oneLine(text);
#else
    // Linux trays show a tooltip that looks like markup as markup; a project's name must not.
    return plainToolTip(oneLine(text));
#endif
}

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
    // Queued: the menu hides before the clicked entry's trigger is delivered, and that entry must live.
    connect(
        menu_.get(), &QMenu::aboutToHide, this,
        [this] {
            if (pending_ && !menu_->isVisible()) {
                const std::vector<TrayEntry> entries = std::move(*pending_);
                pending_.reset();
                _fill(entries);
            }
        },
        Qt::QueuedConnection);
}

QtTrayService::~QtTrayService() = default;

void QtTrayService::setIcon(const QString& file) {
    icon_->setIcon(QIcon(file));
    icon_->show();
}

void QtTrayService::setToolTip(const QString& text) {
    icon_->setToolTip(trayToolTipText(text));
}

void QtTrayService::setMenu(const std::vector<TrayEntry>& entries) {
    // Refilled under the pointer, a click could land on another entry than the one aimed at.
    if (menu_->isVisible()) {
        pending_ = entries;
        return;
    }
    pending_.reset();
    _fill(entries);
}

void QtTrayService::_fill(const std::vector<TrayEntry>& entries) {
    menu_->clear();
    for (const TrayEntry& entry : entries) {
        if (entry.separator) {
            menu_->addSeparator();
            continue;
        }
        // "&" would become a mnemonic marker; a tab would become Qt's shortcut column, a line break
        // would cut the entry.
        QString label = oneLine(entry.label);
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
