#pragma once
// The notification-area icon as the shell uses it: icon, tooltip, a menu of keyed entries, removal, and
// the user's clicks. The Qt one is QSystemTrayIcon; tests put in a recording one.

#include "app/ui/shell/tray_model.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QSystemTrayIcon;

class TrayService {
public:
    virtual ~TrayService() = default;
    virtual void setIcon(const QString& file) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setMenu(const std::vector<TrayEntry>& entries) = 0;
    virtual void remove() = 0;
    // Whether the desktop shows tray icons at all (some Linux desktops have no tray host).
    virtual bool available() const = 0;

    std::function<void()> onLeftClick;
    std::function<void(const QString& key)> onEntry;
};

// The tooltip text as the platform's tray should be given it to show exactly `text` on one line.
QString trayToolTipText(const QString& text);

class QtTrayService final : public QObject, public TrayService {
    Q_OBJECT
public:
    explicit QtTrayService(QObject* parent = nullptr);
    ~QtTrayService() override;

    void setIcon(const QString& file) override;
    void setToolTip(const QString& text) override;
    void setMenu(const std::vector<TrayEntry>& entries) override;
    void remove() override;
    bool available() const override;

    QSystemTrayIcon* icon() const { return icon_; }
    QMenu* menu() const { return menu_.get(); }

private:
    void _fill(const std::vector<TrayEntry>& entries);

    QSystemTrayIcon* icon_;
    std::unique_ptr<QMenu> menu_;
    // Entries that arrived while the menu was open; they replace it once it has closed.
    std::optional<std::vector<TrayEntry>> pending_;
};
