#pragma once
// A tray that records what the shell asks of it, one line a call.

#include "app/ui/shell/tray_service.h"

#include <QStringList>

class FakeTrayService final : public TrayService {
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
