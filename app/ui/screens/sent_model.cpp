#include "app/ui/screens/sent_model.h"

#include "app/service/outbox_item.h"
#include "app/service/paths.h"
#include "app/state/app_state.h"

#include <QDate>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <set>

using namespace std::chrono_literals;

namespace {

const QString kWaiting = QStringLiteral("waiting to be sent");
const QString kDot = QStringLiteral(" \u00B7 ");

std::optional<Instant> instant(const Json& body, const char* key) {
    const auto text = json::text(body, key);
    return text ? timefmt::parseIso(*text) : std::nullopt;
}

QString sentAt(const QString& iso) {
    return QStringLiteral("sent at ") + timefmt::localHm(iso);
}

QString windowText(Instant start) {
    return timefmt::localHm(start) + QChar(0x2013) + timefmt::localHm(start + 10min);
}

std::optional<SentRow> blockRow(const Json& b) {
    const auto start = instant(b, "started_at");
    if (!start)
        return std::nullopt;
    const long long active = json::integer(b, "active_seconds"), idle = json::integer(b, "idle_seconds");
    const long long total = active + idle;
    const long long percent = total > 0 ? (active * 200 + total) / (2 * total) : 0;
    SentRow row;
    row.at = *start;
    row.title = QStringLiteral("Activity ") + windowText(*start);
    row.details << QStringLiteral("Active %1%").arg(percent) + kDot + QStringLiteral("keyboard ") +
                       secondsText(json::integer(b, "keyboard_seconds")) + kDot + QStringLiteral("mouse ") +
                       secondsText(json::integer(b, "mouse_seconds")) + kDot +
                       QStringLiteral("pattern score %1").arg(json::integer(b, "pattern_score"));
    return row;
}

std::optional<SentRow> appsRow(const Json& s, bool titles) {
    const auto start = instant(s, "started_at");
    if (!start)
        return std::nullopt;
    SentRow row;
    row.at = *start;
    row.title = QStringLiteral("Applications ") + windowText(*start);
    if (const Json* items = json::find(s, "items"); items && items->is_array())
        for (const Json& item : *items) {
            if (!item.is_object())
                continue;
            QString line = json::qtext(item, "app");
            if (const auto site = json::text(item, "site"))
                line += kDot + json::qstr(*site);
            if (titles)
                if (const auto title = json::text(item, "title"); title && !title->empty())
                    line += kDot + QLatin1Char('"') + json::qstr(*title) + QLatin1Char('"');
            row.details << line + kDot + secondsText(json::integer(item, "seconds"));
        }
    return row;
}

std::optional<SentRow> idleRow(const Json& d) {
    const auto start = instant(d, "started_at"), end = instant(d, "ended_at");
    if (!start || !end)
        return std::nullopt;
    SentRow row;
    row.at = *start;
    row.title =
        QStringLiteral("Away time ") + timefmt::localHm(*start) + QChar(0x2013) + timefmt::localHm(*end);
    const bool kept = json::text(d, "decision") == std::optional<std::string>("kept");
    QString line = kept ? QStringLiteral("Counted as work") : QStringLiteral("Removed from your time");
    if (const auto reason = json::text(d, "reason"); reason && !reason->empty())
        line += kDot + json::qstr(*reason);
    row.details << line;
    return row;
}

std::optional<SentRow> actionRow(const std::string& path, const Json& a, const AppState& app) {
    if (path == service_paths::idle)
        return idleRow(a);
    const auto at = instant(a, "at");
    if (!at)
        return std::nullopt;
    QString what;
    if (path == service_paths::clockIn)
        what = QStringLiteral("Clocked in");
    else if (path == service_paths::clockOut)
        what = QStringLiteral("Clocked out");
    else if (path == service_paths::timerStart)
        what = QStringLiteral("Timer started");
    else if (path == service_paths::timerStop)
        what = QStringLiteral("Timer stopped");
    else
        return std::nullopt;
    SentRow row;
    row.at = *at;
    row.title = what + QLatin1Char(' ') + timefmt::localHm(*at);
    if (path == service_paths::timerStart) {
        QString project = QStringLiteral("No project");
        const auto pid = json::text(a, "project_id");
        if (const Json* list = app.projectList(); list && pid) {
            for (const Json& p : *list) {
                if (p.is_object() && json::text(p, "id") == pid) {
                    project = json::qtext(p, "name", project);
                    break;
                }
            }
        }
        QString line = project;
        if (const auto note = json::text(a, "note"); note && !note->empty())
            line += kDot + json::qstr(*note);
        row.details << line;
    }
    return row;
}

std::string windowKey(const std::string& kind, const Json& body) {
    return kind + '|' + json::text(body, "started_at").value_or(std::string());
}

} // namespace

QString secondsText(long long seconds) {
    seconds = std::max(0LL, seconds);
    if (seconds < 60)
        return QStringLiteral("%1\u00A0s").arg(seconds);
    const long long h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
    QStringList parts;
    if (h)
        parts << QStringLiteral("%1h").arg(h);
    if (m)
        parts << QStringLiteral("%1m").arg(m);
    if (s && !h)
        parts << QStringLiteral("%1s").arg(s);
    // One duration never breaks over two lines.
    return parts.join(QChar(0x00A0));
}

std::vector<SentRow> sentRows(const AppState& app, Instant now) {
    const bool titles = app.appTitlesKept();
    std::vector<SentRow> rows;
    std::set<std::string> waitingWindows;
    const QDate today = timefmt::localDate(now);
    // Only today's rows are shown: anything older is passed over before its row is built, so a long
    // backlog costs a date check per item.
    const auto fromToday = [&](const Json& body, const char* key) {
        const auto at = instant(body, key);
        return at && timefmt::localDate(*at) == today;
    };
    const auto timeKey = [](const std::string& kind, const std::string& path) {
        return kind == "idle" || kind == "block" || kind == "apps" || path == service_paths::idle
                   ? "started_at"
                   : "at";
    };

    for (const auto& item : app.waitingItems()) {
        if (!fromToday(item->body, timeKey(item->kind, item->path)))
            continue;
        std::optional<SentRow> row;
        if (item->kind == "block")
            row = blockRow(item->body);
        else if (item->kind == "apps")
            row = appsRow(item->body, titles);
        else
            row = actionRow(item->path, item->body, app);
        if (!row)
            continue;
        if (item->kind != "action")
            waitingWindows.insert(windowKey(item->kind, item->body));
        row->status = kWaiting;
        rows.push_back(std::move(*row));
    }

    std::map<std::string, QString> shotsSent;
    for (const Json& e : app.sentEntries()) {
        const std::string kind = json::text(e, "kind").value_or(std::string());
        const Json* body = json::object(e, "body");
        if (!body)
            continue;
        if (kind == "shot") {
            shotsSent[json::text(*body, "taken_at").value_or(std::string())] = json::qtext(e, "sent_at");
            continue;
        }
        if (!fromToday(*body, timeKey(kind, json::text(e, "path").value_or(std::string()))))
            continue;
        // A window that grew since it was sent waits with its newer counts; that row stands for both.
        if ((kind == "block" || kind == "apps") && waitingWindows.count(windowKey(kind, *body)))
            continue;
        std::optional<SentRow> row;
        if (kind == "block")
            row = blockRow(*body);
        else if (kind == "apps")
            row = appsRow(*body, titles);
        else if (kind == "idle")
            row = idleRow(*body);
        else if (kind == "action")
            row = actionRow(json::text(e, "path").value_or(std::string()), *body, app);
        if (!row)
            continue;
        row->state = SentRow::State::sent;
        row->status = sentAt(json::qtext(e, "sent_at"));
        rows.push_back(std::move(*row));
    }

    for (const Json& r : app.shotRecords()) {
        const auto taken = instant(r, "taken_at");
        if (!taken)
            continue;
        SentRow row;
        row.at = *taken;
        row.title = QStringLiteral("Screenshot ") + timefmt::localHm(*taken);
        if (json::isTrue(r, "blurred"))
            row.details << QStringLiteral("Blurred");
        const std::string status = json::text(r, "status").value_or(std::string());
        const std::string key = json::text(r, "taken_at").value_or(std::string());
        if (status == "deleted") {
            row.state = SentRow::State::deleted;
            row.status = QStringLiteral("deleted");
        } else if (status == "uploaded") {
            row.state = SentRow::State::sent;
            const auto it = shotsSent.find(key);
            row.status = it != shotsSent.end() ? sentAt(it->second) : QStringLiteral("sent");
        } else {
            row.status = kWaiting;
        }
        shotsSent.erase(key);
        const QString thumb = json::qtext(r, "thumb");
        if (row.state != SentRow::State::deleted && !thumb.isEmpty() && QFileInfo::exists(thumb))
            row.thumb = thumb;
        rows.push_back(std::move(row));
    }
    // Screenshots that have left the keeper's short list: sent, no picture left.
    for (const auto& [taken, sent] : shotsSent) {
        const auto at = timefmt::parseIso(taken);
        if (!at)
            continue;
        SentRow row;
        row.at = *at;
        row.title = QStringLiteral("Screenshot ") + timefmt::localHm(*at);
        row.state = SentRow::State::sent;
        row.status = sentAt(sent);
        rows.push_back(std::move(row));
    }

    std::erase_if(rows, [&](const SentRow& row) { return timefmt::localDate(row.at) != today; });
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SentRow& a, const SentRow& b) { return a.at > b.at; });
    return rows;
}
