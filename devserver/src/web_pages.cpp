#include "web_pages.h"

#include "admin_routes.h"
#include "documents.h"
#include "http_util.h"
#include "shot_routes.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace {

const char* kStyle =
    "<style>body{font-family:'Segoe UI',sans-serif;background:#0f172a;color:#e2e8f0;margin:2rem}"
    "h1,h2{font-weight:600}table{border-collapse:collapse}td,th{padding:4px 10px;text-align:left}"
    "th{color:#94a3b8}.card{background:#1e293b;border-radius:10px;padding:1rem;margin:1rem 0}"
    "img{border-radius:6px;margin:4px}</style>";

std::string _page(const std::string& title, const std::string& body) {
    return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
           "</title>" + kStyle + "</head><body>" + body + "</body></html>";
}

std::string _minutes(std::int64_t m) {
    const auto h = m / 60, r = m % 60;
    if (h == 0)
        return std::to_string(r) + "m";
    return r == 0 ? std::to_string(h) + "h" : std::to_string(h) + "h " + std::to_string(r) + "m";
}

// Who the dashboard is for: the holder of a bearer token, or the demo user when asked from this machine.
// A token in the address is never accepted: it would end up in histories and logs.
std::optional<User> _viewer(Service& svc, const httplib::Request& req) {
    if (!bearerToken(req).empty())
        return requireUser(svc, req);
    if (!isLoopback(req))
        return std::nullopt;
    Stmt q(svc.db->handle(), "SELECT id, company_id, name, email FROM users WHERE is_demo = 1");
    if (!q.step())
        return std::nullopt;
    return User{q.integer(0), q.integer(1), q.text(2), q.text(3)};
}

std::string _dashboard(Service& svc, const User& user) {
    const Json state = stateDocument(svc, user);
    const auto company = loadCompany(svc, user.companyId);
    const LocalDay day = localDayOf(svc.clock.now());
    std::ostringstream html;
    char date[48];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.year, day.month, day.day);
    html << "<h1>" << htmlEscape(user.name) << " · " << htmlEscape(company.name) << "</h1><p>Today, " << date
         << "</p>";

    const auto& att = state["attendance"];
    const auto& running = state["timer"]["running"];
    html << "<div class=\"card\"><h2>Hours</h2><p>Worked: "
         << _minutes(att["summary"]["worked_minutes"].get<std::int64_t>())
         << " · On tasks: " << _minutes(state["timer"]["today_minutes"].get<std::int64_t>())
         << " · Late: " << _minutes(att["summary"]["late_minutes"].get<std::int64_t>()) << "</p><p>"
         << (att["clocked_in"].get<bool>() ? "Clocked in" : "Clocked out");
    if (running.is_object())
        html << " · Timer on "
             << htmlEscape(running["project"].is_string() ? running["project"].get<std::string>()
                                                          : "No project");
    html << "</p></div>";

    html << "<div class=\"card\"><h2>Activity</h2><table><tr><th>Block</th><th>Active</th><th>Keyboard</th>"
            "<th>Mouse</th><th>Pattern</th></tr>";
    Stmt b(svc.db->handle(),
           "SELECT started_at, SUM(active_seconds), SUM(idle_seconds), SUM(keyboard_seconds), "
           "SUM(mouse_seconds), MAX(pattern_score) FROM blocks WHERE user_id = ? AND "
           "started_at >= ? AND started_at < ? GROUP BY started_at ORDER BY started_at");
    b.bindAll(user.id, day.start, day.end);
    while (b.step()) {
        const auto active = b.integer(1), total = b.integer(1) + b.integer(2);
        html << "<tr><td>" << localHm(b.integer(0)) << "</td><td>" << (total ? active * 100 / total : 0)
             << " %</td><td>" << b.integer(3) << " s</td><td>" << b.integer(4) << " s</td><td>"
             << b.integer(5) << "</td></tr>";
    }
    html << "</table></div>";

    std::map<std::string, std::int64_t> apps, sites;
    Stmt a(svc.db->handle(),
           "SELECT items FROM app_summaries WHERE user_id = ? AND started_at >= ? AND started_at < ?");
    a.bindAll(user.id, day.start, day.end);
    while (a.step()) {
        const Json items = Json::parse(a.text(0), nullptr, false);
        if (!items.is_array())
            continue;
        for (const auto& it : items) {
            const auto secs = it.value("seconds", std::int64_t{0});
            apps[it.value("app", std::string("Unknown app"))] += secs;
            if (it.contains("site") && it["site"].is_string())
                sites[it["site"].get<std::string>()] += secs;
        }
    }
    auto top = [&](const std::map<std::string, std::int64_t>& m, const char* title) {
        std::vector<std::pair<std::string, std::int64_t>> v(m.begin(), m.end());
        std::sort(v.begin(), v.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
        html << "<div class=\"card\"><h2>" << title << "</h2><table>";
        for (size_t i = 0; i < v.size() && i < 10; ++i)
            html << "<tr><td>" << htmlEscape(v[i].first) << "</td><td>" << _minutes(v[i].second / 60)
                 << "</td></tr>";
        html << "</table></div>";
    };
    top(apps, "Top applications");
    top(sites, "Top sites");

    html << "<div class=\"card\"><h2>Latest screenshots</h2>";
    Stmt s(svc.db->handle(), "SELECT id, taken_at FROM screenshots WHERE user_id = ? AND deleted_at IS NULL "
                             "ORDER BY taken_at DESC LIMIT 8");
    s.bindAll(user.id);
    while (s.step())
        html << "<img src=\"/app/shots/" << s.integer(0) << "/thumb\" alt=\"Screenshot at "
             << localHm(s.integer(1)) << "\" title=\"" << localHm(s.integer(1)) << "\" height=\"90\">";
    html << "</div>";
    return _page("Orvalen · Today", html.str());
}

void _app(Service& svc, const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(svc.dbMutex);
    try {
        const auto user = _viewer(svc, req);
        if (!user) {
            sendHtml(res, 401,
                     _page("Orvalen", "<h1>Sign-in needed</h1><p>Open this page from the Orvalen "
                                      "program, or ask your company's administrator.</p>"));
            return;
        }
        sendHtml(res, 200, _dashboard(svc, *user));
    } catch (const HttpError& e) {
        sendHtml(res, e.status, _page("Orvalen", "<h1>Sign-in needed</h1><p>Your session has ended.</p>"));
    }
}

void _thumb(Service& svc, const httplib::Request& req, httplib::Response& res) {
    std::string file;
    {
        std::lock_guard lock(svc.dbMutex);
        const auto user = _viewer(svc, req);
        if (!user)
            fail(401, "Not signed in.");
        Stmt q(svc.db->handle(), "SELECT thumb_file FROM screenshots WHERE id = ? AND user_id = ? AND "
                                 "deleted_at IS NULL AND thumb_file IS NOT NULL");
        const std::string idText = req.matches[1];
        q.bindAll(idText.size() <= 15 ? std::stoll(idText) : -1, user->id);
        if (!q.step())
            fail(404, "This screenshot does not exist.");
        file = q.text(0);
    }
    std::string bytes;
    if (!readFile(svc.shotsDir() / file, bytes))
        fail(404, "This screenshot does not exist.");
    res.set_header("Cache-Control", "private, max-age=60");
    res.set_content(bytes, "image/jpeg");
}

} // namespace

void addWebPages(httplib::Server& server, Service& svc) {
    server.Get("/", [](const auto&, auto& res) {
        sendHtml(res, 200,
                 _page("Orvalen development service",
                       "<h1>Orvalen development service</h1><p><a href=\"/app\">Today</a> · "
                       "<a href=\"/forgot\">Forgot password</a></p>"));
    });
    server.Get("/forgot", [](const auto&, auto& res) {
        sendHtml(
            res, 200,
            _page("Reset your password",
                  "<h1>Forgot your password?</h1><p>Orvalen passwords are managed by your company. Ask your "
                  "company's administrator to reset your password, then sign in again in the Orvalen "
                  "program with your work email.</p>"));
    });
    server.Get("/app", [&svc](const auto& req, auto& res) { _app(svc, req, res); });
    server.Get(R"(/app/shots/([0-9]+)/thumb)",
               guarded([&svc](const auto& req, auto& res) { _thumb(svc, req, res); }));
    server.Get(R"(/files/([^/]+))", guarded([&svc](const auto& req, auto& res) {
                   const std::string name = req.matches[1];
                   std::string bytes;
                   if (!isSafeFileName(name) || !readFile(svc.filesDir() / name, bytes))
                       fail(404, "No such file.");
                   res.set_content(bytes, "application/octet-stream");
               }));
}
