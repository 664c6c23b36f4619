#pragma once
// Recording stand-ins for the platform services the shell drives.

#include "app/ui/shell/tray_service.h"
#include "platform/shell.h"

#include <QStringList>

class RecordingTray final : public TrayService {
public:
    void setIcon(const QString& file) override { calls << QStringLiteral("icon ") + file; }
    void setToolTip(const QString& text) override { calls << QStringLiteral("tooltip ") + text; }
    void setMenu(const std::vector<TrayEntry>& entries) override {
        QStringList keys;
        for (const TrayEntry& e : entries)
            keys << (e.separator ? QStringLiteral("---") : e.key + QLatin1Char('=') + e.label);
        calls << QStringLiteral("menu ") + keys.join(QLatin1Char(';'));
    }
    void remove() override { calls << QStringLiteral("remove"); }
    bool available() const override { return hasTray; }
    QStringList calls;
    bool hasTray = true;
};

class NoHotKeys final : public platform::GlobalHotKeys {
public:
    bool add(const platform::HotKey&) override { return true; }
    void removeAll() override {}
    std::optional<int> match(const char*, void*) override { return std::nullopt; }
};

class FakeStartAtLogin final : public platform::StartAtLogin {
public:
    void configure(platform::StartAtLoginEntry) override {}
    void enable() override {
        if (fail)
            throw platform::StartAtLoginError("denied");
        on = true;
    }
    void disable() override { on = false; }
    bool isEnabled() override { return on; }
    bool on = false;
    bool fail = false;
};
