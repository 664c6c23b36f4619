#include "documents.h"

#include <algorithm>

namespace {

Micros _overlap(Micros a, Micros b, Micros from, Micros to) {
    return std::max<Micros>(0, std::min(b, to) - std::max(a, from));
}

Json _attendance(Service& svc, const User& user, const LocalDay& day, Micros now) {
    Stmt q(svc.db->handle(),
           "SELECT clock_in, clock_out FROM sessions WHERE user_id = ? AND clock_in < ? AND "
           "(clock_out IS NULL OR clock_out > ?) ORDER BY clock_in, id");
    q.bindAll(user.id, std::max(day.end, now), day.start);
    Json sessions = Json::array();
    Micros worked = 0;
    bool clockedIn = false;
    std::optional<Micros> firstIn;
    while (q.step()) {
        const Micros in = q.integer(0);
        const auto out = q.optInteger(1);
        clockedIn = clockedIn || !out;
        if (in >= day.start && !firstIn)
            firstIn = in;
        // An open session counts up to now; time before midnight belongs to yesterday.
        worked += _overlap(in, out.value_or(std::max(now, in)), day.start, day.end);
        sessions.push_back(
            {{"clock_in", formatIso(in)}, {"clock_out", out ? Json(formatIso(*out)) : Json()}});
    }
    std::int64_t late = 0;
    if (firstIn) {
        const auto company = loadCompany(svc, user.companyId);
        if (const auto start = localTimeOn(day, company.scheduleStart); start && *firstIn > *start)
            late = (*firstIn - *start) / kMinute;
    }
    return {{"clocked_in", clockedIn},
            {"summary", {{"worked_minutes", worked / kMinute}, {"late_minutes", late}}},
            {"sessions", sessions}};
}

Json _timer(Service& svc, const User& user, const LocalDay& day, Micros now) {
    Stmt q(svc.db->handle(),
           "SELECT started_at, stopped_at FROM timers WHERE user_id = ? AND started_at < ? AND "
           "(stopped_at IS NULL OR stopped_at > ?)");
    q.bindAll(user.id, std::max(day.end, now), day.start);
    Micros total = 0;
    while (q.step()) {
        const Micros from = q.integer(0);
        total += _overlap(from, q.optInteger(1).value_or(std::max(now, from)), day.start, day.end);
    }
    Stmt r(
        svc.db->handle(),
        "SELECT t.id, t.started_at, t.project_id, p.name, p.color, t.task_id, k.title, t.note FROM timers t "
        "LEFT JOIN projects p ON p.id = t.project_id LEFT JOIN tasks k ON k.id = t.task_id "
        "WHERE t.user_id = ? AND t.stopped_at IS NULL ORDER BY t.started_at DESC LIMIT 1");
    r.bindAll(user.id);
    Json running;
    if (r.step()) {
        auto opt = [&](int col) { return r.isNull(col) ? Json() : Json(r.text(col)); };
        running = {{"id", std::to_string(r.integer(0))},
                   {"started_at", formatIso(r.integer(1))},
                   {"project_id", opt(2)},
                   {"project", opt(3)},
                   {"color", r.isNull(4) ? Json("#94A3B8") : Json(r.text(4))},
                   {"task_id", opt(5)},
                   {"task", opt(6)},
                   {"note", opt(7)}};
    }
    return {{"running", running}, {"today_minutes", total / kMinute}};
}

} // namespace

CompanyInfo loadCompany(Service& svc, std::int64_t companyId) {
    Stmt q(svc.db->handle(),
           "SELECT name, idle_minutes, schedule_name, schedule_start, schedule_end, rules, privacy "
           "FROM companies WHERE id = ?");
    q.bindAll(companyId);
    CompanyInfo c;
    if (!q.step())
        return c;
    c.name = q.text(0);
    c.idleMinutes = q.integer(1);
    c.scheduleName = q.text(2);
    c.scheduleStart = q.text(3);
    c.scheduleEnd = q.text(4);
    c.rules = Json::parse(q.text(5), nullptr, false);
    c.privacy = Json::parse(q.text(6), nullptr, false);
    if (!c.rules.is_object())
        c.rules = Json::object();
    if (!c.privacy.is_object())
        c.privacy = Json::object();
    return c;
}

Json stateDocument(Service& svc, const User& user) {
    const Micros now = svc.clock.now();
    const LocalDay day = localDayOf(now);
    return {{"attendance", _attendance(svc, user, day, now)}, {"timer", _timer(svc, user, day, now)}};
}

Json configDocument(Service& svc, const User& user) {
    const auto company = loadCompany(svc, user.companyId);
    Json projects = Json::array();
    Stmt p(svc.db->handle(),
           "SELECT id, name, color FROM projects WHERE company_id = ? ORDER BY position, id");
    p.bindAll(user.companyId);
    while (p.step()) {
        Json tasks = Json::array();
        Stmt t(svc.db->handle(),
               "SELECT id, title, assignee_id FROM tasks WHERE project_id = ? ORDER BY position, id");
        t.bindAll(p.text(0));
        while (t.step())
            tasks.push_back(
                {{"id", t.text(0)}, {"title", t.text(1)}, {"mine", !t.isNull(2) && t.integer(2) == user.id}});
        projects.push_back({{"id", p.text(0)}, {"name", p.text(1)}, {"color", p.text(2)}, {"tasks", tasks}});
    }
    return {
        {"rules", company.rules},
        {"company", {{"name", company.name}, {"idle_minutes", company.idleMinutes}}},
        {"user", {{"name", user.name}, {"email", user.email}}},
        {"schedule",
         {{"name", company.scheduleName}, {"start", company.scheduleStart}, {"end", company.scheduleEnd}}},
        {"privacy", company.privacy},
        {"projects", projects},
        {"state", stateDocument(svc, user)}};
}

Json announcedUpdate(Service& svc) {
    Stmt q(svc.db->handle(), "SELECT value FROM settings WHERE key = 'update'");
    if (!q.step())
        return nullptr;
    Json doc = Json::parse(q.text(0), nullptr, false);
    return doc.is_object() && !doc.empty() ? doc : Json();
}

void Service::record(const std::string& kind, const std::string& path,
                     const std::optional<std::string>& deviceId, const Json& body, std::optional<Micros> at) {
    Stmt ins(db->handle(), "INSERT INTO received(kind, path, device_id, body, at) VALUES(?, ?, ?, ?, ?)");
    ins.bind(1, kind).bind(2, path).bind(3, deviceId ? DbValue(*deviceId) : DbValue(nullptr));
    ins.bind(4, body.dump(-1, ' ', false, Json::error_handler_t::replace))
        .bind(5, at.value_or(clock.now()))
        .run();
}
