#include "admin_routes.h"

#include "auth_routes.h"
#include "crypto.h"
#include "documents.h"
#include "http_util.h"
#include "shot_routes.h"
#include "stored_data.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

void _requireAdmin(Service& svc, const httplib::Request& req) {
    if (!isLoopback(req))
        fail(403, "The admin interface answers only on loopback.");
    if (!constantTimeEquals(sha256Hex(bearerToken(req)), sha256Hex(svc.adminToken)))
        fail(401, "The admin token is missing or wrong.");
}

int _port(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return -1;
}

// cpp-httplib has no way to abandon a request, so the fault finds the request's socket by its two ports and
// shuts it down: the client then sees the connection closed without any reply.
void _dropConnection(const httplib::Request& req) {
    if (req.ssl) {
        shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
        return;
    }
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent* e = readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        struct stat st {};
        if (e->d_name[0] == '.' || fd == dirfd(dir) || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t ll = sizeof local, pl = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) == 0 &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) == 0 && _port(local) == req.local_port &&
            _port(peer) == req.remote_port) {
            shutdown(fd, SHUT_RDWR);
            break;
        }
    }
    closedir(dir);
}

void _addFault(Service& svc, const Json& f, size_t index, Validator& v, std::vector<Fault>& out) {
    const auto loc = [&](const char* key) { return Json::array({"body", index, key}); };
    if (!f.is_object()) {
        v.addAt(Json::array({"body", index}), "Each fault must be an object.");
        return;
    }
    Fault fault;
    if (!f.contains("path") || !f["path"].is_string() || f["path"].get<std::string>().rfind('/', 0) != 0)
        v.addAt(loc("path"), "path must be a path prefix starting with /.");
    else
        fault.path = f["path"];
    auto num = [&](const char* key, int min, int max, int fallback) {
        if (!f.contains(key) || f[key].is_null())
            return fallback;
        if (!f[key].is_number_integer() || f[key].get<std::int64_t>() < min ||
            f[key].get<std::int64_t>() > max) {
            v.addAt(loc(key), std::string(key) + " must be a whole number from " + std::to_string(min) +
                                  " to " + std::to_string(max) + ".");
            return fallback;
        }
        return static_cast<int>(f[key].get<std::int64_t>());
    };
    fault.status = num("status", 100, 599, 0);
    fault.delayMs = num("delay_ms", 0, 120000, 0);
    fault.times = num("times", 1, 1000000, 1);
    if (f.contains("drop") && !f["drop"].is_boolean())
        v.addAt(loc("drop"), "drop must be true or false.");
    fault.drop = f.value("drop", false) == true;
    if (f.contains("reply")) {
        const Json& r = f["reply"];
        if (!r.is_string() || (r != "trickle" && r != "huge" && r != "stall"))
            v.addAt(loc("reply"), "reply must be \"trickle\", \"huge\" or \"stall\".");
        else
            fault.reply = r;
    }
    fault.intervalMs = num("interval_ms", 1, 60000, 500);
    if (f.contains("detail") && f["detail"].is_string())
        fault.detail = f["detail"];
    if (f.contains("retry_after")) {
        if (!f["retry_after"].is_string() ||
            f["retry_after"].get<std::string>().find_first_of("\r\n") != std::string::npos)
            v.addAt(loc("retry_after"), "retry_after must be a text of one line.");
        else
            fault.retryAfter = f["retry_after"];
    }
    (void)svc;
    out.push_back(fault);
}

void _routes(httplib::Server& server, Service& svc) {
    auto admin = [&svc](auto fn) {
        return guarded([&svc, fn](const httplib::Request& req, httplib::Response& res) {
            _requireAdmin(svc, req);
            fn(req, res);
        });
    };

    server.Post("/admin/rules", admin([&svc](const auto& req, auto& res) {
                    const Json body = jsonBody(req);
                    Json patch = body;
                    std::lock_guard lock(svc.dbMutex);
                    Transaction tx(*svc.db);
                    if (patch.contains("idle_minutes")) {
                        Validator v;
                        const auto minutes = v.integer(body, "idle_minutes", 0, 1440);
                        v.check();
                        Stmt upd(svc.db->handle(), "UPDATE companies SET idle_minutes = ?");
                        upd.bindAll(*minutes).run();
                        patch.erase("idle_minutes");
                    }
                    if (patch.contains("privacy")) {
                        if (!patch["privacy"].is_object())
                            fail(422, "privacy must be an object.");
                        Stmt upd(svc.db->handle(), "UPDATE companies SET privacy = ?");
                        upd.bindAll(dumpJson(patch["privacy"])).run();
                        patch.erase("privacy");
                    }
                    Stmt q(svc.db->handle(), "SELECT id FROM companies ORDER BY id LIMIT 1");
                    q.step();
                    auto company = loadCompany(svc, q.integer(0));
                    company.rules.merge_patch(patch);
                    Stmt upd(svc.db->handle(), "UPDATE companies SET rules = ?");
                    upd.bindAll(dumpJson(company.rules)).run();
                    tx.commit();
                    sendJson(res, 200,
                             {{"rules", company.rules},
                              {"idle_minutes", loadCompany(svc, q.integer(0)).idleMinutes}});
                }));

    server.Post("/admin/update", admin([&svc](const auto& req, auto& res) {
                    const Json body = jsonBody(req);
                    std::lock_guard lock(svc.dbMutex);
                    Stmt up(svc.db->handle(), "INSERT INTO settings(key, value) VALUES('update', ?) "
                                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
                    up.bindAll(dumpJson(body)).run();
                    sendJson(res, 200, {{"update", body.empty() ? Json() : body}});
                }));

    server.Put(R"(/admin/files/([^/]+))", admin([&svc](const auto& req, auto& res) {
                   const std::string name = req.matches[1];
                   if (!isSafeFileName(name))
                       fail(422, "File names may hold only letters, digits, dots, dashes and underscores.");
                   std::error_code ec;
                   std::filesystem::create_directories(svc.filesDir(), ec);
                   if (!writeFileAtomically(svc.filesDir() / name, req.body))
                       throw std::runtime_error("could not store " + name);
                   sendJson(res, 200, {{"url", "/files/" + name}, {"bytes", req.body.size()}});
               }));

    server.Post("/admin/faults", admin([&svc](const auto& req, auto& res) {
                    Json body = jsonNestingWithin(req.body, kMaxJsonDepth)
                                    ? Json::parse(req.body, nullptr, false)
                                    : Json();
                    if (body.is_object())
                        body = Json::array({body});
                    Validator v;
                    std::vector<Fault> faults;
                    if (!body.is_array())
                        v.addAt(Json::array({"body"}), "Send a fault object or a list of them.");
                    else
                        for (size_t i = 0; i < body.size(); ++i)
                            _addFault(svc, body[i], i, v, faults);
                    v.check();
                    for (const auto& f : faults)
                        svc.faults.add(f);
                    sendJson(res, 200, {{"queued", faults.size()}});
                }));
    server.Get("/admin/faults", admin([&svc](const auto&, auto& res) {
                   sendJson(res, 200, {{"met", svc.faults.met()}});
               }));
    server.Delete("/admin/faults", admin([&svc](const auto&, auto& res) {
                      svc.faults.clear();
                      sendJson(res, 200, {{"ok", true}});
                  }));

    // "after" (a "seq" from an earlier answer) lists only what arrived since: a client that polls after
    // every step reads each arrival once instead of the whole list each time.
    server.Get("/admin/received", admin([&svc](const auto& req, auto& res) {
                   std::int64_t after = 0;
                   if (req.has_param("after")) {
                       const std::string text = req.get_param_value("after");
                       char* end = nullptr;
                       errno = 0;
                       after = std::strtoll(text.c_str(), &end, 10);
                       if (text.empty() || *end != '\0' || errno != 0 || after < 0)
                           fail(400, "\"after\" must be a whole number of at least 0.");
                   }
                   std::lock_guard lock(svc.dbMutex);
                   Stmt q(svc.db->handle(), "SELECT kind, path, device_id, body, at, seq FROM received "
                                            "WHERE seq > ? ORDER BY seq");
                   q.bindAll(after);
                   Json list = Json::array();
                   while (q.step())
                       list.push_back({{"kind", q.text(0)},
                                       {"path", q.text(1)},
                                       {"device_id", q.isNull(2) ? Json() : Json(q.text(2))},
                                       {"body", Json::parse(q.text(3), nullptr, false)},
                                       {"at", formatIso(q.integer(4))},
                                       {"seq", q.integer(5)}});
                   sendJson(res, 200, list);
               }));
    // What is stored now (after upserts), for tests that check the database rather than the arrivals.
    server.Get("/admin/stored",
               admin([&svc](const auto&, auto& res) { sendJson(res, 200, storedData(svc)); }));
    // One user's state document (attendance and timer), as the program reads it from a heartbeat, for
    // tests that check what the service holds rather than what arrived.
    server.Get("/admin/state", admin([&svc](const auto& req, auto& res) {
                   std::lock_guard lock(svc.dbMutex);
                   Stmt q(svc.db->handle(), "SELECT id, company_id, name, email FROM users WHERE email = ?");
                   q.bindAll(normalizeEmail(req.get_param_value("email")));
                   if (!q.step())
                       fail(404, "No user has this email.");
                   const User user{q.integer(0), q.integer(1), q.text(2), q.text(3)};
                   sendJson(res, 200, stateDocument(svc, user));
               }));
    server.Post("/admin/reset-received", admin([&svc](const auto&, auto& res) {
                    std::lock_guard lock(svc.dbMutex);
                    svc.db->exec("DELETE FROM received");
                    sendJson(res, 200, {{"ok", true}});
                }));

    server.Post("/admin/revoke", admin([&svc](const auto& req, auto& res) {
                    const Json body = jsonBody(req);
                    Validator v;
                    const auto email = v.text(body, "email", true, 320);
                    v.check();
                    std::lock_guard lock(svc.dbMutex);
                    Stmt q(svc.db->handle(), "SELECT id FROM users WHERE email = ?");
                    q.bindAll(normalizeEmail(*email));
                    if (!q.step())
                        fail(404, "No user has this email.");
                    Stmt del(svc.db->handle(), "DELETE FROM tokens WHERE user_id = ?");
                    del.bindAll(q.integer(0)).run();
                    sendJson(res, 200, {{"revoked", svc.db->changes()}});
                }));

    server.Post(R"(/admin/devices/([^/]+)/(disable|enable))", admin([&svc](const auto& req, auto& res) {
                    std::lock_guard lock(svc.dbMutex);
                    Stmt upd(svc.db->handle(), "UPDATE devices SET disabled = ? WHERE id = ?");
                    upd.bindAll(std::int64_t{req.matches[2] == "disable"}, std::string(req.matches[1])).run();
                    if (svc.db->changes() == 0)
                        fail(404, "No device has this id.");
                    sendJson(res, 200, {{"ok", true}});
                }));

    server.Post("/admin/users", admin([&svc](const auto& req, auto& res) {
                    const Json body = jsonBody(req);
                    Validator v;
                    const auto name = v.text(body, "name", true, 200);
                    const auto email = v.text(body, "email", true, 320);
                    const auto password = v.text(body, "password", true, 1024);
                    if (email && email->find('@') == std::string::npos)
                        v.add("email", "email must be an email address.");
                    if (password && password->empty())
                        v.add("password", "password must not be empty.");
                    v.check();
                    std::lock_guard lock(svc.dbMutex);
                    Stmt q(svc.db->handle(), "SELECT id FROM companies ORDER BY id LIMIT 1");
                    q.step();
                    if (!createUser(svc, q.integer(0), *name, *email, *password, false))
                        fail(409, "A user with this email exists already.");
                    sendJson(res, 200, {{"email", normalizeEmail(*email)}});
                }));

    server.Post("/admin/clock", admin([&svc](const auto& req, auto& res) {
                    const Json body = jsonBody(req);
                    Validator v;
                    const auto now = v.time(body, "now");
                    v.check();
                    svc.clock.setNow(*now);
                    sendJson(res, 200, {{"now", formatIso(svc.clock.now())}});
                }));
}

} // namespace

bool isSafeFileName(const std::string& name) {
    if (name.empty() || name.size() > 100 || name[0] == '.')
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    return true;
}

bool applyFault(Service& svc, const httplib::Request& req, httplib::Response& res) {
    takeHeldFault(); // one left by a request that reached no route
    takeHeldReply();
    if (req.path.rfind("/admin/", 0) == 0)
        return false; // the admin interface itself is never faulted
    const auto fault = svc.faults.take(req.path);
    if (!fault)
        return false;
    // A reply fault's delay is the stall within its body, not a wait before the route.
    if (fault->delayMs > 0 && fault->reply.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
    if (fault->drop) {
        _dropConnection(req);
        res.status = 503;
        res.set_header("Connection", "close");
        return true;
    }
    if (!fault->reply.empty()) {
        holdReply(*fault);
        return false;
    }
    if (fault->status == 0)
        return false;
    const bool body = !req.get_header_value("Transfer-Encoding").empty() ||
                      std::atoll(req.get_header_value("Content-Length").c_str()) > 0;
    if (body) {
        holdForRoute(*fault);
        return false;
    }
    sendFault(*fault, res);
    return true;
}

void addAdminRoutes(httplib::Server& server, Service& svc) {
    _routes(server, svc);
}
