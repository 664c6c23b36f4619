#pragma once
// What the tray shows for a state, as plain values: the signature that tells whether anything changed,
// the tooltip, the menu entries, and what a click on an entry does.

#include "app/core/json.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class AppState;

struct TrayEntry {
    QString key; // names the entry to the click handler; empty for separators
    bool separator = false;
    QString label;
    bool disabled = false; // true only for separators

    bool operator==(const TrayEntry&) const = default;
};

// The part of AppState that the tray depends on.
struct TrayInput {
    bool signedIn = false;
    std::optional<Json> running; // AppState::running()
    bool clockedIn = false;
    bool online = true;
    std::vector<Json> recent; // empty unless signed in
    QStringList limited;      // the measures this desktop does not let the program make (fully)

    static TrayInput of(const AppState& app);
};

QString traySignature(const TrayInput& in);
QString trayTooltip(const TrayInput& in);
std::vector<TrayEntry> trayEntries(const TrayInput& in);

// The operations a tray click can start. recent reads the recent list at click time.
struct TrayActions {
    std::function<void()> show;
    std::function<void()> toggleTimer;
    std::function<void()> stopTimer;
    std::function<void()> clockIn;
    std::function<void()> clockOut;
    std::function<void(Json entry)> switchTo;
    std::function<void()> quit;
    std::function<std::vector<Json>()> recent;
};

void trayClick(const QString& key, const TrayActions& actions);
