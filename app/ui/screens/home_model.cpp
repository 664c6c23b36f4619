#include "app/ui/screens/home_model.h"

#include "app/core/durations.h"
#include "app/state/app_state.h"
#include "app/update/updater.h"

#include <algorithm>
#include <cmath>

namespace home_model {

QString tasksToday(std::int64_t minutes) {
    return fmtMinutes(minutes) + QStringLiteral(" on tasks today");
}

double activityFill(std::optional<int> percent) {
    return std::clamp(percent.value_or(0), 0, 100) / 100.0;
}

bool activityLow(std::optional<int> percent) {
    return percent.value_or(0) < 50;
}

QString activityLine(std::optional<int> percent) {
    if (!percent)
        return QStringLiteral("Measuring this 10-minute block\u2026");
    return QStringLiteral("Active %1% of this 10-minute block").arg(*percent);
}

QString notTrackingLine() {
    return QStringLiteral("Activity is only counted while you are clocked in or a timer is running.");
}

QString shotsSchedule(const QString& mode, const QString& timing) {
    const QString blurred = mode == QStringLiteral("blurred") ? QStringLiteral("Blurred, ") : QString();
    return blurred + QStringLiteral("every ") + timing + QStringLiteral(" min");
}

QString shotsExplanation(bool tracking) {
    return tracking ? QStringLiteral("Taken at a random moment while you track time. You can delete each one "
                                     "within 10 minutes.")
                    : QStringLiteral("Screenshots are only taken while you track time.");
}

std::vector<Json> shotRows(const Json& visible) {
    std::vector<Json> rows;
    if (!visible.is_array())
        return rows;
    for (const Json& r : visible) {
        if (std::ssize(rows) == kMaxShotRows)
            break;
        rows.push_back(r);
    }
    return rows;
}

QString shotStatus(const Json& record) {
    return json::text(record, "status") == "pending" ? QStringLiteral("Waiting to send")
                                                     : QStringLiteral("Sent");
}

std::optional<Instant> deleteDeadline(const Json& record) {
    const auto until = json::text(record, "delete_until");
    return until ? timefmt::parseIso(*until) : std::nullopt;
}

QString deleteText(Instant deadline) {
    return QStringLiteral("Delete (until ") + timefmt::localHm(deadline) + QStringLiteral(")");
}

std::optional<QString> deleteLabel(const Json& record, Instant now) {
    const auto deadline = deleteDeadline(record);
    if (!deadline || now >= *deadline)
        return std::nullopt;
    return deleteText(*deadline);
}

std::int64_t roundedPercent(double p) {
    return static_cast<std::int64_t>(std::round(p * 100.0));
}

namespace {

QString versionText(const Json& update) {
    const Json* v = json::find(update, "version");
    if (!v)
        return {};
    return v->is_string() ? json::qstr(v->get<std::string>()) : QString::fromUtf8(json::dump(*v));
}

} // namespace

QString offerLine(const Json& update) {
    const QString required = json::isTrue(update, "mandatory") ? QStringLiteral(" (required)") : QString();
    return QStringLiteral("Version ") + versionText(update) + QStringLiteral(" is ready") + required +
           QStringLiteral(".");
}

OfferView offerView(const Json& update, platform::UpdateInstaller installer) {
    switch (installer) {
    case platform::UpdateInstaller::packageManager: {
        // The offered installer is not for this system: the version is news, not something to install here.
        const QString required =
            json::isTrue(update, "mandatory") ? QStringLiteral(" (required)") : QString();
        return {QStringLiteral("Version ") + versionText(update) + QStringLiteral(" is available") +
                    required + QStringLiteral("."),
                std::nullopt,
                QStringLiteral("Your system's package manager installs it. Tracking goes on until then.")};
    }
    case platform::UpdateInstaller::program:
        break;
    }
    return {offerLine(update),
            canInstall(update) ? QStringLiteral("Install update") : QStringLiteral("Download"), std::nullopt};
}

QString downloadLine(const Json& update, double progress) {
    return QStringLiteral("Downloading version ") + versionText(update) + QStringLiteral("\u2026 ") +
           QString::number(roundedPercent(progress)) + QStringLiteral("%");
}

std::optional<QString> offerNotes(const Json& update) {
    const auto notes = json::text(update, "notes");
    if (!notes || notes->empty())
        return std::nullopt;
    return json::qstr(*notes);
}

QString awayTitle(const IdlePrompt& prompt) {
    return QStringLiteral("You were away for ") + fmtMinutes(wholeMinutes(prompt.length()));
}

QString awaySentence(const IdlePrompt& prompt) {
    return QStringLiteral("No keyboard or mouse from ") + timefmt::localHm(prompt.start) +
           QStringLiteral(" to ") + timefmt::localHm(prompt.end) +
           QStringLiteral(". Should this time count as work?");
}

QStringList privacyItems(const Json& privacy, const char* key) {
    QStringList out;
    const Json* list = json::find(privacy, key);
    if (!list || !list->is_array())
        return out;
    for (const Json& item : *list)
        if (item.is_string())
            out.push_back(json::qstr(item.get<std::string>()));
    return out;
}

// --- Greeting and attendance ---

QString greeting(const Json& user) {
    const QString name = json::qtext(user, "name");
    return QStringLiteral("Hi ") + name.left(name.indexOf(QLatin1Char(' ')));
}

QString companyLine(const Json& company, const Json& schedule) {
    return json::qtext(company, "name") + QStringLiteral(" \u00B7 ") +
           json::qtext(schedule, "name", QStringLiteral("Office hours")) + QLatin1Char(' ') +
           json::qtext(schedule, "start") + QChar(0x2013) + json::qtext(schedule, "end");
}

std::int64_t lateMinutes(const AppState& app) {
    if (!app.attendance)
        return 0;
    const Json* summary = json::object(*app.attendance, "summary");
    return summary ? json::integer(*summary, "late_minutes") : 0;
}

QString attendanceLine(const AppState& app) {
    if (!app.clockedIn())
        return QStringLiteral("Not clocked in");
    const std::int64_t late = lateMinutes(app);
    return late < 1 ? QStringLiteral("Clocked in")
                    : QStringLiteral("Clocked in \u00B7 ") + fmtMinutes(late) + QStringLiteral(" late");
}

} // namespace home_model
