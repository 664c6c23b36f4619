#include "app/ui/shell/tray_model.h"

#include "app/state/app_state.h"
#include "app/state/timer_entry.h"

#include <QStringList>

namespace {

const QString kShortcut = QStringLiteral("    Ctrl+Alt+S");

// A value of a JSON object as text; a missing key or a null as "null".
QString field(const std::optional<Json>& object, const char* key) {
    if (!object || !object->is_object() || !object->contains(key) || (*object)[key].is_null())
        return QStringLiteral("null");
    const Json& value = (*object)[key];
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

QString text(const Json& entry, const char* key) {
    if (!entry.is_object() || !entry.contains(key) || !entry[key].is_string())
        return {};
    return QString::fromStdString(entry[key].get<std::string>());
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

TrayInput TrayInput::of(const AppState& app) {
    TrayInput in;
    in.signedIn = app.phase == Phase::signedIn;
    in.running = app.running();
    in.clockedIn = app.clockedIn();
    in.online = app.online;
    if (in.signedIn)
        in.recent = app.recent();
    for (const auto& limit : app.desktopLimits)
        in.limited << limit.measure;
    return in;
}

QString traySignature(const TrayInput& in) {
    QStringList labels;
    for (const Json& entry : in.recent)
        labels << text(entry, "label");
    QStringList parts{boolText(in.signedIn),        boolText(in.running.has_value()), boolText(in.clockedIn),
                      field(in.running, "project"), field(in.running, "task"),        boolText(in.online),
                      labels.join(QLatin1Char(','))};
    if (!in.limited.isEmpty())
        parts << in.limited.join(QLatin1Char(','));
    return parts.join(QLatin1Char('|'));
}

QString trayTooltip(const TrayInput& in) {
    QString tip;
    if (!in.signedIn) {
        tip = QStringLiteral("Orvalen · signed out");
    } else if (in.running) {
        const QString project = text(*in.running, "project");
        tip = QStringLiteral("Orvalen · tracking ") + (project.isEmpty() ? QStringLiteral("time") : project);
    } else if (in.clockedIn) {
        tip = QStringLiteral("Orvalen · clocked in");
    } else {
        tip = QStringLiteral("Orvalen · not tracking");
    }
    if (!in.online)
        tip += QStringLiteral(" (offline)");
    // The home screen's "On this desktop" tells why and what fixes it.
    if (!in.limited.isEmpty())
        tip += QStringLiteral("\nLimited on this desktop: ") + in.limited.join(QStringLiteral(", "));
    return tip;
}

std::vector<TrayEntry> trayEntries(const TrayInput& in) {
    const TrayEntry separator{QString(), true, QString(), true};
    std::vector<TrayEntry> entries;
    entries.push_back({QStringLiteral("show"), false, QStringLiteral("Open Orvalen"), false});
    entries.push_back(separator);
    if (in.signedIn && in.running) {
        entries.push_back({QStringLiteral("stop"), false, QStringLiteral("Stop timer") + kShortcut, false});
    } else if (in.signedIn) {
        const QString label = in.recent.empty()
                                  ? QStringLiteral("Start timer") + kShortcut
                                  : QStringLiteral("Resume ") + text(in.recent.front(), "label") + kShortcut;
        entries.push_back({QStringLiteral("start"), false, label, false});
    }
    if (!in.recent.empty()) {
        entries.push_back(separator);
        for (std::size_t i = 0; i < in.recent.size(); ++i) {
            const Json& entry = in.recent[i];
            if (in.running && TimerEntry::fromJson(entry).sameTaskAs(TimerEntry::fromJson(*in.running)))
                continue;
            entries.push_back({QStringLiteral("recent:%1").arg(i), false,
                               QStringLiteral("Switch to ") + text(entry, "label"), false});
        }
    }
    if (in.signedIn) {
        entries.push_back(in.clockedIn
                              ? TrayEntry{QStringLiteral("out"), false, QStringLiteral("Clock out"), false}
                              : TrayEntry{QStringLiteral("in"), false, QStringLiteral("Clock in"), false});
    }
    entries.push_back(separator);
    entries.push_back({QStringLiteral("quit"), false, QStringLiteral("Quit Orvalen"), false});
    return entries;
}

void trayClick(const QString& key, const TrayActions& actions) {
    if (key == QLatin1String("show")) {
        actions.show();
    } else if (key == QLatin1String("start")) {
        actions.toggleTimer();
    } else if (key == QLatin1String("stop")) {
        actions.stopTimer();
    } else if (key == QLatin1String("in")) {
        actions.clockIn();
    } else if (key == QLatin1String("out")) {
        actions.clockOut();
    } else if (key.startsWith(QLatin1String("recent:"))) {
        bool ok = false;
        const qlonglong n = key.mid(7).toLongLong(&ok);
        if (!ok || n < 0)
            return;
        const std::vector<Json> recent = actions.recent();
        if (static_cast<std::size_t>(n) >= recent.size())
            return;
        actions.switchTo(recent[static_cast<std::size_t>(n)]);
    } else if (key == QLatin1String("quit")) {
        actions.quit();
    }
}
